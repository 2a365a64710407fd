// Modified datums: each is a group carrying one KTWATTRIB_PMI_MODIFIEDDATUM
// record that names a datum and lists the zone modifiers qualifying it. A
// current-layout datum reference lists them by id.
#ifndef KTWI_PMI_MODIFIED_DATUMS_H
#define KTWI_PMI_MODIFIED_DATUMS_H

#include "attributes/attdef.h"
#include "attributes/readers.h"

namespace ktwi {

inline constexpr AttDefRow kModifiedDatumDefinition = {
    "KTWATTRIB_PMI_MODIFIEDDATUM",
    5801,
    {6005},
    {{5901, "DatumTag"}, {5901, "DatumModifierArray"}}};

// Find-or-create of the modified-datum definition; a look-up error leaves the
// handle 0, creates nothing and gives false.
bool EnsureModifiedDatumDef(AttDefHandle& handle);

// Field 0 ("DatumTag"), element 0, read straight into `datumTag`. Nothing
// written when the handle is 0 or the group carries no record (absent) or
// the first-attribute query fails (failed); failed when the read fails.
RecordRead ReadModifiedDatumTag(const AttDefHandle& handle, int group, int& datumTag);

// Field 1 ("DatumModifierArray"), the zone-modifier ids, into the empty
// `ids` (ReadList). Absent or failed as for ReadModifiedDatumTag; failed,
// with no ids, when the list cannot be read.
RecordRead ReadModifiedDatumModifiers(const AttDefHandle& handle, int group, KernelArray<int>& ids);

}  // namespace ktwi

#endif  // KTWI_PMI_MODIFIED_DATUMS_H
