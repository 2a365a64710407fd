/*
 * Turns the JSON description of one part into a part held by the simulated kernel. ReadFixture and
 * ParseFixture only produce a document; BuildFixture then walks its root, making definitions
 * first, then the part, its entities and its user properties, because attributes find definitions
 * by name and groups find members among entities already made. The helpers hand a place such as
 * "entities[0].class" down beside each value and throw a FixtureError naming it at the first
 * fault. BuildFixture turns that into an error text and deletes the unfinished part. Definitions
 * and tags belong to the current kernel session, so one must be open before building.
 */
#include "fixture.h"

#include <cerrno>
#include <climits>
#include <filesystem>
#include <map>
#include <set>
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

// A fault in the fixture, at a place.
struct FixtureError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Ends the build at the first fault; BuildFixture catches the exception and puts the source name
// in front. Callers rely on it not returning: FieldIndex has no return after its last call, and
// Attach uses the definition pointer straight after the null check.
[[noreturn]] void Fail(const std::string& place, const std::string& what) {
    throw FixtureError(place + ": " + what);
}

// The words carry their own article so that they fit after "expected a string, found ". A kind
// without a case of its own reads as "null".
const char* TypeName(const JsonValue& v) {
    switch (v.kind()) {
        case JsonKind::kInteger:
            return "an integer";
        case JsonKind::kReal:
            return "a number";
        case JsonKind::kString:
            return "a string";
        case JsonKind::kBoolean:
            return "a boolean";
        case JsonKind::kArray:
            return "a list";
        case JsonKind::kObject:
            return "an object";
        default:
            return "null";
    }
}

// Checks that the value is an object, then compares each member's key with the allowed ones, so a
// misspelt optional key is reported instead of being ignored. Missing keys are not noticed here;
// callers test the required ones with Find.
void OnlyKeys(const JsonValue& object, const std::string& place,
              std::initializer_list<std::string_view> allowed) {
    if (object.kind() != JsonKind::kObject) {
        Fail(place, std::string("expected an object, found ") + TypeName(object));
    }
    for (const JsonValue member : object) {
        bool known = false;
        for (const std::string_view key : allowed) {
            known = known || member.key() == key;
        }
        if (!known) {
            Fail(place, "unknown key \"" + std::string(member.key()) + "\"");
        }
    }
}

// Integers are exact in the document (64 bits); the kernel takes 32.
int Int(const JsonValue& v, const std::string& place) {
    if (v.kind() != JsonKind::kInteger) {
        Fail(place, std::string("expected an integer, found ") + TypeName(v));
    }
    const long long n = v.integer();
    // The range is tested on the 64-bit value, before the cast: 2147483648 is refused here, where
    // narrowing it first would give another number.
    if (n < INT_MIN || n > INT_MAX) {
        Fail(place, "integer " + std::to_string(n) + " out of range");
    }
    return static_cast<int>(n);
}

double Real(const JsonValue& v, const std::string& place) {
    if (!v.IsNumber()) {
        Fail(place, std::string("expected a number, found ") + TypeName(v));
    }
    return v.number();
}

std::string Text(const JsonValue& v, const std::string& place) {
    if (v.kind() != JsonKind::kString) {
        Fail(place, std::string("expected a string, found ") + TypeName(v));
    }
    return std::string(v.text());
}

// Text checks the kind first, so a value that is no string and a string that does not convert to
// UTF-16 give different messages.
std::u16string WideText(const JsonValue& v, const std::string& place) {
    std::u16string out;
    if (!Utf16FromUtf8(Text(v, place), out)) {
        Fail(place, "the string is not valid UTF-8");
    }
    return out;
}

// Returns the value it checked, so a caller can test and keep a list in one expression; several
// callers want only the check and drop the result.
JsonValue List(const JsonValue& v, const std::string& place) {
    if (v.kind() != JsonKind::kArray) {
        Fail(place, std::string("expected a list, found ") + TypeName(v));
    }
    return v;
}

// At("entities", 0) gives "entities[0]", and calls nest for deeper places. Loops pass i++, so the
// index in the text is that of the item being read.
std::string At(const std::string& place, std::size_t i) {
    return place + "[" + std::to_string(i) + "]";
}

// A single value or a list of them.
template <typename T, typename Read>
std::vector<T> Values(const JsonValue& v, const std::string& place, Read read) {
    std::vector<T> out;
    // A lone value keeps the plain place, while items of a list get an index: a bad second item is
    // reported at "...[1]". An empty list gives an empty vector, not a fault.
    if (v.kind() != JsonKind::kArray) {
        out.push_back(read(v, place));
        return out;
    }
    std::size_t i = 0;
    for (const JsonValue item : v) {
        out.push_back(read(item, At(place, i++)));
    }
    return out;
}

PK_VECTOR_s Vector(const JsonValue& v, const std::string& place) {
    // The size must be exactly 3 before the loop runs, which keeps the index inside xyz.
    if (v.kind() != JsonKind::kArray || v.size() != 3) {
        Fail(place, "expected a vector [x, y, z]");
    }
    double xyz[3];
    std::size_t i = 0;
    for (const JsonValue c : v) {
        xyz[i] = Real(c, At(place, i));
        ++i;
    }
    return {xyz[0], xyz[1], xyz[2]};
}

// [x, y, z] is one vector; a list of such lists is several.
std::vector<PK_VECTOR_s> Vectors(const JsonValue& v, const std::string& place) {
    List(v, place);
    // The first item decides between the two forms. [1, 2, 3] is one vector, while [[1, 0, 0], [0,
    // 1, 0], [0, 0, 1]] also has size 3 but starts with a list, so it gives three. [1, 2] falls
    // through to the loop and fails at item 0, which is not a vector.
    if (v.size() == 3 && (*v.begin()).IsNumber()) {
        return {Vector(v, place)};
    }
    std::vector<PK_VECTOR_s> out;
    std::size_t i = 0;
    for (const JsonValue item : v) {
        out.push_back(Vector(item, At(place, i++)));
    }
    return out;
}

// Joins the classes with commas, as in "6005, 6002"; an empty list reads as "none" so that the
// message does not end in a gap.
std::string DescribeOwners(const std::vector<int>& owners) {
    std::string text;
    for (int o : owners) {
        text += (text.empty() ? "" : ", ") + std::to_string(o);
    }
    return text.empty() ? "none" : text;
}

// How a described definition differs from the session's, or "".
std::string Difference(const simkernel::AttDefInfo& session, int attClass,
                       const std::vector<int>& owners, const std::vector<int>& types,
                       const std::vector<std::string>& names) {
    // The checks run from class to names and stop at the first mismatch. Each text describes the
    // session's side, because the caller places it after "which has".
    if (session.attClass != attClass) {
        return "class " + std::to_string(session.attClass);
    }
    // Vectors compare item by item, so the same owner classes in another order count as a
    // difference.
    if (session.owners != owners) {
        return "owner classes " + DescribeOwners(session.owners);
    }
    // The number in the text is the session's field count. It can equal the fixture's count when
    // just the types differ.
    if (session.fieldTypes != types) {
        return std::to_string(session.fieldTypes.size()) + " fields of other types";
    }
    if (session.fieldNames != names) {
        return session.named ? "other field names" : "no field names";
    }
    return "";
}

// Checks each definition in full before the kernel is asked for it, then either accepts an
// existing one that agrees or defines a new one. It must run before the first attribute is
// attached, since Attach looks names up in the session.
void DefineDefinitions(const JsonValue& definitions, const std::string& place) {
    List(definitions, place);
    std::size_t i = 0;
    for (const JsonValue d : definitions) {
        const std::string at = At(place, i++);
        OnlyKeys(d, at, {"name", "class", "owners", "fields"});
        if (!d.Find("name") || !d.Find("class") || !d.Find("fields")) {
            Fail(at, "a definition needs \"name\", \"class\" and \"fields\"");
        }
        const std::string name = Text(d.Find("name"), at + ".name");
        // From here on the place also shows the definition's name, as in "definitions[0]
        // (NAME).class", so that a long list can be searched by name.
        const std::string named = at + " (" + name + ")";
        if (name.empty()) {
            Fail(at + ".name", "empty name");
        }
        const int attClass = Int(d.Find("class"), named + ".class");
        // Both ends are included: 5801 and 5807 pass, 5800 and 5808 fail.
        if (attClass < 5801 || attClass > 5807) {
            Fail(named + ".class", "attribute class " + std::to_string(attClass) + " is not valid");
        }
        std::vector<int> owners;
        // Leaving "owners" out means an empty list, not "whatever the session has": a definition
        // already known with owner classes is then reported as different.
        if (const JsonValue list = d.Find("owners")) {
            List(list, named + ".owners");
            std::size_t k = 0;
            for (const JsonValue owner : list) {
                owners.push_back(Int(owner, At(named + ".owners", k++)));
            }
        }
        std::vector<int> types;
        std::vector<std::string> names;
        const JsonValue fields = List(d.Find("fields"), named + ".fields");
        std::size_t k = 0;
        for (const JsonValue f : fields) {
            const std::string fieldAt = At(named + ".fields", k++);
            // An object gives a type and a name, anything else must be a bare integer type. Only
            // the object form adds to names, and the count check after the loop depends on that.
            if (f.kind() == JsonKind::kObject) {
                OnlyKeys(f, fieldAt, {"type", "name"});
                if (!f.Find("type") || !f.Find("name")) {
                    Fail(fieldAt, "a named field needs \"type\" and \"name\"");
                }
                types.push_back(Int(f.Find("type"), fieldAt + ".type"));
                names.push_back(Text(f.Find("name"), fieldAt + ".name"));
            } else {
                types.push_back(Int(f, fieldAt));
            }
            const int t = types.back();
            // These are the types SetField can be given by a fixture's own definition: four have a
            // case there, and 5904 to 5906 share its default branch.
            if (t != 5901 && t != 5902 && t != 5903 && t != 5904 && t != 5905 && t != 5906 &&
                t != 5910) {
                Fail(fieldAt, "field type " + std::to_string(t) + " is not valid");
            }
        }
        // With two fields of which one is named, types has 2 items and names 1, so the definition
        // is refused. Without this, a name could stand at the index of another field, and
        // FieldIndex would pick the wrong one.
        if (!names.empty() && names.size() != types.size()) {
            Fail(named + ".fields", "either every field has a name or none has");
        }

        // A name the session already knows is not defined again. The fixture may repeat such a
        // definition, but only with the same class, owners, types and names.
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

// The type in the definition, not the look of the JSON value, picks the reader. The number and
// vector types accept one value or several; 5903 and 5910 take a single string, so a list there
// fails in Text.
void SetField(int attrib, int field, int type, const JsonValue& v, const std::string& place) {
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
int FieldIndex(const simkernel::AttDefInfo& def, std::string_view key, const std::string& place) {
    // Names are tried before indices, so a field whose name is made of digits is found by that
    // name. A definition without field names skips straight to the index form.
    for (std::size_t i = 0; i < def.fieldNames.size(); ++i) {
        if (def.fieldNames[i] == key) {
            return static_cast<int>(i);
        }
    }
    // Digits alone pass, so a sign or a space is refused, and at most five of them, so stoi cannot
    // overflow: the largest value is 99999. Leading zeros are accepted, and "01" means field 1.
    if (!key.empty() && key.find_first_not_of("0123456789") == std::string_view::npos &&
        key.size() < 6) {
        const int index = std::stoi(std::string(key));
        if (index < static_cast<int>(def.fieldTypes.size())) {
            return index;
        }
    }
    // Lists what could have been written, for example 0 "DimensionValue", 1 "Precision" for a
    // named definition, or just 0, 1 for one without names.
    std::string known;
    for (std::size_t i = 0; i < def.fieldTypes.size(); ++i) {
        known += (i > 0 ? ", " : "") + std::to_string(i);
        if (def.named) {
            known += " \"" + def.fieldNames[i] + "\"";
        }
    }
    Fail(place, "definition '" + def.name + "' has no field \"" + std::string(key) +
                    "\" (its fields: " + (known.empty() ? "none" : known) + ")");
}

// Attaches an empty attribute of a definition to an entity; its fields are
// set by the caller.
PK_ATTRIB_t Attach(int entity, const std::string& definition, const std::string& place,
                   const simkernel::AttDefInfo*& found) {
    const simkernel::AttDefInfo* def = simkernel::AttDefNamed(definition);
    if (def == nullptr) {
        Fail(place + ".definition",
             "unknown definition '" + definition +
                 "': the library defines no such definition and the fixture describes none "
                 "under \"definitions\"");
    }
    PK_ATTRIB_t attrib = 0;
    const PK_ERROR_code_t status = PK_ATTRIB_create_empty(entity, def->tag, &attrib);
    // The two refusals a fixture can easily cause get a text of their own, with the owner classes
    // or the one-attribute rule; other statuses are reported by number.
    if (status == simkernel::kNotOwnerClass) {
        Fail(place, "'" + definition + "' cannot be attached to an entity of class " +
                        std::to_string(simkernel::EntityClass(entity)) +
                        " (its owner classes: " + DescribeOwners(def->owners) + ")");
    }
    if (status == simkernel::kDuplicateAttribute) {
        Fail(place, "the entity has an attribute of '" + definition +
                        "' already, and its class 5801 allows one");
    }
    if (status != 0) {
        Fail(place, "the kernel refused the attribute (status " + std::to_string(status) + ")");
    }
    // Set only once the attribute exists, so a caller that gets control back has a definition it
    // can read field types from.
    found = def;
    return attrib;
}

// An attribute with the fields given (none when `fields` is no value).
void AttachWithFields(int entity, const std::string& definition, const JsonValue& fields,
                      const std::string& place) {
    const simkernel::AttDefInfo* def = nullptr;
    const PK_ATTRIB_t attrib = Attach(entity, definition, place, def);
    if (!fields) {
        return;
    }
    if (fields.kind() != JsonKind::kObject) {
        Fail(place + ".fields", std::string("expected an object, found ") + TypeName(fields));
    }
    // One field can be reached by two keys, its index and its name, or "1" and "01", which the
    // parser sees as different. Recording the resolved index catches this before the second value
    // overwrites the first.
    std::set<int> given;
    for (const JsonValue value : fields) {
        const std::string at = place + ".fields." + std::string(value.key());
        const int field = FieldIndex(*def, value.key(), at);
        if (!given.insert(field).second) {
            Fail(at, "field " + std::to_string(field) + " is given twice");
        }
        SetField(attrib, field, def->fieldTypes[static_cast<std::size_t>(field)], value, at);
    }
}

// An attribute of one field, field 0, set from a value whose type is checked
// first ("id", "label").
void AttachOne(int entity, const std::string& definition, const JsonValue& value,
               const std::string& place) {
    const simkernel::AttDefInfo* def = nullptr;
    const PK_ATTRIB_t attrib = Attach(entity, definition, place, def);
    // The at() call throws std::out_of_range when the definition has no fields. That is a
    // std::logic_error, which BuildFixture catches separately from FixtureError.
    SetField(attrib, 0, def->fieldTypes.at(0), value, place);
}

// Shared by the part and its entities. The attributes are made in a fixed order: "id", then
// "label", then the "attributes" list as written.
void Attributes(int entity, const JsonValue& holder, const std::string& place) {
    if (const JsonValue id = holder.Find("id")) {
        // Allows one integer only. Without this check a list such as [1, 2] would pass, because
        // SetField accepts lists for integer fields. It also runs before the attribute is created.
        Int(id, place + ".id");
        AttachOne(entity, "KTWATTRIB_TAG", id, place + ".id");
    }
    if (const JsonValue label = holder.Find("label")) {
        Text(label, place + ".label");
        AttachOne(entity, "KTWATTRIB_UNICODENAME", label, place + ".label");
    }
    const JsonValue attributes = holder.Find("attributes");
    if (!attributes) {
        return;
    }
    List(attributes, place + ".attributes");
    std::size_t i = 0;
    for (const JsonValue attribute : attributes) {
        const std::string at = At(place + ".attributes", i++);
        OnlyKeys(attribute, at, {"definition", "fields"});
        if (!attribute.Find("definition")) {
            Fail(at, "an attribute needs \"definition\"");
        }
        const std::string definition = Text(attribute.Find("definition"), at + ".definition");
        // "fields" may be absent: Find then gives no value, and the attribute is attached with
        // none of its fields set.
        AttachWithFields(entity, definition, attribute.Find("fields"),
                         at + " (" + definition + ")");
    }
}

// Accepts two words or a class token. The words map to the same constants as the tokens, so a
// group given by its number is treated as a group by BuildFixture too.
int EntityClassOf(const JsonValue& v, const std::string& place) {
    if (v.kind() == JsonKind::kString) {
        const std::string word(v.text());
        if (word == "group") {
            return simkernel::kClassGroup;
        }
        if (word == "face") {
            return simkernel::kClassFace;
        }
        Fail(place, "unknown entity class \"" + word + "\" (\"group\", \"face\" or a class token)");
    }
    const int cls = Int(v, place);
    // The body class is refused because the part itself comes from CreatePart, not from the
    // "entities" list.
    if (cls <= 0 || cls == simkernel::kClassBody) {
        Fail(place, "class " + std::to_string(cls) + " cannot be an entity of the part");
    }
    return cls;
}

void AddUserProperties(int part, const JsonValue& list, const std::string& place) {
    List(list, place);
    std::size_t i = 0;
    for (const JsonValue property : list) {
        const std::string at = At(place, i++);
        OnlyKeys(property, at, {"group", "name", "value", "type"});
        if (!property.Find("group")) {
            Fail(at, "a user property needs \"group\"");
        }
        std::u16string group = WideText(property.Find("group"), at + ".group");
        const JsonValue nameValue = property.Find("name");
        const JsonValue valueValue = property.Find("value");
        const JsonValue typeValue = property.Find("type");
        // An absent name or value becomes an empty string and an absent type becomes 0; only
        // "group" is required.
        std::u16string name = nameValue ? WideText(nameValue, at + ".name") : u"";
        std::u16string value = valueValue ? WideText(valueValue, at + ".value") : u"";
        const int type = typeValue ? Int(typeValue, at + ".type") : 0;
        std::vector<PsWideChar> g(group.begin(), group.end()), n(name.begin(), name.end()),
            v(value.begin(), value.end());
        // The texts are passed as bare pointers without a length, so each needs a closing zero. It
        // also gives an empty text one element, so its pointer is not null.
        g.push_back(0);
        n.push_back(0);
        v.push_back(0);
        // Taken after the zeros are appended, since push_back may move a vector's storage and
        // leave an earlier pointer dangling.
        PsWideChar* namePointer = n.data();
        PsWideChar* valuePointer = v.data();
        int partTag = part;
        if (!Ps_MiAttributes::AddUserProperty(partTag, g.data(), namePointer, valuePointer, type)) {
            Fail(at, "AddUserProperty did not add the property");
        }
    }
}

}  // namespace

bool ReadFixture(const std::string& path, JsonDocument& fixture, std::string& error) {
    std::error_code ec;
    // The error_code overload does not throw. If the path cannot be examined the test is false,
    // and ReadTextFile below gives the reason.
    if (std::filesystem::is_directory(std::filesystem::u8path(path), ec)) {
        error = path + ": is a directory, not a fixture file";
        return false;
    }
    std::string text, why;
    switch (ReadTextFile(path, text, why)) {
        case TextFileRead::kCannotOpen:
            error = path + ": cannot open the fixture file" + (why.empty() ? "" : ": " + why);
            return false;
        case TextFileRead::kCannotRead:
            error = path + ": cannot read the fixture file" + (why.empty() ? "" : ": " + why);
            return false;
        default:
            // Reached once the text has been read. The path serves as the source name, so syntax
            // errors start with it as well.
            return ParseFixture(text, path, fixture, error);
    }
}

bool ParseFixture(std::string_view text, const std::string& source, JsonDocument& fixture,
                  std::string& error) {
    std::string fault;
    if (!fixture.Parse(text, fault)) {
        error = source + ": " + fault;
        return false;
    }
    return true;
}

// Faults are returned in the result, not thrown, for the two exception types caught below. The
// order of the steps matters: each later section looks up things that an earlier one made.
BuiltPart BuildFixture(const JsonValue& fixture, const std::string& source) {
    BuiltPart built;
    int part = 0;
    try {
        OnlyKeys(fixture, "the fixture",
                 {"title", "description", "definitions", "part", "entities", "userProperties"});
        if (const JsonValue title = fixture.Find("title")) {
            built.title = Text(title, "title");
        }
        if (const JsonValue description = fixture.Find("description")) {
            // Only checked to be a string; unlike the title, the description is not kept.
            Text(description, "description");
        }
        if (const JsonValue definitions = fixture.Find("definitions")) {
            DefineDefinitions(definitions, "definitions");
        }

        // Created after the definitions, so a fault in them leaves part at 0 and there is nothing
        // to delete.
        part = simkernel::CreatePart();
        if (const JsonValue holder = fixture.Find("part")) {
            OnlyKeys(holder, "part", {"id", "label", "attributes"});
            Attributes(part, holder, "part");
        }
        std::map<std::string, int, std::less<>> byName;
        if (const JsonValue entities = fixture.Find("entities")) {
            List(entities, "entities");
            std::size_t i = 0;
            for (const JsonValue e : entities) {
                std::string at = At("entities", i++);
                OnlyKeys(e, at,
                         {"name", "class", "groupClass", "members", "id", "label", "attributes"});
                std::string name;
                if (const JsonValue given = e.Find("name")) {
                    name = Text(given, at + ".name");
                    // Later messages for this entity show its name, as in "entities[0]
                    // (hole).class".
                    at += " (" + name + ")";
                    if (byName.count(name) != 0) {
                        Fail(at + ".name", "a second entity named \"" + name + "\"");
                    }
                }
                if (!e.Find("class")) {
                    Fail(at, "an entity needs \"class\"");
                }
                const int cls = EntityClassOf(e.Find("class"), at + ".class");
                int tag = 0;
                const JsonValue groupClassValue = e.Find("groupClass");
                const JsonValue membersValue = e.Find("members");
                if (cls == simkernel::kClassGroup) {
                    const int groupClass =
                        groupClassValue ? Int(groupClassValue, at + ".groupClass") : 1000;
                    // Members are resolved to tags through byName, which holds only entities
                    // listed earlier, so a group cannot contain itself or a later one. A name
                    // written twice puts the same tag in twice, and the kernel is left to refuse
                    // it.
                    std::vector<PK_ENTITY_t> members;
                    if (membersValue) {
                        List(membersValue, at + ".members");
                        std::size_t k = 0;
                        for (const JsonValue m : membersValue) {
                            const std::string place = At(at + ".members", k++);
                            const std::string member = Text(m, place);
                            auto it = byName.find(member);
                            if (it == byName.end()) {
                                Fail(place, "no entity named \"" + member + "\" before this group");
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
                    // Refused rather than ignored, so that members written on a face do not vanish
                    // without a message.
                    if (groupClassValue || membersValue) {
                        Fail(at, "only groups have \"groupClass\" and \"members\"");
                    }
                    tag = simkernel::CreateEntity(cls, part);
                }
                // Entered after creation, when the tag is known. An empty name is not recorded, so
                // several entities may have one, but no group can refer to them.
                if (!name.empty()) {
                    byName.emplace(name, tag);
                }
                Attributes(tag, e, at);
            }
        }
        if (const JsonValue properties = fixture.Find("userProperties")) {
            AddUserProperties(part, properties, "userProperties");
        }
        // The 1 stands for the part itself: when EntitiesOf returns two entities, the count is 3.
        built.entities = 1 + simkernel::EntitiesOf(part).size();
        // Set last, because a nonzero part is the sign of success, both for the caller and for the
        // cleanup after the catch blocks.
        built.part = part;
    } catch (const FixtureError& e) {
        built.error = source + ": " + e.what();
    } catch (const std::logic_error& e) {
        // These come from library calls, not from Fail, so the message has the source but no place
        // in the fixture.
        built.error = source + ": " + e.what();
    }
    // True only when an exception came after CreatePart. Deleting here, after both handlers,
    // serves either kind of fault.
    if (built.part == 0 && part != 0) {
        simkernel::DeleteEntity(part);
    }
    return built;
}

}  // namespace pmi_tool
