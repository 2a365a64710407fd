/*
 * Extras of the KTWIParasolidKernel library, callable from C and C++: the
 * library's version at run time, a text for every status code of the
 * service functions, the operating system's reason for the last file or
 * memory service call that failed, and the group that a stored id names.
 *
 * Like the rest of the library: call from one thread at a time; nothing is
 * thrown; the strings returned are the library's (never released, never
 * null).
 */
#ifndef KTWI_EXPORTS_KTWI_H
#define KTWI_EXPORTS_KTWI_H

#include "ps_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The version of the library that is running, "major.minor.patch": the
 * KTWI_VERSION_STRING it was built with (ktwi_version.h), which may differ
 * from the header an application was compiled with. */
KTWI_API const char* KTWI_Version(void);

/* A short English text for a status code that a service function reports
 * (ps_service.h: 0, 1, 2, 3, 4, 10, 12, 13, 14, 15, 99) or a delta function
 * returns (0, 565, 901, 1082), for messages; "unknown status code" for any
 * other value. Never null. (FRU__delta_init returns no status: 1 there
 * means the store was set up or torn down.) */
KTWI_API const char* KTWI_StatusText(int status);

/* Why the most recent file or memory service call that failed (the
 * functions of ps_service.h but the delta functions) failed, for messages:
 * the call, the file's name in UTF-8 and the operating system's reason, e.g.
 *   FFOPWR 'p.xmt_txt': No such file or directory
 *   FFOPRD 'part.xmt_txt': Permission denied
 *   FFCLOS 'out/part.xmt_bin': No space left on device
 *   FMALLO: Cannot allocate memory
 * Where the library itself refused a file, its own words stand in for the
 * system's ("not a regular file", "another writer has the file", "header
 * text that a reader would not skip exactly", ...). A name too long for the
 * text is cut, with "..." before its closing quote. The system's texts are
 * in its language. Calls that succeed change nothing; a failed call with no
 * such reason (a bad stream number, no session, 32 files open, a name the
 * key rules refuse, the end of a file) leaves the empty string, as does a
 * process in which no call has failed. Never null; valid until the next
 * service call. */
KTWI_API const char* KTWI_LastFileError(void);

/* The group of the entity's part whose id (the first element of its
 * KTWATTRIB_TAG list, what Ps_MiAttributes::GetAttTag reads) is `id`:
 * resolves the stored ids that accessors hand out (see "Stored ids and
 * kernel tags" in ps_mi_attributes.h) as the library's own accessors resolve
 * them. `entity` is a group of the part, for example the annotation whose
 * record held the id.
 * Returns the group's kernel tag; when several groups carry the id, the first
 * in the kernel's order of the part's groups. 0 when no group of the part
 * carries the id; -1 when the entity is not a group of a part; -2 when the
 * library has no memory for its index. A group without an id counts as one of
 * id -1, as in the accessors' resolution.
 * The part's groups and their ids are read at the first call for that part
 * into an index of the library's own (one look-up then costs the same
 * whatever the number of groups), and kept until a group of another part is
 * given or the kernel session ends: a group created in the meantime is not
 * found. No kernel memory is left to release. */
KTWI_API int KTWI_FindGroupById(int entity, int id);

#ifdef __cplusplus
}
#endif

#endif /* KTWI_EXPORTS_KTWI_H */
