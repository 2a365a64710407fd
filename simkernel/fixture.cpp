// The fixture API of the simulated kernel: sets up sessions for tests and
// tools and tells what the library did to them.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "kernel_state.h"

namespace simkernel {

using namespace detail;

namespace {

// Reports a mistake of the calling test or tool by throwing std::logic_error. Being noreturn, it
// lets the checks below dereference or return right after the test that calls it.
[[noreturn]] void Misuse(const std::string& what) {
    throw std::logic_error("simkernel: " + what);
}

// Tag 0 from the kernel state means that no tag was left. It becomes a std::runtime_error here, so
// callers of the creating functions don't have to test for 0.
int Checked(int tag) {
    if (tag == 0) {
        throw std::runtime_error("simkernel: tags exhausted");
    }
    return tag;
}

// Throws for an unknown tag, so the reference needs no null check. It refers to the entity in the
// kernel state and must not be used once that entity is deleted.
Entity& EntityOrThrow(int tag) {
    Entity* e = FindEntity(tag);
    if (e == nullptr) {
        Misuse("no entity " + std::to_string(tag));
    }
    return *e;
}

// Existence is tested before the class, so an unknown tag and a tag of the wrong class give
// different messages. The kind serves the message alone.
Entity& OfClassOrThrow(int tag, int classToken, const char* kind) {
    Entity& e = EntityOrThrow(tag);
    if (e.classToken != classToken) {
        Misuse(std::to_string(tag) + " is not a " + kind);
    }
    return e;
}

const AttDefInfo& AttDefOrThrow(int tag) {
    const AttDefInfo* d = FindAttDef(tag);
    if (d == nullptr) {
        Misuse("no attribute definition " + std::to_string(tag));
    }
    return *d;
}

Attribute& AttributeOrThrow(int tag) {
    Attribute* a = FindAttribute(tag);
    if (a == nullptr) {
        Misuse("no attribute " + std::to_string(tag));
    }
    return *a;
}

// The field of an attribute, after checking its index and (unless typeOk is
// null) its type.
Field& FieldOrThrow(int attrib, int field, bool (*typeOk)(int), const char* wanted) {
    // The checks go from the outside in: attribute, definition, index, type. The index is tested
    // against the definition's field types but then used on a.fields, so an attribute must hold
    // one Field per type of its definition. With three types, 0 to 2 pass and 3 throws.
    Attribute& a = AttributeOrThrow(attrib);
    const AttDefInfo& def = AttDefOrThrow(a.attdef);
    if (field < 0 || static_cast<std::size_t>(field) >= def.fieldTypes.size()) {
        Misuse("attribute " + std::to_string(attrib) + " has no field " + std::to_string(field));
    }
    // ClearField and FieldIsSet pass null here because they work on a field of any type.
    if (typeOk != nullptr && !typeOk(def.fieldTypes[field])) {
        Misuse("field " + std::to_string(field) + " of '" + def.name + "' is of type " +
               std::to_string(def.fieldTypes[field]) + ", not " + wanted);
    }
    return a.fields[field];
}

}  // namespace

// ---- Session ----------------------------------------------------------------

void Reset() {
    // The host side goes first: it deletes the deltas of the marks and calls FSTOP if a session
    // runs. Marks taken of the old state must not outlive that state.
    ResetHostClient();
    ResetSession();
}

// ---- Entities ---------------------------------------------------------------

int CreatePart() {
    // A part is an entity of class kClassBody whose own part is 0; SavePart tests for just that
    // pair.
    return Checked(AddEntity(kClassBody, 0));
}

// Groups and parts are passed on to their own creators. A group's part is checked there in every
// case, while an entity of another class may be given part 0 and then belongs to no part.
int CreateEntity(int classToken, int part) {
    if (classToken <= 0) {
        Misuse("bad class token " + std::to_string(classToken));
    }
    if (classToken == kClassGroup) {
        return CreateGroup(part);
    }
    if (classToken == kClassBody) {
        if (part != 0) {
            Misuse("a part belongs to no part");
        }
        return CreatePart();
    }
    if (part != 0) {
        OfClassOrThrow(part, kClassBody, "part");
    }
    return Checked(AddEntity(classToken, part));
}

int CreateGroup(int part, int groupClass) {
    OfClassOrThrow(part, kClassBody, "part");
    return Checked(AddGroup(part, groupClass, {}));
}

// Gives 0 for an unknown tag instead of throwing. CreateEntity refuses classes below 1, so 0 can't
// be mistaken for the class of an entity made there.
int EntityClass(int tag) {
    const Entity* e = FindEntity(tag);
    return e == nullptr ? 0 : e->classToken;
}

bool EntityExists(int tag) {
    return FindEntity(tag) != nullptr;
}

void DeleteEntity(int tag) {
    // Called for its check alone: an unknown tag throws here before the deletion starts.
    EntityOrThrow(tag);
    DeleteEntityAndContents(tag);
}

// Returns a copy, so a caller may delete groups while walking the list.
std::vector<int> GroupsOf(int part) {
    return OfClassOrThrow(part, kClassBody, "part").groups;
}

int GroupClass(int group) {
    return OfClassOrThrow(group, kClassGroup, "group").groupClass;
}

std::vector<int> Bodies() {
    std::vector<int> bodies;
    for (const auto& [tag, e] : St().entities) {
        if (e.classToken == kClassBody) {
            bodies.push_back(tag);
        }
    }
    return bodies;
}

int EntityPart(int tag) {
    return EntityOrThrow(tag).part;
}

std::vector<int> GroupMembers(int group) {
    return OfClassOrThrow(group, kClassGroup, "group").members;
}

std::vector<int> EntitiesOf(int part) {
    OfClassOrThrow(part, kClassBody, "part");
    std::vector<int> tags;
    for (const auto& [tag, e] : St().entities) {
        // The part itself isn't listed, since its own part is 0.
        if (e.part == part) {
            tags.push_back(tag);
        }
    }
    return tags;
}

// ---- Definitions ------------------------------------------------------------

int DefineAttDef(const std::string& name, int attClass, const std::vector<int>& owners,
                 const std::vector<int>& fieldTypes, const std::vector<std::string>& fieldNames) {
    // The arguments are all checked before the record is built, so a refused definition leaves the
    // kernel state as it was. Names must be unique because attdefByName leads from a name to a
    // single tag.
    if (name.empty()) {
        Misuse("a definition needs a name");
    }
    if (St().attdefByName.count(name) != 0) {
        Misuse("definition '" + name + "' exists");
    }
    if (!IsAttClass(attClass)) {
        Misuse("bad attribute class " + std::to_string(attClass));
    }
    for (int owner : owners) {
        if (owner <= 0) {
            Misuse("bad owner class " + std::to_string(owner));
        }
    }
    for (int type : fieldTypes) {
        if (!IsFieldType(type)) {
            Misuse("bad field type " + std::to_string(type));
        }
    }
    // Field names are all or nothing: an empty list makes an unnamed definition, otherwise there
    // is one name per type. Three types with two names throw.
    if (!fieldNames.empty() && fieldNames.size() != fieldTypes.size()) {
        Misuse("definition '" + name + "': one field name per field");
    }
    AttDefInfo info;
    info.name = name;
    info.attClass = attClass;
    info.owners = owners;
    info.fieldTypes = fieldTypes;
    info.fieldNames = fieldNames;
    info.named = !fieldNames.empty();
    return Checked(AddAttDef(std::move(info)));
}

int FindAttDefTag(const std::string& name) {
    const auto& byName = St().attdefByName;
    auto it = byName.find(name);
    return it == byName.end() ? 0 : it->second;
}

const AttDefInfo* AttDef(int tag) {
    return FindAttDef(tag);
}

const AttDefInfo* AttDefNamed(const std::string& name) {
    // An unknown name arrives here as tag 0, which stands for no definition.
    return FindAttDef(FindAttDefTag(name));
}

std::vector<std::string> AttDefNames() {
    std::vector<std::string> names;
    for (const auto& [tag, def] : St().attdefs) {
        names.push_back(def.name);
    }
    return names;
}

// ---- Attributes -------------------------------------------------------------

int AttachAttribute(int entity, int attdef) {
    const Entity& e = EntityOrThrow(entity);
    const AttDefInfo& def = AttDefOrThrow(attdef);
    // Only kAttClassSingle is held to one attribute per entity. With another class the same
    // definition can be attached again, and AttributesOf then returns several tags.
    if (def.attClass == kAttClassSingle && HasAttribute(e, attdef)) {
        Misuse("entity " + std::to_string(entity) + " already has an attribute of '" + def.name +
               "' (class 5801)");
    }
    return Checked(AddAttribute(entity, def));
}

int AttachAttribute(int entity, const std::string& attdefName) {
    const int attdef = FindAttDefTag(attdefName);
    // Tested here so that the message gives the name that was asked for rather than tag 0.
    if (attdef == 0) {
        Misuse("no definition '" + attdefName + "'");
    }
    return AttachAttribute(entity, attdef);
}

std::vector<int> AttributesOf(int entity, int attdef) {
    const Entity& e = EntityOrThrow(entity);
    // An unknown definition throws instead of looking like an entity without such attributes.
    AttDefOrThrow(attdef);
    std::vector<int> found;
    for (int a : e.attribs) {
        // The result of FindAttribute is used without a test, so the list in an entity must hold
        // tags of existing attributes only. Code that removes an attribute has to take it out of
        // its owner's list too.
        if (FindAttribute(a)->attdef == attdef) {
            found.push_back(a);
        }
    }
    return found;
}

int AttributeOwner(int attrib) {
    return AttributeOrThrow(attrib).owner;
}

int AttributeDefinition(int attrib) {
    return AttributeOrThrow(attrib).attdef;
}

// Replaces the whole list and marks the field as set even when the list is empty, so an empty
// value differs from no value. The other setters work the same way.
void SetInts(int attrib, int field, const std::vector<int>& values) {
    Field& f = FieldOrThrow(attrib, field, IsInt, "integers");
    f.ints = values;
    f.set = true;
}

void SetDoubles(int attrib, int field, const std::vector<double>& values) {
    Field& f = FieldOrThrow(attrib, field, IsReal, "reals");
    f.reals = values;
    f.set = true;
}

void SetVectors(int attrib, int field, const std::vector<PK_VECTOR_s>& values) {
    Field& f = FieldOrThrow(attrib, field, IsVectorType, "vectors");
    f.vectors = values;
    f.set = true;
}

void SetString(int attrib, int field, const std::string& value) {
    Field& f = FieldOrThrow(attrib, field, IsString, "8-bit string");
    f.text = value;
    f.set = true;
}

void SetUString(int attrib, int field, const std::u16string& value) {
    Field& f = FieldOrThrow(attrib, field, IsUString, "16-bit string");
    f.utext = value;
    f.set = true;
}

void ClearField(int attrib, int field) {
    // A fresh Field replaces the old one, which drops its values and its set mark together.
    FieldOrThrow(attrib, field, nullptr, "") = Field{};
}

std::vector<int> GetInts(int attrib, int field) {
    return FieldOrThrow(attrib, field, IsInt, "integers").ints;
}

std::vector<double> GetDoubles(int attrib, int field) {
    return FieldOrThrow(attrib, field, IsReal, "reals").reals;
}

std::vector<PK_VECTOR_s> GetVectors(int attrib, int field) {
    return FieldOrThrow(attrib, field, IsVectorType, "vectors").vectors;
}

// Tells a field set to an empty value from one that was cleared; the getters return an empty value
// for both.
bool FieldIsSet(int attrib, int field) {
    return FieldOrThrow(attrib, field, nullptr, "").set;
}

std::string GetString(int attrib, int field) {
    return FieldOrThrow(attrib, field, IsString, "8-bit string").text;
}

std::u16string GetUString(int attrib, int field) {
    return FieldOrThrow(attrib, field, IsUString, "16-bit string").utext;
}

// ---- Kernel memory ----------------------------------------------------------

std::size_t LiveBlockCount() {
    return St().blocks.size();
}

std::size_t ForeignFreeCount() {
    return St().foreignFrees;
}

bool IsKernelBlock(const void* pointer) {
    // Blocks are found by their start address, so a pointer into the middle of one isn't
    // recognised.
    return St().blocks.count(pointer) != 0;
}

// ---- Fault injection --------------------------------------------------------

namespace {

std::size_t FnIndex(Fn fn) {
    const auto i = static_cast<std::size_t>(fn);
    // The value indexes the fault and call count arrays, so one past the last function would reach
    // outside them.
    if (i >= kFnCount) {
        Misuse("not a kernel function");
    }
    return i;
}

}  // namespace

void InjectError(Fn fn, int status, int skip, int times) {
    const std::size_t i = FnIndex(fn);
    if (skip < 0) {
        Misuse("negative skip");
    }
    Fault f;
    // The new fault replaces the one the function had, so a function carries one at a time. Status
    // 0 or times 0 stores an inactive fault, which is how a single one is taken back. Any negative
    // times is stored as -1.
    f.active = status != 0 && times != 0;
    f.status = status;
    f.skip = skip;
    f.times = times < 0 ? -1 : times;
    St().faults[i] = f;
}

void InjectFindError(const std::string& name, int status) {
    auto& faults = St().findFaults;
    // Faults are kept per name, and status 0 removes the one for this name.
    if (status == 0) {
        faults.erase(name);
    } else {
        faults[name] = status;
    }
}

void InjectNoString(bool on) {
    St().noString = on;
}

void InjectStringReadStatus(int status) {
    St().stringStatus = status;
}

void InjectListReadStatus(int status) {
    St().listStatus = status;
}

void FailMemoryAllocAfter(int successes) {
    // Negative numbers all become -1, the value that ClearFaults puts back.
    St().allocsBeforeFailure = successes < 0 ? -1 : successes;
}

std::size_t AllocationAttempts() {
    return St().allocAttempts;
}

// Resets what the Inject functions and FailMemoryAllocAfter set, and must be extended when a new
// kind of fault is added. Call counts, the find log and the count of allocation attempts stay.
void ClearFaults() {
    State& s = St();
    s.faults.fill(Fault{});
    s.findFaults.clear();
    s.noString = false;
    s.stringStatus = 0;
    s.listStatus = 0;
    s.allocsBeforeFailure = -1;
}

// ---- Call log ---------------------------------------------------------------

int CallCount(Fn fn) {
    return St().calls[FnIndex(fn)];
}

void ClearCallCounts() {
    State& s = St();
    s.calls.fill(0);
    s.findLog.clear();
}

// Returns the live log, not a copy: ClearCallCounts empties it under a caller that still holds the
// reference.
const std::vector<std::string>& FindLog() {
    return St().findLog;
}

void SetFindLogEnabled(bool on) {
    St().findLogEnabled = on;
}

const AttDefInfo& LastCreateRecord() {
    return St().lastCreate;
}

bool LastCreateRecordInKernelMemory() {
    return St().lastCreateInKernelMemory;
}

const TopologyRequest& LastTopologyRequest() {
    return St().lastTopology;
}

}  // namespace simkernel
