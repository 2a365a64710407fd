// Placeholder until the simulated kernel lands: every call reports an error.
#include "simkernel.h"

extern "C" {
// Gives the PK_* calls fixed failing bodies: each returns status 1 without reading its arguments
// or writing an output, and no session state is kept. The value 1 is none of the statuses named in
// simkernel.h, so a test expecting kBadTag or kBadArgument will not match it. The three fixture
// functions at the end do nothing or report zero.
PK_ERROR_code_t PK_ATTDEF_find(const char*, PK_ATTDEF_t*) { return 1; }
PK_ERROR_code_t PK_ATTDEF_create(const PK_ATTDEF_record_s*, PK_ATTDEF_t*) { return 1; }
PK_ERROR_code_t PK_ATTDEF_create_2(const PK_ATTDEF_named_record_s*, PK_ATTDEF_t*) { return 1; }
PK_ERROR_code_t PK_ENTITY_ask_first_attrib(PK_ENTITY_t, PK_ATTDEF_t, PK_ATTRIB_t*) { return 1; }
PK_ERROR_code_t PK_ENTITY_ask_attribs(PK_ENTITY_t, PK_ATTDEF_t, int*, PK_ATTRIB_t**) { return 1; }
PK_ERROR_code_t PK_ENTITY_may_own_attdef(PK_ENTITY_t, PK_ATTDEF_t, PK_LOGICAL_t*) { return 1; }
PK_ERROR_code_t PK_ATTRIB_ask_nth_int(PK_ATTRIB_t, int, int, int*) { return 1; }
PK_ERROR_code_t PK_ATTRIB_ask_nth_double(PK_ATTRIB_t, int, int, double*) { return 1; }
PK_ERROR_code_t PK_ATTRIB_ask_nth_vector(PK_ATTRIB_t, int, int, PK_VECTOR_s*) { return 1; }
PK_ERROR_code_t PK_ATTRIB_ask_ints(PK_ATTRIB_t, int, int*, int**) { return 1; }
PK_ERROR_code_t PK_ATTRIB_ask_vectors(PK_ATTRIB_t, int, int*, PK_VECTOR_s**) { return 1; }
PK_ERROR_code_t PK_ATTRIB_ask_string(PK_ATTRIB_t, int, char**) { return 1; }
PK_ERROR_code_t PK_ATTRIB_ask_ustring(PK_ATTRIB_t, int, PK_UCHAR_t**) { return 1; }
PK_ERROR_code_t PK_ATTRIB_create_empty(PK_ENTITY_t, PK_ATTDEF_t, PK_ATTRIB_t*) { return 1; }
PK_ERROR_code_t PK_ATTRIB_set_ints(PK_ATTRIB_t, int, int, const int*) { return 1; }
PK_ERROR_code_t PK_ATTRIB_set_ustring(PK_ATTRIB_t, int, const PK_UCHAR_t*) { return 1; }
PK_ERROR_code_t PK_GROUP_ask_part(PK_GROUP_t, PK_PART_t*) { return 1; }
// The count and the array pointer stay as the caller left them, so test the status before looping
// over or freeing the array.
PK_ERROR_code_t PK_PART_ask_groups(PK_PART_t, int*, PK_GROUP_t**) { return 1; }
PK_ERROR_code_t PK_GROUP_create_from_entities(PK_PART_t, int, int, const PK_ENTITY_t*, PK_GROUP_t*) {
    return 1;
}
PK_ERROR_code_t PK_BODY_create_topology_2(int, const PK_CLASS_t*, int, const int*, const int*,
                                          const int*, const PK_BODY_create_topology_2_options_s*,
                                          PK_BODY_create_topology_2_results_s*) {
    return 1;
}
PK_ERROR_code_t PK_BODY_ask_type(PK_BODY_t, int*) { return 1; }
PK_ERROR_code_t PK_MEMORY_alloc(size_t, void**) { return 1; }
// Reports 1 for a null pointer too, so callers cannot count on freeing null to succeed here.
PK_ERROR_code_t PK_MEMORY_free(void*) { return 1; }
}

namespace simkernel {
// Has nothing to clear, because no call here stores anything.
void Reset() {}
// Zero is the true count, since PK_MEMORY_alloc here hands out no block.
std::size_t LiveBlockCount() { return 0; }
std::size_t ForeignFreeCount() { return 0; }
}  // namespace simkernel
