/*
 * Turns the pattern accessor rows, in five kinds, into function definitions over
 * kPatternDefinitions.
 */
#include "features/pattern_attributes.h"

#include "attributes/accessor_table.h"

#define KTWI_ACCESSOR_TABLE ktwi::kPatternDefinitions
KTWI_PATTERN_ACCESSORS(KTWI_FIELD_ROW, KTWI_TWO_NAMES_ROW, KTWI_STRING_ROW, KTWI_LIST_ROW,
                       KTWI_FLAG_ROW)
