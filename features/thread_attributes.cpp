#include "features/thread_attributes.h"

#include "attributes/accessor_table.h"

using ktwi::kThreadDefinitions;

#define KTWI_THREAD_FIELD(function, Out, definition, field, reader) \
    KTWI_DEFINE_FIELD_ACCESSOR(kThreadDefinitions, function, Out, definition, field, reader)
#define KTWI_THREAD_STRING(function, Char, definition, field, reader) \
    KTWI_DEFINE_STRING_ACCESSOR(kThreadDefinitions, function, Char, definition, field, reader)
KTWI_THREAD_ACCESSORS(KTWI_THREAD_FIELD, KTWI_THREAD_STRING)
#undef KTWI_THREAD_FIELD
#undef KTWI_THREAD_STRING
