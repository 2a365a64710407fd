// Datum references in their two layouts. The legacy KTWATTRIB_PMI_DREF holds
// the datum tags (field 0), their modifier codes (field 1) and the label
// (field 2) inline; the current KTWATTRIB_PMI_DREF_2 lists modified-datum ids
// (field 0) and holds the label (field 1). A read looks for the attribute
// under one selected definition and reads it in that definition's layout.
#ifndef KTWI_PMI_DATUM_REFERENCE_H
#define KTWI_PMI_DATUM_REFERENCE_H

#include "attributes/attdef.h"

namespace ktwi {

inline constexpr const char* kLegacyDatumReferenceName = "KTWATTRIB_PMI_DREF";

// The datum-reference definition a read uses: KTWATTRIB_PMI_DREF_2 when the
// session holds it, else the legacy KTWATTRIB_PMI_DREF when it holds that,
// else a newly created KTWATTRIB_PMI_DREF_2. A look-up error on
// KTWATTRIB_PMI_DREF_2 leaves the handle 0 and creates nothing.
void SelectDatumReferenceDef(AttDefHandle& handle);

enum class DatumReferenceLayout {
    kLegacy,   // the selected definition is the session's KTWATTRIB_PMI_DREF
    kCurrent,  // it is KTWATTRIB_PMI_DREF_2
    kUnknown,  // the look-up of KTWATTRIB_PMI_DREF reported an error
};

// The layout of the selected definition, from a fresh look-up of the legacy
// name. A session that holds both definitions reads KTWATTRIB_PMI_DREF_2
// attributes, so in the current layout.
DatumReferenceLayout AskDatumReferenceLayout(const AttDefHandle& selected);

}  // namespace ktwi

#endif  // KTWI_PMI_DATUM_REFERENCE_H
