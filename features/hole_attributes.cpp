#include "features/hole_attributes.h"

#include "attributes/accessor_table.h"

using ktwi::kHoleDefinitions;

#define KTWI_HOLE_FIELD(function, Out, definition, field, reader) \
    KTWI_DEFINE_FIELD_ACCESSOR(kHoleDefinitions, function, Out, definition, field, reader)
KTWI_HOLE_FIELD_ACCESSORS(KTWI_HOLE_FIELD)
#undef KTWI_HOLE_FIELD
