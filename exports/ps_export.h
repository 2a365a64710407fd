/*
 * Export macro of the KTWIParasolidKernel library.
 *
 * The library is built with hidden symbol visibility; only what carries
 * KTWI_API is exported. KTWI_STATIC is defined by builds that link the
 * library's objects statically (the unit tests), where nothing is imported.
 */
#ifndef KTWI_EXPORTS_PS_EXPORT_H
#define KTWI_EXPORTS_PS_EXPORT_H

#include "ktwi_dll.h"

#if defined(KTWI_STATIC)
#define KTWI_API
#elif defined(KTWI_BUILDING_LIBRARY)
#define KTWI_API KTWI_DLL_EXPORT
#else
#define KTWI_API KTWI_DLL_IMPORT
#endif

/*
 * The 16-bit character of every string that crosses the interface
 * (zero-terminated UTF-16 code units). It is wchar_t where wchar_t is 16 bits
 * wide (Windows) and char16_t elsewhere.
 */
#if defined(__cplusplus)
#if defined(_WIN32) || (defined(__SIZEOF_WCHAR__) && __SIZEOF_WCHAR__ == 2)
typedef wchar_t PsWideChar;
#else
typedef char16_t PsWideChar;
#endif
#endif /* C++ only: the C header ktwi.h has no 16-bit strings */

#endif /* KTWI_EXPORTS_PS_EXPORT_H */
