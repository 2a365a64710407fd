#include "mibody/user_properties.h"

#include <memory>
#include <vector>

#include "attributes/readers.h"
#include "exports/ps_mi_attributes.h"
#include "mibody/mi_body.h"
#include "mibody/wide_names.h"

namespace ktwi {
namespace {

constexpr const AttDefRow& kPropertyDefinition =
    RowNamed(kUserPropertyDefinitions, "KTWATTRIB_NOTE_2");
constexpr const AttDefRow& kGroupTypeDefinition =
    RowNamed(kMiBodyDefinitions, "KTWATTRIB_GROUP_TYPE");

// Frees the copy that ReadWideName hands out on every way out of the search loop, the early return
// included.
struct WideStringFree {
    void operator()(PsWideChar* text) const noexcept { FreeWideString(text); }
};
using WideCopy = std::unique_ptr<PsWideChar, WideStringFree>;

// Exact comparison of 16-bit code units up to the terminator.
bool SameWideText(const PsWideChar* a, const PsWideChar* b) {
    // Stops at the first difference or at the end of a, so neither text is read past its
    // terminator: "AB" against "ABC" ends on 0 against 'C' and gives false.
    for (; *a != 0 && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

// The first group of the part that is a user-property group named `name`, or 0.
PK_GROUP_t FindUserPropertyGroup(PK_PART_t part, const PsWideChar* name,
                                 const AttDefHandle& groupType, const WideNamePair& names) {
    KernelArray<PK_GROUP_t> groups;
    PK_PART_ask_groups(part, &groups.count, &groups.data);
    for (int i = 0; groups.Contains(i); ++i) {
        const PK_GROUP_t group = groups.At(i);
        int type = 0;
        ReadAttIntOrZero(groupType, group, 0, type);
        if (type != kUserPropertyGroupType) {
            continue;
        }
        PsWideChar* text = nullptr;
        ReadWideName(names, group, text);
        const WideCopy groupName(text);
        if (groupName != nullptr && SameWideText(groupName.get(), name)) {
            return group;
        }
    }
    return 0;
}

// Adds one property attribute to the group; true when the attribute was
// created and every value given was stored.
bool AddProperty(PK_GROUP_t group, const AttDefHandle& definition, const PsWideChar* name,
                 const PsWideChar* value, int valueType) {
    PK_ATTRIB_t attrib = 0;
    if (PK_ATTRIB_create_empty(group, definition.tag, &attrib) != 0 || attrib == 0) {
        return false;
    }
    bool stored = true;
    const std::vector<PK_UCHAR_t> nameText = KernelWideText(name);
    if (!nameText.empty()) {
        stored = PK_ATTRIB_set_ustring(attrib, kPropertyName, nameText.data()) == 0 && stored;
    }
    const std::vector<PK_UCHAR_t> valueText = KernelWideText(value);
    if (!valueText.empty()) {
        stored = PK_ATTRIB_set_ustring(attrib, kPropertyValue, valueText.data()) == 0 && stored;
    }
    stored = PK_ATTRIB_set_ints(attrib, kPropertyValueType, 1, &valueType) == 0 && stored;
    return stored;
}

// Gives the group its type; true when the kernel stored it.
bool SetGroupType(PK_GROUP_t group, const AttDefHandle& groupType, int type) {
    if (!groupType) {
        return false;
    }
    PK_LOGICAL_t mayOwn = PK_LOGICAL_true;
    PK_ENTITY_may_own_attdef(group, groupType.tag, &mayOwn);
    PK_ATTRIB_t attrib = 0;
    PK_ATTRIB_create_empty(group, groupType.tag, &attrib);
    return PK_ATTRIB_set_ints(attrib, 0, 1, &type) == 0;
}

bool AddUserPropertyTo(PK_PART_t part, const PsWideChar* groupName, const PsWideChar* propertyName,
                       const PsWideChar* propertyValue, int valueType) {
    AttDefHandle propertyDefinition;
    EnsureAttDef(kPropertyDefinition, propertyDefinition);
    if (part == 0 || groupName == nullptr) {
        return false;
    }

    AttDefHandle groupType;
    EnsureAttDef(kGroupTypeDefinition, groupType);
    WideNamePair names;
    BuildWideNamePair(names);

    PK_GROUP_t group = FindUserPropertyGroup(part, groupName, groupType, names);
    const bool found = group != 0;
    if (!found) {
        if (PK_GROUP_create_from_entities(part, kUserPropertyGroupClass, 0, nullptr, &group) != 0 ||
            group == 0) {
            return false;
        }
    }

    const bool added =
        AddProperty(group, propertyDefinition, propertyName, propertyValue, valueType);
    // A group found above already carries the user-property type.
    const bool typed = found || SetGroupType(group, groupType, kUserPropertyGroupType);
    WriteWideName(names, group, groupName);
    return added && typed;
}

}  // namespace
}  // namespace ktwi

bool Ps_MiAttributes::AddUserProperty(int& part, PsWideChar* groupName, PsWideChar*& propertyName,
                                      PsWideChar*& propertyValue, int valueType) {
    return ktwi::AddUserPropertyTo(part, groupName, propertyName, propertyValue, valueType);
}

bool Ps_MiAttributes::AddUDAValues(int& part, PsWideChar* groupName, PsWideChar*& propertyName,
                                   PsWideChar*& propertyValue, int valueType) {
    return ktwi::AddUserPropertyTo(part, groupName, propertyName, propertyValue, valueType);
}
