// Files as the kernel uses them: opening by key and by wide name, the header,
// the name search, transfer, the rollback file, closing, and every failure
// status through the OS call table.
#include <cctype>
#include <cerrno>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "exports/ktwi.h"
#include "service/file_transfer.h"
#include "service/open_file_table.h"
#include "service_test_support.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace service_test {
namespace {

using ktwi::platform::gOsCalls;
using test_platform::JoinPath;

// The header the kernel expects, spelled out line by line.
std::string ExpectedHeader(const std::string& format, const std::string& guise,
                           const std::string& key, const std::string& file,
                           const std::string& itemLines) {
    // Sorts the 95 printable ASCII characters into 26 capitals, 26 small letters, 10 digits and 33
    // others, each in code order. Taking them from a loop keeps the expected preamble independent
    // of any table in the library.
    std::string upper;
    std::string lower;
    std::string digits;
    std::string others;
    for (int c = 0x20; c <= 0x7E; ++c) {
        if (std::isupper(c)) {
            upper += static_cast<char>(c);
        } else if (std::islower(c)) {
            lower += static_cast<char>(c);
        } else if (std::isdigit(c)) {
            digits += static_cast<char>(c);
        } else {
            others += static_cast<char>(c);
        }
    }
    // The 26 stars bring both preamble lines to 80 characters plus a line feed: 2 + 26 + 26 + 26
    // for the first, 11 + 33 + 10 + 26 for the second. The end line has the same length, 15 + 65.
    // The skip tests cut the first line off as 81 bytes, so they depend on these lengths.
    const std::string stars(26, '*');
    return "**" + upper + lower + stars + "\n" + "**PARASOLID" + others + digits + stars + "\n" +
           "**PART1;\n"
           "MC=unknown;\n"
           "MC_MODEL=unknown;\n"
           "MC_ID=unknown;\n"
           "OS=unknown;\n"
           "OS_RELEASE=unknown;\n"
           "FRU=sdl_parasolid_customer_support;\n"
           "APPL=parasolid_acceptance_tests;\n"
           "SITE=unknown;\n"
           "USER=unknown;\n"
           "FORMAT=" +
           format + ";\nGUISE=" + guise + ";\nKEY=" + key + ";\nFILE=" + file +
           ";\nDATE=unknown;\n**PART2;\n" + itemLines + "**PART3;\n**END_OF_HEADER" +
           std::string(65, '*') + "\n";
}

// Gives the library's own record, not a copy, so it shows the state after the latest call. The
// callers dereference it unchecked and therefore use it just after an open that succeeded.
const ktwi::OpenFileRecord* Record(int stream) {
    return ktwi::FindOpenFile(stream);
}

// Tests on this fixture count on a session with no open files, where the first stream is number 1,
// and on a current directory that holds nothing but what they create. Several of them end by
// checking that the directory is empty or lists exactly the expected names.
class FilesTest : public StartedServiceTest {};

// ---- Saving and loading by key ----------------------------------------------

TEST_F(FilesTest, PartSavedAndLoadedByKeyAsText) {
    // The three writes differ in kind: two whole lines, then one character without a line feed.
    // The reads further down must give back the same pieces, including a read whose limit is a
    // single character.
    int stream = -1;
    ASSERT_EQ(OpenWrite(4, 2, "Bracket", "APPL=demo;SCHEMA=SCH_1;", &stream), 0);
    EXPECT_EQ(stream, 1);
    ASSERT_EQ(Write(4, stream, "T51 : TRANSMIT FILE\n"), 0);
    ASSERT_EQ(Write(4, stream, "1 2 3 4\n"), 0);
    ASSERT_EQ(Write(4, stream, "e"), 0);  // a single character
    ASSERT_EQ(Close(stream), 0);
    ASSERT_TRUE(Exists("bracket"));  // last component in lower case, no extension

    // The reader is given the key as written; the file is found all the same.
    ASSERT_EQ(OpenRead(4, 2, "Bracket", 1, &stream), 0);
    EXPECT_EQ(Record(stream)->fileName, FoundAs("Bracket", "bracket"));
    EXPECT_STREQ(Record(stream)->key, "Bracket");
    std::string line;
    ASSERT_EQ(Read(4, stream, 200, &line), 0);
    EXPECT_EQ(line, "T51 : TRANSMIT FILE\n");
    ASSERT_EQ(Read(4, stream, 200, &line), 0);
    EXPECT_EQ(line, "1 2 3 4\n");
    ASSERT_EQ(Read(4, stream, 1, &line), 0);
    EXPECT_EQ(line, "e");
    // The unterminated "e" counted as data and gave status 0. Status 4 comes only with the next
    // read, which finds nothing left and hands back an empty string.
    EXPECT_EQ(Read(4, stream, 200, &line), 4);
    EXPECT_EQ(line, "");
    EXPECT_EQ(Close(stream), 0);
}

TEST_F(FilesTest, PartSavedAndLoadedByKeyAsBinary) {
    // The length 14 is given because the data holds a zero byte, where a plain string literal
    // would end. The line feed, the carriage return and 0xff would show any translation of line
    // ends or characters in a binary file.
    const std::string data("PS\0\x01\n\r\xff binary", 14);
    int stream = -1;
    ASSERT_EQ(OpenWrite(2, 1, "gear", "", &stream), 0);
    ASSERT_EQ(Write(2, stream, data), 0);
    ASSERT_EQ(Close(stream, 1), 0);

    // The header is text; the first data byte follows its last line feed.
    EXPECT_EQ(ReadFile("gear"), ExpectedHeader("binary", "snapshot", "gear", "gear", "") + data);

    ASSERT_EQ(OpenRead(2, 1, "gear", 1, &stream), 0);
    std::string back;
    ASSERT_EQ(Read(2, stream, 100, &back), 0);  // fewer than asked is success
    EXPECT_EQ(back, data);
    EXPECT_EQ(Read(2, stream, 100, &back), 4);
    ASSERT_EQ(Close(stream), 0);
}

TEST_F(FilesTest, HeaderIsWrittenByteForByte) {
    int stream = -1;
    // An item ends at its semicolon and gets a line of its own. The trailing "tail" has no
    // semicolon, so it is not an item and the expected header leaves it out.
    ASSERT_EQ(OpenWrite(4, 2, "Demo", "ITEM1=a;ITEM2=b;ITEM3=c;tail", &stream), 0);
    ASSERT_EQ(Close(stream), 0);
    EXPECT_EQ(ReadTextFile("demo"),
              ExpectedHeader("text", "transmit", "Demo", "demo", "ITEM1=a;\nITEM2=b;\nITEM3=c;\n"));

    // An item longer than a line buffer is written whole.
    const std::string item = std::string(3000, 'x') + ";";
    ASSERT_EQ(OpenWrite(4, 2, "long", item, &stream), 0);
    ASSERT_EQ(Close(stream), 0);
    EXPECT_EQ(ReadTextFile("long"),
              ExpectedHeader("text", "transmit", "long", "long", item + "\n"));
}

TEST_F(FilesTest, HeaderNamesGuiseAndFormat) {
    struct Words {
        int guise;
        int format;
        const char* guiseWord;
        const char* formatWord;
    };
    // Guises 5 and 7 have no word of their own and give "unknown", as format 3 does. Guise 10 is
    // not in the table because it gets an XML declaration in place of this header. Guise 1 does
    // get a header here, through the general opener, while a file from the rollback opener starts
    // empty.
    const Words cases[] = {
        {1, 1, "rollback", "binary"},
        {2, 2, "snapshot", "text"},
        {3, 2, "journal", "text"},
        {5, 2, "unknown", "text"},
        {6, 2, "schema", "text"},
        {8, 1, "transmit_partition", "binary"},
        {9, 1, "transmit_deltas", "binary"},
        {11, 2, "mesh", "text"},
        {7, 3, "unknown", "unknown"},
    };
    for (const Words& c : cases) {
        int stream = -1;
        // Each case writes to the same name again, so a leftover from the case before would show
        // up as a difference in the comparison.
        ASSERT_EQ(OpenWrite(c.guise, c.format, "words", "", &stream), 0);
        ASSERT_EQ(Close(stream), 0);
        EXPECT_EQ(ReadFileOfFormat("words", c.format),
                  ExpectedHeader(c.formatWord, c.guiseWord, "words", "words", ""))
            << c.guise;
    }
}

TEST_F(FilesTest, DebugReportStartsWithXmlDeclarationAndIsFlushed) {
    int stream = -1;
    ASSERT_EQ(OpenWrite(10, 2, "report.xml", "IGNORED=1;", &stream), 0);
    ASSERT_EQ(Write(10, stream, "<report/>"), 0);
    // Flushed at once: visible before the close.
    EXPECT_EQ(ReadFile("report.xml"), "<?xml version=\"1.0\" ?><report/>");
    ASSERT_EQ(Close(stream), 0);

    // A journal can also be read under its own name before the close. The header comes first in
    // the file, so the test compares just the last 6 bytes, the length of "entry\n".
    ASSERT_EQ(OpenWrite(3, 2, "journal", "", &stream), 0);
    ASSERT_EQ(Write(3, stream, "entry\n"), 0);
    const std::string content = ReadTextFile("journal");
    EXPECT_EQ(content.substr(content.size() - 6), "entry\n");
    ASSERT_EQ(Close(stream), 0);
}

// ---- Skipping the header ----------------------------------------------------

struct SkipCase {
    const char* name;
    std::string content;
    // The status expected from the open itself, since the header is skipped there and not at the
    // first read.
    int status;
    std::string rest;  // what the first read returns after the skip
};

TEST_F(FilesTest, SkipHeaderPositionsAfterItOrAtStart) {
    // The item line has 2002 bytes, more than the 1056 the skip reads at a time, so it is passed
    // over in two pieces of 1056 and 946 bytes. The second piece must not be taken for the start
    // of a new part of the file.
    const std::string full =
        ExpectedHeader("text", "transmit", "k", "k", std::string(2000, 'i') + ";\n") + "body\n";
    const std::string end = "**END_OF_HEADER" + std::string(65, '*') + "\n";
    const std::string preamble = full.substr(0, 81);
    // What the first line looks like decides the outcome. A plain data line, or one of 40 preamble
    // characters, leaves the stream at byte 0. An end line at the very start is skipped by itself.
    // A preamble with no end line after it runs into the end of the file and gives 4, as an empty
    // file does.
    const SkipCase cases[] = {
        {"full header with a long item", full, 0, "body\n"},
        {"no header", "data first\nmore\n", 0, "data first\n"},
        {"end line first", end + "after\n", 0, "after\n"},
        {"never ends", preamble + "**PART1;\nrest\n", 4, ""},
        {"empty file", "", 4, ""},
        {"first line shorter than the preamble", preamble.substr(0, 40) + "\nx\n", 0,
         preamble.substr(0, 40) + "\n"},
    };
    for (const SkipCase& c : cases) {
        WriteFile("in", c.content);
        int stream = -1;
        EXPECT_EQ(OpenRead(4, 2, "in", 1, &stream), c.status) << c.name;
        if (c.status != 0) {
            // A file whose header cannot be skipped is not left open.
            EXPECT_EQ(stream, -1);
            EXPECT_EQ(ktwi::gSession.openCount, 0) << c.name;
            continue;
        }
        std::string line;
        // The limit of 5000 is larger than any line here, so what comes back is one whole line,
        // and it shows exactly where the skip stopped.
        EXPECT_EQ(Read(4, stream, 5000, &line), 0) << c.name;
        EXPECT_EQ(line, c.rest) << c.name;
        EXPECT_EQ(Close(stream), 0);
    }

    // Without the header flag the stream stays at byte 0.
    WriteFile("in", full);
    int stream = -1;
    ASSERT_EQ(OpenRead(4, 2, "in", 0, &stream), 0);
    std::string line;
    ASSERT_EQ(Read(4, stream, 5000, &line), 0);
    EXPECT_EQ(line, full.substr(0, 81));
}

// ---- Header text: skipped exactly, or refused --------------------------------

struct HeaderTextCase {
    const char* name;
    std::string text;
    bool accepted;  // else refused with 12, nothing written
};

void PrintTo(const HeaderTextCase& c, std::ostream* out) {
    *out << c.name;
}

// Must stay above the table that follows. Both are built at run time in the order they are
// written, and a table placed before this string would join its texts with one that is not yet
// constructed.
const std::string kMark = "**END_OF_HEADER";

// Whatever the writer takes, the reader's skip passes over exactly: it reads
// item lines in pieces of 1056 bytes and ends at a piece that begins with the
// mark.
const HeaderTextCase kHeaderTexts[] = {
    {"Items", "A=1;B=2;", true},
    {"ItemOfSeveralPieces", std::string(3000, 'x') + ";", true},
    {"MarkInsideAPiece", std::string(1055, 'x') + kMark + ";", true},
    {"MarkAfterTheLastItem", "A=1;\n" + kMark, true},
    {"ZeroBytes", std::string("A=\0\0;", 5), true},
    {"MarkAfterALineFeed", "NOTE=a\n" + kMark + ";", false},
    {"MarkAtByte1056", std::string(1056, 'x') + kMark + ";", false},
    {"MarkAtByte2112", std::string(2112, 'x') + kMark + ";", false},
    {"MarkStartsAnItem", "A=1;" + kMark + ";", false},
    {"LineFeed", "A=1\n2;", false},
    {"CarriageReturn", "A=1\r;", false},
    {"CtrlZ", "A=\x1a;", false},
};

// Runs each text of the table through the writer and back through the reader. The boundary cases
// differ by one byte. After 1055 characters the mark's first star is the last byte of piece one,
// so piece two begins with the second star and does not match. After 1056 characters piece two
// begins with the mark itself and would end the skip too early.
class HeaderTextTest : public FilesTest, public ::testing::WithParamInterface<HeaderTextCase> {
  protected:
    // The first read after the skip, of a file with the header and "body".
    static void ExpectBodyFirst(int opened, int stream, int format) {
        // A failed assertion here leaves just this helper, and the test that called it goes on.
        ASSERT_EQ(opened, 0);
        std::string data;
        EXPECT_EQ(Read(4, stream, 5000, &data), 0);
        EXPECT_EQ(data, "body\n") << "format " << format;
        EXPECT_EQ(Close(stream), 0);
    }
};

// "MarkAfterTheLastItem" is accepted although it holds a line feed and the mark: both come after
// the last semicolon, in text that is not written to the file. The same mark with a semicolon
// behind it would become an item line and is refused.
TEST_P(HeaderTextTest, IsSkippedExactlyOrRefusedAtTheOpen) {
    const HeaderTextCase& c = GetParam();
    for (const int format : {1, 2}) {
        int stream = -1;
        const int status = OpenWrite(4, format, "part", c.text, &stream);
        // The listing is checked inside the loop, so a file left by the refusal in format 1 is
        // noticed before format 2 is tried.
        if (!c.accepted) {
            EXPECT_EQ(status, 12);
            EXPECT_EQ(stream, -1);
            EXPECT_TRUE(DirectoryListing().empty());
            continue;
        }
        ASSERT_EQ(status, 0);
        ASSERT_EQ(Write(4, stream, "body\n"), 0);
        ASSERT_EQ(Close(stream), 0);
        ExpectBodyFirst(OpenRead(4, format, "part", 1, &stream), stream, format);
    }
    // The 16-bit writer alike (its text ends at the first zero byte).
    const std::vector<unsigned short> name = WideName(u"wide");
    int stream = -1;
    // This writer takes its header text without a length. The text with zero bytes therefore
    // arrives as "A=", which has no semicolon and so holds no item, and the open still succeeds.
    const int status = UCOPWR(4, 2, name.data(), c.text.c_str(), &stream);
    if (!c.accepted) {
        EXPECT_EQ(status, 12);
        EXPECT_TRUE(DirectoryListing().empty());
        return;
    }
    ASSERT_EQ(status, 0);
    ASSERT_EQ(Write(4, stream, "body\n"), 0);
    ASSERT_EQ(Close(stream), 0);
    ExpectBodyFirst(UCOPRD(4, 2, name.data(), 1, &stream), stream, 2);
}

INSTANTIATE_TEST_SUITE_P(Texts, HeaderTextTest, ::testing::ValuesIn(kHeaderTexts),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Names that no rename can create -----------------------------------------

TEST_F(FilesTest, NamesNoRenameCanCreateAreRefusedAtTheOpen) {
    // The volume here takes components of 255: the longest is saved, one more
    // character is refused before anything is written.
    int stream = -1;
    const std::string longest(255, 'l');
    ASSERT_EQ(OpenWrite(4, 2, longest, "A=1;", &stream), 0);
    ASSERT_EQ(Write(4, stream, "body\n"), 0);
    ASSERT_EQ(Close(stream), 0);
    EXPECT_EQ(DirectoryListing(), std::vector<std::string>{longest});
    // The longest name is deleted first, so that the empty listing at the end of this block speaks
    // for the refused names alone.
    std::filesystem::remove(longest);
    EXPECT_EQ(OpenWrite(4, 2, longest + "l", "A=1;", &stream), 3);
    EXPECT_EQ(stream, -1);
    // A name that cannot be created gives 10 from the wide opener, where the opener by key gives
    // 3. Code that compares statuses has to keep the two apart.
    const std::vector<unsigned short> huge = WideName(std::u16string(1000000, u'w'));
    EXPECT_EQ(UCOPWR(4, 2, huge.data(), "A=1;", &stream), 10);
    EXPECT_EQ(stream, -1);
    EXPECT_TRUE(DirectoryListing().empty());

    // The limit is the volume's own.
    UseVolume("CDFS", 12);
    // "ABCDEFGH.XYZ" has 8 + 1 + 3 = 12 characters and just fits the volume's limit. One more
    // letter makes 13 and is refused. The accepted file is closed with action 2, which discards it
    // and leaves the directory empty for the last check.
    EXPECT_EQ(OpenWrite(4, 2, "ABCDEFGH.XYZ", "", &stream), 0);
    EXPECT_EQ(Close(stream, 2), 0);
    EXPECT_EQ(OpenWrite(4, 2, "ABCDEFGHI.XYZ", "", &stream), 3);
    EXPECT_TRUE(DirectoryListing().empty());
}

// ---- Finding the file to read -----------------------------------------------

struct SearchCase {
    // Used in failure messages and, with its punctuation replaced, as the name of the test. It
    // therefore has to stay unique after that replacement.
    const char* what;
    int guise;
    int format;
    std::string key;
    std::vector<std::string> files;  // present on disk, each holding its own name
    bool shortVolume;
    int status;
    // The name expected to be opened, which is also the expected content, as each file holds its
    // own name. Empty where the status is not 0.
    std::string opened;
};

void PrintTo(const SearchCase& c, std::ostream* out) {
    *out << c.what;
}

class SearchTest : public FilesTest, public ::testing::WithParamInterface<SearchCase> {};

// The key itself is tried before any extension: with "model" and "model.xmt_txt" both there,
// "model" is opened. If both extended names exist on a short-name volume, "model.X_T" is taken
// before "model.xmt_txt". A key with an extension of its own, such as "model.dat", gets none
// added, so "model.dat.xmt_txt" is not found for it.
TEST_P(SearchTest, OpensTheFirstNameThatExists) {
    const SearchCase& c = GetParam();
    // Made for every case, though one alone uses it. There the dot belongs to the directory, and
    // "model" must still count as a key without an extension.
    std::filesystem::create_directories("dir.v2");
    for (const std::string& f : c.files) {
        WriteFile(f, f);
    }
    if (c.shortVolume) {
        UseShortNameVolume();
    }
    // Starts at 0 and not at -1, so that the check after a failed open proves that the call itself
    // stored -1.
    int stream = 0;
    // The header flag is 0 because these files hold only their names. The read that follows then
    // returns the name of the file that was really opened, independently of what the record says.
    ASSERT_EQ(OpenRead(c.guise, c.format, c.key, 0, &stream), c.status);
    if (c.status != 0) {
        EXPECT_EQ(stream, -1);
        EXPECT_EQ(ktwi::gSession.openCount, 0);
        return;
    }
    EXPECT_EQ(Record(stream)->fileName, FoundAs(c.key, c.opened));
    std::string content;
    ASSERT_EQ(Read(c.guise, stream, 200, &content), 0);
    EXPECT_EQ(content, c.opened);
    EXPECT_EQ(Close(stream), 0);
}

// what, guise, format, key, files present, short-name volume, status, name opened
// clang-format off
const SearchCase kSearchCases[] = {
    {"key itself", 4, 2, "model", {"model", "model.xmt_txt"}, false, 0, "model"},
    {"long extensions", 4, 2, "model", {"model.xmt_txt"}, false, 0, "model.xmt_txt"},
    {"other scheme second", 4, 1, "model", {"model.X_B"}, false, 0, "model.X_B"},
    {"guise 5 has no suffix", 5, 2, "model", {"model.xmt"}, false, 0, "model.xmt"},
    {"extension in key: itself only", 4, 2, "model.dat", {"model.dat.xmt_txt", "model.X_T"}, false, 2, ""},
    {"dot in a directory only", 4, 2, JoinPath({"dir.v2", "model"}), {JoinPath({"dir.v2", "model.xmt_txt"})}, false, 0, JoinPath({"dir.v2", "model.xmt_txt"})},
    {"nothing there", 4, 2, "nothing", {}, false, 2, ""},
    {"unknown guise and format", 7, 3, "odd", {"odd"}, false, 0, "odd"},
    {"cut only in last component", 1, 1, "./x", {"_B"}, false, 2, ""},
    {"written lower case", 2, 1, "Part", {"part"}, false, 0, "part"},
    {"written lower, extended", 2, 1, "Part", {"part.snp_bin"}, false, 0, "part.snp_bin"},
    {"short scheme first", 4, 2, "model", {"model.X_T", "model.xmt_txt"}, true, 0, "model.X_T"},
    {"long scheme second", 4, 2, "model", {"model.xmt_txt"}, true, 0, "model.xmt_txt"},
    {"written upper case", 4, 2, "Model", {"MODEL"}, true, 0, "MODEL"},
    {"mesh, 8-char extension", 11, 2, "mesh.abcdefg", {"mesh.xmm_txt"}, false, 0, "mesh.xmm_txt"},
    {"mesh, 4-char extension", 11, 2, "mesh.abc", {"mesh.M_T"}, false, 0, "mesh.M_T"},
    {"mesh, short ext not cut", 11, 1, "mesh.ab", {"mesh.M_B", "mesh.M_"}, false, 0, "mesh.M_B"},
    {"mesh without extension", 11, 2, "mesh", {"mesh.xmm_txt"}, false, 0, "mesh.xmm_txt"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Names, SearchTest, ::testing::ValuesIn(kSearchCases),
                         [](const ::testing::TestParamInfo<SearchCase>& info) {
                             std::string name;
                             // GoogleTest takes only letters, digits and underscores in test
                             // names, so "key itself" becomes "key_itself". The cast is needed
                             // because isalnum is undefined for negative values, which a plain
                             // char can have.
                             for (const char* p = info.param.what; *p != '\0'; ++p) {
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

// ---- Names ------------------------------------------------------------------

TEST_F(FilesTest, WriterCasesTheLastComponentByScheme) {
    // The directory is spelled with a capital to show that the change of case stops at the last
    // component: "Sub" stays and "MixedCase.X_T" becomes "mixedcase.x_t". The record keeps both
    // forms, the name on disk and the key as it was given.
    std::filesystem::create_directories("Sub");
    int stream = -1;
    ASSERT_EQ(OpenWrite(4, 2, JoinPath({"Sub", "MixedCase.X_T"}), "", &stream), 0);
    EXPECT_EQ(Record(stream)->fileName, JoinPath({"Sub", "mixedcase.x_t"}));
    EXPECT_EQ(Record(stream)->key, JoinPath({"Sub", "MixedCase.X_T"}));
    ASSERT_EQ(Close(stream), 0);
    EXPECT_TRUE(Exists("Sub/mixedcase.x_t"));
#if defined(_WIN32)
    // Windows takes '/' as a separator too, and a drive letter ends the drive part.
    ASSERT_EQ(OpenWrite(4, 2, "Sub/Forward.X_T", "", &stream), 0);
    EXPECT_STREQ(Record(stream)->fileName, "Sub/forward.x_t");
    ASSERT_EQ(Close(stream, 2), 0);
    // The path is the drive followed directly by the file name, with no separator between them.
    // The last component must then begin after the colon, so that "Drive.X_T" is changed and the
    // drive letter is not.
    const std::string drive = directory_.string().substr(0, 2);  // "C:", the current drive
    ASSERT_EQ(OpenWrite(4, 2, drive + "Drive.X_T", "", &stream), 0);
    EXPECT_EQ(Record(stream)->fileName, drive + "drive.x_t");
    ASSERT_EQ(Close(stream, 2), 0);
#endif

    // Names of at most 12 characters there.
    UseShortNameVolume();
    ASSERT_EQ(OpenWrite(4, 2, JoinPath({"Sub", "MixedCas.x_t"}), "", &stream), 0);
    ASSERT_EQ(Close(stream), 0);
    EXPECT_TRUE(Exists("Sub/MIXEDCAS.X_T"));
    // The volume of a relative path: its directory (POSIX), the current one (Windows).
#if defined(_WIN32)
    EXPECT_EQ(Volume().lastRoot, "(none)");
#else
    EXPECT_EQ(Volume().lastRoot, "Sub/");
#endif
    // Only letters change case.
    ASSERT_EQ(OpenWrite(4, 2, "a~{z}@", "", &stream), 0);
    ASSERT_EQ(Close(stream), 0);
    // The signs around the letters catch a conversion with wrong bounds. Taking 0x20 from every
    // code above the capitals would turn the brace 0x7B into the square bracket 0x5B, and the file
    // would have another name.
    EXPECT_TRUE(Exists("A~{Z}@"));
}

TEST_F(FilesTest, WriterOverwritesAndNeedsItsDirectory) {
    // The old file is longer than the new header, so if it were overwritten without being cut, its
    // tail would remain after the new content and the exact comparison would fail.
    WriteFile("old", std::string(5000, 'o'));
    int stream = -1;
    ASSERT_EQ(OpenWrite(4, 1, "old", "", &stream), 0);
    ASSERT_EQ(Close(stream), 0);
    EXPECT_EQ(ReadFile("old"), ExpectedHeader("binary", "transmit", "old", "old", ""));

    EXPECT_EQ(OpenWrite(4, 2, "missing/dir/x", "", &stream), 3);
    EXPECT_EQ(stream, -1);
    EXPECT_EQ(ktwi::gSession.openCount, 0);
}

TEST_F(FilesTest, SchemaFilesLiveInTheSchemaDirectory) {
    std::filesystem::create_directories("schemas");
    // The variable names the directory for guise 6, for writing and for reading alike. The
    // directory is part of the record's file name, and the lower-case rule again applies to the
    // last component alone.
    test_platform::SetEnv("P_SCHEMA", "schemas");
    int stream = -1;
    ASSERT_EQ(OpenWrite(6, 2, "SCH_1", "", &stream), 0);
    ASSERT_EQ(Write(6, stream, "schema\n"), 0);
    ASSERT_EQ(Close(stream), 0);
    EXPECT_TRUE(Exists("schemas/sch_1"));
    ASSERT_EQ(OpenRead(6, 2, "SCH_1", 1, &stream), 0);
    EXPECT_EQ(Record(stream)->fileName,
              FoundAs(JoinPath({"schemas", "SCH_1"}), JoinPath({"schemas", "sch_1"})));
    ASSERT_EQ(Close(stream), 0);

    // Unset, empty, or too long for the joined name: the key alone.
    for (const char* value : {static_cast<const char*>(nullptr), "", "x"}) {
        // The value "x" in the list merely selects this long directory. Its 1020 characters, a
        // separator and the 4 of "here" make 1025, one more than the longest valid name.
        const std::string tooLong(1020, 'd');
        test_platform::SetEnv("P_SCHEMA",
                              value != nullptr && *value == 'x' ? tooLong.c_str() : value);
        ASSERT_EQ(OpenWrite(6, 2, "here", "", &stream), 0);
        EXPECT_STREQ(Record(stream)->fileName, "here");
        ASSERT_EQ(Close(stream, 2), 0);
    }
    // Falling back to the key alone does not bypass the check of the name: a leading space gives 1
    // for a schema file too.
    EXPECT_EQ(OpenWrite(6, 2, " bad", "", &stream), 1);
}

TEST_F(FilesTest, InvalidNamesAreRefused) {
    const std::string names[] = {" leading", "control\x01", "del\x7f", "high\xc3\xa8",
                                 std::string(1025, 'a')};
    // The message gives the size because some of these names hold bytes that do not print. The
    // names cover a leading space, a control character, 0x7F, bytes above ASCII, and a length of
    // 1025.
    for (const std::string& name : names) {
        int stream = 0;
        EXPECT_EQ(OpenWrite(4, 2, name, "", &stream), 1) << name.size();
        EXPECT_EQ(stream, -1);
        EXPECT_EQ(OpenRead(4, 2, name, 0, &stream), 1) << name.size();
    }
    // The exported functions are called directly here, so that the length can disagree with the
    // text. Both a negative length and one above 1024 are refused with 1. The zero in the flag
    // also serves as the header length for the writer.
    for (int length : {-1, 1025}) {
        const std::string key(1025, 'k');
        const int guise = 4;
        const int format = 2;
        const int flag = 0;
        int stream = 0;
        int status = -1;
        FFOPRD(&guise, &format, key.data(), &length, &flag, &stream, &status);
        EXPECT_EQ(status, 1);
        FFOPWR(&guise, &format, key.data(), &length, "", &flag, &stream, &status);
        EXPECT_EQ(status, 1);
    }
    EXPECT_EQ(ktwi::gSession.openCount, 0);
    EXPECT_TRUE(std::filesystem::is_empty("."));

    // The empty name passes this check, and opening it fails later for a reason of its own. The
    // '~' used below is 0x7E, the highest character accepted, so the two long names differ only in
    // length, 1024 against 1025.
    EXPECT_TRUE(ktwi::IsValidName(""));
    EXPECT_TRUE(ktwi::IsValidName(std::string(1024, '~').c_str()));
    EXPECT_FALSE(ktwi::IsValidName(std::string(1025, '~').c_str()));
}

TEST_F(FilesTest, ANullKeyIsTheEmptyName) {
    const int guise = 4;
    const int format = 2;
    const int length = 0;
    const int flag = 0;
    int stream = 0;
    int status = -1;
    // A null key with length 0 is treated like a name for which no file exists: 2 from the reader
    // and 3 from the writer, not the 1 of an invalid name.
    FFOPRD(&guise, &format, nullptr, &length, &flag, &stream, &status);
    EXPECT_EQ(status, 2);
    FFOPWR(&guise, &format, nullptr, &length, nullptr, &length, &stream, &status);
    EXPECT_EQ(status, 3);  // the empty name names no file
    EXPECT_EQ(stream, -1);
    EXPECT_TRUE(std::filesystem::is_empty("."));

    // A mesh key whose rewrite would be too long is looked for as given.
    const std::string mesh = std::string(1023, 'm') + ".";
    // The key has 1023 + 1 = 1024 characters, the longest that is valid. The expected status is
    // therefore 2, not found, and not 1.
    EXPECT_EQ(OpenRead(11, 2, mesh, 0, &stream), 2);
}

TEST_F(FilesTest, KeyEndsAtItsLengthOrAtAZeroByte) {
    int stream = -1;
    // The length covers 7 characters, but the name stops at the zero byte after "abc". Whichever
    // end comes first counts, and the second half of the test shows the other one, where the
    // length 3 cuts "xyzMORE" to "xyz".
    ASSERT_EQ(OpenWrite(4, 2, std::string("abc\0def", 7), "", &stream), 0);
    EXPECT_STREQ(Record(stream)->fileName, "abc");
    ASSERT_EQ(Close(stream), 0);

    const int guise = 4;
    const int format = 2;
    const int length = 3;
    const int headerLength = 0;
    int status = -1;
    FFOPWR(&guise, &format, "xyzMORE", &length, nullptr, &headerLength, &stream, &status);
    ASSERT_EQ(status, 0);
    EXPECT_STREQ(Record(stream)->fileName, "xyz");
    ASSERT_EQ(Close(stream), 0);
}

// ---- The open-file table ----------------------------------------------------

TEST_F(FilesTest, LowestFreeNumberIsReusedAndNewRecordsGoLast) {
    int s[3];
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(OpenWrite(4, 2, "f" + std::to_string(i), "", &s[i]), 0);
        EXPECT_EQ(s[i], i + 1);
    }
    ASSERT_EQ(Close(1), 0);
    int next = -1;
    ASSERT_EQ(OpenWrite(4, 2, "g", "", &next), 0);
    EXPECT_EQ(next, 1);
    // The number of a stream and its place in the list are separate things. Stream 1 was closed
    // and given out again, yet its new record stands behind 2 and 3. Closing 3 then takes a record
    // out of the middle and keeps the order of the others.
    EXPECT_EQ(OpenStreams(), (std::vector<int>{2, 3, 1}));
    ASSERT_EQ(Close(3), 0);
    EXPECT_EQ(OpenStreams(), (std::vector<int>{2, 1}));
    ASSERT_EQ(Close(2), 0);
    ASSERT_EQ(Close(1), 0);
    EXPECT_TRUE(OpenStreams().empty());
}

TEST_F(FilesTest, ThirtyThreeFilesAreRefusedBeforeAnythingIsCreated) {
    // The file exists, so that the reader's refusal further down can come only from the full
    // table. A missing file would give 2 instead of 10.
    WriteFile("present", "x");
    int stream = -1;
    for (int i = 0; i < 32; ++i) {
        ASSERT_EQ(OpenWrite(4, 2, "f" + std::to_string(i), "", &stream), 0);
    }
    int granted = 0;
    const auto wide = WideName(u"present");
    EXPECT_EQ(OpenWrite(4, 2, "refused", "", &stream), 10);
    EXPECT_EQ(stream, -1);
    EXPECT_EQ(OpenRead(4, 2, "present", 0, &stream), 10);
    EXPECT_EQ(OpenRollback(1, 10, &granted, &stream), 10);
    EXPECT_EQ(UCOPWR(4, 2, WideName(u"refused").data(), "", &stream), 10);
    EXPECT_EQ(UCOPRD(4, 2, wide.data(), 0, &stream), 10);
    EXPECT_FALSE(Exists("refused"));
    EXPECT_FALSE(Exists("rollback.001"));

    // Closes a stream from the middle of the range. With 1 to 16 and 18 to 32 still in use, the
    // one free number is 17, and the next open must find it.
    ASSERT_EQ(Close(17), 0);
    ASSERT_EQ(OpenRead(4, 2, "present", 0, &stream), 0);
    EXPECT_EQ(stream, 17);
}

TEST_F(FilesTest, OpenersOutsideASessionReport99) {
    ASSERT_EQ(Stop(), 0);
    WriteFile("present", "x");
    int stream = 0;
    int granted = 5;
    EXPECT_EQ(OpenWrite(4, 2, "new", "", &stream), 99);
    EXPECT_EQ(stream, -1);
    // Set back to 0, because the failed open before it already left -1 and the next check would
    // otherwise prove nothing.
    stream = 0;
    EXPECT_EQ(OpenRead(4, 2, "present", 0, &stream), 99);
    EXPECT_EQ(stream, -1);
    EXPECT_EQ(OpenRollback(1, 10, &granted, &stream), 99);
    EXPECT_EQ(granted, 5);
    EXPECT_FALSE(Exists("new"));
    std::string data;
    EXPECT_EQ(Write(4, 1, "x"), 99);
    EXPECT_EQ(Read(4, 1, 1, &data), 99);
    // Without a session the close gives 99, while a number that is not open inside a session gives
    // 14.
    EXPECT_EQ(Close(1), 99);
}

// ---- Rollback file ----------------------------------------------------------

// Only a regular file of that name, or none, is taken for the rollback file:
// anything else is refused at once, and left as it is.
TEST_F(FilesTest, RollbackFileIsARegularFileOrNone) {
    // One thing that may stand in the place of the rollback file: how to make it, how to tell that
    // the refused open left it alone, and the text expected after the name in the error message.
    struct Kind {
        const char* what;
        std::function<void()> make;
        std::function<bool()> intact;
        std::string reason;
    };
    namespace fs = std::filesystem;
    const char* const name = "rollback.001";
    std::vector<Kind> kinds = {
        {"a directory", [&] { fs::create_directory(name); }, [&] { return fs::is_directory(name); },
         ErrnoText(EISDIR)},
    };
#if !defined(_WIN32)
    // Both the link and its target are checked. An open that followed the link and truncated what
    // it found would leave the link whole but empty the file "kept".
    kinds.push_back({"a symbolic link to a file",
                     [&] {
                         WriteFile("kept", "kept data");
                         fs::create_symlink("kept", name);
                     },
                     [&] {
                         return fs::is_symlink(fs::symlink_status(name)) &&
                                ReadFile("kept") == "kept data";
                     },
                     "not a regular file"});
    // Here the danger is the reverse one: following the link to create the file would bring
    // "nothing" into being, so its absence is part of the check.
    kinds.push_back({"a symbolic link to nothing", [&] { fs::create_symlink("nothing", name); },
                     [&] { return fs::is_symlink(fs::symlink_status(name)) && !Exists("nothing"); },
                     "not a regular file"});
    // Opening a pipe just for reading or just for writing normally waits for the other end. A test
    // of the file's kind that came after such an open could hang here and not fail.
    kinds.push_back({"a pipe", [&] { ASSERT_EQ(mkfifo(name, 0600), 0); },
                     [&] { return fs::is_fifo(fs::symlink_status(name)); }, "not a regular file"});
#endif
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        kind.make();
        int granted = -7;
        int stream = -1;
        EXPECT_EQ(OpenRollback(1, 100, &granted, &stream), 10);
        EXPECT_EQ(stream, -1);
        EXPECT_EQ(ktwi::gSession.openCount, 0);
        EXPECT_TRUE(kind.intact());
        EXPECT_EQ(KTWI_LastFileError(), "FFOPRB 'rollback.001': " + kind.reason);
        // Clears the name for the next kind. remove_all takes the directory as well as links and
        // the pipe, and removing "kept" does no harm where it was not made.
        fs::remove_all(name);
        fs::remove("kept");
    }
}

TEST_F(FilesTest, RollbackFileIsWrittenPositionedAndReadBack) {
    WriteFile("rollback.001", "stale content");
    int stream = -1;
    int granted = 0;
    // The rollback opener accepts guise 1 alone. The refusal comes before the file is touched, and
    // the same stream variable is then used for the open that works.
    EXPECT_EQ(OpenRollback(2, 4096, &granted, &stream), 99);
    EXPECT_EQ(stream, -1);
    ASSERT_EQ(OpenRollback(1, 4096, &granted, &stream), 0);
    EXPECT_EQ(granted, 4096);
    EXPECT_EQ(ReadFile("rollback.001"), "");  // truncated, no header
    EXPECT_STREQ(Record(stream)->key, "rollback");

    ASSERT_EQ(Write(1, stream, "first"), 0);
    int position = -1;
    int status = -1;
    const int guise = 1;
    FFTELL(&guise, &stream, &position, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(position, 5);
    // The position told before this write was 5, the length of "first". These 7 bytes, the zero
    // included, lie at 5 to 11, so seeking back to 5 and asking for 100 returns exactly them.
    ASSERT_EQ(Write(1, stream, std::string("\0second", 7)), 0);
    // The seek is also what allows the change from writing to reading: on a C stream opened for
    // both, a read may not directly follow a write without a flush or a change of position.
    FFSEEK(&guise, &stream, &position, &status);
    ASSERT_EQ(status, 0);
    std::string back;
    ASSERT_EQ(Read(1, stream, 100, &back), 0);
    EXPECT_EQ(back, std::string("\0second", 7));
    const int start = 0;
    FFSEEK(&guise, &stream, &start, &status);
    ASSERT_EQ(Read(1, stream, 5, &back), 0);
    EXPECT_EQ(back, "first");
    const int negative = -1;
    FFSEEK(&guise, &stream, &negative, &status);
    EXPECT_EQ(status, 99);

    // Only guise 1, only on the rollback stream.
    const int snapshot = 2;
    FFSEEK(&snapshot, &stream, &start, &status);
    EXPECT_EQ(status, 99);
    FFTELL(&snapshot, &stream, &position, &status);
    EXPECT_EQ(status, 99);
    int other = -1;
    // A stream that is open and valid, but not the rollback file. It separates the check of the
    // kind of file from the check for an open stream, which number 30 covers below.
    ASSERT_EQ(OpenWrite(2, 1, "snap", "", &other), 0);
    FFSEEK(&guise, &other, &start, &status);
    EXPECT_EQ(status, 99);
    FFTELL(&guise, &other, &position, &status);
    EXPECT_EQ(status, 99);
    const int unknown = 30;
    FFTELL(&guise, &unknown, &position, &status);
    EXPECT_EQ(status, 99);

    ASSERT_EQ(Close(stream, 0), 0);  // the rollback file always goes
    EXPECT_FALSE(Exists("rollback.001"));
}

// ---- Transfer ---------------------------------------------------------------

TEST_F(FilesTest, TextReadsReturnOneLineAtMost) {
    // The first line is 101 bytes long with its line feed. A limit of 80 returns 80 characters,
    // and the next read goes on in the same line with the other 20 and the line feed. It does not
    // run on into "short", although there is room for it.
    const std::string hundred(100, 'h');
    WriteFile("lines", hundred + "\nshort\nlast");
    int stream = -1;
    ASSERT_EQ(OpenRead(4, 2, "lines", 0, &stream), 0);
    std::string got;
    ASSERT_EQ(Read(4, stream, 80, &got), 0);
    EXPECT_EQ(got, hundred.substr(0, 80));
    ASSERT_EQ(Read(4, stream, 80, &got), 0);
    EXPECT_EQ(got, hundred.substr(0, 20) + "\n");
    ASSERT_EQ(Read(4, stream, 80, &got), 0);
    EXPECT_EQ(got, "short\n");
    // A limit of 0 succeeds without consuming anything: the read after it still starts at the
    // beginning of "last".
    ASSERT_EQ(Read(4, stream, 0, &got), 0);
    EXPECT_EQ(got, "");
    ASSERT_EQ(Read(4, stream, 80, &got), 0);
    EXPECT_EQ(got, "last");
    EXPECT_EQ(Read(4, stream, 80, &got), 4);
    EXPECT_EQ(Read(4, stream, 1, &got), 4);
}

TEST_F(FilesTest, BinaryReadsReturnWhatIsLeft) {
    // Zero bytes make sure that the count comes from what was read and not from a search for the
    // end of a string.
    WriteFile("bytes", std::string(30, '\0'));
    int stream = -1;
    ASSERT_EQ(OpenRead(2, 1, "bytes", 0, &stream), 0);
    std::string got;
    ASSERT_EQ(Read(2, stream, 0, &got), 0);  // nothing asked, nothing read
    EXPECT_EQ(got, "");
    ASSERT_EQ(Read(2, stream, 100, &got), 0);
    EXPECT_EQ(got, std::string(30, '\0'));
    EXPECT_EQ(Read(2, stream, 100, &got), 4);
}

TEST_F(FilesTest, TransferChecksStreamGuiseAndAccess) {
    WriteFile("in", "data\n");
    int reader = -1;
    int writer = -1;
    ASSERT_EQ(OpenRead(4, 2, "in", 0, &reader), 0);
    ASSERT_EQ(OpenWrite(4, 2, "out", "", &writer), 0);
    std::string got;
    // Each of the next calls breaks one rule: the wrong direction, a guise other than the one the
    // file was opened with, a number that is not open, and a negative count. All give 99.
    EXPECT_EQ(Read(4, writer, 10, &got), 99);
    EXPECT_EQ(Read(2, reader, 10, &got), 99);
    EXPECT_EQ(Read(4, 9, 10, &got), 99);
    EXPECT_EQ(Read(4, reader, -1, &got), 99);
    EXPECT_EQ(Write(4, reader, "x"), 99);
    EXPECT_EQ(Write(2, writer, "x"), 99);
    EXPECT_EQ(Write(4, 9, "x"), 99);
    const int guise = 4;
    const int negative = -5;
    int status = -1;
    FFWRIT(&guise, &writer, &negative, "x", &status);
    EXPECT_EQ(status, 99);
    // No data for a count above 0, no buffer to read into.
    const int one = 1;
    const int none = 0;
    FFWRIT(&guise, &writer, &one, nullptr, &status);
    EXPECT_EQ(status, 99);
    // A null pointer is accepted when the count is 0, as no byte is taken from it. With a count of
    // 1 the same pointer was refused just above.
    FFWRIT(&guise, &writer, &none, nullptr, &status);
    EXPECT_EQ(status, 0);
    int count = -1;
    FFREAD(&guise, &reader, &one, nullptr, &count, &status);
    EXPECT_EQ(status, 99);
    EXPECT_EQ(count, 0);
    // None of the refused reads moved the position or closed the file, so the data is still
    // complete.
    EXPECT_EQ(Read(4, reader, 10, &got), 0);
    EXPECT_EQ(got, "data\n");
}

struct CloseCase {
    const char* what;
    int access;  // 1 read, 2 write, 3 rollback
    int action;
    bool deleted;
};

// A file goes at the close in two cases: it was written and the action is 2, or it is the rollback
// file, whatever the action. A file opened for reading stays even with action 2.
TEST_F(FilesTest, CloseDeletesOnlyWhatShouldGo) {
    const CloseCase cases[] = {
        {"written, action 2", 2, 2, true},  {"written, action 1", 2, 1, false},
        {"written, action 0", 2, 0, false}, {"read, action 2", 1, 2, false},
        {"rollback, action 0", 3, 0, true},
    };
    for (const CloseCase& c : cases) {
        int stream = -1;
        int granted = 0;
        std::string name = "file";
        if (c.access == 1) {
            WriteFile(name, "x");
            ASSERT_EQ(OpenRead(4, 2, name, 0, &stream), 0);
        } else if (c.access == 2) {
            ASSERT_EQ(OpenWrite(4, 2, name, "", &stream), 0);
        } else {
            name = "rollback.001";
            ASSERT_EQ(OpenRollback(1, 1, &granted, &stream), 0);
        }
        ASSERT_EQ(Close(stream, c.action), 0) << c.what;
        EXPECT_EQ(Exists(name), !c.deleted) << c.what;
        EXPECT_EQ(Close(stream, c.action), 14) << c.what;  // gone
        // The cases share a name, so what one of them kept has to go before the next. Removing a
        // name that no longer exists is not an error here.
        std::filesystem::remove(name);
    }
    // Stream numbers run from 1 to 32, and these are the two values just outside that range.
    EXPECT_EQ(Close(0), 14);
    EXPECT_EQ(Close(33), 14);
}

// ---- Wide names -------------------------------------------------------------

TEST_F(FilesTest, WideNamedFileWithNonAsciiCharacters) {
    // The name mixes characters that take 1, 2, 3 and 4 bytes in UTF-8. The last one lies outside
    // the 16-bit range and reaches the library as a surrogate pair, which must be joined into one
    // character.
    const std::u16string text = u"Mod\u00e8le \u65e5\u672c \U0001F600.x_t";
    const std::string utf8 = "Mod\xc3\xa8le \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80.x_t";
    const auto name = WideName(text);
    // This is the text the header and the record carry in place of a wide name. A real file of
    // that name shows whether a call works on the record's text by mistake, and it must still hold
    // "decoy" after the discarding close.
    WriteFile("unicode filename", "decoy");

    int stream = -1;
    ASSERT_EQ(UCOPWR(4, 2, name.data(), "NAME=model;", &stream), 0);
    ASSERT_EQ(Write(4, stream, "wide data\n"), 0);
    ASSERT_EQ(Close(stream, 1), 0);
    ASSERT_TRUE(Exists(utf8));
    EXPECT_EQ(ReadFile(utf8), ExpectedHeader("text", "transmit", "unicode filename",
                                             "unicode filename", "NAME=model;\n") +
                                  "wide data\n");

    ASSERT_EQ(UCOPRD(4, 2, name.data(), 1, &stream), 0);
    std::string got;
    ASSERT_EQ(Read(4, stream, 100, &got), 0);
    EXPECT_EQ(got, "wide data\n");
    ASSERT_EQ(Close(stream, 2), 0);  // read: kept
    EXPECT_TRUE(Exists(utf8));

    // Deleting on close reaches the file written, not one named after the
    // record, and leaves the file it would have replaced.
    ASSERT_EQ(UCOPWR(4, 1, name.data(), nullptr, &stream), 0);
    ASSERT_EQ(Write(4, stream, "discarded"), 0);
    ASSERT_EQ(Close(stream, 2), 0);
    EXPECT_EQ(ReadFile(utf8), ExpectedHeader("text", "transmit", "unicode filename",
                                             "unicode filename", "NAME=model;\n") +
                                  "wide data\n");
    EXPECT_EQ(ReadFile("unicode filename"), "decoy");
    // With the earlier file gone, the same discarding close is tried where there is nothing to
    // keep. Afterwards the name must not exist, and the listing must show no other leftover.
    std::filesystem::remove(FsPath(utf8));
    ASSERT_EQ(UCOPWR(4, 3, name.data(), nullptr, &stream), 0);
    ASSERT_EQ(Close(stream, 2), 0);
    EXPECT_FALSE(Exists(utf8));
    EXPECT_EQ(DirectoryListing(), (std::vector<std::string>{"unicode filename"}));

    ASSERT_EQ(UCOPWR(10, 2, WideName(u"r\u00e9port.xml").data(), "X=1;", &stream), 0);
    ASSERT_EQ(Close(stream), 0);
    EXPECT_EQ(ReadFile("r\xc3\xa9port.xml"), "<?xml version=\"1.0\" ?>");
}

TEST_F(FilesTest, InvalidOrMissingWideNamesOpenNothing) {
    // A high surrogate with nothing after it has no UTF-8 form. The writer reports 10 for such a
    // name and the reader 2, the same status the reader gives for a null or an absent name.
    std::u16string lone = u"bad";
    lone += char16_t(0xD800);
    const auto invalid = WideName(lone);
    int stream = 0;
    EXPECT_EQ(UCOPWR(4, 2, invalid.data(), "", &stream), 10);
    EXPECT_EQ(stream, -1);
    EXPECT_EQ(UCOPRD(4, 2, invalid.data(), 0, &stream), 2);
    EXPECT_EQ(UCOPRD(4, 2, nullptr, 0, &stream), 2);
    EXPECT_EQ(UCOPRD(4, 2, WideName(u"absent").data(), 0, &stream), 2);
    EXPECT_EQ(UCOPWR(4, 2, WideName(u"no/such/dir").data(), "", &stream), 10);
    EXPECT_EQ(ktwi::gSession.openCount, 0);
    EXPECT_TRUE(std::filesystem::is_empty("."));
}

// ---- Failures of the OS ------------------------------------------------------

std::size_t FailingWrite(const void*, std::size_t, std::size_t count, std::FILE*) {
    // Reports one item fewer than asked without writing anything, like a disk that fills up. The
    // test for 0 keeps the unsigned subtraction from wrapping round to a huge count.
    return count > 0 ? count - 1 : 0;
}
std::size_t FailingRead(void*, std::size_t, std::size_t, std::FILE*) {
    // Nothing is read and the real stream is not touched, so its end-of-file mark stays unset. The
    // library must see from this that the read failed and that the file has not simply ended.
    return 0;
}
char* FailingLine(char*, int, std::FILE*) {
    return nullptr;
}
int ErrorFlag(std::FILE*) {
    return 1;
}
int FailingFlush(std::FILE*) {
    return EOF;
}
int FailingSeek(std::FILE*, long, int) {
    return -1;
}
long FailingTell(std::FILE*) {
    return -1;
}
int FailingClose(std::FILE* stream) {
    std::fclose(stream);  // the stream is gone, as after a real failed close
    return EOF;
}
int FailingRemove(ktwi::platform::FileHandle, const ktwi::platform::NativeChar*) {
    // Leaves the file where it is, so the tests can tell a deletion that was reported as failed
    // from one that took place.
    return -1;
}

// Each allocation of a call that opens a file fails in turn: the call reports
// a no-memory status (10, or 99 for the text buffer) and leaves no file
// behind, until it works.
TEST_F(FilesTest, NoMemoryWhileOpeningLeavesNothing) {
    WriteFile("present", "x");
    const auto wideNew = WideName(u"wide\u00e9");
    const auto widePresent = WideName(u"present");
    struct Opener {
        const char* what;
        std::function<int(int*)> open;
        const char* created;  // the file a working call makes
    };
    const Opener openers[] = {
        {"FFOPWR", [](int* s) { return OpenWrite(4, 2, "created", "", s); }, "created"},
        {"FFOPWR journal", [](int* s) { return OpenWrite(3, 2, "journal", "", s); }, "journal"},
        {"FFOPRD", [](int* s) { return OpenRead(4, 2, "present", 0, s); }, nullptr},
        {"FFOPRB",
         [](int* s) {
             int granted = 0;
             return OpenRollback(1, 8, &granted, s);
         },
         "rollback.001"},
        {"UCOPWR", [&](int* s) { return UCOPWR(2, 1, wideNew.data(), "", s); }, "wide\xc3\xa9"},
        {"UCOPRD", [&](int* s) { return UCOPRD(4, 2, widePresent.data(), 0, s); }, nullptr},
    };
    for (const Opener& o : openers) {
        int status = -1;
        // Moves the failure along by one allocation per round, counted from 0, until a round
        // succeeds. The limit of 20 ends the loop if that does not happen, and the status check
        // after it then fails.
        for (long n = 0; n < 20; ++n) {
            FailAllocation(n);
            int stream = 0;
            status = o.open(&stream);
            // Switched off before anything is checked, so that a failure still waiting cannot hit
            // the close or the checks themselves.
            FailNoAllocation();
            if (status == 0) {
                // Success with the very first allocation set to fail would mean that the opener
                // makes no allocation the hook can see, and the test would have shown nothing.
                EXPECT_GT(n, 0) << o.what;
                ASSERT_EQ(Close(stream, 2), 0) << o.what;
                break;
            }
            EXPECT_TRUE(status == 10 || status == 99) << o.what << " allocation " << n;
            EXPECT_EQ(stream, -1) << o.what;
            EXPECT_EQ(ktwi::gSession.openCount, 0) << o.what;
            EXPECT_EQ(DirectoryListing(), (std::vector<std::string>{"present"}))
                << o.what << " allocation " << n;
        }
        EXPECT_EQ(status, 0) << o.what;
        if (o.created != nullptr) {
            std::filesystem::remove(FsPath(o.created));
        }
    }
    // An open file count of 0 does not prove that the numbers came back. A slot that is not 0
    // would be a number still taken by one of the failed opens.
    for (int slot : ktwi::gSession.streamNumbers) {
        EXPECT_EQ(slot, 0);
    }
}

TEST_F(FilesTest, NoMemoryForTheTextBuffer) {
    // The buffer for the header is the last allocation of each opener that
    // finds no buffer.
    int stream = 0;
    // Makes the next run of the given call fail at its last allocation. It runs the call once to
    // count them: with 4 allocations it sets number 3 to fail, counting from 0. The buffer is
    // released before the count and again after it, because a run that still finds a buffer would
    // make fewer allocations.
    auto lastAllocation = [&stream](const std::function<int()>& open) {
        ktwi::ReleaseTextBuffer();
        const long n = AllocationsOf([&] { EXPECT_EQ(open(), 0); });
        Close(stream, 2);
        ktwi::ReleaseTextBuffer();
        FailAllocation(n - 1);
    };
    const auto wide = WideName(u"wide");
    auto save = [&] { return OpenWrite(4, 2, "header", "", &stream); };
    auto saveWide = [&] { return UCOPWR(4, 2, wide.data(), "", &stream); };
    lastAllocation(save);
    // The status is 99 and not 10, which shows that the failure came from the buffer, after the
    // file itself had been opened.
    EXPECT_EQ(save(), 99);
    EXPECT_EQ(stream, -1);
    EXPECT_EQ(ktwi::gSession.openCount, 0);  // closed and taken out again
    lastAllocation(saveWide);
    EXPECT_EQ(saveWide(), 99);
    EXPECT_EQ(ktwi::gSession.openCount, 0);
    EXPECT_TRUE(std::filesystem::is_empty("."));  // neither file was left

    WriteFile("in", "line one\nline two\n");
    const auto wideIn = WideName(u"in");
    auto load = [&] { return OpenRead(4, 2, "in", 1, &stream); };
    auto loadWide = [&] { return UCOPRD(4, 2, wideIn.data(), 1, &stream); };
    lastAllocation(load);
    EXPECT_EQ(load(), 99);
    EXPECT_EQ(ktwi::gSession.openCount, 0);
    lastAllocation(loadWide);
    EXPECT_EQ(loadWide(), 99);
    EXPECT_EQ(ktwi::gSession.openCount, 0);

    int reader = -1;
    int writer = -1;
    ASSERT_EQ(OpenRead(4, 2, "in", 0, &reader), 0);
    ASSERT_EQ(OpenWrite(4, 2, "out", "", &writer), 0);
    const std::string big(5000, 'b');  // more than the buffer holds so far
    FailAllocation(0);
    EXPECT_EQ(Write(4, writer, big), 0);  // writes need no buffer
    std::string got;
    // Set once more for the read. The limit of 6000 is what makes the text buffer grow, and the
    // smaller read that follows gets the first line complete, so the failed call lost no data.
    FailAllocation(0);  // the read-ahead of the text file
    EXPECT_EQ(Read(4, reader, 6000, &got), 99);
    // The files stay usable.
    EXPECT_EQ(Read(4, reader, 100, &got), 0);
    EXPECT_EQ(got, "line one\n");
    EXPECT_EQ(Write(4, writer, big), 0);
}

TEST_F(FilesTest, HeaderWriteFailuresCloseTheFile) {
    struct Failure {
        const char* what;
        // A plain function pointer is enough because these lambdas capture nothing. Each is run
        // just before its opens, and the calls are reset at the end of the round so that one
        // failure does not reach into the next.
        void (*inject)();
        int guise;
    };
    const Failure failures[] = {
        {"header write", [] { SetOsCall(&OsCalls::write, &FailingWrite); }, 4},
        {"header flush", [] { SetOsCall(&OsCalls::flush, &FailingFlush); }, 4},
        {"journal header", [] { SetOsCall(&OsCalls::flush, &FailingFlush); }, 3},
        {"XML declaration", [] { SetOsCall(&OsCalls::write, &FailingWrite); }, 10},
    };
    for (const Failure& f : failures) {
        f.inject();
        int stream = 0;
        EXPECT_EQ(OpenWrite(f.guise, 2, "h", "A=1;", &stream), 12) << f.what;
        EXPECT_EQ(stream, -1);
        // The same failure has to be handled in the wide opener. Here both openers give the same
        // status, 12, unlike the failures to create the file.
        EXPECT_EQ(UCOPWR(f.guise, 2, WideName(u"w").data(), "A=1;", &stream), 12) << f.what;
        EXPECT_EQ(ktwi::gSession.openCount, 0) << f.what;
        // No file with no stream number to delete it.
        EXPECT_TRUE(std::filesystem::is_empty(".")) << f.what;
        ResetOsCalls();
    }
    int stream = -1;
    EXPECT_EQ(OpenWrite(4, 2, "h", "", &stream), 0);
    EXPECT_EQ(stream, 1);  // no number was lost
}

TEST_F(FilesTest, WriteFailures) {
    int binary = -1;
    int text = -1;
    int journal = -1;
    ASSERT_EQ(OpenWrite(2, 1, "bin", "", &binary), 0);
    ASSERT_EQ(OpenWrite(4, 2, "txt", "", &text), 0);
    ASSERT_EQ(OpenWrite(3, 2, "jnl", "", &journal), 0);
    int other = -1;
    ASSERT_EQ(OpenWrite(2, 1, "other", "", &other), 0);
    SetOsCall(&OsCalls::write, &FailingWrite);
    EXPECT_EQ(Write(2, binary, "bytes"), 12);
    EXPECT_EQ(Write(4, text, "line\n"), 12);
    ResetOsCalls();
    // From here only the flush fails. A journal entry is flushed as part of its write and so
    // reports 12, while the snapshot's bytes stay in the stream's buffer and the write succeeds.
    SetOsCall(&OsCalls::flush, &FailingFlush);
    EXPECT_EQ(Write(3, journal, "entry\n"), 12);
    EXPECT_EQ(Write(2, other, "bytes"), 0);  // not flushed: not affected
    EXPECT_EQ(ktwi::gSession.openCount, 4);  // failed writes leave files open
}

TEST_F(FilesTest, ReadErrors) {
    WriteFile("in", ExpectedHeader("text", "transmit", "in", "in", "") + "data\n");
    int text = -1;
    int binary = -1;
    ASSERT_EQ(OpenRead(4, 2, "in", 0, &text), 0);
    // The same file is opened a second time as binary, so that both ways of reading are covered.
    // The calls are replaced after these opens, which therefore succeed.
    ASSERT_EQ(OpenRead(4, 1, "in", 0, &binary), 0);
    SetOsCall(&OsCalls::read, &FailingRead);
    SetOsCall(&OsCalls::readLine, &FailingLine);
    std::string got;
    EXPECT_EQ(Read(4, binary, 10, &got), 13);
    EXPECT_EQ(Read(4, text, 10, &got), 13);
    // A limit of one character is tried as well, since it must report the error in the same way as
    // a longer read.
    EXPECT_EQ(Read(4, text, 1, &got), 13);
    int stream = 0;
    // With the header flag set, the error already appears during the skip inside the open. The
    // count below stays at 2, so the two failed opens closed their files again.
    EXPECT_EQ(OpenRead(4, 2, "in", 1, &stream), 13);
    EXPECT_EQ(UCOPRD(4, 2, WideName(u"in").data(), 1, &stream), 13);
    EXPECT_EQ(ktwi::gSession.openCount, 2);

    // An error flag wins over the end of the file.
    ResetOsCalls();
    const int guise = 4;
    int count = 0;
    int status = 0;
    char buffer[8192];
    const int max = sizeof buffer;
    // The buffer is larger than the whole file, so this read reaches the end and still gives 0. A
    // further read would give 4, and the error flag set next must turn that into 13.
    FFREAD(&guise, &binary, &max, buffer, &count, &status);
    ASSERT_EQ(status, 0);
    SetOsCall(&OsCalls::hasError, &ErrorFlag);
    EXPECT_EQ(Read(4, binary, 10, &got), 13);
}

TEST_F(FilesTest, CreateFailures) {
    using ktwi::platform::FileIdentity;
    using ktwi::platform::HoldResult;
    using ktwi::platform::NativeChar;
    // Both ways of getting a file to write are made to fail, so that no opener can get through by
    // the other one. The plus sign turns each lambda into the plain function pointer that the call
    // table holds.
    SetOsCall(
        &OsCalls::createNew, +[](const NativeChar*, const char*, bool, std::FILE**, FileIdentity*) {
            return HoldResult::kFailed;
        });
    SetOsCall(
        &OsCalls::holdInPlace,
        +[](const NativeChar*, std::FILE**, FileIdentity*) { return HoldResult::kFailed; });
    int stream = 0;
    int granted = 0;
    EXPECT_EQ(OpenWrite(4, 2, "x", "", &stream), 3);
    EXPECT_EQ(OpenRollback(1, 8, &granted, &stream), 10);
    EXPECT_EQ(UCOPWR(4, 2, WideName(u"x").data(), "", &stream), 10);
    EXPECT_EQ(ktwi::gSession.openCount, 0);
}

TEST_F(FilesTest, FailedCloseStillFreesTheRecord) {
    int first = -1;
    ASSERT_EQ(OpenWrite(4, 2, "a", "", &first), 0);
    int second = -1;
    ASSERT_EQ(OpenWrite(4, 2, "b", "", &second), 0);
    SetOsCall(&OsCalls::close, &FailingClose);
    // The status reports the failed close, but the work goes on: the file is discarded and its
    // record and number are released. Stopping at the error would leave a record that points to a
    // stream already gone.
    EXPECT_EQ(Close(first, 2), 14);
    // Deleted all the same: only b's staging file is there.
    ASSERT_EQ(DirectoryListing().size(), 1u);
    EXPECT_EQ(DirectoryListing()[0].rfind("b.~ktwi", 0), 0u);
    SetOsCall<int (*)(std::FILE*)>(&OsCalls::close, nullptr);
    EXPECT_EQ(OpenStreams(), (std::vector<int>{2}));
    int again = -1;
    // The freed number 1 is given out again, and its record goes behind stream 2. If the old
    // record had stayed in the list, a lookup of number 1 would find "a" before "c".
    ASSERT_EQ(OpenWrite(4, 2, "c", "", &again), 0);
    EXPECT_EQ(again, first);
    EXPECT_STREQ(Record(again)->fileName, "c");  // no stale record answers first
    EXPECT_EQ(OpenStreams(), (std::vector<int>{2, 1}));
}

TEST_F(FilesTest, FailedDeletionIsReported) {
    int stream = -1;
    int granted = 0;
    ASSERT_EQ(OpenRollback(1, 8, &granted, &stream), 0);
    SetOsCall(&OsCalls::removeFile, &FailingRemove);
    EXPECT_EQ(Close(stream), 14);
    EXPECT_TRUE(Exists("rollback.001"));
    // A deletion that fails does not keep the stream open either. The caller gets 14 and has no
    // stream left to close a second time.
    EXPECT_EQ(ktwi::gSession.openCount, 0);

    std::filesystem::remove("rollback.001");
    ASSERT_EQ(UCOPWR(4, 2, WideName(u"w\u00e9").data(), "", &stream), 0);
    SetOsCall(&OsCalls::removeFile, &FailingRemove);
    EXPECT_EQ(Close(stream, 2), 14);
    // The staging file stays; the name asked for was never made.
    ASSERT_EQ(DirectoryListing().size(), 1u);
    EXPECT_EQ(DirectoryListing()[0].rfind("w\xc3\xa9.~ktwi", 0), 0u);
    EXPECT_EQ(ktwi::gSession.openCount, 0);
}

TEST_F(FilesTest, SeekAndTellFailures) {
    int stream = -1;
    int granted = 0;
    ASSERT_EQ(OpenRollback(1, 8, &granted, &stream), 0);
    SetOsCall(&OsCalls::seek, &FailingSeek);
    SetOsCall(&OsCalls::tell, &FailingTell);
    const int guise = 1;
    const int position = 0;
    int status = -1;
    FFSEEK(&guise, &stream, &position, &status);
    EXPECT_EQ(status, 99);
    // Set to 0 so that the -1 checked below must come from the failed call and not from the
    // variable's first value.
    int told = 0;
    FFTELL(&guise, &stream, &told, &status);
    EXPECT_EQ(status, 99);
    EXPECT_EQ(told, -1);
}

// A save and a load with every allocation failing in turn: each step either
// works or reports its no-memory status, and nothing is left behind.
TEST_F(FilesTest, EveryAllocationFailureIsReportedWithoutLeaks) {
    WriteFile("load", ExpectedHeader("text", "transmit", "load", "load", "") + "payload\n");
    const auto wide = WideName(u"wide\u00e9");
    bool completed = false;
    // Each round lets the failure come one allocation later, so it passes through the write, the
    // read and the wide write in turn. The loop ends with the first round in which no step failed.
    for (long n = 0; !completed && n < 100; ++n) {
        // A fresh session for each round. With the session stopped, no memory may still be in use,
        // which shows that the failure of the round before leaked nothing. The failure is set
        // after the start, so it cannot hit the start itself.
        ASSERT_EQ(Stop(), 0);
        ASSERT_EQ(Heap().live, 0) << n;
        ASSERT_EQ(Start(), 0);
        FailAllocation(n);
        int stream = -1;
        int status = OpenWrite(4, 2, "save", "A=1;B=2;", &stream);
        ASSERT_TRUE(status == 0 || status == 10 || status == 99) << n << " " << status;
        if (status == 0) {
            status = Write(4, stream, std::string(3000, 's') + "\n");
            ASSERT_TRUE(status == 0 || status == 99) << n;
            // Closed whether or not the write succeeded, because a failed write leaves the file
            // open. Action 2 discards it, and the next round begins without the file.
            ASSERT_EQ(Close(stream, 2), 0);
        }
        // A later step runs only if all the earlier ones gave 0. A round that met its failure
        // skips the rest and goes straight to the check that no file is open.
        if (status == 0) {
            status = OpenRead(4, 2, "load", 1, &stream);
            ASSERT_TRUE(status == 0 || status == 10 || status == 99) << n;
        }
        if (status == 0) {
            std::string got;
            status = Read(4, stream, 4000, &got);
            ASSERT_TRUE(status == 0 || status == 99) << n;
            ASSERT_EQ(Close(stream), 0);
        }
        if (status == 0) {
            status = UCOPWR(2, 1, wide.data(), "C=3;", &stream);
            ASSERT_TRUE(status == 0 || status == 10 || status == 99) << n;
            if (status == 0) {
                ASSERT_EQ(Close(stream, 2), 0);
            }
        }
        EXPECT_EQ(ktwi::gSession.openCount, 0) << n;
        // The status is still 0 here only if every step of the round was run and succeeded.
        completed = status == 0;
    }
    EXPECT_TRUE(completed);
}

}  // namespace
}  // namespace service_test
