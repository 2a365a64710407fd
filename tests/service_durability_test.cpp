// Nothing lost when a device fails: files replaced only by a close that
// keeps them, deletion that happens, failures that stay reported, zero bytes
// kept on the text path, honest rollback positions, only regular files
// found. Failures come through the OS call table and, where the machine
// allows it, from a real file system that fills up.
#include <cerrno>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "exports/ktwi.h"
#include "service/file_transfer.h"
#include "service/open_file_table.h"
#include "service_test_support.h"

#if defined(__linux__)
#include <sys/mount.h>
#include <sys/stat.h>
#endif

namespace service_test {
namespace {

using ktwi::platform::NativeChar;

const std::string kGood = "the good part, saved before";

class DurabilityTest : public StartedServiceTest {};

// ---- Injected failures --------------------------------------------------------

std::size_t FullDevice(const void*, std::size_t, std::size_t count, std::FILE*) {
    return count / 2;
}
int FailingFlush(std::FILE*) {
    return EOF;
}
int FailingSync(std::FILE*) {
    return -1;
}
int FailingClose(std::FILE* stream) {
    std::fclose(stream);  // the stream is gone, as after a real failed close
    return EOF;
}
int FailingRename(ktwi::platform::FileHandle, const NativeChar*, const NativeChar*) {
    return -1;
}

// A file saved under a narrow key or a wide name, as the kernel saves parts.
struct Saver {
    const char* what;
    bool wide;
};
const Saver kSavers[] = {{"FFOPWR", false}, {"UCOPWR", true}};

int OpenSave(const Saver& saver, const std::string& name, int* stream) {
    if (saver.wide) {
        std::vector<unsigned short> wide(name.begin(), name.end());
        wide.push_back(0);
        return UCOPWR(kTransmit, kBinary, wide.data(), "A=1;", stream);
    }
    return OpenWrite(kTransmit, kBinary, name, "A=1;", stream);
}

struct SaveFailure {
    const char* name;
    void (*inject)();
    int writeStatus;  // of the FFWRIT after the injection
    int closeStatus;  // of the keeping FFCLOS
};

void PrintTo(const SaveFailure& f, std::ostream* out) {
    *out << f.name;
}

class SaveFailureTest : public DurabilityTest, public ::testing::WithParamInterface<SaveFailure> {};

// A save that fails anywhere leaves the file it would replace exactly as it
// was, or no file where there was none, and reports the failure.
TEST_P(SaveFailureTest, LeavesTheTargetAsItWas) {
    const SaveFailure& f = GetParam();
    for (const Saver& saver : kSavers) {
        for (const bool existed : {true, false}) {
            SCOPED_TRACE(std::string(saver.what) + (existed ? ", over a file" : ", new file"));
            if (existed) {
                WriteFile("part", kGood);
            }
            int stream = -1;
            ASSERT_EQ(OpenSave(saver, "part", &stream), 0);
            ASSERT_EQ(Write(kTransmit, stream, std::string(3000, 'n')), 0);
            f.inject();
            EXPECT_EQ(Write(kTransmit, stream, std::string(5000, 'm')), f.writeStatus);
            EXPECT_EQ(Close(stream), f.closeStatus);
            ResetOsCalls();
            if (existed) {
                EXPECT_EQ(ReadFile("part"), kGood);
                EXPECT_EQ(DirectoryListing(), (std::vector<std::string>{"part"}));
                std::filesystem::remove("part");
            } else {
                EXPECT_TRUE(DirectoryListing().empty());
            }
            EXPECT_EQ(ktwi::gSession.openCount, 0);
        }
    }
}

// name, failing call, FFWRIT status, FFCLOS status
const SaveFailure kSaveFailures[] = {
    {"full_device_at_a_write", [] { SetOsCall(&OsCalls::write, &FullDevice); }, 12, 14},
    {"flush_at_close", [] { SetOsCall(&OsCalls::flush, &FailingFlush); }, 0, 14},
    {"sync_at_close", [] { SetOsCall(&OsCalls::syncToDevice, &FailingSync); }, 0, 14},
    {"close", [] { SetOsCall(&OsCalls::close, &FailingClose); }, 0, 14},
    {"rename", [] { SetOsCall(&OsCalls::renameFile, &FailingRename); }, 0, 14},
};

INSTANTIATE_TEST_SUITE_P(Saves, SaveFailureTest, ::testing::ValuesIn(kSaveFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DurabilityTest, TheTargetChangesOnlyWhenAKeepingCloseSucceeds) {
    for (const Saver& saver : kSavers) {
        SCOPED_TRACE(saver.what);
        WriteFile("part", kGood);
        int stream = -1;
        ASSERT_EQ(OpenSave(saver, "part", &stream), 0);
        ASSERT_EQ(Write(kTransmit, stream, "new data"), 0);
        // A reader meanwhile finds the file as it was.
        EXPECT_EQ(ReadFile("part"), kGood);
        EXPECT_EQ(DirectoryListing().size(), 2u);
        ASSERT_EQ(Close(stream, 1), 0);
        const std::string written = ReadFile("part");
        EXPECT_EQ(written.substr(written.size() - 8), "new data");
        EXPECT_EQ(written.rfind("**ABCDEFGHIJ", 0), 0u);  // header included
        EXPECT_EQ(DirectoryListing(), (std::vector<std::string>{"part"}));

        // The delete action drops the new data and leaves the file alone.
        ASSERT_EQ(OpenSave(saver, "part", &stream), 0);
        ASSERT_EQ(Write(kTransmit, stream, "dropped"), 0);
        ASSERT_EQ(Close(stream, 2), 0);
        EXPECT_EQ(ReadFile("part"), written);
        EXPECT_EQ(DirectoryListing(), (std::vector<std::string>{"part"}));
        std::filesystem::remove("part");
    }
}

// Staging names: the target's, a random part and a character no key can
// hold; two saves of one target have files of their own.
TEST_F(DurabilityTest, StagingNamesCannotBeKeys) {
    int first = -1;
    int second = -1;
    ASSERT_EQ(OpenWrite(kTransmit, kText, "part", "", &first), 0);
    ASSERT_EQ(OpenWrite(kTransmit, kText, "part", "", &second), 0);
    const std::vector<std::string> names = DirectoryListing();
    ASSERT_EQ(names.size(), 2u);
    for (const std::string& name : names) {
        EXPECT_EQ(name.rfind("part.~ktwi", 0), 0u);
        EXPECT_EQ(name.size(), 4 + 6 + 16 + 1u);
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 10), name.size() - 1);
        EXPECT_EQ(name.back(), '\x7f');  // outside the characters of a valid name
        EXPECT_FALSE(ktwi::IsValidName(name.c_str()));
    }
    ASSERT_EQ(Write(kTransmit, first, "first\n"), 0);
    ASSERT_EQ(Write(kTransmit, second, "second\n"), 0);
    ASSERT_EQ(Close(first), 0);
    ASSERT_EQ(Close(second), 0);
    const std::string saved = ReadTextFile("part");
    EXPECT_EQ(saved.substr(saved.size() - 7), "second\n");
    EXPECT_EQ(DirectoryListing(), (std::vector<std::string>{"part"}));
}

// A staging name that is taken is never shared: another one is tried, and a
// save that finds none free is refused.
TEST_F(DurabilityTest, ATakenStagingNameIsPassedOver) {
    using ktwi::platform::HoldResult;
    static int taken = 0;
    static std::vector<std::basic_string<NativeChar>> tried;
    tried.clear();
    taken = 3;
    SetOsCall(
        &OsCalls::createNew, +[](const NativeChar* name, const char* mode, bool inPlace,
                                 std::FILE** stream, ktwi::platform::FileIdentity* identity) {
            tried.push_back(name);
            return taken-- > 0 ? HoldResult::kTaken
                               : ktwi::platform::DefaultOsCalls().createNew(name, mode, inPlace,
                                                                            stream, identity);
        });
    int stream = -1;
    ASSERT_EQ(OpenWrite(kTransmit, kText, "part", "", &stream), 0);
    ASSERT_EQ(tried.size(), 4u);
    for (std::size_t i = 1; i < tried.size(); ++i) {
        EXPECT_NE(tried[i], tried[i - 1]);  // a fresh name each time
    }
    ASSERT_EQ(Close(stream), 0);
    taken = 3;
    ASSERT_EQ(UCOPWR(kTransmit, kText, WideName(u"wide").data(), "", &stream), 0);
    ASSERT_EQ(Close(stream), 0);

    taken = 1000;
    EXPECT_EQ(OpenWrite(kTransmit, kText, "part", "", &stream), 3);
    EXPECT_EQ(UCOPWR(kTransmit, kText, WideName(u"wide").data(), "", &stream), 10);
    EXPECT_EQ(ktwi::gSession.openCount, 0);
}

// Staging files no writer holds are what a crash left: the next save of
// their target removes them; a live save's file, another target's and a name
// that only looks alike stay.
TEST_F(DurabilityTest, ASaveRemovesTheLeftoversOfItsTarget) {
    const std::string leftover = "part.~ktwi0123456789abcdef\x7f";
    const std::vector<std::string> others = {"other.~ktwi0123456789abcdef\x7f",
                                             "part.~ktwi0123456789abcdeg\x7f",
                                             "part.~ktwi0123456789abcdef", "part.~ktwi\x7f"};
    WriteFile(leftover, "left by a crash");
    for (const std::string& other : others) {
        WriteFile(other, "not a leftover of part");
    }
    int live = -1;
    ASSERT_EQ(OpenWrite(kTransmit, kText, "part", "", &live), 0);
    EXPECT_FALSE(Exists(leftover));
    EXPECT_EQ(DirectoryListing().size(), others.size() + 1);
    int stream = -1;
    ASSERT_EQ(OpenWrite(kTransmit, kText, "part", "", &stream), 0);
    EXPECT_EQ(DirectoryListing().size(), others.size() + 2);  // the live one stays
    ASSERT_EQ(Close(stream), 0);
    ASSERT_EQ(Write(kTransmit, live, "live\n"), 0);
    ASSERT_EQ(Close(live), 0);
    const std::string saved = ReadTextFile("part");
    EXPECT_EQ(saved.substr(saved.size() - 5), "live\n");
    for (const std::string& other : others) {
        EXPECT_TRUE(Exists(other)) << other;
    }

    // By wide name too.
    const std::string wideLeftover = "wide.~ktwifedcba9876543210\x7f";
    WriteFile(wideLeftover, "left by a crash");
    ASSERT_EQ(UCOPWR(kTransmit, kText, WideName(u"wide").data(), "", &stream), 0);
    EXPECT_FALSE(Exists(wideLeftover));
    ASSERT_EQ(Close(stream), 0);
}

// A reader holding the file open (the kernel, another process, a virus
// scanner) does not stand in the way of a save that replaces it, and goes
// on reading the version it opened. Where the system cannot replace a file
// that is held open (Wine 8 refuses MoveFileEx, FileRenameInfoEx with POSIX
// semantics and ReplaceFileW alike), the save is reported failed after its
// retries and the file is as it was.
TEST_F(DurabilityTest, ASaveReplacesAFileThatAReaderHoldsOpen) {
    bool replaced = true;
    for (const Saver& saver : kSavers) {
        SCOPED_TRACE(saver.what);
        WriteFile("part", kGood);
        int reader = -1;
        int wideReader = -1;
        ASSERT_EQ(OpenRead(kTransmit, kBinary, "part", 0, &reader), 0);
        ASSERT_EQ(UCOPRD(kTransmit, kBinary, WideName(u"part").data(), 0, &wideReader), 0);
        int stream = -1;
        ASSERT_EQ(OpenSave(saver, "part", &stream), 0);
        ASSERT_EQ(Write(kTransmit, stream, "new data"), 0);
        const int closed = Close(stream);
#if defined(_WIN32)
        if (closed != 0) {
            EXPECT_EQ(closed, 14);
            EXPECT_EQ(ReadFile("part"), kGood);
            replaced = false;
        }
#else
        EXPECT_EQ(closed, 0);
#endif
        if (closed == 0) {
            const std::string written = ReadFile("part");
            EXPECT_EQ(written.substr(written.size() - 8), "new data");
        }
        for (const int held : {reader, wideReader}) {
            std::string got;
            ASSERT_EQ(Read(kTransmit, held, 1000, &got), 0);
            EXPECT_EQ(got, kGood);
            ASSERT_EQ(Close(held), 0);
        }
        EXPECT_EQ(DirectoryListing(), (std::vector<std::string>{"part"}));
        std::filesystem::remove("part");
    }
    if (!replaced) {
        GTEST_SKIP() << "this system cannot replace a file that a reader holds open; the save "
                        "was reported failed and the file kept";
    }
}

// The syncs are per save, not per write: a save of many writes syncs its
// file once and its directory once; a journal syncs at its open (file and
// directory) and once more at its close.
TEST_F(DurabilityTest, SyncsArePerSaveNotPerWrite) {
    static int fileSyncs = 0;
    static int directorySyncs = 0;
    SetOsCall(
        &OsCalls::syncToDevice, +[](std::FILE* stream) {
            ++fileSyncs;
            return ktwi::platform::DefaultOsCalls().syncToDevice(stream);
        });
    SetOsCall(
        &OsCalls::syncEntry,
        +[](ktwi::platform::FileHandle directory, ktwi::platform::FileHandle file) {
            ++directorySyncs;
            return ktwi::platform::DefaultOsCalls().syncEntry(directory, file);
        });
    struct Case {
        int guise;
        int fileSyncs;
        int directorySyncs;
    };
    for (const Case& c : {Case{kTransmit, 1, 1}, Case{kJournal, 2, 1}}) {
        SCOPED_TRACE(c.guise);
        fileSyncs = 0;
        directorySyncs = 0;
        int stream = -1;
        ASSERT_EQ(OpenWrite(c.guise, kText, "part", "", &stream), 0);
        for (int i = 0; i < 1000; ++i) {
            ASSERT_EQ(Write(c.guise, stream, "a line of the file\n"), 0);
        }
        ASSERT_EQ(Close(stream), 0);
        EXPECT_EQ(fileSyncs, c.fileSyncs);
        EXPECT_EQ(directorySyncs, c.directorySyncs);
    }
}

// A name whose last component is nearly as long as a component may be still
// saves: its staging file is named in the same directory without it.
TEST_F(DurabilityTest, LongNamesAreStagedUnderAShortName) {
    const std::string name(250, 'p');
    int stream = -1;
    ASSERT_EQ(OpenWrite(kTransmit, kText, name, "", &stream), 0);
    const std::vector<std::string> staged = DirectoryListing();
    ASSERT_EQ(staged.size(), 1u);
    EXPECT_EQ(staged[0].rfind(".~ktwi", 0), 0u);
    EXPECT_EQ(staged[0].back(), '\x7f');
    ASSERT_EQ(Write(kTransmit, stream, "data\n"), 0);
    ASSERT_EQ(Close(stream), 0);
    EXPECT_EQ(DirectoryListing(), (std::vector<std::string>{name}));
}

// Journals are written in place and flushed record by record, so that they
// survive a crash; the rollback file is written in place too.
TEST_F(DurabilityTest, JournalsAreWrittenInPlace) {
    int stream = -1;
    ASSERT_EQ(OpenWrite(kJournal, kText, "session", "", &stream), 0);
    ASSERT_EQ(Write(kJournal, stream, "entry\n"), 0);
    EXPECT_EQ(DirectoryListing(), (std::vector<std::string>{"session"}));
    const std::string content = ReadTextFile("session");
    EXPECT_EQ(content.substr(content.size() - 6), "entry\n");
    ASSERT_EQ(Close(stream), 0);
}

// A journal or debug report whose start cannot be written leaves the file of
// its name as it was; a second stream on a name written in place is refused
// and changes nothing.
TEST_F(DurabilityTest, JournalsReplaceTheirFileOnlyOnceTheirHeaderIsWritten) {
    struct Case {
        const char* what;
        int guise;
        bool wide;
    };
    const Case cases[] = {{"journal", kJournal, false},
                          {"wide journal", kJournal, true},
                          {"debug report", 10, false},
                          {"wide debug report", 10, true}};
    auto open = [](const Case& c, int* stream) {
        return c.wide ? UCOPWR(c.guise, kText, WideName(u"journal").data(), "A=1;", stream)
                      : OpenWrite(c.guise, kText, "journal", "A=1;", stream);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("journal", kGood);
        int stream = -1;
        SetOsCall(&OsCalls::write, &FullDevice);
        EXPECT_EQ(open(c, &stream), 12);
        ResetOsCalls();
        SetOsCall(&OsCalls::renameFile, &FailingRename);
        EXPECT_EQ(open(c, &stream), c.wide ? 10 : 3);
        ResetOsCalls();
        EXPECT_EQ(ReadFile("journal"), kGood);
        EXPECT_EQ(DirectoryListing(), (std::vector<std::string>{"journal"}));

        ASSERT_EQ(open(c, &stream), 0);
        ASSERT_EQ(Write(c.guise, stream, "entry\n"), 0);
        int second = -1;
        EXPECT_EQ(open(c, &second), c.wide ? 10 : 3);
        EXPECT_EQ(second, -1);
        ASSERT_EQ(Write(c.guise, stream, "more\n"), 0);
        ASSERT_EQ(Close(stream), 0);
        const std::string entries = ReadTextFile("journal");
        EXPECT_EQ(entries.substr(entries.size() - 11), "entry\nmore\n");
        EXPECT_EQ(DirectoryListing(), (std::vector<std::string>{"journal"}));
        // Closed, the name is free again.
        ASSERT_EQ(open(c, &stream), 0);
        ASSERT_EQ(Close(stream), 0);
    }
}

// The rollback file is held while it is open: a second opener, in this
// process or another, is refused and the first one's data stays.
TEST_F(DurabilityTest, TheRollbackFileHasOneOpenerAtATime) {
    int stream = -1;
    int granted = 0;
    ASSERT_EQ(OpenRollback(1, 8, &granted, &stream), 0);
    ASSERT_EQ(Write(1, stream, std::string(10000, 'r')), 0);
    const auto handedOver = std::filesystem::file_size("rollback.001");
    EXPECT_GT(handedOver, 0u);
    int second = -1;
    EXPECT_EQ(OpenRollback(1, 8, &granted, &second), 10);
    EXPECT_EQ(second, -1);
    EXPECT_EQ(std::filesystem::file_size("rollback.001"), handedOver);  // not truncated
    ASSERT_EQ(Close(stream), 0);
    EXPECT_FALSE(Exists("rollback.001"));
    ASSERT_EQ(OpenRollback(1, 8, &granted, &stream), 0);
    ASSERT_EQ(Close(stream), 0);
}

// ---- Delete means delete ------------------------------------------------------

TEST_F(DurabilityTest, DeletionHappensEvenWhenTheCloseFails) {
    struct Case {
        const char* what;
        int guise;
        std::function<int(int*)> open;
    };
    const Case cases[] = {
        {"staged save", kTransmit,
         [](int* s) { return OpenWrite(kTransmit, kText, "part", "", s); }},
        {"journal", kJournal, [](int* s) { return OpenWrite(kJournal, kText, "journal", "", s); }},
        {"rollback", 1,
         [](int* s) {
             int granted = 0;
             return OpenRollback(1, 8, &granted, s);
         }},
        {"wide journal", kJournal,
         [](int* s) { return UCOPWR(kJournal, kText, WideName(u"wide").data(), "", s); }},
    };
    for (const Case& c : cases) {
        int stream = -1;
        ASSERT_EQ(c.open(&stream), 0) << c.what;
        ASSERT_EQ(Write(c.guise, stream, "data"), 0) << c.what;
        SetOsCall(&OsCalls::close, &FailingClose);
        EXPECT_EQ(Close(stream, 2), 14) << c.what;  // the failed close is reported
        ResetOsCalls();
        EXPECT_TRUE(DirectoryListing().empty()) << c.what;  // and the file is gone
        EXPECT_EQ(ktwi::gSession.openCount, 0);
    }
}

// ---- Failures stay reported ---------------------------------------------------

TEST_F(DurabilityTest, AFailedWriteIsReportedByEveryLaterWriteAndTheClose) {
    WriteFile("part", kGood);
    int part = -1;
    int journal = -1;
    ASSERT_EQ(OpenWrite(kTransmit, kText, "part", "", &part), 0);
    ASSERT_EQ(OpenWrite(kJournal, kText, "journal", "", &journal), 0);
    SetOsCall(&OsCalls::write, &FullDevice);
    EXPECT_EQ(Write(kTransmit, part, "lost\n"), 12);
    EXPECT_EQ(Write(kJournal, journal, "lost\n"), 12);
    ResetOsCalls();  // the device works again; the data already lost is not back
    EXPECT_EQ(Write(kTransmit, part, "more\n"), 12);
    EXPECT_EQ(Write(kJournal, journal, "more\n"), 12);
    EXPECT_EQ(Close(part), 14);
    EXPECT_EQ(Close(journal), 14);
    EXPECT_EQ(ReadFile("part"), kGood);

    // A refused write (no stream, wrong guise) is no failed write.
    ASSERT_EQ(OpenWrite(kTransmit, kText, "other", "", &part), 0);
    EXPECT_EQ(Write(2, part, "x"), 99);
    EXPECT_EQ(Write(kTransmit, part, "x"), 0);
    EXPECT_EQ(Close(part), 0);
}

// A save the kernel left open when the session ends is not a save: FSTOP
// drops it and reports it; journals are kept, and synced.
TEST_F(DurabilityTest, FstopDiscardsUnfinishedSavesAndKeepsJournals) {
    WriteFile("part", kGood);
    int part = -1;
    int fresh = -1;
    int journal = -1;
    ASSERT_EQ(OpenWrite(kTransmit, kBinary, "part", "", &part), 0);
    ASSERT_EQ(Write(kTransmit, part, "half a part"), 0);
    ASSERT_EQ(OpenWrite(kTransmit, kBinary, "fresh", "", &fresh), 0);
    ASSERT_EQ(OpenWrite(kJournal, kText, "journal", "", &journal), 0);
    ASSERT_EQ(Write(kJournal, journal, "entry\n"), 0);
    unsigned int key = 0;
    ASSERT_EQ(FRU_delta_open_for_write(0, &key), 0);
    static int syncs = 0;
    syncs = 0;
    SetOsCall(
        &OsCalls::syncToDevice, +[](std::FILE* stream) {
            ++syncs;
            return ktwi::platform::DefaultOsCalls().syncToDevice(stream);
        });
    EXPECT_EQ(Stop(), 14);
    ResetOsCalls();
    EXPECT_EQ(syncs, 1);  // the journal's
    // Ended all the same: nothing open, deltas gone, the buffer released.
    EXPECT_EQ(ktwi::gSession.startCount, 0);
    EXPECT_EQ(ktwi::gSession.openFiles, nullptr);
    EXPECT_EQ(FRU_delta_write(key, 1, "x"), 565);
    EXPECT_EQ(ReadFile("part"), kGood);
    EXPECT_EQ(DirectoryListing(), (std::vector<std::string>{"journal", "part"}));
    const std::string entries = ReadTextFile("journal");
    EXPECT_EQ(entries.substr(entries.size() - 6), "entry\n");

    // A journal that cannot be synced at the end is reported.
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(OpenWrite(kJournal, kText, "journal", "", &journal), 0);
    SetOsCall(&OsCalls::syncToDevice, &FailingSync);
    EXPECT_EQ(Stop(), 14);
    ResetOsCalls();

    // A nested stop closes nothing and reports 0.
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(Start(), 0);
    SetOsCall(&OsCalls::close, &FailingClose);
    EXPECT_EQ(Stop(), 0);
    ResetOsCalls();
    EXPECT_EQ(Stop(), 0);
}

// ---- Zero bytes on the text path ----------------------------------------------

TEST_F(DurabilityTest, ZeroBytesAreTextData) {
    const std::string item("ZERO=a\0b;", 9);
    const std::vector<std::string> lines = {std::string("a\0b\n", 4), std::string("\0\0\n", 3),
                                            std::string(1500, '\0') + "\n", std::string("x\0y", 3)};
    int stream = -1;
    ASSERT_EQ(OpenWrite(kTransmit, kText, "zeros", item, &stream), 0);
    for (const std::string& line : lines) {
        ASSERT_EQ(Write(kTransmit, stream, line), 0);
    }
    ASSERT_EQ(Close(stream), 0);
    const std::string file = ReadTextFile("zeros");
    EXPECT_NE(file.find(item + "\n**PART3;"), std::string::npos);  // the item whole

    ASSERT_EQ(OpenRead(kTransmit, kText, "zeros", 1, &stream), 0);
    for (const std::string& line : lines) {
        std::string got;
        ASSERT_EQ(Read(kTransmit, stream, 2000, &got), 0);
        EXPECT_EQ(got, line);
    }
    EXPECT_EQ(Read(kTransmit, stream, 2000, nullptr), 4);
    ASSERT_EQ(Close(stream), 0);

    // Split by the maximum length, and one byte at a time.
    WriteFile("split", std::string("ab\0cd\n\0", 7));
    ASSERT_EQ(OpenRead(kTransmit, kText, "split", 0, &stream), 0);
    std::string got;
    ASSERT_EQ(Read(kTransmit, stream, 3, &got), 0);
    EXPECT_EQ(got, std::string("ab\0", 3));
    ASSERT_EQ(Read(kTransmit, stream, 3, &got), 0);
    EXPECT_EQ(got, "cd\n");
    ASSERT_EQ(Read(kTransmit, stream, 1, &got), 0);
    EXPECT_EQ(got, std::string(1, '\0'));
    EXPECT_EQ(Read(kTransmit, stream, 3, &got), 4);
    ASSERT_EQ(Close(stream), 0);
}

// A text file of zero bytes is read to its end, never as empty lines.
TEST_F(DurabilityTest, ATextFileOfZeroBytesEnds) {
    WriteFile("nothing", std::string(5000, '\0'));
    int stream = -1;
    ASSERT_EQ(OpenRead(kTransmit, kText, "nothing", 1, &stream), 0);
    std::size_t total = 0;
    for (int call = 0; call < 100; ++call) {
        std::string got;
        const int status = Read(kTransmit, stream, 1024, &got);
        if (status != 0) {
            EXPECT_EQ(status, 4);
            break;
        }
        ASSERT_FALSE(got.empty()) << "status 0 with nothing read";
        EXPECT_EQ(got, std::string(got.size(), '\0'));
        total += got.size();
    }
    EXPECT_EQ(total, 5000u);
    ASSERT_EQ(Close(stream), 0);
}

// ---- Positions of the rollback file -------------------------------------------

int Seek(int stream, int position) {
    const int guise = 1;
    int status = -1;
    FFSEEK(&guise, &stream, &position, &status);
    return status;
}

int Tell(int stream, int* position) {
    const int guise = 1;
    int status = -1;
    FFTELL(&guise, &stream, position, &status);
    return status;
}

TEST_F(DurabilityTest, RollbackPositionsStayWithin32Bits) {
    int stream = -1;
    int granted = 0;
    ASSERT_EQ(OpenRollback(1, 8, &granted, &stream), 0);
    ASSERT_EQ(Seek(stream, INT_MAX - 4), 0);
    EXPECT_EQ(Write(1, stream, "0123456789"), 12);  // past INT_MAX: refused
    int position = 0;
    ASSERT_EQ(Tell(stream, &position), 0);
    EXPECT_EQ(position, INT_MAX - 4);  // nothing was written
    EXPECT_EQ(std::filesystem::file_size("rollback.001"), 0u);
    ASSERT_EQ(Write(1, stream, "0123"), 0);  // up to INT_MAX is fine
    ASSERT_EQ(Tell(stream, &position), 0);
    EXPECT_EQ(position, INT_MAX);
    EXPECT_EQ(Write(1, stream, "4"), 12);
    ASSERT_EQ(Seek(stream, 0), 0);
    EXPECT_EQ(Write(1, stream, "start"), 0);  // a refusal does not stick

    // A position the stream reports beyond 32 bits is a failure, not -1.
    // (Where long has 32 bits the stream cannot tell such a position: -1.)
    SetOsCall(
        &OsCalls::tell, +[](std::FILE*) { return LONG_MAX > INT_MAX ? LONG_MAX : -1L; });
    position = 0;
    EXPECT_EQ(Tell(stream, &position), 99);
    EXPECT_EQ(position, -1);
    ResetOsCalls();
    // A write the device refuses fails the rollback file as any other.
    SetOsCall(&OsCalls::write, &FullDevice);
    EXPECT_EQ(Write(1, stream, "lost"), 12);
    ResetOsCalls();
    EXPECT_EQ(Write(1, stream, "more"), 12);
    ASSERT_EQ(Close(stream), 0);
}

// Writing and reading through the one rollback stream, both ways round,
// with no positioning call of the kernel in between.
TEST_F(DurabilityTest, RollbackStreamSwitchesBetweenWritingAndReading) {
    int stream = -1;
    int granted = 0;
    ASSERT_EQ(OpenRollback(1, 8, &granted, &stream), 0);
    ASSERT_EQ(Write(1, stream, "0123456789"), 0);
    ASSERT_EQ(Seek(stream, 2), 0);
    std::string got;
    ASSERT_EQ(Read(1, stream, 3, &got), 0);
    EXPECT_EQ(got, "234");
    ASSERT_EQ(Write(1, stream, "abc"), 0);   // read, then write
    ASSERT_EQ(Read(1, stream, 2, &got), 0);  // write, then read
    EXPECT_EQ(got, "89");
    ASSERT_EQ(Write(1, stream, "end"), 0);  // after the end of the file was read
    ASSERT_EQ(Seek(stream, 0), 0);
    ASSERT_EQ(Read(1, stream, 100, &got), 0);
    EXPECT_EQ(got, "01234abc89end");
    int position = 0;
    ASSERT_EQ(Tell(stream, &position), 0);
    EXPECT_EQ(position, 13);

    // A positioning that fails fails the transfer.
    ASSERT_EQ(Seek(stream, 0), 0);
    ASSERT_EQ(Read(1, stream, 1, &got), 0);
    SetOsCall(
        &OsCalls::seek, +[](std::FILE*, long, int) { return -1; });
    EXPECT_EQ(Write(1, stream, "x"), 12);
    ResetOsCalls();
    EXPECT_EQ(Write(1, stream, "y"), 12);  // a failed write sticks here too
    ASSERT_EQ(Seek(stream, 0), 0);
    ASSERT_EQ(Read(1, stream, 1, &got), 0);
    EXPECT_EQ(got, "0");
    ASSERT_EQ(Close(stream), 0);

    ASSERT_EQ(OpenRollback(1, 8, &granted, &stream), 0);
    ASSERT_EQ(Write(1, stream, "abc"), 0);
    SetOsCall(
        &OsCalls::seek, +[](std::FILE*, long, int) { return -1; });
    EXPECT_EQ(Read(1, stream, 1, &got), 13);
    ResetOsCalls();
    ASSERT_EQ(Close(stream), 0);
}

// ---- Only regular files are found ---------------------------------------------

TEST_F(DurabilityTest, OnlyRegularFilesAreFound) {
    std::filesystem::create_directory("part");
    WriteFile("part.xmt_txt", "found\n");
    int stream = -1;
    ASSERT_EQ(OpenRead(kTransmit, kText, "part", 0, &stream), 0);
    EXPECT_STREQ(ktwi::FindOpenFile(stream)->fileName, "part.xmt_txt");
    ASSERT_EQ(Close(stream), 0);
    EXPECT_EQ(UCOPRD(kTransmit, kText, WideName(u"part").data(), 0, &stream), 2);

    // A name that is a directory is not replaced.
    EXPECT_EQ(OpenWrite(kTransmit, kText, "part", "", &stream), 3);
    EXPECT_EQ(UCOPWR(kTransmit, kText, WideName(u"part").data(), "", &stream), 10);
    EXPECT_EQ(OpenWrite(kTransmit, kText, test_platform::JoinPath({"part", ""}), "", &stream), 3);
    EXPECT_EQ(UCOPWR(kTransmit, kText, WideName(u"").data(), "", &stream), 10);
    EXPECT_EQ(DirectoryListing(), (std::vector<std::string>{"part", "part.xmt_txt"}));
    EXPECT_TRUE(std::filesystem::is_empty("part"));

#if defined(__linux__)
    // A pipe is never opened: opening one for reading would wait for a writer.
    std::filesystem::remove("part");
    ASSERT_EQ(mkfifo("part", 0600), 0);
    ASSERT_EQ(OpenRead(kTransmit, kText, "part", 0, &stream), 0);
    EXPECT_STREQ(ktwi::FindOpenFile(stream)->fileName, "part.xmt_txt");
    ASSERT_EQ(Close(stream), 0);
    EXPECT_EQ(OpenWrite(kTransmit, kText, "part", "", &stream), 3);
#endif
}

// ---- A real file system that fills up -----------------------------------------

#if defined(__linux__)

// A 64 KiB tmpfs mounted for one test, or the reason there is none.
class SmallFileSystem {
  public:
    explicit SmallFileSystem(const std::filesystem::path& at) : at_(at) {
        std::filesystem::create_directory(at_);
        if (mount("tmpfs", at_.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0) {
            why_ = std::string("mounting a tmpfs is not permitted here (") + std::strerror(errno) +
                   ")";
        }
    }
    ~SmallFileSystem() {
        if (why_.empty()) {
            umount2(at_.c_str(), MNT_DETACH);
        }
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return why_.empty(); }
    const std::string& why() const { return why_; }

    // Fills the file system with a filler file, then frees `room` bytes (a
    // multiple of the 4 KiB page).
    void Fill(std::uintmax_t room) const {
        const std::filesystem::path filler = at_ / "filler";
        std::FILE* f = std::fopen(filler.c_str(), "wb");
        const std::string block(4096, 'f');
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size() &&
               std::fflush(f) == 0) {
        }
        std::fclose(f);
        const std::uintmax_t pages = (std::filesystem::file_size(filler) + 4095) / 4096 * 4096;
        std::filesystem::resize_file(filler, pages > room ? pages - room : 0);
    }

  private:
    std::filesystem::path at_;
    std::string why_;
};

class FullFileSystemTest : public DurabilityTest {
  protected:
    void SetUp() override {
        DurabilityTest::SetUp();
        disk_ = std::make_unique<SmallFileSystem>(directory_ / "small");
        if (!disk_->mounted()) {
            GTEST_SKIP() << disk_->why();
        }
        std::filesystem::current_path(directory_ / "small");
    }
    void TearDown() override {
        // Everything on the small file system is closed before it goes.
        while (ktwi::gSession.startCount > 0) {
            Stop();
        }
        std::filesystem::current_path(directory_);
        disk_.reset();
        DurabilityTest::TearDown();
    }

    // Saves `bytes` bytes under `key`; the first failing status, or 0.
    static int Save(const std::string& key, std::size_t bytes, int* stream, bool close = true) {
        int status = OpenWrite(kTransmit, kBinary, key, "A=1;", stream);
        const std::string chunk(1024, 'd');
        for (std::size_t at = 0; status == 0 && at < bytes; at += chunk.size()) {
            status = Write(kTransmit, *stream, chunk);
        }
        if (close && *stream != -1) {
            const int closed = Close(*stream);
            status = status != 0 ? status : closed;
        }
        return status;
    }

    std::unique_ptr<SmallFileSystem> disk_;
};

TEST_F(FullFileSystemTest, AFailedOverwriteKeepsThePart) {
    WriteFile("part", kGood);
    disk_->Fill(8192);
    int stream = -1;
    const int status = Save("part", 64 * 1024, &stream);
    EXPECT_TRUE(status == 12 || status == 14) << status;
    const std::string reason = KTWI_LastFileError();
    EXPECT_EQ(reason.substr(6), " 'part': " + ErrnoText(ENOSPC)) << reason;  // FFWRIT or FFCLOS
    EXPECT_EQ(ReadFile("part"), kGood);
    EXPECT_EQ(DirectoryListing(), (std::vector<std::string>{"filler", "part"}));

    // With room again, the same save replaces it.
    std::filesystem::remove("filler");
    ASSERT_EQ(Save("part", 16 * 1024, &stream), 0);
    EXPECT_GT(std::filesystem::file_size("part"), 16 * 1024u);
    EXPECT_EQ(DirectoryListing(), (std::vector<std::string>{"part"}));
}

TEST_F(FullFileSystemTest, HeaderOnAFullDeviceLeavesNoFile) {
    disk_->Fill(0);
    int stream = -1;
    EXPECT_EQ(OpenWrite(kTransmit, kText, "part", "A=1;", &stream), 12);
    EXPECT_EQ(OpenWrite(kJournal, kText, "journal", "A=1;", &stream), 12);
    EXPECT_EQ(KTWI_LastFileError(), "FFOPWR 'journal': " + ErrnoText(ENOSPC));
    EXPECT_EQ(stream, -1);
    EXPECT_EQ(DirectoryListing(), (std::vector<std::string>{"filler"}));
}

TEST_F(FullFileSystemTest, DeleteRemovesAFileThatCouldNotBeWritten) {
    disk_->Fill(8192);
    int stream = -1;
    EXPECT_EQ(Save("part", 64 * 1024, &stream, false), 12);
    ASSERT_NE(stream, -1);
    // The close may fail too, on data still in the stream's buffer; the file
    // goes all the same.
    const int closed = Close(stream, 2);
    EXPECT_TRUE(closed == 0 || closed == 14) << closed;
    EXPECT_EQ(DirectoryListing(), (std::vector<std::string>{"filler"}));
}

TEST_F(FullFileSystemTest, FstopReportsFilesItCouldNotKeep) {
    WriteFile("part", kGood);
    disk_->Fill(4096);
    int stream = -1;
    // The header takes the one free page; the data fits the stream's buffer
    // and so is written only when FSTOP closes the file, and does not fit.
    ASSERT_EQ(OpenWrite(kTransmit, kBinary, "part", "A=1;", &stream), 0);
    ASSERT_EQ(Write(kTransmit, stream, std::string(3600, 'd')), 0);
    EXPECT_EQ(Stop(), 14);
    EXPECT_STREQ(KTWI_LastFileError(),
                 "FSTOP 'part': not closed before the session ended: not saved");
    EXPECT_EQ(ktwi::gSession.startCount, 0);
    EXPECT_EQ(ReadFile("part"), kGood);
    EXPECT_EQ(DirectoryListing(), (std::vector<std::string>{"filler", "part"}));
}

#endif

}  // namespace
}  // namespace service_test
