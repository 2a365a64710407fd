// The report as a JSON document (tools/pmi_tool/report.schema.json).
#ifndef KTWI_PMI_REPORT_REPORT_JSON_H
#define KTWI_PMI_REPORT_REPORT_JSON_H

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "part_report.h"
#include "report_node.h"

namespace pmi_report {

// The document: {"report": "pmi-tool part report", "version": 3, "source":
// source (left out when null), "entities": [...], "families": {...}},
// members in this order.
nlohmann::ordered_json ReportJson(const Node& report, const nlohmann::ordered_json& source);

// A node as JSON; reals that are not finite become "nan", "inf" or "-inf".
nlohmann::ordered_json ToJson(const Node& n);


// Shortest decimal text that reads back as the same double.
std::string RealText(double v);

}  // namespace pmi_report

#endif  // KTWI_PMI_REPORT_REPORT_JSON_H
