#include "mibody/mi_body.h"

#include "attributes/accessor_table.h"

using ktwi::kMiBodyDefinitions;

#define KTWI_MI_BODY_FIELD(function, Out, definition, field, reader) \
    KTWI_DEFINE_FIELD_ACCESSOR(kMiBodyDefinitions, function, Out, definition, field, reader)
KTWI_MI_BODY_FIELD_ACCESSORS(KTWI_MI_BODY_FIELD)
#undef KTWI_MI_BODY_FIELD
