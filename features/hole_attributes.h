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

// The accessors of the family, one row each, in four kinds:
//   FIELD(function, output type, definition, field, reader)      one value
//   STRING(function, character type, definition, field, reader)  preset to null
//   FLAG(function, definition, field, default)    integer read into a local that
//                                                 starts at the default; writes
//                                                 (local == 1) on every path
// Expanded by hole_attributes.cpp to define them and by the tests to check them.
#define KTWI_HOLE_ACCESSORS(FIELD, STRING, FLAG)                                              \
    FIELD(GetAttCalloutFeatType, int, "ATTRIB_XGENERIC_CALLOUT_FEAT_TYPE", 0, ReadAttInt)     \
    FIELD(GetAttHoleBottomLimitExtentType, int, "KTWATTRIB_HLBTMLMTEXTNTTYPE", 0, ReadAttInt) \
    FIELD(GetAttHoleCBDepth, double, "KTWATTRIB_HLCBDPTH", 0, ReadAttReal)                    \
    FIELD(GetAttHoleCBDiaMaxTol, double, "KTWATTRIB_HLCBDIAMXTL", 0, ReadAttReal)             \
    FIELD(GetAttHoleCBDiaMinTol, double, "KTWATTRIB_HLCBDIAMNTL", 0, ReadAttReal)             \
    FIELD(GetAttHoleCBDiameter, double, "KTWATTRIB_HLCBDIA", 0, ReadAttReal)                  \
    FIELD(GetAttHoleCDDepth, double, "KTWATTRIB_HLCDDPTH", 0, ReadAttReal)                    \
    FIELD(GetAttHoleCDDiaMaxTol, double, "KTWATTRIB_HLCDDIAMXTL", 0, ReadAttReal)             \
    FIELD(GetAttHoleCDDiaMinTol, double, "KTWATTRIB_HLCDDIAMNTL", 0, ReadAttReal)             \
    FIELD(GetAttHoleCDDiameter1, double, "KTWATTRIB_HLCDDIA1", 0, ReadAttReal)                \
    FIELD(GetAttHoleCDDiameter2, double, "KTWATTRIB_HLCDDIA2", 0, ReadAttReal)                \
    FIELD(GetAttHoleCDTaperAngle, double, "KTWATTRIB_HLCDTAPANG", 0, ReadAttReal)             \
    FIELD(GetAttHoleCSDiaMaxTol, double, "KTWATTRIB_HLCSDIAMXTL", 0, ReadAttReal)             \
    FIELD(GetAttHoleCSDiaMinTol, double, "KTWATTRIB_HLCSDIAMNTL", 0, ReadAttReal)             \
    FIELD(GetAttHoleCSDiameter, double, "KTWATTRIB_HLCSDIA", 0, ReadAttReal)                  \
    FIELD(GetAttHoleCSTaperAngle, double, "KTWATTRIB_HLCSTAPANG", 0, ReadAttReal)             \
    FIELD(GetAttHoleDepth, double, "KTWATTRIB_HLDPTH", 0, ReadAttReal)                        \
    FIELD(GetAttHoleDiaMaxTol, double, "KTWATTRIB_HLDIAMXTL", 0, ReadAttReal)                 \
    FIELD(GetAttHoleDiaMinTol, double, "KTWATTRIB_HLDIAMNTL", 0, ReadAttReal)                 \
    FIELD(GetAttHoleDiameter, double, "KTWATTRIB_HLDIA", 0, ReadAttReal)                      \
    FIELD(GetAttHoleDirection, PK_VECTOR_s, "KTWATTRIB_HLDIR", 0, ReadAttVector)              \
    FIELD(GetAttHoleExitCSAngMaxTol, double, "KTWATTRIB_HLEXITCSANGMXTL", 0, ReadAttReal)     \
    FIELD(GetAttHoleExitCSAngMinTol, double, "KTWATTRIB_HLEXITCSANGMNTL", 0, ReadAttReal)     \
    FIELD(GetAttHoleExitCSDiaMaxTol, double, "KTWATTRIB_HLEXITCSDIAMXTL", 0, ReadAttReal)     \
    FIELD(GetAttHoleExitCSDiaMinTol, double, "KTWATTRIB_HLEXITCSDIAMNTL", 0, ReadAttReal)     \
    FIELD(GetAttHoleExitCSDiameter, double, "KTWATTRIB_HLEXITCSDIA", 0, ReadAttReal)          \
    FIELD(GetAttHoleExitCSTaperAngle, double, "KTWATTRIB_HLEXITCSTAPANG", 0, ReadAttReal)     \
    FIELD(GetAttHoleHasThread, bool, "KTWATTRIB_HASTHREAD", 0, ReadAttIsOne)                  \
    FIELD(GetAttHolePosition, PK_VECTOR_s, "KTWATTRIB_HLPOS", 1, ReadAttVector)               \
    FIELD(GetAttHoleTaperAngle, double, "KTWATTRIB_HLTAPANG", 0, ReadAttReal)                 \
    FIELD(GetAttHoleThreadDepth, double, "KTWATTRIB_HLTHRDDPTH", 0, ReadAttReal)              \
    FIELD(GetAttHoleThreadDiameter, double, "KTWATTRIB_HLTHRDDIA", 0, ReadAttReal)            \
    FLAG(GetAttHoleThreadDirection, "KTWATTRIB_HLTHRDDIR", 0, 1)                              \
    FIELD(GetAttHoleThreadMaxTol, double, "KTWATTRIB_HLTHRDMXTL", 0, ReadAttReal)             \
    FIELD(GetAttHoleThreadMinTol, double, "KTWATTRIB_HLTHRDMNTL", 0, ReadAttReal)             \
    FIELD(GetAttHoleThreadPitch, double, "KTWATTRIB_HLTHRDPTCH", 0, ReadAttReal)              \
    STRING(GetAttHoleThreadType, PsWideChar, "KTWATTRIB_HLTHRDTYPE", 0, ReadAttUString)       \
    FIELD(GetAttHoleTipAngle, double, "KTWATTRIB_HLTIPANG", 0, ReadAttReal)                   \
    FIELD(GetAttHoleTopFace, int, "KTWATTRIB_HLTOPFACE", 0, ReadAttFirstInt)

#endif  // KTWI_FEATURES_HOLE_ATTRIBUTES_H
