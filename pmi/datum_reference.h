// Datum references in their two generations. The legacy KTWATTRIB_PMI_DREF
// holds the datum tags (field 0), their modifier codes (field 1) and the
// label (field 2) inline; the current KTWATTRIB_PMI_DREF_2 lists
// modified-datum ids (field 0) and holds the label (field 1). Each group is
// read in the layout of the newest record it carries.
#ifndef KTWI_PMI_DATUM_REFERENCE_H
#define KTWI_PMI_DATUM_REFERENCE_H

#include "attributes/attdef.h"
#include "attributes/generations.h"
#include "attributes/returned_memory.h"
#include "pmi/datums.h"

namespace ktwi {

inline constexpr const char* kLegacyDatumReferenceName = "KTWATTRIB_PMI_DREF";

// The generations: 0 current, 1 legacy. A look-up error on the current name
// ends the read with nothing created; one on the legacy name is taken as no
// legacy definition here (the accessors that read a layout refuse to read
// without knowing it, see DatumReferenceCall).
inline constexpr DefinitionGenerations kDatumReferenceGenerations = {
    RowNamed(kDatumDefinitions, "KTWATTRIB_PMI_DREF_2"),
    {kLegacyDatumReferenceName},
    LookupErrors::kEndTheRead,
    LookupErrors::kIgnored};
static_assert(kDatumReferenceGenerations.Count() <= kMaxGenerations,
              "a lookup holds every generation");
constexpr int kCurrentDatumReference = 0;
constexpr int kLegacyDatumReference = 1;

// What the list accessors hand out: a legacy record's list as the kernel
// gave it, the ids and codes of a current record's modified datums in arrays
// of the library's; the zone modifiers of a modified datum in library arrays
// in both layouts.
inline constexpr ReturnedMemory kDatumReferenceListMemory = ReturnedMemory::kKernelForLegacy;
inline constexpr ReturnedMemory kDatumReferenceZoneModifierMemory = ReturnedMemory::kLibrary;

}  // namespace ktwi

#endif  // KTWI_PMI_DATUM_REFERENCE_H
