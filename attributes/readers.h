// Generic readers: each reads one field of the first attribute of a
// definition on an entity, with a fixed rule for what its out-parameters hold
// when it answers false. Also the copies of kernel strings into library
// memory, and the accessor frame that every single-value accessor runs.
//
// Every reader takes (handle, entity, field, outputs...) so that one accessor
// mechanism serves all of them; readers that only ever read field 0 are given
// field 0 by their accessor tables.
#ifndef KTWI_ATTRIBUTES_READERS_H
#define KTWI_ATTRIBUTES_READERS_H

#include <string>

#include "attributes/attdef.h"
#include "exports/ps_export.h"
#include "kernel/pk_kernel.h"

namespace ktwi {

// The library's wide-string object (note composition).
using WideString = std::basic_string<PsWideChar>;

// Reader core: the first attribute of the handle's definition on the entity,
// or 0 when the handle is 0 or the entity carries none. The kernel's status
// is not consulted.
PK_ATTRIB_t FirstAttribute(const AttDefHandle& handle, int entity);

// What a record reader found on a group. A record that is not there (no
// definition, or a group that carries none) is no error: the callers give
// such a reference no value. A record that is there but cannot be read is
// one, and no caller may take a preset for its value.
enum class RecordState {
    kAbsent,  // handle 0, or the group carries no record of the definition
    kFailed,  // the first-attribute query or the read of the record failed
    kRead,    // the record was read
};

struct RecordRead {
    RecordState state = RecordState::kAbsent;

    explicit operator bool() const { return state == RecordState::kRead; }
    bool Failed() const { return state == RecordState::kFailed; }
};

// The group's first attribute of the handle's definition into `attrib`:
// kRead when there is one, kAbsent when the handle is 0 or the group carries
// none, kFailed when the first-attribute query reports an error: the reader
// core of records that other records refer to (zone modifiers, modified
// datums, tolerance rows), where an error must not pass for a missing record.
RecordState FindRecord(const AttDefHandle& handle, int group, PK_ATTRIB_t& attrib);

// The reads of the generic readers on an attribute already found (a record
// of a family stored under generations of definitions, found by
// GenerationLookup): element 0 straight into the caller's variable; a list
// as the list readers hand it over; a 16-bit string as ReadAttUString copies
// it (the pointer is not preset here).
bool ReadIntOf(PK_ATTRIB_t attrib, int field, int& value);
bool ReadRealOf(PK_ATTRIB_t attrib, int field, double& value);
bool ReadIntsOf(PK_ATTRIB_t attrib, int field, int& count, int*& values);
bool ReadUStringOf(PK_ATTRIB_t attrib, int field, PsWideChar*& text);

// Single values, read straight into the caller's variable (element 0).
bool ReadAttInt(const AttDefHandle& handle, int entity, int field, int& value);
bool ReadAttReal(const AttDefHandle& handle, int entity, int field, double& value);
bool ReadAttVector(const AttDefHandle& handle, int entity, int field, PK_VECTOR_s& value);

// Lists: the kernel's array handed over uncopied (released by the caller with
// PK_MEMORY_free) by a read that succeeds. A read that reports an error
// writes nothing; an array the kernel handed back with it is released.
bool ReadAttInts(const AttDefHandle& handle, int entity, int field, int& count, int*& values);
bool ReadAttVectors(const AttDefHandle& handle, int entity, int field, int& count,
                    PK_VECTOR_s*& values);

// 8-bit string: the kernel's string handed over when one comes back from a
// read that succeeds; one that comes with an error is released, and the
// caller's pointer is left alone.
bool ReadAttString(const AttDefHandle& handle, int entity, int field, char*& text);

// 16-bit strings: library copies (released with ReleaseMemoryOf). The pointer
// is set to null first. An empty stored string gives null and false; so does
// a read that reports an error, whatever string it handed out: the caller
// holds a string exactly when the result is true.
bool ReadAttUString(const AttDefHandle& handle, int entity, int field, PsWideChar*& text);

// Integer conversions. ReadAttFirstInt takes the first element of a list
// read that succeeds (true when its release reports 0); an empty list, or a
// read that reports an error, leaves the caller's integer alone and gives
// false, an array handed back with the error being released.
bool ReadAttFirstInt(const AttDefHandle& handle, int entity, int field, int& value);
bool ReadAttIntOrZero(const AttDefHandle& handle, int entity, int field, int& value);
// Writes true when the read succeeds and the stored integer is 1; otherwise
// (a failed read included) the caller's value stays.
bool ReadAttIsOne(const AttDefHandle& handle, int entity, int field, bool& value);
// Write (stored != 0), respectively (stored == 0), when the read succeeds;
// otherwise the caller's value stays.
bool ReadAttNonZero(const AttDefHandle& handle, int entity, int field, bool& value);
bool ReadAttIsZero(const AttDefHandle& handle, int entity, int field, bool& value);

// Library copy of a zero-terminated 16-bit string; null for a null or empty
// one. Throws std::bad_alloc when the library's memory is exhausted.
PsWideChar* DupWideString(const PK_UCHAR_t* text);
PsWideChar* DupWideStringOf(const WideString& text);

// Releases a library copy (the counterpart of DupWideString).
void FreeWideString(PsWideChar* text) noexcept;

// A kernel array or string the library only reads: released with
// PK_MEMORY_free when it goes out of scope, also when an exception passes.
template <typename T>
struct KernelArray {
    int count = 0;
    T* data = nullptr;

    KernelArray() = default;
    KernelArray(const KernelArray&) = delete;
    KernelArray& operator=(const KernelArray&) = delete;
    ~KernelArray() { Release(); }

    void Release() noexcept {
        if (data != nullptr) {
            PK_MEMORY_free(data);
        }
        data = nullptr;
        count = 0;
    }
    bool Contains(int index) const { return data != nullptr && index >= 0 && index < count; }
    T At(int index) const { return Contains(index) ? data[index] : T(); }
    // The elements there are: 0 without an array, or for a count below 1.
    int Length() const { return data != nullptr && count > 0 ? count : 0; }
};

// A list field of an attribute into an empty `list`: true when the kernel
// reports success. A list handed back with an error is released at once, so
// after a false result the list holds nothing.
inline bool ReadList(PK_ATTRIB_t attrib, int field, KernelArray<int>& list) {
    if (PK_ATTRIB_ask_ints(attrib, field, &list.count, &list.data) == 0) {
        return true;
    }
    list.Release();
    return false;
}
inline bool ReadList(PK_ATTRIB_t attrib, int field, KernelArray<PK_VECTOR_s>& list) {
    if (PK_ATTRIB_ask_vectors(attrib, field, &list.count, &list.data) == 0) {
        return true;
    }
    list.Release();
    return false;
}

// The reader of a record that another record refers to: the group's record
// of the handle's definition (FindRecord), then `read(attrib)` on it. Absent
// or failed as FindRecord finds it; otherwise read, or failed when `read`
// gives false.
template <typename Read>
RecordRead ReadRecord(const AttDefHandle& handle, int group, Read&& read) {
    PK_ATTRIB_t attrib = 0;
    const RecordState found = FindRecord(handle, group, attrib);
    if (found != RecordState::kRead) {
        return {found};
    }
    return {read(attrib) ? RecordState::kRead : RecordState::kFailed};
}

// ---- Accessor frame -----------------------------------------------------------

// A reader of the uniform shape above.
template <typename... Outs>
using FieldReader = bool (*)(const AttDefHandle&, int, int, Outs&...);

// The frame of a single-field accessor: fill the definition handle, run the
// reader.
template <typename... Outs>
bool ReadField(const AttDefRow& definition, int field, FieldReader<Outs...> reader, int entity,
               Outs&... outs) {
    AttDefHandle handle;
    EnsureAttDef(definition, handle);
    return reader(handle, entity, field, outs...);
}

// The frame of an accessor that turns a stored integer into a flag: the local
// starts at the default, and the flag (local == 1) is written on every path.
bool ReadFlagField(const AttDefRow& definition, int field, int defaultValue, int entity,
                   bool& flag);

}  // namespace ktwi

#endif  // KTWI_ATTRIBUTES_READERS_H
