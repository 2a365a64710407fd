// PK_ATTDEF_*, PK_ENTITY_* and PK_ATTRIB_* calls of the simulated kernel.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "kernel_state.h"

using namespace simkernel;
using namespace simkernel::detail;

namespace {

// Whether p is a live kernel block of at least n bytes.
bool IsBlockOf(const void* p, std::size_t n) {
    // The lookup is by exact start address, so a pointer into the middle of a block does not
    // count, while a block larger than n does.
    const auto& blocks = St().blocks;
    auto it = blocks.find(p);
    return it != blocks.end() && it->second >= n;
}

// The parts of either record form.
struct Record {
    // The pointers are borrowed from the caller's record and are read only while the create call
    // runs.
    const char* name;
    int attClass;
    int nOwners;
    const int* owners;
    int nFields;
    const int* types;
    // True for the form with field names. When false, fieldNames is null and is not looked at.
    bool named;
    const char* const* fieldNames;
    unsigned flag;
    unsigned long long reserved;
};

PK_ERROR_code_t CreateAttDef(const Record& r, PK_ATTDEF_t* attdef) {
    if (attdef == nullptr) {
        return kBadArgument;
    }
    if (r.name == nullptr || r.nOwners < 0 || r.nFields < 0 ||
        (r.nOwners > 0 && r.owners == nullptr) || (r.nFields > 0 && r.types == nullptr) ||
        (r.named && r.nFields > 0 && r.fieldNames == nullptr)) {
        return kBadRecord;
    }
    for (int i = 0; r.named && i < r.nFields; ++i) {
        if (r.fieldNames[i] == nullptr) {
            return kBadRecord;
        }
    }

    // Keep what was received, for tests to compare with what was meant.
    State& s = St();
    AttDefInfo info;
    info.name = r.name;
    info.attClass = r.attClass;
    info.owners.assign(r.owners, r.owners + r.nOwners);
    info.fieldTypes.assign(r.types, r.types + r.nFields);
    if (r.named) {
        info.fieldNames.assign(r.fieldNames, r.fieldNames + r.nFields);
    }
    info.named = r.named;
    info.flag = r.flag;
    info.reserved = r.reserved;
    bool inKernelMemory = IsBlockOf(r.name, info.name.size() + 1) &&
                          (r.nOwners == 0 || IsBlockOf(r.owners, r.nOwners * sizeof(int))) &&
                          (r.nFields == 0 || IsBlockOf(r.types, r.nFields * sizeof(int)));
    if (r.named && r.nFields > 0) {
        inKernelMemory = inKernelMemory && IsBlockOf(r.fieldNames, r.nFields * sizeof(char*));
        for (int i = 0; i < r.nFields; ++i) {
            inKernelMemory =
                inKernelMemory && IsBlockOf(r.fieldNames[i], std::strlen(r.fieldNames[i]) + 1);
        }
    }
    s.lastCreate = info;
    s.lastCreateInKernelMemory = inKernelMemory;

    if (info.name.empty() || !IsAttClass(info.attClass)) {
        return kBadRecord;
    }
    for (int owner : info.owners) {
        if (owner <= 0) {
            return kBadRecord;
        }
    }
    for (int type : info.fieldTypes) {
        if (!IsFieldType(type)) {
            return kBadRecord;
        }
    }
    if (s.attdefByName.count(info.name) != 0) {
        return kAttDefExists;
    }

    const int tag = AddAttDef(std::move(info));
    if (tag == 0) {
        return kNoMemory;
    }
    s.lastCreate.tag = tag;
    *attdef = tag;
    return 0;
}

// The attribute and field addressed by a read or a set, checked against the
// field's type.
PK_ERROR_code_t ResolveField(PK_ATTRIB_t attrib, int field, bool (*typeOk)(int), Field** out) {
    Attribute* a = FindAttribute(attrib);
    if (a == nullptr) {
        return kBadTag;
    }
    const AttDefInfo* def = FindAttDef(a->attdef);
    if (def == nullptr) {
        return kBadTag;
    }
    if (field < 0 || static_cast<std::size_t>(field) >= def->fieldTypes.size()) {
        return kBadField;
    }
    if (!typeOk(def->fieldTypes[field])) {
        return kWrongFieldType;
    }
    *out = &a->fields[field];
    return 0;
}

template <class T>
PK_ERROR_code_t NthValue(const std::vector<T>& values, int n, T* value) {
    if (n < 0 || static_cast<std::size_t>(n) >= values.size()) {
        return kBadIndex;
    }
    *value = values[n];
    return 0;
}

// Hands out a copy of the values in kernel memory; none gives count 0 and a
// null array.
template <class T, class Out>
PK_ERROR_code_t ListOut(const std::vector<T>& values, int* n, Out** array) {
    if (values.empty()) {
        *n = 0;
        *array = nullptr;
        return 0;
    }
    if (values.size() > static_cast<std::size_t>(INT_MAX)) {
        return kNoMemory;
    }
    void* p = Allocate(values.size() * sizeof(T));
    if (p == nullptr) {
        return kNoMemory;
    }
    std::memcpy(p, values.data(), values.size() * sizeof(T));
    *n = static_cast<int>(values.size());
    *array = static_cast<Out*>(p);
    return 0;
}

// A field's list as ListOut hands it out; a list handed out reports the
// injected list-read status, if any.
template <class T, class Out>
PK_ERROR_code_t FieldListOut(const std::vector<T>& values, int* n, Out** array) {
    // The injected status replaces success only after the outputs are filled, so the caller can
    // receive an error together with a live array. An empty list still returns 0. The status is
    // tested before *array because a failed ListOut leaves *array unwritten.
    const PK_ERROR_code_t status = ListOut(values, n, array);
    return status == 0 && *array != nullptr ? St().listStatus : status;
}

// Hands out a zero-terminated copy of a string field; a field never set gives
// a null string.
template <class String, class Char>
PK_ERROR_code_t StringOut(const Field& f, const String& text, Char** out) {
    if (!f.set || St().noString) {
        *out = nullptr;
        return 0;
    }
    static_assert(sizeof(typename String::value_type) == sizeof(Char));
    void* p = Allocate((text.size() + 1) * sizeof(Char));
    if (p == nullptr) {
        return kNoMemory;
    }
    std::memcpy(p, text.data(), text.size() * sizeof(Char));
    static_cast<Char*>(p)[text.size()] = 0;
    *out = static_cast<Char*>(p);
    return St().stringStatus;
}

// One read of a field: counted, refused without its out-pointers, checked
// for the field's type, then `read` on the field's values.
template <class Read>
PK_ERROR_code_t FieldRead(Fn fn, PK_ATTRIB_t attrib, int field, bool (*typeOk)(int),
                          bool outputsGiven, Read read) {
    return RunCall(fn, [&]() -> PK_ERROR_code_t {
        if (!outputsGiven) {
            return kBadArgument;
        }
        Field* f = nullptr;
        if (PK_ERROR_code_t st = ResolveField(attrib, field, typeOk, &f)) {
            return st;
        }
        return read(*f);
    });
}

}  // namespace

extern "C" {

PK_ERROR_code_t PK_ATTDEF_find(const char* name, PK_ATTDEF_t* attdef) {
    // The name is logged even when the call then fails by injection.
    try {
        if (name != nullptr && St().findLogEnabled) {
            St().findLog.emplace_back(name);
        }
    } catch (...) {
        return kNoMemory;
    }
    return RunCall(Fn::ATTDEF_find, [&]() -> PK_ERROR_code_t {
        if (name == nullptr) {
            return kBadArgument;
        }
        const State& s = St();
        const std::string_view key(name);
        if (!s.findFaults.empty()) {
            auto fault = s.findFaults.find(std::string(key));
            if (fault != s.findFaults.end()) {
                return fault->second;
            }
        }
        if (attdef == nullptr) {
            return kBadArgument;
        }
        auto it = s.attdefByName.find(key);
        *attdef = it == s.attdefByName.end() ? 0 : it->second;
        return 0;
    });
}

PK_ERROR_code_t PK_ATTDEF_create(const PK_ATTDEF_record_s* record, PK_ATTDEF_t* attdef) {
    return RunCall(Fn::ATTDEF_create, [&]() -> PK_ERROR_code_t {
        if (attdef == nullptr) {
            return kBadArgument;
        }
        if (record == nullptr) {
            return kBadRecord;
        }
        const Record r{record->name,
                       record->attdef_class,
                       record->n_owner_types,
                       record->owner_types,
                       record->n_fields,
                       record->field_types,
                       false,
                       nullptr,
                       0,
                       0};
        return CreateAttDef(r, attdef);
    });
}

PK_ERROR_code_t PK_ATTDEF_create_2(const PK_ATTDEF_named_record_s* record, PK_ATTDEF_t* attdef) {
    return RunCall(Fn::ATTDEF_create_2, [&]() -> PK_ERROR_code_t {
        if (attdef == nullptr) {
            return kBadArgument;
        }
        if (record == nullptr) {
            return kBadRecord;
        }
        const Record r{record->name,
                       record->attdef_class,
                       record->n_owner_types,
                       record->owner_types,
                       record->n_fields,
                       record->field_types,
                       true,
                       record->field_names,
                       record->flag,
                       record->reserved};
        return CreateAttDef(r, attdef);
    });
}

PK_ERROR_code_t PK_ENTITY_ask_first_attrib(PK_ENTITY_t entity, PK_ATTDEF_t attdef,
                                           PK_ATTRIB_t* attrib) {
    return RunCall(Fn::ENTITY_ask_first_attrib, [&]() -> PK_ERROR_code_t {
        if (attrib == nullptr) {
            return kBadArgument;
        }
        const Entity* e = FindEntity(entity);
        if (e == nullptr || FindAttDef(attdef) == nullptr) {
            return kBadTag;
        }
        for (int a : e->attribs) {
            if (FindAttribute(a)->attdef == attdef) {
                *attrib = a;
                return 0;
            }
        }
        *attrib = 0;
        return 0;
    });
}

PK_ERROR_code_t PK_ENTITY_ask_attribs(PK_ENTITY_t entity, PK_ATTDEF_t attdef, int* n_attribs,
                                      PK_ATTRIB_t** attribs) {
    return RunCall(Fn::ENTITY_ask_attribs, [&]() -> PK_ERROR_code_t {
        if (n_attribs == nullptr || attribs == nullptr) {
            return kBadArgument;
        }
        const Entity* e = FindEntity(entity);
        if (e == nullptr || FindAttDef(attdef) == nullptr) {
            return kBadTag;
        }
        std::vector<int> found;
        for (int a : e->attribs) {
            if (FindAttribute(a)->attdef == attdef) {
                found.push_back(a);
            }
        }
        return ListOut(found, n_attribs, attribs);
    });
}

PK_ERROR_code_t PK_ENTITY_may_own_attdef(PK_ENTITY_t entity, PK_ATTDEF_t attdef,
                                         PK_LOGICAL_t* may_own) {
    return RunCall(Fn::ENTITY_may_own_attdef, [&]() -> PK_ERROR_code_t {
        if (may_own == nullptr) {
            return kBadArgument;
        }
        const Entity* e = FindEntity(entity);
        const AttDefInfo* def = FindAttDef(attdef);
        if (e == nullptr || def == nullptr) {
            return kBadTag;
        }
        *may_own = MayOwn(*def, e->classToken) ? PK_LOGICAL_true : PK_LOGICAL_false;
        return 0;
    });
}

PK_ERROR_code_t PK_ATTRIB_ask_nth_int(PK_ATTRIB_t attrib, int field, int n, int* value) {
    // The lambda dereferences value only after FieldRead has seen that it is not null.
    // Single-value reads like this one do not report the injected list-read status.
    return FieldRead(Fn::ATTRIB_ask_nth_int, attrib, field, IsInt, value != nullptr,
                     [&](const Field& f) { return NthValue(f.ints, n, value); });
}

PK_ERROR_code_t PK_ATTRIB_ask_nth_double(PK_ATTRIB_t attrib, int field, int n, double* value) {
    return FieldRead(Fn::ATTRIB_ask_nth_double, attrib, field, IsReal, value != nullptr,
                     [&](const Field& f) { return NthValue(f.reals, n, value); });
}

PK_ERROR_code_t PK_ATTRIB_ask_nth_vector(PK_ATTRIB_t attrib, int field, int n, PK_VECTOR_s* value) {
    return FieldRead(Fn::ATTRIB_ask_nth_vector, attrib, field, IsVectorType, value != nullptr,
                     [&](const Field& f) { return NthValue(f.vectors, n, value); });
}

PK_ERROR_code_t PK_ATTRIB_ask_ints(PK_ATTRIB_t attrib, int field, int* n_ints, int** ints) {
    return FieldRead(Fn::ATTRIB_ask_ints, attrib, field, IsInt,
                     n_ints != nullptr && ints != nullptr,
                     [&](const Field& f) { return FieldListOut(f.ints, n_ints, ints); });
}

PK_ERROR_code_t PK_ATTRIB_ask_vectors(PK_ATTRIB_t attrib, int field, int* n_vectors,
                                      PK_VECTOR_s** vectors) {
    return FieldRead(Fn::ATTRIB_ask_vectors, attrib, field, IsVectorType,
                     n_vectors != nullptr && vectors != nullptr,
                     [&](const Field& f) { return FieldListOut(f.vectors, n_vectors, vectors); });
}

PK_ERROR_code_t PK_ATTRIB_ask_string(PK_ATTRIB_t attrib, int field, char** string) {
    return FieldRead(Fn::ATTRIB_ask_string, attrib, field, IsString, string != nullptr,
                     [&](const Field& f) { return StringOut(f, f.text, string); });
}

PK_ERROR_code_t PK_ATTRIB_ask_ustring(PK_ATTRIB_t attrib, int field, PK_UCHAR_t** ustring) {
    return FieldRead(Fn::ATTRIB_ask_ustring, attrib, field, IsUString, ustring != nullptr,
                     [&](const Field& f) { return StringOut(f, f.utext, ustring); });
}

PK_ERROR_code_t PK_ATTRIB_create_empty(PK_ENTITY_t owner, PK_ATTDEF_t attdef, PK_ATTRIB_t* attrib) {
    return RunCall(Fn::ATTRIB_create_empty, [&]() -> PK_ERROR_code_t {
        if (attrib == nullptr) {
            return kBadArgument;
        }
        const Entity* e = FindEntity(owner);
        const AttDefInfo* def = FindAttDef(attdef);
        if (e == nullptr || def == nullptr) {
            return kBadTag;
        }
        if (!MayOwn(*def, e->classToken)) {
            return kNotOwnerClass;
        }
        if (def->attClass == kAttClassSingle && HasAttribute(*e, attdef)) {
            return kDuplicateAttribute;
        }
        const int tag = AddAttribute(owner, *def);
        if (tag == 0) {
            return kNoMemory;
        }
        *attrib = tag;
        return 0;
    });
}

PK_ERROR_code_t PK_ATTRIB_set_ints(PK_ATTRIB_t attrib, int field, int n_ints, const int* ints) {
    return RunCall(Fn::ATTRIB_set_ints, [&]() -> PK_ERROR_code_t {
        Field* f = nullptr;
        if (PK_ERROR_code_t st = ResolveField(attrib, field, IsInt, &f)) {
            return st;
        }
        if (n_ints < 0 || (n_ints > 0 && ints == nullptr)) {
            return kBadArgument;
        }
        std::vector<int> values(ints, ints + n_ints);
        f->ints.swap(values);
        f->set = true;
        return 0;
    });
}

PK_ERROR_code_t PK_ATTRIB_set_ustring(PK_ATTRIB_t attrib, int field, const PK_UCHAR_t* ustring) {
    return RunCall(Fn::ATTRIB_set_ustring, [&]() -> PK_ERROR_code_t {
        Field* f = nullptr;
        if (PK_ERROR_code_t st = ResolveField(attrib, field, IsUString, &f)) {
            return st;
        }
        if (ustring == nullptr) {
            return kBadArgument;
        }
        std::u16string text;
        for (const PK_UCHAR_t* c = ustring; *c != 0; ++c) {
            text.push_back(static_cast<char16_t>(*c));
        }
        f->utext.swap(text);
        f->set = true;
        return 0;
    });
}

}  // extern "C"
