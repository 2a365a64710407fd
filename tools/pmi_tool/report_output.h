// The report of a part as text for people and as a stable JSON document, and
// the pieces of both that the diff shares.
#ifndef KTWI_TOOLS_PMI_TOOL_REPORT_OUTPUT_H
#define KTWI_TOOLS_PMI_TOOL_REPORT_OUTPUT_H

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "part_report.h"
#include "report_json.h"
#include "report_node.h"

namespace pmi_tool {

// The report's tree, families and JSON form are the report library's.
using namespace pmi_report;

// Where a report came from: a part file, or a JSON report read back.
struct ReportSource {
    ReportSource(std::string file_ = "", std::string format_ = "")
        : file(std::move(file_)), format(std::move(format_)) {}

    std::string file;               // as the command line named it, extension included
    std::string format;             // "text" or "binary": the encoding of a part file;
                                    // "report": a JSON report
    nlohmann::ordered_json origin;  // a JSON report's own "source", if any
};

// The JSON document (tools/pmi_tool/report.schema.json), its "source" the
// part file, or for a JSON report read back the source it gave (none when
// it gave none).
nlohmann::ordered_json ReportJson(const Node& report, const ReportSource& source);

// The text report: a heading naming the source, the entities, the families.
std::string ReportText(const Node& report, const ReportSource& source);

// The report with only the named families (every family when none is named).
Node SelectFamilies(const Node& report, const std::vector<std::string>& families);

// Values shown as one word: scalars, cross-references ({"id", "entity"}) and
// codes ({"code", "meaning"}).
bool IsScalar(const Node& n);
bool IsReference(const Node& n);
bool IsCode(const Node& n);
bool IsAtom(const Node& n);

// A value on one line: "id 35 (#14)", "8 (projected)", "(1, 0, 0)", "[...]".
std::string Inline(const Node& n);

// A text in double quotes, with quote, backslash, line breaks, tabs and
// other control characters escaped as in JSON: a value stays on its line.
std::string Quoted(const std::string& utf8);

}  // namespace pmi_tool

#endif  // KTWI_TOOLS_PMI_TOOL_REPORT_OUTPUT_H
