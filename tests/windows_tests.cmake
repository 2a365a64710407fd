# Tests of the Windows build beyond the unit tests.

# Every exported function under its MSVC-decorated name, read back by
# llvm-undname as the header declares it; nothing else exported.
find_program(KTWI_LLVM_UNDNAME NAMES llvm-undname HINTS ${KTWI_LLVM_HINTS} REQUIRED)
find_program(KTWI_MINGW_CXXFILT NAMES ${CMAKE_CXX_COMPILER_TARGET}-c++filt
             x86_64-w64-mingw32-c++filt c++filt REQUIRED)
add_test(NAME msvc_exports
    COMMAND ${CMAKE_COMMAND} -DDLL=$<TARGET_FILE:KTWIParasolidKernel> -DOBJDUMP=${CMAKE_OBJDUMP}
            -DUNDNAME=${KTWI_LLVM_UNDNAME} -DCXXFILT=${KTWI_MINGW_CXXFILT}
            -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DCLANG=${KTWI_CLANG}
            -DPYTHON=${Python3_EXECUTABLE}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/check_msvc_exports.cmake)
ktwi_label_tests("exports;windows" msvc_exports)

# A client built for the MSVC ABI without a C runtime, linked by lld-link
# against the MSVC import libraries KTWIParasolidKernel.lib and pskernel.lib,
# run under Wine.
find_program(KTWI_LLD_LINK NAMES lld-link HINTS ${KTWI_LLVM_HINTS} REQUIRED)
find_library(KTWI_KERNEL32_IMPORT_LIBRARY kernel32 REQUIRED)
set(_client_source ${CMAKE_CURRENT_SOURCE_DIR}/msvc_client/smoke_client.cpp)
set(_client_object ${CMAKE_CURRENT_BINARY_DIR}/msvc_client/smoke_client.obj)
set(_client ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/msvc_smoke_client.exe)
add_custom_command(OUTPUT ${_client_object}
    COMMAND ${KTWI_CLANG} --target=x86_64-pc-windows-msvc -std=c++17 -O2 -Wall -Wextra -Werror
            -fno-exceptions -fno-rtti -fno-stack-protector -fno-builtin
            -I${PROJECT_SOURCE_DIR}/exports -I${PROJECT_SOURCE_DIR}/simkernel
            -c ${_client_source} -o ${_client_object}
    DEPENDS ${_client_source} ${KTWI_EXPORTED_HEADERS} ${PROJECT_SOURCE_DIR}/simkernel/simkernel_c.h
    COMMENT "MSVC-ABI smoke client"
    VERBATIM)
add_custom_command(OUTPUT ${_client}
    COMMAND ${KTWI_LLD_LINK} /nologo /nodefaultlib /entry:mainCRTStartup /subsystem:console
            /out:${_client} ${_client_object} ${KTWI_MSVC_IMPORT_LIBRARY}
            ${KTWI_PSKERNEL_MSVC_IMPORT_LIBRARY} ${KTWI_KERNEL32_IMPORT_LIBRARY}
    DEPENDS ${_client_object} ${KTWI_MSVC_IMPORT_LIBRARY} pskernel
    COMMENT "Linking the MSVC-ABI smoke client against KTWIParasolidKernel.lib"
    VERBATIM)
add_custom_target(msvc_smoke_client ALL DEPENDS ${_client})
add_dependencies(msvc_smoke_client KTWIParasolidKernel_msvc_lib)
set(_client_run ${CMAKE_CURRENT_BINARY_DIR}/msvc_client/run)
file(MAKE_DIRECTORY ${_client_run})
add_test(NAME msvc_smoke_client COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${_client}
    WORKING_DIRECTORY ${_client_run})
ktwi_label_tests(windows msvc_smoke_client)

# Both DLLs carry the version of the exported version header.
add_executable(version_resource windows/version_resource.cpp)
target_include_directories(version_resource PRIVATE ${PROJECT_SOURCE_DIR}/exports)
target_link_libraries(version_resource PRIVATE version)
set(_dlls KTWIParasolidKernel pskernel)
if(TARGET KTWIPmiReport)
    list(APPEND _dlls KTWIPmiReport)
endif()
set(_dll_files "")
foreach(dll ${_dlls})
    list(APPEND _dll_files $<TARGET_FILE:${dll}>)
endforeach()
add_test(NAME version_resource COMMAND version_resource ${_dll_files})
ktwi_label_tests(windows version_resource)

# The DLLs ship without their debug information, which is in a file beside
# each.
foreach(dll ${_dlls})
    add_test(NAME debug_file_${dll}
        COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DDLL=$<TARGET_FILE:${dll}>
                -P ${CMAKE_CURRENT_SOURCE_DIR}/check_debug_file.cmake)
    ktwi_label_tests(windows debug_file_${dll})
endforeach()

# The report library's MSVC import library KTWIPmiReport.lib serves an
# MSVC-ABI client.
if(TARGET KTWIPmiReport)
    set(_report_source ${CMAKE_CURRENT_SOURCE_DIR}/msvc_client/report_client.cpp)
    set(_report_object ${CMAKE_CURRENT_BINARY_DIR}/msvc_client/report_client.obj)
    set(_report_client ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/msvc_report_client.exe)
    add_custom_command(OUTPUT ${_report_object}
        COMMAND ${KTWI_CLANG} --target=x86_64-pc-windows-msvc -std=c++17 -O2 -Wall -Wextra -Werror
                -fno-exceptions -fno-rtti -fno-stack-protector -fno-builtin
                -I${PROJECT_SOURCE_DIR}/pmi_report -I${PROJECT_SOURCE_DIR}/exports -c ${_report_source}
                -o ${_report_object}
        DEPENDS ${_report_source} ${PROJECT_SOURCE_DIR}/pmi_report/ktwi_pmi_report.h
                ${PROJECT_SOURCE_DIR}/exports/ktwi_dll.h
        COMMENT "MSVC-ABI client of the report library"
        VERBATIM)
    add_custom_command(OUTPUT ${_report_client}
        COMMAND ${KTWI_LLD_LINK} /nologo /nodefaultlib /entry:mainCRTStartup /subsystem:console
                /out:${_report_client} ${_report_object} ${KTWI_PMI_REPORT_MSVC_IMPORT_LIBRARY}
                ${KTWI_KERNEL32_IMPORT_LIBRARY}
        DEPENDS ${_report_object} KTWIPmiReport
        COMMENT "Linking the MSVC-ABI client against KTWIPmiReport.lib"
        VERBATIM)
    add_custom_target(msvc_report_client ALL DEPENDS ${_report_client})
    add_test(NAME msvc_report_client COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${_report_client}
        WORKING_DIRECTORY ${_client_run})
    ktwi_label_tests(windows msvc_report_client)
endif()

# The lint suite's clang-tidy checks over the code only Windows compiles, as
# this build compiles it (the lint preset sees the Linux build).
find_program(KTWI_CLANG_TIDY NAMES clang-tidy-${KTWI_LLVM_VERSION} HINTS ${KTWI_LLVM_HINTS}
    REQUIRED)
# The C++ library's and the MinGW-w64 headers; clang brings its own compiler
# headers in place of GCC's.
set(_lint_includes ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
list(FILTER _lint_includes EXCLUDE REGEX "/lib/gcc/[^/]+/[^/]+/include(-fixed)?$")
add_test(NAME clang-tidy:windows-sources
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/lint_windows_sources.py
            ${KTWI_CLANG_TIDY} ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR}
            ${CMAKE_CURRENT_BINARY_DIR}/lint_windows ${KTWI_MINGW_TRIPLET}
            ${_lint_includes}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
ktwi_label_tests("lint;windows" clang-tidy:windows-sources)
