#include "report_output.h"

#include <charconv>
#include <cmath>

#include "part_report.h"

namespace pmi_tool {
namespace {

nlohmann::ordered_json ToJson(const Node& n) {
    switch (n.kind()) {
        case Node::Kind::kFlag:
            return n.flag();
        case Node::Kind::kInteger:
            return n.integer();
        case Node::Kind::kReal:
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
        default:
            return nullptr;
    }
}

bool IsScalar(const Node& n) {
    return n.kind() != Node::Kind::kList && n.kind() != Node::Kind::kRecord;
}

bool IsReference(const Node& n) {
    if (n.kind() != Node::Kind::kRecord || n.Find("id") == nullptr)
        return false;
    return n.members().size() == 1 || (n.members().size() == 2 && n.Find("entity") != nullptr);
}

std::string Inline(const Node& n);

std::string ScalarText(const Node& n) {
    switch (n.kind()) {
        case Node::Kind::kFlag:
            return n.flag() ? "yes" : "no";
        case Node::Kind::kInteger:
            return std::to_string(n.integer());
        case Node::Kind::kReal:
            return RealText(n.real());
        case Node::Kind::kText:
            return "\"" + n.text() + "\"";
        default:
            return "null";
    }
}

// Whether a node fits on one line: scalars, references, lists and records of
// scalars and references (vectors, id lists, zone modifiers).
bool IsInline(const Node& n) {
    if (IsScalar(n) || IsReference(n))
        return true;
    if (n.kind() == Node::Kind::kList) {
        for (const Node& item : n.items()) {
            if (!IsScalar(item) && !IsReference(item) &&
                !(item.kind() == Node::Kind::kList && IsInline(item))) {
                return false;
            }
        }
        return true;
    }
    // Short records only (zone modifiers): longer ones read better one
    // member a line.
    if (n.members().size() > 3)
        return false;
    for (const auto& [key, value] : n.members()) {
        if (!IsScalar(value) && !IsReference(value))
            return false;
    }
    return true;
}

std::string Inline(const Node& n) {
    if (IsScalar(n))
        return ScalarText(n);
    if (IsReference(n)) {
        const Node* entity = n.Find("entity");
        return "id " + std::to_string(n.Find("id")->integer()) +
               (entity != nullptr ? " (#" + std::to_string(entity->integer()) + ")" : "");
    }
    std::string out;
    if (n.kind() == Node::Kind::kList) {
        const bool vector = n.items().size() == 3 && n.items()[0].kind() == Node::Kind::kReal;
        out = vector ? "(" : "[";
        for (std::size_t i = 0; i < n.items().size(); ++i)
            out += (i > 0 ? ", " : "") + Inline(n.items()[i]);
        return out + (vector ? ")" : "]");
    }
    for (std::size_t i = 0; i < n.members().size(); ++i) {
        const auto& [key, value] = n.members()[i];
        out += (i > 0 ? ", " : "") + key + " " + Inline(value);
    }
    return out;
}

void Render(std::string& out, const std::string& key, const Node& n, int depth) {
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    if (IsInline(n)) {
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

// "#3 group 1000, id 12, "Hole A"".
std::string EntityTitle(const Node& entity) {
    std::string title = "#" + std::to_string(entity.Find("index")->integer());
    const long long cls = entity.Find("class")->integer();
    if (cls == 5006) {
        title += " part";
    } else if (cls == 5008) {
        title += " face";
    } else if (const Node* groupClass = entity.Find("groupClass")) {
        title += " group " + std::to_string(groupClass->integer());
    } else {
        title += " entity of class " + std::to_string(cls);
    }
    if (const Node* id = entity.Find("id"))
        title += ", id " + std::to_string(id->integer());
    if (const Node* label = entity.Find("label"))
        title += ", \"" + label->text() + "\"";
    return title;
}

}  // namespace

std::string RealText(double v) {
    if (std::isnan(v))
        return "nan";
    char text[40];
    const auto r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

nlohmann::ordered_json ReportJson(const Node& report) {
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    doc["report"] = "pmi-tool part report";
    doc["version"] = 1;
    for (const auto& [key, value] : report.members())
        doc[key] = ToJson(value);
    return doc;
}

std::string ReportText(const Node& report, const std::string& heading) {
    std::string out = heading + "\n";
    const Node& entities = *report.Find("entities");
    out += "Entities (" + std::to_string(entities.items().size()) + ")\n";
    for (const Node& entity : entities.items()) {
        out += "  " + EntityTitle(entity);
        const Node* members = entity.Find("members");
        if (members != nullptr && !members->Empty())
            out += ", members " + Inline(*members);
        out += "\n";
    }
    const Node& families = *report.Find("families");
    for (std::size_t f = 0; f < kFamilyCount; ++f) {
        const Node& found = *families.Find(kFamilies[f].key);
        out += kFamilies[f].title;
        if (found.Empty()) {
            out += ": none\n";
            continue;
        }
        out += " (" + std::to_string(found.items().size()) + ")\n";
        for (const Node& entry : found.items()) {
            const long long index = entry.Find("entity")->integer();
            out += "  " + EntityTitle(entities.items()[static_cast<std::size_t>(index)]) + "\n";
            for (const auto& [key, value] : entry.members()) {
                if (key != "entity")
                    Render(out, key, value, 2);
            }
        }
    }
    return out;
}

}  // namespace pmi_tool
