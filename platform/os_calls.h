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
// with its colon ("C:name") ends the drive part. For narrow names and names in
// the platform's own characters alike.
template <typename Char>
std::size_t LastComponentOffset(const Char* name) {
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

// What a name stands for on disk.
enum class FileKind {
    kNone,     // nothing, or nothing this process may look at
    kRegular,  // a regular file (also through a symbolic link)
    kOther,    // a directory, device, pipe, socket...
};

// What an opener that must not share its file achieved.
enum class HoldResult {
    kHeld,    // the file is open and held by this stream
    kTaken,   // the name exists (createNew) or another stream holds the file (openHeld)
    kFailed,  // the file cannot be opened or created
};

// The character of the platform's own file names: UTF-16 in wchar_t on
// Windows, UTF-8 elsewhere. Files opened by a 16-bit name are named in it.
#if defined(_WIN32)
using NativeChar = wchar_t;
#else
using NativeChar = char;
#endif

// One row per OS call. The signatures are those of the C library functions
// they stand for, except where noted. The library's streams are private and
// used from one thread, so the transfer rows use the C library's unlocked
// forms where it has them.
struct OsCalls {
    void* (*heapAlloc)(std::size_t size);  // null when out of memory
    void (*heapFree)(void* block);         // null allowed
    // fopen. On Windows through CreateFile sharing read, write and delete, so
    // that an open stream never stands in the way of a save that replaces
    // its file, then a C stream on the handle.
    std::FILE* (*openNarrow)(const char* name, const char* mode);
    std::FILE* (*openNative)(const NativeChar* name, const char* mode);
    std::size_t (*read)(void* buffer, std::size_t size, std::size_t count, std::FILE* stream);
    std::size_t (*write)(const void* data, std::size_t size, std::size_t count, std::FILE* stream);
    char* (*readLine)(char* buffer, int size, std::FILE* stream);
    int (*seek)(std::FILE* stream, long offset, int origin);
    long (*tell)(std::FILE* stream);
    int (*flush)(std::FILE* stream);
    // Hands what the system holds of a flushed stream's file to the device
    // (fsync, _commit); nonzero on failure.
    int (*syncToDevice)(std::FILE* stream);
    int (*atEnd)(std::FILE* stream);     // feof
    int (*hasError)(std::FILE* stream);  // ferror
    void (*rewind)(std::FILE* stream);
    int (*close)(std::FILE* stream);
    // Creates a file that does not exist yet (O_EXCL, CREATE_NEW) for writing
    // with the fopen mode given ("w" or "wb") and holds it: as long as the
    // stream is open, removeUnheld of this or any other process passes the
    // file by (POSIX: an exclusive flock; Windows: an exclusive byte-range
    // lock beyond any data). Where the file system has no such locks the file
    // is created unheld. kTaken when the name exists (or was taken by a
    // remover before the hold): the caller tries another name.
    HoldResult (*createNew)(const char* name, const char* mode, std::FILE** stream);
    HoldResult (*createNewNative)(const NativeChar* name, const char* mode, std::FILE** stream);
    // Opens or creates the file for reading and writing in binary, holds it as
    // createNew does and empties it; kTaken, with the file untouched, when
    // another stream holds it.
    HoldResult (*openHeld)(const char* name, std::FILE** stream);
    // Removes the file when no stream holds it and locks work on its file
    // system; 0 when it was removed.
    int (*removeUnheld)(const char* name);
    int (*removeUnheldNative)(const NativeChar* name);
    // Calls visit with the name of every entry of the directory (the current
    // directory for ""), "." and ".." left out; false when it cannot be read.
    bool (*listDirectory)(const char* directory, void (*visit)(const char* entry, void* context),
                          void* context);
    bool (*listDirectoryNative)(const NativeChar* directory,
                                void (*visit)(const NativeChar* entry, void* context),
                                void* context);
    // Hands the directory entry of an existing file to the device, so that a
    // rename to it or its creation survives a power loss: POSIX: fsync of the
    // directory holding it (a file system that cannot sync directories,
    // EINVAL, counts as done); Windows: FlushFileBuffers of the file, which
    // commits the volume's metadata log with it. Nonzero on failure.
    int (*syncEntry)(const char* name);
    int (*syncEntryNative)(const NativeChar* name);
    int (*remove)(const char* name);
    int (*removeNative)(const NativeChar* name);
    // Renames `from` to `to`, replacing a file of that name in one step
    // (rename; MoveFileEx with replacement on Windows, tried again a few times
    // over 0.3 s while another process's open of `to` stands in the way);
    // nonzero on failure.
    int (*rename)(const char* from, const char* to);
    int (*renameNative)(const NativeChar* from, const NativeChar* to);
    FileKind (*kindOf)(const char* name);
    FileKind (*kindOfNative)(const NativeChar* name);
    const char* (*getEnv)(const char* name);
    // Asks for the volume whose root is given (null: the current directory's
    // volume). False when the volume cannot be queried.
    bool (*queryVolume)(const char* root, VolumeInfo* info);
};

// Why NativeName made no name.
enum class NameFailure { kNone, kInvalid, kNoMemory };

// The platform's own form of a zero-terminated UTF-16 name (null counts as
// empty), allocated with gOsCalls.heapAlloc and released with heapFree.
// Null when the name is not valid UTF-16 (an unpaired surrogate: a name is
// never used in a mangled form) or when there is no memory; *failure says
// which.
NativeChar* NativeName(const unsigned short* name, NameFailure* failure);

// Characters before the terminating zero of a native name.
std::size_t NativeLength(const NativeChar* name);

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
