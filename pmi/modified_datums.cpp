/*
 * Finds or creates the modified-datum definition, whose handle the two readers then need:
 * ReadRecord locates the group's record by it and passes the attribute to a lambda that reads one
 * field.
 */
#include "pmi/modified_datums.h"

namespace ktwi {

bool EnsureModifiedDatumDef(AttDefHandle& handle) {
    return EnsureAttDefChecked(kModifiedDatumDefinition, handle);
}

RecordRead ReadModifiedDatumTag(const AttDefHandle& handle, int group, int& datumTag) {
    return ReadRecord(handle, group,
                      [&](PK_ATTRIB_t attrib) { return ReadIntOf(attrib, 0, datumTag); });
}

RecordRead ReadModifiedDatumModifiers(const AttDefHandle& handle, int group,
                                      KernelArray<int>& ids) {
    return ReadRecord(handle, group, [&](PK_ATTRIB_t attrib) { return ReadList(attrib, 1, ids); });
}

}  // namespace ktwi
