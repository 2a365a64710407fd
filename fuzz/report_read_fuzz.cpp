// Reading JSON of arbitrary bytes as pmi-tool reads a report (pmi-tool report
// R.json, diff):
//  - the document parser and writer agree with an independent parser and
//    writer (nlohmann-json): a text the parser reads, that parser reads too,
//    and the document written again is byte for byte what that writer writes
//    of it, indented and compact; a text it refuses, that parser refuses
//    too, except for what it refuses on purpose (nesting deeper than
//    kMaxJsonDepth, a key given twice in an object, an integer beyond 64
//    bits, a zero byte after the document, where that parser ends its
//    input); a refusal names its line and column;
//  - the report reader refuses with a message naming the document, or gives
//    a report that the text and JSON outputs render, whose JSON form reads
//    back as the same report and shows no difference to it.
// The custom mutator (json_mutator.cpp) nests values, repeats members and
// puts numbers at the edges of their ranges.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "fuzz_support.h"
#include "json_document.h"
#include "json_writer.h"
#include "part_diff.h"
#include "report_output.h"
#include "report_reader.h"

using fuzz::Check;

namespace {

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

void CheckParser(const std::string& text) {
    pmi_tool::JsonDocument document;
    std::string error;
    const bool read = document.Parse(text, error);
    const nlohmann::ordered_json independent = nlohmann::ordered_json::parse(text, nullptr, false);
    if (!read) {
        Check(Contains(error, " at line ") && Contains(error, ", column "),
              "a refusal names its line and column: " + error);
        Check(
            independent.is_discarded() || Contains(error, "nesting deeper than") ||
                Contains(error, "duplicate key") || Contains(error, "number overflow") ||
                Contains(error, "unexpected byte 0x00"),
            "only a text the other parser refuses is refused, or one refused on purpose: " + error);
        return;
    }
    Check(!independent.is_discarded(), "a text read is JSON to the other parser too");
    std::ostringstream indented;
    pmi_tool::OutputBuffer out(indented);
    pmi_tool::JsonWriter(out, pmi_tool::JsonLayout::kIndented).Value(document.root());
    out.Flush();
    Check(indented.str() == independent.dump(2), "the document is written as the text says");
    Check(pmi_tool::CompactJson(document.root()) == independent.dump(),
          "the document is written compact as the text says");
}

std::string Written(const pmi_tool::Report& report, const pmi_tool::ReportSource& source,
                    bool json) {
    std::ostringstream text;
    pmi_tool::OutputBuffer out(text);
    if (json)
        pmi_tool::WriteReportJson(report, source, {}, out);
    else
        pmi_tool::WriteReportText(report, source, {}, out);
    out.Flush();
    return text.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckParser(text);

    pmi_tool::Report report;
    std::string error;
    if (!pmi_tool::ReportFromText(text, "r.json", report, error)) {
        Check(error.rfind("r.json: ", 0) == 0 && error.size() > 8, "a refusal names the document");
        return 0;
    }
    const pmi_tool::ReportSource origin("r.json", "report");
    Check(!Written(report, origin, false).empty(), "the text report renders");
    const std::string written = Written(report, origin, true);
    pmi_tool::Report again;
    Check(pmi_tool::ReportFromText(written, "again.json", again, error),
          "the report's JSON form reads back: " + error);
    Check(static_cast<bool>(report.source) == static_cast<bool>(again.source) &&
              (!report.source || pmi_tool::SameJson(report.source, again.source)),
          "the source reads back");
    Check(pmi_tool::SameJson(report.entities, again.entities) &&
              pmi_tool::SameJson(report.families, again.families),
          "the report reads back as it was");
    Check(pmi_tool::DiffReports(report, again, {}).empty(), "the same report shows no difference");
    Check(Written(again, origin, true) == written, "the JSON form is written the same again");
    return 0;
}
