#!/usr/bin/env bash
# Builds and runs every test: the plain build, then the sanitizer build, then
# the Windows build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
# As many tests at once as CTEST_PARALLEL_LEVEL says, else
# CMAKE_BUILD_PARALLEL_LEVEL, else one per core.
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}
cmake --workflow --preset default
cmake --workflow --preset asan
bash scripts/windows-tests.sh
