#include "platform/os_calls.h"

#include <cstdlib>

#include "platform/utf16.h"
#include "platform/volume.h"

#include <cstring>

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
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cwchar>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace ktwi::platform {

namespace {

#if defined(_WIN32)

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

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE CreateFileOf(const char* name, DWORD access, DWORD share, DWORD disposition) {
    return CreateFileA(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}
HANDLE CreateFileOf(const wchar_t* name, DWORD access, DWORD share, DWORD disposition) {
    return CreateFileW(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A C stream on an open handle, for the fopen mode given; the handle is the
// stream's (or closed) afterwards.
std::FILE* StreamOn(HANDLE handle, const char* mode) {
    const bool update = std::strchr(mode, '+') != nullptr;
    int flags = std::strchr(mode, 'b') != nullptr ? _O_BINARY : _O_TEXT;
    flags |= update ? _O_RDWR : mode[0] == 'r' ? _O_RDONLY : _O_WRONLY;
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
    if (descriptor == -1) {
        CloseHandle(handle);
        return nullptr;
    }
    char streamMode[4] = {mode[0], update ? '+' : '\0', '\0', '\0'};
    std::strcat(streamMode, (flags & _O_BINARY) != 0 ? "b" : "t");
    std::FILE* stream = _fdopen(descriptor, streamMode);
    if (stream == nullptr) {
        _close(descriptor);
    }
    return stream;
}

// fopen's modes "r", "w" and "w+" (with "b" or not) through CreateFile
// sharing read, write and delete.
template <typename Char>
std::FILE* OpenShared(const Char* name, const char* mode) {
    const bool update = std::strchr(mode, '+') != nullptr;
    const bool reading = mode[0] == 'r';
    DWORD access = reading ? GENERIC_READ : GENERIC_WRITE;
    if (update) {
        access = GENERIC_READ | GENERIC_WRITE;
    }
    const HANDLE handle =
        CreateFileOf(name, access, kShareAll, reading ? OPEN_EXISTING : CREATE_ALWAYS);
    return handle != INVALID_HANDLE_VALUE ? StreamOn(handle, mode) : nullptr;
}

std::FILE* OpenNarrow(const char* name, const char* mode) {
    return OpenShared(name, mode);
}

std::FILE* OpenNative(const wchar_t* name, const char* mode) {
    return OpenShared(name, mode);
}

// The hold is an exclusive lock on one byte far beyond any data, so that it
// never stands in the way of the holder's own reads and writes.
bool TakeHold(HANDLE handle) {
    OVERLAPPED at = {};
    at.Offset = 0xFFFFFFFEu;
    at.OffsetHigh = 0x7FFFFFFFu;
    return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) !=
           0;
}

template <typename Char>
HoldResult CreateNew(const Char* name, const char* mode, std::FILE** stream) {
    *stream = nullptr;
    // Shared for delete, so that a journal can be renamed while it is open.
    const HANDLE handle = CreateFileOf(name, GENERIC_WRITE, kShareAll, CREATE_NEW);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? HoldResult::kTaken
                                                                           : HoldResult::kFailed;
    }
    FILE_STANDARD_INFO standard = {};
    if (!TakeHold(handle) ||
        (GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) != 0 &&
         standard.DeletePending)) {
        // A remover took it between the creation and the hold.
        CloseHandle(handle);
        return HoldResult::kTaken;
    }
    *stream = StreamOn(handle, mode);
    return *stream != nullptr ? HoldResult::kHeld : HoldResult::kFailed;
}

HoldResult CreateNewNarrow(const char* name, const char* mode, std::FILE** stream) {
    return CreateNew(name, mode, stream);
}

HoldResult CreateNewNative(const wchar_t* name, const char* mode, std::FILE** stream) {
    return CreateNew(name, mode, stream);
}

// Not shared for reading or writing: the open of another process fails; shared
// for delete, so that the holder removes the file before it closes it.
HoldResult OpenHeld(const char* name, std::FILE** stream) {
    *stream = nullptr;
    const HANDLE handle =
        CreateFileOf(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, CREATE_ALWAYS);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED
                   ? HoldResult::kTaken
                   : HoldResult::kFailed;
    }
    *stream = StreamOn(handle, "w+b");
    return *stream != nullptr ? HoldResult::kHeld : HoldResult::kFailed;
}

template <typename Char>
int RemoveUnheld(const Char* name) {
    const HANDLE handle = CreateFileOf(name, GENERIC_READ | DELETE, kShareAll, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) {
        return -1;
    }
    int result = -1;
    if (TakeHold(handle)) {
        // Marked while held: a writer cannot take it in between.
        FILE_DISPOSITION_INFO disposition = {};
        disposition.DeleteFile = TRUE;
        result = SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                            sizeof disposition) != 0
                     ? 0
                     : -1;
    }
    CloseHandle(handle);  // releases the lock; the file goes with the last handle
    return result;
}

int RemoveUnheldNarrow(const char* name) {
    return RemoveUnheld(name);
}

int RemoveUnheldNative(const wchar_t* name) {
    return RemoveUnheld(name);
}

bool ListDirectoryNarrow(const char* directory, void (*visit)(const char*, void*), void* context) {
    char pattern[MAX_PATH + 4];
    const std::size_t length = std::strlen(directory);
    if (length + 3 > sizeof pattern) {
        return false;
    }
    std::memcpy(pattern, directory, length);
    std::memcpy(pattern + length, length > 0 ? "\\*" : "*", length > 0 ? 3 : 2);
    WIN32_FIND_DATAA entry;
    const HANDLE find = FindFirstFileA(pattern, &entry);
    if (find == INVALID_HANDLE_VALUE) {
        return false;
    }
    do {
        if (std::strcmp(entry.cFileName, ".") != 0 && std::strcmp(entry.cFileName, "..") != 0) {
            visit(entry.cFileName, context);
        }
    } while (FindNextFileA(find, &entry) != 0);
    FindClose(find);
    return true;
}

bool ListDirectoryNative(const wchar_t* directory, void (*visit)(const wchar_t*, void*),
                         void* context) {
    const std::size_t length = std::wcslen(directory);
    auto* pattern = static_cast<wchar_t*>(std::malloc((length + 3) * sizeof(wchar_t)));
    if (pattern == nullptr) {
        return false;
    }
    std::wmemcpy(pattern, directory, length);
    std::wmemcpy(pattern + length, length > 0 ? L"\\*" : L"*", length > 0 ? 3 : 2);
    WIN32_FIND_DATAW entry;
    const HANDLE find = FindFirstFileW(pattern, &entry);
    std::free(pattern);
    if (find == INVALID_HANDLE_VALUE) {
        return false;
    }
    do {
        if (std::wcscmp(entry.cFileName, L".") != 0 && std::wcscmp(entry.cFileName, L"..") != 0) {
            visit(entry.cFileName, context);
        }
    } while (FindNextFileW(find, &entry) != 0);
    FindClose(find);
    return true;
}

template <typename Char>
int SyncEntry(const Char* name) {
    const HANDLE handle = CreateFileOf(name, GENERIC_WRITE, kShareAll, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) {
        return -1;
    }
    const bool flushed = FlushFileBuffers(handle) != 0;
    CloseHandle(handle);
    return flushed ? 0 : -1;
}

int SyncEntryNarrow(const char* name) {
    return SyncEntry(name);
}

int SyncEntryNative(const wchar_t* name) {
    return SyncEntry(name);
}

int RemoveNarrow(const char* name) {
    return std::remove(name);
}

int RemoveNative(const wchar_t* name) {
    return _wremove(name);
}

BOOL MoveFileOf(const char* from, const char* to, DWORD flags) {
    return MoveFileExA(from, to, flags);
}
BOOL MoveFileOf(const wchar_t* from, const wchar_t* to, DWORD flags) {
    return MoveFileExW(from, to, flags);
}

// FILE_RENAME_INFO with its flags (Windows 10 1607 on).
struct RenameInfoEx {
    DWORD flags;
    HANDLE rootDirectory;
    DWORD fileNameLength;  // bytes
    WCHAR fileName[1];
};
constexpr DWORD kRenameReplaceIfExists = 0x1;  // FILE_RENAME_FLAG_REPLACE_IF_EXISTS
constexpr DWORD kRenamePosixSemantics = 0x2;   // FILE_RENAME_FLAG_POSIX_SEMANTICS
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// The name in UTF-16: wide names as they are, narrow ones from the ANSI code
// page; heap-allocated, null on failure.
wchar_t* WideCopy(const wchar_t* name) {
    const std::size_t length = std::wcslen(name);
    auto* copy = static_cast<wchar_t*>(std::malloc((length + 1) * sizeof(wchar_t)));
    if (copy != nullptr) {
        std::wmemcpy(copy, name, length + 1);
    }
    return copy;
}
wchar_t* WideCopy(const char* name) {
    const int length = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
    auto* copy =
        length > 0 ? static_cast<wchar_t*>(std::malloc(length * sizeof(wchar_t))) : nullptr;
    if (copy != nullptr && MultiByteToWideChar(CP_ACP, 0, name, -1, copy, length) != length) {
        std::free(copy);
        copy = nullptr;
    }
    return copy;
}

// A rename within one directory that replaces a target other processes hold
// open (sharing delete): with POSIX semantics the name is replaced at once
// and the open handles keep the old file. Where the system does not know it,
// false.
template <typename Char>
bool RenamePosix(const Char* from, const Char* to) {
    wchar_t* target = WideCopy(to);
    if (target == nullptr) {
        return false;
    }
    const wchar_t* leaf = target + LastComponentOffset(target);
    const std::size_t bytes = std::wcslen(leaf) * sizeof(wchar_t);
    auto* info = static_cast<RenameInfoEx*>(std::calloc(1, sizeof(RenameInfoEx) + bytes));
    bool renamed = false;
    if (info != nullptr) {
        info->flags = kRenameReplaceIfExists | kRenamePosixSemantics;
        info->fileNameLength = static_cast<DWORD>(bytes);
        std::memcpy(info->fileName, leaf, bytes);
        const HANDLE handle = CreateFileOf(from, DELETE | SYNCHRONIZE, kShareAll, OPEN_EXISTING);
        if (handle != INVALID_HANDLE_VALUE) {
            renamed =
                SetFileInformationByHandle(handle, kFileRenameInfoEx, info,
                                           static_cast<DWORD>(sizeof(RenameInfoEx) + bytes)) != 0;
            CloseHandle(handle);
        }
        std::free(info);
    }
    std::free(target);
    return renamed;
}

// A target that a reader holds open is replaced with POSIX semantics where
// the system has them. Another process that has the target open without
// sharing delete (a reader of an older build, an indexer, a virus scanner)
// stands in the way for a moment; the move is tried again a few times before
// it is reported failed.
template <typename Char>
int RenameReplacing(const Char* from, const Char* to) {
    for (DWORD wait = 10;; wait *= 2) {
        if (MoveFileOf(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
            return 0;
        }
        const DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED && RenamePosix(from, to)) {
            return 0;
        }
        if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED &&
             error != ERROR_LOCK_VIOLATION) ||
            wait > 160) {
            return -1;
        }
        Sleep(wait);
    }
}

int RenameNative(const wchar_t* from, const wchar_t* to) {
    return RenameReplacing(from, to);
}

int RenameNarrow(const char* from, const char* to) {
    return RenameReplacing(from, to);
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

// Whether the open file is still the one the name stands for: a remover may
// have taken it away between its open and the hold.
bool StillNamed(int descriptor, const char* name) {
    struct stat open;
    struct stat named;
    return fstat(descriptor, &open) == 0 && lstat(name, &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// An exclusive flock, without waiting. Where the file system has no locks
// (ENOLCK, EOPNOTSUPP...) the file goes unheld; removeUnheld then never
// removes it either.
enum class Hold { kHeld, kBusy, kNoLocks };

Hold TakeHold(int descriptor) {
    if (flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
        return Hold::kHeld;
    }
    return errno == EWOULDBLOCK || errno == EINTR ? Hold::kBusy : Hold::kNoLocks;
}

HoldResult CreateNew(const char* name, const char* mode, std::FILE** stream) {
    *stream = nullptr;
    const int descriptor = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        return errno == EEXIST ? HoldResult::kTaken : HoldResult::kFailed;
    }
    if (TakeHold(descriptor) == Hold::kBusy || !StillNamed(descriptor, name)) {
        close(descriptor);  // a remover has it and takes it away
        return HoldResult::kTaken;
    }
    *stream = fdopen(descriptor, mode);
    if (*stream == nullptr) {
        close(descriptor);
        unlink(name);
        return HoldResult::kFailed;
    }
    return HoldResult::kHeld;
}

HoldResult OpenHeld(const char* name, std::FILE** stream) {
    *stream = nullptr;
    // A holder that removes the file at its close may do so between this
    // open and the hold: then the name is opened once more.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int descriptor = open(name, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (descriptor < 0) {
            return HoldResult::kFailed;
        }
        if (TakeHold(descriptor) == Hold::kBusy) {
            close(descriptor);
            return HoldResult::kTaken;
        }
        if (!StillNamed(descriptor, name)) {
            close(descriptor);
            continue;
        }
        if (ftruncate(descriptor, 0) != 0 || (*stream = fdopen(descriptor, "w+b")) == nullptr) {
            close(descriptor);
            return HoldResult::kFailed;
        }
        return HoldResult::kHeld;
    }
    return HoldResult::kFailed;
}

int RemoveUnheld(const char* name) {
    const int descriptor = open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return -1;
    }
    // Removed while held, and only the file that was opened.
    const int result =
        TakeHold(descriptor) == Hold::kHeld && StillNamed(descriptor, name) ? unlink(name) : -1;
    close(descriptor);
    return result;
}

bool ListDirectory(const char* directory, void (*visit)(const char*, void*), void* context) {
    DIR* entries = opendir(directory[0] != '\0' ? directory : ".");
    if (entries == nullptr) {
        return false;
    }
    while (const dirent* entry = readdir(entries)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            visit(entry->d_name, context);
        }
    }
    closedir(entries);
    return true;
}

int SyncEntry(const char* name) {
    const std::size_t cut = LastComponentOffset(name);
    char stackRoom[512];
    char* directory = cut < sizeof stackRoom ? stackRoom : static_cast<char*>(std::malloc(cut + 1));
    if (directory == nullptr) {
        return -1;
    }
    if (cut == 0) {
        std::memcpy(directory, ".", 2);
    } else {
        std::memcpy(directory, name, cut);
        directory[cut] = '\0';
    }
    const int descriptor = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory != stackRoom) {
        std::free(directory);
    }
    if (descriptor < 0) {
        return -1;
    }
    const int synced = fsync(descriptor) == 0 || errno == EINVAL ? 0 : -1;
    close(descriptor);
    return synced;
}

// Native names are 8-bit: the narrow calls serve them too.
constexpr auto OpenNative = &OpenNarrow;
constexpr auto RemoveNative = &RemoveNarrow;
constexpr auto RenameNative = &RenameNarrow;
constexpr auto KindOfNative = &KindOfNarrow;
constexpr auto CreateNewNarrow = &CreateNew;
constexpr auto CreateNewNative = &CreateNew;
constexpr auto RemoveUnheldNarrow = &RemoveUnheld;
constexpr auto RemoveUnheldNative = &RemoveUnheld;
constexpr auto ListDirectoryNarrow = &ListDirectory;
constexpr auto ListDirectoryNative = &ListDirectory;
constexpr auto SyncEntryNarrow = &SyncEntry;
constexpr auto SyncEntryNative = &SyncEntry;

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
    CreateNewNarrow,
    CreateNewNative,
    &OpenHeld,
    RemoveUnheldNarrow,
    RemoveUnheldNative,
    ListDirectoryNarrow,
    ListDirectoryNative,
    SyncEntryNarrow,
    SyncEntryNative,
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
