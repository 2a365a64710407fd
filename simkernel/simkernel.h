// The simulated kernel: an in-memory implementation of the PK_* calls that the
// library makes (kernel/pk_kernel.h), built as the library `pskernel`, plus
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
//
// Further details
// - A call that fails writes no output: out-parameters keep what the caller
//   put there. A null out-pointer is kBadArgument.
// - Attributes and definitions are not entities: PK_ENTITY_* calls and the
//   entity fixtures do not accept their tags.
// - Attribute classes are 5801 to 5807. A definition lists its owner classes
//   (positive tokens; none means no entity may own it) and 0 or more fields. Its name is
//   non-empty and unique in the session; a second create of an existing name
//   is kAttDefExists. A record that cannot be read (null record or name,
//   negative counts, null arrays for positive counts, null field names) or
//   that names an unknown field type or class is kBadRecord.
// - Definitions are found by exact, case-sensitive name in constant time.
// - A string field holds one string; the list fields hold any number of
//   values, and setting them with 0 values makes them set but empty.
// - PK_ATTRIB_set_ints and PK_ATTRIB_set_ustring replace the field's values;
//   a null string for set_ustring is kBadArgument.
// - Groups: PK_GROUP_create_from_entities takes a part (class 5006), any
//   group class and 0 or more entities of that part, which become its
//   members. PK_GROUP_ask_part of anything but a group is kBadTag.
// - PK_BODY_create_topology_2 takes n_topols >= 1 classes of which exactly one
//   is 5006 (the new body); each other topology becomes an entity of its class
//   belonging to the new body. Relations (n_relations >= 0) index the classes
//   array. The results get the new body and state 0. The body's type, as
//   PK_BODY_ask_type reports it, is the options' body_type when options with a
//   positive body_type were given, otherwise kBodyTypeDefault (also for every
//   body the fixtures create).
// - Returned arrays and strings: when their allocation fails (see
//   FailMemoryAllocAfter) the call reports kNoMemory and writes no output.
//   PK_MEMORY_alloc(0) returns a valid, unique block; PK_MEMORY_free(nullptr)
//   succeeds and frees nothing; a foreign free reports kBadArgument. Reset()
//   releases the blocks still live; a pointer handed out before Reset() must
//   not be freed afterwards.
// - The call log counts every PK_* call the caller makes, also failed and
//   injected ones; the kernel's own allocations for returned memory are not
//   PK_MEMORY_alloc calls in the log (but FailMemoryAllocAfter counts them).
// - Deleting a part deletes its groups and the entities that belong to it;
//   deleting an entity deletes its attributes and removes it from groups.
// - Fixture functions throw std::logic_error on misuse (unknown tag, a tag of
//   the wrong kind, a wrong field type or index, a duplicate name), so a test
//   that sets up a session wrongly fails loudly.
// - One thread at a time, like the real kernel.
#ifndef KTWI_SIMKERNEL_SIMKERNEL_H
#define KTWI_SIMKERNEL_SIMKERNEL_H

#include <cstddef>
#include <string>
#include <vector>

#include "pk_kernel.h"

// Fixture functions are exported from the pskernel library like the PK_* calls.
#define SIMKERNEL_API PK_API

namespace simkernel {

// Class tokens used by the fixtures.
constexpr int kClassBody = 5006;   // parts and bodies
constexpr int kClassGroup = 6005;  // groups of a part
constexpr int kClassFace = 5008;

// Attribute classes.
constexpr int kAttClassSingle = 5801;    // one attribute per entity and definition
constexpr int kAttClassMultiple = 5806;  // several allowed

// Body type of bodies created without a requested type.
constexpr int kBodyTypeDefault = 5604;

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
    unsigned flag = 0;                    // PK_ATTDEF_create_2: the record's flag byte
    unsigned long long reserved = 0;      // PK_ATTDEF_create_2: the record's reserved word
};

// What the last PK_BODY_create_topology_2 call received.
struct TopologyRequest {
    std::vector<int> classes;
    std::vector<int> parents;
    std::vector<int> children;
    std::vector<int> senses;
    bool hasOptions = false;
    int version = 0;   // options, when given
    int bodyType = 0;  // options, when given
    int body = 0;      // the body created; 0 when the call was refused
};

// ---- Session ----------------------------------------------------------------

SIMKERNEL_API void Reset();

// ---- Entities ---------------------------------------------------------------

SIMKERNEL_API int CreatePart();                                  // a body of class 5006
SIMKERNEL_API int CreateEntity(int classToken, int part = 0);    // any class
SIMKERNEL_API int CreateGroup(int part, int groupClass = 1000);  // class 6005, member of part
SIMKERNEL_API int EntityClass(int tag);                          // 0 for an unknown tag
SIMKERNEL_API bool EntityExists(int tag);
SIMKERNEL_API void DeleteEntity(int tag);           // and its attributes
SIMKERNEL_API std::vector<int> GroupsOf(int part);  // in creation order
SIMKERNEL_API int GroupClass(int group);
SIMKERNEL_API std::vector<int> Bodies();  // every body, in creation order
// The part an entity belongs to: the part of a group or of an entity created
// with one, 0 for a part itself or an entity created without one.
SIMKERNEL_API int EntityPart(int tag);
SIMKERNEL_API std::vector<int> GroupMembers(int group);  // in the order given
// The entities that belong to a part (its groups and other entities), in
// creation order.
SIMKERNEL_API std::vector<int> EntitiesOf(int part);

// ---- Definitions ------------------------------------------------------------

// Defines a definition directly (for example a legacy one the library never
// creates). Field names may be empty (an unnamed definition). Returns its tag.
SIMKERNEL_API int DefineAttDef(const std::string& name, int attClass,
                               const std::vector<int>& owners, const std::vector<int>& fieldTypes,
                               const std::vector<std::string>& fieldNames = {});
SIMKERNEL_API int FindAttDefTag(const std::string& name);  // 0 when absent
SIMKERNEL_API const AttDefInfo* AttDef(int tag);           // nullptr when unknown
SIMKERNEL_API const AttDefInfo* AttDefNamed(const std::string& name);
SIMKERNEL_API std::vector<std::string> AttDefNames();  // in creation order

// ---- Attributes -------------------------------------------------------------

// Attaches an attribute, bypassing the owner-class test but keeping the
// one-per-entity rule of class 5801 (throws std::logic_error on misuse).
SIMKERNEL_API int AttachAttribute(int entity, int attdef);
SIMKERNEL_API int AttachAttribute(int entity, const std::string& attdefName);
SIMKERNEL_API std::vector<int> AttributesOf(int entity, int attdef);  // in creation order
SIMKERNEL_API int AttributeOwner(int attrib);
SIMKERNEL_API int AttributeDefinition(int attrib);

// Setters replace the whole value list of a field (throw std::logic_error on a
// wrong type or field index). SetVectors serves all three vector types.
SIMKERNEL_API void SetInts(int attrib, int field, const std::vector<int>& values);
SIMKERNEL_API void SetDoubles(int attrib, int field, const std::vector<double>& values);
SIMKERNEL_API void SetVectors(int attrib, int field, const std::vector<PK_VECTOR_s>& values);
SIMKERNEL_API void SetString(int attrib, int field, const std::string& value);
SIMKERNEL_API void SetUString(int attrib, int field, const std::u16string& value);
SIMKERNEL_API void ClearField(int attrib, int field);  // back to "never set"

// Getters of what a field holds (for checking what the library wrote). An
// unset field reads as no values or an empty string; FieldIsSet tells apart.
SIMKERNEL_API std::vector<int> GetInts(int attrib, int field);
SIMKERNEL_API std::vector<double> GetDoubles(int attrib, int field);
SIMKERNEL_API std::vector<PK_VECTOR_s> GetVectors(int attrib, int field);
SIMKERNEL_API bool FieldIsSet(int attrib, int field);
SIMKERNEL_API std::string GetString(int attrib, int field);
SIMKERNEL_API std::u16string GetUString(int attrib, int field);

// ---- Kernel memory ----------------------------------------------------------

SIMKERNEL_API std::size_t LiveBlockCount();
SIMKERNEL_API std::size_t ForeignFreeCount();
SIMKERNEL_API bool IsKernelBlock(const void* pointer);  // a live block

// ---- Fault injection --------------------------------------------------------

// Makes calls of fn report status: the first `skip` calls run normally, then
// `times` calls fail (times < 0: every later call). Replaces an earlier
// injection for fn; status 0 removes it.
SIMKERNEL_API void InjectError(Fn fn, int status, int skip = 0, int times = -1);
// Makes PK_ATTDEF_find of this one name (exact) report status, after the
// injection of InjectError, if any. Several names may be injected; status 0
// removes the name's injection.
SIMKERNEL_API void InjectFindError(const std::string& name, int status);
// Makes string reads (ask_string, ask_ustring) that would succeed succeed
// without a string (null, status 0). Failing reads still fail.
SIMKERNEL_API void InjectNoString(bool on);
// Makes string reads (ask_string, ask_ustring) that hand out a string report
// `status` all the same, as a kernel may that fails part way; the string is
// still the caller's to release. 0 removes it.
SIMKERNEL_API void InjectStringReadStatus(int status);
// Makes list reads of attribute fields (ask_ints, ask_vectors) that hand out
// a list report `status` all the same, the count and the array written as
// on success; the array is still the caller's to release. 0 removes it.
SIMKERNEL_API void InjectListReadStatus(int status);
// Makes PK_MEMORY_alloc fail (kNoMemory) after `successes` more successful
// allocations, the kernel's own for returned memory included, and every
// allocation after that until cleared (negative: never).
SIMKERNEL_API void FailMemoryAllocAfter(int successes);
// Allocations of kernel memory attempted since Reset(), the kernel's own for
// returned memory and failed ones included (for sweeps over
// FailMemoryAllocAfter).
SIMKERNEL_API std::size_t AllocationAttempts();
SIMKERNEL_API void ClearFaults();

// ---- Call log ---------------------------------------------------------------

SIMKERNEL_API int CallCount(Fn fn);
// Clears the counters and the find log.
SIMKERNEL_API void ClearCallCounts();
// Names passed to PK_ATTDEF_find, in order, for every call with a name (an
// injected failure included), while the find log is on.
SIMKERNEL_API const std::vector<std::string>& FindLog();
// Turns the find log on or off (Reset() turns it on). Off, PK_ATTDEF_find
// keeps no name, so long runs (benchmarks, fuzzing) neither grow memory nor
// pay for a string per call.
SIMKERNEL_API void SetFindLogEnabled(bool on);

// The last record the create calls (either form) received, copied when it was
// readable; tag is the new definition, or 0 when the create was refused.
SIMKERNEL_API const AttDefInfo& LastCreateRecord();
// Whether every string and array of that record was a live kernel block.
SIMKERNEL_API bool LastCreateRecordInKernelMemory();
// The last PK_BODY_create_topology_2 request that was readable.
SIMKERNEL_API const TopologyRequest& LastTopologyRequest();

}  // namespace simkernel

#endif  // KTWI_SIMKERNEL_SIMKERNEL_H
