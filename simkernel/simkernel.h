// The simulated kernel: an in-memory implementation of the PK_* calls that the
// library makes (attributes/pk_kernel.h), built as the library `pskernel`, plus
// this fixture API for tests and tools.
//
// Conventions
// -----------
// - One process-wide session. Reset() empties it: no entities, definitions or
//   attributes; counters, call log and faults cleared; every kernel block still
//   live is released. Tags are never reused, not even across Reset(), so a tag
//   kept from an earlier session names nothing in the next one.
// - Entities carry a class token. Parts are bodies (class 5006). Groups
//   (class 6005) belong to a part and keep the group class they were created
//   with. Any other entity (faces, edges, ...) is created with its class token
//   and, optionally, the part it belongs to.
// - A field of an attribute holds a list of values of the field's type; a field
//   never set holds no values. Reading element n of a field with fewer than
//   n + 1 values is an error (kBadIndex). A list read of an unset or empty field
//   succeeds with count 0 and a null array. A string read of a field never set
//   succeeds with a null string; a field set to "" reads back as an allocated
//   empty string.
// - Field types: 5901 integers, 5902 reals, 5903 8-bit strings, 5904/5905/5906
//   vectors, 5910 16-bit strings. Reading a field with the read of another type
//   is kWrongFieldType; a field index outside the definition is kBadField.
// - Attribute class 5801 allows one attribute per entity and definition; a
//   second PK_ATTRIB_create_empty reports kDuplicateAttribute (9). Any other
//   class (5806) allows several.
// - PK_ENTITY_may_own_attdef answers from the definition's owner classes;
//   PK_ATTRIB_create_empty on an entity whose class is not an owner class is
//   kNotOwnerClass.
// - An unknown tag, or a tag of the wrong kind, is kBadTag. PK_ATTDEF_find of
//   an unknown name succeeds with definition 0.
// - Every string and array the kernel returns is allocated with the kernel's
//   allocator (PK_MEMORY_alloc); LiveBlockCount() counts the blocks not yet
//   released and ForeignFreeCount() the PK_MEMORY_free calls of pointers the
//   kernel did not hand out (those are ignored, not freed).
// - An injected error makes the call return the given status at once, before
//   it looks at its arguments or writes any output.
#ifndef KTWI_SIMKERNEL_SIMKERNEL_H
#define KTWI_SIMKERNEL_SIMKERNEL_H

#include <cstddef>
#include <string>
#include <vector>

#include "pk_kernel.h"

namespace simkernel {

// Class tokens used by the fixtures.
constexpr int kClassBody = 5006;   // parts and bodies
constexpr int kClassGroup = 6005;  // groups of a part
constexpr int kClassFace = 5008;

// Field type tokens.
constexpr int kFieldInt = 5901;
constexpr int kFieldReal = 5902;
constexpr int kFieldString = 5903;
constexpr int kFieldPosition = 5904;
constexpr int kFieldDirection = 5905;
constexpr int kFieldAxis = 5906;
constexpr int kFieldUString = 5910;

// Statuses the simulated kernel reports.
constexpr int kDuplicateAttribute = 9;
constexpr int kBadTag = 20;
constexpr int kBadField = 21;
constexpr int kWrongFieldType = 22;
constexpr int kBadIndex = 23;
constexpr int kNotOwnerClass = 24;
constexpr int kNoMemory = 25;
constexpr int kBadRecord = 26;
constexpr int kAttDefExists = 27;
constexpr int kBadArgument = 28;

// The kernel functions, for fault injection and the call log.
enum class Fn {
    ATTDEF_find,
    ATTDEF_create,
    ATTDEF_create_2,
    ENTITY_ask_first_attrib,
    ENTITY_ask_attribs,
    ENTITY_may_own_attdef,
    ATTRIB_ask_nth_int,
    ATTRIB_ask_nth_double,
    ATTRIB_ask_nth_vector,
    ATTRIB_ask_ints,
    ATTRIB_ask_vectors,
    ATTRIB_ask_string,
    ATTRIB_ask_ustring,
    ATTRIB_create_empty,
    ATTRIB_set_ints,
    ATTRIB_set_ustring,
    GROUP_ask_part,
    PART_ask_groups,
    GROUP_create_from_entities,
    BODY_create_topology_2,
    BODY_ask_type,
    MEMORY_alloc,
    MEMORY_free,
    Count
};

// A definition as the kernel session holds it.
struct AttDefInfo {
    int tag = 0;
    std::string name;
    int attClass = 0;
    std::vector<int> owners;
    std::vector<int> fieldTypes;
    std::vector<std::string> fieldNames;  // empty for PK_ATTDEF_create definitions
    bool named = false;                   // created with PK_ATTDEF_create_2
};

// ---- Session ----------------------------------------------------------------

void Reset();

// ---- Entities ---------------------------------------------------------------

int CreatePart();                                   // a body of class 5006
int CreateEntity(int classToken, int part = 0);     // any class
int CreateGroup(int part, int groupClass = 1000);   // class 6005, member of part
int EntityClass(int tag);                           // 0 for an unknown tag
bool EntityExists(int tag);
void DeleteEntity(int tag);                         // and its attributes
std::vector<int> GroupsOf(int part);                // in creation order
int GroupClass(int group);
std::vector<int> Bodies();                          // every body, in creation order

// ---- Definitions ------------------------------------------------------------

// Defines a definition directly (for example a legacy one the library never
// creates). Field names may be empty (an unnamed definition). Returns its tag.
int DefineAttDef(const std::string& name, int attClass, const std::vector<int>& owners,
                 const std::vector<int>& fieldTypes,
                 const std::vector<std::string>& fieldNames = {});
int FindAttDefTag(const std::string& name);         // 0 when absent
const AttDefInfo* AttDef(int tag);                  // nullptr when unknown
const AttDefInfo* AttDefNamed(const std::string& name);
std::vector<std::string> AttDefNames();             // in creation order

// ---- Attributes -------------------------------------------------------------

// Attaches an attribute, bypassing the owner-class test but keeping the
// one-per-entity rule of class 5801 (throws std::logic_error on misuse).
int AttachAttribute(int entity, int attdef);
int AttachAttribute(int entity, const std::string& attdefName);
std::vector<int> AttributesOf(int entity, int attdef);
int AttributeOwner(int attrib);
int AttributeDefinition(int attrib);

// Setters replace the whole value list of a field (throw std::logic_error on a
// wrong type or field index).
void SetInts(int attrib, int field, const std::vector<int>& values);
void SetDoubles(int attrib, int field, const std::vector<double>& values);
void SetVectors(int attrib, int field, const std::vector<PK_VECTOR_s>& values);
void SetString(int attrib, int field, const std::string& value);
void SetUString(int attrib, int field, const std::u16string& value);
void ClearField(int attrib, int field);             // back to "never set"

// Getters of what a field holds (for checking what the library wrote).
std::vector<int> GetInts(int attrib, int field);
std::vector<double> GetDoubles(int attrib, int field);
std::vector<PK_VECTOR_s> GetVectors(int attrib, int field);
bool FieldIsSet(int attrib, int field);
std::string GetString(int attrib, int field);
std::u16string GetUString(int attrib, int field);

// ---- Kernel memory ----------------------------------------------------------

std::size_t LiveBlockCount();
std::size_t ForeignFreeCount();
bool IsKernelBlock(const void* pointer);

// ---- Fault injection --------------------------------------------------------

// Makes calls of fn report status: the first `skip` calls run normally, then
// `times` calls fail (times < 0: every later call).
void InjectError(Fn fn, int status, int skip = 0, int times = -1);
// Makes PK_ATTDEF_find of this one name report status.
void InjectFindError(const std::string& name, int status);
// Makes string reads (ask_string, ask_ustring) succeed without a string.
void InjectNoString(bool on);
// Makes PK_MEMORY_alloc fail after `successes` more successful allocations
// (negative: never).
void FailMemoryAllocAfter(int successes);
void ClearFaults();

// ---- Call log ---------------------------------------------------------------

int CallCount(Fn fn);
void ClearCallCounts();
// Names passed to PK_ATTDEF_find, in order.
const std::vector<std::string>& FindLog();

// The last records the create calls received, copied when they were made.
const AttDefInfo& LastCreateRecord();

}  // namespace simkernel

#endif  // KTWI_SIMKERNEL_SIMKERNEL_H
