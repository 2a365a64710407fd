#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer, UndefinedBehavior-
# Sanitizer and LeakSanitizer on) and runs each for a while, 60 seconds by
# default: scripts/fuzz.sh [seconds] [target...]. Each run starts from the
# committed seed corpus (fuzz/corpus/<target>, left unchanged) and keeps what
# it finds in build/fuzz/corpus/<target>; a failing input is written to
# build/fuzz/findings/<target>/ and the script stops with an error.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
# Every target by default: one fuzz/<target>_fuzz.cpp each.
if ((${#targets[@]} == 0)); then
    for source in fuzz/*_fuzz.cpp; do
        name=${source#fuzz/}
        targets+=("${name%_fuzz.cpp}")
    done
fi
# What each target's paths need of its inputs, beyond libFuzzer's defaults
# (which grow inputs slowly and hardly past 4 KB): one line per target.
declare -A target_options=(
    # header text of several 1,056-byte pieces, data past the 16 KiB read-ahead
    [header_read]="-max_len=70000 -len_control=0"
    # header text of up to 3,000 bytes; saves read back past the read-ahead
    [file_services]="-max_len=20000 -len_control=0"
    # 150 entries of long names, past one 16 KiB read of the directory
    [staging_leftovers]="-max_len=8192 -len_control=0"
    # more than 4,096 deltas at once, through every level of the slot index
    [delta_store]="-max_len=40000"
    # states of every definition, with values in most of the fields of 40
    # attributes, and 40 calls (some 10 KB)
    [accessors]="-max_len=16384"
    # reports written past the 64 KiB output piece; objects of thousands of keys
    [report_read]="-max_len=131072 -len_control=10"
    # fixtures of a thousand entities
    [fixture]="-max_len=65536 -len_control=10"
    # past the 64 KiB piece of a file and the 32 KiB limit of a line
    [manifest_read]="-max_len=140000 -len_control=10"
    [summary_read]="-max_len=140000 -len_control=10"
)
source scripts/dependencies.sh
clang=${CLANGXX:-clang++-$KTWI_LLVM_VERSION}
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER="$clang" \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link $sanitizers -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" -DCMAKE_SHARED_LINKER_FLAGS="$sanitizers" \
    -DKTWI_BUILD_TESTS=OFF -DKTWI_BUILD_TOOLS=OFF -DKTWI_BUILD_BENCHMARKS=OFF \
    -DKTWI_BUILD_FUZZERS=ON >/dev/null
cmake --build build/fuzz --target "${targets[@]/#/fuzz_}"
for target in "${targets[@]}"; do
    corpus=$PWD/build/fuzz/corpus/$target
    findings=$PWD/build/fuzz/findings/$target
    mkdir -p "$corpus" "$findings"
    # Its dictionary (fuzz/<target>.dict), where it has one.
    options=()
    [ ! -f "fuzz/$target.dict" ] || options+=(-dict="$PWD/fuzz/$target.dict")
    echo "== $target: ${seconds}s"
    # shellcheck disable=SC2086 # the options are words
    ASAN_OPTIONS=detect_leaks=1 ./build/fuzz/fuzz/fuzz_$target ${target_options[$target]:-} \
        -max_total_time="$seconds" \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" \
        "${options[@]}" "$corpus" "$PWD/fuzz/corpus/$target"
done
