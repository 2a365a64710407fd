#include "pmi/annotation_display.h"

#include <limits>

#include "attributes/accessor_table.h"

using ktwi::kAnnotationDisplayDefinitions;

#define KTWI_ANNOTATION_DISPLAY(shape, function, Out, definition, field, reader)             \
    KTWI_DEFINE_##shape##_ACCESSOR(kAnnotationDisplayDefinitions, function, Out, definition, \
                                   field, reader)
KTWI_ANNOTATION_DISPLAY_ACCESSORS(KTWI_ANNOTATION_DISPLAY)
#undef KTWI_ANNOTATION_DISPLAY

bool Ps_MiAttributes::GetAttRoughnessFieldAt(int entity, int index, PsWideChar*& text) {
    text = nullptr;
    ::ktwi::AttDefHandle handle;
    ::ktwi::EnsureAttDef(::ktwi::kRoughnessDefinition, handle);
    // The index is not checked against the stored count or the definition;
    // one that names no field of the definition is a failed kernel read. An
    // index whose field number is not representable names no field at all.
    if (index > std::numeric_limits<int>::max() - ::ktwi::kFirstRoughnessTextField)
        return false;
    return ::ktwi::ReadAttUString(handle, entity, index + ::ktwi::kFirstRoughnessTextField, text);
}
