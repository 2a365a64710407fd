#include "pmi/annotation_display.h"

#include <limits>

#include "attributes/accessor_table.h"

#define KTWI_ACCESSOR_TABLE ktwi::kAnnotationDisplayDefinitions
KTWI_ANNOTATION_DISPLAY_ACCESSORS(KTWI_SHAPED_ROW)

bool Ps_MiAttributes::GetAttRoughnessFieldAt(int entity, int index, PsWideChar*& text) {
    text = nullptr;
    ::ktwi::AttDefHandle handle;
    ::ktwi::EnsureAttDef(::ktwi::kRoughnessDefinition, handle);
    // The index is not checked against the stored count or the definition;
    // one that names no field of the definition is a failed kernel read. An
    // index whose field number is not representable names no field at all.
    if (index > std::numeric_limits<int>::max() - ::ktwi::kFirstRoughnessTextField) {
        return false;
    }
    return ::ktwi::ReadAttUString(handle, entity, index + ::ktwi::kFirstRoughnessTextField, text);
}
