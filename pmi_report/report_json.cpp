/*
 * Turns a finished Node tree into an nlohmann document. ReportJson puts the header members first
 * and the report's own after them, each converted by ToJson, which calls itself for the items of
 * lists and the members of records. The ordered JSON type keeps members as inserted, so the order
 * in the tree is the order in the output.
 */
#include "report_json.h"

#include <charconv>
#include <cmath>


namespace pmi_report {

nlohmann::ordered_json ToJson(const Node& n) {
    switch (n.kind()) {
        case Node::Kind::kFlag:
            return n.flag();
        case Node::Kind::kInteger:
            return n.integer();
        case Node::Kind::kReal:
            // JSON has no number for these; the text says which it was.
            if (!std::isfinite(n.real()))
                return RealText(n.real());
            return n.real();
        case Node::Kind::kText:
            return n.text();
        case Node::Kind::kList: {
            nlohmann::ordered_json list = nlohmann::ordered_json::array();
            for (const Node& item : n.items())
                list.push_back(ToJson(item));
            return list;
        }
        case Node::Kind::kRecord: {
            nlohmann::ordered_json record = nlohmann::ordered_json::object();
            for (const auto& [key, value] : n.members())
                record[key] = ToJson(value);
            return record;
        }
        // Only kNull is left for this case.
        default:
            return nullptr;
    }
}

std::string RealText(double v) {
    if (std::isnan(v))
        return "nan";
    if (std::isinf(v))
        return v > 0 ? "inf" : "-inf";
    // The longest shortest form of a double has 24 characters (-2.2250738585072014e-308), so 40
    // are enough. A whole number comes out bare here, 1.0 as "1".
    char text[40];
    const auto r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

nlohmann::ordered_json ReportJson(const Node& report, const nlohmann::ordered_json& source) {
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    doc["report"] = kReportKind;
    doc["version"] = kReportVersion;
    if (!source.is_null())
        doc["source"] = source;
    for (const auto& [key, value] : report.members())
        doc[key] = ToJson(value);
    return doc;
}


}  // namespace pmi_report
