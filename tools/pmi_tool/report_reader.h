// JSON reports read back: a document of `pmi-tool report --json` or of
// KTWI_ReportPart, checked against everything the report's schema requires
// (report.schema.json, compiled in) and against the entity indices it holds,
// and turned into the report tree the text output and the diff work on.
#ifndef KTWI_TOOLS_PMI_TOOL_REPORT_READER_H
#define KTWI_TOOLS_PMI_TOOL_REPORT_READER_H

#include <nlohmann/json.hpp>
#include <string>

#include "report_node.h"

namespace pmi_tool {

using pmi_report::Node;

// Whether a file holds a JSON document rather than a part file: its first
// byte other than white space (and a UTF-8 byte-order mark) is "{".
bool IsJsonFile(const std::string& path);

// The report in `text`, named `name` in messages. On success `report` holds
// "entities" and "families" and `source` the document's "source" (null when
// it has none). On failure `error` names the place in the document and the
// fault: "R.json: families.hole[0].HoleDiameter: expected a number, found a
// string". Never throws but std::bad_alloc.
bool ReportFromText(const std::string& text, const std::string& name, Node& report,
                    nlohmann::ordered_json& source, std::string& error);

// The same for the file at `path`, named by its path.
bool ReadReportFile(const std::string& path, Node& report, nlohmann::ordered_json& source,
                    std::string& error);

}  // namespace pmi_tool

#endif  // KTWI_TOOLS_PMI_TOOL_REPORT_READER_H
