/*
 * Turns the accessor lists of the datum header into function definitions, one expansion each for
 * single values, strings and lists, with kDatumDefinitions as their common table.
 */
#include "pmi/datums.h"

#include "attributes/accessor_table.h"

using ktwi::kDatumDefinitions;

// The list rows do not name their table, so this adapter adds it as the first argument.
#define KTWI_DATUM_FIELD(function, Out, definition, field, reader) \
    KTWI_DEFINE_FIELD_ACCESSOR(kDatumDefinitions, function, Out, definition, field, reader)
KTWI_DATUM_FIELD_ACCESSORS(KTWI_DATUM_FIELD)
#undef KTWI_DATUM_FIELD

#define KTWI_DATUM_STRING(function, Char, definition, field, reader) \
    KTWI_DEFINE_STRING_ACCESSOR(kDatumDefinitions, function, Char, definition, field, reader)
KTWI_DATUM_STRING_ACCESSORS(KTWI_DATUM_STRING)
#undef KTWI_DATUM_STRING

#define KTWI_DATUM_LIST(function, Element, definition, field, reader) \
    KTWI_DEFINE_LIST_ACCESSOR(kDatumDefinitions, function, Element, definition, field, reader)
KTWI_DATUM_LIST_ACCESSORS(KTWI_DATUM_LIST)
#undef KTWI_DATUM_LIST
