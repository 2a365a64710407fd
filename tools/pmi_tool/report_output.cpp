/*
 * Writes a report into an OutputBuffer, either as indented JSON or as text for people.
 * WriteReportJson passes the values of the report on to a JsonWriter almost as they were read.
 * WriteReportText prints headings itself and hands the members of each entry to Render, which
 * recurses and lets IsAtom and IsInline decide between one line, made by Inline, and a nested
 * block. Both ask Selected which families to show, and neither keeps state between calls.
 */
#include "report_output.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "part_report.h"

namespace pmi_tool {
namespace {

using pmi_report::kFamilies;
using pmi_report::kFamilyCount;

// A real of the text report: the shortest text that reads back as the same
// double; "nan", "inf" or "-inf" for those that are not finite.
std::string RealText(double v) {
    // The sign of a NaN is dropped here, so that each NaN reads the same in the text.
    if (std::isnan(v)) {
        return "nan";
    }
    if (std::isinf(v)) {
        return v > 0 ? "inf" : "-inf";
    }
    // The shortest form of a double takes at most 24 characters, as in "-1.7976931348623157e+308",
    // so the conversion cannot run out of room and its error code is not consulted.
    char text[40];
    const auto r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

// The comparison is exact, case included. A wanted name that matches no family selects nothing and
// raises no error here.
bool Selected(std::string_view family, const std::vector<std::string>& families) {
    if (families.empty()) {
        return true;
    }
    for (const std::string& wanted : families) {
        if (wanted == family) {
            return true;
        }
    }
    return false;
}

// Meant for scalars only: an object or an array would come out as "null", so Inline asks IsScalar
// first.
std::string ScalarText(const JsonValue& n) {
    switch (n.kind()) {
        case JsonKind::kBoolean:
            return n.boolean() ? "yes" : "no";
        case JsonKind::kInteger:
            return std::to_string(n.integer());
        case JsonKind::kReal:
            return RealText(n.real());
        case JsonKind::kString:
            return Quoted(n.text());
        default:
            return "null";
    }
}

// Whether a value fits on one line: atoms, lists of atoms and of such lists
// (vectors, id lists, zone modifiers), short records of atoms.
bool IsInline(const JsonValue& n) {
    if (IsAtom(n)) {
        return true;
    }
    // One item that does not fit makes the whole list not fit. An empty list fits and is shown as
    // "[]".
    if (n.kind() == JsonKind::kArray) {
        for (const JsonValue item : n) {
            if (!IsInline(item)) {
                return false;
            }
        }
        return true;
    }
    // Short records only (zone modifiers): longer ones read better one
    // member a line.
    if (n.size() > 3) {
        return false;
    }
    for (const JsonValue member : n) {
        if (!IsAtom(member)) {
            return false;
        }
    }
    return true;
}

void Indent(OutputBuffer& out, int depth) {
    for (int i = 0; i < depth; ++i) {
        out.Append("  ");
    }
}

// The member "origin" with the reals 1, 0, 0 at depth 2 becomes "    origin: (1, 0, 0)". A list
// whose items are too long gets one block per item, headed "[0]:", "[1]:" and so on, with the
// members of each item one step deeper.
void Render(OutputBuffer& out, std::string_view key, const JsonValue& n, int depth) {
    Indent(out, depth);
    out.Append(key);
    // Records one member a line; atoms and lists of short values on one.
    if (IsAtom(n) || (n.kind() == JsonKind::kArray && IsInline(n))) {
        out.Append(": ");
        out.Append(Inline(n));
        out.Append('\n');
        return;
    }
    out.Append(":\n");
    if (n.kind() == JsonKind::kArray) {
        std::size_t i = 0;
        for (const JsonValue item : n) {
            Render(out, "[" + std::to_string(i++) + "]", item, depth + 1);
        }
        return;
    }
    for (const JsonValue member : n) {
        Render(out, member.key(), member, depth + 1);
    }
}

// "#3 group, id 12, "Hole A"".
std::string EntityTitle(const JsonValue& entity) {
    std::string title = "#" + std::to_string(entity.Find("index").integer()) + " " +
                        std::string(entity.Find("kind").text());
    // Id and label are optional, index and kind are not: an entity with neither option is just "#3
    // group".
    if (const JsonValue id = entity.Find("id")) {
        title += ", id " + std::to_string(id.integer());
    }
    if (const JsonValue label = entity.Find("label")) {
        title += ", " + Quoted(label.text());
    }
    return title;
}

// "Part p.xmt_txt (text transmit file)", "Report r.json (of p.xmt_txt, text
// transmit file)".
std::string SourceTitle(const Report& report, const ReportSource& source) {
    if (source.format != "report") {
        return "Part " + source.file + " (" + source.format + " transmit file)";
    }
    std::string title = "Report " + source.file;
    const JsonValue file = report.source.Find("file");
    const JsonValue format = report.source.Find("format");
    // The origin is added only when both parts are known; a report read back without a source
    // keeps the bare file name.
    if (file && format) {
        title += " (of " + std::string(file.text()) + ", " + std::string(format.text()) +
                 " transmit file)";
    }
    return title;
}

}  // namespace

bool IsScalar(const JsonValue& n) {
    return !n.IsContainer();
}

bool IsReference(const JsonValue& n) {
    // The empty object has to be ruled out here: the loop below would accept it, and Inline would
    // then print "unresolved" for it.
    if (n.kind() != JsonKind::kObject || n.empty() || n.size() > 2) {
        return false;
    }
    for (const JsonValue member : n) {
        if ((member.key() != "id" && member.key() != "entity") ||
            member.kind() != JsonKind::kInteger) {
            return false;
        }
    }
    return true;
}

bool IsCode(const JsonValue& n) {
    if (n.kind() != JsonKind::kObject || n.empty()) {
        return false;
    }
    // Reading the first member relies on the test for emptiness above. The order matters: a record
    // that has "code" anywhere but first is not a code.
    const JsonValue first = *n.begin();
    if (first.key() != "code" || first.kind() != JsonKind::kInteger) {
        return false;
    }
    return n.size() == 1 || (n.size() == 2 && n.Find("meaning"));
}

bool IsAtom(const JsonValue& n) {
    return IsScalar(n) || IsReference(n) || IsCode(n);
}

// The tests run from the narrowest form to the widest, since IsInline is also true of scalars,
// references and codes, which have their own spelling.
std::string Inline(const JsonValue& n) {
    if (IsScalar(n)) {
        return ScalarText(n);
    }
    if (IsReference(n)) {
        // "id 35 (#14)"; "id 99 (unresolved)" for an id no entity carries;
        // "#3" for an entity without an id.
        const JsonValue id = n.Find("id");
        const JsonValue entity = n.Find("entity");
        const std::string index =
            entity ? "#" + std::to_string(entity.integer()) : std::string("unresolved");
        return !id ? index : "id " + std::to_string(id.integer()) + " (" + index + ")";
    }
    if (IsCode(n)) {
        const JsonValue meaning = n.Find("meaning");
        return std::to_string(n.Find("code").integer()) +
               (meaning ? " (" + std::string(meaning.text()) + ")" : std::string());
    }
    // Render does not get here, as it calls Inline only for values that fit. For other callers a
    // long value still stays on one line, as compact JSON.
    if (!IsInline(n)) {
        return CompactJson(n);
    }
    std::string out;
    if (n.kind() == JsonKind::kArray) {
        // Three items starting with a real are taken for a vector: the reals 1, 0, 0 give "(1, 0,
        // 0)", while the integers 4, 5, 6 give "[4, 5, 6]". The size is tested first so that there
        // is a first item to look at.
        const bool vector = n.size() == 3 && (*n.begin()).kind() == JsonKind::kReal;
        out = vector ? "(" : "[";
        bool first = true;
        for (const JsonValue item : n) {
            out += (first ? "" : ", ") + Inline(item);
            first = false;
        }
        return out + (vector ? ")" : "]");
    }
    out = "{";
    bool first = true;
    for (const JsonValue member : n) {
        // A record with a = 1 and b = 2 becomes "{a 1, b 2}".
        out += (first ? "" : ", ") + std::string(member.key()) + " " + Inline(member);
        first = false;
    }
    return out + "}";
}

std::string Quoted(std::string_view utf8) {
    std::string out = "\"";
    for (const char c : utf8) {
        // Where char is signed, the bytes of multi-byte UTF-8 characters are negative and would
        // pass for control characters below; as unsigned values they are 0x80 or more and are
        // copied as they are.
        const unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (u < 0x20 || u == 0x7F) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

void WriteReportJson(const Report& report, const ReportSource& source,
                     const std::vector<std::string>& families, OutputBuffer& out) {
    JsonWriter json(out, JsonLayout::kIndented);
    json.BeginObject();
    json.Key("report");
    json.String(pmi_report::kReportKind);
    json.Key("version");
    json.Integer(pmi_report::kReportVersion);
    // The format "report" marks a report read back: its own source is passed on, so that writing
    // it again does not replace the part file by the name of the JSON file.
    if (source.format != "report") {
        json.Key("source");
        json.BeginObject();
        json.Key("file");
        json.String(source.file);
        json.Key("format");
        json.String(source.format);
        json.EndObject();
    } else if (report.source) {
        json.Key("source");
        json.Value(report.source);
    }
    json.Key("entities");
    // The entities are written in full even when families are left out, so that the entity indices
    // in the remaining families keep their meaning.
    json.Value(report.entities);
    json.Key("families");
    json.BeginObject();
    // The families keep the order of the report, whereas the text report follows kFamilies.
    for (const JsonValue family : report.families) {
        if (Selected(family.key(), families)) {
            json.Key(family.key());
            json.Value(family);
        }
    }
    json.EndObject();
    json.EndObject();
    out.Append('\n');
}

void WriteReportText(const Report& report, const ReportSource& source,
                     const std::vector<std::string>& families, OutputBuffer& out) {
    out.Append(SourceTitle(report, source));
    out.Append("\nEntities (" + std::to_string(report.entities.size()) + ")\n");
    for (const JsonValue entity : report.entities) {
        out.Append("  ");
        out.Append(EntityTitle(entity));
        out.Append('\n');
    }
    for (std::size_t f = 0; f < kFamilyCount; ++f) {
        const JsonValue found = report.Family(kFamilies[f].key);
        // A family the report does not have is passed over in silence; one that is there but empty
        // is shown as "none".
        if (!found || !Selected(kFamilies[f].key, families)) {
            continue;
        }
        out.Append(kFamilies[f].title);
        if (found.empty()) {
            out.Append(": none\n");
            continue;
        }
        out.Append(" (" + std::to_string(found.size()) + ")\n");
        for (const JsonValue entry : found) {
            out.Append("  ");
            // The entry holds only an index. For a report that passed CheckIndices in
            // report_reader.cpp, that index is below the number of listed entities.
            out.Append(EntityTitle(report.Entity(entry.Find("entity").integer())));
            out.Append('\n');
            for (const JsonValue member : entry) {
                // The entity is already shown in the line above, so it is not repeated among the
                // members.
                if (member.key() != "entity") {
                    Render(out, member.key(), member, 2);
                }
            }
        }
    }
}

}  // namespace pmi_tool
