// Thread features: one definition per thread parameter, on the feature's
// entity. Separate from the thread parameters of a threaded hole, which use
// other definitions and another direction rule.
#ifndef KTWI_FEATURES_THREAD_ATTRIBUTES_H
#define KTWI_FEATURES_THREAD_ATTRIBUTES_H

#include "attributes/attdef.h"

namespace ktwi {

// Definitions of the thread family: class 5801, no field names, one field.
inline constexpr AttDefRow kThreadDefinitions[] = {
    {"KTWATTRIB_THREAD_BOTTOM_LIMIT_FACE", 5801, {5006, 5004, 2003}, {{5901}}},
    {"KTWATTRIB_THREAD_BOTTOM_TYPE", 5801, {6005}, {{5901}}},
    {"KTWATTRIB_THREAD_DEPTH", 5801, {6005}, {{5902}}},
    {"KTWATTRIB_THREAD_DIAMETER", 5801, {6005}, {{5902}}},
    {"KTWATTRIB_THREAD_DIRECTION", 5801, {6005}, {{5901}}},
    {"KTWATTRIB_THREAD_LIMIT_FACE", 5801, {5006, 5004, 2003}, {{5901}}},
    {"KTWATTRIB_THRD_IS_METRIC", 5801, {6005}, {{5901}}},
    {"KTWATTRIB_THREAD_PITCH", 5801, {6005}, {{5902}}},
    {"KTWATTRIB_THREAD_POLARITY", 5801, {6005}, {{5901}}},
    {"KTWATTRIB_THRDSIZE", 5801, {6005}, {{5910}}},
    {"KTWATTRIB_THREAD_SUPPORT_DIAMETER", 5801, {6005}, {{5902}}},
};

}  // namespace ktwi

// The accessors of the family, one row each:
//   FIELD(function, output type, definition, field, reader)      one value
//   STRING(function, character type, definition, field, reader)  preset to null
// Expanded by thread_attributes.cpp to define them and by the tests to check them.
#define KTWI_THREAD_ACCESSORS(FIELD, STRING)                                                \
    FIELD(GetAttThreadBottomLimitFaceTag, int, "KTWATTRIB_THREAD_BOTTOM_LIMIT_FACE", 0,     \
          ReadAttFirstInt)                                                                  \
    FIELD(GetAttThreadBottomType, int, "KTWATTRIB_THREAD_BOTTOM_TYPE", 0, ReadAttInt)       \
    FIELD(GetAttThreadDepth, double, "KTWATTRIB_THREAD_DEPTH", 0, ReadAttReal)              \
    FIELD(GetAttThreadDiameter, double, "KTWATTRIB_THREAD_DIAMETER", 0, ReadAttReal)        \
    FIELD(GetAttThreadDirection, bool, "KTWATTRIB_THREAD_DIRECTION", 0, ReadAttNonZero)     \
    FIELD(GetAttThreadLimitFaceTag, int, "KTWATTRIB_THREAD_LIMIT_FACE", 0, ReadAttFirstInt) \
    FIELD(GetAttThreadMetricType, int, "KTWATTRIB_THRD_IS_METRIC", 0, ReadAttFirstInt)      \
    FIELD(GetAttThreadPitch, double, "KTWATTRIB_THREAD_PITCH", 0, ReadAttReal)              \
    FIELD(GetAttThreadPolarity, bool, "KTWATTRIB_THREAD_POLARITY", 0, ReadAttIsZero)        \
    STRING(GetAttThreadScrewSize, PsWideChar, "KTWATTRIB_THRDSIZE", 0, ReadAttUString)      \
    FIELD(GetAttThreadSupportDiameter, double, "KTWATTRIB_THREAD_SUPPORT_DIAMETER", 0, ReadAttReal)

#endif  // KTWI_FEATURES_THREAD_ATTRIBUTES_H
