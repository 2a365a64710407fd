#include "features/pattern_attributes.h"

#include "attributes/accessor_table.h"

using ktwi::kPatternDefinitions;

#define KTWI_PATTERN_FIELD(function, Out, definition, field, reader) \
    KTWI_DEFINE_FIELD_ACCESSOR(kPatternDefinitions, function, Out, definition, field, reader)
#define KTWI_PATTERN_TWO_NAMES(function, secondName, Out, definition, field, reader)          \
    KTWI_DEFINE_FIELD_ACCESSOR(kPatternDefinitions, function, Out, definition, field, reader) \
    KTWI_DEFINE_SECOND_NAME(function, secondName, Out)
#define KTWI_PATTERN_STRING(function, Char, definition, field, reader) \
    KTWI_DEFINE_STRING_ACCESSOR(kPatternDefinitions, function, Char, definition, field, reader)
#define KTWI_PATTERN_LIST(function, Element, definition, field, reader) \
    KTWI_DEFINE_LIST_ACCESSOR(kPatternDefinitions, function, Element, definition, field, reader)
#define KTWI_PATTERN_FLAG(function, definition, field, defaultValue) \
    KTWI_DEFINE_FLAG_ACCESSOR(kPatternDefinitions, function, definition, field, defaultValue)
KTWI_PATTERN_ACCESSORS(KTWI_PATTERN_FIELD, KTWI_PATTERN_TWO_NAMES, KTWI_PATTERN_STRING,
                       KTWI_PATTERN_LIST, KTWI_PATTERN_FLAG)
#undef KTWI_PATTERN_FIELD
#undef KTWI_PATTERN_TWO_NAMES
#undef KTWI_PATTERN_STRING
#undef KTWI_PATTERN_LIST
#undef KTWI_PATTERN_FLAG
