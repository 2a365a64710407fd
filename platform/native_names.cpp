#include "platform/native_names.h"

#include <cstring>

#include "platform/utf16.h"
#include "platform/windows_api.h"

namespace ktwi::platform {

NativeChar* NativeName(const unsigned short* name, NameFailure* failure) {
    *failure = NameFailure::kNone;
    const std::size_t utf8Length = Utf16ToUtf8(name, nullptr, 0);
    if (utf8Length == kInvalidUtf16) {
        *failure = NameFailure::kInvalid;
        return nullptr;
    }
#if defined(_WIN32)
    std::size_t length = 0;
    while (name != nullptr && name[length] != 0) {
        ++length;
    }
#else
    const std::size_t length = utf8Length;
#endif
    auto* native = static_cast<NativeChar*>(gOsCalls.heapAlloc((length + 1) * sizeof(NativeChar)));
    if (native == nullptr) {
        *failure = NameFailure::kNoMemory;
        return nullptr;
    }
#if defined(_WIN32)
    for (std::size_t i = 0; i < length; ++i) {
        native[i] = static_cast<wchar_t>(name[i]);
    }
    native[length] = L'\0';
#else
    Utf16ToUtf8(name, native, length + 1);
#endif
    return native;
}

NativeChar* NativeKeyName(const char* name) {
    const std::size_t capacity = std::strlen(name) + 1;
    auto* native = static_cast<NativeChar*>(gOsCalls.heapAlloc(capacity * sizeof(NativeChar)));
    if (native != nullptr) {
        ToNativeKeyName(name, native, capacity);
    }
    return native;
}

bool ToNativeKeyName(const char* name, NativeChar* out, std::size_t capacity) {
    const std::size_t length = std::strlen(name);
    if (length >= capacity) {
        return false;
    }
    // ASCII is the same in UTF-8 and UTF-16.
    for (std::size_t i = 0; i <= length; ++i) {
        out[i] = static_cast<NativeChar>(static_cast<unsigned char>(name[i]));
    }
    return true;
}

bool NativeNameToUtf8(const NativeChar* name, char* out, std::size_t capacity) {
#if defined(_WIN32)
    const auto* units = reinterpret_cast<const unsigned short*>(name);
    const std::size_t written = Utf16ToUtf8Prefix(units, out, capacity);
    return Utf16ToUtf8(units, nullptr, 0) == written;
#else
    const std::size_t length = std::strlen(name);
    std::size_t n = length < capacity ? length : capacity - 1;
    // Cut before a character, not inside one (continuation bytes 10xxxxxx).
    while (n < length && n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) {
        --n;
    }
    std::memcpy(out, name, n);
    out[n] = '\0';
    return n == length;
#endif
}

std::size_t NativeLength(const NativeChar* name) {
    std::size_t length = 0;
    while (name[length] != 0) {
        ++length;
    }
    return length;
}

bool SameNameChars(const NativeChar* a, const NativeChar* b, std::size_t count) {
    if (count == 0) {
        return true;
    }
#if defined(_WIN32)
    return CompareStringOrdinal(a, static_cast<int>(count), b, static_cast<int>(count), TRUE) ==
           CSTR_EQUAL;
#else
    return std::memcmp(a, b, count) == 0;
#endif
}

}  // namespace ktwi::platform
