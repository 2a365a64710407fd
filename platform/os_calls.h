// The operating-system services that the kernel service layer uses, behind
// one table of function pointers.
//
// Every heap, file, environment and volume call of service/ goes through
// gOsCalls. The table starts out holding the platform's own functions; tests
// replace single rows (SetOsCall) to make one call fail and put the defaults
// back afterwards (RestoreDefaultOsCalls).
#ifndef KTWI_PLATFORM_OS_CALLS_H
#define KTWI_PLATFORM_OS_CALLS_H

#include <cstddef>
#include <cstdio>

namespace ktwi::platform {

// Directory separator of the platform's file names.
#if defined(_WIN32)
constexpr char kDirSeparator = '\\';
#else
constexpr char kDirSeparator = '/';
#endif

// Offset of the last component of a file name: just after its last directory
// separator, or 0. Windows also takes '/' as a separator, and a drive letter
// with its colon ("C:name") ends the drive part.
inline std::size_t LastComponentOffset(const char* name) {
    std::size_t offset = 0;
#if defined(_WIN32)
    if (name[0] != '\0' && name[1] == ':') {
        offset = 2;
    }
#endif
    for (std::size_t i = 0; name[i] != '\0'; ++i) {
#if defined(_WIN32)
        const bool separator = name[i] == '\\' || name[i] == '/';
#else
        const bool separator = name[i] == '/';
#endif
        if (separator) {
            offset = i + 1;
        }
    }
    return offset;
}

// Whether two names that differ only in letter case name different files.
// Windows and macOS file systems fold case by default; the others do not.
#if defined(_WIN32) || defined(__APPLE__)
constexpr bool kCaseSensitiveNames = false;
#else
constexpr bool kCaseSensitiveNames = true;
#endif

// What a volume query reports.
struct VolumeInfo {
    char fileSystemName[256];          // zero-terminated, e.g. "NTFS", "FAT", "ext4"
    unsigned long maxComponentLength;  // longest file-name component the volume takes
};

// One row per OS call. The signatures are those of the C library functions
// they stand for, except where noted.
struct OsCalls {
    void* (*heapAlloc)(std::size_t size);  // null when out of memory
    void (*heapFree)(void* block);         // null allowed
    std::FILE* (*openNarrow)(const char* name, const char* mode);
    // Opens by a zero-terminated UTF-16 name. Null when the file cannot be
    // opened, also when the name is not valid UTF-16.
    std::FILE* (*openWide)(const unsigned short* name, const char* mode);
    std::size_t (*read)(void* buffer, std::size_t size, std::size_t count, std::FILE* stream);
    std::size_t (*write)(const void* data, std::size_t size, std::size_t count, std::FILE* stream);
    char* (*readLine)(char* buffer, int size, std::FILE* stream);
    int (*writeString)(const char* text, std::FILE* stream);
    int (*readChar)(std::FILE* stream);
    int (*writeChar)(int c, std::FILE* stream);
    int (*seek)(std::FILE* stream, long offset, int origin);
    long (*tell)(std::FILE* stream);
    int (*flush)(std::FILE* stream);
    int (*atEnd)(std::FILE* stream);     // feof
    int (*hasError)(std::FILE* stream);  // ferror
    void (*rewind)(std::FILE* stream);
    int (*close)(std::FILE* stream);
    int (*remove)(const char* name);
    // Deletes by a zero-terminated UTF-16 name; nonzero on failure, also when
    // the name is not valid UTF-16.
    int (*removeWide)(const unsigned short* name);
    const char* (*getEnv)(const char* name);
    // Asks for the volume whose root is given (null: the current directory's
    // volume). False when the volume cannot be queried.
    bool (*queryVolume)(const char* root, VolumeInfo* info);
};

// The table in use. Constant-initialised with the defaults, so it is valid
// before any code of the library runs.
extern OsCalls gOsCalls;

// The platform's own functions.
const OsCalls& DefaultOsCalls();

// Puts every row back to its default.
void RestoreDefaultOsCalls();

// Replaces one row; a null function puts that row's default back.
//   SetOsCall(&OsCalls::close, &FailingClose);
template <typename Fn>
void SetOsCall(Fn OsCalls::*row, Fn fn) {
    gOsCalls.*row = fn != nullptr ? fn : DefaultOsCalls().*row;
}

}  // namespace ktwi::platform

#endif  // KTWI_PLATFORM_OS_CALLS_H
