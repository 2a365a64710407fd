// The rows of the OS call table on Windows (os_call_rows.h).
//
// Every file is opened through CreateFileW sharing read, write and delete, so
// that no opener of this library stands in the way of another's save or
// removal. The hold and the in-place lock are exclusive byte-range locks on
// two bytes far beyond any data (so they never stand in the way of the
// holder's own reads and writes); they belong to the file object, which a
// duplicated handle shares. The streams' handles have no delete access, which
// other programs' readers would have to share: a file is renamed or removed
// through a second handle opened for that alone, and only after that handle
// has been found to be the same file as the one held.
#if defined(_WIN32)

#include <fcntl.h>
#include <io.h>
#include <process.h>

#include "platform/windows_api.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/os_call_rows.h"
#include "platform/utf16.h"

namespace ktwi::platform {

FileHandle HandleOf(std::FILE* stream) {
    return static_cast<FileHandle>(_get_osfhandle(_fileno(stream)));
}

unsigned long ProcessNumber() {
    return static_cast<unsigned long>(_getpid());
}

SystemError LastSystemError() {
    const DWORD error = GetLastError();
    return error != 0 ? SystemError{static_cast<int>(error), true} : ErrnoReason(errno);
}

bool IsNotFound(SystemError error) {
    return error.windows ? error.code == ERROR_FILE_NOT_FOUND || error.code == ERROR_PATH_NOT_FOUND
                         : error.code == ENOENT || error.code == ENOTDIR;
}

void SystemErrorText(SystemError error, char* out, std::size_t capacity) {
    out[0] = '\0';
    if (!error.windows) {
        strerror_s(out, capacity, error.code);
        return;
    }
    wchar_t text[512];
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, static_cast<DWORD>(error.code), 0, text,
                                   sizeof text / sizeof text[0], nullptr);
    if (n == 0) {
        std::snprintf(out, capacity, "system error %d", error.code);
        return;
    }
    text[n] = L'\0';
    std::size_t length =
        Utf16ToUtf8Prefix(reinterpret_cast<const unsigned short*>(text), out, capacity);
    // The system's texts end in a period and a line end.
    while (length > 0 && (out[length - 1] == '\r' || out[length - 1] == '\n' ||
                          out[length - 1] == ' ' || out[length - 1] == '.')) {
        out[--length] = '\0';
    }
}

namespace rows {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The locks' bytes (offsets from 2^63 - 2 down).
constexpr DWORD kHoldByte = 0xFFFFFFFEu;
constexpr DWORD kInPlaceByte = 0xFFFFFFFDu;

HANDLE Win(FileHandle handle) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the table's handles are integers
    return reinterpret_cast<HANDLE>(handle);
}

FileHandle Handle(HANDLE handle) {
    return handle != INVALID_HANDLE_VALUE ? reinterpret_cast<FileHandle>(handle) : kNoHandle;
}

HANDLE CreateFileOf(const wchar_t* name, DWORD access, DWORD disposition, DWORD flags) {
    return CreateFileW(name, access, kShareAll, nullptr, disposition,
                       flags != 0 ? flags : FILE_ATTRIBUTE_NORMAL, nullptr);
}

enum class Lock { kTaken, kBusy, kNone };  // kNone: the file system has no such locks

Lock TakeLock(HANDLE handle, DWORD byte, bool exclusive) {
    OVERLAPPED at = {};
    at.Offset = byte;
    at.OffsetHigh = 0x7FFFFFFFu;
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (LockFileEx(handle, flags, 0, 1, 0, &at) != 0) {
        return Lock::kTaken;
    }
    return GetLastError() == ERROR_LOCK_VIOLATION ? Lock::kBusy : Lock::kNone;
}

void ReleaseLock(HANDLE handle, DWORD byte) {
    OVERLAPPED at = {};
    at.Offset = byte;
    at.OffsetHigh = 0x7FFFFFFFu;
    UnlockFileEx(handle, 0, 1, 0, &at);
}

// Whether another handle's file object has the in-place lock.
bool InPlaceLockTaken(HANDLE handle) {
    if (TakeLock(handle, kInPlaceByte, false) != Lock::kTaken) {
        return GetLastError() == ERROR_LOCK_VIOLATION;
    }
    ReleaseLock(handle, kInPlaceByte);
    return false;
}

// The identity of an open file; false when it cannot be told.
bool IdentityOf(HANDLE handle, BY_HANDLE_FILE_INFORMATION* info, FileIdentity* identity) {
    if (GetFileInformationByHandle(handle, info) == 0) {
        return false;
    }
    identity->volume = info->dwVolumeSerialNumber;
    identity->index =
        (static_cast<std::uint64_t>(info->nFileIndexHigh) << 32) | info->nFileIndexLow;
    return true;
}

// What an open handle is: a plain file on a disk (its identity then goes to
// *identity), or something else.
bool PlainFile(HANDLE handle, FileIdentity* identity) {
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileType(handle) == FILE_TYPE_DISK && IdentityOf(handle, &info, identity) &&
           (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

// Whether two identities are of one file. Wine reports the volume serial
// number 0 through a handle whose file has been renamed by another handle;
// a serial number is compared only where both handles tell it.
bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.index == b.index && (a.volume == b.volume || a.volume == 0 || b.volume == 0);
}

// Opens the file of `name` for renaming or removal, when it is the file
// `held` is open on; INVALID_HANDLE_VALUE otherwise (also when the name
// stands for nothing).
HANDLE OpenSameFile(HANDLE held, const wchar_t* name) {
    const HANDLE handle = CreateFileOf(name, DELETE | SYNCHRONIZE | FILE_READ_ATTRIBUTES,
                                       OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    FileIdentity named;
    FileIdentity own;
    if (handle != INVALID_HANDLE_VALUE &&
        (!PlainFile(handle, &named) || !PlainFile(held, &own) || !SameFile(named, own))) {
        CloseHandle(handle);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

// Checks what a name is through a handle without access rights, which reads
// nothing and opens no device: true, with its identity, for a plain file.
bool CheckPlainFile(const wchar_t* name, FileIdentity* identity) {
    const HANDLE handle = CreateFileOf(name, 0, OPEN_EXISTING,
                                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool plain = PlainFile(handle, identity);
    CloseHandle(handle);
    return plain;
}

// Whether the file's deletion is pending: a remover marked it.
bool DeletePending(HANDLE handle) {
    FILE_STANDARD_INFO standard = {};
    return GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) !=
               0 &&
           standard.DeletePending;
}

bool MarkForDeletion(HANDLE handle) {
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

// A C stream on an open handle, for the fopen mode given; the handle is the
// stream's, or closed when there is no stream.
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

// Renames the file of the handle to the full path given, replacing: the
// plain form, or with POSIX semantics (which replace a target that other
// handles hold open, sharing delete, where the system knows them). The last
// error is that of the plain form when both fail.
bool RenameByHandle(HANDLE handle, const wchar_t* path, bool posix) {
    const std::size_t bytes = std::wcslen(path) * sizeof(wchar_t);
    const std::size_t size = sizeof(RenameInfoEx) + bytes;
    auto* info = static_cast<RenameInfoEx*>(std::calloc(1, size));
    if (info == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    // FILE_RENAME_INFO's first member is a BOOLEAN that the flags overlay.
    info->flags = posix ? kRenameReplaceIfExists | kRenamePosixSemantics : TRUE;
    info->fileNameLength = static_cast<DWORD>(bytes);
    std::memcpy(info->fileName, path, bytes);
    const bool renamed =
        SetFileInformationByHandle(handle, posix ? kFileRenameInfoEx : FileRenameInfo, info,
                                   static_cast<DWORD>(size)) != 0;
    const DWORD error = GetLastError();
    std::free(info);
    SetLastError(error);
    return renamed;
}

// The full path of a name (a rename by handle takes no relative one); heap,
// null on failure.
wchar_t* FullPath(const wchar_t* name) {
    const DWORD length = GetFullPathNameW(name, 0, nullptr, nullptr);
    auto* path =
        length > 0 ? static_cast<wchar_t*>(std::malloc(length * sizeof(wchar_t))) : nullptr;
    if (path != nullptr && GetFullPathNameW(name, length, path, nullptr) >= length) {
        std::free(path);
        path = nullptr;
    }
    return path;
}

}  // namespace

std::FILE* Open(const wchar_t* name, const char* mode) {
    const HANDLE handle = CreateFileOf(name, GENERIC_READ, OPEN_EXISTING, 0);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    return StreamOn(handle, mode);
}

int SyncToDevice(std::FILE* stream) {
    return _commit(_fileno(stream));
}

void Examine(const wchar_t* name, NameState* state) {
    *state = NameState{FileKind::kNone, false, FileIdentity{0, 0}};
    const DWORD attributes = GetFileAttributesW(name);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        state->link = true;
        // What it leads to, through a handle without access rights.
        const HANDLE handle = CreateFileOf(name, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
        if (handle != INVALID_HANDLE_VALUE) {
            FileIdentity ignored;
            state->kind = PlainFile(handle, &ignored)                    ? FileKind::kRegular
                          : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::kDirectory
                                                                         : FileKind::kOther;
            CloseHandle(handle);
        }
        return;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        state->kind = FileKind::kDirectory;
        return;
    }
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
        state->kind = FileKind::kOther;
        return;
    }
    state->kind = CheckPlainFile(name, &state->identity) ? FileKind::kRegular : FileKind::kOther;
}

HoldResult CreateNew(const wchar_t* name, const char* mode, bool inPlace, std::FILE** stream,
                     FileIdentity* identity) {
    *stream = nullptr;
    const HANDLE handle = CreateFileOf(name, GENERIC_WRITE | FILE_READ_ATTRIBUTES, CREATE_NEW, 0);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? HoldResult::kTaken
                                                                           : HoldResult::kFailed;
    }
    const Lock hold = TakeLock(handle, kHoldByte, true);
    if (hold == Lock::kBusy || DeletePending(handle)) {
        // A remover took it between the creation and the hold.
        CloseHandle(handle);
        return HoldResult::kTaken;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!IdentityOf(handle, &info, identity)) {
        *identity = FileIdentity{0, 0};  // known to nobody: this process's records only miss it
    }
    if (inPlace && hold == Lock::kTaken) {
        TakeLock(handle, kInPlaceByte, true);  // nobody else takes a new file's lock
    }
    *stream = StreamOn(handle, mode);
    if (*stream == nullptr) {
        DeleteFileW(name);  // created here a moment ago, under a name of its own
        return HoldResult::kFailed;
    }
    return HoldResult::kHeld;
}

HoldResult HoldInPlace(const wchar_t* name, std::FILE** stream, FileIdentity* identity) {
    *stream = nullptr;
    // A holder that removes the file at its close marks it first: then the
    // name is opened once more, once the file has gone.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // A symbolic link (reparse point) is opened itself, not followed, and
        // then let go as no plain file.
        const HANDLE handle = CreateFileOf(name, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS,
                                           FILE_FLAG_OPEN_REPARSE_POINT);
        if (handle == INVALID_HANDLE_VALUE) {
            // Access is denied to a file being removed by its holder, and to a
            // directory, which no opener holds.
            const DWORD error = GetLastError();
            const DWORD attributes = GetFileAttributesW(name);
            SetLastError(error);
            const bool directory = attributes != INVALID_FILE_ATTRIBUTES &&
                                   (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            return error == ERROR_ACCESS_DENIED && !directory ? HoldResult::kTaken
                                                              : HoldResult::kFailed;
        }
        if (!PlainFile(handle, identity)) {
            CloseHandle(handle);
            return HoldResult::kFailed;
        }
        if (TakeLock(handle, kInPlaceByte, true) == Lock::kBusy) {
            CloseHandle(handle);
            return HoldResult::kTaken;
        }
        if (DeletePending(handle)) {
            CloseHandle(handle);
            Sleep(1);
            continue;
        }
        FILE_END_OF_FILE_INFO empty = {};
        std::FILE* file = nullptr;
        if (SetFileInformationByHandle(handle, FileEndOfFileInfo, &empty, sizeof empty) == 0) {
            CloseHandle(handle);
            return HoldResult::kFailed;
        }
        if ((file = StreamOn(handle, "w+b")) == nullptr) {
            return HoldResult::kFailed;
        }
        *stream = file;
        return HoldResult::kHeld;
    }
    return HoldResult::kFailed;
}

bool HeldInPlace(const wchar_t* name) {
    const HANDLE handle =
        CreateFileOf(name, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool held = InPlaceLockTaken(handle);
    CloseHandle(handle);
    return held;
}

Leftover RemoveUnheld(const wchar_t* name) {
    // The listing's attributes first, then the file itself through a handle
    // that reads nothing, then the handle that removes it, compared with it.
    const DWORD attributes = GetFileAttributesW(name);
    FileIdentity checked;
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0 ||
        !CheckPlainFile(name, &checked)) {
        return Leftover::kLeft;
    }
    const HANDLE handle =
        CreateFileOf(name, GENERIC_READ | DELETE, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    if (handle == INVALID_HANDLE_VALUE) {
        return Leftover::kLeft;
    }
    Leftover result = Leftover::kLeft;
    FileIdentity opened;
    if (PlainFile(handle, &opened) && SameFile(opened, checked)) {
        switch (TakeLock(handle, kHoldByte, true)) {
            case Lock::kBusy:
                result = InPlaceLockTaken(handle) ? Leftover::kLiveInPlace : Leftover::kLive;
                break;
            case Lock::kTaken:
                // Marked while held: a writer cannot take it in between.
                if (MarkForDeletion(handle)) {
                    result = Leftover::kRemoved;
                }
                break;
            case Lock::kNone:
                break;
        }
    }
    CloseHandle(handle);  // releases the lock; the file goes with the last handle
    return result;
}

FileHandle DuplicateFileHandle(FileHandle file) {
    HANDLE copy = INVALID_HANDLE_VALUE;
    if (DuplicateHandle(GetCurrentProcess(), Win(file), GetCurrentProcess(), &copy, 0, FALSE,
                        DUPLICATE_SAME_ACCESS) == 0) {
        return kNoHandle;
    }
    return Handle(copy);
}

void CloseFileHandle(FileHandle handle) {
    CloseHandle(Win(handle));
}

// A target that a reader holds open is replaced with POSIX semantics where
// the system has them. Another process that has the target open without
// sharing delete (a reader of an older build, an indexer, a virus scanner),
// or a writer whose rename has only just put its file there, stands in the
// way for a moment; the rename is tried again a few times before it is
// reported failed.
int RenameFile(FileHandle file, const wchar_t* from, const wchar_t* to) {
    wchar_t* path = FullPath(to);
    if (path == nullptr) {
        return -1;
    }
    const HANDLE source = OpenSameFile(Win(file), from);
    int result = -1;
    for (DWORD wait = 10; source != INVALID_HANDLE_VALUE; wait *= 2) {
        if (RenameByHandle(source, path, false)) {
            result = 0;
            break;
        }
        const DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED && RenameByHandle(source, path, true)) {
            result = 0;
            break;
        }
        if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED &&
             error != ERROR_LOCK_VIOLATION) ||
            wait > 160) {
            break;
        }
        Sleep(wait);
    }
    if (source != INVALID_HANDLE_VALUE) {
        CloseHandle(source);
    }
    std::free(path);
    return result;
}

int RemoveFile(FileHandle file, const wchar_t* name) {
    const HANDLE handle = OpenSameFile(Win(file), name);
    if (handle == INVALID_HANDLE_VALUE) {
        // Nothing of that name, or another file: not this one to remove.
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : -1;
    }
    const bool marked = MarkForDeletion(handle);
    CloseHandle(handle);
    return marked ? 0 : -1;
}

FileHandle OpenDirectory(const wchar_t* directory) {
    return Handle(CreateFileW(directory[0] != L'\0' ? directory : L".",
                              FILE_LIST_DIRECTORY | SYNCHRONIZE, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

bool ListDirectory(FileHandle directory, void (*visit)(const wchar_t*, void*), void* context) {
    alignas(8) unsigned char entries[16384];
    wchar_t name[MAX_PATH + 1];
    for (bool first = true;; first = false) {
        if (GetFileInformationByHandleEx(
                Win(directory), first ? FileFullDirectoryRestartInfo : FileFullDirectoryInfo,
                entries, sizeof entries) == 0) {
            return GetLastError() == ERROR_NO_MORE_FILES;
        }
        for (std::size_t at = 0;;) {
            const auto* entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(entries + at);
            const std::size_t length = entry->FileNameLength / sizeof(wchar_t);
            if (length <= MAX_PATH) {
                std::wmemcpy(name, entry->FileName, length);
                name[length] = L'\0';
                if (std::wcscmp(name, L".") != 0 && std::wcscmp(name, L"..") != 0) {
                    visit(name, context);
                }
            }
            if (entry->NextEntryOffset == 0) {
                break;
            }
            at += entry->NextEntryOffset;
        }
    }
}

int SyncEntry(FileHandle /*directory*/, FileHandle file) {
    return FlushFileBuffers(Win(file)) != 0 ? 0 : -1;
}

}  // namespace rows

}  // namespace ktwi::platform

#endif
