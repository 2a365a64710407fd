// Names in the platform's own form (NativeChar), made once when a file is
// opened: from a key, whose names hold printable ASCII only, or from a 16-bit
// name; and compared as the platform's file systems compare them.
#ifndef KTWI_PLATFORM_NATIVE_NAMES_H
#define KTWI_PLATFORM_NATIVE_NAMES_H

#include <cstddef>

#include "platform/os_calls.h"

namespace ktwi::platform {

// Why NativeName made no name.
enum class NameFailure { kNone, kInvalid, kNoMemory };

// The platform's own form of a zero-terminated UTF-16 name (null counts as
// empty), allocated with gOsCalls.heapAlloc and released with heapFree.
// Null when the name is not valid UTF-16 (an unpaired surrogate: a name is
// never used in a mangled form) or when there is no memory; *failure says
// which.
NativeChar* NativeName(const unsigned short* name, NameFailure* failure);

// The platform's own form of a name built from a key (printable ASCII, as
// the openers check), allocated as NativeName does; null when there is no
// memory.
NativeChar* NativeKeyName(const char* name);

// The same into `out`, which has room for `capacity` characters; false when
// the name and its terminating zero do not fit.
bool ToNativeKeyName(const char* name, NativeChar* out, std::size_t capacity);

// For messages: as much of a native name in UTF-8 as fits whole characters
// into `out` (capacity at least 1), zero-terminated. False when it was cut.
bool NativeNameToUtf8(const NativeChar* name, char* out, std::size_t capacity);

// Characters before the terminating zero of a native name.
std::size_t NativeLength(const NativeChar* name);

// Whether the first `count` characters of two names are the same for the
// platform's file systems: exactly on POSIX, ignoring case (as NTFS folds
// it) on Windows.
bool SameNameChars(const NativeChar* a, const NativeChar* b, std::size_t count);

}  // namespace ktwi::platform

#endif  // KTWI_PLATFORM_NATIVE_NAMES_H
