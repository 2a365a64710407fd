#include "platform/os_calls.h"

#include <cerrno>
#include <cstdlib>

#include "platform/utf16.h"
#include "platform/volume.h"

#if defined(_WIN32)
#include <cwchar>
#endif

namespace ktwi::platform {

namespace {

#if defined(_WIN32)

// Runs `use` with a copy of a UTF-16 name in the platform's wide characters
// (wchar_t is 16 bits wide here). A name that is not valid UTF-16 (an
// unpaired surrogate) is refused (EINVAL), as on the other platforms, though
// the file system might take it.
template <typename Result, typename Use>
Result WithWideName(const unsigned short* name, Result failure, Use use) {
    if (Utf16ToUtf8(name, nullptr, 0) == kInvalidUtf16) {
        errno = EINVAL;
        return failure;
    }
    std::size_t length = 0;
    while (name != nullptr && name[length] != 0) {
        ++length;
    }
    wchar_t* wide = static_cast<wchar_t*>(std::malloc((length + 1) * sizeof(wchar_t)));
    if (wide == nullptr) {
        errno = ENOMEM;
        return failure;
    }
    for (std::size_t i = 0; i < length; ++i) {
        wide[i] = static_cast<wchar_t>(name[i]);
    }
    wide[length] = L'\0';
    Result result = use(wide);
    std::free(wide);
    return result;
}

std::FILE* OpenWide(const unsigned short* name, const char* mode) {
    wchar_t wideMode[8] = {};
    for (int i = 0; i < 7 && mode[i] != '\0'; ++i) {
        wideMode[i] = static_cast<wchar_t>(mode[i]);
    }
    return WithWideName<std::FILE*>(
        name, nullptr, [&wideMode](const wchar_t* wide) { return _wfopen(wide, wideMode); });
}

int RemoveWide(const unsigned short* name) {
    if (name == nullptr) {
        return -1;
    }
    return WithWideName<int>(name, -1, [](const wchar_t* wide) { return _wremove(wide); });
}

#else

// Runs `use` with the UTF-8 form of a UTF-16 name. A name that is not valid
// UTF-16 is refused (EINVAL): it is never used in a mangled form.
template <typename Result, typename Use>
Result WithUtf8Name(const unsigned short* name, Result failure, Use use) {
    const std::size_t length = Utf16ToUtf8(name, nullptr, 0);
    if (length == kInvalidUtf16) {
        errno = EINVAL;
        return failure;
    }
    char* utf8 = static_cast<char*>(std::malloc(length + 1));
    if (utf8 == nullptr) {
        errno = ENOMEM;
        return failure;
    }
    Utf16ToUtf8(name, utf8, length + 1);
    Result result = use(utf8);
    std::free(utf8);
    return result;
}

std::FILE* OpenWide(const unsigned short* name, const char* mode) {
    return WithUtf8Name<std::FILE*>(name, nullptr,
                                    [mode](const char* utf8) { return std::fopen(utf8, mode); });
}

int RemoveWide(const unsigned short* name) {
    if (name == nullptr) {
        return -1;
    }
    return WithUtf8Name<int>(name, -1, [](const char* utf8) { return std::remove(utf8); });
}

#endif

constexpr OsCalls kDefaults = {
    [](std::size_t size) { return std::malloc(size); },
    [](void* block) { std::free(block); },
    [](const char* name, const char* mode) { return std::fopen(name, mode); },
    &OpenWide,
    [](void* buffer, std::size_t size, std::size_t count, std::FILE* stream) {
        return std::fread(buffer, size, count, stream);
    },
    [](const void* data, std::size_t size, std::size_t count, std::FILE* stream) {
        return std::fwrite(data, size, count, stream);
    },
    [](char* buffer, int size, std::FILE* stream) { return std::fgets(buffer, size, stream); },
    [](const char* text, std::FILE* stream) { return std::fputs(text, stream); },
    [](std::FILE* stream) { return std::fgetc(stream); },
    [](int c, std::FILE* stream) { return std::fputc(c, stream); },
    [](std::FILE* stream, long offset, int origin) { return std::fseek(stream, offset, origin); },
    [](std::FILE* stream) { return std::ftell(stream); },
    [](std::FILE* stream) { return std::fflush(stream); },
    [](std::FILE* stream) { return std::feof(stream); },
    [](std::FILE* stream) { return std::ferror(stream); },
    [](std::FILE* stream) { std::rewind(stream); },
    [](std::FILE* stream) { return std::fclose(stream); },
    [](const char* name) { return std::remove(name); },
    &RemoveWide,
    [](const char* name) -> const char* { return std::getenv(name); },
    &DefaultQueryVolume,
};

}  // namespace

OsCalls gOsCalls = kDefaults;

const OsCalls& DefaultOsCalls() {
    return kDefaults;
}

void RestoreDefaultOsCalls() {
    gOsCalls = kDefaults;
}

}  // namespace ktwi::platform
