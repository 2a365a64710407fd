// The in-memory session of the simulated kernel, shared by the PK_* calls and
// the fixtures. Internal to the pskernel library.
#ifndef KTWI_SIMKERNEL_KERNEL_STATE_H
#define KTWI_SIMKERNEL_KERNEL_STATE_H

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "simkernel.h"

namespace simkernel::detail {

// The values of one field of an attribute; only the member of the field's
// type is used.
struct Field {
    bool set = false;
    std::vector<int> ints;
    std::vector<double> reals;
    std::vector<PK_VECTOR_s> vectors;
    std::string text;
    std::u16string utext;
};

struct Attribute {
    int owner = 0;
    int attdef = 0;
    std::vector<Field> fields;  // one per field of the definition
};

struct Entity {
    int classToken = 0;
    int part = 0;              // owning part, 0 for none
    int groupClass = 0;        // groups
    int bodyType = 0;          // bodies
    std::vector<int> members;  // groups
    std::vector<int> groups;   // bodies: their groups, in creation order
    std::vector<int> attribs;  // in creation order
};

struct Fault {
    bool active = false;
    int status = 0;
    int skip = 0;
    int times = -1;
};

constexpr std::size_t kFnCount = static_cast<std::size_t>(Fn::Count);

struct State {
    // Ordered by tag, which is creation order.
    std::map<int, Entity> entities;
    std::map<int, AttDefInfo> attdefs;
    // Keys view the names held in attdefs (whose nodes never move), so a
    // look-up by name allocates nothing.
    std::unordered_map<std::string_view, int> attdefByName;
    std::map<int, Attribute> attribs;

    std::unordered_map<const void*, std::size_t> blocks;  // live kernel blocks and sizes
    std::size_t foreignFrees = 0;

    std::array<Fault, kFnCount> faults{};
    std::unordered_map<std::string, int> findFaults;
    bool noString = false;
    int stringStatus = 0;  // reported by string reads that hand out their string
    int listStatus = 0;    // reported by field list reads that hand out their list
    long long allocsBeforeFailure = -1;
    std::size_t allocAttempts = 0;

    std::array<int, kFnCount> calls{};
    std::vector<std::string> findLog;
    bool findLogEnabled = true;
    AttDefInfo lastCreate;
    bool lastCreateInKernelMemory = false;
    TopologyRequest lastTopology;
};

State& St();

// A new tag, unique for the life of the process; 0 once the tags run out.
int NewTag();

// Counts a call of fn and tells whether an injected error applies to it.
bool CountAndInject(Fn fn, int* status);

// Kernel memory. Allocate returns nullptr when allocation fails (injected or
// real); n of 0 gives a unique block.
void* Allocate(std::size_t n);
bool Release(const void* p);  // false for a pointer that is not a live block

// Looks-ups that return nullptr for an unknown tag.
Entity* FindEntity(int tag);
AttDefInfo* FindAttDef(int tag);
Attribute* FindAttribute(int tag);

bool IsFieldType(int token);
// Field-type tests, one per kind of value a field holds.
bool IsVectorType(int token);
bool IsInt(int token);
bool IsReal(int token);
bool IsString(int token);
bool IsUString(int token);
bool IsAttClass(int token);
bool MayOwn(const AttDefInfo& def, int classToken);

// Creates entities and attributes in the session (no checks beyond the
// tag counter; 0 when tags ran out).
int AddEntity(int classToken, int part);
int AddGroup(int part, int groupClass, std::vector<int> members);
int AddAttribute(int owner, const AttDefInfo& def);
int AddAttDef(AttDefInfo def);

// Whether an entity already carries an attribute of the definition.
bool HasAttribute(const Entity& entity, int attdef);

void DeleteEntityAndContents(int tag);
void ResetSession();

// Ends a kernel session the host client started (its marks dropped, FSTOP
// called) and forgets the host functions (host_client.cpp).
void ResetHostClient();

// Runs the body of a PK_* call: counts it, answers an injected error at once,
// and turns any exception (exhausted memory) into kNoMemory, since nothing
// may leave a C call.
template <class Body>
PK_ERROR_code_t RunCall(Fn fn, Body&& body) noexcept {
    try {
        int status = 0;
        if (CountAndInject(fn, &status)) {
            return status;
        }
        return body();
    } catch (...) {
        return kNoMemory;
    }
}

}  // namespace simkernel::detail

#endif  // KTWI_SIMKERNEL_KERNEL_STATE_H
