# The LLVM version whose tools the Windows build uses (clang for the MSVC ABI,
# llvm-objdump, llvm-dlltool, lld-link, llvm-undname): the one that
# scripts/dependencies.sh installs (KTWI_LLVM_VERSION), read from there so
# that it is pinned in one place.
file(STRINGS ${PROJECT_SOURCE_DIR}/scripts/dependencies.sh _ktwi_llvm_line
     REGEX "^KTWI_LLVM_VERSION=[0-9]+$")
string(REGEX REPLACE "^KTWI_LLVM_VERSION=" "" KTWI_LLVM_VERSION "${_ktwi_llvm_line}")
if(NOT KTWI_LLVM_VERSION)
    message(FATAL_ERROR "no KTWI_LLVM_VERSION=<number> line in scripts/dependencies.sh")
endif()
set(KTWI_LLVM_HINTS /usr/lib/llvm-${KTWI_LLVM_VERSION}/bin)
