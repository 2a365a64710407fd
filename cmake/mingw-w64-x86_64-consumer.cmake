# Cross-compiles for 64-bit Windows with MinGW-w64 (Debian's
# g++-mingw-w64-x86-64-posix). The project's own Windows build uses it
# (mingw-w64-x86_64.cmake), and the Windows package installs it for MinGW
# applications as lib/cmake/KTWIParasolidKernel/mingw-w64-x86_64.cmake:
#   cmake -S app -B build -DCMAKE_TOOLCHAIN_FILE=<unpacked>/lib/cmake/KTWIParasolidKernel/mingw-w64-x86_64.cmake
# finds the package in the tree it was unpacked with.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KTWI_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KTWI_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KTWI_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KTWI_MINGW_TRIPLET}-windres)

# Packages and libraries of the target: MinGW's own, those of the roots given
# with -DCMAKE_FIND_ROOT_PATH=... (install prefixes of Windows builds), and,
# installed, the package's own tree.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${KTWI_MINGW_TRIPLET})
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/KTWIParasolidKernelConfig.cmake)
    get_filename_component(_ktwi_package_root ${CMAKE_CURRENT_LIST_DIR}/../../.. ABSOLUTE)
    list(APPEND CMAKE_FIND_ROOT_PATH ${_ktwi_package_root})
    unset(_ktwi_package_root)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything of the toolchain's runtime (libgcc, libstdc++, winpthread) linked
# in, so that the DLLs and programs need only the system's DLLs besides the
# product's.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
