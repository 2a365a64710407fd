// Presentation data and the simpler annotation kinds: an annotation's display
// placement and leader list, the end points of a leader, plain texts, flag
// notes and surface roughness symbols. Each accessor reads one field of the
// first attribute of its definition on the entity.
#ifndef KTWI_PMI_ANNOTATION_DISPLAY_H
#define KTWI_PMI_ANNOTATION_DISPLAY_H

#include "attributes/attdef.h"

namespace ktwi {

inline constexpr AttDefRow kAnnotationDisplayDefinitions[] = {
    {"KTWATTRIB_PMI_DISPLAY",
     5801,
     {6005},
     {{5905, "Display Point"},
      {5906, "Display Plane Normal"},
      {5906, "Primary Direction"},
      {5901, "Leaders"},
      {5902, "Text Height"}}},
    {"KTWATTRIB_PMI_LEADER_POINTS", 5801, {6005}, {{5905, "Head Point"}, {5905, "Tail Point"}}},
    {"KTWATTRIB_PMI_TEXT",
     5801,
     {6005},
     {{5901, "EntityTags"},
      {5910, "Text"},
      {5901, "FontType"},
      {5901, "IsFixedPitch"},
      {5901, "IsBold"},
      {5901, "IsItalics"},
      {5901, "IsUnderLine"},
      {5901, "IsStrikeThrough"},
      {5902, "IsOverLine"},
      {5902, "Ratio"},
      {5902, "Slant"},
      {5902, "Height"}}},
    {"KTWATTRIB_PMI_FLAGNOTE",
     5806,
     {6005},
     {{5910, "Text"}, {5910, "Flag Text"}, {5901, "Number Of URLs"}, {5910, "URL Array"}}},
    {"KTWATTRIB_PMI_ROUGHNESS",
     5801,
     {6005},
     {{5901, "EntityTags"},
      {5901, "RoughnessObtentionType"},
      {5901, "RoughnessApplicabilityType"},
      {5901, "RoughnessFieldsCount"},
      {5910, "RoughnessField0"},
      {5910, "RoughnessField1"},
      {5910, "RoughnessField2"},
      {5910, "RoughnessField3"},
      {5910, "RoughnessField4"},
      {5910, "RoughnessField5"},
      {5910, "RoughnessField6"},
      {5910, "RoughnessField7"},
      {5910, "RoughnessField8"},
      {5902, "ScaleFactor"}}},
};

inline constexpr const AttDefRow& kRoughnessDefinition =
    RowNamed(kAnnotationDisplayDefinitions, "KTWATTRIB_PMI_ROUGHNESS");

// Field of "RoughnessField0"; GetAttRoughnessFieldAt reads index + this.
constexpr int kFirstRoughnessTextField = 4;

}  // namespace ktwi

// Accessors reading one field with a generic reader. The shape selects the
// definition macro of attributes/accessor_table.h (FIELD, STRING or LIST):
//   X(shape, function, output type, definition, field, reader)
#define KTWI_ANNOTATION_DISPLAY_ACCESSORS(X)                                                      \
    X(FIELD, GetAttPMIDisplayPoint, PK_VECTOR_s, "KTWATTRIB_PMI_DISPLAY", 0, ReadAttVector)       \
    X(FIELD, GetAttPMIDisplayPlaneNormal, PK_VECTOR_s, "KTWATTRIB_PMI_DISPLAY", 1, ReadAttVector) \
    X(FIELD, GetAttPMIPrimaryDirection, PK_VECTOR_s, "KTWATTRIB_PMI_DISPLAY", 2, ReadAttVector)   \
    X(LIST, GetAttPMILeaderTags, int, "KTWATTRIB_PMI_DISPLAY", 3, ReadAttInts)                    \
    X(FIELD, GetAttLeaderHeadPoint, PK_VECTOR_s, "KTWATTRIB_PMI_LEADER_POINTS", 0, ReadAttVector) \
    X(FIELD, GetAttLeaderTailPoint, PK_VECTOR_s, "KTWATTRIB_PMI_LEADER_POINTS", 1, ReadAttVector) \
    X(STRING, GetAttPMITextString, PsWideChar, "KTWATTRIB_PMI_TEXT", 1, ReadAttUString)           \
    X(STRING, GetAttPMIFlagNoteTextString, PsWideChar, "KTWATTRIB_PMI_FLAGNOTE", 0,               \
      ReadAttUString)                                                                             \
    X(FIELD, GetAttRoughnessObtentionType, int, "KTWATTRIB_PMI_ROUGHNESS", 1, ReadAttInt)         \
    X(FIELD, GetAttRoughnessApplicabilityType, int, "KTWATTRIB_PMI_ROUGHNESS", 2, ReadAttInt)     \
    X(FIELD, GetAttRoughnessFieldCount, int, "KTWATTRIB_PMI_ROUGHNESS", 3, ReadAttInt)            \
    X(FIELD, GetAttRoughnessScaleFactor, double, "KTWATTRIB_PMI_ROUGHNESS", 13, ReadAttReal)

#endif  // KTWI_PMI_ANNOTATION_DISPLAY_H
