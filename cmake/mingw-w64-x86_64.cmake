# Cross-compiles for 64-bit Windows with MinGW-w64 (Debian's
# g++-mingw-w64-x86-64-posix) and runs the programs it builds under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KTWI_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KTWI_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KTWI_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KTWI_MINGW_TRIPLET}-windres)

# Packages and libraries of the target: MinGW's own, and those of the roots given
# with -DCMAKE_FIND_ROOT_PATH=... (install prefixes of Windows builds).
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${KTWI_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything of the toolchain's runtime (libgcc, libstdc++, winpthread) linked
# in, so that the DLLs and programs need only the system's DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)

# ctest runs the .exe files through Wine, headless, in a Wine prefix of the
# build directory (created on first use).
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
