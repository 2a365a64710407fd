#!/usr/bin/env bash
# Builds the benchmarks optimised (Release) and runs them; each benchmark
# reports its ratio against its floor, and a summary of all ratios against
# their targets is printed at the end. Extra arguments go to the benchmark
# program (e.g. --benchmark_filter=accessor).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKTWI_BUILD_TESTS=OFF \
    -DKTWI_BUILD_TOOLS=OFF -DKTWI_BUILD_BENCHMARKS=ON >/dev/null
cmake --build build/bench --target ktwi_bench
exec ./build/bench/bench/ktwi_bench --benchmark_counters_tabular=true "$@"
