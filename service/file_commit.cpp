// Staging files, their commit by rename, and closing.
#include "service/file_commit.h"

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

unsigned long ProcessNumber() {
#if defined(_WIN32)
    return static_cast<unsigned long>(_getpid());
#else
    return static_cast<unsigned long>(getpid());
#endif
}

// ".~ktwi<process>-<stream>" and 0x7F, zero-terminated; its length.
std::size_t StagingSuffix(int streamNumber, char* suffix, std::size_t capacity) {
    const int n =
        std::snprintf(suffix, capacity, ".~ktwi%lu-%d\x7f", ProcessNumber(), streamNumber);
    return static_cast<std::size_t>(n);
}

constexpr std::size_t kSuffixCapacity = 40;

// The longest name component that every file system in use takes (bytes of
// UTF-8 on POSIX, UTF-16 units on Windows).
constexpr std::size_t kMaxStagingComponent = 255;

// How much of the target the staging name begins with: the whole name, or,
// when its last component leaves no room for the suffix in one component,
// only its directory part, so that a long but valid name can still be staged.
template <typename Char>
std::size_t StagingStem(const Char* target, std::size_t length, std::size_t suffixLength) {
    const std::size_t lastComponent = platform::LastComponentOffset(target);
    return length - lastComponent + suffixLength <= kMaxStagingComponent ? length : lastComponent;
}

bool Staged(const OpenFileRecord* record) {
    return record->stagingName[0] != '\0' || record->nativeStagingName != nullptr;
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

int RemoveTarget(const OpenFileRecord* record) {
    return record->nativeName != nullptr ? gOsCalls.removeNative(record->nativeName)
                                         : gOsCalls.remove(record->fileName);
}

}  // namespace

bool WritesThroughStaging(int guise) {
    return guise != kGuiseJournal && guise != kGuiseDebugReport;
}

void StagingName(const char* target, int streamNumber, char* staging) {
    char suffix[kSuffixCapacity];
    const std::size_t suffixLength = StagingSuffix(streamNumber, suffix, sizeof suffix);
    const std::size_t length = StagingStem(target, std::strlen(target), suffixLength);
    std::memcpy(staging, target, length);
    std::memcpy(staging + length, suffix, suffixLength + 1);
}

platform::NativeChar* NativeStagingName(const platform::NativeChar* target, int streamNumber) {
    char suffix[kSuffixCapacity];
    const std::size_t suffixLength = StagingSuffix(streamNumber, suffix, sizeof suffix);
    const std::size_t length = StagingStem(target, platform::NativeLength(target), suffixLength);
    auto* staging = static_cast<platform::NativeChar*>(
        gOsCalls.heapAlloc((length + suffixLength + 1) * sizeof(platform::NativeChar)));
    if (staging == nullptr) {
        return nullptr;
    }
    for (std::size_t i = 0; i < length; ++i) {
        staging[i] = target[i];
    }
    for (std::size_t i = 0; i <= suffixLength; ++i) {
        staging[length + i] = static_cast<platform::NativeChar>(suffix[i]);
    }
    return staging;
}

int CloseFile(OpenFileRecord* record, bool deleteFile) {
    std::FILE* stream = record->stream;
    const bool writer = record->accessMode != kAccessRead;
    bool ok = true;
    if (Staged(record) && !deleteFile) {
        // The data reaches the device before the name does: a crash leaves
        // either the old file or the whole new one.
        ok = !record->writeFailed && gOsCalls.flush(stream) == 0 &&
             gOsCalls.syncToDevice(stream) == 0;
    } else if (writer && !deleteFile) {
        ok = !record->writeFailed;
    }
    ok = gOsCalls.close(stream) == 0 && ok;
    if (Staged(record)) {
        if (ok && !deleteFile) {
            ok = RenameStaging(record) == 0;
        }
        if ((!ok || deleteFile) && RemoveStaging(record) != 0) {
            ok = false;
        }
    } else if (deleteFile && RemoveTarget(record) != 0) {
        ok = false;
    }
    UnregisterFile(record);
    return ok ? kStatusOk : kStatusCloseFailed;
}

void RemoveCreated(const char* name, const platform::NativeChar* nativeName) {
    if (nativeName != nullptr) {
        gOsCalls.removeNative(nativeName);
    } else {
        gOsCalls.remove(name);
    }
}

int CloseAllOpenFiles() {
    int status = kStatusOk;
    while (gSession.openFiles != nullptr) {
        if (CloseFile(gSession.openFiles, false) != kStatusOk) {
            status = kStatusCloseFailed;
        }
    }
    gSession.openCount = 0;
    return status;
}

}  // namespace ktwi
