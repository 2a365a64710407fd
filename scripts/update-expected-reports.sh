#!/usr/bin/env bash
# Regenerates examples/expected/<example>.json with the pmi-tool of a build
# (default: build/default) after a deliberate change of the report; review
# the change with `git diff examples/expected` before committing it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
tool=${1:-$root/build/default/tools/pmi-tool}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
for fixture in "$root"/examples/*.json; do
    name=$(basename "$fixture" .json)
    "$tool" build "$fixture" "$name" >/dev/null
    "$tool" report "$name.xmt_txt" --json --output "$root/examples/expected/$name.json"
done
