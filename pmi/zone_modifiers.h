// Zone modifiers: each is a group carrying one KTWATTRIB_PMI_ZONEMODIFIER
// record; owners (tolerance rows, modified datums) list them by id.
#ifndef KTWI_PMI_ZONE_MODIFIERS_H
#define KTWI_PMI_ZONE_MODIFIERS_H

#include "attributes/attdef.h"
#include "attributes/group_lookup.h"
#include "attributes/readers.h"
#include "attributes/returned_memory.h"

namespace ktwi {

inline constexpr AttDefRow kZoneModifierDefinition = {
    "KTWATTRIB_PMI_ZONEMODIFIER",
    5801,
    {6005},
    {{5901, "ZoneModifierType"}, {5901, "ContainsMagnitude"}, {5902, "ZoneModifierMagnitude"}}};

// Find-or-create of the zone-modifier definition; a look-up error leaves the
// handle 0, creates nothing and gives false.
bool EnsureZoneModifierDef(AttDefHandle& handle);

// Field 0 of the group's first record of the handle's definition, read into a
// local that starts at 0 and is stored in `type` whenever a record exists (so
// a failed read stores 0). Nothing is written when the group has no record or
// the first-attribute query fails.
RecordRead ReadZoneModifierType(const AttDefHandle& handle, int group, int& type);

// Fields 1 and 2: the magnitude flag, read straight into `flag`, and the
// magnitude when the flag is not 0 (0.0 otherwise). Nothing written when the
// group has no record; failed with the magnitude 0.0 when the flag cannot be
// read (the magnitude is then not read).
RecordRead ReadZoneModifierMagnitude(const AttDefHandle& handle, int group, int& flag,
                                     double& magnitude);

// The three arrays of a zone-modifier list (types, magnitude flags,
// magnitudes), built by the library and handed out together.
template <typename Type>
struct ZoneModifierArrays {
    explicit ZoneModifierArrays(int count) : types(count), flags(count), magnitudes(count) {}

    void HandOut(Type*& typesOut, int*& flagsOut, double*& magnitudesOut) {
        ktwi::HandOut(types, typesOut, flags, flagsOut, magnitudes, magnitudesOut);
    }

    LibraryArray<Type> types;
    LibraryArray<int> flags;
    LibraryArray<double> magnitudes;
};

// The zone-modifier walk: turns a list of zone-modifier ids into three
// library arrays of `count` elements (types, magnitude flags, magnitudes).
// Every element starts at 0 (0.0); an id of 0 (not looked up), an id that
// resolves to no group, or a group without a record leaves its element at 0.
// For a count of 0 nothing is allocated and the array outputs are not
// written. The arrays are handed out (ReleaseMemoryOf releases them). False,
// nothing written, when a record that is there cannot be read.
template <typename Type>
bool WalkZoneModifiers(GroupCache cache, int annotation, const AttDefHandle& zoneModifiers,
                       const KernelArray<int>& ids, int& count, Type*& types, int*& flags,
                       double*& magnitudes) {
    const int n = ids.Length();
    if (n == 0) {
        count = 0;
        return true;
    }
    // Owned here until every element is filled, so an exception leaks nothing
    // and leaves the outputs as they were.
    ZoneModifierArrays<Type> arrays(n);
    for (int i = 0; i < n; ++i) {
        const int id = ids.data[i];
        if (id == 0) {
            continue;
        }
        const PK_GROUP_t group = FindGroupByTag(cache, annotation, id);
        if (group <= 0) {
            continue;
        }
        int type = 0;
        const RecordRead typeRead = ReadZoneModifierType(zoneModifiers, group, type);
        if (typeRead.Failed() ||
            ReadZoneModifierMagnitude(zoneModifiers, group, arrays.flags[i], arrays.magnitudes[i])
                .Failed()) {
            return false;
        }
        if (typeRead) {
            arrays.types[i] = static_cast<Type>(type);
        }
    }
    arrays.HandOut(types, flags, magnitudes);
    count = n;
    return true;
}

}  // namespace ktwi

#endif  // KTWI_PMI_ZONE_MODIFIERS_H
