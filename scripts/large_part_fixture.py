#!/usr/bin/env python3
"""Writes a pmi-tool fixture of a large part: the entities of an example part
repeated until the part holds at least N annotation groups, each copy with ids
of its own, so that the copies' datum references, modified datums, zone
modifiers, rows, frames and tolerances name one another by id as the
example's do.

usage: large_part_fixture.py EXAMPLE.json GROUPS OUT.json
"""
import json
import sys

# Fields that hold ids or tags of other entities of the part.
REFERENCE_FIELDS = {
    "DatumTargetTags", "DatumTag", "DatumModifierArray", "ModifiedDatumArray",
    "DatumReferenceTagArray", "ZoneModifierArray", "DatumReferenceFrame",
    "GDTRowArray", "DatumGeometryTags", "EntityTags", "DatumTargetGeometryTag",
    "FirstEntityTag", "SecondEntityTag",
}


def main():
    example_path, wanted, out_path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    with open(example_path, encoding="utf-8") as f:
        example = json.load(f)
    entities = example["entities"]
    groups_per_copy = sum(1 for e in entities if e.get("class") == "group")
    copies = -(-wanted // groups_per_copy)
    stride = 10 ** len(str(max(e.get("id", 0) for e in entities)))

    def moved(value, offset):
        if isinstance(value, list):
            return [moved(v, offset) for v in value]
        return value + offset if isinstance(value, int) and value > 0 else value

    out = []
    for copy in range(copies):
        offset = copy * stride
        for entity in entities:
            e = json.loads(json.dumps(entity))
            e["name"] = "%s_%d" % (entity["name"], copy)
            if "id" in e:
                e["id"] += offset
            if "members" in e:
                e["members"] = ["%s_%d" % (m, copy) for m in e["members"]]
            for attribute in e.get("attributes", []):
                fields = attribute.get("fields", {})
                for name in fields:
                    if name in REFERENCE_FIELDS:
                        fields[name] = moved(fields[name], offset)
            out.append(e)
    example["entities"] = out
    example["title"] = "%s, %d copies (%d groups)" % (
        example.get("title", ""), copies, copies * groups_per_copy)
    with open(out_path, "w", encoding="utf-8") as f:
        json.dump(example, f)
    print(copies * groups_per_copy)


if __name__ == "__main__":
    main()
