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
clang=${CLANGXX:-clang++-14}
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
    # Input sizes a target's paths need, and its dictionary (fuzz/<target>.dict).
    options=()
    case $target in
        # Reports written past the 64 KiB output piece; objects of thousands of keys.
        report_read) options=(-max_len=131072 -len_control=10) ;;
        # Fixtures of a thousand entities.
        fixture) options=(-max_len=65536 -len_control=10) ;;
        # Past the 64 KiB piece of a file and the 32 KiB limit of a line.
        manifest_read | summary_read) options=(-max_len=140000 -len_control=10) ;;
    esac
    [ ! -f "fuzz/$target.dict" ] || options+=(-dict="$PWD/fuzz/$target.dict")
    echo "== $target: ${seconds}s"
    ASAN_OPTIONS=detect_leaks=1 ./build/fuzz/fuzz/fuzz_$target -max_total_time="$seconds" \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" \
        "${options[@]}" "$corpus" "$PWD/fuzz/corpus/$target"
done
