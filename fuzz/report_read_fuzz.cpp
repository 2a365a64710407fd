// Reading JSON of arbitrary bytes as pmi-tool reads a report (pmi-tool report
// R.json, diff):
//  - the document parser and writer agree with an independent parser and
//    writer (nlohmann-json): the first fault of a text, as that parser's
//    events show it, is the fault the parser names (a syntax error or a
//    number too large for a double; and what it refuses on purpose: nesting
//    deeper than kMaxJsonDepth, a key given twice in one object, an integer
//    beyond 64 bits); a text without one is read, and written again is byte
//    for byte what that writer writes of it, indented and compact. (That
//    parser ends its input at a zero byte; the parser refuses one there.) A
//    refusal names its line and column;
//  - the report reader refuses with a message naming the document, or gives
//    a report that the text and JSON outputs render, whose JSON form reads
//    back as the same report and shows no difference to it; its differences
//    with another report are those of the other with it, the other way
//    round, one line of the text diff and one record of the JSON diff each.
// The custom mutator (json_mutator.cpp) nests values, repeats members and
// puts numbers at the edges of their ranges.
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "json_document.h"
#include "json_faults.h"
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
    fuzz::FirstFault first(pmi_tool::kMaxJsonDepth);
    nlohmann::json::sax_parse(text, &first);
    if (read) {
        Check(first.fault == fuzz::Fault::kNone, "a text is read only when it has no fault");
    } else {
        Check(Contains(error, " at line ") && Contains(error, ", column "),
              "a refusal names its line and column: " + error);
        const bool named =
            (first.fault == fuzz::Fault::kSyntax && error.rfind("parse error at line ", 0) == 0) ||
            (first.fault == fuzz::Fault::kOverflow && error.rfind("number overflow", 0) == 0) ||
            (first.fault == fuzz::Fault::kDepth && error.rfind("nesting deeper than", 0) == 0) ||
            (first.fault == fuzz::Fault::kDuplicate && error.rfind("duplicate key", 0) == 0) ||
            (first.fault == fuzz::Fault::kNone && Contains(error, "unexpected byte 0x00"));
        Check(named, "a refusal names the text's first fault: " + error);
        return;
    }
    const nlohmann::ordered_json independent = nlohmann::ordered_json::parse(text, nullptr, false);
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
    if (json) {
        pmi_tool::WriteReportJson(report, source, {}, out);
    } else {
        pmi_tool::WriteReportText(report, source, {}, out);
    }
    out.Flush();
    return text.str();
}

// A report of every kind of value, to compare the input with.
const char kOther[] = R"({"report": "pmi-tool part report", "version": 3,
  "entities": [{"index": 0, "kind": "part", "id": 1, "label": "P"}, {"index": 1, "kind": "group", "id": 11},
    {"index": 2, "kind": "group", "id": 11}, {"index": 3, "kind": "group"}, {"index": 4, "kind": "entity", "id": 2}],
  "families": {
    "hole": [{"entity": 4, "HoleDiameter": 6.6, "HoleDepth": "nan", "HolePosition": [1, 0.5, -2e-3],
              "HoleTopFace": {"id": 2, "entity": 4}, "HoleHasThread": true}],
    "datum": [{"entity": 1, "DatumLabel": "A", "DatumTargets": [{"id": 11, "entity": 1}, {"id": 99}]},
              {"entity": 2, "DatumLabel": "B"}, {"entity": 3, "DatumLabel": "C"}],
    "dimension": [{"entity": 3, "PMIDimensionDimensionValue": 25.4, "notes": {"DimensionUpperNote": "u"}}],
    "geometricTolerance": [{"entity": 1, "GeomTolZoneModifierType": [{"code": 8, "meaning": "projected"}, {"code": 4}],
                            "rows": [{"row": 0, "GeomTolRowTolMagnitude": 0.1}]}],
    "text": [{"entity": 3, "PMITextString": "x"}, {"entity": 3, "PMITextString": "y"}],
    "userProperties": [{"entity": 0, "properties": [{"name": "n", "value": "v", "type": 2}]}]}})";

// The differences of two reports, each as one text; `swapped`: before and
// after exchanged.
std::multiset<std::string> Differences(const pmi_tool::Report& a, const pmi_tool::Report& b,
                                       bool swapped) {
    std::multiset<std::string> out;
    for (const pmi_tool::Difference& d : pmi_tool::DiffReports(a, b, {})) {
        const pmi_tool::JsonValue& first = swapped ? d.after : d.before;
        const pmi_tool::JsonValue& second = swapped ? d.before : d.after;
        out.insert(std::string(d.family) + "|" + (d.item.byId ? "id " : "order ") +
                   std::to_string(d.item.number) + "/" + std::to_string(d.item.occurrence) + "|" +
                   d.value + "|" + (first ? pmi_tool::CompactJson(first) : "-") + "|" +
                   (second ? pmi_tool::CompactJson(second) : "-"));
    }
    return out;
}

// Each difference of the report and another is that of the other and the
// report, the other way round; the JSON form lists each.
void CheckDiffWith(const pmi_tool::Report& report) {
    pmi_tool::Report other;
    std::string error;
    const bool read = pmi_tool::ReportFromText(kOther, "other.json", other, error);
    Check(read, "the other report reads: " + error);
    Check(Differences(report, other, false) == Differences(other, report, true),
          "the differences one way are those of the other way");
    const std::vector<pmi_tool::Difference> found = pmi_tool::DiffReports(report, other, {});
    const nlohmann::json json = nlohmann::json::parse(
        pmi_tool::DiffJson(found, {"r.json", "report"}, {"other.json", "report"}), nullptr, false);
    Check(!json.is_discarded() && json["differences"].size() == found.size(),
          "the JSON diff lists every difference");
    std::size_t lines = 0;
    for (const char c : pmi_tool::DiffText(found, {"r.json", "report"}, {"other.json", "report"})) {
        lines += c == '\n' ? 1 : 0;
    }
    Check(lines == found.size(), "the text diff has a line per difference");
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
    const bool readBack = pmi_tool::ReportFromText(written, "again.json", again, error);
    Check(readBack, "the report's JSON form reads back: " + error);
    Check(static_cast<bool>(report.source) == static_cast<bool>(again.source) &&
              (!report.source || pmi_tool::SameJson(report.source, again.source)),
          "the source reads back");
    Check(pmi_tool::SameJson(report.entities, again.entities) &&
              pmi_tool::SameJson(report.families, again.families),
          "the report reads back as it was");
    Check(pmi_tool::DiffReports(report, again, {}).empty(), "the same report shows no difference");
    Check(Written(again, origin, true) == written, "the JSON form is written the same again");
    CheckDiffWith(report);
    return 0;
}
