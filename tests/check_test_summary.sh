#!/usr/bin/env bash
# The closing summary of scripts/test-all.sh, with a fake cmake whose suites
# pass, fail in their tests, or stop before testing: every suite runs, each
# has its line (passed, failed, skipped from ctest's closing lines, which stay
# in the output), the last line says whether all passed, and the exit code
# says it too. Runs a copy of the scripts, in a scratch tree.
# Usage: check_test_summary.sh <source tree> <scratch directory>
set -uo pipefail
source_dir=$1
work=$2
rm -rf "$work"
mkdir -p "$work/tree" "$work/bin"
cp -r "$source_dir/scripts" "$work/tree/"
for tool in env dirname mkdir tee grep cat nproc tail bash; do
    ln -s "$(command -v "$tool")" "$work/bin/$tool"
done
cat >"$work/bin/dpkg-query" <<'FAKE'
#!/bin/bash
printf 'install ok installed'
FAKE
# cmake --workflow --preset <name>: what $FAKE_<name> says.
cat >"$work/bin/cmake" <<'FAKE'
#!/bin/bash
case ${!#} in
default) echo "FAILED: build step"; exit 1 ;;
asan)
    printf '90%% tests passed, 1 tests failed out of 10\n\nThe following tests did not run:\n'
    printf '\t  3 - skipped_case (Skipped)\n\t  4 - disabled_case (Disabled)\n'
    exit 8 ;;
windows) printf '100%% tests passed, 0 tests failed out of 5\n' ;;
lint) printf '100%% tests passed, 0 tests failed out of 7\n' ;;
esac
FAKE
chmod +x "$work/bin/"*
out=$(env -i PATH="$work/bin" HOME="$work" /bin/bash "$work/tree/scripts/test-all.sh" 2>&1)
rc=$?
failures=0
expect() {
    if [[ $out != *"$1"* ]]; then
        echo "FAILED: the output lacks: $1"
        failures=$((failures + 1))
    fi
}
expect "90% tests passed, 1 tests failed out of 10"
expect "Linux                        no tests run (stopped before testing"
expect "Linux sanitizers                  8 passed    1 failed    2 skipped"
expect "Windows under Wine                5 passed    0 failed    0 skipped"
expect "Lint                              7 passed    0 failed    0 skipped"
expect "NOT ALL PASSED: failed Linux Linux sanitizers"
[[ ${out##*$'\n'} == "NOT ALL PASSED: failed Linux Linux sanitizers" ]] ||
    { echo "FAILED: the last line is '${out##*$'\n'}'"; failures=$((failures + 1)); }
((rc != 0)) || { echo "FAILED: exit code 0 with failed suites"; failures=$((failures + 1)); }
if ((failures)); then
    echo "--- output of test-all.sh (exit $rc):"
    echo "$out"
    exit 1
fi
echo "ok: every suite ran and has its line; exit $rc"
