#!/usr/bin/env python3
"""Writes a corpus of small reports for scripts/corpus-check.sh.

usage: corpus_fixture.py PAIRS DIR REPORT.json...
  DIR/old and DIR/new, 100 reports a folder: the reports given, in turn, on
  both sides; one pair in ten changed (every text of its first items), one in
  a hundred only in old and one in a hundred only in new.
"""
import json
import os
import sys


def changed(report):
    out = json.loads(json.dumps(report))
    for items in out["families"].values():
        for item in items[:1]:
            for key, value in item.items():
                if isinstance(value, str):
                    item[key] = value + " (changed)"
    return out


def main():
    pairs, root, sources = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
    reports = []
    for path in sources:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        reports.append((text, json.dumps(changed(json.loads(text)), indent=2) + "\n"))
    for i in range(pairs):
        folder = "d%03d" % (i // 100)
        name = "p%05d.json" % i
        same, other = reports[i % len(reports)]
        for side in ("old", "new"):
            if (side == "new" and i % 100 == 17) or (side == "old" and i % 100 == 71):
                continue
            os.makedirs(os.path.join(root, side, folder), exist_ok=True)
            text = other if side == "new" and i % 10 == 3 else same
            with open(os.path.join(root, side, folder, name), "w", encoding="utf-8") as f:
                f.write(text)


if __name__ == "__main__":
    main()
