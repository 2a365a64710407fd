#include "attributes/attdef.h"

#include <cstring>
#include <vector>

namespace ktwi {
namespace {

std::unique_ptr<char[]> CopyText(const char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    const std::size_t n = std::strlen(text);
    std::unique_ptr<char[]> copy(new char[n + 1]);
    std::memcpy(copy.get(), text, n + 1);
    return copy;
}

// The number of elements a descriptor owns of a count and its array: none
// when the count is not positive or no array comes with it, so a descriptor
// never claims elements it cannot hand over.
int OwnedCount(int count, const void* values) {
    return count > 0 && values != nullptr ? count : 0;
}

std::unique_ptr<int[]> CopyInts(int count, const int* values) {
    if (OwnedCount(count, values) == 0) {
        return nullptr;
    }
    std::unique_ptr<int[]> copy(new int[count]);
    for (int i = 0; i < count; ++i) {
        copy[i] = values[i];
    }
    return copy;
}

// Kernel memory of one create call, released in the order the record was
// built in: name, owner array, field-type array, field names, name array.
class KernelRecordMemory {
  public:
    KernelRecordMemory() = default;
    KernelRecordMemory(const KernelRecordMemory&) = delete;
    KernelRecordMemory& operator=(const KernelRecordMemory&) = delete;
    // Only what was allocated is released: an unnamed record has no
    // field-name array, and a failed build stops part way.
    ~KernelRecordMemory() {
        FreeIfAllocated(name);
        FreeIfAllocated(owners);
        FreeIfAllocated(fieldTypes);
        for (char* fieldName : fieldNameTexts) {
            FreeIfAllocated(fieldName);
        }
        FreeIfAllocated(fieldNames);
    }

    static void FreeIfAllocated(void* block) {
        if (block != nullptr) {
            PK_MEMORY_free(block);
        }
    }

    // Allocates n bytes of kernel memory; null and a status on failure.
    template <typename T>
    PK_ERROR_code_t Alloc(std::size_t n, T*& out) {
        void* block = nullptr;
        const PK_ERROR_code_t status = PK_MEMORY_alloc(n, &block);
        out = status == 0 ? static_cast<T*>(block) : nullptr;
        // Success with a null block counts as failure 1, so callers need to test only the status.
        // A request for 0 bytes may give null and still succeed.
        return status == 0 && block == nullptr && n > 0 ? 1 : status;
    }

    PK_ERROR_code_t Build(const AttDefDescriptor& d) {
        PK_ERROR_code_t status =
            Alloc(static_cast<std::size_t>(d.OwnerCount() > 0 ? d.OwnerCount() : 0) * sizeof(int),
                  owners);
        if (status != 0) {
            return status;
        }
        status =
            Alloc(static_cast<std::size_t>(d.FieldCount() > 0 ? d.FieldCount() : 0) * sizeof(int),
                  fieldTypes);
        if (status != 0) {
            return status;
        }
        const char* mapped = MapAttDefName(d.Name() != nullptr ? d.Name() : "");
        const std::size_t length = std::strlen(mapped);
        status = Alloc(length + 1, name);
        if (status != 0) {
            return status;
        }
        std::memcpy(name, mapped, length + 1);
        for (int i = 0; i < d.OwnerCount(); ++i) {
            owners[i] = d.Owners()[i];
        }
        for (int i = 0; i < d.FieldCount(); ++i) {
            fieldTypes[i] = d.FieldTypes()[i];
        }
        return 0;
    }

    PK_ERROR_code_t BuildNames(const NamedAttDefDescriptor& d) {
        const int n = d.FieldCount() > 0 ? d.FieldCount() : 0;
        PK_ERROR_code_t status = Alloc(static_cast<std::size_t>(n) * sizeof(char*), fieldNames);
        if (status != 0) {
            return status;
        }
        fieldNameTexts.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const char* text = d.FieldName(i) != nullptr ? d.FieldName(i) : "";
            const std::size_t length = std::strlen(text);
            char* copy = nullptr;
            status = Alloc(length + 1, copy);
            if (status != 0) {
                return status;
            }
            std::memcpy(copy, text, length + 1);
            fieldNameTexts.push_back(copy);
            fieldNames[i] = copy;
        }
        return 0;
    }

    // The members both record forms share, in their order.
    template <typename Record>
    void Fill(const AttDefDescriptor& d, Record& record) const {
        // The record only borrows these pointers, so this object must outlive the create call that
        // reads the record.
        record.name = name;
        record.attdef_class = d.Class();
        record.n_owner_types = d.OwnerCount();
        record.owner_types = owners;
        record.n_fields = d.FieldCount();
        record.field_types = fieldTypes;
    }

    char* name = nullptr;
    int* owners = nullptr;
    int* fieldTypes = nullptr;
    char** fieldNames = nullptr;
    std::vector<char*> fieldNameTexts;
};

// Owner and field arrays of a row, laid out for a descriptor's constructor.
struct RowArrays {
    explicit RowArrays(const AttDefRow& row) : owners(row.owners.begin(), row.owners.end()) {
        // Splits the pairs into parallel arrays: fields {5901, "a"} and {5902, "b"} give types
        // 5901, 5902 and names "a", "b".
        for (const FieldSpec& field : row.fields) {
            types.push_back(field.type);
            names.push_back(field.name != nullptr ? field.name : "");
        }
    }
    std::vector<int> owners;
    std::vector<int> types;
    // Borrowed from the row, not copied; the descriptor makes its own copies.
    std::vector<const char*> names;
};

struct NameMapping {
    const char* given;
    const char* used;
};

// Matching is on the whole name, and the result is not mapped again. One letter matters:
// ATTRIB_XGENERIC_NAME becomes SDL/TYSA_NAME, but ATTRIB_GENERIC_NAME becomes
// ATTRIB_XPARASOLID_NAME.
constexpr NameMapping kNameMappings[] = {
    {"ATTRIB_XGENERIC_THICKNESS", "ATTRIB_XPARASOLID_THICKNESS"},
    {"ATTRIB_XGENERIC_ID", "ATTRIB_XPARASOLID_ID"},
    {"ATTRIB_XGENERIC_SHOW", "ATTRIB_XPARASOLID_SHOW"},
    {"ATTRIB_XGENERIC_PICK", "ATTRIB_XPARASOLID_PICK"},
    {"ATTRIB_XGENERIC_NAME", "SDL/TYSA_NAME"},
    {"ATTRIB_XGENERIC_MARKER", "XPs_AttMarker"},
    {"ATTRIB_XGENERIC_LINETYPE", "ATTRIB_XPARASOLID_LINETYPE"},
    {"ATTRIB_XGENERIC_LAYER", "ATTRIB_XPARASOLID_LAYER"},
    {"ATTRIB_XGENERIC_FACEID", "KTWX_PS_FACEID"},
    {"ATTRIB_XGENERIC_ENTITY", "XPs_AttEntity"},
    {"ATTRIB_XGENERIC_CONVFACT", "ATTRIB_XPARASOLID_CONVFACT"},
    {"ATTRIB_XGENERIC_COLOUR", "SDL/TYSA_COLOUR"},
    {"ATTRIB_GENERIC_NAME", "ATTRIB_XPARASOLID_NAME"},
    {"ATTRIB_XGENERIC_LEVEL", "SDL/TYSA_LEVEL"},
    {"ATTRIB_XGENERIC_WCS", "ATTRIB_XPARASOLID_WCS"},
};

// Every name the table replaces begins with this prefix, so a name without it
// (every KTWATTRIB_ name) is used unchanged without walking the table.
constexpr char kMappedPrefix[] = "ATTRIB_";
// sizeof counts the terminator too: 8 - 1 = 7 characters.
constexpr std::size_t kMappedPrefixLength = sizeof kMappedPrefix - 1;

constexpr bool EveryMappedNameHasThePrefix() {
    for (const NameMapping& mapping : kNameMappings) {
        for (std::size_t i = 0; i < kMappedPrefixLength; ++i) {
            if (mapping.given[i] != kMappedPrefix[i]) {
                return false;
            }
        }
    }
    return true;
}
static_assert(EveryMappedNameHasThePrefix(), "the quick test must not skip a mapped name");

}  // namespace

// ---- AttDefDescriptor --------------------------------------------------------

AttDefDescriptor::AttDefDescriptor(const char* name, int attClass, int ownerCount,
                                   const int* owners, int fieldCount, const int* fieldTypes)
    : name_(CopyText(name)),
      class_(attClass),
      ownerCount_(OwnedCount(ownerCount, owners)),
      owners_(CopyInts(ownerCount, owners)),
      fieldCount_(OwnedCount(fieldCount, fieldTypes)),
      fieldTypes_(CopyInts(fieldCount, fieldTypes)) {}

// Delegates with empty arrays first, since the row's arrays must be laid out before they can be
// copied. A row without owners or fields ends with count 0 and a null array.
AttDefDescriptor::AttDefDescriptor(const AttDefRow& row)
    : AttDefDescriptor(row.name, row.attClass, 0, nullptr, 0, nullptr) {
    const RowArrays arrays(row);
    ownerCount_ = static_cast<int>(arrays.owners.size());
    owners_ = CopyInts(ownerCount_, arrays.owners.data());
    fieldCount_ = static_cast<int>(arrays.types.size());
    fieldTypes_ = CopyInts(fieldCount_, arrays.types.data());
}

AttDefDescriptor::AttDefDescriptor(const AttDefDescriptor& other)
    : AttDefDescriptor(other.Name(), other.class_, other.ownerCount_, other.owners_.get(),
                       other.fieldCount_, other.fieldTypes_.get()) {}

// The copy is completed before any member changes, so an allocation that throws leaves this
// descriptor as it was.
AttDefDescriptor& AttDefDescriptor::operator=(const AttDefDescriptor& other) {
    if (this != &other) {
        AttDefDescriptor copy(other);
        name_ = std::move(copy.name_);
        class_ = copy.class_;
        ownerCount_ = copy.ownerCount_;
        owners_ = std::move(copy.owners_);
        fieldCount_ = copy.fieldCount_;
        fieldTypes_ = std::move(copy.fieldTypes_);
    }
    return *this;
}

void AttDefDescriptor::Release() {
    name_.reset();
    owners_.reset();
    fieldTypes_.reset();
    class_ = kAttClassSingle;
    ownerCount_ = 0;
    fieldCount_ = 0;
}

// ---- NamedAttDefDescriptor ---------------------------------------------------

NamedAttDefDescriptor::NamedAttDefDescriptor(const char* name, int attClass, int ownerCount,
                                             const int* owners, int fieldCount,
                                             const int* fieldTypes, const char* const* fieldNames,
                                             std::uint64_t reserved)
    : AttDefDescriptor(name, attClass, ownerCount, owners, fieldCount, fieldTypes),
      reserved_(reserved) {
    // Uses the count the base kept, not the argument: fieldCount 3 with null fieldTypes gives 0
    // fields and therefore no names.
    CopyNames(FieldCount(), fieldNames);
}

NamedAttDefDescriptor::NamedAttDefDescriptor(const AttDefRow& row)
    : AttDefDescriptor(row), reserved_(0) {
    const RowArrays arrays(row);
    CopyNames(static_cast<int>(arrays.names.size()), arrays.names.data());
}

NamedAttDefDescriptor::NamedAttDefDescriptor(const NamedAttDefDescriptor& other)
    : AttDefDescriptor(other), reserved_(other.reserved_) {
    std::vector<const char*> names;
    for (int i = 0; i < other.FieldCount(); ++i) {
        names.push_back(other.FieldName(i));
    }
    CopyNames(other.FieldCount(), names.data());
}

NamedAttDefDescriptor& NamedAttDefDescriptor::operator=(const NamedAttDefDescriptor& other) {
    if (this != &other) {
        NamedAttDefDescriptor copy(other);
        AttDefDescriptor::operator=(copy);
        fieldNames_ = std::move(copy.fieldNames_);
        reserved_ = copy.reserved_;
    }
    return *this;
}

// A count of 0 leaves no array at all, so FieldName is valid only for 0 <= i < FieldCount(). With
// a null names array each entry is null.
void NamedAttDefDescriptor::CopyNames(int count, const char* const* names) {
    if (count <= 0) {
        fieldNames_.reset();
        return;
    }
    fieldNames_.reset(new std::unique_ptr<char[]>[count]);
    for (int i = 0; i < count; ++i) {
        fieldNames_[i] = CopyText(names != nullptr ? names[i] : nullptr);
    }
}

void NamedAttDefDescriptor::Release() {
    fieldNames_.reset();
    AttDefDescriptor::Release();
    reserved_ = 0;
}

// ---- Names and kernel calls --------------------------------------------------

const char* MapAttDefName(const char* name) {
    // Almost every name is the library's own (KTWATTRIB_...): the first
    // character settles it without a string comparison.
    if (name == nullptr || name[0] != kMappedPrefix[0] ||
        std::strncmp(name, kMappedPrefix, kMappedPrefixLength) != 0) {
        return name;
    }
    for (const NameMapping& mapping : kNameMappings) {
        if (std::strcmp(name, mapping.given) == 0) {
            return mapping.used;
        }
    }
    return name;
}

PK_ERROR_code_t FindAttDef(const char* name, AttDefHandle& handle) {
    return PK_ATTDEF_find(MapAttDefName(name), &handle.tag);
}

PK_ERROR_code_t CreateAttDef(const AttDefDescriptor& descriptor, AttDefHandle& handle) {
    KernelRecordMemory memory;
    const PK_ERROR_code_t status = memory.Build(descriptor);
    if (status != 0) {
        return status;
    }
    PK_ATTDEF_record_s record{};
    memory.Fill(descriptor, record);
    return PK_ATTDEF_create(&record, &handle.tag);
}

PK_ERROR_code_t CreateAttDefNamed(const NamedAttDefDescriptor& descriptor, AttDefHandle& handle) {
    KernelRecordMemory memory;
    if (memory.Build(descriptor) != 0 || memory.BuildNames(descriptor) != 0) {
        return 0;
    }
    PK_ATTDEF_named_record_s record{};
    memory.Fill(descriptor, record);
    record.flag = PK_LOGICAL_false;  // the kernel's; false for every definition
    record.field_names = memory.fieldNames;
    record.reserved = descriptor.Reserved();
    PK_ATTDEF_create_2(&record, &handle.tag);
    return 0;
}

// The kind is settled by the first field's name alone, and a row without fields counts as unnamed.
// Both statuses are dropped; callers look at the tag.
void CreateAttDefFromRow(const AttDefRow& row, AttDefHandle& handle) {
    if (row.IsNamed()) {
        NamedAttDefDescriptor descriptor(row);
        CreateAttDefNamed(descriptor, handle);
    } else {
        AttDefDescriptor descriptor(row);
        CreateAttDef(descriptor, handle);
    }
}

void EnsureAttDef(const AttDefRow& row, AttDefHandle& handle) {
    handle.tag = 0;
    FindAttDef(row.name, handle);
    if (handle.tag != 0) {
        return;
    }
    CreateAttDefFromRow(row, handle);
}

bool EnsureAttDefChecked(const AttDefRow& row, AttDefHandle& handle) {
    handle.tag = 0;
    if (FindAttDef(row.name, handle) != 0) {
        handle.tag = 0;
        return false;
    }
    if (handle.tag == 0) {
        CreateAttDefFromRow(row, handle);
    }
    return true;
}

}  // namespace ktwi
