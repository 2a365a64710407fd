// Dimensions: one attribute per dimension annotation on its group (entity
// references, type codes, value, tolerances, precisions, texts), and the
// dimension line's end points in an attribute of their own.
//
// Dimensions are stored under two generations of definitions: the current
// KTWATTRIB_PMI_DIMENSION_2 and the legacy KTWATTRIB_PMI_DIMENSION of older
// parts, which this library never creates. A legacy record has the current
// fields 0 to 10 (its texts concatenated in field 10). Each group is read in
// the layout of the newest record it carries.
#ifndef KTWI_PMI_DIMENSION_ATTRIBUTES_H
#define KTWI_PMI_DIMENSION_ATTRIBUTES_H

#include "attributes/attdef.h"
#include "attributes/generations.h"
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

// The generations: 0 current, 1 legacy. Look-up statuses are not consulted,
// only whether a definition was found.
inline constexpr DefinitionGenerations kDimensionGenerations = {
    kDimensionDefinition, {kLegacyDimensionName}, LookupErrors::kIgnored, LookupErrors::kIgnored};
static_assert(kDimensionGenerations.Count() <= kMaxGenerations, "a lookup holds every generation");
constexpr int kCurrentDimension = 0;
constexpr int kLegacyDimension = 1;

// Fields of the dimension attribute that the library reads by name.
constexpr int kDimensionPrecisionField = 7;        // element 0 tolerance, 1 value precision
constexpr int kDimensionNoteOldConcatenated = 10;  // all texts, separated by U+25C6

// What the precision accessors hand out when no precision is stored.
constexpr double kMissingPrecision = -1.0;

// Element `element` of a real field of a record (PK_ATTRIB_ask_nth_double);
// untouched when the read fails.
bool ReadRealAt(PK_ATTRIB_t attrib, int field, int element, double& value);

// The same with the element fixed, in the record reader shape.
template <int Element>
bool ReadRealElementOf(PK_ATTRIB_t attrib, int field, double& value) {
    return ReadRealAt(attrib, field, Element, value);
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

// The frame of a single-field dimension accessor: the output preset, then
// the field of the newest record the group carries. Both generations have every field these
// accessors read.
template <typename Out>
bool ReadDimensionField(int field, RecordFieldReader<Out> reader, int group, Out& out) {
    PresetOutput(out);
    return ReadNewestRecordField<Out>(kDimensionGenerations, group, field, reader, out);
}

}  // namespace ktwi

// Accessors reading one field of the group's dimension record:
//   X(function, output type, field, reader)
#define KTWI_DIMENSION_FIELD_ACCESSORS(X)                                   \
    X(GetAttPMIDimensionFirstEntityTag, int, 0, ReadIntOf)                  \
    X(GetAttPMIDimensionSecondEntityTag, int, 1, ReadIntOf)                 \
    X(GetAttPMIDimensionDimensionType, int, 2, ReadIntOf)                   \
    X(GetAttPMIDimensionSubDimensionType, int, 3, ReadIntOf)                \
    X(GetAttPMIDimensionDimensionValue, double, 4, ReadRealOf)              \
    X(GetAttPMIDimensionDimTolUpperLimit, double, 5, ReadRealOf)            \
    X(GetAttPMIDimensionDimTolLowerLimit, double, 6, ReadRealOf)            \
    X(GetAttPMIDimensionAlphaNumTolUpperVal, PsWideChar*, 8, ReadUStringOf) \
    X(GetAttPMIDimensionAlphaNumTolLowerVal, PsWideChar*, 9, ReadUStringOf) \
    X(GetAttPMIDimensionNote, PsWideChar*, 10, ReadUStringOf)

// The precision pair: one element of the "Precision" field, -1.0 written first.
//   X(function, element)
#define KTWI_DIMENSION_PRECISION_ACCESSORS(X) \
    X(GetAttPMIDimensionPrecision, 1)         \
    X(GetAttPMIDimensionTolerancePrecision, 0)

#endif  // KTWI_PMI_DIMENSION_ATTRIBUTES_H
