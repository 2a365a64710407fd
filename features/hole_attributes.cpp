#include "features/hole_attributes.h"

#include "attributes/accessor_table.h"

using ktwi::kHoleDefinitions;

#define KTWI_HOLE_FIELD(function, Out, definition, field, reader) \
    KTWI_DEFINE_FIELD_ACCESSOR(kHoleDefinitions, function, Out, definition, field, reader)
#define KTWI_HOLE_STRING(function, Char, definition, field, reader) \
    KTWI_DEFINE_STRING_ACCESSOR(kHoleDefinitions, function, Char, definition, field, reader)
#define KTWI_HOLE_FLAG(function, definition, field, defaultValue) \
    KTWI_DEFINE_FLAG_ACCESSOR(kHoleDefinitions, function, definition, field, defaultValue)
KTWI_HOLE_ACCESSORS(KTWI_HOLE_FIELD, KTWI_HOLE_STRING, KTWI_HOLE_FLAG)
#undef KTWI_HOLE_FIELD
#undef KTWI_HOLE_STRING
#undef KTWI_HOLE_FLAG
