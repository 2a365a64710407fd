// The report of a part as text for people and as a stable JSON document, and
// the pieces of both that the diff shares. Both are written as they are
// produced, from the report as it was read (report_reader.h).
#ifndef KTWI_TOOLS_PMI_TOOL_REPORT_OUTPUT_H
#define KTWI_TOOLS_PMI_TOOL_REPORT_OUTPUT_H

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json_document.h"
#include "json_writer.h"
#include "report_reader.h"

namespace pmi_tool {

// Where a report came from: a part file, or a JSON report read back (whose
// own "source", if it gave one, is the report's `source`).
struct ReportSource {
    ReportSource(std::string file_ = "", std::string format_ = "")
        : file(std::move(file_)), format(std::move(format_)) {}

    std::string file;    // as the command line named it, extension included
    std::string format;  // "text" or "binary": the encoding of a part file;
                         // "report": a JSON report
};

// The JSON document (tools/pmi_tool/report.schema.json): "report",
// "version", "source" (the part file; for a JSON report read back, the
// source it gave, none when it gave none), "entities", "families" (only
// those named in `families`, every one when it is empty), indented by two
// spaces and ended by a line feed.
void WriteReportJson(const Report& report, const ReportSource& source,
                     const std::vector<std::string>& families, OutputBuffer& out);

// The text report: a heading naming the source, the entities, the families
// (only those named in `families`, every one when it is empty).
void WriteReportText(const Report& report, const ReportSource& source,
                     const std::vector<std::string>& families, OutputBuffer& out);

// Values shown as one word: scalars, cross-references ({"id", "entity"}) and
// codes ({"code", "meaning"}).
bool IsScalar(const JsonValue& n);
bool IsReference(const JsonValue& n);
bool IsCode(const JsonValue& n);
bool IsAtom(const JsonValue& n);

// A value on one line: "id 35 (#14)", "8 (projected)", "(1, 0, 0)", "[...]".
std::string Inline(const JsonValue& n);

// A text in double quotes, with quote, backslash, line breaks, tabs and
// other control characters escaped as in JSON: a value stays on its line.
std::string Quoted(std::string_view utf8);

}  // namespace pmi_tool

#endif  // KTWI_TOOLS_PMI_TOOL_REPORT_OUTPUT_H
