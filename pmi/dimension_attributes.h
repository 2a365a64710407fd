// Dimensions: one attribute per dimension annotation on its group (entity
// references, type codes, value, tolerances, precisions, texts), and the
// dimension line's end points in an attribute of their own.
//
// Older parts store dimensions under the legacy definition
// KTWATTRIB_PMI_DIMENSION, which this library never creates; it is read at the
// same field indices as the current one up to field 10.
#ifndef KTWI_PMI_DIMENSION_ATTRIBUTES_H
#define KTWI_PMI_DIMENSION_ATTRIBUTES_H

#include "attributes/attdef.h"
#include "attributes/readers.h"

namespace ktwi {

inline constexpr AttDefRow kDimensionDefinitions[] = {
    {"KTWATTRIB_PMI_DIMENSION_2",
     5801,
     {6005},
     {{5901, "FirstEntityTag"},
      {5901, "SecondEntityTag"},
      {5901, "DimensionType"},
      {5901, "SubDimensionType"},
      {5902, "DimensionValue"},
      {5902, "DimTolUpperLimit"},
      {5902, "DimTolLowerLimit"},
      {5902, "Precision"},
      {5910, "AlphaNumTolUpperVal"},
      {5910, "AlphaNumTolLowerVal"},
      {5910, "NoteOldConcatenated"},
      {5910, "NoteField1"},
      {5910, "NoteField2"},
      {5910, "NoteField3"},
      {5910, "NoteField4"},
      {5910, "NoteField5"},
      {5910, "NoteField6"},
      {5910, "NoteField7"},
      {5910, "NoteField8"},
      {5910, "NoteField9"},
      {5910, "NoteField10"},
      {5910, "HoleCalloutAlphaNumericVal"},
      {5910, "FakeDimensionAlphaNumericVal"}}},
    {"KTWATTRIB_DIMENSION_EXTREMITIES", 5801, {6005}, {{5905, "Dimension Line Extremities"}}},
};

inline constexpr const AttDefRow& kDimensionDefinition =
    RowNamed(kDimensionDefinitions, "KTWATTRIB_PMI_DIMENSION_2");
inline constexpr const AttDefRow& kDimensionExtremitiesDefinition =
    RowNamed(kDimensionDefinitions, "KTWATTRIB_DIMENSION_EXTREMITIES");

// Looked up only; parts written earlier bring it into the session.
inline constexpr const char kLegacyDimensionName[] = "KTWATTRIB_PMI_DIMENSION";

// Fields of the dimension attribute that the library reads by name.
constexpr int kDimensionPrecisionField = 7;        // element 0 tolerance, 1 value precision
constexpr int kDimensionNoteOldConcatenated = 10;  // all texts, separated by U+25C6

// What the precision accessors hand out when no precision is stored.
constexpr double kMissingPrecision = -1.0;

// The dimension definition of the session: the current definition when it
// exists, else the legacy one, else the current one created. Only the handles
// are tested, not the look-ups' statuses.
void SelectDimensionDef(AttDefHandle& handle);

// Whether the session holds the legacy definition; its tag is left in
// `handle`.
bool FindLegacyDimensionDef(AttDefHandle& handle);

// Whether the selected definition is the session's legacy one, so that its
// records are in the legacy layout (the texts concatenated in one field).
// The session's legacy definition, if any, is left in `legacy`.
bool IsLegacyDimensionDef(const AttDefHandle& selected, AttDefHandle& legacy);

// Element `element` of a real field (PK_ATTRIB_ask_nth_double); untouched
// when there is no attribute or the read fails.
bool ReadAttRealAt(const AttDefHandle& handle, int entity, int field, int element, double& value);

// The same with the element fixed, in the uniform reader shape.
template <int Element>
bool ReadAttRealElement(const AttDefHandle& handle, int entity, int field, double& value) {
    return ReadAttRealAt(handle, entity, field, Element, value);
}

// The two end points, elements 0 and 1 of a vector field. True exactly when
// the read succeeds and the field holds at least two vectors. With one vector
// only the first end point is written; with none, neither. The kernel's array
// is always released.
bool ReadLineExtremities(const AttDefHandle& handle, int entity, int field, PK_VECTOR_s& first,
                         PK_VECTOR_s& second);

// Strings start at null; other outputs are left to the reader.
template <typename T>
void PresetOutput(T&) {}
inline void PresetOutput(PsWideChar*& text) {
    text = nullptr;
}

// The frame of a single-field dimension accessor: the output preset, the
// dimension definition selection, the reader; the handle is released on
// every way out.
template <typename Out>
bool ReadDimensionField(int field, FieldReader<Out> reader, int group, Out& out) {
    PresetOutput(out);
    AttDefHandle handle;
    SelectDimensionDef(handle);
    return reader(handle, group, field, out);
}

}  // namespace ktwi

// Accessors reading one field of the selected dimension definition:
//   X(function, output type, field, reader)
#define KTWI_DIMENSION_FIELD_ACCESSORS(X)                                    \
    X(GetAttPMIDimensionFirstEntityTag, int, 0, ReadAttInt)                  \
    X(GetAttPMIDimensionSecondEntityTag, int, 1, ReadAttInt)                 \
    X(GetAttPMIDimensionDimensionType, int, 2, ReadAttInt)                   \
    X(GetAttPMIDimensionSubDimensionType, int, 3, ReadAttInt)                \
    X(GetAttPMIDimensionDimensionValue, double, 4, ReadAttReal)              \
    X(GetAttPMIDimensionDimTolUpperLimit, double, 5, ReadAttReal)            \
    X(GetAttPMIDimensionDimTolLowerLimit, double, 6, ReadAttReal)            \
    X(GetAttPMIDimensionAlphaNumTolUpperVal, PsWideChar*, 8, ReadAttUString) \
    X(GetAttPMIDimensionAlphaNumTolLowerVal, PsWideChar*, 9, ReadAttUString) \
    X(GetAttPMIDimensionNote, PsWideChar*, 10, ReadAttUString)

// The precision pair: one element of the "Precision" field, -1.0 written first.
//   X(function, element)
#define KTWI_DIMENSION_PRECISION_ACCESSORS(X) \
    X(GetAttPMIDimensionPrecision, 1)         \
    X(GetAttPMIDimensionTolerancePrecision, 0)

#endif  // KTWI_PMI_DIMENSION_ATTRIBUTES_H
