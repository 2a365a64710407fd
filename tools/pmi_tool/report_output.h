// The report of a part as text for people and as a stable JSON document.
#ifndef KTWI_TOOLS_PMI_TOOL_REPORT_OUTPUT_H
#define KTWI_TOOLS_PMI_TOOL_REPORT_OUTPUT_H

#include <nlohmann/json.hpp>
#include <string>

#include "report_node.h"

namespace pmi_tool {

// The JSON document: {"report": "pmi-tool part report", "version": 1,
// "entities": [...], "families": {...}}, members in a fixed order.
nlohmann::ordered_json ReportJson(const Node& report);

// The text report; `heading` is printed first.
std::string ReportText(const Node& report, const std::string& heading);

// Shortest decimal text that reads back as the same double.
std::string RealText(double v);

}  // namespace pmi_tool

#endif  // KTWI_TOOLS_PMI_TOOL_REPORT_OUTPUT_H
