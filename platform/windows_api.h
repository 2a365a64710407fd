// The Windows API as the platform layer includes it: Windows 7 on, without
// the rarely used parts and the min/max macros.
#ifndef KTWI_PLATFORM_WINDOWS_API_H
#define KTWI_PLATFORM_WINDOWS_API_H

#if defined(_WIN32)
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#endif  // KTWI_PLATFORM_WINDOWS_API_H
