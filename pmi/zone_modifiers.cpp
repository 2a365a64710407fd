#include "pmi/zone_modifiers.h"

namespace ktwi {

PK_ATTRIB_t FirstAttributeChecked(const AttDefHandle& handle, int group) {
    if (handle.tag == 0)
        return 0;
    PK_ATTRIB_t attrib = 0;
    if (PK_ENTITY_ask_first_attrib(group, handle.tag, &attrib) != 0)
        return 0;
    return attrib;
}

void EnsureZoneModifierDef(AttDefHandle& handle) {
    EnsureAttDefChecked(kZoneModifierDefinition, handle);
}

bool ReadZoneModifierType(const AttDefHandle& handle, int group, int& type) {
    const PK_ATTRIB_t attrib = FirstAttributeChecked(handle, group);
    if (attrib == 0)
        return false;
    int local = 0;
    const bool ok = PK_ATTRIB_ask_nth_int(attrib, 0, 0, &local) == 0;
    type = local;
    return ok;
}

bool ReadZoneModifierMagnitude(const AttDefHandle& handle, int group, int& flag,
                               double& magnitude) {
    const PK_ATTRIB_t attrib = FirstAttributeChecked(handle, group);
    if (attrib == 0)
        return false;
    magnitude = 0.0;
    // A flag that cannot be read says nothing about field 2: deciding on the
    // caller's earlier value would report a failed read as success.
    if (PK_ATTRIB_ask_nth_int(attrib, 1, 0, &flag) != 0)
        return false;
    if (flag == 0)
        return true;
    return PK_ATTRIB_ask_nth_double(attrib, 2, 0, &magnitude) == 0;
}

}  // namespace ktwi
