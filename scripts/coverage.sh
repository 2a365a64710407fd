#!/usr/bin/env bash
# Measures what the test command covers: builds everything with clang's
# source-based coverage (clang, llvm-profdata and llvm-cov of the LLVM
# version that scripts/dependencies.sh names), runs every test (ctest), and prints the line, branch and region
# coverage of each folder of the library. Also writes
#   build/coverage/report.txt    the figures per file
#   build/coverage/uncovered.txt the lines and branches of service/ and
#                                platform/ that no test reaches
#   build/coverage/html/         the annotated sources
# scripts/coverage.sh [ctest arguments...], e.g. -R Files to run a part.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/coverage
flags="-fprofile-instr-generate -fcoverage-mapping"
source scripts/dependencies.sh
llvm=$KTWI_LLVM_VERSION
# The package test builds an application with the same flags: clang for it too.
export CXX=clang++-$llvm CC=clang-$llvm
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER="clang++-$llvm" \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
    -DCMAKE_SHARED_LINKER_FLAGS="$flags" -DKTWI_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build"

profiles=$PWD/$build/profiles
rm -rf "$profiles"
mkdir -p "$profiles"
LLVM_PROFILE_FILE="$profiles/%p-%m.profraw" ctest --test-dir "$build" -j4 "$@" >"$build/ctest.log" ||
    { tail -20 "$build/ctest.log"; exit 1; }
tail -3 "$build/ctest.log"
"llvm-profdata-$llvm" merge -sparse "$profiles"/*.profraw -o "$build/coverage.profdata"

# Every program and shared library the tests ran (not the separate debug
# information of the packages, which llvm-cov takes for malformed).
objects=()
while IFS= read -r object; do
    objects+=(-object "$object")
done < <(find "$build" -path "$build/tests/installed_package" -prune -o -type f \
    \( -name '*.so' -o -perm -u+x \) ! -name '*.debug' -print | while read -r f; do
    head -c 4 "$f" | grep -q ELF && echo "$f"; done)
folders=(service platform attributes features pmi mibody exports)
sources=()
for folder in "${folders[@]}"; do
    sources+=("$PWD/$folder")
done
cov=(-instr-profile="$build/coverage.profdata" "${objects[@]:1}")
"llvm-cov-$llvm" report "${cov[@]}" "${sources[@]}" >"$build/report.txt"
"llvm-cov-$llvm" show "${cov[@]}" -show-branches=count -format=html -output-dir="$build/html" \
    "${sources[@]}" >/dev/null
# Lines never run, and branches taken only one way, in the service layer.
"llvm-cov-$llvm" show "${cov[@]}" -show-branches=count -show-line-counts "$PWD/service" \
    "$PWD/platform" | awk '
    /^\/.*:$/ { file = $0; next }
    /^ *[0-9]+\| *0\|/ || /Branch \([0-9]+:[0-9]+\): .*(True|False): 0[],]/ {
        if (file != shown) { print file; shown = file }
        print
    }' >"$build/uncovered.txt"

# The figures per folder: sums over the files of each.
printf '\n%-12s %18s %18s %18s\n' folder lines branches regions
awk -v root="$PWD/" '
    $1 ~ /\.(cpp|h)$/ {
        file = $1; sub(root, "", file); split(file, part, "/"); f = part[1]
        regions[f] += $2; regionsMissed[f] += $3
        lines[f] += $8; linesMissed[f] += $9
        branches[f] += $11; branchesMissed[f] += $12
    }
    function pct(total, missed) { return total ? sprintf("%6.2f%% %4d/%-5d", 100 * (total - missed) / total, missed, total) : "     -" }
    END {
        for (f in lines) {
            printf "%-12s %18s %18s %18s\n", f "/", pct(lines[f], linesMissed[f]),
                pct(branches[f], branchesMissed[f]), pct(regions[f], regionsMissed[f])
        }
    }' "$build/report.txt" | sort
echo "(covered %, missed/total; per file: $build/report.txt; not reached in service/ and" \
    "platform/: $build/uncovered.txt)"
