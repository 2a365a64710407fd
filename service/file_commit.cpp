// Staging files, their commit by rename, and closing.
#include "service/file_commit.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/os_calls.h"
#include "service/status_codes.h"

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

namespace ktwi {

namespace {

using platform::gOsCalls;
using platform::HoldResult;
using platform::NativeChar;

unsigned long ProcessNumber() {
#if defined(_WIN32)
    return static_cast<unsigned long>(_getpid());
#else
    return static_cast<unsigned long>(getpid());
#endif
}

// A value for the random part of a staging name. Names are made unique by the
// exclusive creation; the value only makes a collision, and so a retry,
// unlikely: between processes (also two with one process number, in two
// containers or on two hosts sharing a volume: the clocks' nanoseconds and the
// address-space layout differ) and between the attempts of one save.
std::uint64_t StagingRandom(const void* salt, int attempt) {
    std::uint64_t x = static_cast<std::uint64_t>(
                          std::chrono::high_resolution_clock::now().time_since_epoch().count()) ^
                      (static_cast<std::uint64_t>(ProcessNumber()) << 32) ^
                      static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(salt)) ^
                      (static_cast<std::uint64_t>(attempt + 1) * 0x9E3779B97F4A7C15ull);
    // splitmix64's finaliser.
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

constexpr char kStagingMark[] = ".~ktwi";
constexpr std::size_t kStagingMarkLength = sizeof kStagingMark - 1;
// ".~ktwi", the digits and 0x7F.
constexpr std::size_t kSuffixLength = kStagingMarkLength + kStagingRandomDigits + 1;

// The suffix, zero-terminated.
void StagingSuffix(std::uint64_t random, char* suffix) {
    static const char kDigits[] = "0123456789abcdef";
    std::memcpy(suffix, kStagingMark, kStagingMarkLength);
    for (std::size_t i = 0; i < kStagingRandomDigits; ++i) {
        suffix[kStagingMarkLength + i] = kDigits[(random >> (60 - 4 * i)) & 0xF];
    }
    suffix[kSuffixLength - 1] = '\x7f';
    suffix[kSuffixLength] = '\0';
}

// Tries to create a staging file this many times under fresh names.
constexpr int kStagingAttempts = 16;

// The longest name component that every file system in use takes (bytes of
// UTF-8 on POSIX, UTF-16 units on Windows).
constexpr std::size_t kMaxStagingComponent = 255;

// How much of the target the staging name begins with: the whole name, or,
// when its last component leaves no room for the suffix in one component,
// only its directory part, so that a long but valid name can still be staged.
template <typename Char>
std::size_t StagingStem(const Char* target, std::size_t length) {
    const std::size_t lastComponent = platform::LastComponentOffset(target);
    return length - lastComponent + kSuffixLength <= kMaxStagingComponent ? length : lastComponent;
}

// Whether a directory entry is a staging file whose name begins with the
// `stemLength` characters of `stem`.
template <typename Char>
bool IsStagingOf(const Char* entry, const Char* stem, std::size_t stemLength) {
    for (std::size_t i = 0; i < stemLength; ++i) {
        if (entry[i] != stem[i]) {
            return false;
        }
    }
    const Char* suffix = entry + stemLength;
    for (std::size_t i = 0; i < kStagingMarkLength; ++i) {
        if (suffix[i] != static_cast<Char>(kStagingMark[i])) {
            return false;
        }
    }
    for (std::size_t i = kStagingMarkLength; i < kSuffixLength - 1; ++i) {
        const Char c = suffix[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return suffix[kSuffixLength - 1] == static_cast<Char>(0x7F) && suffix[kSuffixLength] == 0;
}

// The calls of one form of names (narrow or the platform's own).
struct NarrowCalls {
    using Char = char;
    static bool List(const char* d, void (*v)(const char*, void*), void* c) {
        return gOsCalls.listDirectory(d, v, c);
    }
    static int RemoveUnheld(const char* name) { return gOsCalls.removeUnheld(name); }
};
struct NativeCalls {
    using Char = NativeChar;
    static bool List(const NativeChar* d, void (*v)(const NativeChar*, void*), void* c) {
        return gOsCalls.listDirectoryNative(d, v, c);
    }
    static int RemoveUnheld(const NativeChar* name) { return gOsCalls.removeUnheldNative(name); }
};

template <typename Calls>
struct LeftoverSearch {
    using Char = typename Calls::Char;
    const Char* target;     // the target's name: its directory part is the entries' path
    std::size_t directory;  // characters of the directory part
    const Char* stem;       // what the staging names of the target begin with
    std::size_t stemLength;
};

// Room for a name on the stack; longer ones (only names in the platform's
// form can be) take a block of the heap.
template <typename Char>
class NameRoom {
  public:
    explicit NameRoom(std::size_t length)
        : name_(length < static_cast<std::size_t>(kStagingNameCapacity)
                    ? room_
                    : static_cast<Char*>(gOsCalls.heapAlloc((length + 1) * sizeof(Char)))) {}
    ~NameRoom() {
        if (name_ != room_) {
            gOsCalls.heapFree(name_);
        }
    }
    NameRoom(const NameRoom&) = delete;
    NameRoom& operator=(const NameRoom&) = delete;
    Char* get() const { return name_; }  // null when there is no memory

  private:
    Char room_[kStagingNameCapacity];
    Char* name_;
};

template <typename Calls>
void RemoveIfLeftover(const typename Calls::Char* entry, void* context) {
    using Char = typename Calls::Char;
    const auto* search = static_cast<const LeftoverSearch<Calls>*>(context);
    if (!IsStagingOf(entry, search->stem, search->stemLength)) {
        return;
    }
    const std::size_t length = search->stemLength + kSuffixLength;
    const NameRoom<Char> path(search->directory + length);
    if (path.get() == nullptr) {
        return;  // left for the next save
    }
    std::memcpy(path.get(), search->target, search->directory * sizeof(Char));
    std::memcpy(path.get() + search->directory, entry, (length + 1) * sizeof(Char));
    Calls::RemoveUnheld(path.get());  // a live writer holds its file: passed by
}

// Removes the staging files of `target` that no writer holds: those of saves
// that crashed, in this process or any other.
template <typename Calls>
void RemoveLeftovers(const typename Calls::Char* target, std::size_t length) {
    using Char = typename Calls::Char;
    LeftoverSearch<Calls> search;
    search.target = target;
    search.directory = platform::LastComponentOffset(target);
    search.stem = target + search.directory;
    search.stemLength = StagingStem(target, length) - search.directory;
    const NameRoom<Char> directory(search.directory);
    if (directory.get() == nullptr) {
        return;
    }
    std::memcpy(directory.get(), target, search.directory * sizeof(Char));
    directory.get()[search.directory] = 0;
    Calls::List(directory.get(), &RemoveIfLeftover<Calls>, &search);
}

bool Staged(const OpenFileRecord* record) {
    return record->stagingName[0] != '\0' || record->nativeStagingName != nullptr;
}

void ForgetStaging(OpenFileRecord* record) {
    record->stagingName[0] = '\0';
    gOsCalls.heapFree(record->nativeStagingName);
    record->nativeStagingName = nullptr;
}

int RemoveStaging(const OpenFileRecord* record) {
    return record->nativeStagingName != nullptr ? gOsCalls.removeNative(record->nativeStagingName)
                                                : gOsCalls.remove(record->stagingName);
}

int RenameStaging(const OpenFileRecord* record) {
    return record->nativeStagingName != nullptr
               ? gOsCalls.renameNative(record->nativeStagingName, record->nativeName)
               : gOsCalls.rename(record->stagingName, record->fileName);
}

int SyncTargetEntry(const OpenFileRecord* record) {
    return record->nativeName != nullptr ? gOsCalls.syncEntryNative(record->nativeName)
                                         : gOsCalls.syncEntry(record->fileName);
}

int RemoveTarget(const OpenFileRecord* record) {
    return record->nativeName != nullptr ? gOsCalls.removeNative(record->nativeName)
                                         : gOsCalls.remove(record->fileName);
}

// Renames the staging file over the target and syncs the directory. The
// staging name is forgotten once the rename is done. 0, or -1 when either
// failed.
int Commit(OpenFileRecord* record) {
    if (RenameStaging(record) != 0) {
        return -1;
    }
    ForgetStaging(record);
    return SyncTargetEntry(record);
}

template <typename Char>
bool SameName(const Char* a, const Char* b) {
    for (;; ++a, ++b) {
        Char x = *a;
        Char y = *b;
        if (!platform::kCaseSensitiveNames) {
            x = x >= 'A' && x <= 'Z' ? static_cast<Char>(x - 'A' + 'a') : x;
            y = y >= 'A' && y <= 'Z' ? static_cast<Char>(y - 'A' + 'a') : y;
        }
        if (x != y) {
            return false;
        }
        if (x == 0) {
            return true;
        }
    }
}

}  // namespace

bool WritesThroughStaging(int guise) {
    return guise != kGuiseJournal && guise != kGuiseDebugReport;
}

void StagingName(const char* target, std::uint64_t random, char* staging) {
    char suffix[kSuffixLength + 1];
    StagingSuffix(random, suffix);
    const std::size_t length = StagingStem(target, std::strlen(target));
    std::memcpy(staging, target, length);
    std::memcpy(staging + length, suffix, kSuffixLength + 1);
}

NativeChar* NativeStagingName(const NativeChar* target, std::uint64_t random) {
    char suffix[kSuffixLength + 1];
    StagingSuffix(random, suffix);
    const std::size_t length = StagingStem(target, platform::NativeLength(target));
    auto* staging = static_cast<NativeChar*>(
        gOsCalls.heapAlloc((length + kSuffixLength + 1) * sizeof(NativeChar)));
    if (staging == nullptr) {
        return nullptr;
    }
    for (std::size_t i = 0; i < length; ++i) {
        staging[i] = target[i];
    }
    for (std::size_t i = 0; i <= kSuffixLength; ++i) {
        staging[length + i] = static_cast<NativeChar>(suffix[i]);
    }
    return staging;
}

std::FILE* CreateStaging(const char* target, const char* mode, char* staging) {
    RemoveLeftovers<NarrowCalls>(target, std::strlen(target));
    for (int attempt = 0; attempt < kStagingAttempts; ++attempt) {
        StagingName(target, StagingRandom(staging, attempt), staging);
        std::FILE* stream = nullptr;
        const HoldResult result = gOsCalls.createNew(staging, mode, &stream);
        if (result == HoldResult::kHeld) {
            return stream;
        }
        if (result == HoldResult::kFailed) {
            break;
        }
    }
    staging[0] = '\0';
    return nullptr;
}

std::FILE* CreateNativeStaging(const NativeChar* target, NativeChar** nativeStaging) {
    RemoveLeftovers<NativeCalls>(target, platform::NativeLength(target));
    for (int attempt = 0; attempt < kStagingAttempts; ++attempt) {
        NativeChar* staging = NativeStagingName(target, StagingRandom(nativeStaging, attempt));
        if (staging == nullptr) {
            break;
        }
        std::FILE* stream = nullptr;
        const HoldResult result = gOsCalls.createNewNative(staging, "wb", &stream);
        if (result == HoldResult::kHeld) {
            *nativeStaging = staging;
            return stream;
        }
        gOsCalls.heapFree(staging);
        if (result == HoldResult::kFailed) {
            break;
        }
    }
    *nativeStaging = nullptr;
    return nullptr;
}

int PlaceFile(OpenFileRecord* record) {
    if (gOsCalls.syncToDevice(record->stream) != 0) {
        return kStatusWriteFailed;
    }
    return Commit(record) == 0 ? kStatusOk : kStatusCannotCreate;
}

OpenFileRecord* FindInPlaceWriter(const char* fileName, const NativeChar* nativeName) {
    for (OpenFileRecord* r = gSession.openFiles; r != nullptr; r = r->next) {
        if (r->accessMode != kAccessWrite || WritesThroughStaging(r->guise)) {
            continue;
        }
        if (nativeName != nullptr ? r->nativeName != nullptr && SameName(r->nativeName, nativeName)
                                  : r->nativeName == nullptr && SameName(r->fileName, fileName)) {
            return r;
        }
    }
    return nullptr;
}

int CloseFile(OpenFileRecord* record, bool deleteFile) {
    std::FILE* stream = record->stream;
    const bool staged = Staged(record);
    const bool writer = record->accessMode != kAccessRead;
    bool ok = true;
    if (writer && !deleteFile) {
        ok = !record->writeFailed;
        // The data reaches the device before the name does: a crash or a
        // power loss leaves either the old file or the whole new one. A
        // journal or debug report is on the device once it is closed. The
        // rollback file is scratch: not synced.
        if (ok && record->accessMode == kAccessWrite) {
            ok = gOsCalls.flush(stream) == 0 && gOsCalls.syncToDevice(stream) == 0;
        }
    }
    bool removed = true;
    if (writer && deleteFile && !staged) {
        // Removed while still held, so that no other opener's file of the
        // same name can be the one removed.
        removed = RemoveTarget(record) == 0;
    }
    ok = gOsCalls.close(stream) == 0 && ok && removed;
    if (staged) {
        if (ok && !deleteFile && Commit(record) != 0) {
            ok = false;
        }
        // Not renamed (deleted, or a failure on the way): the staging file goes.
        if (Staged(record) && RemoveStaging(record) != 0) {
            ok = false;
        }
    }
    UnregisterFile(record);
    return ok ? kStatusOk : kStatusCloseFailed;
}

void RemoveCreated(const char* name, const NativeChar* nativeName) {
    if (nativeName != nullptr) {
        gOsCalls.removeNative(nativeName);
    } else {
        gOsCalls.remove(name);
    }
}

int CloseAllOpenFiles() {
    int status = kStatusOk;
    while (OpenFileRecord* record = gSession.openFiles) {
        // A save the kernel did not finish is not a save.
        const bool unfinished = Staged(record);
        if (CloseFile(record, unfinished) != kStatusOk || unfinished) {
            status = kStatusCloseFailed;
        }
    }
    gSession.openCount = 0;
    return status;
}

}  // namespace ktwi
