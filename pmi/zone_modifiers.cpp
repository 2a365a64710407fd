#include "pmi/zone_modifiers.h"

namespace ktwi {

bool EnsureZoneModifierDef(AttDefHandle& handle) {
    return EnsureAttDefChecked(kZoneModifierDefinition, handle);
}

RecordRead ReadZoneModifierType(const AttDefHandle& handle, int group, int& type) {
    PK_ATTRIB_t attrib = 0;
    const RecordState found = FindRecord(handle, group, attrib);
    if (found != RecordState::kRead)
        return {found};
    int local = 0;
    const bool ok = PK_ATTRIB_ask_nth_int(attrib, 0, 0, &local) == 0;
    type = local;
    return {ok ? RecordState::kRead : RecordState::kFailed};
}

RecordRead ReadZoneModifierMagnitude(const AttDefHandle& handle, int group, int& flag,
                                     double& magnitude) {
    PK_ATTRIB_t attrib = 0;
    const RecordState found = FindRecord(handle, group, attrib);
    if (found != RecordState::kRead)
        return {found};
    magnitude = 0.0;
    // A flag that cannot be read says nothing about field 2: deciding on the
    // caller's earlier value would report a failed read as success.
    if (PK_ATTRIB_ask_nth_int(attrib, 1, 0, &flag) != 0)
        return {RecordState::kFailed};
    if (flag == 0)
        return {RecordState::kRead};
    return {PK_ATTRIB_ask_nth_double(attrib, 2, 0, &magnitude) == 0 ? RecordState::kRead
                                                                    : RecordState::kFailed};
}

}  // namespace ktwi
