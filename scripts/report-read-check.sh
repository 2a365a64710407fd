#!/usr/bin/env bash
# Time and peak memory of pmi-tool reading JSON reports (scripts/large_report.py
# makes the inputs):
#   - `pmi-tool diff` of two reports of G annotation groups, for each G given
#     (default 32500, reports of 19.6 MB, and 100000): the report of a large
#     part (scripts/large_part_fixture.py) against the same report with some
#     items changed and some left out; and `pmi-tool report R.json --json`;
#   - `pmi-tool report --json` of a report of about 200 MB;
#   - objects of 25,000, 100,000 and 300,000 keys (refused: not a report);
#   - {"a": nested 200,000 deep with a member after it (refused).
# Targets: the peak memory of a diff at most 3 times the two files' size, of
# a report at most 3 times the file's; the time per key of the 300,000-key
# object and per MB of the 200 MB report at most 1.5 times those of the
# smallest inputs (linear reading). PMI_TOOL measures another pmi-tool (for
# example one built from an earlier commit); otherwise pmi-tool is built
# optimised (Release) in build/report-read.
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(32500 100000)
source scripts/measured_pmi_tool.sh
ktwi_measured_pmi_tool build/report-read
generate="python3 $PWD/scripts/large_report.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs a command in the work directory; sets seconds, kib (peak resident
# memory) and how (the exit status, or "signal N").
measure() {
    (cd "$work" && /usr/bin/time -f "%e %M %x" -o "$work/time" "$@" >/dev/null 2>&1) || true
    read -r seconds kib how < <(tail -n 1 "$work/time")
    if grep -q "terminated by signal" "$work/time"; then
        how="signal $(grep -o 'signal [0-9]*' "$work/time" | cut -d' ' -f2)"
    fi
}
calc() { awk "BEGIN { print $* }"; }
mib() { calc "$1 / 1024"; }
mb() { calc "$(stat -c %s "$work/$1") / 1000000"; }
verdict() { [ "$(calc "$1 <= $2")" = 1 ] && echo met || echo MISSED; }
missed=0
check() {  # check WHAT VALUE TARGET
    local v
    v=$(verdict "$2" "$3")
    printf '  %-58s %6.2f (target <= %s: %s)\n' "$1" "$2" "$3" "$v"
    [ "$v" = met ] || missed=1
}

echo "pmi-tool: $tool"
printf '%-44s %9s %9s %10s %s\n' input MB seconds peak_MiB exit
row() { printf '%-44s %9.1f %9.2f %10.1f %s\n' "$1" "$2" "$seconds" "$(mib "$kib")" "$how"; }

for n in "${sizes[@]}"; do
    python3 scripts/large_part_fixture.py examples/pmi_current.json "$n" "$work/part.json" >/dev/null
    (cd "$work" && "$tool" build part.json part >/dev/null && "$tool" report part --json \
        --output before.json)
    rm -f "$work"/part.*
    $generate changed "$work/before.json" "$work/after.json"
    files=$(calc "$(mb before.json) + $(mb after.json)")
    measure "$tool" diff before.json after.json
    row "diff, reports of $n groups" "$files"
    diff_ratio=$(calc "$kib * 1024 / ($files * 1000000)")
    measure "$tool" report before.json --json
    row "report --json, a report of $n groups" "$(mb before.json)"
    report_ratio=$(calc "$kib * 1024 / ($(mb before.json) * 1000000)")
    check "diff of $n groups: peak memory / the two files' size" "$diff_ratio" 3
    check "report of $n groups: peak memory / the file's size" "$report_ratio" 3
    [ -f "$work/base.json" ] || mv "$work/before.json" "$work/base.json"
    rm -f "$work/before.json" "$work/after.json"
done

# The report of the first size (whole, then repeated to about 200 MB).
per_mb=() ratio=()
for megabytes in 1 200; do
    $generate repeat "$work/base.json" "$megabytes" "$work/r.json"
    measure "$tool" report r.json --json
    row "report --json, a report of $(printf %.0f "$(mb r.json)") MB" "$(mb r.json)"
    per_mb+=("$(calc "$seconds / $(mb r.json)")")
    ratio+=("$(calc "$kib * 1024 / ($(mb r.json) * 1000000)")")
    rm -f "$work/r.json"
done
check "report of about 200 MB: peak memory / the file's size" "${ratio[1]}" 3
# Times of hundredths of a second are the process's start more than the
# reading: the smaller input counts at least 0.005 s per MB.
check "report of about 200 MB: time per MB / that of the first size" \
    "$(calc "${per_mb[1]} / (${per_mb[0]} > 0.005 ? ${per_mb[0]} : 0.005)")" 1.5

per_key=()
for keys in 25000 100000 300000; do
    $generate keys "$keys" "$work/keys.json"
    measure "$tool" report keys.json
    row "an object of $keys keys (not a report)" "$(mb keys.json)"
    per_key+=("$(calc "$seconds / $keys")")
done
# At least 0.01 s for 25,000 keys, for the same reason.
check "300,000 keys: time per key / that of 25,000 keys" \
    "$(calc "${per_key[2]} / (${per_key[0]} > 0.0000004 ? ${per_key[0]} : 0.0000004)")" 1.5

$generate deep 200000 "$work/deep.json"
measure "$tool" report deep.json
row '{"a": nested 200,000 deep (refused)' "$(mb deep.json)"
case $how in signal*) echo "  the deeply nested report CRASHED pmi-tool ($how)"; missed=1 ;; esac
exit $missed
