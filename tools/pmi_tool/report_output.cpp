/*
 * Turns a report's node tree into readable text or JSON, and supplies the one-line value forms
 * used along the way. ReportText prints the entities first, then each family in the order of the
 * kFamilies table, and leaves nested values to Render. Render recurses until a value fits on one
 * line and then hands it to Inline. References and codes have no node kind of their own, so
 * IsReference and IsCode recognise them by their members, and the layout depends on those tests.
 */
#include "report_output.h"

#include <cstdio>

namespace pmi_tool {
namespace {

// Inline calls this only after IsScalar, so lists and records do not reach the default case.
std::string ScalarText(const Node& n) {
    switch (n.kind()) {
        case Node::Kind::kFlag:
            return n.flag() ? "yes" : "no";
        case Node::Kind::kInteger:
            return std::to_string(n.integer());
        case Node::Kind::kReal:
            return RealText(n.real());
        case Node::Kind::kText:
            return Quoted(n.text());
        default:
            return "null";
    }
}

// Whether a node fits on one line: atoms, lists of atoms and of such lists
// (vectors, id lists, zone modifiers), short records of atoms.
bool IsInline(const Node& n) {
    if (IsAtom(n))
        return true;
    if (n.kind() == Node::Kind::kList) {
        // One item that does not fit makes the whole list not fit; an empty list fits.
        for (const Node& item : n.items()) {
            if (!IsInline(item))
                return false;
        }
        return true;
    }
    // Short records only (zone modifiers): longer ones read better one
    // member a line.
    if (n.members().size() > 3)
        return false;
    // The members must be atoms, not merely inline values, so a record that holds a list is spread
    // over several lines.
    for (const auto& [key, value] : n.members()) {
        if (!IsAtom(value))
            return false;
    }
    return true;
}

// Appends whole lines to out, indented two spaces per depth. List items take "[0]", "[1]" and so
// on as their keys: for a list of records at depth 2, "[0]:" stands at depth 3 and the record's
// members at depth 4.
void Render(std::string& out, const std::string& key, const Node& n, int depth) {
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    // Records one member a line; atoms and lists of short values on one.
    if (IsAtom(n) || (n.kind() == Node::Kind::kList && IsInline(n))) {
        out += indent + key + ": " + Inline(n) + "\n";
        return;
    }
    out += indent + key + ":\n";
    if (n.kind() == Node::Kind::kList) {
        for (std::size_t i = 0; i < n.items().size(); ++i)
            Render(out, "[" + std::to_string(i) + "]", n.items()[i], depth + 1);
        return;
    }
    for (const auto& [k, v] : n.members())
        Render(out, k, v, depth + 1);
}

// "#3 group, id 12, "Hole A"".
std::string EntityTitle(const Node& entity) {
    // The entity must have "index" and "kind", since both are dereferenced unchecked; "id" and
    // "label" may be absent.
    std::string title =
        "#" + std::to_string(entity.Find("index")->integer()) + " " + entity.Find("kind")->text();
    if (const Node* id = entity.Find("id"))
        title += ", id " + std::to_string(id->integer());
    if (const Node* label = entity.Find("label"))
        title += ", " + Quoted(label->text());
    return title;
}

// "Part p.xmt_txt (text transmit file)", "Report r.json (of p.xmt_txt, text
// transmit file)".
std::string SourceTitle(const ReportSource& source) {
    if (source.format != "report")
        return "Part " + source.file + " (" + source.format + " transmit file)";
    std::string title = "Report " + source.file;
    const nlohmann::ordered_json& origin = source.origin;
    // The origin is null when a report gave no source; the title then names the report file alone.
    if (origin.is_object() && origin.contains("file") && origin.contains("format")) {
        title += " (of " + origin.at("file").get<std::string>() + ", " +
                 origin.at("format").get<std::string>() + " transmit file)";
    }
    return title;
}

}  // namespace

bool IsScalar(const Node& n) {
    return n.kind() != Node::Kind::kList && n.kind() != Node::Kind::kRecord;
}

bool IsReference(const Node& n) {
    // One or two integer members, named "id" or "entity", make a reference. A further member of
    // another name makes it an ordinary record.
    if (n.kind() != Node::Kind::kRecord || n.members().empty() || n.members().size() > 2)
        return false;
    for (const auto& [key, value] : n.members()) {
        if ((key != "id" && key != "entity") || value.kind() != Node::Kind::kInteger)
            return false;
    }
    return true;
}

bool IsCode(const Node& n) {
    // "code" has to be the first member, and the only companion it may have is "meaning".
    if (n.kind() != Node::Kind::kRecord || n.members().empty() || n.members()[0].first != "code" ||
        n.members()[0].second.kind() != Node::Kind::kInteger) {
        return false;
    }
    return n.members().size() == 1 || (n.members().size() == 2 && n.Find("meaning") != nullptr);
}

bool IsAtom(const Node& n) {
    return IsScalar(n) || IsReference(n) || IsCode(n);
}

std::string Inline(const Node& n) {
    // The order of the tests matters: references and codes are also short records, and the record
    // form below would print "{id 35, entity 14}" instead of "id 35 (#14)".
    if (IsScalar(n))
        return ScalarText(n);
    if (IsReference(n)) {
        // "id 35 (#14)"; "id 99 (unresolved)" for an id no entity carries;
        // "#3" for an entity without an id.
        const Node* id = n.Find("id");
        const Node* entity = n.Find("entity");
        const std::string index =
            entity != nullptr ? "#" + std::to_string(entity->integer()) : "unresolved";
        return id == nullptr ? index : "id " + std::to_string(id->integer()) + " (" + index + ")";
    }
    if (IsCode(n)) {
        const Node* meaning = n.Find("meaning");
        return std::to_string(n.Find("code")->integer()) +
               (meaning != nullptr ? " (" + meaning->text() + ")" : "");
    }
    // Values too deep or too long for the short forms become compact JSON, so the result is still
    // one line. Render does not get here, as it passes only values that fit.
    if (!IsInline(n))
        return ToJson(n).dump();
    std::string out;
    if (n.kind() == Node::Kind::kList) {
        // The first item's kind stands for all three: the reals 1, 0, 0 print as "(1, 0, 0)",
        // while the integers 1, 2, 3 print as "[1, 2, 3]".
        const bool vector = n.items().size() == 3 && n.items()[0].kind() == Node::Kind::kReal;
        out = vector ? "(" : "[";
        for (std::size_t i = 0; i < n.items().size(); ++i)
            out += (i > 0 ? ", " : "") + Inline(n.items()[i]);
        return out + (vector ? ")" : "]");
    }
    out = "{";
    for (std::size_t i = 0; i < n.members().size(); ++i) {
        const auto& [key, value] = n.members()[i];
        out += (i > 0 ? ", " : "") + key + " " + Inline(value);
    }
    return out + "}";
}

std::string Quoted(const std::string& utf8) {
    std::string out = "\"";
    for (const char c : utf8) {
        // Where char is signed, the bytes of a multibyte UTF-8 character are negative and would
        // pass for control characters; as unsigned values they are 0x80 or more and are copied
        // unchanged.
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

Node SelectFamilies(const Node& report, const std::vector<std::string>& families) {
    if (families.empty())
        return report;
    Node selected = Node::Record();
    for (const auto& [key, value] : report.members()) {
        // Everything besides the families is copied whole. The entity list must stay complete,
        // because the kept families refer to entities by their position in it.
        if (key != "families") {
            selected.Set(key, value);
            continue;
        }
        Node kept = Node::Record();
        // The outer loop runs over the report's own families, so they keep the report's order, and
        // a wanted name the report does not hold adds nothing.
        for (const auto& [family, items] : value.members()) {
            for (const std::string& wanted : families) {
                if (wanted == family)
                    kept.Set(family, items);
            }
        }
        selected.Set(key, std::move(kept));
    }
    return selected;
}

nlohmann::ordered_json ReportJson(const Node& report, const ReportSource& source) {
    if (source.format == "report")
        return pmi_report::ReportJson(report, source.origin);
    return pmi_report::ReportJson(report, {{"file", source.file}, {"format", source.format}});
}

std::string ReportText(const Node& report, const ReportSource& source) {
    std::string out = SourceTitle(source) + "\n";
    // The report must have both "entities" and "families" at its top level; the results of Find
    // are dereferenced unchecked.
    const Node& entities = *report.Find("entities");
    out += "Entities (" + std::to_string(entities.items().size()) + ")\n";
    for (const Node& entity : entities.items()) {
        out += "  " + EntityTitle(entity) + "\n";
    }
    const Node& families = *report.Find("families");
    // Order and headings come from the table, so a family whose key is not in kFamilies is not
    // printed.
    for (std::size_t f = 0; f < kFamilyCount; ++f) {
        const Node* found = families.Find(kFamilies[f].key);
        if (found == nullptr)
            continue;  // not selected
        out += kFamilies[f].title;
        // A family that is present but empty is shown as "none", unlike one that was not selected,
        // which leaves no line.
        if (found->Empty()) {
            out += ": none\n";
            continue;
        }
        out += " (" + std::to_string(found->items().size()) + ")\n";
        for (const Node& entry : found->items()) {
            // The index is used directly as a position, which holds only while entity i is listed
            // at place i. ReportFromText enforces this for reports read back from JSON.
            const long long index = entry.Find("entity")->integer();
            out += "  " + EntityTitle(entities.items()[static_cast<std::size_t>(index)]) + "\n";
            for (const auto& [key, value] : entry.members()) {
                // The title line above already shows the entity.
                if (key != "entity")
                    Render(out, key, value, 2);
            }
        }
    }
    return out;
}

}  // namespace pmi_tool
