// Pattern features (rectangular or circular): one definition per pattern
// parameter, on the feature's entity.
#ifndef KTWI_FEATURES_PATTERN_ATTRIBUTES_H
#define KTWI_FEATURES_PATTERN_ATTRIBUTES_H

#include "attributes/attdef.h"

namespace ktwi {

// Definitions of the pattern family: class 5801, no field names. The four
// per-instance definitions may be owned by any of thirteen classes.
inline constexpr AttDefRow kPatternDefinitions[] = {
    {"KTWATTRIB_PATINSTAXSA",
     5801,
     {5008, 5007, 5006, 5011, 5005, 5004, 5003, 5002, 5001, 6005, 2003, 2002, 2501},
     {{5906}}},
    {"KTWATTRIB_PATINSTCNT",
     5801,
     {5008, 5007, 5006, 5011, 5005, 5004, 5003, 5002, 5001, 6005, 2003, 2002, 2501},
     {{5901}}},
    {"KTWATTRIB_PATINSTDEACTV", 5801, {6005}, {{5903}}},
    {"KTWATTRIB_PATSMPREPINSTVSBL", 5801, {6005}, {{5903}}},
    {"KTWATTRIB_PATINST",
     5801,
     {5008, 5007, 5006, 5011, 5005, 5004, 5003, 5002, 5001, 6005, 2003, 2002, 2501},
     {{5901}}},
    {"KTWATTRIB_PATSMPREP", 5801, {6005}, {{5901}}},
    {"KTWATTRIB_CIRPATAXSOFROT", 5801, {6005}, {{5904}}},
    {"KTWATTRIB_CIRPATCENOFROT", 5801, {6005}, {{5904}}},
    {"KTWATTRIB_CIRPATINSTROT", 5801, {6005}, {{5901}}},
    {"KTWATTRIB_PATANCHPT", 5801, {6005}, {{5904}}},
    {"KTWATTRIB_PATINSTPOSITION",
     5801,
     {5008, 5007, 5006, 5011, 5005, 5004, 5003, 5002, 5001, 6005, 2003, 2002, 2501},
     {{5904}, {5905}, {5906}}},
    {"KTWATTRIB_PATFDIRCNT", 5801, {6005}, {{5901}}},
    {"KTWATTRIB_PATSDIRCNT", 5801, {6005}, {{5901}}},
    {"KTWATTRIB_PATFDIRPOS", 5801, {6005}, {{5901}}},
    {"KTWATTRIB_PATSDIRPOS", 5801, {6005}, {{5901}}},
    {"KTWATTRIB_PATFDIRSTP", 5801, {6005}, {{5902}}},
    {"KTWATTRIB_PATSDIRSTP", 5801, {6005}, {{5902}}},
    {"KTWATTRIB_PATRTHL", 5801, {6005}, {{5901}}},
    {"KTWATTRIB_RECPATFDIR", 5801, {6005}, {{5904}}},
    {"KTWATTRIB_RECPATSDIR", 5801, {6005}, {{5904}}},
};

}  // namespace ktwi

// The accessors of the family, one row each, in five kinds:
//   FIELD(function, output type, definition, field, reader)      one value
//   TWO_NAMES(function, second name, output type, definition, field, reader)
//                                   one value, one function exported under two names
//   STRING(function, character type, definition, field, reader)  preset to null
//   LIST(function, element type, definition, field, reader)      count and kernel list
//   FLAG(function, definition, field, default)    integer read into a local that
//                                                 starts at the default; writes
//                                                 (local == 1) on every path
// Expanded by pattern_attributes.cpp to define them and by the tests to check them.
#define KTWI_PATTERN_ACCESSORS(FIELD, TWO_NAMES, STRING, LIST, FLAG)                               \
    FIELD(GetAttCircularPatternAxisOfRotation, PK_VECTOR_s, "KTWATTRIB_CIRPATAXSOFROT", 0,         \
          ReadAttVector)                                                                           \
    FIELD(GetAttCircularPatternCenterOfRotation, PK_VECTOR_s, "KTWATTRIB_CIRPATCENOFROT", 0,       \
          ReadAttVector)                                                                           \
    FLAG(GetAttCircularPatternInstRot, "KTWATTRIB_CIRPATINSTROT", 0, 0)                            \
    STRING(GetAttDeactivatedPatternInstances, char, "KTWATTRIB_PATINSTDEACTV", 0, ReadAttString)   \
    FIELD(GetAttPatternAnchorPoint, PK_VECTOR_s, "KTWATTRIB_PATANCHPT", 0, ReadAttVector)          \
    FIELD(GetAttPatternFeatureOriginalHole, int, "KTWATTRIB_PATRTHL", 0, ReadAttInt)               \
    LIST(GetAttPatternInstanceAxes, PK_VECTOR_s, "KTWATTRIB_PATINSTAXSA", 0, ReadAttVectors)       \
    LIST(GetAttPatternInstancePositions, PK_VECTOR_s, "KTWATTRIB_PATINSTPOSITION", 1,              \
         ReadAttVectors)                                                                           \
    LIST(GetAttPatternInstancesGroups, int, "KTWATTRIB_PATINST", 0, ReadAttInts)                   \
    FIELD(GetAttPatternNumberOfDuplicationsInFirstDir, int, "KTWATTRIB_PATFDIRCNT", 0, ReadAttInt) \
    FIELD(GetAttPatternNumberOfDuplicationsInSecondDir, int, "KTWATTRIB_PATSDIRCNT", 0,            \
          ReadAttInt)                                                                              \
    TWO_NAMES(GetAttPatternOriginalPosInFirstDir, GetAttPatternPosInFirstDir, int,                 \
              "KTWATTRIB_PATFDIRPOS", 0, ReadAttInt)                                               \
    TWO_NAMES(GetAttPatternOriginalPosInSecondDir, GetAttPatternPosInSecondDir, int,               \
              "KTWATTRIB_PATSDIRPOS", 0, ReadAttInt)                                               \
    FIELD(GetAttPatternStepInFirstDir, double, "KTWATTRIB_PATFDIRSTP", 0, ReadAttReal)             \
    FIELD(GetAttPatternStepInSecondDir, double, "KTWATTRIB_PATSDIRSTP", 0, ReadAttReal)            \
    FIELD(GetAttPatternTotalNumberOfInstances, int, "KTWATTRIB_PATINSTCNT", 0, ReadAttInt)         \
    FIELD(GetAttRectangularPatternFirstDir, PK_VECTOR_s, "KTWATTRIB_RECPATFDIR", 0, ReadAttVector) \
    FIELD(GetAttRectangularPatternSecondDir, PK_VECTOR_s, "KTWATTRIB_RECPATSDIR", 0,               \
          ReadAttVector)                                                                           \
    STRING(GetAttVisibleInstancesInSimplifiedPattern, char, "KTWATTRIB_PATSMPREPINSTVSBL", 0,      \
           ReadAttString)                                                                          \
    FLAG(IsAttPatternSimplifiedFlag, "KTWATTRIB_PATSMPREP", 0, 0)

#endif  // KTWI_FEATURES_PATTERN_ATTRIBUTES_H
