#include "pmi/zone_modifiers.h"

namespace ktwi {

bool EnsureZoneModifierDef(AttDefHandle& handle) {
    return EnsureAttDefChecked(kZoneModifierDefinition, handle);
}

RecordRead ReadZoneModifierType(const AttDefHandle& handle, int group, int& type) {
    return ReadRecord(handle, group, [&](PK_ATTRIB_t attrib) {
        int local = 0;
        const bool ok = ReadIntOf(attrib, 0, local);
        type = local;
        return ok;
    });
}

RecordRead ReadZoneModifierMagnitude(const AttDefHandle& handle, int group, int& flag,
                                     double& magnitude) {
    return ReadRecord(handle, group, [&](PK_ATTRIB_t attrib) {
        magnitude = 0.0;
        // A flag that cannot be read says nothing about field 2: deciding on
        // the caller's earlier value would report a failed read as success.
        if (!ReadIntOf(attrib, 1, flag)) {
            return false;
        }
        return flag == 0 || ReadRealOf(attrib, 2, magnitude);
    });
}

}  // namespace ktwi
