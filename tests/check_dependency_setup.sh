#!/usr/bin/env bash
# The machine set-up of scripts/demo.sh and scripts/test-all.sh
# (scripts/dependencies.sh), driven by fake dpkg-query, apt-get, sudo and id
# on a PATH that holds nothing else: which packages each script installs, how
# (as root, through sudo), that nothing is installed when nothing is missing,
# and the command printed (exit 2) when neither root nor sudo is at hand.
# Usage: check_dependency_setup.sh <source tree> <scratch directory>
set -uo pipefail
source_dir=$1
work=$2
rm -rf "$work"
mkdir -p "$work/fake" "$work/bin"
# The few programs the scripts use besides the fakes.
for tool in env dirname; do
    ln -s "$(command -v "$tool")" "$work/bin/$tool"
done
log=$work/calls.log
installed=$work/installed

# dpkg-query -W -f=... <package>: installed when listed in $installed.
cat >"$work/fake/dpkg-query" <<'FAKE'
#!/bin/bash
package=${!#}
while read -r p; do
    [[ $p == "$package" ]] && { printf 'install ok installed'; exit 0; }
done <"$FAKE_INSTALLED"
exit 1
FAKE
# apt-get: logged (with the user it runs as); install adds to $installed.
cat >"$work/fake/apt-get" <<'FAKE'
#!/bin/bash
echo "apt-get $* (as ${FAKE_AS:-user}, DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-})" >>"$FAKE_LOG"
[[ $1 == install ]] || exit 0
[[ -z ${FAKE_APT_FAILS:-} ]] || exit "$FAKE_APT_FAILS"
for p in "$@"; do
    [[ $p == install || $p == -* ]] || echo "$p" >>"$FAKE_INSTALLED"
done
FAKE
cat >"$work/fake/sudo" <<'FAKE'
#!/bin/bash
echo "sudo $1" >>"$FAKE_LOG"
FAKE_AS=root exec "$@"
FAKE
cat >"$work/fake/id" <<'FAKE'
#!/bin/bash
echo "$FAKE_UID"
FAKE
chmod +x "$work/fake/"*
bash=$(command -v bash)
failures=0

# run_case <name> <uid> <sudo: yes|no> <installed packages> <expected exit>
#          <expected calls (lines)> <expected stderr part> <command>...
run_case() {
    local name=$1 uid=$2 with_sudo=$3 have=$4 want_rc=$5 want_calls=$6 want_err=$7
    shift 7
    : >"$log"
    printf '%s\n' $have >"$installed"
    local path=$work/bin:$work/fake
    if [[ $with_sudo == no ]]; then
        mkdir -p "$work/nosudo"
        for f in "$work/fake/"*; do
            [[ ${f##*/} == sudo ]] || ln -sf "$f" "$work/nosudo/"
        done
        path=$work/bin:$work/nosudo
    fi
    local err rc
    err=$(env -i PATH="$path" FAKE_UID="$uid" FAKE_LOG="$log" FAKE_INSTALLED="$installed" \
        FAKE_APT_FAILS="${FAKE_APT_FAILS:-}" "$bash" "$@" 2>&1 >/dev/null)
    rc=$?
    local calls
    calls=$(cat "$log")
    if [[ $rc != "$want_rc" || $calls != "$want_calls" || $err != *"$want_err"* ]]; then
        echo "FAILED $name: exit $rc (expected $want_rc)"
        echo "  calls:    ${calls//$'\n'/ | }"
        echo "  expected: ${want_calls//$'\n'/ | }"
        echo "  stderr:   $err"
        failures=$((failures + 1))
    else
        echo "ok $name"
    fi
}

# The helper itself, with the demonstration's set and everything.
setup() { echo "source '$source_dir/scripts/dependencies.sh'; ktwi_setup_machine t.sh $1"; }
printf '%s\n' "$(setup demo)" >"$work/demo_setup.sh"
printf '%s\n' "$(setup all)" >"$work/all_setup.sh"
demo_packages="cmake ninja-build g++ nlohmann-json3-dev libcli11-dev"
all_packages=$(source "$source_dir/scripts/dependencies.sh"; echo "${KTWI_ALL_PACKAGES[*]}")

run_case "nothing missing: no apt call, not even as root" 0 yes "$all_packages" 0 "" "" \
    "$work/all_setup.sh"
run_case "nothing missing for the demo: the tests' packages are not its business" 1000 no \
    "$demo_packages" 0 "" "" "$work/demo_setup.sh"
run_case "root: apt-get update, then the missing packages only" 0 yes \
    "cmake ninja-build g++" 0 \
    "apt-get update (as user, DEBIAN_FRONTEND=)
apt-get install -y --no-install-recommends nlohmann-json3-dev libcli11-dev (as user, DEBIAN_FRONTEND=noninteractive)" \
    "installing nlohmann-json3-dev libcli11-dev" "$work/demo_setup.sh"
run_case "not root: through sudo" 1000 yes "cmake ninja-build g++ nlohmann-json3-dev" 0 \
    "sudo env
apt-get update (as root, DEBIAN_FRONTEND=)
sudo env
apt-get install -y --no-install-recommends libcli11-dev (as root, DEBIAN_FRONTEND=noninteractive)" \
    "" "$work/demo_setup.sh"
run_case "neither root nor sudo: the command, exit 2, nothing run" 1000 no "cmake g++" 2 "" \
    "su -c 'apt-get update && apt-get install -y --no-install-recommends ninja-build nlohmann-json3-dev libcli11-dev'" \
    "$work/demo_setup.sh"
FAKE_APT_FAILS=100 run_case "a failed installation fails the script" 0 yes "" 1 \
    "apt-get update (as user, DEBIAN_FRONTEND=)
apt-get install -y --no-install-recommends $demo_packages (as user, DEBIAN_FRONTEND=noninteractive)" \
    "failed" "$work/demo_setup.sh"
# The scripts themselves stop there, before they build anything.
run_case "demo.sh: its own packages only" 1000 no "cmake ninja-build g++ libcli11-dev" 2 "" \
    "su -c 'apt-get update && apt-get install -y --no-install-recommends nlohmann-json3-dev'" \
    "$source_dir/scripts/demo.sh"
run_case "test-all.sh: everything" 1000 no "$demo_packages" 2 "" \
    "--no-install-recommends dpkg-dev file g++-mingw-w64-x86-64-posix clang-14 lld-14 llvm-14 python3 libgtest-dev libgmock-dev" \
    "$source_dir/scripts/test-all.sh"
run_case "install-deps.sh: everything" 1000 no "$demo_packages" 2 "" \
    "--no-install-recommends dpkg-dev file g++-mingw-w64-x86-64-posix clang-14 lld-14 llvm-14 python3 libgtest-dev libgmock-dev" \
    "$source_dir/scripts/install-deps.sh"
run_case "package.sh: what packaging needs, not the tests' packages" 1000 no "$demo_packages" 2 "" \
    "--no-install-recommends dpkg-dev file g++-mingw-w64-x86-64-posix clang-14 lld-14 llvm-14 python3'" \
    "$source_dir/scripts/package.sh"
((failures == 0))
