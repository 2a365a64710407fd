#!/usr/bin/env bash
# Builds pmi-tool and runs its demonstration: the example parts (examples/)
# built in the simulated kernel, saved as text and binary transmit files
# through the library's service layer, loaded again, reported family by family
# through Ps_MiAttributes, and a rollback undoing an AddUserProperty.
# First installs what it needs and is missing (CMake, Ninja, a C++17
# compiler, nlohmann-json, CLI11: scripts/dependencies.sh); builds in
# build/demo without the tests. Options go to `pmi-tool demo` (--output DIR,
# --examples DIR). The build is quiet; when it fails, its log is printed (and
# kept in build/demo.log).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/dependencies.sh
ktwi_setup_machine demo.sh demo
mkdir -p build
log=build/demo.log
if ! {
    cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DKTWI_BUILD_TESTS=OFF &&
        cmake --build build/demo --target pmi-tool
} >"$log" 2>&1; then
    cat "$log" >&2
    echo "demo.sh: building pmi-tool failed (log above, kept in $log)" >&2
    exit 1
fi
exec ./build/demo/tools/pmi-tool demo "$@"
