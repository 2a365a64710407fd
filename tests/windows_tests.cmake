# Tests of the Windows build beyond the unit tests.

# Every exported function under its MSVC-decorated name, read back by
# llvm-undname as the header declares it; nothing else exported.
find_program(KTWI_LLVM_UNDNAME NAMES llvm-undname HINTS ${KTWI_LLVM_HINTS} REQUIRED)
find_program(KTWI_MINGW_CXXFILT NAMES ${CMAKE_CXX_COMPILER_TARGET}-c++filt
             x86_64-w64-mingw32-c++filt c++filt REQUIRED)
add_test(NAME msvc_exports
    COMMAND ${CMAKE_COMMAND} -DDLL=$<TARGET_FILE:KTWIParasolidKernel> -DOBJDUMP=${CMAKE_OBJDUMP}
            -DUNDNAME=${KTWI_LLVM_UNDNAME} -DCXXFILT=${KTWI_MINGW_CXXFILT}
            -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/check_msvc_exports.cmake)
