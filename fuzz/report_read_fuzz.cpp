// Reading a JSON report of arbitrary bytes (pmi-tool report R.json, diff):
// the reader either refuses it with a message naming the document, or gives
// a report that the text and JSON outputs render, whose JSON form reads back
// as the same report.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "part_diff.h"
#include "report_output.h"
#include "report_reader.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    pmi_tool::Node report;
    nlohmann::ordered_json source;
    std::string error;
    if (!pmi_tool::ReportFromText(text, "r.json", report, source, error)) {
        Check(error.rfind("r.json: ", 0) == 0 && error.size() > 8, "a refusal names the document");
        return 0;
    }
    pmi_tool::ReportSource origin("r.json", "report");
    origin.origin = source;
    Check(!pmi_tool::ReportText(report, origin).empty(), "the text report renders");
    const std::string written = pmi_tool::ReportJson(report, origin).dump(2);
    pmi_tool::Node again;
    nlohmann::ordered_json sourceAgain;
    Check(pmi_tool::ReportFromText(written, "again.json", again, sourceAgain, error),
          "the report's JSON form reads back");
    Check(sourceAgain == source, "the source reads back");
    Check(pmi_tool::DiffReports(report, again, {}).empty(), "the same report reads back");
    return 0;
}
