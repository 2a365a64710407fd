#!/usr/bin/env bash
# Builds pmi-tool and runs its demonstration: the example parts (examples/)
# built in the simulated kernel, saved as text and binary transmit files
# through the library's service layer, loaded again, reported family by family
# through Ps_MiAttributes, and a rollback undoing an AddUserProperty.
# Needs CMake, Ninja, a C++17 compiler, nlohmann-json and CLI11 (scripts/install-deps.sh);
# builds in build/demo without the tests. Options go to `pmi-tool demo`
# (--output DIR, --examples DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DKTWI_BUILD_TESTS=OFF >/dev/null
cmake --build build/demo --target pmi-tool >/dev/null
exec ./build/demo/tools/pmi-tool demo "$@"
