// Datums, datum targets, datum reference frames and datum references: their
// definitions, and the accessors that read one field with a generic reader.
#ifndef KTWI_PMI_DATUMS_H
#define KTWI_PMI_DATUMS_H

#include "attributes/attdef.h"

namespace ktwi {

inline constexpr AttDefRow kDatumDefinitions[] = {
    {"KTWATTRIB_PMI_DATUM",
     5801,
     {6005},
     {{5901, "DatumGeometryTags"}, {5901, "DatumTargetTags"}, {5910, "DatumLabel"}}},
    {"KTWATTRIB_PMI_DATUMTGT",
     5801,
     {6005},
     {{5901, "DatumTargetGeometryTag"},
      {5901, "DatumTargetType"},
      {5905, "Position1"},
      {5905, "Position2"},
      {5910, "TargetName"},
      {5910, "TargetNote"}}},
    {"KTWATTRIB_PMI_DRF",
     5801,
     {6005},
     {{5901, "DatumReferenceTagArray"}, {5910, "DatumReferenceFramNote"}}},
    // The current datum-reference layout; the legacy KTWATTRIB_PMI_DREF is
    // only ever looked up, never created.
    {"KTWATTRIB_PMI_DREF_2", 5801, {6005}, {{5901, "ModifiedDatumArray"}, {5910, "Label"}}},
};

}  // namespace ktwi

// Accessors reading one value with a generic reader:
//   X(function, output type, definition, field, reader)
#define KTWI_DATUM_FIELD_ACCESSORS(X)                                                  \
    X(GetAttDatumTargetType, int, "KTWATTRIB_PMI_DATUMTGT", 1, ReadAttInt)             \
    X(GetDatumTargetPostion1, PK_VECTOR_s, "KTWATTRIB_PMI_DATUMTGT", 2, ReadAttVector) \
    X(GetDatumTargetPostion2, PK_VECTOR_s, "KTWATTRIB_PMI_DATUMTGT", 3, ReadAttVector)

// Accessors copying a 16-bit string: X(function, character type, definition, field, reader)
#define KTWI_DATUM_STRING_ACCESSORS(X)                                                \
    X(GetAttDatumLabel, PsWideChar, "KTWATTRIB_PMI_DATUM", 2, ReadAttUString)         \
    X(GetAttDatumTargetName, PsWideChar, "KTWATTRIB_PMI_DATUMTGT", 4, ReadAttUString) \
    X(GetAttDatumTargetNote, PsWideChar, "KTWATTRIB_PMI_DATUMTGT", 5, ReadAttUString) \
    X(GetAttDatumRefFrameNote, PsWideChar, "KTWATTRIB_PMI_DRF", 1, ReadAttUString)

// Accessors handing over the kernel's list: X(function, element type, definition, field, reader)
#define KTWI_DATUM_LIST_ACCESSORS(X)                                  \
    X(GetAttDatumTargets, int, "KTWATTRIB_PMI_DATUM", 1, ReadAttInts) \
    X(GetAttDatumRefFrameDatumReferenceTags, int, "KTWATTRIB_PMI_DRF", 0, ReadAttInts)

#endif  // KTWI_PMI_DATUMS_H
