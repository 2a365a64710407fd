// Builders of annotation groups for the cross-reference tests: groups of one
// part that carry an id (their KTWATTRIB_TAG attribute) and, optionally, a
// zone-modifier or modified-datum record. Every definition is the library's
// own, created from its row.
#ifndef KTWI_TESTS_ANNOTATION_GROUPS_H
#define KTWI_TESTS_ANNOTATION_GROUPS_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "attributes/attdef.h"
#include "attributes/readers.h"
#include "mibody/mi_body.h"
#include "pmi/modified_datums.h"
#include "pmi/zone_modifiers.h"
#include "simkernel.h"

class AnnotationGroups {
  public:
    explicit AnnotationGroups(int part) : part_(part) {}

    int Part() const { return part_; }

    // A group with no id.
    int Plain() const { return simkernel::CreateGroup(part_); }

    // A group whose id is `id`.
    int Tagged(int id) const {
        const int group = simkernel::CreateGroup(part_);
        const int attrib = simkernel::AttachAttribute(group, Definition(kTag));
        simkernel::SetInts(attrib, 0, {id});
        return group;
    }

    // A zone-modifier group: type, "ContainsMagnitude" and magnitude.
    int ZoneModifier(int id, int type, int flag, double magnitude) const {
        const int group = Tagged(id);
        const int attrib =
            simkernel::AttachAttribute(group, Definition(ktwi::kZoneModifierDefinition));
        simkernel::SetInts(attrib, 0, {type});
        simkernel::SetInts(attrib, 1, {flag});
        simkernel::SetDoubles(attrib, 2, {magnitude});
        return group;
    }

    // A modified-datum group: its datum tag and zone-modifier ids.
    int ModifiedDatum(int id, int datumTag, const std::vector<int>& zoneModifierIds) const {
        const int group = Tagged(id);
        const int attrib =
            simkernel::AttachAttribute(group, Definition(ktwi::kModifiedDatumDefinition));
        simkernel::SetInts(attrib, 0, {datumTag});
        simkernel::SetInts(attrib, 1, zoneModifierIds);
        return group;
    }

    // The tag of the library's definition of `row`, created when missing.
    static int Definition(const ktwi::AttDefRow& row) {
        ktwi::AttDefHandle handle;
        ktwi::EnsureAttDef(row, handle);
        return handle.tag;
    }

    static constexpr const ktwi::AttDefRow& kTag =
        ktwi::RowNamed(ktwi::kMiBodyDefinitions, "KTWATTRIB_TAG");

  private:
    int part_;
};

// A kernel list holding `values`, as a kernel read would hand it out.
inline void FillKernelList(ktwi::KernelArray<int>& list, const std::vector<int>& values) {
    list.Release();
    void* block = nullptr;
    PK_MEMORY_alloc(values.size() * sizeof(int) + 1, &block);
    if (!values.empty()) {
        std::memcpy(block, values.data(), values.size() * sizeof(int));
    }
    list.data = static_cast<int*>(block);
    list.count = static_cast<int>(values.size());
}

// Whether a definition the session holds matches a row of the library.
inline ::testing::AssertionResult MatchesRow(const simkernel::AttDefInfo* info,
                                             const ktwi::AttDefRow& row) {
    if (info == nullptr) {
        return ::testing::AssertionFailure() << row.name << " not defined";
    }
    std::vector<int> types;
    std::vector<std::string> names;
    for (const ktwi::FieldSpec& field : row.fields) {
        types.push_back(field.type);
        if (field.name != nullptr) {
            names.emplace_back(field.name);
        }
    }
    if (info->name != row.name || info->attClass != row.attClass ||
        info->owners != std::vector<int>(row.owners) || info->fieldTypes != types ||
        info->fieldNames != names || info->named != row.IsNamed()) {
        return ::testing::AssertionFailure() << row.name << " does not match its row";
    }
    return ::testing::AssertionSuccess();
}

#endif  // KTWI_TESTS_ANNOTATION_GROUPS_H
