#include "report_reader.h"

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <stdexcept>
#include <system_error>

#include "report_json.h"
#include "report_schema.h"

namespace pmi_tool {
namespace {

using json = nlohmann::ordered_json;

// A fault of the document; the message names the place in it.
struct Invalid : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string Member(const std::string& path, const std::string& key) {
    return path.empty() ? key : path + "." + key;
}

std::string Place(const std::string& path) {
    return path.empty() ? "the report" : path;
}

const char* KindOf(const json& v) {
    switch (v.type()) {
        case json::value_t::object:
            return "an object";
        case json::value_t::array:
            return "an array";
        case json::value_t::string:
            return "a string";
        case json::value_t::boolean:
            return "a boolean";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            return "an integer";
        case json::value_t::number_float:
            return "a number";
        default:
            return "null";
    }
}

// The schema's own words for what it wants, for messages.
std::string Wanted(const json& schema, const json& root);

std::string TypeWord(const std::string& type) {
    if (type == "object")
        return "an object";
    if (type == "array")
        return "an array";
    if (type == "integer")
        return "an integer";
    if (type == "number")
        return "a number";
    if (type == "boolean")
        return "a boolean";
    return "a " + type;
}

const json& Resolve(const json& root, const std::string& ref) {
    static const std::string prefix = "#/$defs/";
    if (ref.rfind(prefix, 0) != 0)
        throw std::logic_error("schema reference " + ref);
    return root.at("$defs").at(ref.substr(prefix.size()));
}

std::string Wanted(const json& schema, const json& root) {
    if (schema.contains("$ref"))
        return Wanted(Resolve(root, schema.at("$ref").get<std::string>()), root);
    if (schema.contains("oneOf") || schema.contains("anyOf")) {
        std::string out;
        for (const json& branch :
             schema.contains("oneOf") ? schema.at("oneOf") : schema.at("anyOf"))
            out += (out.empty() ? "" : " or ") + Wanted(branch, root);
        return out;
    }
    if (schema.contains("const"))
        return schema.at("const").dump();
    if (schema.contains("enum")) {
        std::string out = "one of ";
        for (std::size_t i = 0; i < schema.at("enum").size(); ++i)
            out += (i > 0 ? ", " : "") + schema.at("enum")[i].dump();
        return out;
    }
    if (schema.contains("type")) {
        std::string out = TypeWord(schema.at("type").get<std::string>());
        if (schema.contains("minItems") && schema.contains("maxItems") &&
            schema.at("minItems") == schema.at("maxItems")) {
            out += " of " + schema.at("minItems").dump() + " items";
        }
        return out;
    }
    return "a value";
}

bool HasType(const json& v, const std::string& type) {
    if (type == "object")
        return v.is_object();
    if (type == "array")
        return v.is_array();
    if (type == "string")
        return v.is_string();
    if (type == "boolean")
        return v.is_boolean();
    if (type == "integer")
        return v.is_number_integer();
    if (type == "number")
        return v.is_number();
    return false;
}

// Checks a value against the keywords of the report's schema and turns it
// into a node. A real the schema allows as text ("nan", "inf", "-inf")
// becomes that real again.
class SchemaReader {
  public:
    explicit SchemaReader(const json& root) : root_(root) {}

    Node Read(const json& v, const json& schema, const std::string& path) const {
        if (schema.contains("$ref")) {
            const std::string ref = schema.at("$ref").get<std::string>();
            Node n = Read(v, Resolve(root_, ref), path);
            if (ref == "#/$defs/real" && v.is_string())
                return Node::Real(RealOfText(v.get<std::string>()));
            return n;
        }
        if (schema.contains("oneOf")) {
            int matches = 0;
            Node read;
            for (const json& branch : schema.at("oneOf")) {
                try {
                    read = Read(v, branch, path);
                    ++matches;
                } catch (const Invalid&) {
                }
            }
            if (matches != 1)
                Fail(path, v, schema);
            return read;
        }
        if (schema.contains("const") && v != schema.at("const"))
            Fail(path, v, schema);
        if (schema.contains("enum")) {
            bool listed = false;
            for (const json& allowed : schema.at("enum"))
                listed = listed || v == allowed;
            if (!listed)
                Fail(path, v, schema);
        }
        if (schema.contains("type") && !HasType(v, schema.at("type").get<std::string>()))
            Fail(path, v, schema);
        if (v.is_number() && schema.contains("minimum") &&
            v.get<double>() < schema.at("minimum").get<double>()) {
            throw Invalid(Place(path) + ": " + v.dump() + " is less than " +
                          schema.at("minimum").dump());
        }
        if (v.is_string() && schema.contains("minLength") &&
            v.get<std::string>().size() < schema.at("minLength").get<std::size_t>()) {
            throw Invalid(Place(path) + ": is shorter than " + schema.at("minLength").dump());
        }
        if (v.is_array())
            return List(v, schema, path);
        if (v.is_object())
            return Record(v, schema, path);
        return Scalar(v, path);
    }

  private:
    [[noreturn]] void Fail(const std::string& path, const json& v, const json& schema) const {
        const std::string found = v.is_string() || v.is_boolean() || v.is_number()
                                      ? KindOf(v) + (" " + Short(v))
                                      : KindOf(v);
        throw Invalid(Place(path) + ": expected " + Wanted(schema, root_) + ", found " + found);
    }

    static std::string Short(const json& v) {
        std::string text = v.dump();
        return text.size() > 40 ? text.substr(0, 37) + "..." : text;
    }

    static double RealOfText(const std::string& text) {
        if (text == "nan")
            return std::numeric_limits<double>::quiet_NaN();
        return text == "inf" ? std::numeric_limits<double>::infinity()
                             : -std::numeric_limits<double>::infinity();
    }

    Node List(const json& v, const json& schema, const std::string& path) const {
        const std::size_t n = v.size();
        if (schema.contains("minItems") && n < schema.at("minItems").get<std::size_t>())
            Fail(path, v, schema);
        if (schema.contains("maxItems") && n > schema.at("maxItems").get<std::size_t>())
            Fail(path, v, schema);
        static const json anything = json::object();
        const json& items = schema.contains("items") ? schema.at("items") : anything;
        Node list = Node::List();
        for (std::size_t i = 0; i < n; ++i)
            list.Push(Read(v[i], items, path + "[" + std::to_string(i) + "]"));
        return list;
    }

    Node Record(const json& v, const json& schema, const std::string& path) const {
        static const json anything = json::object();
        if (schema.contains("minProperties") &&
            v.size() < schema.at("minProperties").get<std::size_t>()) {
            throw Invalid(Place(path) + ": expected at least " + schema.at("minProperties").dump() +
                          " members");
        }
        if (schema.contains("required")) {
            for (const json& key : schema.at("required")) {
                if (!v.contains(key.get<std::string>()))
                    throw Invalid(Place(path) + ": the member " + key.dump() + " is missing");
            }
        }
        Node record = Node::Record();
        for (const auto& [key, value] : v.items()) {
            const json* member = nullptr;
            if (schema.contains("properties") && schema.at("properties").contains(key))
                member = &schema.at("properties").at(key);
            if (member == nullptr && schema.contains("patternProperties")) {
                for (const auto& [pattern, sub] : schema.at("patternProperties").items()) {
                    if (std::regex_search(key, std::regex(pattern)))
                        member = &sub;
                }
            }
            if (member == nullptr) {
                const bool closed = schema.contains("additionalProperties") &&
                                    schema.at("additionalProperties") == false;
                if (closed)
                    throw Invalid(Place(path) + ": unknown member \"" + key + "\"");
                member = &anything;
            }
            record.Set(key, Read(value, *member, Member(path, key)));
        }
        return record;
    }

    static Node Scalar(const json& v, const std::string& path) {
        switch (v.type()) {
            case json::value_t::boolean:
                return Node::Flag(v.get<bool>());
            case json::value_t::number_integer:
                return Node::Integer(v.get<long long>());
            case json::value_t::number_unsigned:
                if (v.get<unsigned long long>() >
                    static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
                    throw Invalid(Place(path) + ": " + v.dump() + " is out of range");
                }
                return Node::Integer(v.get<long long>());
            case json::value_t::number_float:
                return Node::Real(v.get<double>());
            case json::value_t::string:
                return Node::Text(v.get<std::string>());
            default:
                throw Invalid(Place(path) + ": unexpected null");
        }
    }

    const json& root_;
};

const json& Schema() {
    static const json schema = json::parse(kReportSchema);
    return schema;
}

// Every entity index in the families names a listed entity, and the
// entities are listed at their own index.
void CheckIndices(const Node& n, const std::string& path, long long count) {
    if (n.kind() == Node::Kind::kList) {
        for (std::size_t i = 0; i < n.items().size(); ++i)
            CheckIndices(n.items()[i], path + "[" + std::to_string(i) + "]", count);
        return;
    }
    for (const auto& [key, value] : n.members()) {
        if (key == "entity" && value.kind() == Node::Kind::kInteger && value.integer() >= count) {
            throw Invalid(Member(path, key) + ": entity " + std::to_string(value.integer()) +
                          " is not listed (the report lists " + std::to_string(count) +
                          " entities)");
        }
        CheckIndices(value, Member(path, key), count);
    }
}

// " at line L, column C" of the first occurrence of the text a message
// quotes ('...'), or nothing.
std::string PlaceOfQuoted(const std::string& text, const std::string& message) {
    const std::size_t open = message.find('\'');
    const std::size_t close = open == std::string::npos ? open : message.find('\'', open + 1);
    if (close == std::string::npos || close == open + 1)
        return "";
    const std::size_t at = text.find(message.substr(open + 1, close - open - 1));
    if (at == std::string::npos)
        return "";
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < at; ++i) {
        column = text[i] == '\n' ? 1 : column + 1;
        line += text[i] == '\n' ? 1 : 0;
    }
    return " at line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

bool IsJsonFile(const std::string& path) {
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    char c = 0;
    int skipped = 0;
    while (in.get(c)) {
        const unsigned char u = static_cast<unsigned char>(c);
        const bool bom = skipped < 3 && (u == 0xEF || u == 0xBB || u == 0xBF);
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && !bom)
            return c == '{';
        ++skipped;
    }
    return false;
}

bool ReportFromText(const std::string& text, const std::string& name, Node& report,
                    nlohmann::ordered_json& source, std::string& error) {
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::exception& e) {
        // A syntax error names its line and column; a number out of range
        // names only its text, which is looked up for the place.
        std::string what = e.what();
        const std::size_t bracket = what.find("] ");
        if (what.rfind("[json.exception", 0) == 0 && bracket != std::string::npos)
            what = what.substr(bracket + 2);
        const bool placed = dynamic_cast<const json::parse_error*>(&e) != nullptr;
        error = name + ": " + what + (placed ? "" : PlaceOfQuoted(text, what));
        return false;
    }
    try {
        // What it is and its version first: the clearest message for another
        // document or a report of another form.
        if (!doc.is_object() || !doc.contains("report") ||
            doc.at("report") != pmi_report::kReportKind) {
            throw Invalid(std::string("not a JSON report (no \"report\": \"") +
                          pmi_report::kReportKind + "\")");
        }
        if (!doc.contains("version") || doc.at("version") != pmi_report::kReportVersion) {
            throw Invalid("a report of version " +
                          (doc.contains("version") ? doc.at("version").dump() : "(none)") +
                          "; this pmi-tool reads version " +
                          std::to_string(pmi_report::kReportVersion));
        }
        const Node read = SchemaReader(Schema()).Read(doc, Schema(), "");
        const Node& entities = *read.Find("entities");
        for (std::size_t i = 0; i < entities.items().size(); ++i) {
            const long long index = entities.items()[i].Find("index")->integer();
            if (index != static_cast<long long>(i)) {
                throw Invalid("entities[" + std::to_string(i) + "].index: " +
                              std::to_string(index) + ", not its place " + std::to_string(i));
            }
        }
        const Node& families = *read.Find("families");
        CheckIndices(families, "families", static_cast<long long>(entities.items().size()));
        report = Node::Record();
        report.Set("entities", entities);
        report.Set("families", families);
        source = doc.contains("source") ? doc.at("source") : json();
        return true;
    } catch (const Invalid& e) {
        error = name + ": " + e.what();
        return false;
    }
}

bool ReadReportFile(const std::string& path, Node& report, nlohmann::ordered_json& source,
                    std::string& error) {
    errno = 0;
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in) {
        const int why = errno;
        error = path + ": cannot open the report" +
                (why != 0 ? ": " + std::generic_category().message(why) : std::string());
        return false;
    }
    std::string text;
    try {
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure& e) {
        error = path + ": cannot read the report: " + e.what();
        return false;
    }
    if (in.bad()) {
        error = path + ": cannot read the report";
        return false;
    }
    return ReportFromText(text, path, report, source, error);
}

}  // namespace pmi_tool
