#include "pmi/datum_reference.h"

#include "attributes/group_lookup.h"
#include "attributes/readers.h"
#include "attributes/returned_memory.h"
#include "exports/ps_mi_attributes.h"
#include "pmi/datums.h"
#include "pmi/modified_datums.h"
#include "pmi/zone_modifiers.h"

namespace ktwi {

namespace {

// Field 0 of a datum reference: datum tags (legacy) or modified-datum ids.
constexpr int kListField = 0;
// Field 1 of a legacy datum reference: the datum modifier codes.
constexpr int kLegacyModifierField = 1;
constexpr int kLegacyLabelField = 2;
constexpr int kCurrentLabelField = 1;

// The opening of every datum-reference accessor but the count: the
// generations the session holds, then the group's record. The session is
// asked for the legacy definition in every case, and when it cannot answer
// nothing is read: which record is the group's newest is then unknown.
struct DatumReferenceCall {
    GenerationLookup lookup{kDatumReferenceGenerations};
    GenerationRecord record;

    // False when there is no definition to read under, or the session cannot
    // be asked for the legacy one.
    bool Open() { return lookup.Select() && !lookup.LookupFailed(kLegacyDatumReference); }
    // Whether the definitions of the current layout's walks are needed: only
    // a session holding the current definition has current records.
    bool CurrentHeld() const { return lookup.Selected() == kCurrentDatumReference; }
    // The group's record; false when it carries none.
    bool FindRecord(int group) { return lookup.FindRecordOn(group, record) == RecordState::kRead; }
    bool Legacy() const { return record.generation == kLegacyDatumReference; }
};

// The group an id names among the annotation's part's groups; 0 or less when
// none does.
PK_GROUP_t Resolve(int annotation, int id) {
    return FindGroupByTag(GroupCache::kDatum, annotation, id);
}

// The type of the first zone modifier of a modified datum into `type`: 0
// when it lists none, its first id is 0 (not looked up), or that id names no
// group or a group without a record. False when a record that is there
// cannot be read.
bool FirstZoneModifierType(int annotation, const AttDefHandle& modifiedDatums,
                           const AttDefHandle& zoneModifiers, PK_GROUP_t modifiedDatum, int& type) {
    type = 0;
    KernelArray<int> ids;
    const RecordRead listed = ReadModifiedDatumModifiers(modifiedDatums, modifiedDatum, ids);
    if (listed.Failed()) {
        return false;
    }
    if (!listed || ids.Length() == 0 || ids.data[0] == 0) {
        return true;
    }
    const PK_GROUP_t zoneModifier = Resolve(annotation, ids.data[0]);
    if (zoneModifier <= 0) {
        return true;
    }
    int local = 0;
    const RecordRead read = ReadZoneModifierType(zoneModifiers, zoneModifier, local);
    if (read.Failed()) {
        return false;
    }
    type = read ? local : 0;
    return true;
}

}  // namespace

}  // namespace ktwi

using ktwi::AttDefHandle;
using ktwi::KernelArray;

bool Ps_MiAttributes::GetAttDatumRefModifiedDatumCount(int entity, int& count) {
    // Field 0 in both layouts: the number of datum tags or of modified datums.
    ktwi::GenerationRecord record;
    if (!ktwi::FindNewestRecord(ktwi::kDatumReferenceGenerations, entity, record)) {
        return false;
    }
    KernelArray<int> list;
    if (!ktwi::ReadList(record.attrib, ktwi::kListField, list)) {
        return false;
    }
    count = list.count;
    return true;
}

bool Ps_MiAttributes::GetAttDatumRefModifiedDatumTag(int entity, int index, int& datumTag) {
    ktwi::DatumReferenceCall call;
    if (!call.Open() || !call.FindRecord(entity)) {
        return false;
    }
    KernelArray<int> list;
    const bool read = ktwi::ReadList(call.record.attrib, ktwi::kListField, list);
    if (call.Legacy()) {
        if (list.Contains(index)) {
            datumTag = list.data[index];
        }
        return read;
    }
    AttDefHandle modifiedDatums;
    if (!ktwi::EnsureModifiedDatumDef(modifiedDatums)) {
        return false;
    }
    // An index outside the list names no modified datum; a modified datum
    // that names no group, or a group without a record, gives no tag. A
    // record that cannot be read is a failure, not a missing tag.
    if (list.Contains(index)) {
        const PK_GROUP_t group = ktwi::Resolve(entity, list.data[index]);
        int tag = 0;
        const ktwi::RecordRead tagRead =
            group > 0 ? ktwi::ReadModifiedDatumTag(modifiedDatums, group, tag) : ktwi::RecordRead{};
        if (tagRead.Failed()) {
            return false;
        }
        if (tagRead) {
            datumTag = tag;
        }
    }
    return read;
}

bool Ps_MiAttributes::GetAttDatumRefLabel(int entity, PsWideChar*& label) {
    label = nullptr;
    ktwi::DatumReferenceCall call;
    if (!call.Open() || !call.FindRecord(entity)) {
        return false;
    }
    return ktwi::ReadUStringOf(call.record.attrib,
                               call.Legacy() ? ktwi::kLegacyLabelField : ktwi::kCurrentLabelField,
                               label);
}

bool Ps_MiAttributes::GetAttDatumRefDatumAnnotTags(int entity, int& count, int*& datumTags) {
    ktwi::DatumReferenceCall call;
    if (!call.Open() || !call.FindRecord(entity)) {
        return false;  // also when the session cannot be asked for the legacy definition
    }
    if (call.Legacy()) {
        return ktwi::ReadIntsOf(call.record.attrib, ktwi::kListField, count, datumTags);
    }

    KernelArray<int> ids;
    if (!ktwi::ReadList(call.record.attrib, ktwi::kListField, ids)) {
        return false;
    }
    const int n = ids.Length();
    ktwi::LibraryArray<int> tags(n);
    AttDefHandle modifiedDatums;
    if (!ktwi::EnsureModifiedDatumDef(modifiedDatums)) {
        return false;
    }
    for (int i = 0; i < n; ++i) {
        const PK_GROUP_t group = ktwi::Resolve(entity, ids.data[i]);
        if (group <= 0) {
            continue;
        }
        int tag = 0;
        const ktwi::RecordRead tagRead = ktwi::ReadModifiedDatumTag(modifiedDatums, group, tag);
        if (tagRead.Failed()) {
            return false;
        }
        tags[i] = tagRead ? tag : 0;
    }
    ktwi::HandOut(tags, datumTags);
    count = n;
    return true;
}

namespace {

// The definitions the current layout's walks read, obtained before the group
// is looked at (so they are defined also for a group without a datum
// reference) and only in a session holding the current definition. `found`
// is false when the session could not be asked for one of them; only a
// current record needs them.
struct WalkHandles {
    AttDefHandle modifiedDatums;
    AttDefHandle zoneModifiers;
    bool found = true;

    explicit WalkHandles(const ktwi::DatumReferenceCall& call) {
        if (!call.CurrentHeld()) {
            return;
        }
        const bool modifiedDatumsFound = ktwi::EnsureModifiedDatumDef(modifiedDatums);
        const bool zoneModifiersFound = ktwi::EnsureZoneModifierDef(zoneModifiers);
        found = modifiedDatumsFound && zoneModifiersFound;
    }
};

}  // namespace

bool Ps_MiAttributes::GetAttDatumRefDatumModifiers(int entity, int& count, int*& modifiers) {
    ktwi::DatumReferenceCall call;
    if (!call.Open()) {
        return false;  // also when the session cannot be asked for the legacy definition
    }
    const WalkHandles handles(call);
    if (!call.FindRecord(entity)) {
        return false;
    }
    if (call.Legacy()) {
        return ktwi::ReadIntsOf(call.record.attrib, ktwi::kLegacyModifierField, count, modifiers);
    }
    if (!handles.found) {
        return false;
    }

    KernelArray<int> ids;
    if (!ktwi::ReadList(call.record.attrib, ktwi::kListField, ids)) {
        return false;
    }
    const int n = ids.Length();
    ktwi::LibraryArray<int> types(n);
    for (int i = 0; i < n; ++i) {
        const PK_GROUP_t group = ktwi::Resolve(entity, ids.data[i]);
        if (group > 0 && !ktwi::FirstZoneModifierType(entity, handles.modifiedDatums,
                                                      handles.zoneModifiers, group, types[i])) {
            return false;
        }
    }
    ktwi::HandOut(types, modifiers);
    count = n;
    return true;
}

bool Ps_MiAttributes::GetAttDatumRefModifiedDatumZoneModifiers(int entity, int index, int& count,
                                                               PMIDatumModifierType*& types,
                                                               int*& magnitudeFlags,
                                                               double*& magnitudes) {
    ktwi::DatumReferenceCall call;
    if (!call.Open()) {
        return false;
    }
    const WalkHandles handles(call);
    if (!call.FindRecord(entity)) {
        return false;
    }

    if (call.Legacy()) {
        // The modifier codes of the whole datum reference, without magnitudes;
        // the index is not used.
        KernelArray<int> codes;
        if (!ktwi::ReadList(call.record.attrib, ktwi::kLegacyModifierField, codes)) {
            return false;
        }
        const int n = codes.Length();
        if (n == 0) {
            count = 0;
            return true;
        }
        ktwi::ZoneModifierArrays<PMIDatumModifierType> arrays(n);
        for (int k = 0; k < n; ++k) {
            arrays.types[k] = static_cast<PMIDatumModifierType>(codes.data[k]);
        }
        arrays.HandOut(types, magnitudeFlags, magnitudes);
        count = n;
        return true;
    }

    if (!handles.found) {
        return false;
    }
    KernelArray<int> list;
    if (!ktwi::ReadList(call.record.attrib, ktwi::kListField, list)) {
        return false;
    }
    // The zone-modifier ids of the modified datum at the index; none for an
    // index outside the list, an id naming no group, or a group without a
    // record.
    KernelArray<int> ids;
    if (list.Contains(index)) {
        const PK_GROUP_t group = ktwi::Resolve(entity, list.data[index]);
        const ktwi::RecordRead listed =
            group > 0 ? ktwi::ReadModifiedDatumModifiers(handles.modifiedDatums, group, ids)
                      : ktwi::RecordRead{};
        if (listed.Failed()) {
            return false;
        }
    }
    return ktwi::WalkZoneModifiers<PMIDatumModifierType>(ktwi::GroupCache::kDatum, entity,
                                                         handles.zoneModifiers, ids, count, types,
                                                         magnitudeFlags, magnitudes);
}
