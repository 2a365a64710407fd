// The manufacturing-information body, names, tags, group types and marks.
#ifndef KTWI_MIBODY_MI_BODY_H
#define KTWI_MIBODY_MI_BODY_H

#include "attributes/attdef.h"

namespace ktwi {

// Owner classes of the definitions any entity may carry.
#define KTWI_ANY_ENTITY_OWNERS \
    5008, 5007, 5006, 5011, 5005, 5004, 5003, 5002, 5001, 6005, 2003, 2002, 2501

inline constexpr AttDefRow kMiBodyDefinitions[] = {
    {"KTWATTRIB_MI_BODY", 5801, {5006}, {{5901}}},
    {"KTWATTRIB_ASSY_CUT_FEATURE", 5801, {5008}, {{5901}}},
    {"KTWATTRIB_ASSY_CUT_TOOL", 5801, {5006}, {{5901}}},
    {"KTWATTRIB_GROUP_TYPE", 5801, {6005, 5006}, {{5901}}},
    {"KTWATTRIB_MFGENTS", 5801, {KTWI_ANY_ENTITY_OWNERS}, {{5901}}},
    {"KTWATTRIB_MFGTYPE", 5801, {6005}, {{5901}}},
    {"ATTRIB_XGENERIC_NAME", 5806, {KTWI_ANY_ENTITY_OWNERS}, {{5903}, {5910}}},
    {"KTWATTRIB_TAG", 5806, {KTWI_ANY_ENTITY_OWNERS}, {{5901}}},
    {"KTWATTRIB_UNICODENAME",
     5801,
     {5008, 5007, 5006, 5011, 5005, 5004, 5003, 5010, 5002, 5001, 2003, 2002, 2501, 6005},
     {{5910}}},
};

#undef KTWI_ANY_ENTITY_OWNERS

// Group type of the user-property groups.
constexpr int kUserPropertyGroupType = 9;

// Marks the body as the MI body (field 0 holds 1) when the handle is not 0 and
// the body may carry the definition. True when the mark was written.
bool MarkMiBody(const AttDefHandle& handle, int body);

}  // namespace ktwi

// Accessors reading one field with a generic reader:
//   X(function, output type, definition, field, reader)
#define KTWI_MI_BODY_FIELD_ACCESSORS(X)                                  \
    X(GetAttMIPointBody, bool, "KTWATTRIB_MI_BODY", 0, ReadAttIsOne)     \
    X(GetAttMfgType, int, "KTWATTRIB_MFGTYPE", 0, ReadAttInt)            \
    X(GetAttGroupType, int, "KTWATTRIB_GROUP_TYPE", 0, ReadAttIntOrZero) \
    X(GetAttTag, int, "KTWATTRIB_TAG", 0, ReadAttFirstInt)

// Accessors handing over the kernel's list: X(function, element, definition, field, reader)
#define KTWI_MI_BODY_LIST_ACCESSORS(X) X(GetAttManfEntity, int, "KTWATTRIB_MFGENTS", 0, ReadAttInts)

// Accessors handing over the kernel's string: X(function, char, definition, field, reader)
#define KTWI_MI_BODY_STRING_ACCESSORS(X) \
    X(GetAttName, char, "ATTRIB_XGENERIC_NAME", 0, ReadAttString)

// Marks whose presence alone counts: X(function, definition)
#define KTWI_MI_BODY_MARK_ACCESSORS(X)                    \
    X(IsAssemblyCutFeature, "KTWATTRIB_ASSY_CUT_FEATURE") \
    X(IsAssemblyCutTool, "KTWATTRIB_ASSY_CUT_TOOL")

#endif  // KTWI_MIBODY_MI_BODY_H
