// JSON reports read back: a document of `pmi-tool report --json` or of
// KTWI_ReportPart, checked against everything the report's schema requires
// (report.schema.json, compiled in) and against the entity indices it holds,
// and kept as a compact document (json_document.h) that the text and JSON
// outputs and the diff walk. pmi-tool's report of a part is read the same
// way, from the JSON text of the report core.
#ifndef KTWI_TOOLS_PMI_TOOL_REPORT_READER_H
#define KTWI_TOOLS_PMI_TOOL_REPORT_READER_H

#include <string>
#include <string_view>
#include <vector>

#include "json_document.h"

namespace pmi_tool {

// A report read and checked. The values are handles into `document` (valid
// while the report lives, also when it is moved).
struct Report {
    JsonDocument document;
    JsonValue entities;                 // the "entities" list: each at its index
    JsonValue families;                 // the "families" record: a list of items per family held
    JsonValue source;                   // the document's "source"; no value when it has none
    std::vector<JsonValue> entityList;  // the items of "entities"

    // The entity at an index; no value when none is listed there.
    JsonValue Entity(long long index) const;
    // A family's items; no value when the report does not hold the family.
    JsonValue Family(std::string_view key) const { return families.Find(key); }
};

// Whether a file holds a JSON document rather than a part file: its first
// byte other than white space (and a UTF-8 byte-order mark) is "{".
bool IsJsonFile(const std::string& path);

// The report in `text`, named `name` in messages. Reals the schema allows as
// text ("nan", "inf", "-inf") are read as the reals they stand for. On
// failure `error` names the place in the document and the fault: "R.json:
// families.hole[0].HoleDiameter: expected a number ..., found a string
// "6.6"", "R.json: parse error at line 5, column 1: ...". Never throws but
// std::bad_alloc. Time and memory are linear in the text; the report takes
// about 16 bytes per value and its strings once.
bool ReportFromText(std::string_view text, const std::string& name, Report& report,
                    std::string& error);

// The same for the file at `path`, named by its path. The file's text is
// held only while it is read.
bool ReadReportFile(const std::string& path, Report& report, std::string& error);

}  // namespace pmi_tool

#endif  // KTWI_TOOLS_PMI_TOOL_REPORT_READER_H
