/*
 * Finds the modified-datum record on a group and reads one of its two fields, the datum tag or the
 * list of modifier ids. Both readers take the handle that EnsureModifiedDatumDef fills.
 */
#include "pmi/modified_datums.h"

namespace ktwi {

bool EnsureModifiedDatumDef(AttDefHandle& handle) {
    return EnsureAttDefChecked(kModifiedDatumDefinition, handle);
}

RecordRead ReadModifiedDatumTag(const AttDefHandle& handle, int group, int& datumTag) {
    PK_ATTRIB_t attrib = 0;
    const RecordState found = FindRecord(handle, group, attrib);
    // The look-up state is passed on as it is, so a caller can tell a group without a record from
    // a failed query.
    if (found != RecordState::kRead)
        return {found};
    return {PK_ATTRIB_ask_nth_int(attrib, 0, 0, &datumTag) == 0 ? RecordState::kRead
                                                                : RecordState::kFailed};
}

RecordRead ReadModifiedDatumModifiers(const AttDefHandle& handle, int group, int& count,
                                      int*& ids) {
    PK_ATTRIB_t attrib = 0;
    const RecordState found = FindRecord(handle, group, attrib);
    if (found != RecordState::kRead)
        return {found};
    return {PK_ATTRIB_ask_ints(attrib, 1, &count, &ids) == 0 ? RecordState::kRead
                                                             : RecordState::kFailed};
}

}  // namespace ktwi
