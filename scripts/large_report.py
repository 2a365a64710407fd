#!/usr/bin/env python3
"""Writes large JSON inputs for pmi-tool's readers (scripts/report-read-check.sh).

usage: large_report.py repeat REPORT.json MEGABYTES OUT.json
         the report's entities and family items repeated until the document
         holds at least MEGABYTES MB, each copy with entity indices and ids of
         its own, written as `pmi-tool report --json` writes (indented by two)
       large_report.py changed REPORT.json OUT.json
         the report with every 97th item of each family changed (reals and
         texts) and one item of each family left out: a report to diff against
       large_report.py keys COUNT OUT.json
         one object of COUNT keys ({"k0":0,"k1":1,...}: 3.5 MB for 300,000): not a report
       large_report.py deep LEVELS OUT.json
         {"a": nested LEVELS deep, with a member after it
"""
import json
import sys


def shifted(value, index_offset, id_offset):
    """A copy of a report value with entity indices and ids moved."""
    if isinstance(value, list):
        return [shifted(v, index_offset, id_offset) for v in value]
    if not isinstance(value, dict):
        return value
    out = {}
    for key, v in value.items():
        if key in ("entity", "index") and isinstance(v, int) and not isinstance(v, bool):
            out[key] = v + index_offset
        elif key == "id" and isinstance(v, int) and not isinstance(v, bool):
            out[key] = v + id_offset
        else:
            out[key] = shifted(v, index_offset, id_offset)
    return out


def indented(value, depth):
    text = json.dumps(value, indent=2, ensure_ascii=False)
    return text.replace("\n", "\n" + "  " * depth)


def repeat(report_path, megabytes, out_path):
    with open(report_path, encoding="utf-8") as f:
        report = json.load(f)
    entities = report["entities"]
    families = report["families"]
    stride = 10 ** len(str(max((e.get("id", 0) for e in entities), default=0)))
    size = len(json.dumps(report, indent=2, ensure_ascii=False).encode("utf-8"))
    copies = max(1, -(-megabytes * 1000000 // size))
    with open(out_path, "w", encoding="utf-8") as out:
        out.write('{\n  "report": %s,\n  "version": %d,\n  "entities": [' %
                  (json.dumps(report["report"]), report["version"]))
        first = True
        for copy in range(copies):
            for e in entities:
                out.write(("" if first else ",") + "\n    " +
                          indented(shifted(e, copy * len(entities), copy * stride), 2))
                first = False
        out.write('\n  ],\n  "families": {')
        for n, (family, items) in enumerate(families.items()):
            out.write(("," if n else "") + '\n    %s: [' % json.dumps(family))
            first = True
            for copy in range(copies):
                for item in items:
                    out.write(("" if first else ",") + "\n      " +
                              indented(shifted(item, copy * len(entities), copy * stride), 3))
                    first = False
            out.write("\n    ]" if not first else "]")
        out.write("\n  }\n}\n")


def changed(report_path, out_path):
    with open(report_path, encoding="utf-8") as f:
        report = json.load(f)
    for items in report["families"].values():
        for item in items[::97]:
            for key, v in item.items():
                if isinstance(v, float):
                    item[key] = v + 1.5
                elif isinstance(v, str):
                    item[key] = v + " (changed)"
        if items:
            del items[len(items) // 2]
    with open(out_path, "w", encoding="utf-8") as out:
        json.dump(report, out, indent=2, ensure_ascii=False)
        out.write("\n")


def main():
    command = sys.argv[1]
    if command == "repeat":
        repeat(sys.argv[2], int(sys.argv[3]), sys.argv[4])
    elif command == "changed":
        changed(sys.argv[2], sys.argv[3])
    elif command == "keys":
        with open(sys.argv[3], "w") as out:
            out.write("{" + ",".join('"k%d":%d' % (i, i % 10) for i in range(int(sys.argv[2]))) +
                      "}\n")
    elif command == "deep":
        levels = int(sys.argv[2])
        with open(sys.argv[3], "w") as out:
            out.write('{"a":' * levels + "1" + "}" * (levels - 1) + ',"b":2}\n')
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
