// Staging names, the search for crash leftovers, and the creation of
// staging files.
#include "service/staging_files.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/native_names.h"
#include "platform/os_calls.h"
#include "service/file_errors.h"
#include "service/status_codes.h"

namespace ktwi {

namespace {

using platform::gOsCalls;
using platform::HoldResult;
using platform::NativeChar;

// A value for the random part of a staging name. Names are made unique by the
// exclusive creation; the value only makes a collision, and so a retry,
// unlikely: between processes (also two with one process number, in two
// containers or on two hosts sharing a volume: the clocks' nanoseconds and the
// address-space layout differ) and between the attempts of one save.
std::uint64_t StagingRandom(const void* salt, int attempt) {
    std::uint64_t x = static_cast<std::uint64_t>(
                          std::chrono::high_resolution_clock::now().time_since_epoch().count()) ^
                      (static_cast<std::uint64_t>(platform::ProcessNumber()) << 32) ^
                      static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(salt)) ^
                      (static_cast<std::uint64_t>(attempt + 1) * 0x9E3779B97F4A7C15ull);
    // splitmix64's finaliser.
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

constexpr NativeChar kStagingMark[] = {'.', '~', 'k', 't', 'w', 'i'};
constexpr std::size_t kStagingMarkLength = sizeof kStagingMark / sizeof kStagingMark[0];
// ".~ktwi", the digits and 0x7F.
constexpr std::size_t kSuffixLength = kStagingMarkLength + kStagingRandomDigits + 1;
constexpr NativeChar kStagingEnd = 0x7F;

// Tries to create a staging file this many times under fresh names.
constexpr int kStagingAttempts = 16;

// The longest name component that every file system in use takes (bytes of
// UTF-8 on POSIX, UTF-16 units on Windows).
constexpr std::size_t kMaxStagingComponent = 255;

// How much of the target the staging name begins with: the whole name, or,
// when its last component leaves no room for the suffix in one component,
// only its directory part, so that a long but valid name can still be staged.
std::size_t StagingStem(const NativeChar* target, std::size_t length) {
    const std::size_t lastComponent = platform::LastComponentOffset(target);
    return length - lastComponent + kSuffixLength <= kMaxStagingComponent ? length : lastComponent;
}

// Whether `suffix` is exactly a staging suffix, then the end of the name. The
// suffix is always written as it is here: only the target's part of a name
// can come in another letter case.
bool IsStagingSuffix(const NativeChar* suffix) {
    if (std::memcmp(suffix, kStagingMark, sizeof kStagingMark) != 0) {
        return false;
    }
    for (std::size_t i = kStagingMarkLength; i < kSuffixLength - 1; ++i) {
        const NativeChar c = suffix[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return suffix[kSuffixLength - 1] == kStagingEnd && suffix[kSuffixLength] == 0;
}

// What the search of a target's directory knows and finds.
struct LeftoverSearch {
    const NativeChar* target;  // the target's name: its directory part is the entries' path
    std::size_t directory;     // characters of the directory part
    const NativeChar* stem;    // what the staging names of the target begin with
    std::size_t stemLength;
    const NativeChar* own;  // the searching writer's own staging file's last component
    OtherWriters found;
};

// Room for a name on the stack (every staging name of a key fits); longer
// ones, of 16-bit names, take a block of the heap.
class NameRoom {
  public:
    explicit NameRoom(std::size_t length)
        : name_(length < kStackRoom ? room_
                                    : static_cast<NativeChar*>(
                                          gOsCalls.heapAlloc((length + 1) * sizeof(NativeChar)))) {}
    ~NameRoom() {
        if (name_ != room_) {
            gOsCalls.heapFree(name_);
        }
    }
    NameRoom(const NameRoom&) = delete;
    NameRoom& operator=(const NameRoom&) = delete;
    NativeChar* get() const { return name_; }  // null when there is no memory

  private:
    static constexpr std::size_t kStackRoom = kMaxNameLength + kSuffixLength + 1;
    NativeChar room_[kStackRoom];
    NativeChar* name_;
};

void RemoveIfLeftover(const NativeChar* entry, void* context) {
    auto* search = static_cast<LeftoverSearch*>(context);
    const std::size_t length = platform::NativeLength(entry);
    if (length != search->stemLength + kSuffixLength ||
        !platform::SameNameChars(entry, search->stem, search->stemLength) ||
        !IsStagingSuffix(entry + search->stemLength) ||
        std::memcmp(entry, search->own, (length + 1) * sizeof(NativeChar)) == 0) {
        return;
    }
    const NameRoom path(search->directory + length);
    if (path.get() == nullptr) {
        return;  // left for the next save
    }
    std::memcpy(path.get(), search->target, search->directory * sizeof(NativeChar));
    std::memcpy(path.get() + search->directory, entry, (length + 1) * sizeof(NativeChar));
    switch (gOsCalls.removeUnheld(path.get())) {
        case platform::Leftover::kLiveInPlace:
            search->found = OtherWriters::kInPlace;
            break;
        case platform::Leftover::kLive:
            if (search->found == OtherWriters::kNone) {
                search->found = OtherWriters::kStaged;
            }
            break;
        case platform::Leftover::kRemoved:
        case platform::Leftover::kLeft:
            break;
    }
}

}  // namespace

NativeChar* StagingName(const NativeChar* target, std::uint64_t random) {
    static const char kDigits[] = "0123456789abcdef";
    const std::size_t length = StagingStem(target, platform::NativeLength(target));
    auto* staging = static_cast<NativeChar*>(
        gOsCalls.heapAlloc((length + kSuffixLength + 1) * sizeof(NativeChar)));
    if (staging == nullptr) {
        return nullptr;
    }
    std::memcpy(staging, target, length * sizeof(NativeChar));
    NativeChar* suffix = staging + length;
    std::memcpy(suffix, kStagingMark, sizeof kStagingMark);
    for (std::size_t i = 0; i < kStagingRandomDigits; ++i) {
        suffix[kStagingMarkLength + i] = kDigits[(random >> (60 - 4 * i)) & 0xF];
    }
    suffix[kSuffixLength - 1] = kStagingEnd;
    suffix[kSuffixLength] = 0;
    return staging;
}

bool HasStagingShape(const NativeChar* name) {
    const NativeChar* last = name + platform::LastComponentOffset(name);
    const std::size_t length = platform::NativeLength(last);
    return length >= kSuffixLength && IsStagingSuffix(last + length - kSuffixLength);
}

int CreateStaging(OpenFileRecord* record, const char* mode, bool inPlace, std::FILE** stream) {
    *stream = nullptr;
    for (int attempt = 0; attempt < kStagingAttempts; ++attempt) {
        NativeChar* staging = StagingName(record->name, StagingRandom(record, attempt));
        if (staging == nullptr) {
            NoteReason(platform::ErrnoReason(ENOMEM));
            return kStatusTooManyFiles;
        }
        const HoldResult result =
            gOsCalls.createNew(staging, mode, inPlace, stream, &record->identity);
        if (result == HoldResult::kHeld) {
            record->stagingName = staging;
            return kStatusOk;
        }
        if (result == HoldResult::kFailed) {
            NoteSystemError();
            gOsCalls.heapFree(staging);
            break;
        }
        gOsCalls.heapFree(staging);
    }
    return kStatusCannotCreate;
}

OtherWriters RemoveLeftovers(const OpenFileRecord* record) {
    LeftoverSearch search;
    search.target = record->name;
    search.directory = platform::LastComponentOffset(record->name);
    search.stem = record->name + search.directory;
    search.stemLength =
        StagingStem(record->name, platform::NativeLength(record->name)) - search.directory;
    search.own = record->stagingName + platform::LastComponentOffset(record->stagingName);
    search.found = OtherWriters::kNone;
    gOsCalls.listDirectory(record->directory, &RemoveIfLeftover, &search);
    return search.found;
}

}  // namespace ktwi
