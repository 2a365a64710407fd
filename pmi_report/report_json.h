// The report as a JSON document (tools/pmi_tool/report.schema.json).
#ifndef KTWI_PMI_REPORT_REPORT_JSON_H
#define KTWI_PMI_REPORT_REPORT_JSON_H

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "report_node.h"

namespace pmi_report {

// Version of the JSON documents; raised whenever their form changes.
constexpr int kReportVersion = 3;
// The document's "report" member, which names what it is.
extern const char kReportKind[];  // "pmi-tool part report"

// The document: {"report": "pmi-tool part report", "version": 3, "source":
// source (left out when null), "entities": [...], "families": {...}},
// members in this order.
nlohmann::ordered_json ReportJson(const Node& report, const nlohmann::ordered_json& source);

// A node as JSON; reals that are not finite become "nan", "inf" or "-inf".
nlohmann::ordered_json ToJson(const Node& n);

// The report of a part (ReportPart, part_report.h) as the JSON text that
// KTWI_ReportPart hands out: the document without "source", indented by two
// spaces, ended by a line feed. The one entry to the report for front ends
// that read the document (pmi-tool).
std::string ReportPartJson(int part, const std::vector<int>& entities);

// Shortest decimal text that reads back as the same double.
std::string RealText(double v);

}  // namespace pmi_report

#endif  // KTWI_PMI_REPORT_REPORT_JSON_H
