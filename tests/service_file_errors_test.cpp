// KTWI_LastFileError: the operating system's reason for the last file or
// memory service call that failed, found for real (missing directories,
// directories, names too long, a file the process may not read) and, for
// memory, through the call table.
#include <cerrno>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "child_process.h"
#include "exports/ktwi.h"
#include "service_test_support.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace service_test {
namespace {

// Where the reason is the system's answer to a call, Windows answers in its
// own words: there only the call and the name are compared.
void ExpectSystemReason(const std::string& callAndName, int posixCode) {
    const std::string reason = KTWI_LastFileError();
#if defined(_WIN32)
    (void)posixCode;
    EXPECT_EQ(reason.rfind(callAndName + ": ", 0), 0u) << reason;
    EXPECT_GT(reason.size(), callAndName.size() + 2) << reason;
#else
    EXPECT_EQ(reason, callAndName + ": " + ErrnoText(posixCode));
#endif
}

struct ReasonCase {
    const char* name;
    std::function<void()> arrange;  // the files the call meets
    std::function<int()> call;      // its status
    int status;
    std::string text;  // what KTWI_LastFileError says after it
};

void PrintTo(const ReasonCase& c, std::ostream* out) {
    *out << c.name;
}

const std::u16string kLoneSurrogate = {u'p', 0xD800};

int SaveAs(const std::string& key, const std::string& header = "A=1;") {
    int stream = -1;
    const int status = OpenWrite(4, 2, key, header, &stream);
    if (status == 0) {
        Close(stream);
    }
    return status;
}

// The library's own reasons: a check of its own stands in for the call that
// would fail, or no call would, and the text is the same on every platform.
const ReasonCase kReasonCases[] = {
    {"ReadOfANameThatLeadsNowhere", [] {},
     [] {
         int stream = -1;
         return OpenRead(4, 2, "missing", 1, &stream);
     },
     2, "FFOPRD 'missing': " + ErrnoText(ENOENT)},
    {"ReadOfADirectory", [] { std::filesystem::create_directory("adir"); },
     [] {
         int stream = -1;
         return OpenRead(4, 2, "adir", 1, &stream);
     },
     2, "FFOPRD 'adir': " + ErrnoText(EISDIR)},
    {"WriteOverADirectory", [] { std::filesystem::create_directory("d"); },
     [] { return SaveAs("d"); }, 3, "FFOPWR 'd': " + ErrnoText(EISDIR)},
    {"LastComponentTooLong", [] {}, [] { return SaveAs(std::string(300, 'x')); }, 3,
     "FFOPWR '" + std::string(300, 'x') + "': " + ErrnoText(ENAMETOOLONG)},
    {"HeaderTextThatWouldNotBeSkipped", [] {},
     [] { return SaveAs("p", "NOTE=a\n**END_OF_HEADER;"); }, 12,
     "FFOPWR 'p': header text that a reader would not skip exactly"},
    {"RollbackFileIsADirectory", [] { std::filesystem::create_directory("rollback.001"); },
     [] {
         int granted = 0;
         int stream = -1;
         return OpenRollback(1, 100, &granted, &stream);
     },
     10, "FFOPRB 'rollback.001': " + ErrnoText(EISDIR)},
    {"WideNameThatIsNotUtf16", [] {},
     [] {
         int stream = -1;
         return UCOPWR(4, 2, WideName(kLoneSurrogate).data(), "A=1;", &stream);
     },
     10, "UCOPWR: not a valid UTF-16 name"},
    {"WideReadOfANameThatLeadsNowhere", [] {},
     [] {
         int stream = -1;
         return UCOPRD(4, 2, WideName(u"\u00e9t\u00e9.xmt_txt").data(), 1, &stream);
     },
     2, "UCOPRD '\xc3\xa9t\xc3\xa9.xmt_txt': " + ErrnoText(ENOENT)},
    {"SecondWriterOfAJournal", [] {},
     [] {
         int first = -1;
         int second = -1;
         OpenWrite(3, 2, "journal", "", &first);
         return OpenWrite(3, 2, "journal", "", &second);
     },
     3, "FFOPWR 'journal': another writer has the file"},
    {"NoMemoryForTheKernel", [] { FailAllocation(0); },
     [] {
         int size = 100;
         char* block = nullptr;
         int status = -1;
         FMALLO(&size, &block, &status);
         return status;
     },
     15, "FMALLO: " + ErrnoText(ENOMEM)},
};

class FileErrorTest : public StartedServiceTest,
                      public ::testing::WithParamInterface<ReasonCase> {};

TEST_P(FileErrorTest, NamesTheCallTheFileAndTheReason) {
    const ReasonCase& c = GetParam();
    c.arrange();
    EXPECT_EQ(c.call(), c.status);
    EXPECT_EQ(KTWI_LastFileError(), c.text);
}

INSTANTIATE_TEST_SUITE_P(Reasons, FileErrorTest, ::testing::ValuesIn(kReasonCases),
                         [](const auto& info) { return std::string(info.param.name); });

class LastFileErrorTest : public StartedServiceTest {};

TEST_F(LastFileErrorTest, TheSystemsReasonOfACallThatFailed) {
    // The directory of the file to write is missing: its opening fails.
    EXPECT_EQ(SaveAs("nodir/p"), 3);
    ExpectSystemReason("FFOPWR 'nodir/p'", ENOENT);
}

TEST_F(LastFileErrorTest, KeptUntilAnotherCallFails) {
    EXPECT_EQ(SaveAs("nodir/p"), 3);
    const std::string reason = KTWI_LastFileError();
    // Calls that succeed change nothing.
    EXPECT_EQ(SaveAs("p"), 0);
    int stream = -1;
    ASSERT_EQ(OpenRead(4, 2, "p", 1, &stream), 0);
    ASSERT_EQ(Close(stream), 0);
    EXPECT_EQ(KTWI_LastFileError(), reason);
    // A failed call without a reason of the system's leaves none.
    std::string data;
    EXPECT_EQ(Read(4, 7, 10, &data), 99);
    ASSERT_NE(KTWI_LastFileError(), nullptr);
    EXPECT_STREQ(KTWI_LastFileError(), "");
    // A read that finds a name which exists but is not readable names it,
    // not the names tried before it that lead nowhere.
    std::filesystem::create_directory("q.xmt_txt");
    EXPECT_EQ(OpenRead(4, 2, "q", 1, &stream), 2);
    EXPECT_EQ(KTWI_LastFileError(), "FFOPRD 'q.xmt_txt': " + ErrnoText(EISDIR));
}

TEST_F(LastFileErrorTest, ALongNameIsCutBeforeTheReason) {
    // A million units: the last component is too long for any volume.
    const std::u16string name(1000000, u'n');
    int stream = -1;
    EXPECT_EQ(UCOPWR(4, 2, WideName(name).data(), "A=1;", &stream), 10);
    const std::string reason = KTWI_LastFileError();
    const std::string end = "...': " + ErrnoText(ENAMETOOLONG);
    EXPECT_EQ(reason.rfind("UCOPWR 'nnnn", 0), 0u);
    ASSERT_GT(reason.size(), end.size());
    EXPECT_EQ(reason.substr(reason.size() - end.size()), end);
    EXPECT_LT(reason.size(), 1400u);
}

// A file that exists but that this process may not read. The tests run as
// root, whom no permission stops: the call is made by a child process that
// has given up root's rights.
TEST_F(LastFileErrorTest, AFileThatCannotBeReadGivesItsReason) {
#if defined(_WIN32)
    GTEST_SKIP() << "Wine grants every file to its one user: no file here refuses a reader";
#else
    WriteFile("secret.xmt_txt", "data\n");
    ASSERT_EQ(chmod("secret.xmt_txt", 0600), 0);
    ASSERT_EQ(chmod(".", 0755), 0);
    const int code = RunInChild([] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            return 3;
        }
        int stream = -1;
        const int status = OpenRead(4, 2, "secret", 1, &stream);
        const std::string expected = "FFOPRD 'secret.xmt_txt': " + ErrnoText(EACCES);
        return status == 2 && KTWI_LastFileError() == expected ? 0 : 1;
    });
    ASSERT_NE(code, 3) << "the child could not give up root's rights";
    EXPECT_EQ(code, 0) << "the reason was not the system's refusal";
#endif
}

}  // namespace
}  // namespace service_test
