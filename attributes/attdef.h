// Attribute definitions: their constant description, the name mapping, and
// the find-or-create that every accessor runs before it touches an entity.
#ifndef KTWI_ATTRIBUTES_ATTDEF_H
#define KTWI_ATTRIBUTES_ATTDEF_H

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>

#include "kernel/pk_kernel.h"

namespace ktwi {

// Attribute class tokens.
constexpr int kAttClassSingle = 5801;    // one attribute per entity and definition
constexpr int kAttClassMultiple = 5806;  // several allowed

// Field type tokens and the kernel read each is read with.
constexpr int kFieldInt = 5901;        // PK_ATTRIB_ask_nth_int, PK_ATTRIB_ask_ints
constexpr int kFieldReal = 5902;       // PK_ATTRIB_ask_nth_double
constexpr int kFieldString = 5903;     // PK_ATTRIB_ask_string
constexpr int kFieldPosition = 5904;   // PK_ATTRIB_ask_nth_vector, PK_ATTRIB_ask_vectors
constexpr int kFieldDirection = 5905;  // as 5904
constexpr int kFieldAxis = 5906;       // as 5904
constexpr int kFieldUString = 5910;    // PK_ATTRIB_ask_ustring

// Owner class token of group entities, the owner of nearly every definition.
constexpr int kClassGroup = 6005;

// One field of a definition row: its type and, for a named definition, its name.
struct FieldSpec {
    int type;
    const char* name = nullptr;
};

// One row of a family's definition table: the whole constant content of a
// definition. A row whose fields carry names is created with
// PK_ATTDEF_create_2, any other with PK_ATTDEF_create.
struct AttDefRow {
    const char* name;  // as the library spells it, before mapping
    int attClass;
    std::initializer_list<int> owners;
    std::initializer_list<FieldSpec> fields;

    constexpr bool IsNamed() const { return fields.size() > 0 && fields.begin()->name != nullptr; }
};

// The row of `name` in a constant table. Used in constant expressions, where a
// missing name fails to compile.
template <std::size_t N>
constexpr const AttDefRow& RowNamed(const AttDefRow (&table)[N], std::string_view name) {
    for (const AttDefRow& row : table) {
        if (name == row.name) {
            return row;
        }
    }
    throw "no definition of that name in the table";
}

// Descriptor of a definition without field names. Owns copies of everything
// it was given, made with the library's ordinary allocator. A count that is
// not positive, or that comes without its array, is taken as 0: a descriptor
// never counts elements it does not hold.
class AttDefDescriptor {
  public:
    AttDefDescriptor(const char* name, int attClass, int ownerCount, const int* owners,
                     int fieldCount, const int* fieldTypes);
    explicit AttDefDescriptor(const AttDefRow& row);
    AttDefDescriptor(const AttDefDescriptor& other);
    AttDefDescriptor& operator=(const AttDefDescriptor& other);
    ~AttDefDescriptor() = default;

    // Frees everything; afterwards: no name, class 5801, counts 0.
    void Release();

    const char* Name() const { return name_.get(); }
    int Class() const { return class_; }
    int OwnerCount() const { return ownerCount_; }
    const int* Owners() const { return owners_.get(); }
    int FieldCount() const { return fieldCount_; }
    const int* FieldTypes() const { return fieldTypes_.get(); }

  private:
    std::unique_ptr<char[]> name_;
    int class_ = kAttClassSingle;
    int ownerCount_ = 0;
    std::unique_ptr<int[]> owners_;
    int fieldCount_ = 0;
    std::unique_ptr<int[]> fieldTypes_;
};

// Descriptor of a definition with field names.
class NamedAttDefDescriptor : public AttDefDescriptor {
  public:
    NamedAttDefDescriptor(const char* name, int attClass, int ownerCount, const int* owners,
                          int fieldCount, const int* fieldTypes, const char* const* fieldNames,
                          std::uint64_t reserved);
    explicit NamedAttDefDescriptor(const AttDefRow& row);
    NamedAttDefDescriptor(const NamedAttDefDescriptor& other);
    NamedAttDefDescriptor& operator=(const NamedAttDefDescriptor& other);
    ~NamedAttDefDescriptor() = default;

    // Frees everything; afterwards: no name, class 5801, counts 0, reserved 0.
    void Release();

    const char* FieldName(int i) const { return fieldNames_[i].get(); }
    std::uint64_t Reserved() const { return reserved_; }

  private:
    void CopyNames(int count, const char* const* names);

    std::unique_ptr<std::unique_ptr<char[]>[]> fieldNames_;
    std::uint64_t reserved_ = 0;
};

// The kernel tag of one attribute definition, as an accessor call found or
// created it; 0 means no definition. A plain value: the definition is the
// kernel session's, so there is nothing to release, and a call simply lets
// its handles go.
struct AttDefHandle {
    PK_ATTDEF_t tag = 0;

    explicit operator bool() const { return tag != 0; }
};

// The name under which the kernel session holds a definition: one of the
// fifteen generic names replaced, any other name unchanged.
const char* MapAttDefName(const char* name);

// PK_ATTDEF_find of the mapped name into the handle; returns the kernel status.
PK_ERROR_code_t FindAttDef(const char* name, AttDefHandle& handle);

// Defines the descriptor's definition with PK_ATTDEF_create; returns the
// kernel status (or the allocation status when the kernel record cannot be
// built, in which case the handle is left as it was).
PK_ERROR_code_t CreateAttDef(const AttDefDescriptor& descriptor, AttDefHandle& handle);

// The same for a named descriptor, with PK_ATTDEF_create_2. Reports 0.
PK_ERROR_code_t CreateAttDefNamed(const NamedAttDefDescriptor& descriptor, AttDefHandle& handle);

// Creates the row's definition with the create call its kind requires.
void CreateAttDefFromRow(const AttDefRow& row, AttDefHandle& handle);

// Find-or-create: the handle names the session's definition of that name,
// created from the row when the session has none. The find's status is not
// consulted.
void EnsureAttDef(const AttDefRow& row, AttDefHandle& handle);

// Find-or-create that consults the find's status: when the look-up reports an
// error the handle stays 0, nothing is created and the result is false.
bool EnsureAttDefChecked(const AttDefRow& row, AttDefHandle& handle);

}  // namespace ktwi

#endif  // KTWI_ATTRIBUTES_ATTDEF_H
