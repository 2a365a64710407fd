// Fixture and helpers for the kernel service tests.
//
// Every test runs in a fresh temporary directory (the current directory while
// it runs) with the default OS call table, except that heap calls are counted:
// TearDown ends any session still running and checks that every block the
// library took from the heap has gone back. Tests make single OS calls fail
// with SetOsCall; the defaults come back in TearDown.
#ifndef KTWI_TESTS_SERVICE_TEST_SUPPORT_H
#define KTWI_TESTS_SERVICE_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "exports/ps_service.h"
#include "platform/os_calls.h"
#include "service/open_file_table.h"
#include "service/session_state.h"
#include "test_platform.h"

namespace service_test {

using ktwi::platform::OsCalls;
using ktwi::platform::SetOsCall;

// The kernel's guise and format codes as the kernel passes them (not the
// library's own names for them, which the tests check).
constexpr int kBinary = 1;
constexpr int kText = 2;
constexpr int kJournal = 3;
constexpr int kTransmit = 4;
constexpr int kDebugReport = 10;

// ---- Counted heap with one injectable failure ------------------------------

struct HeapCounter {
    long live = 0;     // blocks handed out and not yet released
    long calls = 0;    // allocation calls so far
    long failAt = -1;  // the allocation call (0-based) that fails, -1 none
};

inline HeapCounter& Heap() {
    static HeapCounter counter;
    return counter;
}

inline void* CountedAlloc(std::size_t size) {
    HeapCounter& heap = Heap();
    if (heap.calls++ == heap.failAt) {
        return nullptr;
    }
    void* block = std::malloc(size);
    if (block != nullptr) {
        ++heap.live;
    }
    return block;
}

inline void CountedFree(void* block) {
    if (block != nullptr) {
        --Heap().live;
        std::free(block);
    }
}

// The allocations a call makes.
template <typename Call>
long AllocationsOf(Call&& call) {
    const long before = Heap().calls;
    call();
    return Heap().calls - before;
}

// The n-th allocation from now (0: the next one) returns null.
inline void FailAllocation(long n) {
    Heap().failAt = Heap().calls + n;
}
inline void FailNoAllocation() {
    Heap().failAt = -1;
}

// ---- Volume seam -------------------------------------------------------------

struct FakeVolume {
    bool answers = true;
    char fileSystem[256] = "NTFS";
    unsigned long maxComponent = 255;
    std::string lastRoot;  // root of the last query, "(none)" for null
};

inline FakeVolume& Volume() {
    static FakeVolume volume;
    return volume;
}

inline bool FakeQueryVolume(const char* root, ktwi::platform::VolumeInfo* info) {
    FakeVolume& v = Volume();
    v.lastRoot = root != nullptr ? root : "(none)";
    if (!v.answers) {
        return false;
    }
    std::memcpy(info->fileSystemName, v.fileSystem, sizeof info->fileSystemName);
    info->maxComponentLength = v.maxComponent;
    return true;
}

// Every later volume query answers with this file system and name length.
inline void UseVolume(const char* fileSystem, unsigned long maxComponent) {
    Volume() = FakeVolume{};
    std::strncpy(Volume().fileSystem, fileSystem, sizeof Volume().fileSystem - 1);
    Volume().maxComponent = maxComponent;
    SetOsCall(&OsCalls::queryVolume, &FakeQueryVolume);
}

inline void UseShortNameVolume() {
    UseVolume("CDFS", 12);
}

// ---- Files -------------------------------------------------------------------

// Paths are UTF-8 text.
inline std::filesystem::path FsPath(const std::string& path) {
    return std::filesystem::u8path(path);
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(FsPath(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads a file written as text, with the platform's line ends turned into
// line feeds, as the kernel reads it.
inline std::string ReadTextFile(const std::string& path) {
    std::ifstream in(FsPath(path));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file of the given format (1 binary, otherwise text) as the kernel reads it.
inline std::string ReadFileOfFormat(const std::string& path, int format) {
    return format == 1 ? ReadFile(path) : ReadTextFile(path);
}

inline void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(FsPath(path), std::ios::binary);
    out << content;
}

inline bool Exists(const std::string& path) {
    return std::filesystem::exists(FsPath(path));
}

// Names in a directory (UTF-8), sorted.
inline std::vector<std::string> DirectoryListing(const std::string& directory = ".") {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(FsPath(directory))) {
        names.push_back(entry.path().filename().u8string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The name by which a reader asked for `key` opens the file written as
// `written`: where names ignore case, the key as given (when the two differ
// only in letter case over the key's length), else the name as written.
inline std::string FoundAs(const std::string& key, const std::string& written) {
    if (ktwi::platform::kCaseSensitiveNames || key.size() > written.size()) {
        return written;
    }
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(key[i])) !=
            std::tolower(static_cast<unsigned char>(written[i]))) {
            return written;
        }
    }
    return key + written.substr(key.size());
}

// A UTF-16 name with its terminating zero, as the wide openers take it.
inline std::vector<unsigned short> WideName(const std::u16string& text) {
    std::vector<unsigned short> name(text.begin(), text.end());
    name.push_back(0);
    return name;
}

// The system's text of an errno value, as KTWI_LastFileError gives it.
inline std::string ErrnoText(int code) {
    char text[256];
    ktwi::platform::SystemErrorText(ktwi::platform::ErrnoReason(code), text, sizeof text);
    return text;
}

// ---- Calls as the kernel makes them ------------------------------------------

inline int Start() {
    int status = -1;
    FSTART(&status);
    return status;
}

inline int Stop() {
    int status = -1;
    FSTOP(&status);
    return status;
}

inline int OpenWrite(int guise, int format, const std::string& key, const std::string& header,
                     int* stream) {
    const int length = static_cast<int>(key.size());
    const int headerLength = static_cast<int>(header.size());
    int status = -1;
    FFOPWR(&guise, &format, key.data(), &length, header.data(), &headerLength, stream, &status);
    return status;
}

inline int OpenRead(int guise, int format, const std::string& key, int headerFlag, int* stream) {
    const int length = static_cast<int>(key.size());
    int status = -1;
    FFOPRD(&guise, &format, key.data(), &length, &headerFlag, stream, &status);
    return status;
}

inline int OpenRollback(int guise, int secondSize, int* granted, int* stream) {
    const int firstSize = 0;
    int status = -1;
    FFOPRB(&guise, &firstSize, &secondSize, granted, stream, &status);
    return status;
}

inline int Write(int guise, int stream, const std::string& data) {
    const int length = static_cast<int>(data.size());
    int status = -1;
    FFWRIT(&guise, &stream, &length, data.data(), &status);
    return status;
}

// Reads at most maxLength bytes; the bytes read go to *data.
inline int Read(int guise, int stream, int maxLength, std::string* data) {
    std::vector<char> buffer(static_cast<std::size_t>(maxLength > 0 ? maxLength : 0) + 1, '\x7f');
    int count = -1;
    int status = -1;
    FFREAD(&guise, &stream, &maxLength, buffer.data(), &count, &status);
    if (data != nullptr) {
        data->assign(buffer.data(), static_cast<std::size_t>(count > 0 ? count : 0));
    }
    return status;
}

inline int Close(int stream, int action = 0) {
    const int guise = 0;
    int status = -1;
    FFCLOS(&guise, &stream, &action, &status);
    return status;
}

// Stream numbers of the open-file list, from the head.
inline std::vector<int> OpenStreams() {
    std::vector<int> numbers;
    for (const ktwi::OpenFileRecord* r = ktwi::gSession.openFiles; r != nullptr; r = r->next) {
        numbers.push_back(r->streamNumber);
    }
    return numbers;
}

// ---- Fixture -----------------------------------------------------------------

class ServiceTest : public ::testing::Test {
  protected:
    // Default OS calls again, with the heap still counted.
    static void ResetOsCalls() {
        ktwi::platform::RestoreDefaultOsCalls();
        SetOsCall(&OsCalls::heapAlloc, &CountedAlloc);
        SetOsCall(&OsCalls::heapFree, &CountedFree);
    }

    void SetUp() override {
        Heap() = HeapCounter{};
        Volume() = FakeVolume{};
        ResetOsCalls();
        test_platform::SetEnv("P_SCHEMA", nullptr);
        previous_ = std::filesystem::current_path();
        directory_ = test_platform::MakeTempDirectory("ktwi_service_");
        ASSERT_FALSE(directory_.empty());
        std::filesystem::current_path(directory_);
    }

    void TearDown() override {
        FailNoAllocation();
        ResetOsCalls();
        while (Stop() == 0) {
        }
        // One more full session closes wide files opened outside a session
        // and releases a text buffer they grew.
        Start();
        Stop();
        EXPECT_EQ(ktwi::gSession.openFiles, nullptr);
        EXPECT_EQ(ktwi::gSession.textBuffer, nullptr);
        EXPECT_EQ(Heap().live, 0) << "heap blocks not released";
        ktwi::platform::RestoreDefaultOsCalls();
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }

    std::filesystem::path directory_;
    std::filesystem::path previous_;
};

// The same with a session started.
class StartedServiceTest : public ServiceTest {
  protected:
    void SetUp() override {
        ServiceTest::SetUp();
        ASSERT_EQ(Start(), 0);
    }
};

}  // namespace service_test

#endif  // KTWI_TESTS_SERVICE_TEST_SUPPORT_H
