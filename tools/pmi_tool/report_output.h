// The report of a part as text for people and as a stable JSON document, and
// the pieces of both that the diff shares.
#ifndef KTWI_TOOLS_PMI_TOOL_REPORT_OUTPUT_H
#define KTWI_TOOLS_PMI_TOOL_REPORT_OUTPUT_H

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "report_node.h"

namespace pmi_tool {

// The part file a report was made from.
struct ReportSource {
    std::string file;    // as the command line named it, extension included
    std::string format;  // "text" or "binary": the encoding the file announced
};

// Version of the JSON documents; raised whenever their form changes.
constexpr int kReportVersion = 2;

// The JSON document: {"report": "pmi-tool part report", "version": 2,
// "source": {"file": ..., "format": ...}, "entities": [...], "families":
// {...}}, members in a fixed order (tools/pmi_tool/report.schema.json).
nlohmann::ordered_json ReportJson(const Node& report, const ReportSource& source);

// The text report: a heading naming the source, the entities, the families.
std::string ReportText(const Node& report, const ReportSource& source);

// The report with only the named families (every family when none is named).
Node SelectFamilies(const Node& report, const std::vector<std::string>& families);

// A node as JSON; reals that are not finite become "nan", "inf" or "-inf".
nlohmann::ordered_json ToJson(const Node& n);

// Values shown as one word: scalars, cross-references ({"id", "entity"}) and
// codes ({"code", "meaning"}).
bool IsScalar(const Node& n);
bool IsReference(const Node& n);
bool IsCode(const Node& n);
bool IsAtom(const Node& n);

// A value on one line: "id 35 (#14)", "8 (projected)", "(1, 0, 0)", "[...]".
std::string Inline(const Node& n);

// Shortest decimal text that reads back as the same double.
std::string RealText(double v);

}  // namespace pmi_tool

#endif  // KTWI_TOOLS_PMI_TOOL_REPORT_OUTPUT_H
