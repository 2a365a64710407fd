// The operating-system services that the kernel service layer uses, behind
// one table of function pointers.
//
// Every heap, file, directory, environment and volume call of service/ goes
// through gOsCalls. The table starts out holding the platform's own functions
// (os_calls_posix.cpp, os_calls_win.cpp); tests replace single rows
// (SetOsCall) to make one call fail and put the defaults back afterwards
// (RestoreDefaultOsCalls).
//
// Files are named in one form, the platform's own (NativeChar: UTF-8 on
// POSIX, UTF-16 on Windows; native_names.h makes it from a key or a 16-bit
// name), and known by what they are, a FileIdentity and the locks their
// writers hold, as exports/ps_service.h promises ("Other writers"). The rows
// give the two locks it names: the hold of a live writer's file (removeUnheld
// removes only files nobody holds) and the in-place lock of a file written in
// place. Both are exclusive, on bytes far beyond any data, and taken through
// one open file (POSIX: open file description; Windows: file object), so
// that a second open of the same file, in this process or another, meets
// them. Where the file system has no locks, files go unheld.
#ifndef KTWI_PLATFORM_OS_CALLS_H
#define KTWI_PLATFORM_OS_CALLS_H

#include <cstddef>
#include <cstdint>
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
// Windows file systems fold case; the others here do not.
#if defined(_WIN32)
constexpr bool kCaseSensitiveNames = false;
#else
constexpr bool kCaseSensitiveNames = true;
#endif

// The character of the platform's own file names: UTF-16 in wchar_t on
// Windows, UTF-8 elsewhere.
#if defined(_WIN32)
using NativeChar = wchar_t;
#else
using NativeChar = char;
#endif

// An open file or directory below the streams: a descriptor (POSIX) or a
// HANDLE (Windows).
using FileHandle = std::intptr_t;
constexpr FileHandle kNoHandle = -1;

// What a file is, whatever its names: device and inode (POSIX), volume serial
// number and file index (Windows).
struct FileIdentity {
    std::uint64_t volume;
    std::uint64_t index;
};

inline bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.volume == b.volume && a.index == b.index;
}

// What a volume query reports.
struct VolumeInfo {
    char fileSystemName[256];          // zero-terminated, e.g. "NTFS", "FAT", "ext4"
    unsigned long maxComponentLength;  // longest file-name component the volume takes
};

enum class FileKind {
    kNone,       // nothing, or nothing this process may look at
    kRegular,    // a regular file
    kDirectory,  // a directory
    kOther,      // a device, pipe, socket...
};

// What a name stands for, found without opening anything that is not a
// regular file.
struct NameState {
    FileKind kind;          // of what the name leads to, through a symbolic link
    bool link;              // the name itself is a symbolic link (or other reparse point)
    FileIdentity identity;  // of the regular file the name itself is (not a link); else zero
};

// What an opener that must not share its file achieved.
enum class HoldResult {
    kHeld,    // the file is open and held by this stream
    kTaken,   // the name exists (createNew) or another opener holds the file (holdInPlace)
    kFailed,  // the file cannot be opened or created
};

// What removeUnheld found at a name.
enum class Leftover {
    kRemoved,      // a regular file nobody held: removed
    kLive,         // a regular file that a live writer holds
    kLiveInPlace,  // the same, and it holds the in-place lock too
    kLeft,         // not a regular file, gone, or not to be told (no locks): left alone
};

// One row per OS call. Rows that stand for a C library function have its
// signature. The library's streams are private and used from one thread, so
// the transfer rows use the C library's unlocked forms where it has them.
struct OsCalls {
    void* (*heapAlloc)(std::size_t size);  // null when out of memory
    void (*heapFree)(void* block);         // null allowed

    // fopen of an existing file for reading. Windows: CreateFileW sharing
    // read, write and delete, so that a reader never stands in the way of a
    // save that replaces its file, then a C stream on the handle.
    std::FILE* (*open)(const NativeChar* name, const char* mode);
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
    int (*close)(std::FILE* stream);  // fclose

    // What `name` stands for (lstat, then stat for a link; Windows: the
    // attributes, then the identity of a plain file through a handle that
    // reads nothing). Never opens a device, pipe or directory. For kNone,
    // LastSystemError tells why.
    void (*examine)(const NativeChar* name, NameState* state);
    // Creates a file that does not exist yet (O_EXCL, CREATE_NEW) for writing
    // with the fopen mode given ("w" or "wb") and holds it; with `inPlace`
    // it takes the in-place lock as well. Its identity goes to *identity.
    // kTaken when the name exists (or a remover took the new file before the
    // hold): the caller tries another name.
    HoldResult (*createNew)(const NativeChar* name, const char* mode, bool inPlace,
                            std::FILE** stream, FileIdentity* identity);
    // Opens or creates the file for reading and writing in binary, takes its
    // in-place lock and then empties it; kTaken, with the file untouched,
    // when another opener has it in place. A name that is not a regular file
    // (a symbolic link is not followed) gives kFailed, with nothing touched.
    HoldResult (*holdInPlace)(const NativeChar* name, std::FILE** stream, FileIdentity* identity);
    // Whether the regular file `name` (a symbolic link is not followed) is
    // held in place by another opener; false when there is no such file.
    bool (*heldInPlace)(const NativeChar* name);
    // Removes the regular file `name` when nobody holds it: checks what the
    // name is without opening it, opens it without following a link or
    // waiting, compares what it opened with what it checked, and removes the
    // name only while it holds the file and the name still stands for it.
    Leftover (*removeUnheld)(const NativeChar* name);

    // A second handle on an open file, which keeps the file open and its
    // locks held after the stream's own handle is closed (dup,
    // DuplicateHandle); kNoHandle on failure.
    FileHandle (*duplicateHandle)(FileHandle file);
    void (*closeHandle)(FileHandle handle);  // of a file or a directory
    // Renames the open file `file`, named `from`, to `to`, replacing a file
    // of that name in one step, while the caller's handle keeps it held
    // (POSIX: rename; Windows: by the handle, tried again for 0.3 s while
    // another process's open of `to` stands in the way). Nonzero on failure.
    int (*renameFile)(FileHandle file, const NativeChar* from, const NativeChar* to);
    // Removes `name` while it still stands for the open file `file`, which
    // the caller holds (POSIX: identities compared, then unlink; Windows: the
    // file marked for deletion through its handle). 0 when removed, or when
    // the name no longer stands for that file and is left alone; nonzero on
    // failure.
    int (*removeFile)(FileHandle file, const NativeChar* name);

    // Opens a directory (the current one for "") for listing and syncing;
    // kNoHandle on failure. Closed with closeHandle.
    FileHandle (*openDirectory)(const NativeChar* directory);
    // Calls visit with the name of every entry of the directory, "." and ".."
    // left out; false when it cannot be read.
    bool (*listDirectory)(FileHandle directory,
                          void (*visit)(const NativeChar* entry, void* context), void* context);
    // Hands a rename into the directory to the device, so that it survives a
    // power loss: POSIX: fsync of the directory (a file system that cannot
    // sync directories, EINVAL, counts as done); Windows: FlushFileBuffers of
    // the renamed file `file`, which commits the volume's metadata log with
    // it. Nonzero on failure.
    int (*syncEntry)(FileHandle directory, FileHandle file);

    const char* (*getEnv)(const char* name);
    // Asks for the volume whose root is given (null: the current directory's
    // volume). False when the volume cannot be queried.
    bool (*queryVolume)(const char* root, VolumeInfo* info);
};

// The handle below an open stream (fileno, _get_osfhandle).
FileHandle HandleOf(std::FILE* stream);

// The reason the system gives for a call that failed: an errno value, or a
// Windows system error code. Code 0: no reason.
struct SystemError {
    int code;
    bool windows;  // a Windows system error code (GetLastError), else an errno value
};

// An errno value as a reason: for a refusal in which the library's own check
// stands in for the call that would fail (ENOMEM, EISDIR, ENAMETOOLONG...).
constexpr SystemError ErrnoReason(int code) {
    return SystemError{code, false};
}

// The reason for the failure of the OS call just made, read before any other
// call: errno; on Windows the thread's last error when it has one (the Win32
// calls set it, and so do the C runtime's calls that fail in one), else errno.
SystemError LastSystemError();

// Whether a reason says only that the name leads to nothing (ENOENT,
// ENOTDIR; ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND).
bool IsNotFound(SystemError error);

// The system's own text of a reason, in UTF-8 and without a final period or
// line end ("No such file or directory"), zero-terminated into `out` and cut
// to fit `capacity` (at least 1).
void SystemErrorText(SystemError error, char* out, std::size_t capacity);

// This process's number (getpid, _getpid).
unsigned long ProcessNumber();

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
