#include "fixture.h"

#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "pk_kernel.h"
#include "ps_mi_attributes.h"
#include "simkernel.h"
#include "text_codec.h"

namespace pmi_tool {
using pmi_report::Utf16FromUtf8;
namespace {

using nlohmann::json;

// A fault in the fixture, at a place.
struct FixtureError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& place, const std::string& what) {
    throw FixtureError(place + ": " + what);
}

const char* TypeName(const json& v) {
    if (v.is_number_integer())
        return "an integer";
    if (v.is_number())
        return "a number";
    if (v.is_string())
        return "a string";
    if (v.is_boolean())
        return "a boolean";
    if (v.is_array())
        return "a list";
    if (v.is_object())
        return "an object";
    return "null";
}

void OnlyKeys(const json& object, const std::string& place, std::set<std::string> allowed) {
    if (!object.is_object())
        Fail(place, std::string("expected an object, found ") + TypeName(object));
    for (const auto& [key, value] : object.items()) {
        if (allowed.count(key) == 0)
            Fail(place, "unknown key \"" + key + "\"");
    }
}

int Int(const json& v, const std::string& place) {
    if (!v.is_number_integer())
        Fail(place, std::string("expected an integer, found ") + TypeName(v));
    const long long n = v.get<long long>();
    if (n < INT_MIN || n > INT_MAX)
        Fail(place, "integer " + std::to_string(n) + " out of range");
    return static_cast<int>(n);
}

double Real(const json& v, const std::string& place) {
    if (!v.is_number())
        Fail(place, std::string("expected a number, found ") + TypeName(v));
    return v.get<double>();
}

std::string Text(const json& v, const std::string& place) {
    if (!v.is_string())
        Fail(place, std::string("expected a string, found ") + TypeName(v));
    return v.get<std::string>();
}

std::u16string WideText(const json& v, const std::string& place) {
    std::u16string out;
    if (!Utf16FromUtf8(Text(v, place), out))
        Fail(place, "the string is not valid UTF-8");
    return out;
}

const json& List(const json& v, const std::string& place) {
    if (!v.is_array())
        Fail(place, std::string("expected a list, found ") + TypeName(v));
    return v;
}

std::string At(const std::string& place, std::size_t i) {
    return place + "[" + std::to_string(i) + "]";
}

// A single value or a list of them.
template <typename T, typename Read>
std::vector<T> Values(const json& v, const std::string& place, Read read) {
    std::vector<T> out;
    if (!v.is_array()) {
        out.push_back(read(v, place));
        return out;
    }
    for (std::size_t i = 0; i < v.size(); ++i)
        out.push_back(read(v[i], At(place, i)));
    return out;
}

PK_VECTOR_s Vector(const json& v, const std::string& place) {
    if (!v.is_array() || v.size() != 3)
        Fail(place, "expected a vector [x, y, z]");
    return {Real(v[0], place + "[0]"), Real(v[1], place + "[1]"), Real(v[2], place + "[2]")};
}

// [x, y, z] is one vector; a list of such lists is several.
std::vector<PK_VECTOR_s> Vectors(const json& v, const std::string& place) {
    List(v, place);
    if (v.size() == 3 && v[0].is_number())
        return {Vector(v, place)};
    std::vector<PK_VECTOR_s> out;
    for (std::size_t i = 0; i < v.size(); ++i)
        out.push_back(Vector(v[i], At(place, i)));
    return out;
}

std::string DescribeOwners(const std::vector<int>& owners) {
    std::string text;
    for (int o : owners)
        text += (text.empty() ? "" : ", ") + std::to_string(o);
    return text.empty() ? "none" : text;
}

// How a described definition differs from the session's, or "".
std::string Difference(const simkernel::AttDefInfo& session, int attClass,
                       const std::vector<int>& owners, const std::vector<int>& types,
                       const std::vector<std::string>& names) {
    if (session.attClass != attClass)
        return "class " + std::to_string(session.attClass);
    if (session.owners != owners)
        return "owner classes " + DescribeOwners(session.owners);
    if (session.fieldTypes != types)
        return std::to_string(session.fieldTypes.size()) + " fields of other types";
    if (session.fieldNames != names)
        return session.named ? "other field names" : "no field names";
    return "";
}

void DefineDefinitions(const json& definitions, const std::string& place) {
    List(definitions, place);
    for (std::size_t i = 0; i < definitions.size(); ++i) {
        const json& d = definitions[i];
        const std::string at = At(place, i);
        OnlyKeys(d, at, {"name", "class", "owners", "fields"});
        if (!d.contains("name") || !d.contains("class") || !d.contains("fields"))
            Fail(at, "a definition needs \"name\", \"class\" and \"fields\"");
        const std::string name = Text(d["name"], at + ".name");
        const std::string named = at + " (" + name + ")";
        if (name.empty())
            Fail(at + ".name", "empty name");
        const int attClass = Int(d["class"], named + ".class");
        if (attClass < 5801 || attClass > 5807)
            Fail(named + ".class", "attribute class " + std::to_string(attClass) + " is not valid");
        std::vector<int> owners;
        if (d.contains("owners")) {
            const json& list = List(d["owners"], named + ".owners");
            for (std::size_t k = 0; k < list.size(); ++k)
                owners.push_back(Int(list[k], At(named + ".owners", k)));
        }
        std::vector<int> types;
        std::vector<std::string> names;
        const json& fields = List(d["fields"], named + ".fields");
        for (std::size_t k = 0; k < fields.size(); ++k) {
            const std::string fieldAt = At(named + ".fields", k);
            const json& f = fields[k];
            if (f.is_object()) {
                OnlyKeys(f, fieldAt, {"type", "name"});
                if (!f.contains("type") || !f.contains("name"))
                    Fail(fieldAt, "a named field needs \"type\" and \"name\"");
                types.push_back(Int(f["type"], fieldAt + ".type"));
                names.push_back(Text(f["name"], fieldAt + ".name"));
            } else {
                types.push_back(Int(f, fieldAt));
            }
            const int t = types.back();
            if (t != 5901 && t != 5902 && t != 5903 && t != 5904 && t != 5905 && t != 5906 &&
                t != 5910) {
                Fail(fieldAt, "field type " + std::to_string(t) + " is not valid");
            }
        }
        if (!names.empty() && names.size() != types.size())
            Fail(named + ".fields", "either every field has a name or none has");

        if (const simkernel::AttDefInfo* existing = simkernel::AttDefNamed(name)) {
            const std::string difference = Difference(*existing, attClass, owners, types, names);
            if (!difference.empty()) {
                Fail(named,
                     "differs from the library's definition of that name, which has " + difference);
            }
            continue;
        }
        simkernel::DefineAttDef(name, attClass, owners, types, names);
    }
}

// One entity under construction.
struct Built {
    int tag = 0;
    std::string place;
};

void SetField(int attrib, int field, int type, const json& v, const std::string& place) {
    switch (type) {
        case 5901:
            simkernel::SetInts(attrib, field, Values<int>(v, place, Int));
            break;
        case 5902:
            simkernel::SetDoubles(attrib, field, Values<double>(v, place, Real));
            break;
        case 5903:
            simkernel::SetString(attrib, field, Text(v, place));
            break;
        case 5910:
            simkernel::SetUString(attrib, field, WideText(v, place));
            break;
        default:
            simkernel::SetVectors(attrib, field, Vectors(v, place));
            break;
    }
}

// The field of a definition a fixture key names: an index or a field name.
int FieldIndex(const simkernel::AttDefInfo& def, const std::string& key, const std::string& place) {
    for (std::size_t i = 0; i < def.fieldNames.size(); ++i) {
        if (def.fieldNames[i] == key)
            return static_cast<int>(i);
    }
    if (!key.empty() && key.find_first_not_of("0123456789") == std::string::npos &&
        key.size() < 6) {
        const int index = std::stoi(key);
        if (index < static_cast<int>(def.fieldTypes.size()))
            return index;
    }
    std::string known;
    for (std::size_t i = 0; i < def.fieldTypes.size(); ++i) {
        known += (i > 0 ? ", " : "") + std::to_string(i);
        if (def.named)
            known += " \"" + def.fieldNames[i] + "\"";
    }
    Fail(place, "definition '" + def.name + "' has no field \"" + key +
                    "\" (its fields: " + (known.empty() ? "none" : known) + ")");
}

void Attach(int entity, const std::string& definition, const json* fields,
            const std::string& place) {
    const simkernel::AttDefInfo* def = simkernel::AttDefNamed(definition);
    if (def == nullptr) {
        Fail(place + ".definition",
             "unknown definition '" + definition +
                 "': the library defines no such definition and the fixture describes none "
                 "under \"definitions\"");
    }
    PK_ATTRIB_t attrib = 0;
    const PK_ERROR_code_t status = PK_ATTRIB_create_empty(entity, def->tag, &attrib);
    if (status == simkernel::kNotOwnerClass) {
        Fail(place, "'" + definition + "' cannot be attached to an entity of class " +
                        std::to_string(simkernel::EntityClass(entity)) +
                        " (its owner classes: " + DescribeOwners(def->owners) + ")");
    }
    if (status == simkernel::kDuplicateAttribute) {
        Fail(place, "the entity has an attribute of '" + definition +
                        "' already, and its class 5801 allows one");
    }
    if (status != 0)
        Fail(place, "the kernel refused the attribute (status " + std::to_string(status) + ")");
    if (fields == nullptr)
        return;
    if (!fields->is_object())
        Fail(place + ".fields", std::string("expected an object, found ") + TypeName(*fields));
    std::set<int> given;
    for (const auto& [key, value] : fields->items()) {
        const std::string at = place + ".fields." + key;
        const int field = FieldIndex(*def, key, at);
        if (!given.insert(field).second)
            Fail(at, "field " + std::to_string(field) + " is given twice");
        SetField(attrib, field, def->fieldTypes[static_cast<std::size_t>(field)], value, at);
    }
}

void Attributes(int entity, const json& holder, const std::string& place) {
    if (holder.contains("id")) {
        const json ids = json::array({holder["id"]});
        Int(holder["id"], place + ".id");
        const json fields = {{"0", ids}};
        Attach(entity, "KTWATTRIB_TAG", &fields, place + ".id");
    }
    if (holder.contains("label")) {
        const json fields = {{"0", holder["label"]}};
        Text(holder["label"], place + ".label");
        Attach(entity, "KTWATTRIB_UNICODENAME", &fields, place + ".label");
    }
    if (!holder.contains("attributes"))
        return;
    const json& list = List(holder["attributes"], place + ".attributes");
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string at = At(place + ".attributes", i);
        OnlyKeys(list[i], at, {"definition", "fields"});
        if (!list[i].contains("definition"))
            Fail(at, "an attribute needs \"definition\"");
        const std::string definition = Text(list[i]["definition"], at + ".definition");
        Attach(entity, definition, list[i].contains("fields") ? &list[i]["fields"] : nullptr,
               at + " (" + definition + ")");
    }
}

int EntityClassOf(const json& v, const std::string& place) {
    if (v.is_string()) {
        const std::string word = v.get<std::string>();
        if (word == "group")
            return simkernel::kClassGroup;
        if (word == "face")
            return simkernel::kClassFace;
        Fail(place, "unknown entity class \"" + word + "\" (\"group\", \"face\" or a class token)");
    }
    const int cls = Int(v, place);
    if (cls <= 0 || cls == simkernel::kClassBody)
        Fail(place, "class " + std::to_string(cls) + " cannot be an entity of the part");
    return cls;
}

void AddUserProperties(int part, const json& list, const std::string& place) {
    List(list, place);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string at = At(place, i);
        OnlyKeys(list[i], at, {"group", "name", "value", "type"});
        if (!list[i].contains("group"))
            Fail(at, "a user property needs \"group\"");
        std::u16string group = WideText(list[i]["group"], at + ".group");
        std::u16string name =
            list[i].contains("name") ? WideText(list[i]["name"], at + ".name") : u"";
        std::u16string value =
            list[i].contains("value") ? WideText(list[i]["value"], at + ".value") : u"";
        const int type = list[i].contains("type") ? Int(list[i]["type"], at + ".type") : 0;
        std::vector<PsWideChar> g(group.begin(), group.end()), n(name.begin(), name.end()),
            v(value.begin(), value.end());
        g.push_back(0);
        n.push_back(0);
        v.push_back(0);
        PsWideChar* namePointer = n.data();
        PsWideChar* valuePointer = v.data();
        int partTag = part;
        if (!Ps_MiAttributes::AddUserProperty(partTag, g.data(), namePointer, valuePointer, type))
            Fail(at, "AddUserProperty did not add the property");
    }
}

// The JSON parser of fixtures: builds the document, and on a fault tells
// where it is, as line and column and as the path of keys and indices to the
// value (nlohmann-json reports a number out of range, such as 1e999, with
// neither).
class LocatingParser {
  public:
    explicit LocatingParser(json& document) : dom_(document, false) {}

    bool null() { return Scalar(dom_.null()); }
    bool boolean(bool v) { return Scalar(dom_.boolean(v)); }
    bool number_integer(json::number_integer_t v) { return Scalar(dom_.number_integer(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return Scalar(dom_.number_unsigned(v)); }
    bool number_float(json::number_float_t v, const json::string_t& s) {
        return Scalar(dom_.number_float(v, s));
    }
    bool string(json::string_t& v) { return Scalar(dom_.string(v)); }
    bool binary(json::binary_t& v) { return Scalar(dom_.binary(v)); }
    bool start_object(std::size_t n) {
        frames_.push_back({false, 0, {}});
        return dom_.start_object(n);
    }
    bool key(json::string_t& k) {
        frames_.back().key = k;
        return dom_.key(k);
    }
    bool end_object() { return EndContainer(dom_.end_object()); }
    bool start_array(std::size_t n) {
        frames_.push_back({true, 0, {}});
        return dom_.start_array(n);
    }
    bool end_array() { return EndContainer(dom_.end_array()); }
    bool parse_error(std::size_t position, const std::string& token,
                     const nlohmann::detail::exception& e) {
        position_ = position;
        token_ = token;
        what_ = e.what();
        const std::size_t bracket = what_.find("] ");
        if (what_.rfind("[json.exception", 0) == 0 && bracket != std::string::npos)
            what_ = what_.substr(bracket + 2);
        syntax_ = e.id < 200;  // parse_error: its text gives line and column already
        place_ = Path();
        return false;
    }

    // Empty when the parse succeeded; else what failed, and where in `text`.
    std::string Fault() const { return what_; }
    std::string Fault(const std::string& text) const {
        if (what_.empty())
            return "not a JSON document";
        std::string fault = what_;
        if (!syntax_) {
            // The position is just past the token at fault: name its start.
            const std::size_t end = position_ < text.size() ? position_ : text.size();
            const std::size_t start = end >= token_.size() ? end - token_.size() : 0;
            std::size_t line = 1, lineStart = 0;
            for (std::size_t i = 0; i < start; ++i) {
                if (text[i] == '\n') {
                    ++line;
                    lineStart = i + 1;
                }
            }
            fault += " at line " + std::to_string(line) + ", column " +
                     std::to_string(start - lineStart + 1);
        }
        if (!place_.empty())
            fault += " (in " + place_ + ")";
        return fault;
    }

  private:
    struct Frame {
        bool array;
        std::size_t next;  // an array's element being read
        std::string key;   // an object's key being read
    };

    // A value is complete: the next one is the array's next element, or the
    // object's next key.
    bool Scalar(bool ok) {
        if (!frames_.empty() && frames_.back().array)
            ++frames_.back().next;
        else if (!frames_.empty())
            frames_.back().key.clear();
        return ok;
    }
    bool EndContainer(bool ok) {
        frames_.pop_back();
        return Scalar(ok);
    }
    std::string Path() const {
        std::string path;
        for (const Frame& f : frames_) {
            if (f.array)
                path += "[" + std::to_string(f.next) + "]";
            else if (!f.key.empty())
                path += (path.empty() ? "" : ".") + f.key;
        }
        return path;
    }

    nlohmann::detail::json_sax_dom_parser<json> dom_;
    std::vector<Frame> frames_;
    std::size_t position_ = 0;
    std::string token_;
    std::string what_;
    bool syntax_ = false;
    std::string place_;
};

}  // namespace

bool ReadFixture(const std::string& path, nlohmann::json& fixture, std::string& error) {
    std::error_code ec;
    if (std::filesystem::is_directory(std::filesystem::u8path(path), ec)) {
        error = path + ": is a directory, not a fixture file";
        return false;
    }
    errno = 0;
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in) {
        const int why = errno;
        error = path + ": cannot open the fixture file" +
                (why != 0 ? ": " + std::generic_category().message(why) : std::string());
        return false;
    }
    std::string text;
    try {
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception& e) {
        // The standard library reports some read errors by throwing.
        error = path + ": cannot read the fixture file: " + e.what();
        return false;
    }
    if (in.bad()) {
        error = path + ": cannot read the fixture file";
        return false;
    }
    return ParseFixture(text, path, fixture, error);
}

bool ParseFixture(const std::string& text, const std::string& source, nlohmann::json& fixture,
                  std::string& error) {
    LocatingParser parser(fixture);
    if (!json::sax_parse(text, &parser) || !parser.Fault().empty()) {
        error = source + ": " + parser.Fault(text);
        return false;
    }
    return true;
}

BuiltPart BuildFixture(const nlohmann::json& fixture, const std::string& source) {
    BuiltPart built;
    int part = 0;
    try {
        OnlyKeys(fixture, "the fixture",
                 {"title", "description", "definitions", "part", "entities", "userProperties"});
        if (fixture.contains("title"))
            built.title = Text(fixture["title"], "title");
        if (fixture.contains("description"))
            Text(fixture["description"], "description");
        if (fixture.contains("definitions"))
            DefineDefinitions(fixture["definitions"], "definitions");

        part = simkernel::CreatePart();
        if (fixture.contains("part")) {
            OnlyKeys(fixture["part"], "part", {"id", "label", "attributes"});
            Attributes(part, fixture["part"], "part");
        }
        std::map<std::string, int> byName;
        if (fixture.contains("entities")) {
            const json& list = List(fixture["entities"], "entities");
            for (std::size_t i = 0; i < list.size(); ++i) {
                const json& e = list[i];
                std::string at = At("entities", i);
                OnlyKeys(e, at,
                         {"name", "class", "groupClass", "members", "id", "label", "attributes"});
                std::string name;
                if (e.contains("name")) {
                    name = Text(e["name"], at + ".name");
                    at += " (" + name + ")";
                    if (byName.count(name) != 0)
                        Fail(at + ".name", "a second entity named \"" + name + "\"");
                }
                if (!e.contains("class"))
                    Fail(at, "an entity needs \"class\"");
                const int cls = EntityClassOf(e["class"], at + ".class");
                int tag = 0;
                if (cls == simkernel::kClassGroup) {
                    const int groupClass =
                        e.contains("groupClass") ? Int(e["groupClass"], at + ".groupClass") : 1000;
                    std::vector<PK_ENTITY_t> members;
                    if (e.contains("members")) {
                        const json& m = List(e["members"], at + ".members");
                        for (std::size_t k = 0; k < m.size(); ++k) {
                            const std::string member = Text(m[k], At(at + ".members", k));
                            auto it = byName.find(member);
                            if (it == byName.end()) {
                                Fail(At(at + ".members", k),
                                     "no entity named \"" + member + "\" before this group");
                            }
                            members.push_back(it->second);
                        }
                    }
                    const PK_ERROR_code_t status = PK_GROUP_create_from_entities(
                        part, groupClass, static_cast<int>(members.size()), members.data(), &tag);
                    if (status != 0) {
                        Fail(at, "the kernel refused the group (status " + std::to_string(status) +
                                     "; members must be distinct)");
                    }
                } else {
                    if (e.contains("groupClass") || e.contains("members"))
                        Fail(at, "only groups have \"groupClass\" and \"members\"");
                    tag = simkernel::CreateEntity(cls, part);
                }
                if (!name.empty())
                    byName.emplace(name, tag);
                Attributes(tag, e, at);
            }
        }
        if (fixture.contains("userProperties"))
            AddUserProperties(part, fixture["userProperties"], "userProperties");
        built.entities = 1 + simkernel::EntitiesOf(part).size();
        built.part = part;
    } catch (const FixtureError& e) {
        built.error = source + ": " + e.what();
    } catch (const std::logic_error& e) {
        built.error = source + ": " + e.what();
    }
    if (built.part == 0 && part != 0)
        simkernel::DeleteEntity(part);
    return built;
}

}  // namespace pmi_tool
