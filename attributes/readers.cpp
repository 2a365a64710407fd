#include "attributes/readers.h"

#include <cstring>

namespace ktwi {
namespace {

// Releases a kernel string or array when it goes out of scope.
template <typename T>
struct KernelBlock {
    T* pointer = nullptr;
    KernelBlock() = default;
    KernelBlock(const KernelBlock&) = delete;
    KernelBlock& operator=(const KernelBlock&) = delete;
    ~KernelBlock() {
        if (pointer != nullptr) {
            PK_MEMORY_free(pointer);
        }
    }
};

template <typename Char>
PsWideChar* CopyWide(const Char* text) {
    if (text == nullptr || text[0] == 0) {
        return nullptr;
    }
    std::size_t n = 0;
    while (text[n] != 0) {
        ++n;
    }
    PsWideChar* copy = new PsWideChar[n + 1];
    static_assert(sizeof(Char) == sizeof(PsWideChar), "16-bit characters on both sides");
    std::memcpy(copy, text, (n + 1) * sizeof(PsWideChar));  // the terminator included
    return copy;
}

// Reads an integer into a local that starts at `preset` and, when the entity
// carries the attribute, hands the local to `store` whatever the read reported.
template <typename Store>
bool ReadConverted(const AttDefHandle& handle, int entity, int field, int preset, Store store) {
    const PK_ATTRIB_t attrib = FirstAttribute(handle, entity);
    if (attrib == 0) {
        return false;
    }
    int local = preset;
    const bool ok = PK_ATTRIB_ask_nth_int(attrib, field, 0, &local) == 0;
    store(local);
    return ok;
}

}  // namespace

PK_ATTRIB_t FirstAttribute(const AttDefHandle& handle, int entity) {
    if (handle.tag == 0) {
        return 0;
    }
    PK_ATTRIB_t attrib = 0;
    PK_ENTITY_ask_first_attrib(entity, handle.tag, &attrib);
    return attrib;
}

RecordState FindRecord(const AttDefHandle& handle, int group, PK_ATTRIB_t& attrib) {
    attrib = 0;
    if (handle.tag == 0) {
        return RecordState::kAbsent;
    }
    PK_ATTRIB_t found = 0;
    if (PK_ENTITY_ask_first_attrib(group, handle.tag, &found) != 0) {
        return RecordState::kFailed;
    }
    attrib = found;
    return found != 0 ? RecordState::kRead : RecordState::kAbsent;
}

namespace {

// A list read into locals preset to none: handed to the caller when the read
// succeeds; released when it reports an error, so that only what the kernel
// handed back is released and the caller's outputs stay as they were.
template <typename T>
bool ReadListOf(PK_ATTRIB_t attrib, int field, int& count, T*& values) {
    KernelArray<T> local;
    if (!ReadList(attrib, field, local)) {
        return false;
    }
    count = local.count;
    values = local.data;
    local.data = nullptr;  // the caller's from here on
    local.count = 0;
    return true;
}

}  // namespace

bool ReadIntOf(PK_ATTRIB_t attrib, int field, int& value) {
    return PK_ATTRIB_ask_nth_int(attrib, field, 0, &value) == 0;
}

bool ReadRealOf(PK_ATTRIB_t attrib, int field, double& value) {
    return PK_ATTRIB_ask_nth_double(attrib, field, 0, &value) == 0;
}

bool ReadIntsOf(PK_ATTRIB_t attrib, int field, int& count, int*& values) {
    return ReadListOf(attrib, field, count, values);
}

bool ReadUStringOf(PK_ATTRIB_t attrib, int field, PsWideChar*& text) {
    // A string handed out with an error is released uncopied: the caller
    // gets a string exactly when the result is true.
    KernelBlock<PK_UCHAR_t> kernelText;
    const PK_ERROR_code_t status = PK_ATTRIB_ask_ustring(attrib, field, &kernelText.pointer);
    if (status != 0 || kernelText.pointer == nullptr) {
        return false;
    }
    text = DupWideString(kernelText.pointer);
    return text != nullptr;
}

bool ReadAttInt(const AttDefHandle& handle, int entity, int field, int& value) {
    const PK_ATTRIB_t attrib = FirstAttribute(handle, entity);
    return attrib != 0 && ReadIntOf(attrib, field, value);
}

bool ReadAttReal(const AttDefHandle& handle, int entity, int field, double& value) {
    const PK_ATTRIB_t attrib = FirstAttribute(handle, entity);
    return attrib != 0 && ReadRealOf(attrib, field, value);
}

bool ReadAttVector(const AttDefHandle& handle, int entity, int field, PK_VECTOR_s& value) {
    const PK_ATTRIB_t attrib = FirstAttribute(handle, entity);
    return attrib != 0 && PK_ATTRIB_ask_nth_vector(attrib, field, 0, &value) == 0;
}

bool ReadAttInts(const AttDefHandle& handle, int entity, int field, int& count, int*& values) {
    const PK_ATTRIB_t attrib = FirstAttribute(handle, entity);
    return attrib != 0 && ReadIntsOf(attrib, field, count, values);
}

bool ReadAttVectors(const AttDefHandle& handle, int entity, int field, int& count,
                    PK_VECTOR_s*& values) {
    const PK_ATTRIB_t attrib = FirstAttribute(handle, entity);
    return attrib != 0 && ReadListOf(attrib, field, count, values);
}

bool ReadAttString(const AttDefHandle& handle, int entity, int field, char*& text) {
    const PK_ATTRIB_t attrib = FirstAttribute(handle, entity);
    if (attrib == 0) {
        return false;
    }
    // A string handed out with an error is released, never taken for the
    // stored text.
    KernelBlock<char> local;
    if (PK_ATTRIB_ask_string(attrib, field, &local.pointer) != 0 || local.pointer == nullptr) {
        return false;
    }
    text = local.pointer;
    local.pointer = nullptr;  // the caller's from here on
    return true;
}

bool ReadAttUString(const AttDefHandle& handle, int entity, int field, PsWideChar*& text) {
    text = nullptr;
    const PK_ATTRIB_t attrib = FirstAttribute(handle, entity);
    return attrib != 0 && ReadUStringOf(attrib, field, text);
}

bool ReadAttFirstInt(const AttDefHandle& handle, int entity, int field, int& value) {
    const PK_ATTRIB_t attrib = FirstAttribute(handle, entity);
    if (attrib == 0) {
        return false;
    }
    // Only a read that succeeded gives a value; what a failing read handed
    // back is released uncounted.
    KernelArray<int> list;
    if (!ReadList(attrib, field, list) || !list.Contains(0)) {
        return false;
    }
    value = list.data[0];
    int* const values = list.data;
    list.data = nullptr;
    return PK_MEMORY_free(values) == 0;
}

bool ReadAttIntOrZero(const AttDefHandle& handle, int entity, int field, int& value) {
    return ReadConverted(handle, entity, field, 0, [&](int local) { value = local; });
}

bool ReadAttIsOne(const AttDefHandle& handle, int entity, int field, bool& value) {
    // Only a stored 1 counts: after a failed read the local still holds its
    // preset 1, which is no stored value.
    int local = 1;
    if (!ReadAttInt(handle, entity, field, local)) {
        return false;
    }
    if (local == 1) {
        value = true;
    }
    return true;
}

// The flag conversions write only what they read: a failed read leaves the
// caller's flag, so the local's preset 0 is never taken for a stored 0.
bool ReadAttNonZero(const AttDefHandle& handle, int entity, int field, bool& value) {
    int local = 0;
    if (!ReadAttInt(handle, entity, field, local)) {
        return false;
    }
    value = local != 0;
    return true;
}

bool ReadAttIsZero(const AttDefHandle& handle, int entity, int field, bool& value) {
    int local = 0;
    if (!ReadAttInt(handle, entity, field, local)) {
        return false;
    }
    value = local == 0;
    return true;
}

PsWideChar* DupWideString(const PK_UCHAR_t* text) {
    return CopyWide(text);
}

PsWideChar* DupWideStringOf(const WideString& text) {
    if (text.empty()) {
        return nullptr;
    }
    PsWideChar* copy = new PsWideChar[text.size() + 1];
    text.copy(copy, text.size());
    copy[text.size()] = 0;
    return copy;
}

void FreeWideString(PsWideChar* text) noexcept {
    delete[] text;
}

bool ReadFlagField(const AttDefRow& definition, int field, int defaultValue, int entity,
                   bool& flag) {
    int local = defaultValue;
    AttDefHandle handle;
    EnsureAttDef(definition, handle);
    const bool ok = ReadAttInt(handle, entity, field, local);
    flag = local == 1;
    return ok;
}

}  // namespace ktwi
