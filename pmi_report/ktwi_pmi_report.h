/*
 * KTWIPmiReport: the PMI report of a part, read in the caller's own kernel
 * session through the Ps_MiAttributes accessors of KTWIParasolidKernel.
 *
 * The report is a zero-terminated UTF-8 JSON document, the one pmi-tool
 * prints with `pmi-tool report PART --json` without its "source" (its schema
 * is report.schema.json, installed with pmi-tool in share/KTWIParasolidKernel;
 * the member "version" names the form, now 3). pmi-tool re-prints such a document (`pmi-tool report
 * R.json`) and compares it with another report or with a part (`pmi-tool diff A B`).
 *
 * The library makes only kernel calls that KTWIParasolidKernel makes itself
 * (attribute definitions found, attributes read, PK_PART_ask_groups and
 * PK_MEMORY_free), from the calling thread, one call at a time as the
 * accessors require. It releases every kernel string and array it reads. It
 * does not start, stop or change the kernel session; reading an attribute
 * definition the session lacks makes the accessors define it, as they always
 * do.
 */
#ifndef KTWI_PMI_REPORT_H
#define KTWI_PMI_REPORT_H

#include "ktwi_dll.h"

#if defined(KTWI_BUILDING_PMI_REPORT)
#define KTWI_PMI_REPORT_API KTWI_DLL_EXPORT
#else
#define KTWI_PMI_REPORT_API KTWI_DLL_IMPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Results of KTWI_ReportPart. */
#define KTWI_REPORT_OK 0
#define KTWI_REPORT_BAD_ARGUMENT                                          \
    1                           /* json null, part 0, entityCount < 0, or \
                                   entities null with entityCount > 0 */
#define KTWI_REPORT_NO_MEMORY 2 /* the library's own memory ran out */
#define KTWI_REPORT_FAILED 3    /* any other failure while reporting */
#define KTWI_REPORT_TOO_LARGE                                             \
    4 /* the document would take more than KTWI_REPORT_MAX_SIZE bytes: it \
         is refused as soon as it would, and nothing is kept */

/* The largest document KTWI_ReportPart gives, its terminating zero included:
 * 512 MiB (the report of a part of about 850,000 annotation groups). A part
 * whose report would be larger (a tolerance that names its rows thousands of
 * times, say) gives KTWI_REPORT_TOO_LARGE instead of taking the process's
 * memory. */
#define KTWI_REPORT_MAX_SIZE 536870912u

/*
 * Reports part `part` (a kernel tag) and the `entityCount` entities listed at
 * `entities` (faces, bodies and whatever else of the part should be reported;
 * the caller lists them with its kernel's own calls). The report holds:
 *   "entities": the part (index 0), the listed entities in their order (0,
 *     the part and repeats left out), then every group of the part that was
 *     not listed (PK_PART_ask_groups), each with its kind ("part", "group",
 *     "entity"), its KTWATTRIB_TAG id and its label where it has them;
 *   "families": per family (hole, thread, pattern, dimension, datum, ...),
 *     what the accessors found, one record per entity.
 * Cross-references are {"id": n, "entity": index}: the stored id n resolved
 * to the first reported entity whose KTWATTRIB_TAG id is n ("entity" left out
 * when none is). So list every entity that annotations refer to by id.
 *
 * On success returns KTWI_REPORT_OK and sets *json to the document, which
 * the caller releases with KTWI_ReleaseReport. Otherwise returns one of the
 * codes above and sets *json to null (when json is not null). Never throws.
 *
 * The document is written as the part is read, entity by entity, without a
 * document tree: besides the document itself the call takes about one
 * entity's values and a little text at a time. The document grows in place
 * (address space for KTWI_REPORT_MAX_SIZE bytes is reserved while it is
 * written, pages committed as it grows); only KTWI_ReleaseReport releases it.
 */
KTWI_PMI_REPORT_API int KTWI_ReportPart(int part, const int* entities, int entityCount,
                                        char** json);

/* Releases a document of KTWI_ReportPart; null is ignored. */
KTWI_PMI_REPORT_API void KTWI_ReleaseReport(char* json);

#ifdef __cplusplus
}
#endif

#endif /* KTWI_PMI_REPORT_H */
