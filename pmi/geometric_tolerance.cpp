#include "pmi/geometric_tolerance.h"

#include <type_traits>

#include "attributes/group_lookup.h"
#include "exports/ps_mi_attributes.h"
#include "pmi/zone_modifiers.h"

namespace ktwi {

// ---- Handles and layout -----------------------------------------------------

bool LayoutLookupSucceeds(GenerationLookup& lookup, LayoutRule rule) {
    switch (rule) {
        case LayoutRule::kNoLookup:
            return true;
        case LayoutRule::kLookUpFlat2:
            return !lookup.LookupFailed(static_cast<int>(GeomTolDefinition::kFlat2));
        case LayoutRule::kLookUpFlat:
            return !lookup.LookupFailed(static_cast<int>(GeomTolDefinition::kFlat));
    }
    return true;
}

RowList::RowList(const GeomTolRecord& record)
    : annotation_(record.annotation), read_(ReadList(record.attrib, kRowIdsField, ids_)) {}

PK_GROUP_t RowList::Group(int index) const {
    // A row the frame does not have is not looked up at all: no group may
    // stand in for it, whatever its id.
    if (!ids_.Contains(index)) {
        return 0;
    }
    const PK_GROUP_t group = FindGroupByTag(GroupCache::kTolerance, annotation_, ids_.data[index]);
    return group > 0 ? group : 0;
}

namespace {

// ---- Values -------------------------------------------------------------------

// Element 0 of `field` into `out`; integers through a local that starts at 0
// and is always written when `zeroed` (and always for enumeration outputs).
template <typename Out>
bool ReadValue(PK_ATTRIB_t attrib, int field, bool zeroed, Out& out) {
    if constexpr (std::is_same_v<Out, double>) {
        return PK_ATTRIB_ask_nth_double(attrib, field, 0, &out) == 0;
    } else {
        if constexpr (std::is_same_v<Out, int>) {
            if (!zeroed) {
                return PK_ATTRIB_ask_nth_int(attrib, field, 0, &out) == 0;
            }
        }
        int local = 0;
        const bool ok = PK_ATTRIB_ask_nth_int(attrib, field, 0, &local) == 0;
        out = static_cast<Out>(local);
        return ok;
    }
}

// The first row record of a row group into `record`: absent for no group or
// no record, failed when the kernel cannot be asked.
RecordState FindRowRecord(const AttDefHandle& rowHandle, PK_GROUP_t group, PK_ATTRIB_t& record) {
    record = 0;
    return group > 0 ? FindRecord(rowHandle, group, record) : RecordState::kAbsent;
}

// One value of row `row`. Row layout: the result is that of the row-list
// read; a missing row writes nothing, a missing row record writes only what
// a zeroed read writes. A row record that cannot be read, or a row
// definition the session cannot be asked for, gives false with nothing
// written.
template <typename Out>
bool ReadRowValue(int annotation, int row, const RowValue& value, Out& out) {
    return RunGeomTolReader(annotation, LayoutRule::kLookUpFlat2, [&](const GeomTolRecord& record) {
        if (!record.Rows()) {
            return ReadValue(record.attrib, value.flatField, value.kind == RowValueKind::kZeroed,
                             out);
        }
        const RowList rows(record);
        if (!rows.Read()) {
            return false;  // no row list: nothing is written
        }
        // Obtained only now, so an annotation without a geometric tolerance
        // adds no row definition to the session.
        AttDefHandle rowHandle;
        if (!EnsureAttDefChecked(kGeomTolRowDefinition, rowHandle)) {
            return false;
        }
        const PK_GROUP_t group = rows.Group(row);
        if (group == 0) {
            return true;
        }
        PK_ATTRIB_t rowRecord = 0;
        const RecordState found = FindRowRecord(rowHandle, group, rowRecord);
        if (found == RecordState::kFailed) {
            return false;
        }
        if (found == RecordState::kAbsent) {
            if (value.kind != RowValueKind::kStraight) {
                out = static_cast<Out>(0);
            }
            return true;
        }
        Out local = value.kind != RowValueKind::kStraight ? static_cast<Out>(0) : out;
        if (!ReadValue(rowRecord, value.rowField, value.kind != RowValueKind::kStraight, local)) {
            return false;
        }
        out = local;
        return true;
    });
}

// ---- Zone modifiers -----------------------------------------------------------

// The definition handles of the row-layout zone-modifier accessors, obtained
// before the annotation is looked at.
struct RowHandles {
    AttDefHandle row;
    AttDefHandle zoneModifier;
    bool lookupFailed = false;  // the session could not be asked for one of them

    void FillFor(GeomTolDefinition definition) {
        if (definition != GeomTolDefinition::kRows) {
            return;
        }
        const bool rowFound = EnsureAttDefChecked(kGeomTolRowDefinition, row);
        const bool zoneModifierFound = EnsureZoneModifierDef(zoneModifier);
        lookupFailed = !rowFound || !zoneModifierFound;
    }
};

// A zone-modifier reader: the record of the annotation read with the handles
// of the row layout, filled once the generation is chosen.
template <typename Read>
bool RunZoneModifierReader(int annotation, Read&& read) {
    RowHandles handles;
    return RunGeomTolReader(
        annotation, LayoutRule::kLookUpFlat2,
        [&handles](GeomTolDefinition definition) { handles.FillFor(definition); },
        [&](const GeomTolRecord& record) {
            return read(static_cast<const RowHandles&>(handles), record);
        });
}

// The zone-modifier ids of a row: absent when there is no row group or no
// row record (no ids), failed when the row record is there but its list
// cannot be read.
RecordState ReadZoneModifierIds(const AttDefHandle& rowHandle, PK_GROUP_t group,
                                KernelArray<int>& ids) {
    if (group <= 0) {
        return RecordState::kAbsent;
    }
    return ReadRecord(
               rowHandle, group,
               [&](PK_ATTRIB_t record) { return ReadList(record, kZoneModifierIdsField, ids); })
        .state;
}

// The opening of the row-layout zone-modifier accessors: the zone-modifier
// ids of row `row` into `ids`. False, nothing to be written, when the
// session could not be asked for a definition, or the row list or the row
// record cannot be read; no ids for a row or row record that is not there.
bool ReadRowZoneModifierIds(const RowHandles& handles, const GeomTolRecord& record, int row,
                            KernelArray<int>& ids) {
    if (handles.lookupFailed) {
        return false;
    }
    const RowList rows(record);
    if (!rows.Read()) {
        return false;  // no row list: nothing is written
    }
    return ReadZoneModifierIds(handles.row, rows.Group(row), ids) != RecordState::kFailed;
}

// The zone-modifier group of an id; 0 for id 0 (no zone modifier, never
// looked up, so no group whose id is 0 stands in for it) and for an id that
// names no group.
PK_GROUP_t ZoneModifierGroup(int annotation, int id) {
    if (id == 0) {
        return 0;
    }
    const PK_GROUP_t group = FindGroupByTag(GroupCache::kTolerance, annotation, id);
    return group > 0 ? group : 0;
}

// What the type of a zone modifier, given by its id, came to.
enum class ZoneModifierTyped {
    kNoGroup,  // the id is 0 or names no group: nothing written
    kFailed,   // the group's record is there but cannot be read: nothing written
    kTyped,    // `type` holds the type (0 when the group has no record)
};

ZoneModifierTyped ZoneModifierTypeOf(const RowHandles& handles, int annotation, int id, int& type) {
    const PK_GROUP_t group = ZoneModifierGroup(annotation, id);
    if (group == 0) {
        return ZoneModifierTyped::kNoGroup;
    }
    int local = 0;
    const RecordRead read = ReadZoneModifierType(handles.zoneModifier, group, local);
    if (read.Failed()) {
        return ZoneModifierTyped::kFailed;
    }
    type = read ? local : 0;
    return ZoneModifierTyped::kTyped;
}

bool IsNotCounted(int type) {
    return type == PMIZoneModifierProjected || type == PMIZoneModifierProfileShiftUncounted;
}
bool IsProjected(int type) {
    return type == PMIZoneModifierProjected;
}
bool IsProfileShift(int type) {
    return type == PMIZoneModifierProfileShift || type == PMIZoneModifierProfileShiftUncounted;
}
bool IsCompositeFallbackType(int type) {
    return type >= 1 && type <= 3;
}

// Row layout: the magnitude of the first zone modifier of row 0 whose type
// qualifies and whose magnitude flag is not 0; 0.0 when none does. False,
// nothing written, when a record scanned cannot be read.
bool ReadRowMagnitude(const RowHandles& handles, const GeomTolRecord& record,
                      bool (*qualifies)(int), double& magnitude) {
    KernelArray<int> ids;
    if (!ReadRowZoneModifierIds(handles, record, 0, ids)) {
        return false;
    }
    double found = 0.0;
    for (int i = 0; i < ids.Length(); ++i) {
        const PK_GROUP_t group = ZoneModifierGroup(record.annotation, ids.data[i]);
        if (group == 0) {
            continue;
        }
        int type = 0;
        int flag = 0;
        double value = 0.0;
        const RecordRead typeRead = ReadZoneModifierType(handles.zoneModifier, group, type);
        const RecordRead magnitudeRead =
            ReadZoneModifierMagnitude(handles.zoneModifier, group, flag, value);
        if (typeRead.Failed() || magnitudeRead.Failed()) {
            return false;
        }
        if (qualifies(type) && flag != 0) {
            found = value;
            break;
        }
    }
    magnitude = found;
    return true;
}

// The magnitude accessors: row layout by the zone modifiers, flat layout by
// one real field.
bool ReadMagnitude(int annotation, bool (*qualifies)(int), int flatField, double& magnitude) {
    return RunZoneModifierReader(
        annotation, [&](const RowHandles& handles, const GeomTolRecord& record) {
            if (!record.Rows()) {
                return ReadValue(record.attrib, flatField, false, magnitude);
            }
            return ReadRowMagnitude(handles, record, qualifies, magnitude);
        });
}

// Row layout of GetAttGeomTolCompositeZoneModifierType: the type of row 1's
// first zone modifier; when that id names no group, the first zone modifier
// of row 0 of type 1, 2 or 3. False, nothing written, when a record looked
// at cannot be read.
bool ReadCompositeZoneModifierType(const RowHandles& handles, const GeomTolRecord& record,
                                   int& type) {
    const RowList rows(record);
    if (!rows.Read()) {
        return false;  // no row list: nothing is written
    }
    const PK_GROUP_t composite = rows.Group(1);
    if (composite == 0) {
        type = 0;
        return true;
    }
    KernelArray<int> compositeIds;
    if (ReadZoneModifierIds(handles.row, composite, compositeIds) == RecordState::kFailed) {
        return false;
    }
    if (compositeIds.Length() == 0 || compositeIds.data[0] == 0) {
        type = 0;
        return true;
    }
    switch (ZoneModifierTypeOf(handles, record.annotation, compositeIds.data[0], type)) {
        case ZoneModifierTyped::kTyped:
            return true;
        case ZoneModifierTyped::kFailed:
            return false;
        case ZoneModifierTyped::kNoGroup:
            break;
    }
    KernelArray<int> primaryIds;
    if (ReadZoneModifierIds(handles.row, rows.Group(0), primaryIds) == RecordState::kFailed) {
        return false;
    }
    for (int i = 0; i < primaryIds.Length(); ++i) {
        int candidate = 0;
        const ZoneModifierTyped typed =
            ZoneModifierTypeOf(handles, record.annotation, primaryIds.data[i], candidate);
        if (typed == ZoneModifierTyped::kFailed) {
            return false;
        }
        if (typed == ZoneModifierTyped::kTyped && IsCompositeFallbackType(candidate)) {
            type = candidate;
            break;
        }
    }
    return true;
}

// Flat layout of GetAttGeomTolRowZoneModifiers: the codes of field 7, each
// with the frame's one magnitude (the projected magnitude when positive,
// otherwise the profile shift). A magnitude that cannot be read is not taken
// for 0: false, nothing written.
bool ReadFlatZoneModifiers(PK_ATTRIB_t attrib, int& count, PMIZoneModifierType*& types, int*& flags,
                           double*& magnitudes) {
    KernelArray<int> codes;
    if (!ReadList(attrib, kFlatZoneModifierTypes, codes)) {
        return false;
    }
    const int n = codes.Length();
    if (n == 0) {
        count = 0;
        return true;
    }

    double magnitude = 0.0;
    if (PK_ATTRIB_ask_nth_double(attrib, kFlatProjectedMagnitude, 0, &magnitude) != 0) {
        return false;
    }
    int flag = 1;
    if (!(magnitude > 0.0)) {
        magnitude = 0.0;
        if (PK_ATTRIB_ask_nth_double(attrib, kFlatProfileShift, 0, &magnitude) != 0) {
            return false;
        }
        flag = magnitude > 0.0 ? 1 : 0;
    }

    ZoneModifierArrays<PMIZoneModifierType> arrays(n);
    for (int j = 0; j < n; ++j) {
        arrays.types[j] = static_cast<PMIZoneModifierType>(codes.data[j]);
        arrays.flags[j] = flag;
        arrays.magnitudes[j] = magnitude;
    }
    arrays.HandOut(types, flags, magnitudes);
    count = n;
    return true;
}

}  // namespace
}  // namespace ktwi

using ktwi::GeomTolDefinition;
using ktwi::GeomTolRecord;
using ktwi::LayoutRule;
using ktwi::RowHandles;
using ktwi::RowList;
using ktwi::RunGeomTolReader;
using ktwi::RunZoneModifierReader;

// ---- Row values -----------------------------------------------------------------

#define KTWI_GEOM_TOL_ROW_VALUE_ARGS(function, Out, rowField, flatField, kind) \
    ::ktwi::RowValue {                                                         \
        ::ktwi::rowField, ::ktwi::flatField, ::ktwi::RowValueKind::kind        \
    }
#define KTWI_GEOM_TOL_ROW_VALUE_Primary(function, Out, rowField, flatField, kind)              \
    bool Ps_MiAttributes::function(int entity, Out& value) {                                   \
        return ::ktwi::ReadRowValue(                                                           \
            entity, 0, KTWI_GEOM_TOL_ROW_VALUE_ARGS(function, Out, rowField, flatField, kind), \
            value);                                                                            \
    }
#define KTWI_GEOM_TOL_ROW_VALUE_Composite(function, Out, rowField, flatField, kind)            \
    bool Ps_MiAttributes::function(int entity, Out& value) {                                   \
        return ::ktwi::ReadRowValue(                                                           \
            entity, 1, KTWI_GEOM_TOL_ROW_VALUE_ARGS(function, Out, rowField, flatField, kind), \
            value);                                                                            \
    }
#define KTWI_GEOM_TOL_ROW_VALUE_Indexed(function, Out, rowField, flatField, kind)                \
    bool Ps_MiAttributes::function(int entity, int row, Out& value) {                            \
        return ::ktwi::ReadRowValue(                                                             \
            entity, row, KTWI_GEOM_TOL_ROW_VALUE_ARGS(function, Out, rowField, flatField, kind), \
            value);                                                                              \
    }
#define KTWI_GEOM_TOL_ROW_VALUE(function, Out, row, rowField, flatField, kind) \
    KTWI_GEOM_TOL_ROW_VALUE_##row(function, Out, rowField, flatField, kind)
KTWI_GEOM_TOL_ROW_VALUE_ACCESSORS(KTWI_GEOM_TOL_ROW_VALUE)
#undef KTWI_GEOM_TOL_ROW_VALUE
#undef KTWI_GEOM_TOL_ROW_VALUE_Indexed
#undef KTWI_GEOM_TOL_ROW_VALUE_Composite
#undef KTWI_GEOM_TOL_ROW_VALUE_Primary
#undef KTWI_GEOM_TOL_ROW_VALUE_ARGS

// ---- Frame values -----------------------------------------------------------------

bool Ps_MiAttributes::GetAttGeomTolTolType(int entity, PMIToleranceType& type) {
    return RunGeomTolReader(entity, LayoutRule::kNoLookup, [&](const GeomTolRecord& record) {
        return ktwi::ReadValue(record.attrib, ktwi::kTolTypeField, true, type);
    });
}

namespace {

// The two frame flags: true exactly when the stored integer is 1; a failed
// read writes false.
bool ReadFrameFlag(int entity, int rowsField, int flatField, bool& flag) {
    return RunGeomTolReader(entity, LayoutRule::kLookUpFlat, [&](const GeomTolRecord& record) {
        int local = 0;
        const bool ok =
            ktwi::ReadValue(record.attrib, record.Rows() ? rowsField : flatField, true, local);
        flag = local == 1;
        return ok;
    });
}

}  // namespace

bool Ps_MiAttributes::IsAttGeomTolAllAround(int entity, bool& allAround) {
    return ReadFrameFlag(entity, ktwi::kAllAroundField, ktwi::kFlatAllAround, allAround);
}

bool Ps_MiAttributes::IsAttGeomTolComposite(int entity, bool& composite) {
    return ReadFrameFlag(entity, ktwi::kCompositeField, ktwi::kFlatComposite, composite);
}

bool Ps_MiAttributes::GetAttGeomTolRowCount(int entity, int& count) {
    return RunGeomTolReader(entity, LayoutRule::kLookUpFlat2, [&](const GeomTolRecord& record) {
        if (!record.Rows()) {
            count = 1;  // the flat layout is one frame, composite or not
            return true;
        }
        const RowList rows(record);
        if (!rows.Read()) {
            return false;
        }
        count = rows.Count();
        return true;
    });
}

// ---- Zone modifiers ---------------------------------------------------------------

bool Ps_MiAttributes::GetAttGeomTolZoneModifierCount(int entity, int& count) {
    return RunZoneModifierReader(
        entity, [&](const RowHandles& handles, const GeomTolRecord& record) {
            if (!record.Rows()) {
                ktwi::KernelArray<int> codes;
                if (!ktwi::ReadList(record.attrib, ktwi::kFlatZoneModifierTypes, codes)) {
                    return false;
                }
                count = codes.count;
                return true;
            }
            ktwi::KernelArray<int> ids;
            if (!ktwi::ReadRowZoneModifierIds(handles, record, 0, ids)) {
                return false;
            }
            const int listed = ids.Length();
            int notCounted = 0;
            for (int i = 0; i < listed; ++i) {
                // An id naming no group counts as type 0.
                int type = 0;
                if (ktwi::ZoneModifierTypeOf(handles, record.annotation, ids.data[i], type) ==
                    ktwi::ZoneModifierTyped::kFailed) {
                    return false;
                }
                if (ktwi::IsNotCounted(type)) {
                    ++notCounted;
                }
            }
            // The row layout never reports fewer than two zone modifiers.
            count = listed - notCounted >= 2 ? listed - notCounted : 2;
            return true;
        });
}

bool Ps_MiAttributes::GetAttGeomTolZoneModifierType(int entity, int index, int& type) {
    return RunZoneModifierReader(
        entity, [&](const RowHandles& handles, const GeomTolRecord& record) {
            if (!record.Rows()) {
                return PK_ATTRIB_ask_nth_int(record.attrib, ktwi::kFlatZoneModifierTypes, index,
                                             &type) == 0;
            }
            // Indexes the whole list of row 0, the uncounted types included.
            ktwi::KernelArray<int> ids;
            if (!ktwi::ReadRowZoneModifierIds(handles, record, 0, ids)) {
                return false;
            }
            if (!ids.Contains(index) || ids.data[index] == 0) {
                type = 0;
                return true;
            }
            if (ktwi::ZoneModifierTypeOf(handles, record.annotation, ids.data[index], type) ==
                ktwi::ZoneModifierTyped::kFailed) {
                return false;
            }
            return true;
        });
}

bool Ps_MiAttributes::GetAttGeomTolProjectedMagnitude(int entity, double& magnitude) {
    return ktwi::ReadMagnitude(entity, &ktwi::IsProjected, ktwi::kFlatProjectedMagnitude,
                               magnitude);
}

bool Ps_MiAttributes::GetAttGeomTolProfileShift(int entity, double& shift) {
    return ktwi::ReadMagnitude(entity, &ktwi::IsProfileShift, ktwi::kFlatProfileShift, shift);
}

bool Ps_MiAttributes::GetAttGeomTolCompositeZoneModifierType(int entity, int& type) {
    return RunZoneModifierReader(entity, [&](const RowHandles& handles,
                                             const GeomTolRecord& record) {
        if (!record.Rows()) {
            return ktwi::ReadValue(record.attrib, ktwi::kFlatCompositeZoneModifierType, false,
                                   type);
        }
        return !handles.lookupFailed && ktwi::ReadCompositeZoneModifierType(handles, record, type);
    });
}

bool Ps_MiAttributes::GetAttGeomTolRowZoneModifiers(int entity, int row, int& count,
                                                    PMIZoneModifierType*& types, int*& flags,
                                                    double*& magnitudes) {
    return RunZoneModifierReader(entity, [&](const RowHandles& handles,
                                             const GeomTolRecord& record) {
        if (!record.Rows()) {
            return ktwi::ReadFlatZoneModifiers(record.attrib, count, types, flags, magnitudes);
        }
        ktwi::KernelArray<int> ids;
        if (!ktwi::ReadRowZoneModifierIds(handles, record, row, ids)) {
            return false;
        }
        return ktwi::WalkZoneModifiers(ktwi::GroupCache::kTolerance, record.annotation,
                                       handles.zoneModifier, ids, count, types, flags, magnitudes);
    });
}
