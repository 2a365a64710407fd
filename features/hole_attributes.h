// Hole features: one definition per hole parameter, on the feature's entity.
#ifndef KTWI_FEATURES_HOLE_ATTRIBUTES_H
#define KTWI_FEATURES_HOLE_ATTRIBUTES_H

#include "attributes/attdef.h"

namespace ktwi {

// Definitions of the hole family: class 5801, no field names.
inline constexpr AttDefRow kHoleDefinitions[] = {
    {"KTWATTRIB_HLBTMLMTEXTNTTYPE", 5801, {6005}, {{5901}}},
    {"ATTRIB_XGENERIC_CALLOUT_FEAT_TYPE",
     5801,
     {6005, 5008, 5006, 5007, 5011, 5005, 5004, 5003, 5002, 5010, 5001, 2003, 2002, 2501},
     {{5901}}},
    {"KTWATTRIB_HLCBDPTH", 5801, {6005}, {{5902}}},
    {"KTWATTRIB_HLCBDIAMXTL", 5801, {6005}, {{5902}}},
    {"KTWATTRIB_HLCBDIA", 5801, {6005}, {{5902}}},
    {"KTWATTRIB_HLCBDIAMNTL", 5801, {6005}, {{5902}}},
    {"KTWATTRIB_HLCDDPTH", 5801, {6005}, {{5902}}},
    {"KTWATTRIB_HLCDDIAMXTL", 5801, {6005}, {{5902}}},
    {"KTWATTRIB_HLCDDIA1", 5801, {6005}, {{5902}}},
    {"KTWATTRIB_HLCDDIA2", 5801, {6005}, {{5902}}},
    {"KTWATTRIB_HLCDDIAMNTL", 5801, {6005}, {{5902}}},
    {"KTWATTRIB_HLCDTAPANG", 5801, {6005}, {{5902}}},
    {"KTWATTRIB_HLCSDIAMXTL", 5801, {6005}, {{5902}}},
    {"KTWATTRIB_HLCSDIA", 5801, {6005}, {{5902}}},
    {"KTWATTRIB_HLCSDIAMNTL", 5801, {6005}, {{5902}}},
    {"KTWATTRIB_HLCSTAPANG", 5801, {6005}, {{5902}}},
    {"KTWATTRIB_HLDPTH", 5801, {6005}, {{5902}}},
    {"KTWATTRIB_HLDIAMXTL", 5801, {6005}, {{5902}}},
    {"KTWATTRIB_HLDIA", 5801, {6005}, {{5902}}},
    {"KTWATTRIB_HLDIAMNTL", 5801, {6005}, {{5902}}},
    {"KTWATTRIB_HLDIR", 5801, {6005}, {{5904}}},
    {"KTWATTRIB_HLEXITCSANGMXTL", 5801, {6005}, {{5902}}},
    {"KTWATTRIB_HLEXITCSANGMNTL", 5801, {6005}, {{5902}}},
    {"KTWATTRIB_HLEXITCSDIAMXTL", 5801, {6005}, {{5902}}},
    {"KTWATTRIB_HLEXITCSDIA", 5801, {6005}, {{5902}}},
    {"KTWATTRIB_HLEXITCSDIAMNTL", 5801, {6005}, {{5902}}},
    {"KTWATTRIB_HLEXITCSTAPANG", 5801, {6005}, {{5902}}},
    {"KTWATTRIB_HLPOS", 5801, {6005}, {{5904}, {5905}, {5906}}},
    {"KTWATTRIB_HLTAPANG", 5801, {6005}, {{5902}}},
    {"KTWATTRIB_HASTHREAD", 5801, {6005}, {{5901}}},
    {"KTWATTRIB_HLTHRDDPTH", 5801, {6005}, {{5902}}},
    {"KTWATTRIB_HLTHRDDIA", 5801, {6005}, {{5902}}},
    {"KTWATTRIB_HLTHRDDIR", 5801, {6005}, {{5901}}},
    {"KTWATTRIB_HLTHRDMXTL", 5801, {6005}, {{5902}}},
    {"KTWATTRIB_HLTHRDMNTL", 5801, {6005}, {{5902}}},
    {"KTWATTRIB_HLTHRDPTCH", 5801, {6005}, {{5902}}},
    {"KTWATTRIB_HLTHRDTYPE", 5801, {6005}, {{5910}}},
    {"KTWATTRIB_HLTIPANG", 5801, {6005}, {{5902}}},
    {"KTWATTRIB_HLTOPFACE", 5801, {5006, 5004, 2003}, {{5901}}},
};

}  // namespace ktwi

// Accessors reading one field with a generic reader:
//   X(function, output type, definition, field, reader)
#define KTWI_HOLE_FIELD_ACCESSORS(X) \
    X(GetAttHoleDiameter, double, "KTWATTRIB_HLDIA", 0, ReadAttReal)

#endif  // KTWI_FEATURES_HOLE_ATTRIBUTES_H
