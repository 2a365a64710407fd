// The differences between two parts' reports, section by section ("entities",
// then every family) and item by item.
//
// Items are matched by the KTWATTRIB_TAG id of the entity they are on where
// it has one (the n-th item with an id with the n-th item of the same id), by
// order among the items without an id otherwise. Matched items are compared
// value by value: records member by member, lists element by element;
// cross-references by id (and whether the id resolves), by entity index
// only when they carry no id; entity indices themselves, which change with
// the creation order, are not compared.
#ifndef KTWI_TOOLS_PMI_TOOL_PART_DIFF_H
#define KTWI_TOOLS_PMI_TOOL_PART_DIFF_H

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "report_node.h"
#include "report_output.h"

namespace pmi_tool {

struct DiffSide {
    bool present = false;
    Node value;
};

struct Difference {
    std::string section;  // "entities" or a family's key
    Node item;            // {"id": n} or {"order": k} (k-th item without an id, from 0)
    std::string value;    // path of the value in the item ("" for the whole item)
    DiffSide before, after;
};

// `families` restricts the families compared (all when empty; a family that
// one of the reports does not hold is not compared); the entities are
// compared when no family is named.
std::vector<Difference> DiffReports(const Node& before, const Node& after,
                                    const std::vector<std::string>& families);

// "datum id 11: DatumLabel: "A" -> "B"", one line per difference.
std::string DiffText(const std::vector<Difference>& differences, const ReportSource& before,
                     const ReportSource& after);

// {"diff": "pmi-tool part diff", "version": 3, "before": source, "after": source,
//  "differences": [{"family", "item", "value", "before", "after"}, ...]}.
nlohmann::ordered_json DiffJson(const std::vector<Difference>& differences,
                                const ReportSource& before, const ReportSource& after);

}  // namespace pmi_tool

#endif  // KTWI_TOOLS_PMI_TOOL_PART_DIFF_H
