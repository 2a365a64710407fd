// UTF-16 to UTF-8 conversion of file names, for platforms whose file names
// are 8-bit.
#ifndef KTWI_PLATFORM_UTF16_H
#define KTWI_PLATFORM_UTF16_H

#include <cstddef>

namespace ktwi::platform {

// Returned by Utf16ToUtf8 for a name that is not valid UTF-16.
constexpr std::size_t kInvalidUtf16 = static_cast<std::size_t>(-1);

// Converts the zero-terminated UTF-16 text `in` (null counts as empty) to
// UTF-8. Surrogate pairs become one four-byte sequence; an unpaired surrogate
// makes the text invalid. Returns the number of UTF-8 bytes, not counting the
// terminating zero, or kInvalidUtf16. `out` receives the zero-terminated text
// only when capacity exceeds that number; with a smaller capacity (or a null
// `out`) nothing is written and the result is only a measure.
std::size_t Utf16ToUtf8(const unsigned short* in, char* out, std::size_t capacity);

// For messages: converts as much of the zero-terminated UTF-16 text `in` as
// fits whole into `out` (capacity at least 1), an unpaired surrogate as
// U+FFFD; returns the bytes written before the terminating zero.
std::size_t Utf16ToUtf8Prefix(const unsigned short* in, char* out, std::size_t capacity);

}  // namespace ktwi::platform

#endif  // KTWI_PLATFORM_UTF16_H
