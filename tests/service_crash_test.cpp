// Saves stopped at every step, and a power loss after every step: the target
// is always the old version or the whole new one, and once FFCLOS has
// reported 0, the new one.
//
// Crash points stop a save for real: a child process runs the save and ends
// itself right after the n-th OS call, for every n, and the next save in this
// process finds what it left. The power-loss model follows the OS calls of a
// save and keeps of the file system only what reached the device: the data of
// a file as of its last sync, and the directory as of its last sync.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "os_call_hooks.h"
#include "service_test_support.h"

#if defined(__linux__)
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace service_test {
namespace {

using ktwi::platform::DefaultOsCalls;
using ktwi::platform::FileHandle;
using ktwi::platform::HoldResult;
using ktwi::platform::NativeChar;

const std::string kOld = "the old version, saved before\n";

// How a save is opened and what it writes.
struct SaveKind {
    const char* name;
    int guise;
    bool wide;
    bool replace;  // a file of the name exists before
};

void PrintTo(const SaveKind& k, std::ostream* out) {
    *out << k.name;
}

int OpenSave(const SaveKind& kind, int* stream) {
    if (kind.wide) {
        return UCOPWR(kind.guise, 1, WideName(u"target").data(), "APPL=crash;", stream);
    }
    return OpenWrite(kind.guise, 1, "target", "APPL=crash;", stream);
}

// The whole save: open, two writes, keeping close. Each step's status in
// `steps` as it returns.
int RunSave(const SaveKind& kind, const std::function<void(const char*)>& step) {
    int stream = -1;
    int status = OpenSave(kind, &stream);
    step("open");
    for (const char* chunk : {"first chunk of the new version;", "second chunk, the last."}) {
        if (status == 0) {
            status = Write(kind.guise, stream, std::string(chunk) + std::string(3000, '.'));
        }
    }
    if (stream != -1) {
        const int closed = Close(stream);
        status = status != 0 ? status : closed;
    }
    step(status == 0 ? "closed" : "failed");
    return status;
}

void Prepare(const SaveKind& kind) {
    std::filesystem::remove("target");
    if (kind.replace) {
        WriteFile("target", kOld);
    }
}

// The version a finished save writes.
std::string NewVersion(const SaveKind& kind) {
    Prepare(kind);
    EXPECT_EQ(RunSave(kind, [](const char*) {}), 0);
    return ReadFile("target");
}

bool Journal(const SaveKind& kind) {
    return kind.guise == 3 || kind.guise == 10;
}

// A state is sound when it is the old version, or the new one; a journal
// being written may also be any part of the new one from its header on.
bool Sound(const SaveKind& kind, bool exists, const std::string& content, const std::string& fresh,
           std::size_t headerLength) {
    if (!exists) {
        return !kind.replace;
    }
    if (content == fresh || (kind.replace && content == kOld)) {
        return true;
    }
    return Journal(kind) && content.size() >= headerLength &&
           fresh.compare(0, content.size(), content) == 0;
}

// Every save that stages, over a file and as a new one, by key and by wide
// name; and journals and debug reports, which are placed at the open.
std::vector<SaveKind> Kinds() {
    std::vector<SaveKind> kinds;
    const std::pair<int, const char*> guises[] = {
        {2, "snapshot"}, {4, "transmit"},  {5, "transmit_no_word"},
        {6, "schema"},   {8, "partition"}, {9, "deltas"},
        {11, "mesh"},    {3, "journal"},   {10, "debug_report"}};
    static std::vector<std::string> names;
    names.clear();
    names.reserve(64);
    for (const auto& [guise, word] : guises) {
        for (const bool wide : {false, true}) {
            for (const bool replace : {true, false}) {
                names.push_back(std::string(word) + (wide ? "_wide" : "_key") +
                                (replace ? "_replace" : "_new"));
                kinds.push_back({names.back().c_str(), guise, wide, replace});
            }
        }
    }
    return kinds;
}

// ---- Crash points -------------------------------------------------------------

#if defined(__linux__)

// OS calls made so far, and the one after which the process ends.
long gCalls = 0;
long gStopAfter = -1;

void StopAfterCalls(long n) {
    gCalls = 0;
    gStopAfter = n;
    HookFileCalls([](const char*) {
        if (++gCalls == gStopAfter) {
            _exit(77);
        }
    });
}

class CrashPointTest : public ServiceTest, public ::testing::WithParamInterface<SaveKind> {};

TEST_P(CrashPointTest, EveryCrashLeavesTheOldOrTheNewVersionAndTheNextSaveCleansUp) {
    const SaveKind& kind = GetParam();
    ASSERT_EQ(Start(), 0);
    const std::string fresh = NewVersion(kind);
    const std::size_t headerLength = fresh.find("**END_OF_HEADER") != std::string::npos
                                         ? fresh.find('\n', fresh.find("**END_OF_HEADER")) + 1
                                         : fresh.find('>') + 1;
    bool finished = false;
    for (long n = 1; !finished && n < 200; ++n) {
        SCOPED_TRACE("crash after OS call " + std::to_string(n));
        Prepare(kind);
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            StopAfterCalls(n);
            RunSave(kind, [](const char*) {});
            _exit(0);  // the save made fewer calls: nothing was stopped
        }
        int wait = 0;
        ASSERT_EQ(waitpid(child, &wait, 0), child);
        ASSERT_TRUE(WIFEXITED(wait));
        finished = WEXITSTATUS(wait) == 0;
        EXPECT_TRUE(Sound(kind, Exists("target"), ReadFile("target"), fresh, headerLength))
            << ReadFile("target").substr(0, 200);
        // The next save (here, a live process) removes what the crash left.
        EXPECT_EQ(RunSave(kind, [](const char*) {}), 0);
        EXPECT_EQ(ReadFile("target"), fresh);
        EXPECT_EQ(DirectoryListing(), (std::vector<std::string>{"target"}));
    }
    EXPECT_TRUE(finished);
    EXPECT_EQ(Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Saves, CrashPointTest, ::testing::ValuesIn(Kinds()),
                         [](const auto& info) { return std::string(info.param.name); });

#endif

// ---- Power loss -----------------------------------------------------------------

// The file system as the device holds it, following the OS calls of a save
// in one directory. Files are numbered; file 0 is the old version.
class DeviceModel {
  public:
    void Reset(bool replace) {
        durableData_.assign(1, kOld);
        open_.clear();
        live_.clear();
        durable_.clear();
        if (replace) {
            live_["target"] = durable_["target"] = 0;
        }
    }

    // Called after every OS call the model follows, with its name.
    std::function<void(const char*)> afterCall;

    void Created(const std::string& name, std::FILE* stream) {
        const int file = static_cast<int>(durableData_.size());
        durableData_.emplace_back();
        live_[name] = file;
        open_[stream] = file;
        Called("create");
    }
    // The data the system holds of the file goes to the device.
    void Synced(std::FILE* stream) {
        const auto file = open_.find(stream);
        if (file == open_.end()) {
            return;
        }
        for (const auto& [name, number] : live_) {
            if (number == file->second) {
                durableData_[static_cast<std::size_t>(number)] = ReadFile(name);
            }
        }
        Called("sync");
    }
    void Closed(std::FILE* stream) {
        open_.erase(stream);
        Called("close");
    }
    void Renamed(const std::string& from, const std::string& to) {
        const auto file = live_.find(from);
        if (file != live_.end()) {
            live_[to] = file->second;
            live_.erase(from);
        }
        Called("rename");
    }
    void Removed(const std::string& name) {
        live_.erase(name);
        Called("remove");
    }
    // The directory's entries go to the device.
    void DirectorySynced() {
        durable_ = live_;
        Called("directory sync");
    }

    // What a power loss now leaves under the target's name.
    bool TargetAfterPowerLoss(std::string* content) const {
        const auto file = durable_.find("target");
        if (file == durable_.end()) {
            return false;
        }
        *content = durableData_[static_cast<std::size_t>(file->second)];
        return true;
    }

  private:
    void Called(const char* what) const {
        if (afterCall) {
            afterCall(what);
        }
    }

    std::vector<std::string> durableData_;
    std::map<std::FILE*, int> open_;
    std::map<std::string, int> live_;
    std::map<std::string, int> durable_;
};

DeviceModel& Device() {
    static DeviceModel model;
    return model;
}

// The last component of a name, in 8 bits (the names here are ASCII).
std::string Leaf(const NativeChar* name) {
    std::string leaf;
    for (const NativeChar* c = name + ktwi::platform::LastComponentOffset(name); *c != 0; ++c) {
        leaf += static_cast<char>(*c);
    }
    return leaf;
}

// The OS calls of a save, handed to the model as the system carries them out.
HoldResult RecordedCreate(const NativeChar* name, const char* mode, bool inPlace,
                          std::FILE** stream, ktwi::platform::FileIdentity* identity) {
    const HoldResult result = DefaultOsCalls().createNew(name, mode, inPlace, stream, identity);
    if (result == HoldResult::kHeld) {
        Device().Created(Leaf(name), *stream);
    }
    return result;
}

int RecordedSync(std::FILE* stream) {
    const int result = DefaultOsCalls().syncToDevice(stream);
    if (result == 0) {
        Device().Synced(stream);
    }
    return result;
}

int RecordedClose(std::FILE* stream) {
    Device().Closed(stream);
    return DefaultOsCalls().close(stream);
}

int RecordedRename(FileHandle file, const NativeChar* from, const NativeChar* to) {
    const int result = DefaultOsCalls().renameFile(file, from, to);
    if (result == 0) {
        Device().Renamed(Leaf(from), Leaf(to));
    }
    return result;
}

// A save removes only names that stand for its own files.
int RecordedRemove(FileHandle file, const NativeChar* name) {
    const int result = DefaultOsCalls().removeFile(file, name);
    if (result == 0) {
        Device().Removed(Leaf(name));
    }
    return result;
}

int RecordedSyncEntry(FileHandle directory, FileHandle file) {
    const int result = DefaultOsCalls().syncEntry(directory, file);
    if (result == 0) {
        Device().DirectorySynced();
    }
    return result;
}

void RecordSaves() {
    SetOsCall(&OsCalls::createNew, &RecordedCreate);
    SetOsCall(&OsCalls::syncToDevice, &RecordedSync);
    SetOsCall(&OsCalls::close, &RecordedClose);
    SetOsCall(&OsCalls::renameFile, &RecordedRename);
    SetOsCall(&OsCalls::removeFile, &RecordedRemove);
    SetOsCall(&OsCalls::syncEntry, &RecordedSyncEntry);
}

// Checks the state a power loss leaves after every step of a save.
class PowerLossTest : public ServiceTest, public ::testing::WithParamInterface<SaveKind> {};

TEST_P(PowerLossTest, WhatReachedTheDeviceIsTheOldOrTheNewVersion) {
    const SaveKind& kind = GetParam();
    ASSERT_EQ(Start(), 0);
    const std::string fresh = NewVersion(kind);
    const std::size_t headerLength = fresh.find("**END_OF_HEADER") != std::string::npos
                                         ? fresh.find('\n', fresh.find("**END_OF_HEADER")) + 1
                                         : fresh.find('>') + 1;
    Prepare(kind);
    Device().Reset(kind.replace);
    int calls = 0;
    auto check = [&](const char* step) {
        std::string content;
        const bool exists = Device().TargetAfterPowerLoss(&content);
        SCOPED_TRACE(std::string("power loss after the ") + step);
        EXPECT_TRUE(Sound(kind, exists, content, fresh, headerLength)) << content.substr(0, 200);
        if (std::string(step) == "closed") {
            EXPECT_TRUE(exists && content == fresh) << "reported saved, but not on the device";
        } else if (std::string(step) == "open" && Journal(kind)) {
            EXPECT_TRUE(exists && content.size() >= headerLength)
                << "a journal opened is on the device";
        }
    };
    Device().afterCall = [&](const char* call) {
        ++calls;
        check(call);
    };
    RecordSaves();
    const int status = RunSave(kind, check);
    Device().afterCall = nullptr;
    EXPECT_GE(calls, 5);
    EXPECT_EQ(status, 0);
    ResetOsCalls();
    EXPECT_EQ(Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Saves, PowerLossTest, ::testing::ValuesIn(Kinds()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace service_test
