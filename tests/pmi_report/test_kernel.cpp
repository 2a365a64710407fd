/*
 * Answers PK_ kernel calls from an in-memory store filled from a JSON dump, so that code written
 * against the kernel can run on recorded data. Load must come first: it empties the store and
 * reads definitions, then entities with their attributes, then the part's groups. The PK_
 * functions look up tags in that one store, and a few of them add definitions and attributes or
 * change fields. Arrays and strings go out as separately allocated copies, which the caller gives
 * back through PK_MEMORY_free and LiveBlocks counts until then. Calls that build groups or bodies
 * are refused.
 */
#include "test_kernel.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_map>
#include <vector>

#define PSKERNEL_BUILDING
#include "pk_kernel.h"

namespace test_kernel {
namespace {

// Zero means success in the functions below. kBadTag stands for an unknown entity, attribute,
// definition or part, and kBadField for both a field number out of range and a field of another
// type.
constexpr PK_ERROR_code_t kBadArgument = 1;
constexpr PK_ERROR_code_t kBadTag = 2;
constexpr PK_ERROR_code_t kBadField = 3;
constexpr PK_ERROR_code_t kBadIndex = 4;
constexpr PK_ERROR_code_t kNoMemory = 5;
constexpr PK_ERROR_code_t kExists = 6;
constexpr PK_ERROR_code_t kNotOffered = 7;
constexpr PK_ERROR_code_t kDuplicate = 9;

// The index into types is the field number that callers pass. Field names in a dump are not kept.
struct Definition {
    std::string name;
    int attClass = 0;
    std::vector<int> owners;
    std::vector<int> types;
};

// The field's type in the definition decides which one of the lists is used. The set flag is kept
// apart from them because a set field may be empty, and for strings the two cases give different
// answers.
struct Field {
    bool set = false;
    std::vector<int> ints;
    std::vector<double> reals;
    std::vector<PK_VECTOR_s> vectors;
    std::string text;
    std::vector<PK_UCHAR_t> utext;
};

// definition is a tag in Store::definitions. fields has one entry for each type of that
// definition, set or not; Resolve relies on this when it indexes fields after checking only
// against the types.
struct Attribute {
    int definition = 0;
    std::vector<Field> fields;
};

// attributes holds tags in the order of the dump, with newly created ones at the end. That order
// decides which one PK_ENTITY_ask_first_attrib returns.
struct Entity {
    int classToken = 0;
    int part = 0;
    std::vector<int> attributes;
};

struct Store {
    std::map<std::string, int> definitionByName;
    std::unordered_map<int, Definition> definitions;
    std::unordered_map<int, Attribute> attributes;
    std::unordered_map<int, Entity> entities;
    std::unordered_map<int, std::vector<int>> groupsOfPart;
    // Pointers handed out and not yet freed; PK_MEMORY_free accepts no others.
    std::set<void*> blocks;
    std::size_t calls = 0;
    // Starts at 16777216. Definitions and attributes draw from this same counter, so no two of
    // them share a tag, and 0 stays free to mean "none".
    int nextTag = 1 << 24;  // above every entity tag of a dump
};

Store& S() {
    static Store store;
    return store;
}

bool IsInt(int t) {
    return t == 5901;
}
bool IsReal(int t) {
    return t == 5902;
}
bool IsString(int t) {
    return t == 5903;
}
// Three type numbers share one storage form, a list of x, y, z triples.
bool IsVector(int t) {
    return t == 5904 || t == 5905 || t == 5906;
}
bool IsUString(int t) {
    return t == 5910;
}

// Reverses Bits of kernel_dump.cpp: 4611686018427387904 gives back exactly 2.0.
double Real(std::uint64_t bits) {
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// malloc(0) may return null, so at least one byte is requested; null then means only that memory
// ran out. The block is recorded until it is freed.
void* Allocate(std::size_t n) {
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p != nullptr) {
        S().blocks.insert(p);
    }
    return p;
}

// Common entry of the field functions: counts the call, finds the attribute, checks field number
// and type, then points out at the stored field. On failure out is left alone, so callers look at
// the status first. The pointer leads into the store itself, which is how the setters change it,
// and it holds until the next Load.
PK_ERROR_code_t Resolve(PK_ATTRIB_t attrib, int field, bool (*typeOk)(int), Field** out) {
    ++S().calls;
    auto a = S().attributes.find(attrib);
    if (a == S().attributes.end()) {
        return kBadTag;
    }
    const Definition& d = S().definitions.at(a->second.definition);
    if (field < 0 || static_cast<std::size_t>(field) >= d.types.size()) {
        return kBadField;
    }
    if (!typeOk(d.types[field])) {
        return kBadField;
    }
    *out = &a->second.fields[field];
    return 0;
}

// Indexes from zero: with three values, n from 0 to 2 is answered and 3 gives kBadIndex. An unset
// field has no values, so any n gives kBadIndex there. The output is not written on failure.
template <class T>
PK_ERROR_code_t Nth(const std::vector<T>& values, int n, T* out) {
    if (out == nullptr) {
        return kBadArgument;
    }
    if (n < 0 || static_cast<std::size_t>(n) >= values.size()) {
        return kBadIndex;
    }
    *out = values[n];
    return 0;
}

// Hands out a copy that the caller must free; three 4-byte ints take a 12-byte block. An empty
// list succeeds with count 0 and a null pointer and allocates nothing, so there is nothing to
// free. The bytes are copied with memcpy, so T must be trivially copyable.
template <class T>
PK_ERROR_code_t List(const std::vector<T>& values, int* n, T** out) {
    if (n == nullptr || out == nullptr) {
        return kBadArgument;
    }
    if (values.empty()) {
        *n = 0;
        *out = nullptr;
        return 0;
    }
    void* p = Allocate(values.size() * sizeof(T));
    if (p == nullptr) {
        return kNoMemory;
    }
    std::memcpy(p, values.data(), values.size() * sizeof(T));
    *n = static_cast<int>(values.size());
    *out = static_cast<T*>(p);
    return 0;
}

// An unset field succeeds with a null pointer, while a field set to an empty string gets a block
// holding just the terminator. "abc" takes four characters, the last being the zero.
template <class Char>
PK_ERROR_code_t Text(const Field& f, const Char* text, std::size_t length, Char** out) {
    if (out == nullptr) {
        return kBadArgument;
    }
    if (!f.set) {
        *out = nullptr;
        return 0;
    }
    Char* p = static_cast<Char*>(Allocate((length + 1) * sizeof(Char)));
    if (p == nullptr) {
        return kNoMemory;
    }
    // The data pointer of an empty vector may be null, which memcpy does not allow even for zero
    // bytes.
    if (length > 0) {
        std::memcpy(p, text, length * sizeof(Char));
    }
    p[length] = 0;
    *out = p;
    return 0;
}

// Both create calls end here. A null array is accepted only with a count of zero. Name and arrays
// are copied, so the caller's record may go away afterwards. A name already defined, by the dump
// or by an earlier call, gives kExists and changes nothing.
PK_ERROR_code_t Define(const char* name, int attClass, int nOwners, const int* owners, int nFields,
                       const int* types, PK_ATTDEF_t* out) {
    ++S().calls;
    if (out == nullptr || name == nullptr || nOwners < 0 || nFields < 0 ||
        (nOwners > 0 && owners == nullptr) || (nFields > 0 && types == nullptr)) {
        return kBadArgument;
    }
    if (S().definitionByName.count(name) != 0) {
        return kExists;
    }
    const int tag = S().nextTag++;
    S().definitions[tag] = {name, attClass, std::vector<int>(owners, owners + nOwners),
                            std::vector<int>(types, types + nFields)};
    S().definitionByName[name] = tag;
    *out = tag;
    return 0;
}

}  // namespace

// Replaces the whole store, so tags from an earlier dump no longer count. If the JSON is malformed
// or lacks a key, it returns false with the exception's text in error, and the store keeps what
// was read up to that point.
bool Load(const std::string& dumpJson, std::string& error) {
    // The old blocks are freed while the set still lists them. Pointers a caller kept from before
    // are invalid from here on.
    for (void* p : S().blocks) {
        std::free(p);
    }
    // This also sets the call count back to zero, so Calls counts from the latest Load.
    S() = Store();
    try {
        const nlohmann::json dump = nlohmann::json::parse(dumpJson);
        // Definitions come first because the attributes below refer to them by name, and at()
        // throws on a name that is not there yet.
        for (const auto& d : dump.at("definitions")) {
            const int tag = S().nextTag++;
            S().definitions[tag] = {d.at("name").get<std::string>(), d.at("class").get<int>(),
                                    d.at("owners").get<std::vector<int>>(),
                                    d.at("types").get<std::vector<int>>()};
            S().definitionByName[d.at("name").get<std::string>()] = tag;
        }
        for (const auto& e : dump.at("entities")) {
            Entity entity;
            entity.classToken = e.at("class").get<int>();
            entity.part = e.at("part").get<int>();
            for (const auto& a : e.at("attributes")) {
                Attribute attribute;
                attribute.definition =
                    S().definitionByName.at(a.at("definition").get<std::string>());
                const Definition& d = S().definitions.at(attribute.definition);
                for (std::size_t f = 0; f < d.types.size(); ++f) {
                    const nlohmann::json& values = a.at("fields").at(f);
                    Field field;
                    // null in the dump means unset and [] means set but empty. The loop below does
                    // nothing in either case, so this flag alone carries the difference.
                    field.set = !values.is_null();
                    for (const auto& v : field.set ? values : nlohmann::json::array()) {
                        const int type = d.types[f];
                        if (IsInt(type)) {
                            field.ints.push_back(v.get<int>());
                        } else if (IsReal(type)) {
                            field.reals.push_back(Real(v.get<std::uint64_t>()));
                        } else if (IsVector(type)) {
                            field.vectors.push_back({Real(v.at(0).get<std::uint64_t>()),
                                                     Real(v.at(1).get<std::uint64_t>()),
                                                     Real(v.at(2).get<std::uint64_t>())});
                        } else if (IsString(type)) {
                            // Byte values above 127 return to the same byte through the cast, even
                            // where char is signed.
                            field.text += static_cast<char>(v.get<int>());
                        } else {
                            field.utext.push_back(static_cast<PK_UCHAR_t>(v.get<int>()));
                        }
                    }
                    attribute.fields.push_back(std::move(field));
                }
                // Tags are given in dump order, so attributes of the same definition keep their
                // order on the entity.
                const int tag = S().nextTag++;
                S().attributes[tag] = std::move(attribute);
                entity.attributes.push_back(tag);
            }
            S().entities[e.at("tag").get<int>()] = std::move(entity);
        }
        // Only the dumped part gets an entry, even when its list is empty, so PK_PART_ask_groups
        // can tell it from an unknown tag.
        S().groupsOfPart[dump.at("part").get<int>()] = dump.at("groups").get<std::vector<int>>();
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    return true;
}

std::size_t LiveBlocks() {
    return S().blocks.size();
}

std::size_t Calls() {
    return S().calls;
}

}  // namespace test_kernel

using namespace test_kernel;

extern "C" {

// An unknown name is not an error: the status is 0 and the tag is 0. Callers must test the tag to
// learn whether the definition exists.
PK_ERROR_code_t PK_ATTDEF_find(const char* name, PK_ATTDEF_t* attdef) {
    ++S().calls;
    if (name == nullptr || attdef == nullptr) {
        return kBadArgument;
    }
    const auto it = S().definitionByName.find(name);
    *attdef = it == S().definitionByName.end() ? 0 : it->second;
    return 0;
}

// The record is checked here because its members are read before Define can check the rest.
PK_ERROR_code_t PK_ATTDEF_create(const PK_ATTDEF_record_s* r, PK_ATTDEF_t* attdef) {
    if (r == nullptr) {
        return kBadArgument;
    }
    return Define(r->name, r->attdef_class, r->n_owner_types, r->owner_types, r->n_fields,
                  r->field_types, attdef);
}

PK_ERROR_code_t PK_ATTDEF_create_2(const PK_ATTDEF_named_record_s* r, PK_ATTDEF_t* attdef) {
    if (r == nullptr) {
        return kBadArgument;
    }
    return Define(r->name, r->attdef_class, r->n_owner_types, r->owner_types, r->n_fields,
                  r->field_types, attdef);
}

// Having no attribute of this definition is a success with tag 0; kBadTag is kept for an unknown
// entity or definition.
PK_ERROR_code_t PK_ENTITY_ask_first_attrib(PK_ENTITY_t entity, PK_ATTDEF_t attdef,
                                           PK_ATTRIB_t* attrib) {
    ++S().calls;
    if (attrib == nullptr) {
        return kBadArgument;
    }
    const auto e = S().entities.find(entity);
    if (e == S().entities.end() || S().definitions.count(attdef) == 0) {
        return kBadTag;
    }
    *attrib = 0;
    for (int a : e->second.attributes) {
        if (S().attributes.at(a).definition == attdef) {
            *attrib = a;
            break;
        }
    }
    return 0;
}

// Gives all attributes of the definition in the entity's order, in a block the caller frees. Null
// output pointers are caught in List, after the tags, so an unknown tag is reported first.
PK_ERROR_code_t PK_ENTITY_ask_attribs(PK_ENTITY_t entity, PK_ATTDEF_t attdef, int* n_attribs,
                                      PK_ATTRIB_t** attribs) {
    ++S().calls;
    const auto e = S().entities.find(entity);
    if (e == S().entities.end() || S().definitions.count(attdef) == 0) {
        return kBadTag;
    }
    std::vector<int> found;
    for (int a : e->second.attributes) {
        if (S().attributes.at(a).definition == attdef) {
            found.push_back(a);
        }
    }
    return List(found, n_attribs, attribs);
}

// The answer is yes when the entity's class token is among the definition's owner classes; an
// empty owner list means no for any entity.
PK_ERROR_code_t PK_ENTITY_may_own_attdef(PK_ENTITY_t entity, PK_ATTDEF_t attdef,
                                         PK_LOGICAL_t* may_own) {
    ++S().calls;
    if (may_own == nullptr) {
        return kBadArgument;
    }
    const auto e = S().entities.find(entity);
    const auto d = S().definitions.find(attdef);
    if (e == S().entities.end() || d == S().definitions.end()) {
        return kBadTag;
    }
    bool owns = false;
    for (int owner : d->second.owners) {
        owns = owns || owner == e->second.classToken;
    }
    *may_own = owns ? PK_LOGICAL_true : PK_LOGICAL_false;
    return 0;
}

// Resolve has already counted the call, so this and the other field functions do not count again.
PK_ERROR_code_t PK_ATTRIB_ask_nth_int(PK_ATTRIB_t attrib, int field, int n, int* value) {
    Field* f = nullptr;
    const PK_ERROR_code_t status = Resolve(attrib, field, IsInt, &f);
    return status != 0 ? status : Nth(f->ints, n, value);
}

PK_ERROR_code_t PK_ATTRIB_ask_nth_double(PK_ATTRIB_t attrib, int field, int n, double* value) {
    Field* f = nullptr;
    const PK_ERROR_code_t status = Resolve(attrib, field, IsReal, &f);
    return status != 0 ? status : Nth(f->reals, n, value);
}

PK_ERROR_code_t PK_ATTRIB_ask_nth_vector(PK_ATTRIB_t attrib, int field, int n, PK_VECTOR_s* value) {
    Field* f = nullptr;
    const PK_ERROR_code_t status = Resolve(attrib, field, IsVector, &f);
    return status != 0 ? status : Nth(f->vectors, n, value);
}

// An unset field looks the same here as one set to no values: both give count 0 and a null
// pointer.
PK_ERROR_code_t PK_ATTRIB_ask_ints(PK_ATTRIB_t attrib, int field, int* n_ints, int** ints) {
    Field* f = nullptr;
    const PK_ERROR_code_t status = Resolve(attrib, field, IsInt, &f);
    return status != 0 ? status : List(f->ints, n_ints, ints);
}

PK_ERROR_code_t PK_ATTRIB_ask_vectors(PK_ATTRIB_t attrib, int field, int* n_vectors,
                                      PK_VECTOR_s** vectors) {
    Field* f = nullptr;
    const PK_ERROR_code_t status = Resolve(attrib, field, IsVector, &f);
    return status != 0 ? status : List(f->vectors, n_vectors, vectors);
}

PK_ERROR_code_t PK_ATTRIB_ask_string(PK_ATTRIB_t attrib, int field, char** string) {
    Field* f = nullptr;
    const PK_ERROR_code_t status = Resolve(attrib, field, IsString, &f);
    return status != 0 ? status : Text(*f, f->text.data(), f->text.size(), string);
}

PK_ERROR_code_t PK_ATTRIB_ask_ustring(PK_ATTRIB_t attrib, int field, PK_UCHAR_t** ustring) {
    Field* f = nullptr;
    const PK_ERROR_code_t status = Resolve(attrib, field, IsUString, &f);
    return status != 0 ? status : Text(*f, f->utext.data(), f->utext.size(), ustring);
}

// The ownership call checks both tags and counts the call, which is why at() below cannot throw.
// The new attribute starts with each of its fields unset.
PK_ERROR_code_t PK_ATTRIB_create_empty(PK_ENTITY_t owner, PK_ATTDEF_t attdef, PK_ATTRIB_t* attrib) {
    PK_LOGICAL_t owns = PK_LOGICAL_false;
    const PK_ERROR_code_t status = PK_ENTITY_may_own_attdef(owner, attdef, &owns);
    if (status != 0 || attrib == nullptr) {
        return status != 0 ? status : kBadArgument;
    }
    if (owns != PK_LOGICAL_true) {
        return kBadTag;
    }
    Entity& e = S().entities.at(owner);
    const Definition& d = S().definitions.at(attdef);
    for (int a : e.attributes) {
        // Class 5801 allows one attribute of a definition on an entity, so a second gives
        // kDuplicate. With other classes further ones are added.
        if (d.attClass == 5801 && S().attributes.at(a).definition == attdef) {
            return kDuplicate;
        }
    }
    const int tag = S().nextTag++;
    S().attributes[tag] = {attdef, std::vector<Field>(d.types.size())};
    e.attributes.push_back(tag);
    *attrib = tag;
    return 0;
}

// Replaces the whole list instead of appending. The arguments are checked before the field is
// touched, so a refused call leaves the old values. A count of 0 leaves the field set but empty.
PK_ERROR_code_t PK_ATTRIB_set_ints(PK_ATTRIB_t attrib, int field, int n_ints, const int* ints) {
    Field* f = nullptr;
    const PK_ERROR_code_t status = Resolve(attrib, field, IsInt, &f);
    if (status != 0) {
        return status;
    }
    if (n_ints < 0 || (n_ints > 0 && ints == nullptr)) {
        return kBadArgument;
    }
    f->set = true;
    f->ints.assign(ints, ints + n_ints);
    return 0;
}

PK_ERROR_code_t PK_ATTRIB_set_ustring(PK_ATTRIB_t attrib, int field, const PK_UCHAR_t* ustring) {
    Field* f = nullptr;
    const PK_ERROR_code_t status = Resolve(attrib, field, IsUString, &f);
    if (status != 0) {
        return status;
    }
    if (ustring == nullptr) {
        return kBadArgument;
    }
    f->set = true;
    f->utext.clear();
    // Reads up to the terminating zero and does not store it, since Text adds one when the string
    // is read back.
    for (; *ustring != 0; ++ustring) {
        f->utext.push_back(*ustring);
    }
    return 0;
}

PK_ERROR_code_t PK_GROUP_ask_part(PK_GROUP_t group, PK_PART_t* part) {
    ++S().calls;
    if (part == nullptr) {
        return kBadArgument;
    }
    const auto e = S().entities.find(group);
    // 6005 is the class token required of a group here; an entity of another class is refused like
    // an unknown tag.
    if (e == S().entities.end() || e->second.classToken != 6005) {
        return kBadTag;
    }
    *part = e->second.part;
    return 0;
}

PK_ERROR_code_t PK_PART_ask_groups(PK_PART_t part, int* n_groups, PK_GROUP_t** groups) {
    ++S().calls;
    const auto found = S().groupsOfPart.find(part);
    if (found == S().groupsOfPart.end()) {
        return kBadTag;
    }
    return List(found->second, n_groups, groups);
}

// Only counts the call and refuses it, leaving the output unwritten; the two body functions below
// do the same.
PK_ERROR_code_t PK_GROUP_create_from_entities(PK_PART_t, int, int, const PK_ENTITY_t*,
                                              PK_GROUP_t*) {
    ++S().calls;
    return kNotOffered;
}

PK_ERROR_code_t PK_BODY_create_topology_2(int, const PK_CLASS_t*, int, const int*, const int*,
                                          const int*, const PK_BODY_create_topology_2_options_s*,
                                          PK_BODY_create_topology_2_results_s*) {
    ++S().calls;
    return kNotOffered;
}

PK_ERROR_code_t PK_BODY_ask_type(PK_BODY_t, int*) {
    ++S().calls;
    return kNotOffered;
}

// A request for zero bytes still gives a block that has to be freed. When memory runs out, the
// pointer is set to null.
PK_ERROR_code_t PK_MEMORY_alloc(size_t n_bytes, void** pointer) {
    ++S().calls;
    if (pointer == nullptr) {
        return kBadArgument;
    }
    *pointer = Allocate(n_bytes);
    return *pointer != nullptr ? 0 : kNoMemory;
}

PK_ERROR_code_t PK_MEMORY_free(void* pointer) {
    ++S().calls;
    if (pointer == nullptr) {
        return 0;
    }
    // Erasing comes before freeing and serves as the check: a pointer not handed out here, or
    // freed already, is not in the set and is refused without reaching std::free.
    if (S().blocks.erase(pointer) == 0) {
        return kBadArgument;
    }
    std::free(pointer);
    return 0;
}

}  // extern "C"
