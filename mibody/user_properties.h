// User-defined properties: name, value and value type of a property, kept as
// one KTWATTRIB_NOTE_2 attribute on a named user-property group of the part.
#ifndef KTWI_MIBODY_USER_PROPERTIES_H
#define KTWI_MIBODY_USER_PROPERTIES_H

#include "attributes/attdef.h"

namespace ktwi {

inline constexpr AttDefRow kUserPropertyDefinitions[] = {
    {"KTWATTRIB_NOTE_2",
     5806,
     {5007, 5008, 6005, 5006, 5011, 5005, 5004, 5003, 5002, 5001, 2003, 2002, 2501},
     {{5910, "Param Name"}, {5910, "Param Value"}, {5901, "Param Value Type"}}},
};

// Fields of a property attribute.
enum UserPropertyField { kPropertyName = 0, kPropertyValue = 1, kPropertyValueType = 2 };

// Group class of the user-property groups the library creates.
constexpr int kUserPropertyGroupClass = 1000;

}  // namespace ktwi

#endif  // KTWI_MIBODY_USER_PROPERTIES_H
