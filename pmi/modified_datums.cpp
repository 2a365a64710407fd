#include "pmi/modified_datums.h"

#include "pmi/zone_modifiers.h"

namespace ktwi {

void EnsureModifiedDatumDef(AttDefHandle& handle) {
    EnsureAttDefChecked(kModifiedDatumDefinition, handle);
}

bool ReadModifiedDatumTag(const AttDefHandle& handle, int group, int& datumTag) {
    const PK_ATTRIB_t attrib = FirstAttributeChecked(handle, group);
    return attrib != 0 && PK_ATTRIB_ask_nth_int(attrib, 0, 0, &datumTag) == 0;
}

bool ReadModifiedDatumModifiers(const AttDefHandle& handle, int group, int& count, int*& ids) {
    const PK_ATTRIB_t attrib = FirstAttributeChecked(handle, group);
    return attrib != 0 && PK_ATTRIB_ask_ints(attrib, 1, &count, &ids) == 0;
}

}  // namespace ktwi
