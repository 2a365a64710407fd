#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (run as root).
set -euo pipefail
packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev)
# pmi-tool parses its command line with CLI11; its report schema is checked
# with Python's jsonschema.
packages+=(libcli11-dev python3-jsonschema)
# The package test builds an application with the pkg-config file too.
packages+=(pkgconf)
# The Windows build: MinGW-w64, Wine to run its tests, clang and LLVM's tools
# for the MSVC-ABI names, import library and smoke client, python3 to read
# clang's parse of the exported headers.
packages+=(g++-mingw-w64-x86-64-posix wine64 clang-14 lld-14 llvm-14 python3)
# The tests of saves from several processes: strace records their system
# calls, unshare (util-linux) gives them pid namespaces of their own.
packages+=(strace util-linux)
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
