#include "platform/os_calls.h"

#include <cstdlib>

#include "platform/utf16.h"
#include "platform/volume.h"

#if defined(_WIN32)
#include <io.h>
#include <sys/stat.h>

#include <cwchar>
// Documented signatures of the Win32 move services (BOOL, LPCSTR, LPCWSTR,
// DWORD written out as plain types).
extern "C" __declspec(dllimport) int __stdcall MoveFileExA(const char* existing,
                                                           const char* newName,
                                                           unsigned long flags);
extern "C" __declspec(dllimport) int __stdcall MoveFileExW(const wchar_t* existing,
                                                           const wchar_t* newName,
                                                           unsigned long flags);
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ktwi::platform {

namespace {

#if defined(_WIN32)

constexpr unsigned long kMoveReplaceExisting = 0x1;  // MOVEFILE_REPLACE_EXISTING
constexpr unsigned long kMoveWriteThrough = 0x8;     // MOVEFILE_WRITE_THROUGH

FileKind KindOfMode(unsigned short mode) {
    return (mode & _S_IFMT) == _S_IFREG ? FileKind::kRegular : FileKind::kOther;
}

FileKind KindOfNarrow(const char* name) {
    struct _stat64 status;
    return _stat64(name, &status) == 0 ? KindOfMode(status.st_mode) : FileKind::kNone;
}

FileKind KindOfNative(const wchar_t* name) {
    struct _stat64 status;
    return _wstat64(name, &status) == 0 ? KindOfMode(status.st_mode) : FileKind::kNone;
}

std::FILE* OpenNarrow(const char* name, const char* mode) {
    return std::fopen(name, mode);
}

int RemoveNarrow(const char* name) {
    return std::remove(name);
}

std::FILE* OpenNative(const wchar_t* name, const char* mode) {
    wchar_t wideMode[8] = {};
    for (int i = 0; i < 7 && mode[i] != '\0'; ++i) {
        wideMode[i] = static_cast<wchar_t>(mode[i]);
    }
    return _wfopen(name, wideMode);
}

int RemoveNative(const wchar_t* name) {
    return _wremove(name);
}

int RenameNative(const wchar_t* from, const wchar_t* to) {
    return MoveFileExW(from, to, kMoveReplaceExisting | kMoveWriteThrough) != 0 ? 0 : -1;
}

int RenameNarrow(const char* from, const char* to) {
    return MoveFileExA(from, to, kMoveReplaceExisting | kMoveWriteThrough) != 0 ? 0 : -1;
}

int SyncToDevice(std::FILE* stream) {
    return _commit(_fileno(stream));
}

#else

FileKind KindOfNarrow(const char* name) {
    struct stat status;
    if (stat(name, &status) != 0) {
        return FileKind::kNone;
    }
    return S_ISREG(status.st_mode) ? FileKind::kRegular : FileKind::kOther;
}

std::FILE* OpenNarrow(const char* name, const char* mode) {
    return std::fopen(name, mode);
}

int RemoveNarrow(const char* name) {
    return std::remove(name);
}

int RenameNarrow(const char* from, const char* to) {
    return std::rename(from, to);
}

int SyncToDevice(std::FILE* stream) {
    return fsync(fileno(stream));
}

// Native names are 8-bit: the narrow calls serve them too.
constexpr auto OpenNative = &OpenNarrow;
constexpr auto RemoveNative = &RemoveNarrow;
constexpr auto RenameNative = &RenameNarrow;
constexpr auto KindOfNative = &KindOfNarrow;

#endif

// The unlocked transfer calls where the C library has them, used directly.
#if defined(__GLIBC__)
constexpr auto Read = &fread_unlocked;
constexpr auto Write = &fwrite_unlocked;
constexpr auto ReadLine = &fgets_unlocked;
#elif defined(_UCRT)
constexpr auto Read = &_fread_nolock;
constexpr auto Write = &_fwrite_nolock;
constexpr auto ReadLine = &std::fgets;
#else
std::size_t Read(void* buffer, std::size_t size, std::size_t count, std::FILE* stream) {
    return std::fread(buffer, size, count, stream);
}
std::size_t Write(const void* data, std::size_t size, std::size_t count, std::FILE* stream) {
    return std::fwrite(data, size, count, stream);
}
char* ReadLine(char* buffer, int size, std::FILE* stream) {
    return std::fgets(buffer, size, stream);
}
#endif

constexpr OsCalls kDefaults = {
    [](std::size_t size) { return std::malloc(size); },
    [](void* block) { std::free(block); },
    &OpenNarrow,
    OpenNative,
    Read,
    Write,
    ReadLine,
    [](std::FILE* stream, long offset, int origin) { return std::fseek(stream, offset, origin); },
    [](std::FILE* stream) { return std::ftell(stream); },
    [](std::FILE* stream) { return std::fflush(stream); },
    &SyncToDevice,
    [](std::FILE* stream) { return std::feof(stream); },
    [](std::FILE* stream) { return std::ferror(stream); },
    [](std::FILE* stream) { std::rewind(stream); },
    [](std::FILE* stream) { return std::fclose(stream); },
    &RemoveNarrow,
    RemoveNative,
    &RenameNarrow,
    RenameNative,
    &KindOfNarrow,
    KindOfNative,
    [](const char* name) -> const char* { return std::getenv(name); },
    &DefaultQueryVolume,
};

}  // namespace

OsCalls gOsCalls = kDefaults;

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

std::size_t NativeLength(const NativeChar* name) {
    std::size_t length = 0;
    while (name[length] != 0) {
        ++length;
    }
    return length;
}

const OsCalls& DefaultOsCalls() {
    return kDefaults;
}

void RestoreDefaultOsCalls() {
    gOsCalls = kDefaults;
}

}  // namespace ktwi::platform
