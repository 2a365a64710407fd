#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (run as root).
set -euo pipefail
packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev)
# The package test builds an application with the pkg-config file too.
packages+=(pkgconf)
# The Windows build: MinGW-w64, Wine to run its tests, clang and LLVM's tools
# for the MSVC-ABI names, import library and smoke client, python3 to read
# clang's parse of the exported headers.
packages+=(g++-mingw-w64-x86-64-posix wine64 clang-14 lld-14 llvm-14 python3)
# The fuzzers: clang's libFuzzer and sanitizer runtimes.
packages+=(libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
