/*
 * Turns the thread accessor rows into function definitions over kThreadDefinitions.
 */
#include "features/thread_attributes.h"

#include "attributes/accessor_table.h"

#define KTWI_ACCESSOR_TABLE ktwi::kThreadDefinitions
KTWI_THREAD_ACCESSORS(KTWI_FIELD_ROW, KTWI_STRING_ROW)
