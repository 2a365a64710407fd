#!/usr/bin/env bash
# Builds and runs every test: the lint suite (clang-tidy and clang-format over
# the sources), the plain build, then the sanitizer build, then the Windows
# build under Wine. First installs what is missing of everything
# the tests need (scripts/dependencies.sh). Every suite runs even when one
# before it fails; the run ends with a summary of each suite (tests passed,
# failed and skipped, and its time, from ctest's own closing lines, which are
# kept in the output above it) and exits non-zero when any suite failed.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/dependencies.sh
ktwi_setup_machine test-all.sh all
# As many tests at once as CTEST_PARALLEL_LEVEL says, else
# CMAKE_BUILD_PARALLEL_LEVEL, else one per core.
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}
logs=build/test-all
mkdir -p "$logs"

summary=()
failed_suites=()
# run_suite <name> <command>...: runs one suite, its output shown and kept in
# build/test-all/<name>.log, and adds its line to the summary.
run_suite() {
    local name=$1
    shift
    local log="$logs/${name// /_}.log" start=$SECONDS rc
    "$@" 2>&1 | tee "$log"
    rc=${PIPESTATUS[0]}
    local seconds=$((SECONDS - start))
    # ctest closes with "N% tests passed, F tests failed out of T" and lists
    # the tests that did not run; a suite that stops earlier (a failed build)
    # has no such line.
    local line total failed skipped passed counts
    line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
    if [[ $line =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
        failed=${BASH_REMATCH[1]}
        total=${BASH_REMATCH[2]}
        # Skipped tests count in the total, disabled ones do not.
        skipped=$(grep -cE '^[[:space:]]*[0-9]+ - .* \(Skipped\)$' "$log")
        passed=$((total - failed - skipped))
        skipped=$((skipped + $(grep -cE '^[[:space:]]*[0-9]+ - .* \(Disabled\)$' "$log")))
        counts=$(printf '%6d passed %4d failed %4d skipped' "$passed" "$failed" "$skipped")
    else
        counts="no tests run (stopped before testing, see $log)"
    fi
    if ((rc != 0)); then
        failed_suites+=("$name")
    fi
    summary+=("$(printf '%-28s %s  %5d s  %s' "$name" "$counts" "$seconds" \
        "$( ((rc == 0)) && echo ok || echo FAILED)")")
}

run_suite "Lint" cmake --workflow --preset lint
run_suite "Linux" cmake --workflow --preset default
run_suite "Linux sanitizers" cmake --workflow --preset asan
run_suite "Windows under Wine" bash scripts/windows-tests.sh

echo
echo "Summary of scripts/test-all.sh"
printf '  %s\n' "${summary[@]}"
if ((${#failed_suites[@]})); then
    echo "NOT ALL PASSED: failed ${failed_suites[*]}"
    exit 1
fi
echo "ALL PASSED"
