// The rows of the OS call table on POSIX systems (os_call_rows.h).
//
// The hold is an exclusive flock; the in-place lock an exclusive
// open-file-description lock (F_OFD_SETLK) on one byte far beyond any data.
// The two are independent, and both belong to the open file description: a
// dup of the descriptor keeps them, any other open of the file meets them.
// Without open-file-description locks (not Linux) there is no in-place lock
// across processes.
#if !defined(_WIN32)

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <type_traits>

#include "platform/os_call_rows.h"

namespace ktwi::platform {

FileHandle HandleOf(std::FILE* stream) {
    return fileno(stream);
}

unsigned long ProcessNumber() {
    return static_cast<unsigned long>(getpid());
}

SystemError LastSystemError() {
    return ErrnoReason(errno);
}

bool IsNotFound(SystemError error) {
    return error.code == ENOENT || error.code == ENOTDIR;
}

namespace {

// strerror_r comes in two forms: the GNU one returns the text, the POSIX one
// fills the buffer and returns 0.
template <typename Result>
const char* ErrnoText(Result result, const char* buffer) {
    if constexpr (std::is_same_v<Result, int>) {
        return result == 0 ? buffer : "unknown error";
    } else {
        return result;
    }
}

}  // namespace

void SystemErrorText(SystemError error, char* out, std::size_t capacity) {
    char buffer[256];
    const char* text = ErrnoText(strerror_r(error.code, buffer, sizeof buffer), buffer);
    const std::size_t length = std::min(std::strlen(text), capacity - 1);
    std::memcpy(out, text, length);
    out[length] = '\0';
}

namespace rows {

namespace {

FileIdentity IdentityOf(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int Descriptor(FileHandle handle) {
    return static_cast<int>(handle);
}

// Whether the open file is still the one the name itself stands for (a
// remover, or another writer's rename, may have taken the name since it was
// opened); its identity goes to *identity.
bool StillNamed(int descriptor, const char* name, FileIdentity* identity) {
    struct stat open;
    struct stat named;
    if (fstat(descriptor, &open) != 0 || lstat(name, &named) != 0 || !SameFile(open, named)) {
        return false;
    }
    *identity = IdentityOf(open);
    return true;
}

enum class Lock { kTaken, kBusy, kNone };  // kNone: the file system has no such locks

// An error of a lock call: another holder (these errors), or no locks here
// (ENOLCK, EOPNOTSUPP...).
constexpr int kHolderErrors[] = {EWOULDBLOCK, EAGAIN, EACCES, EINTR};

Lock Refused() {
    const int* end = kHolderErrors + sizeof kHolderErrors / sizeof kHolderErrors[0];
    return std::find(kHolderErrors, end, errno) != end ? Lock::kBusy : Lock::kNone;
}

Lock TakeHold(int descriptor) {
    return flock(descriptor, LOCK_EX | LOCK_NB) == 0 ? Lock::kTaken : Refused();
}

#if defined(F_OFD_SETLK)
// The in-place lock's byte.
struct flock InPlaceByte(short type) {
    struct flock byte;
    std::memset(&byte, 0, sizeof byte);
    byte.l_type = type;
    byte.l_whence = SEEK_SET;
    byte.l_start = static_cast<off_t>(1) << 62;
    byte.l_len = 1;
    return byte;
}

Lock TakeInPlaceLock(int descriptor) {
    struct flock byte = InPlaceByte(F_WRLCK);
    return fcntl(descriptor, F_OFD_SETLK, &byte) == 0 ? Lock::kTaken : Refused();
}

// Whether another open file description has the in-place lock.
bool InPlaceLockTaken(int descriptor) {
    struct flock byte = InPlaceByte(F_WRLCK);
    return fcntl(descriptor, F_OFD_GETLK, &byte) == 0 && byte.l_type != F_UNLCK;
}
#else
Lock TakeInPlaceLock(int) {
    return Lock::kNone;
}
bool InPlaceLockTaken(int) {
    return false;
}
#endif

// Opens what a check found to be a regular file: without following a link,
// waiting for a pipe's writer or taking a terminal.
int OpenChecked(const char* name) {
    return open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

}  // namespace

std::FILE* Open(const char* name, const char* mode) {
    return std::fopen(name, mode);
}

int SyncToDevice(std::FILE* stream) {
    return fsync(fileno(stream));
}

void Examine(const char* name, NameState* state) {
    *state = NameState{FileKind::kNone, false, FileIdentity{0, 0}};
    struct stat status;
    if (lstat(name, &status) != 0) {
        return;
    }
    if (S_ISLNK(status.st_mode)) {
        state->link = true;
        if (stat(name, &status) != 0) {
            return;  // a link to nothing
        }
    } else if (S_ISREG(status.st_mode)) {
        state->identity = IdentityOf(status);
    }
    state->kind = S_ISREG(status.st_mode)   ? FileKind::kRegular
                  : S_ISDIR(status.st_mode) ? FileKind::kDirectory
                                            : FileKind::kOther;
}

HoldResult CreateNew(const char* name, const char* mode, bool inPlace, std::FILE** stream,
                     FileIdentity* identity) {
    *stream = nullptr;
    // "x": created exclusively (O_EXCL); "e": closed on exec.
    char exclusive[8];
    std::strcpy(exclusive, mode);
    std::strcat(exclusive, "xe");
    std::FILE* file = std::fopen(name, exclusive);
    if (file == nullptr) {
        return errno == EEXIST ? HoldResult::kTaken : HoldResult::kFailed;
    }
    const int descriptor = fileno(file);
    const Lock hold = TakeHold(descriptor);
    if (hold == Lock::kBusy || !StillNamed(descriptor, name, identity)) {
        std::fclose(file);  // a remover has it and takes it away
        return HoldResult::kTaken;
    }
    if (inPlace && hold == Lock::kTaken) {
        TakeInPlaceLock(descriptor);  // nobody else takes a new file's lock
    }
    *stream = file;
    return HoldResult::kHeld;
}

HoldResult HoldInPlace(const char* name, std::FILE** stream, FileIdentity* identity) {
    *stream = nullptr;
    // A holder that removes the file at its close may do so between this
    // open and the lock: then the name is opened once more.
    // A symbolic link is not followed (its target is never emptied), and a
    // pipe or device is opened without waiting, then let go.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int descriptor =
            open(name, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
        if (descriptor < 0) {
            return HoldResult::kFailed;
        }
        struct stat status;
        if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
            close(descriptor);
            return HoldResult::kFailed;
        }
        if (TakeInPlaceLock(descriptor) == Lock::kBusy) {
            close(descriptor);
            return HoldResult::kTaken;
        }
        if (!StillNamed(descriptor, name, identity)) {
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

bool HeldInPlace(const char* name) {
    const int descriptor = OpenChecked(name);
    if (descriptor < 0) {
        return false;
    }
    const bool held = InPlaceLockTaken(descriptor);
    close(descriptor);
    return held;
}

Leftover RemoveUnheld(const char* name) {
    struct stat checked;
    if (lstat(name, &checked) != 0 || !S_ISREG(checked.st_mode)) {
        return Leftover::kLeft;
    }
    const int descriptor = OpenChecked(name);
    if (descriptor < 0) {
        return Leftover::kLeft;
    }
    Leftover result = Leftover::kLeft;
    struct stat opened;
    if (fstat(descriptor, &opened) == 0 && SameFile(opened, checked)) {
        switch (TakeHold(descriptor)) {
            case Lock::kBusy:
                result = InPlaceLockTaken(descriptor) ? Leftover::kLiveInPlace : Leftover::kLive;
                break;
            case Lock::kTaken: {
                // Removed while held, and only the file that was opened.
                FileIdentity identity;
                if (StillNamed(descriptor, name, &identity) && unlink(name) == 0) {
                    result = Leftover::kRemoved;
                }
                break;
            }
            case Lock::kNone:
                break;  // no live writer can be told from a crashed one
        }
    }
    close(descriptor);
    return result;
}

FileHandle DuplicateFileHandle(FileHandle file) {
    const int copy = fcntl(Descriptor(file), F_DUPFD_CLOEXEC, 0);
    return copy >= 0 ? copy : kNoHandle;
}

void CloseFileHandle(FileHandle handle) {
    close(Descriptor(handle));
}

int RenameFile(FileHandle /*file: held by the caller*/, const char* from, const char* to) {
    return std::rename(from, to);
}

int RemoveFile(FileHandle file, const char* name) {
    struct stat open;
    if (fstat(Descriptor(file), &open) != 0) {
        return -1;
    }
    struct stat named;
    if (lstat(name, &named) != 0) {
        return errno == ENOENT ? 0 : -1;
    }
    if (!SameFile(open, named)) {
        return 0;  // another file has the name now: not this one to remove
    }
    return unlink(name) == 0 || errno == ENOENT ? 0 : -1;
}

FileHandle OpenDirectory(const char* directory) {
    const int descriptor =
        open(directory[0] != '\0' ? directory : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return descriptor >= 0 ? descriptor : kNoHandle;
}

bool ListDirectory(FileHandle directory, void (*visit)(const char*, void*), void* context) {
#if defined(__linux__)
    // The entries straight from the system, into a buffer of the stack.
    if (lseek(Descriptor(directory), 0, SEEK_SET) != 0) {
        return false;
    }
    alignas(dirent64) char entries[16384];
    for (;;) {
        const ssize_t got = getdents64(Descriptor(directory), entries, sizeof entries);
        if (got <= 0) {
            return got == 0;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                visit(entry->d_name, context);
            }
        }
    }
#else
    const int copy = dup(Descriptor(directory));
    DIR* entries = copy >= 0 ? fdopendir(copy) : nullptr;
    if (entries == nullptr) {
        if (copy >= 0) {
            close(copy);
        }
        return false;
    }
    rewinddir(entries);
    while (const dirent* entry = readdir(entries)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            visit(entry->d_name, context);
        }
    }
    closedir(entries);
    return true;
#endif
}

int SyncEntry(FileHandle directory, FileHandle /*file*/) {
    return fsync(Descriptor(directory)) == 0 || errno == EINVAL ? 0 : -1;
}

}  // namespace rows

}  // namespace ktwi::platform

#endif
