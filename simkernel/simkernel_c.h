/*
 * A few fixture functions of the simulated kernel with C linkage, for test
 * programs that cannot use its C++ fixture API (simkernel.h): programs built
 * by another compiler, such as the MSVC-ABI smoke client of the Windows
 * build. Nothing is thrown: misuse is reported as 0.
 */
#ifndef KTWI_SIMKERNEL_SIMKERNEL_C_H
#define KTWI_SIMKERNEL_SIMKERNEL_C_H

#include "ktwi_dll.h"

/* Exported from the pskernel library like the PK_* calls. */
#if defined(PSKERNEL_BUILDING)
#define SIMKERNEL_C_API KTWI_DLL_EXPORT
#else
#define SIMKERNEL_C_API KTWI_DLL_IMPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Empties the session (simkernel::Reset). */
SIMKERNEL_C_API void SimKernelReset(void);

/* A new part; a new group of a part (group class 1000). 0 on misuse. */
SIMKERNEL_C_API int SimKernelCreatePart(void);
SIMKERNEL_C_API int SimKernelCreateGroup(int part);

/* Attaches an attribute of the named definition to an entity. The attribute,
 * or 0 when the entity or the definition is unknown. */
SIMKERNEL_C_API int SimKernelAttachAttribute(int entity, const char* definitionName);

/* Sets a field to one real; to a zero-terminated 16-bit string. 1 when done,
 * 0 on misuse (unknown attribute, wrong field index or type). */
SIMKERNEL_C_API int SimKernelSetDouble(int attrib, int field, double value);
SIMKERNEL_C_API int SimKernelSetUString(int attrib, int field, const unsigned short* value);

/* Kernel blocks handed out and not yet released. */
SIMKERNEL_C_API unsigned long long SimKernelLiveBlockCount(void);

#ifdef __cplusplus
}
#endif

#endif /* KTWI_SIMKERNEL_SIMKERNEL_C_H */
