// Saves that stay saved with other writers about: a file is known by what it
// is, never by how its name is spelled. A file written in place (journal,
// debug report, the rollback file) has one writer, whatever spelling or
// process a second one comes by; a delete-close removes only its own file;
// names of the staging shape are never written; the search for leftovers
// looks at regular files only; a save paused at each of its OS calls, with
// another process writing the same directory there, reports 0 only with its
// data in place; and several processes saving one target while others read
// it never fail, tear or leave anything.
#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "child_process.h"
#include "os_call_hooks.h"
#include "service_test_support.h"

#if defined(__linux__)
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "save_stress.h"
#endif

namespace service_test {
namespace {

using test_platform::JoinPath;

const std::string kEntry = "an entry of the journal\n";

class WritersTest : public StartedServiceTest {};

std::string Absolute(const std::string& name) {
    return (std::filesystem::current_path() / name).string();
}

// ---- In-place writers ------------------------------------------------------------

// A second opener of the file that the first stream writes in place.
struct SecondWriter {
    const char* name;
    std::function<int(int*)> open;  // its status, with the stream in *stream
    int refused;                    // the status it is refused with
};

void PrintTo(const SecondWriter& w, std::ostream* out) {
    *out << w.name;
}

int OpenKey(int guise, const std::string& key, int* stream) {
    return OpenWrite(guise, kText, key, "A=1;", stream);
}

int OpenWide(int guise, const std::u16string& name, int* stream) {
    return UCOPWR(guise, kText, WideName(name).data(), "A=1;", stream);
}

std::vector<SecondWriter> SecondWriters() {
    std::vector<SecondWriter> writers = {
        {"journal_same_key", [](int* s) { return OpenKey(kJournal, "j1.txt", s); }, 3},
        {"journal_dot_slash",
         [](int* s) {
             return OpenKey(kJournal, JoinPath({".", "j1.txt"}), s);
         },
         3},
        {"journal_absolute", [](int* s) { return OpenKey(kJournal, Absolute("j1.txt"), s); }, 3},
        {"journal_dot_dot",
         [](int* s) {
             return OpenKey(kJournal, JoinPath({"sub", "..", "j1.txt"}), s);
         },
         3},
        {"debug_report", [](int* s) { return OpenKey(kDebugReport, "j1.txt", s); }, 3},
        {"wide_journal", [](int* s) { return OpenWide(kJournal, u"j1.txt", s); }, 10},
        {"staged_save", [](int* s) { return OpenKey(kTransmit, "j1.txt", s); }, 3},
        {"staged_save_dot_slash",
         [](int* s) {
             return OpenKey(kTransmit, JoinPath({".", "j1.txt"}), s);
         },
         3},
        {"wide_staged_save", [](int* s) { return OpenWide(kTransmit, u"j1.txt", s); }, 10},
    };
#if defined(_WIN32)
    // Windows names ignore case.
    writers.push_back(
        {"wide_journal_other_case", [](int* s) { return OpenWide(kJournal, u"J1.TXT", s); }, 10});
    writers.push_back(
        {"wide_save_other_case", [](int* s) { return OpenWide(kTransmit, u"J1.Txt", s); }, 10});
#else
    writers.push_back({"journal_symlinked_directory",
                       [](int* s) {
                           return OpenKey(kJournal, JoinPath({"link", "j1.txt"}), s);
                       },
                       3});
#endif
    return writers;
}

class InPlaceWriterTest : public WritersTest, public ::testing::WithParamInterface<SecondWriter> {
  protected:
    void SetUp() override {
        WritersTest::SetUp();
        std::filesystem::create_directory("sub");
#if !defined(_WIN32)
        std::filesystem::create_directory_symlink(".", "link");
#endif
    }
};

// The second writer is refused and changes nothing: the journal's writes
// before and after it are in the journal.
TEST_P(InPlaceWriterTest, ASecondWriterOfTheSameFileIsRefused) {
    int journal = -1;
    ASSERT_EQ(OpenKey(kJournal, "j1.txt", &journal), 0);
    ASSERT_EQ(Write(kJournal, journal, kEntry), 0);
    int second = -1;
    EXPECT_EQ(GetParam().open(&second), GetParam().refused);
    EXPECT_EQ(second, -1);
    ASSERT_EQ(Write(kJournal, journal, kEntry), 0);
    ASSERT_EQ(Close(journal), 0);
    const std::string written = ReadTextFile("j1.txt");
    EXPECT_EQ(written.substr(written.size() - 2 * kEntry.size()), kEntry + kEntry);
    std::filesystem::remove("link");
    std::filesystem::remove("sub");
    EXPECT_EQ(DirectoryListing(), (std::vector<std::string>{"j1.txt"}));
}

// Within one process a file is known by what it is, not by its lock either:
// where the file system has no locks the second writer is refused the same.
TEST_P(InPlaceWriterTest, WithinOneProcessByIdentityAlone) {
    SetOsCall(
        &OsCalls::heldInPlace, +[](const ktwi::platform::NativeChar*) { return false; });
    SetOsCall(
        &OsCalls::removeUnheld,
        +[](const ktwi::platform::NativeChar*) { return ktwi::platform::Leftover::kLeft; });
    int journal = -1;
    ASSERT_EQ(OpenKey(kJournal, "j1.txt", &journal), 0);
    int second = -1;
    EXPECT_EQ(GetParam().open(&second), GetParam().refused);
    ASSERT_EQ(Close(journal), 0);
}

INSTANTIATE_TEST_SUITE_P(Spellings, InPlaceWriterTest, ::testing::ValuesIn(SecondWriters()),
                         [](const auto& info) { return std::string(info.param.name); });

// The rollback file is written in place too: a save of its name is refused.
TEST_F(WritersTest, ASaveOfTheRollbackFileWhileItIsHeldIsRefused) {
    int rollback = -1;
    int granted = 0;
    ASSERT_EQ(OpenRollback(1, 8, &granted, &rollback), 0);
    ASSERT_EQ(Write(1, rollback, "scratch"), 0);
    int stream = -1;
    EXPECT_EQ(OpenWrite(kTransmit, 1, "rollback.001", "", &stream), 3);
    EXPECT_EQ(UCOPWR(kTransmit, 1, WideName(u"rollback.001").data(), "", &stream), 10);
    EXPECT_EQ(OpenKey(kJournal, "rollback.001", &stream), 3);
    EXPECT_EQ(OpenRollback(1, 8, &granted, &stream), 10);
    ASSERT_EQ(Close(rollback), 0);
    EXPECT_TRUE(DirectoryListing().empty());
}

#if defined(KTWI_SAVE_HELPER)

// Another process's writer of a file this process writes in place is
// refused the same (the helper's exit status is the refused open's).
TEST_F(WritersTest, AnotherProcesssWriterOfAFileWrittenInPlaceIsRefused) {
    int journal = -1;
    ASSERT_EQ(OpenKey(kJournal, "j1.txt", &journal), 0);
    ASSERT_EQ(Write(kJournal, journal, kEntry), 0);
    EXPECT_EQ(RunProgram(Helper({"journal", "j1.txt"})), 3);
    EXPECT_EQ(RunProgram(Helper({"journal", JoinPath({".", "j1.txt"})})), 3);
    EXPECT_EQ(RunProgram(Helper({"save", "j1.txt", "x", "100"})), 3);
    ASSERT_EQ(Write(kJournal, journal, kEntry), 0);
    ASSERT_EQ(Close(journal), 0);
    const std::string written = ReadTextFile("j1.txt");
    EXPECT_EQ(written.substr(written.size() - 2 * kEntry.size()), kEntry + kEntry);

    // The rollback file: its name is not saved over by another process, and
    // the close removes this process's file, nothing else.
    int rollback = -1;
    int granted = 0;
    ASSERT_EQ(OpenRollback(1, 8, &granted, &rollback), 0);
    EXPECT_EQ(RunProgram(Helper({"save", "rollback.001", "x", "100"})), 3);
    EXPECT_EQ(RunProgram(Helper({"rollback"})), 10);
    ASSERT_EQ(Close(rollback), 0);
    EXPECT_EQ(DirectoryListing(), (std::vector<std::string>{"j1.txt"}));
}

// ---- A save paused at each of its OS calls -------------------------------------

// The data of a saved file: what follows its header.
std::string DataOf(const std::string& file) {
    const std::size_t end = file.find("**END_OF_HEADER");
    return end == std::string::npos ? file : file.substr(file.find('\n', end) + 1);
}

const std::string kOld = "the old version, saved before\n";
const std::string kLong(250, 'a');

// Another process's writing, run while the save of this process is paused.
struct Interloper {
    const char* name;
    const char* target;             // what this process saves
    std::vector<std::string> what;  // the helper's command
    int status;                     // what the helper reports
    const char* saved;              // the file it saves, or null
    char with;                      // of what
};

const Interloper kInterlopers[] = {
    {"complete_save_of_the_target", "target", {"save", "target", "b", "3000"}, 0, "target", 'b'},
    {"open_of_the_target_discarded_by_fstop", "target", {"abandon", "target"}, 14, nullptr, 0},
    {"save_of_another_target", "target", {"save", "other", "c", "3000"}, 0, "other", 'c'},
    // Both staged under the suffix alone, in one directory.
    {"save_of_another_long_target",
     kLong.c_str(),
     {"save", std::string(250, 'b'), "c", "3000"},
     0,
     nullptr,
     'c'},
};

struct Interleaving {
    const Interloper* interloper;
    bool wide;  // UCOPWR, else FFOPWR
};

std::vector<Interleaving> Interleavings() {
    std::vector<Interleaving> all;
    for (const Interloper& i : kInterlopers) {
        all.push_back({&i, false});
        all.push_back({&i, true});
    }
    return all;
}

class InterleavingTest : public WritersTest, public ::testing::WithParamInterface<Interleaving> {};

int gCallsMade = 0;
int gPauseAfter = 0;
int gInterloperStatus = -1;
const Interloper* gInterloper = nullptr;

// Through the call table, the save of this process is paused after its
// first, second, ... OS call, and another process writes there. The save
// reports 0 only with its data whole under its name (or the interloper's,
// saved after it); a failure leaves the interloper's or the old version.
// Neither is hindered by the other, and nothing is left behind.
TEST_P(InterleavingTest, ASaveReportsZeroOnlyWithItsDataInPlace) {
    gInterloper = GetParam().interloper;
    const Interloper& interloper = *gInterloper;
    const std::string target = interloper.target;
    const std::string mine(3000, 'a');
    for (const bool existed : {true, false}) {
        bool finished = false;
        for (int n = 1; !finished && n < 100; ++n) {
            SCOPED_TRACE(std::string(existed ? "over a file" : "a new file") +
                         ", paused after OS call " + std::to_string(n));
            for (const auto& entry : std::filesystem::directory_iterator(".")) {
                std::filesystem::remove(entry.path());
            }
            if (existed) {
                WriteFile(target, kOld);
            }
            gCallsMade = 0;
            gPauseAfter = n;
            gInterloperStatus = -1;
            HookFileCalls([](const char*) {
                if (++gCallsMade == gPauseAfter) {
                    gInterloperStatus = RunProgram(Helper(gInterloper->what));
                }
            });
            int stream = -1;
            int status = GetParam().wide
                             ? UCOPWR(kTransmit, 1,
                                      WideName(std::u16string(target.begin(), target.end())).data(),
                                      "A=1;", &stream)
                             : OpenWrite(kTransmit, 1, target, "A=1;", &stream);
            for (int half = 0; half < 2 && status == 0; ++half) {
                status = Write(kTransmit, stream, mine.substr(0, 1500));
            }
            if (stream != -1) {
                const int closed = Close(stream);
                status = status != 0 ? status : closed;
            }
            ResetOsCalls();
            finished = gCallsMade < n;
            if (finished) {
                break;  // the save made fewer calls: nothing ran in between
            }
            const std::string data = Exists(target) ? DataOf(ReadFile(target)) : "(none)";
            const bool theirs = interloper.saved != nullptr && interloper.saved == target &&
                                data == std::string(3000, interloper.with);
#if defined(_WIN32)
            // Wine does not replace a file that is open: a save of the target
            // while this one is paused with its file just put in place fails
            // after its retries, and leaves that file.
            if (gInterloperStatus == 14 && interloper.saved != nullptr && data == mine) {
                gInterloperStatus = interloper.status;
            }
#endif
            EXPECT_EQ(gInterloperStatus, interloper.status);
            EXPECT_EQ(status, 0) << "a spurious failure";
            if (status == 0) {
                EXPECT_TRUE(data == mine || theirs) << data.substr(0, 40);
            } else {
                EXPECT_TRUE(theirs || (existed ? ReadFile(target) == kOld : data == "(none)"))
                    << data.substr(0, 40);
            }
            std::vector<std::string> expected = {target};
            if (interloper.saved != nullptr && interloper.saved != target) {
                expected.push_back(interloper.saved);
                EXPECT_EQ(DataOf(ReadFile(interloper.saved)), std::string(3000, interloper.with));
            }
            if (target == kLong) {
                expected.push_back(std::string(250, 'b'));
            }
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(DirectoryListing(), expected) << "leftovers";
        }
        EXPECT_TRUE(finished);
    }
}

INSTANTIATE_TEST_SUITE_P(Interlopers, InterleavingTest, ::testing::ValuesIn(Interleavings()),
                         [](const auto& info) {
                             return std::string(info.param.interloper->name) +
                                    (info.param.wide ? "_UCOPWR" : "_FFOPWR");
                         });

#endif

// ---- Delete means its own file ------------------------------------------------

// A delete-close removes its file while the name stands for it; a name that
// stands for another file by then (moved there by some other program) is
// left alone.
TEST_F(WritersTest, ADeleteCloseRemovesOnlyItsOwnFile) {
    struct Case {
        const char* what;
        std::function<int(int*)> open;
        const char* name;
    };
    const Case cases[] = {
        {"journal", [](int* s) { return OpenKey(kJournal, "j1.txt", s); }, "j1.txt"},
        {"wide journal", [](int* s) { return OpenWide(kJournal, u"w1.txt", s); }, "w1.txt"},
        {"rollback",
         [](int* s) {
             int granted = 0;
             return OpenRollback(1, 8, &granted, s);
         },
         "rollback.001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int stream = -1;
        ASSERT_EQ(c.open(&stream), 0);
        // Another save of the name is refused while the file is written.
        int other = -1;
        EXPECT_EQ(OpenWrite(kTransmit, 1, c.name, "", &other), 3);
        ASSERT_EQ(Close(stream, 2), 0);
        EXPECT_TRUE(DirectoryListing().empty());

        ASSERT_EQ(c.open(&stream), 0);
        WriteFile("saved elsewhere", "another file");
        std::error_code refused;
        std::filesystem::rename("saved elsewhere", c.name, refused);
        EXPECT_EQ(Close(stream, 2), 0);
        if (refused) {
            // Windows (and Wine) do not replace a file that is open, unless
            // with POSIX semantics: the name never stands for another file.
            EXPECT_FALSE(Exists(c.name));
            std::filesystem::remove("saved elsewhere");
            continue;
        }
        EXPECT_EQ(ReadFile(c.name), "another file");
        std::filesystem::remove(c.name);
    }
}

// ---- Staging names are reserved ------------------------------------------------

// A 16-bit name of the staging shape is never written (a later save of the
// target would take it for a crash's leftover); names that only look alike
// are written, and the next save of the target leaves them alone.
TEST_F(WritersTest, NamesOfTheStagingShapeAreRefused) {
    const std::u16string stem = u"t.bin.~ktwi";
    for (const int guise : {2, kJournal, kTransmit, kDebugReport}) {
        SCOPED_TRACE(guise);
        for (const std::u16string& name :
             {stem + u"0123456789abcdef\x7f", std::u16string(u"sub/.~ktwi0123456789abcdef\x7f")}) {
            int stream = -1;
            EXPECT_EQ(UCOPWR(guise, kText, WideName(name).data(), "", &stream), 10);
            EXPECT_EQ(stream, -1);
        }
    }
    EXPECT_TRUE(DirectoryListing().empty());
    const std::u16string alike[] = {stem + u"0123456789abcde\x7f", stem + u"0123456789ABCDEF\x7f",
                                    stem + u"0123456789abcdef",
                                    stem + u"0123456789abcdef\x7f" + u"x"};
    for (const std::u16string& name : alike) {
        int stream = -1;
        ASSERT_EQ(UCOPWR(kTransmit, kText, WideName(name).data(), "", &stream), 0);
        ASSERT_EQ(Close(stream), 0);
    }
    int stream = -1;
    ASSERT_EQ(OpenWrite(kTransmit, kText, "t.bin", "", &stream), 0);
    ASSERT_EQ(Close(stream), 0);
    EXPECT_EQ(DirectoryListing().size(), std::size(alike) + 1);
}

// ---- The search for leftovers looks at regular files only -----------------------

const std::string kLeftover = "part.~ktwi0123456789abcdef\x7f";

// A leftover cased differently from the target is the target's where names
// ignore case (a crashed save of "PART"), and another file's where they do
// not.
TEST_F(WritersTest, LeftoversFollowTheCaseRule) {
    const std::string other = "PART.~ktwi0123456789abcdee\x7f";
    WriteFile(other, "left by a crash");
    int stream = -1;
    ASSERT_EQ(OpenWrite(kTransmit, kText, "part", "", &stream), 0);
    ASSERT_EQ(Close(stream), 0);
    EXPECT_EQ(Exists(other), ktwi::platform::kCaseSensitiveNames);
}

// A directory named like a staging file of "part" is passed by; a true
// leftover beside it is removed. (On Linux, the test below does the same for
// every kind of entry and watches what is opened.)
TEST_F(WritersTest, TheSearchForLeftoversPassesByADirectory) {
    const std::string directory = "part.~ktwi0123456789abcde3\x7f";
    std::filesystem::create_directory(FsPath(directory));
    WriteFile(directory + "/inside", "inside");
    WriteFile(kLeftover, "left by a crash");
    int stream = -1;
    ASSERT_EQ(OpenWrite(kTransmit, kText, "part", "", &stream), 0);
    ASSERT_EQ(Close(stream), 0);
    EXPECT_FALSE(Exists(kLeftover));
    EXPECT_EQ(ReadFile(directory + "/inside"), "inside");
}

#if defined(__linux__)

// Opens of entries of a directory, as inotify reports them.
class OpenWatch {
  public:
    OpenWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~OpenWatch() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool Watch(const std::string& directory) {
        const int watch = inotify_add_watch(fd_, directory.c_str(), IN_OPEN);
        if (watch < 0) {
            return false;
        }
        directories_.resize(static_cast<std::size_t>(watch) + 1);
        directories_[static_cast<std::size_t>(watch)] = directory;
        return true;
    }
    // "directory/name" of every open since the last call; "directory/" for
    // the directory itself.
    std::vector<std::string> Opened() {
        std::vector<std::string> opened;
        alignas(inotify_event) char events[8192];
        ssize_t got = 0;
        while ((got = read(fd_, events, sizeof events)) > 0) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                opened.push_back(directories_[static_cast<std::size_t>(event->wd)] + "/" +
                                 (event->len > 0 ? event->name : ""));
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return opened;
    }

  private:
    int fd_;
    std::vector<std::string> directories_;
};

// Entries named like staging files of "part" that are not regular files: a
// pipe, a device, a directory, links to a file and a directory outside. A
// save of "part" opens none of them nor follows a link, removes none, and
// still removes a true leftover.
TEST_F(WritersTest, TheSearchForLeftoversPassesByWhatIsNotARegularFile) {
    const std::filesystem::path outside = directory_.string() + "_outside";
    std::filesystem::create_directory(outside);
    WriteFile((outside / "kept").string(), "outside file");
    const auto name = [](char last) {
        return "part.~ktwi0123456789abcde" + std::string(1, last) + "\x7f";
    };
    ASSERT_EQ(mkfifo(name('1').c_str(), 0600), 0);
    const bool device = mknod(name('2').c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    std::filesystem::create_directory(name('3'));
    WriteFile(name('3') + "/inside", "inside");
    std::filesystem::create_symlink(outside / "kept", name('4'));
    std::filesystem::create_directory_symlink(outside, name('5'));
    WriteFile(kLeftover, "left by a crash");
    const std::vector<std::string> others = {name('1'), name('3'), name('4'), name('5')};

    OpenWatch watch;
    ASSERT_TRUE(watch.Watch(".") && watch.Watch(outside.string()));
    int stream = -1;
    ASSERT_EQ(OpenWrite(kTransmit, kText, "part", "", &stream), 0);
    ASSERT_EQ(Close(stream), 0);
    for (const std::string& opened : watch.Opened()) {
        EXPECT_TRUE(opened == "./" || opened == "./" + kLeftover || opened.rfind("./part", 0) == 0)
            << opened << " was opened";
        for (const std::string& other : others) {
            EXPECT_NE(opened, "./" + other);
        }
        EXPECT_NE(opened, "./" + name('2'));
    }
    EXPECT_FALSE(Exists(kLeftover));
    for (const std::string& other : others) {
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(other))) << other;
    }
    EXPECT_EQ(device, std::filesystem::is_character_file(name('2')));
    EXPECT_EQ(ReadFile((outside / "kept").string()), "outside file");
    EXPECT_EQ(ReadFile(name('3') + "/inside"), "inside");
    std::filesystem::remove_all(outside);
    if (!device) {
        GTEST_SKIP() << "no device node could be made here (mknod needs CAP_MKNOD); the other "
                        "entries were checked";
    }
}

#endif

}  // namespace
}  // namespace service_test
