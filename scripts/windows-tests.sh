#!/usr/bin/env bash
# Builds the Windows DLL with MinGW-w64 and runs the Windows tests under Wine
# (preset windows). Wine's server and its background processes, started
# detached by the test runner, are stopped at the end, also on failure.
# A test that fails is run once more (test preset `windows`): a Wine process
# that dies while the new prefix is still settling must not fail the suite,
# while a real failure fails both runs.
set -euo pipefail
cd "$(dirname "$0")/.."
# As many tests at once as CTEST_PARALLEL_LEVEL says, else
# CMAKE_BUILD_PARALLEL_LEVEL, else one per core.
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}
export WINEPREFIX="$PWD/build/windows/wineprefix"
stop_wine() {
    if [[ -d $WINEPREFIX ]]; then
        /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
        /usr/lib/wine/wineserver -w >/dev/null 2>&1 || true
    fi
}
trap stop_wine EXIT
start=$SECONDS
cmake --workflow --preset windows
echo "Windows suite: $((SECONDS - start)) s"
