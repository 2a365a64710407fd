/*
 * The modelling kernel's programming interface, as far as this library uses it.
 *
 * Every function returns a PK_ERROR_code_t: 0 for success, a kernel-defined
 * non-zero code otherwise. Tags are 32-bit signed integers; 0 names nothing.
 * Strings and arrays that the kernel returns are allocated with the kernel's
 * allocator and are released with PK_MEMORY_free.
 *
 * The declarations have C linkage so that any kernel built against the same
 * interface links in place of the simulated kernel.
 */
#ifndef KTWI_KERNEL_PK_KERNEL_H
#define KTWI_KERNEL_PK_KERNEL_H

#include <stddef.h>

#include "ktwi_dll.h"

#if defined(PSKERNEL_BUILDING)
#define PK_API KTWI_DLL_EXPORT
#else
#define PK_API KTWI_DLL_IMPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef int PK_ERROR_code_t;
typedef int PK_ENTITY_t;
typedef int PK_ATTDEF_t;
typedef int PK_ATTRIB_t;
typedef int PK_GROUP_t;
typedef int PK_PART_t;
typedef int PK_BODY_t;
typedef int PK_CLASS_t;
typedef unsigned char PK_LOGICAL_t;
typedef unsigned short PK_UCHAR_t;

#define PK_LOGICAL_false ((PK_LOGICAL_t)0)
#define PK_LOGICAL_true ((PK_LOGICAL_t)1)

/* A point or a direction: three doubles x, y, z. */
typedef struct PK_VECTOR_s {
    double x;
    double y;
    double z;
} PK_VECTOR_s;

/* Definition record of PK_ATTDEF_create (no field names). */
typedef struct PK_ATTDEF_record_s {
    char* name;              /* zero-terminated 8-bit name */
    PK_CLASS_t attdef_class; /* attribute class token */
    int n_owner_types;       /* number of owner classes */
    PK_CLASS_t* owner_types; /* owner class tokens */
    int n_fields;            /* number of fields */
    int* field_types;        /* field type token per field */
} PK_ATTDEF_record_s;

/* Definition record of PK_ATTDEF_create_2 (with field names). */
typedef struct PK_ATTDEF_named_record_s {
    char* name;
    PK_CLASS_t attdef_class;
    int n_owner_types;
    PK_CLASS_t* owner_types;
    int n_fields;
    int* field_types;
    PK_LOGICAL_t flag;           /* passed as false */
    char** field_names;          /* one zero-terminated 8-bit name per field */
    unsigned long long reserved; /* passed as 0 */
} PK_ATTDEF_named_record_s;

/* Options of PK_BODY_create_topology_2: two 32-bit integers. */
typedef struct PK_BODY_create_topology_2_options_s {
    int version;
    int body_type;
} PK_BODY_create_topology_2_options_s;

/* Results of PK_BODY_create_topology_2: the new body first. */
typedef struct PK_BODY_create_topology_2_results_s {
    PK_BODY_t body;
    int state;
} PK_BODY_create_topology_2_results_s;

PK_API PK_ERROR_code_t PK_ATTDEF_find(const char* name, PK_ATTDEF_t* attdef);
PK_API PK_ERROR_code_t PK_ATTDEF_create(const PK_ATTDEF_record_s* record, PK_ATTDEF_t* attdef);
PK_API PK_ERROR_code_t PK_ATTDEF_create_2(const PK_ATTDEF_named_record_s* record,
                                          PK_ATTDEF_t* attdef);

PK_API PK_ERROR_code_t PK_ENTITY_ask_first_attrib(PK_ENTITY_t entity, PK_ATTDEF_t attdef,
                                                  PK_ATTRIB_t* attrib);
PK_API PK_ERROR_code_t PK_ENTITY_ask_attribs(PK_ENTITY_t entity, PK_ATTDEF_t attdef, int* n_attribs,
                                             PK_ATTRIB_t** attribs);
PK_API PK_ERROR_code_t PK_ENTITY_may_own_attdef(PK_ENTITY_t entity, PK_ATTDEF_t attdef,
                                                PK_LOGICAL_t* may_own);

PK_API PK_ERROR_code_t PK_ATTRIB_ask_nth_int(PK_ATTRIB_t attrib, int field, int n, int* value);
PK_API PK_ERROR_code_t PK_ATTRIB_ask_nth_double(PK_ATTRIB_t attrib, int field, int n,
                                                double* value);
PK_API PK_ERROR_code_t PK_ATTRIB_ask_nth_vector(PK_ATTRIB_t attrib, int field, int n,
                                                PK_VECTOR_s* value);
PK_API PK_ERROR_code_t PK_ATTRIB_ask_ints(PK_ATTRIB_t attrib, int field, int* n_ints, int** ints);
PK_API PK_ERROR_code_t PK_ATTRIB_ask_vectors(PK_ATTRIB_t attrib, int field, int* n_vectors,
                                             PK_VECTOR_s** vectors);
PK_API PK_ERROR_code_t PK_ATTRIB_ask_string(PK_ATTRIB_t attrib, int field, char** string);
PK_API PK_ERROR_code_t PK_ATTRIB_ask_ustring(PK_ATTRIB_t attrib, int field, PK_UCHAR_t** ustring);
PK_API PK_ERROR_code_t PK_ATTRIB_create_empty(PK_ENTITY_t owner, PK_ATTDEF_t attdef,
                                              PK_ATTRIB_t* attrib);
PK_API PK_ERROR_code_t PK_ATTRIB_set_ints(PK_ATTRIB_t attrib, int field, int n_ints,
                                          const int* ints);
PK_API PK_ERROR_code_t PK_ATTRIB_set_ustring(PK_ATTRIB_t attrib, int field,
                                             const PK_UCHAR_t* ustring);

PK_API PK_ERROR_code_t PK_GROUP_ask_part(PK_GROUP_t group, PK_PART_t* part);
PK_API PK_ERROR_code_t PK_PART_ask_groups(PK_PART_t part, int* n_groups, PK_GROUP_t** groups);
PK_API PK_ERROR_code_t PK_GROUP_create_from_entities(PK_PART_t part, int group_class,
                                                     int n_entities, const PK_ENTITY_t* entities,
                                                     PK_GROUP_t* group);

PK_API PK_ERROR_code_t PK_BODY_create_topology_2(int n_topols, const PK_CLASS_t* classes,
                                                 int n_relations, const int* parents,
                                                 const int* children, const int* senses,
                                                 const PK_BODY_create_topology_2_options_s* options,
                                                 PK_BODY_create_topology_2_results_s* results);
PK_API PK_ERROR_code_t PK_BODY_ask_type(PK_BODY_t body, int* body_type);

PK_API PK_ERROR_code_t PK_MEMORY_alloc(size_t n_bytes, void** pointer);
PK_API PK_ERROR_code_t PK_MEMORY_free(void* pointer);

#ifdef __cplusplus
}
#endif

#endif /* KTWI_KERNEL_PK_KERNEL_H */
