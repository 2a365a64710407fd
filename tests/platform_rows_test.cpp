// The platform's rows of the OS call table against real files: what each
// reports for every kind of name it may meet and what it leaves there; what
// the rows on open handles report for handles that are not; and, in a child
// process that has no file descriptor left to open, what every row that
// opens something reports.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "platform/native_names.h"
#include "platform/os_calls.h"
#include "platform/utf16.h"
#include "service_test_support.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace service_test {
namespace {

namespace fs = std::filesystem;
using ktwi::platform::DefaultOsCalls;
using ktwi::platform::FileIdentity;
using ktwi::platform::FileKind;
using ktwi::platform::HoldResult;
using ktwi::platform::kNoHandle;
using ktwi::platform::Leftover;
using ktwi::platform::NameState;
using ktwi::platform::NativeChar;

// A name in the platform's own form, for the rows.
class Native {
  public:
    explicit Native(const std::string& name) : name_(ktwi::platform::NativeKeyName(name.c_str())) {}
    ~Native() { ktwi::platform::gOsCalls.heapFree(name_); }
    Native(const Native&) = delete;
    Native& operator=(const Native&) = delete;
    operator const NativeChar*() const { return name_; }  // NOLINT

  private:
    NativeChar* name_;
};

NameState Examine(const std::string& name) {
    NameState state;
    DefaultOsCalls().examine(Native(name), &state);
    return state;
}

class PlatformRowsTest : public ServiceTest {};

TEST_F(PlatformRowsTest, ExamineTellsEveryKindOfName) {
    WriteFile("file", "data");
    fs::create_directory("dir");
    const NameState file = Examine("file");
    EXPECT_EQ(file.kind, FileKind::kRegular);
    EXPECT_FALSE(file.link);
    EXPECT_FALSE(file.identity == (FileIdentity{0, 0}));
    EXPECT_EQ(Examine("dir").kind, FileKind::kDirectory);
    const NameState missing = Examine("missing");
    EXPECT_EQ(missing.kind, FileKind::kNone);
    EXPECT_TRUE(ktwi::platform::IsNotFound(ktwi::platform::LastSystemError()));
    EXPECT_EQ(Examine("file/below").kind, FileKind::kNone);
    EXPECT_TRUE(ktwi::platform::IsNotFound(ktwi::platform::LastSystemError()));
#if !defined(_WIN32)
    fs::create_symlink("file", "link");
    fs::create_symlink("nothing", "dangling");
    fs::create_directory_symlink("dir", "dirlink");
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    const NameState link = Examine("link");
    EXPECT_EQ(link.kind, FileKind::kRegular);
    EXPECT_TRUE(link.link);
    EXPECT_TRUE(link.identity == (FileIdentity{0, 0}));  // told of plain files only
    const NameState dangling = Examine("dangling");
    EXPECT_EQ(dangling.kind, FileKind::kNone);
    EXPECT_TRUE(dangling.link);
    EXPECT_EQ(Examine("dirlink").kind, FileKind::kDirectory);
    EXPECT_EQ(Examine("pipe").kind, FileKind::kOther);
#endif
}

TEST_F(PlatformRowsTest, CreateNewTakesOnlyAFreeName) {
    WriteFile("taken", "kept");
    std::FILE* stream = nullptr;
    FileIdentity identity{};
    EXPECT_EQ(DefaultOsCalls().createNew(Native("taken"), "wb", false, &stream, &identity),
              HoldResult::kTaken);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(ReadFile("taken"), "kept");
    EXPECT_EQ(DefaultOsCalls().createNew(Native("missing/new"), "wb", false, &stream, &identity),
              HoldResult::kFailed);
    EXPECT_TRUE(ktwi::platform::IsNotFound(ktwi::platform::LastSystemError()));
    ASSERT_EQ(DefaultOsCalls().createNew(Native("new"), "wb", true, &stream, &identity),
              HoldResult::kHeld);
    EXPECT_TRUE(Examine("new").identity == identity);
    std::FILE* second = nullptr;
    EXPECT_EQ(DefaultOsCalls().createNew(Native("new"), "wb", false, &second, &identity),
              HoldResult::kTaken);
    std::fclose(stream);
}

TEST_F(PlatformRowsTest, HoldInPlaceTakesOnlyARegularFileOrNone) {
    WriteFile("kept", "kept data");
    fs::create_directory("dir");
    std::FILE* stream = nullptr;
    FileIdentity identity{};
    auto hold = [&](const std::string& name) {
        return DefaultOsCalls().holdInPlace(Native(name), &stream, &identity);
    };
    EXPECT_EQ(hold("dir"), HoldResult::kFailed);
    EXPECT_EQ(hold("missing/rollback"), HoldResult::kFailed);
#if !defined(_WIN32)
    // Neither a link nor what it leads to is touched; a pipe does not block.
    fs::create_symlink("kept", "link");
    fs::create_symlink("nothing", "dangling");
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    EXPECT_EQ(hold("link"), HoldResult::kFailed);
    EXPECT_EQ(hold("dangling"), HoldResult::kFailed);
    EXPECT_EQ(hold("pipe"), HoldResult::kFailed);
    EXPECT_EQ(ReadFile("kept"), "kept data");
    EXPECT_FALSE(Exists("nothing"));
#endif
    EXPECT_EQ(stream, nullptr);
    // A regular file is emptied and held; a second opener finds it taken.
    ASSERT_EQ(hold("kept"), HoldResult::kHeld);
    EXPECT_EQ(ReadFile("kept"), "");
    std::FILE* first = stream;
    EXPECT_EQ(hold("kept"), HoldResult::kTaken);
    EXPECT_TRUE(DefaultOsCalls().heldInPlace(Native("kept")));
    std::fclose(first);
}

TEST_F(PlatformRowsTest, TheLockRowsTellLiveWritersAndLeaveWhatIsNotTheirs) {
    EXPECT_FALSE(DefaultOsCalls().heldInPlace(Native("missing")));
    EXPECT_EQ(DefaultOsCalls().removeUnheld(Native("missing")), Leftover::kLeft);
    fs::create_directory("dir");
    EXPECT_EQ(DefaultOsCalls().removeUnheld(Native("dir")), Leftover::kLeft);
    EXPECT_TRUE(fs::is_directory("dir"));
    std::FILE* placed = nullptr;
    std::FILE* staged = nullptr;
    FileIdentity identity{};
    ASSERT_EQ(DefaultOsCalls().createNew(Native("placed"), "wb", true, &placed, &identity),
              HoldResult::kHeld);
    ASSERT_EQ(DefaultOsCalls().createNew(Native("staged"), "wb", false, &staged, &identity),
              HoldResult::kHeld);
    EXPECT_EQ(DefaultOsCalls().removeUnheld(Native("placed")), Leftover::kLiveInPlace);
    EXPECT_EQ(DefaultOsCalls().removeUnheld(Native("staged")), Leftover::kLive);
    EXPECT_TRUE(Exists("placed") && Exists("staged"));
    std::fclose(placed);
    EXPECT_EQ(DefaultOsCalls().removeUnheld(Native("placed")), Leftover::kRemoved);
    EXPECT_FALSE(Exists("placed"));
    std::fclose(staged);
#if !defined(_WIN32)
    fs::create_symlink("staged", "link");
    EXPECT_FALSE(DefaultOsCalls().heldInPlace(Native("link")));  // not followed
#endif
}

// (On Windows the value of no handle is the process's own pseudo-handle.)
#if !defined(_WIN32)
TEST_F(PlatformRowsTest, HandleRowsReportHandlesThatAreNotOpen) {
    WriteFile("file", "data");
    EXPECT_EQ(DefaultOsCalls().duplicateHandle(kNoHandle), kNoHandle);
    EXPECT_NE(DefaultOsCalls().syncEntry(kNoHandle, kNoHandle), 0);
    EXPECT_NE(DefaultOsCalls().removeFile(kNoHandle, Native("file")), 0);
    EXPECT_TRUE(Exists("file"));
    // A directory of a file system that cannot sync directories counts as
    // synced.
    const int proc = open("/proc", O_RDONLY | O_DIRECTORY);
    if (proc >= 0) {
        EXPECT_EQ(DefaultOsCalls().syncEntry(proc, kNoHandle), 0);
        close(proc);
    }
    // A directory listing of what is no directory.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    auto visit = [](const NativeChar*, void*) {};
    EXPECT_FALSE(DefaultOsCalls().listDirectory(pipeEnds[0], visit, nullptr));
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    const int file = open("file", O_RDONLY);
    EXPECT_FALSE(DefaultOsCalls().listDirectory(file, visit, nullptr));
    close(file);
}

TEST_F(PlatformRowsTest, RemoveFileRemovesOnlyTheFileItHolds) {
    WriteFile("held", "data");
    WriteFile("other", "data");
    const int held = open("held", O_RDONLY);
    ASSERT_GE(held, 0);
    // Nothing of that name: nothing to do.
    EXPECT_EQ(DefaultOsCalls().removeFile(held, Native("missing")), 0);
    // A name that cannot be looked at.
    EXPECT_NE(DefaultOsCalls().removeFile(held, Native("other/below")), 0);
    // Another file has the name, here or on another device.
    EXPECT_EQ(DefaultOsCalls().removeFile(held, Native("other")), 0);
    EXPECT_TRUE(Exists("other"));
    const fs::path elsewhere = "/dev/shm/ktwi_rows_" + std::to_string(getpid());
    WriteFile(elsewhere.string(), "data");
    const int away = open(elsewhere.c_str(), O_RDONLY);
    if (away >= 0) {
        struct stat here;
        struct stat there;
        ASSERT_EQ(fstat(held, &here), 0);
        ASSERT_EQ(fstat(away, &there), 0);
        EXPECT_NE(here.st_dev, there.st_dev);
        EXPECT_EQ(DefaultOsCalls().removeFile(away, Native("held")), 0);
        EXPECT_TRUE(Exists("held"));
        close(away);
    }
    fs::remove(elsewhere);
    // The name stands for the file held, and the system refuses to remove it.
    fs::create_directory("dir");
    const int dir = open("dir", O_RDONLY | O_DIRECTORY);
    EXPECT_NE(DefaultOsCalls().removeFile(dir, Native("dir")), 0);
    EXPECT_TRUE(fs::is_directory("dir"));
    close(dir);
    EXPECT_EQ(DefaultOsCalls().removeFile(held, Native("held")), 0);
    EXPECT_FALSE(Exists("held"));
    close(held);
}

// On a file system mounted read-only the rows that remove refuse, and the
// file stays.
TEST_F(PlatformRowsTest, ARemovalTheSystemRefusesLeavesTheFile) {
    const fs::path at = fs::current_path() / "readonly";
    fs::create_directory(at);
    if (mount("tmpfs", at.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0) {
        GTEST_SKIP() << "mounting a tmpfs is not permitted here (" << std::strerror(errno) << ")";
    }
    WriteFile((at / "leftover").string(), "data");
    const int held = open((at / "leftover").c_str(), O_RDONLY);
    const bool readOnly = mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    if (readOnly) {
        EXPECT_EQ(DefaultOsCalls().removeUnheld(Native((at / "leftover").string())),
                  Leftover::kLeft);
        EXPECT_NE(DefaultOsCalls().removeFile(held, Native((at / "leftover").string())), 0);
        EXPECT_TRUE(Exists((at / "leftover").string()));
    }
    close(held);
    umount2(at.c_str(), MNT_DETACH);
    if (!readOnly) {
        GTEST_SKIP() << "the tmpfs cannot be made read-only here";
    }
}

// With every file descriptor it may have in use, a process can open nothing:
// each row that opens reports its failure and leaves the files as they are.
TEST_F(PlatformRowsTest, WithoutAFileDescriptorLeftNothingIsOpened) {
    WriteFile("file", "data");
    std::FILE* open = nullptr;
    FileIdentity identity{};
    ASSERT_EQ(DefaultOsCalls().createNew(Native("held"), "wb", false, &open, &identity),
              HoldResult::kHeld);
    const ktwi::platform::FileHandle heldHandle = ktwi::platform::HandleOf(open);
    const Native file("file");
    const Native created("created");
    const int failed = RunInChild([&] {
        struct rlimit limits;
        getrlimit(RLIMIT_NOFILE, &limits);
        const rlim_t before = limits.rlim_cur;
        const int next = dup(0);  // the lowest descriptor free
        close(next);
        limits.rlim_cur = static_cast<rlim_t>(next);
        if (setrlimit(RLIMIT_NOFILE, &limits) != 0) {
            return 100;
        }
        const ktwi::platform::OsCalls& os = DefaultOsCalls();
        std::FILE* stream = nullptr;
        FileIdentity ignored{};
        NameState state;
        int wrong = 0;
        wrong |= os.open(file, "rb") != nullptr ? 1 : 0;
        wrong |=
            os.createNew(created, "wb", false, &stream, &ignored) != HoldResult::kFailed ? 2 : 0;
        wrong |= os.holdInPlace(created, &stream, &ignored) != HoldResult::kFailed ? 4 : 0;
        wrong |= os.heldInPlace(file) ? 8 : 0;
        wrong |= os.removeUnheld(file) != Leftover::kLeft ? 16 : 0;
        wrong |= os.duplicateHandle(heldHandle) != kNoHandle ? 32 : 0;
        wrong |= os.openDirectory(Native(".")) != kNoHandle ? 64 : 0;
        os.examine(file, &state);
        wrong |= state.kind != FileKind::kRegular ? 128 : 0;  // examined without opening
        limits.rlim_cur = before;
        setrlimit(RLIMIT_NOFILE, &limits);
        return wrong;
    });
    EXPECT_EQ(failed, 0) << "rows that opened something anyway (bits of the child's exit code)";
    EXPECT_EQ(ReadFile("file"), "data");
    EXPECT_FALSE(Exists("created"));
    std::fclose(open);
}
#endif

// ---- Names in messages ---------------------------------------------------------

TEST(NamesInMessages, AreCutBeforeACharacterNeverInsideOne) {
    char out[8];
    // "aé" in UTF-8 and UTF-16: whole when it fits, cut before the é when not.
    const std::u16string wide = u"a\u00e9b";
    const std::vector<unsigned short> units(wide.begin(), wide.end());
    std::vector<unsigned short> terminated = units;
    terminated.push_back(0);
    EXPECT_EQ(ktwi::platform::Utf16ToUtf8Prefix(terminated.data(), out, sizeof out), 4u);
    EXPECT_STREQ(out,
                 "a\xc3\xa9"
                 "b");
    EXPECT_EQ(ktwi::platform::Utf16ToUtf8Prefix(terminated.data(), out, 3), 1u);
    EXPECT_STREQ(out, "a");
    const unsigned short lone[] = {u'x', 0xD800, u'y', 0};
    EXPECT_EQ(ktwi::platform::Utf16ToUtf8Prefix(lone, out, sizeof out), 5u);
    EXPECT_STREQ(out, "x\xef\xbf\xbdy");  // U+FFFD for the lone surrogate

    ktwi::platform::NameFailure failure = ktwi::platform::NameFailure::kNone;
    NativeChar* name = ktwi::platform::NativeName(terminated.data(), &failure);
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(ktwi::platform::NativeNameToUtf8(name, out, sizeof out));
    EXPECT_STREQ(out,
                 "a\xc3\xa9"
                 "b");
    EXPECT_FALSE(ktwi::platform::NativeNameToUtf8(name, out, 3));
    EXPECT_STREQ(out, "a");
    ktwi::platform::gOsCalls.heapFree(name);
    const std::u16string accent = u"\u00e9t\u00e9";
    std::vector<unsigned short> accented(accent.begin(), accent.end());
    accented.push_back(0);
    name = ktwi::platform::NativeName(accented.data(), &failure);
    ASSERT_NE(name, nullptr);
    EXPECT_FALSE(ktwi::platform::NativeNameToUtf8(name, out, 2));
    EXPECT_STREQ(out, "");
    ktwi::platform::gOsCalls.heapFree(name);

    // A name that does not fit the room given is not made.
    NativeChar room[4];
    EXPECT_TRUE(ktwi::platform::ToNativeKeyName("abc", room, 4));
    EXPECT_FALSE(ktwi::platform::ToNativeKeyName("abcd", room, 4));
}

TEST(OsCallTable, ANullRowIsTheDefaultAgain) {
    ktwi::platform::SetOsCall(
        &ktwi::platform::OsCalls::getEnv, +[](const char*) -> const char* { return "fake"; });
    EXPECT_STREQ(ktwi::platform::gOsCalls.getEnv("PATH"), "fake");
    ktwi::platform::SetOsCall<const char* (*)(const char*)>(&ktwi::platform::OsCalls::getEnv,
                                                            nullptr);
    EXPECT_EQ(ktwi::platform::gOsCalls.getEnv, DefaultOsCalls().getEnv);
    // Files of two volumes are two files, whatever their index, and two
    // indexes of one volume two files.
    EXPECT_FALSE((FileIdentity{1, 7}) == (FileIdentity{2, 7}));
    EXPECT_FALSE((FileIdentity{1, 7}) == (FileIdentity{1, 8}));
}

}  // namespace
}  // namespace service_test
