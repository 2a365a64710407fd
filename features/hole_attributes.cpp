/*
 * Turns the hole accessor rows into function definitions over kHoleDefinitions.
 */
#include "features/hole_attributes.h"

#include "attributes/accessor_table.h"

#define KTWI_ACCESSOR_TABLE ktwi::kHoleDefinitions
KTWI_HOLE_ACCESSORS(KTWI_FIELD_ROW, KTWI_STRING_ROW, KTWI_FLAG_ROW)
