#!/usr/bin/env bash
# Throughput and memory of `pmi-tool diff OLD NEW` over a corpus of small
# reports (scripts/corpus_fixture.py makes it: reports of the example parts,
# one pair in ten changed, one file in a hundred only on one side):
#   - pairs per second at -j 1 and -j 4, both pinned to the same four cores
#     (taskset), and the speed-up at 4 jobs (target >= 3); the floor beside
#     them: every file of both sides read once (cat, 4 at a time);
#   - peak memory of the -j 4 run at 1,000 and at 10,000 pairs: a corpus
#     diff holds at most -j pairs, whatever the corpus's size (target: the
#     peak at 10,000 at most 1.25 times the peak at 1,000).
# usage: scripts/corpus-check.sh [PAIRS] (default 10000). Each run is made
# KTWI_BENCH_RUNS times (default 3) and the least time kept. The corpus lies in
# /dev/shm when there is one (KTWI_BENCH_DIR chooses another place). The load
# of the machine is printed with the figures: other work on the four cores
# lowers the speed-up. PMI_TOOL measures another pmi-tool; otherwise it is
# built optimised (Release) in build/corpus-check.
set -euo pipefail
cd "$(dirname "$0")/.."
pairs=${1:-10000}
source scripts/measured_pmi_tool.sh
ktwi_measured_pmi_tool build/corpus-check
base=${KTWI_BENCH_DIR:-$([ -d /dev/shm ] && echo /dev/shm || echo /tmp)}
work=$(mktemp -d "$base/pmi-corpus.XXXXXX")
trap 'rm -rf "$work"' EXIT
cores=${KTWI_BENCH_CORES:-0-3}

calc() { awk "BEGIN { print $* }"; }
runs=${KTWI_BENCH_RUNS:-3}
# Runs a command pinned to the cores, $runs times; sets seconds (the least
# of the runs: the one least disturbed by other work) and kib (the highest
# peak resident memory).
measure() {
    local s k i
    seconds="" kib=0
    for ((i = 0; i < runs; i++)); do
        (cd "$work" && taskset -c "$cores" /usr/bin/time -f "%e %M" -o "$work/time" "$@" \
            >/dev/null 2>&1) || true
        read -r s k < <(tail -n 1 "$work/time")
        if [ -z "$seconds" ] || [ "$(calc "($s < $seconds) ? 1 : 0")" = 1 ]; then seconds=$s; fi
        if ((k > kib)); then kib=$k; fi
    done
}
missed=0
check() {  # check WHAT VALUE OP TARGET
    local met
    met=$(calc "($2 $3 $4) ? 1 : 0")
    printf '  %-58s %8.2f (target %s %s: %s)\n' "$1" "$2" "$3" "$4" \
        "$( ((met)) && echo met || echo MISSED)"
    ((met)) || missed=1
}

for e in features pmi_current pmi_legacy tolerance_flat; do
    (cd "$work" && "$tool" build "$OLDPWD/examples/$e.json" "$e" >/dev/null &&
        "$tool" report "$e" --json --output "$e.json")
done
echo "pmi-tool: $tool; corpus in $work; pinned to cores $cores"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
printf '%-40s %8s %10s %10s %10s\n' run pairs seconds pairs/s peak_MiB
row() { printf '%-40s %8d %10.2f %10.0f %10.1f\n' "$1" "$2" "$seconds" "$(calc "$2 / $seconds")" "$(calc "$kib / 1024")"; }

peak=()
for n in 1000 "$pairs"; do
    rm -rf "$work/old" "$work/new"
    python3 scripts/corpus_fixture.py "$n" "$work" "$work"/features.json "$work"/pmi_current.json \
        "$work"/pmi_legacy.json "$work"/tolerance_flat.json
    found=$(find "$work/old" "$work/new" -name '*.json' | wc -l)
    measure sh -c "find old new -name '*.json' -print0 | xargs -0 -P 4 -n 200 cat >/dev/null"
    row "floor: read every file, 4 at a time" "$n"
    floor=$seconds
    measure "$tool" diff old new --quiet -j 1
    row "pmi-tool diff -j 1" "$n"
    one=$seconds
    measure "$tool" diff old new --quiet -j 4
    row "pmi-tool diff -j 4" "$n"
    four=$seconds
    peak+=("$kib")
    echo "  ($found files; the -j 4 run against the floor: $(calc "$four / $floor") times its time)"
done
check "speed-up at 4 jobs, $pairs pairs (-j 1 time / -j 4 time)" "$(calc "$one / $four")" ">=" 3
check "peak memory at $pairs pairs / at 1,000 pairs (-j 4)" "$(calc "${peak[1]} / ${peak[0]}")" "<=" 1.25
exit $missed
