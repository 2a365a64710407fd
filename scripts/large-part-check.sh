#!/usr/bin/env bash
# Time and peak memory of `pmi-tool build` and `pmi-tool report` for large
# parts: the entities of examples/pmi_current.json repeated up to each size
# given (annotation groups; default 2500 5000 10000 20000). Builds pmi-tool
# optimised (Release), or measures $PMI_TOOL. The cost per group of the
# largest part against the smallest shows whether the work is linear in the
# part (target <= 1.5).
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(2500 5000 10000 20000)
source scripts/measured_pmi_tool.sh
ktwi_measured_pmi_tool build/large-part
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs a command; prints its wall time (s) and peak resident memory (KiB).
measure() {
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null
    cat "$work/time"
}

printf '%8s %10s %10s %10s %10s %14s %14s\n' groups build_s build_MiB report_s report_MiB \
    report_us/group report_KiB/group
first_time="" first_memory=""
for n in "${sizes[@]}"; do
    groups=$(python3 scripts/large_part_fixture.py examples/pmi_current.json "$n" "$work/part.json")
    read -r build_s build_kib < <(cd "$work" && measure "$tool" build part.json large)
    read -r report_s report_kib < <(cd "$work" && measure "$tool" report large)
    per_group_us=$(echo "$report_s * 1000000 / $groups" | bc -l)
    per_group_kib=$(echo "$report_kib / $groups" | bc -l)
    printf '%8d %10.2f %10.1f %10.2f %10.1f %14.1f %14.2f\n' "$groups" "$build_s" \
        "$(echo "$build_kib / 1024" | bc -l)" "$report_s" "$(echo "$report_kib / 1024" | bc -l)" \
        "$per_group_us" "$per_group_kib"
    [ -n "$first_time" ] || { first_time=$per_group_us; first_memory=$per_group_kib; }
    last_time=$per_group_us last_memory=$per_group_kib
    rm -f "$work"/large*
done
time_growth=$(echo "$last_time / $first_time" | bc -l)
memory_growth=$(echo "$last_memory / $first_memory" | bc -l)
verdict() { [ "$(echo "$1 <= 1.5" | bc -l)" = 1 ] && echo met || echo MISSED; }
printf 'report time per group, largest / smallest part:   %5.2f (target <= 1.5: %s)\n' \
    "$time_growth" "$(verdict "$time_growth")"
printf 'report memory per group, largest / smallest part: %5.2f (target <= 1.5: %s)\n' \
    "$memory_growth" "$(verdict "$memory_growth")"
[ "$(verdict "$time_growth")" = met ] && [ "$(verdict "$memory_growth")" = met ]
