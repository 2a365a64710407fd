#!/usr/bin/env bash
# pmi-tool diff of two directories, the parts of it that need this machine:
#   shards    4 shards run through GNU Parallel, merged: the text, summary,
#             JUnit and page byte for byte those of the unsharded run; merge
#             refuses a missing shard, one given twice and an edited one
#   unreadable  a file and a folder the user may not read (run as nobody
#             when root): results of their own with the system's reason; and
#             report of such a report or part names that reason
#   progress  the progress line on a terminal (script's pseudo-terminal),
#             none with --quiet or when standard error is not a terminal
#   page      headless Chromium loads the page with no console message; the
#             totals and a view filtered by family and by result are read
#             from its DOM; the report's hostile texts stay text
# usage: check_corpus_linux.sh CASE PMI-TOOL TESTS-DIR WORK
# Exits 77 (skipped) when the machine lacks what the case needs.
set -euo pipefail
case_name=$1 tool=$2 cases=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
cd "$work"
fail() {
    echo "FAILED: $*" >&2
    exit 1
}
skip() {
    echo "skipped: $*"
    exit 77
}

# A corpus of 44 pairs in 4 folders: 32 reports, of which 12 against another
# report (6 differences each, one of them in the text annotations) and one
# against a report with hostile texts (the same differences); a part against
# that other report in each folder (a worker process loads the part), a file
# only on each side, and one report that cannot be read. 17 pairs differ, 18
# are the same, 1 fails.
make_corpus() {
    "$tool" build "$cases/diff_before.json" before >/dev/null
    "$tool" build "$cases/diff_after.json" after >/dev/null
    sed -e 's|"B"|"</section><script>alert(1)</script>"|' \
        -e 's|NOTE 2|<img src=x onerror=alert(2)>|' "$cases/diff_after.json" >hostile.json
    "$tool" build hostile.json hostile >/dev/null
    "$tool" report before --json --output before.json
    "$tool" report after --json --output after.json
    "$tool" report hostile --json --output hostile_report.json
    local d i
    for d in a b c d; do
        mkdir -p "old/$d" "new/$d"
        for i in 0 1 2 3 4 5 6 7; do
            cp before.json "old/$d/p$i.json"
            if ((i % 3 == 0)); then cp after.json "new/$d/p$i.json"; else cp before.json "new/$d/p$i.json"; fi
        done
        cp before.xmt_txt "old/$d/part.xmt_txt"
        cp after.json "new/$d/part.json"
        cp before.json "old/$d/gone.json"
        cp before.json "new/$d/added.json"
    done
    cp hostile_report.json "new/a/p1.json"
    echo '{"report": "pmi-tool part report",' >old/b/p2.json
}

case $case_name in
shards)
    command -v parallel >/dev/null || skip "no GNU Parallel (Debian: parallel)"
    make_corpus
    rc=0
    "$tool" diff old new --quiet --json whole.json --junit whole.xml --html whole.html \
        >whole.txt || rc=$?
    ((rc == 2)) || fail "the unsharded diff exited with $rc, not 2"
    # Each shard exits 2 or 1 (differences, a failed pair) or 0: none is an error here.
    parallel --will-cite --halt never -j 4 \
        "'$tool' diff old new --quiet --shard {}/4 --json shard{}.json >/dev/null" ::: 1 2 3 4 || true
    for k in 1 2 3 4; do [[ -s shard$k.json ]] || fail "shard $k wrote no summary"; done
    rc=0
    "$tool" merge shard3.json shard1.json shard4.json shard2.json --json merged.json \
        --junit merged.xml --html merged.html >merged.txt || rc=$?
    ((rc == 2)) || fail "merge exited with $rc, not 2"
    for output in txt json xml html; do
        cmp "whole.$output" "merged.$output" || fail "the merged $output differs from the unsharded one"
    done
    for k in 1 2 3 4; do
        grep -q "\"shard\": {\"index\": $k, \"count\": 4}" shard$k.json || fail "shard$k.json is not shard $k/4"
    done
    # Every shard is needed, once, as it was written.
    rc=0
    "$tool" merge shard1.json shard2.json shard3.json >/dev/null 2>err.txt || rc=$?
    ((rc == 2)) && grep -q "shard 4/4 is missing" err.txt || fail "a missing shard: $rc $(cat err.txt)"
    rc=0
    "$tool" merge shard1.json shard1.json shard2.json shard3.json shard4.json >/dev/null 2>err.txt || rc=$?
    ((rc == 2)) && grep -q "another shard too" err.txt || fail "a shard twice: $rc $(cat err.txt)"
    sed 's/"result":"different"/"result":"same"/' shard2.json >edited.json
    rc=0
    "$tool" merge shard1.json edited.json shard3.json shard4.json >out.txt 2>err.txt || rc=$?
    ((rc == 2)) && [[ ! -s out.txt ]] || fail "an edited shard: $rc $(cat err.txt)"
    ;;
unreadable)
    run=("$tool")
    if [[ $(id -u) == 0 ]]; then
        command -v setpriv >/dev/null || skip "root without setpriv to run as nobody"
        run=(setpriv --reuid=nobody --regid=nogroup --clear-groups "$tool")
    fi
    make_corpus
    mkdir -p old/locked new/locked
    cp before.json old/locked/x.json
    cp before.json new/locked/x.json
    chmod 000 old/a/p4.json old/locked
    chmod -R a+rwX new
    chmod a+rwx "$work"
    rc=0
    "${run[@]}" diff old new -j 4 >out.txt 2>err.txt || rc=$?
    chmod 755 old/locked
    ((rc == 2)) || fail "exited with $rc, not 2: $(cat err.txt)"
    grep -qx "a/p4.json: failed: old/a/p4.json: cannot open: Permission denied" out.txt ||
        fail "no result for the unreadable file: $(cat out.txt)"
    grep -qx "locked: failed: old/locked: cannot list the folder: Permission denied" out.txt ||
        fail "no result for the unreadable folder: $(cat out.txt)"
    ! grep -q "locked/x" out.txt || fail "what lies below the unreadable folder was compared"
    grep -q "^45 pairs: .* 3 failed$" out.txt || fail "the run did not go on: $(tail -n 1 out.txt)"
    # One file: the system's reason, for a report and for a part (an
    # unreadable report was taken for a part, "FFOPRD reported 2 (file not
    # found)"); a part's from the kernel's load, through the library.
    chmod 000 old/a/part.xmt_txt
    for expected in "old/a/p4.json: cannot open: Permission denied" \
        "cannot read part file 'old/a/part.xmt_txt': FFOPRD 'old/a/part.xmt_txt': Permission denied"; do
        file=old/a/p4.json
        [[ $expected == *part.xmt_txt* ]] && file=old/a/part.xmt_txt
        rc=0
        "${run[@]}" report "$file" >/dev/null 2>err.txt || rc=$?
        ((rc == 1)) && grep -qxF "pmi-tool: $expected" err.txt ||
            fail "report $file: $rc $(cat err.txt)"
    done
    ;;
progress)
    command -v script >/dev/null || skip "no script (util-linux)"
    make_corpus
    script -qfec "'$tool' diff old new -j 2 >/dev/null" terminal.txt </dev/null >/dev/null || true
    grep -q "pairs, [0-9]* differing, [0-9]* failed, [0-9]* pairs/s" terminal.txt ||
        fail "no progress line on a terminal: $(cat -v terminal.txt)"
    script -qfec "'$tool' diff old new --quiet >/dev/null" quiet.txt </dev/null >/dev/null || true
    ! grep -q "pairs/s" quiet.txt || fail "a progress line with --quiet"
    "$tool" diff old new >/dev/null 2>err.txt || true
    [[ ! -s err.txt ]] || fail "standard error not a terminal, yet: $(cat -v err.txt)"
    ;;
page)
    browser=${CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
    [[ -n $browser ]] || skip "no Chromium (Debian: chromium)"
    make_corpus
    "$tool" diff old new --quiet --html page.html >/dev/null || true
    flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
        --disable-component-update --disable-sync --enable-logging=stderr --v=0)
    # Chromium refuses to start as root with its sandbox; users are not root.
    [[ $(id -u) != 0 ]] || flags+=(--no-sandbox)
    load() {  # load FRAGMENT OUT: the DOM after the page's script ran
        timeout 60 "$browser" "${flags[@]}" --user-data-dir="$work/profile-$2" \
            --dump-dom "file://$work/page.html$1" >"$2.html" 2>"$2.log" ||
            fail "Chromium did not load the page: $(tail -n 5 "$2.log")"
        if grep -E "CONSOLE|Refused to" "$2.log"; then fail "console messages: see $work/$2.log"; fi
    }
    number() { grep -o "id=\"$1\">[0-9]*<" "$2.html" | grep -o "[0-9]*"; }
    load "" whole
    [[ $(number total-pairs whole) == 44 && $(number total-differences whole) == 102 &&
        $(number total-failed whole) == 1 && $(number total-same whole) == 18 ]] ||
        fail "the totals read: $(grep -o 'id="total-[a-z]*">[0-9]*' whole.html | tr '\n' ' ')"
    [[ $(number shown-pairs whole) == 26 ]] || fail "shown at first: $(number shown-pairs whole)"
    [[ $(grep -c "<script" whole.html) == 1 && $(grep -c "<img" whole.html) == 0 ]] ||
        fail "the report's texts became markup"
    grep -q "&lt;/section&gt;&lt;script&gt;alert(1)&lt;/script&gt;" whole.html ||
        fail "the hostile label is not shown as text"
    # Filtered: the pairs that differ in their text annotations.
    load "#family=text&results=different" filtered
    [[ $(number shown-pairs filtered) == 17 ]] || fail "shown filtered: $(number shown-pairs filtered)"
    visible=$(grep -o '<section class="pair" data-result="[a-z]*" data-families="[^"]*">' filtered.html)
    [[ $(grep -c . <<<"$visible") == 17 ]] && ! grep -qv 'data-result="different" data-families="[^"]*text' <<<"$visible" ||
        fail "the pairs shown filtered: $visible"
    [[ $(grep -c '<tr data-family="text">' filtered.html) == 17 ]] &&
        ! grep -q '<tr data-family="datum">' filtered.html || fail "the rows shown filtered"
    ;;
*)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "$case_name: passed"
