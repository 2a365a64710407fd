// The corpus diff's pieces on their own: manifests, the pairing of two
// sides in path order, the shard of a key, markup escaping, the reader of
// summaries, and the checks of a pair's record.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "corpus/corpus_listing.h"
#include "corpus/corpus_results.h"
#include "corpus/manifest.h"
#include "corpus/markup.h"
#include "corpus/summary_reader.h"
#include "json_writer.h"

namespace {

namespace fs = std::filesystem;
using pmi_tool::JsonDocument;

// Read sizes for the piecewise readers. At 1, 2 or 3 bytes a read can end inside a byte order
// mark, between a carriage return and its line feed, or after a backslash; 65536 takes any text of
// these tables in one read, the longest being 32770 bytes.
constexpr std::size_t kPieces[] = {1, 2, 3, 7, 64, 65536};

// A case passes in one of two ways: error is "" and paths must match, or error is the whole
// message and paths is left empty, since the test does not look at it then.
struct ManifestCase {
    const char* name;
    std::string text;
    std::vector<std::string> paths;
    const char* error;  // "" when read
};

// The row with a zero byte passes its length, 11, because a std::string made from the bare literal
// would stop at the zero. Literals are split after a hex escape where the next letter would be
// read as another hex digit, as in "\xBF" before "a". The limit counts the path alone: 32768 bytes
// followed by "\r\n" are read, 32769 are refused. The message spells the limit out, so a changed
// kMaxManifestLine needs a changed row.
const ManifestCase kManifestCases[] = {
    {"LinesOfPaths", "a.json\nsub/b.xmt_txt\n", {"a.json", "sub/b.xmt_txt"}, ""},
    {"LastLineWithoutLineFeed", "a.json\nb.json", {"a.json", "b.json"}, ""},
    {"WindowsLineEnds", "a.json\r\nb.json\r\n", {"a.json", "b.json"}, ""},
    {"BlankLinesPassedOver", "\n\na.json\n\r\n\nb.json\n\n", {"a.json", "b.json"}, ""},
    {"SpacesArePartOfThePath", " a b.json \n", {" a b.json "}, ""},
    {"ByteOrderMarkPassedOver",
     "\xEF\xBB\xBF"
     "a.json\n",
     {"a.json"},
     ""},
    {"ByteOrderMarkOnlyAtTheStart",
     "a\n\xEF\xBB\xBF"
     "b\n",
     {"a",
      "\xEF\xBB\xBF"
      "b"},
     ""},
    {"PartOfAMarkIsText",
     "\xEF\xBB"
     "x\n",
     {"\xEF\xBB"
      "x"},
     ""},
    {"Empty", "", {}, ""},
    {"ZeroByte", std::string("a.json\nb\0c\n", 11), {}, "line 2: a zero byte (not a text file)"},
    {"LineTooLong",
     std::string(pmi_tool::kMaxManifestLine + 1, 'x'),
     {},
     "line 1: longer than 32768 bytes"},
    {"LongestLine",
     std::string(pmi_tool::kMaxManifestLine, 'x') + "\r\n",
     {std::string(pmi_tool::kMaxManifestLine, 'x')},
     ""},
};

class ManifestTest : public ::testing::TestWithParam<ManifestCase> {};

TEST_P(ManifestTest, ReadsTheSameInPiecesOfEverySize) {
    const ManifestCase& c = GetParam();
    for (const std::size_t piece : kPieces) {
        std::vector<std::string> paths;
        std::string error;
        // The source is built anew for each piece size, so every round reads from the first byte,
        // and paths and error start empty so that nothing is carried over from the round before.
        const bool read = pmi_tool::ReadManifest(pmi_tool::TextSource(c.text), piece, paths, error);
        // Reading must succeed exactly when the case expects no error; a refusal with an empty
        // message fails here too.
        EXPECT_EQ(read, std::string(c.error).empty()) << "pieces of " << piece << ": " << error;
        EXPECT_EQ(error, c.error) << "pieces of " << piece;
        if (read) {
            EXPECT_EQ(paths, c.paths) << "pieces of " << piece;
        }
    }
}

// The lambda makes the case's name part of the test's name, so names must be unique within the
// table and hold only letters, digits and underscores. The instantiated suite is called
// Texts/ManifestTest, which keeps it apart from the plain TEST of ManifestTest below.
INSTANTIATE_TEST_SUITE_P(Texts, ManifestTest, ::testing::ValuesIn(kManifestCases),
                         [](const ::testing::TestParamInfo<ManifestCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ManifestTest, NamesTheFileAndTheReasonItCannotBeOpened) {
    std::vector<std::string> paths;
    std::string error;
    // The name is relative, so the working directory of the test must not hold such a file. The
    // end of the message is the system's text for a missing file.
    EXPECT_FALSE(pmi_tool::ReadManifestFile("no_such_manifest.txt", paths, error));
    EXPECT_EQ(error, "no_such_manifest.txt: cannot open the manifest: No such file or directory");
}

// A scratch directory per test, with empty files at the given paths
// (listing does not open them).
class CorpusPairsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The running test's name is part of the path, so two tests of this fixture can run side
        // by side without sharing files.
        dir_ = fs::temp_directory_path() /
               ("pmi_tool_corpus_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what a run that ended before TearDown may have left, which would otherwise show
        // up as extra pairs. The directory is not created here; Files does that along with the
        // folders it needs.
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    void Files(const std::string& side, std::initializer_list<const char*> names) {
        for (const char* name : names) {
            const fs::path path = dir_ / side / name;
            // Names may hold folders: side "old" with "a/b.json" needs old/a first, since opening
            // a stream for writing creates the file but no folder.
            fs::create_directories(path.parent_path());
            // The temporary stream closes at the end of the statement, so the file is on disk
            // before anything lists the side.
            std::ofstream(path) << "{}";
        }
    }
    std::string Side(const std::string& side) const { return (dir_ / side).string(); }

    // The pairs as "index path: old | new".
    std::vector<std::string> Pairs(const std::string& oldSide, const std::string& newSide) {
        std::string error;
        auto a = pmi_tool::OpenCorpusSide(oldSide, error);
        // NEW is opened only once OLD has been, so error still tells of the side that failed
        // first.
        auto b = a ? pmi_tool::OpenCorpusSide(newSide, error) : nullptr;
        // A fatal assertion cannot be used in a function that returns a value. The failure is
        // recorded here and an empty list returned below, which then differs from the pairs the
        // caller expects.
        EXPECT_TRUE(b) << error;
        std::vector<std::string> out;
        if (!b) {
            return out;
        }
        pmi_tool::CorpusPairs pairs(std::move(a), std::move(b));
        // One job is refilled by each Next until it returns false. A file missing on one side
        // gives an empty name there, as in "5 d: d.xmt_bin | ", and a job with a failure gets "
        // failed" at its end, so it cannot match an expected line.
        for (pmi_tool::PairJob job; pairs.Next(job);) {
            out.push_back(std::to_string(job.index) + " " + job.path + ": " + job.oldName + " | " +
                          job.newName + (job.failure.empty() ? "" : " failed"));
        }
        return out;
    }

    fs::path dir_;
};

TEST_F(CorpusPairsTest, PairsByRelativePathAndStemInPathOrder) {
    // notes.txt has no line in the expected list: a file that is neither a report nor a part is
    // passed over, and takes no index.
    Files("old", {"a.json", "a/b.json", "a-b.json", "c.xmt_txt", "d.json", "d.xmt_bin", "e.json",
                  "gone/x.json", "notes.txt", "z.json"});
    Files("new", {"a.json", "a/b.xmt_txt", "a-b.json", "c.json", "d.xmt_txt", "e.json", "e.xmt_txt",
                  "new/y.json", "z.xmt_bin"});
    // For key d, OLD has d.json and d.xmt_bin and NEW only d.xmt_txt. No names are equal, so the
    // first of OLD takes the one file of NEW and d.xmt_bin is left alone. For key e the two e.json
    // go together first, which leaves e.xmt_txt alone on NEW. The index counts pairs, not keys, so
    // d and e use two each.
    const std::vector<std::string> expected = {
        // A file's key before the keys below the folder of the same name;
        // a folder "a" before the key "a-b" ("/" first).
        "0 a: a.json | a.json",
        "1 a/b: a/b.json | a/b.xmt_txt",
        "2 a-b: a-b.json | a-b.json",
        "3 c: c.xmt_txt | c.json",
        // Reports first, then text parts, then binary parts.
        "4 d: d.json | d.xmt_txt",
        "5 d: d.xmt_bin | ",
        // The same name first; what is left is only on its side.
        "6 e: e.json | e.json",
        "7 e:  | e.xmt_txt",
        "8 gone/x: gone/x.json | ",
        "9 new/y:  | new/y.json",
        "10 z: z.json | z.xmt_bin",
    };
    EXPECT_EQ(Pairs(Side("old"), Side("new")), expected);
}

TEST_F(CorpusPairsTest, AManifestPairsAsTheDirectoryItLists) {
    // Four pairs come of these: a and sub/b on both sides, sub/c only in OLD and sub/d only in
    // NEW. The manifests below must give the same four, with the same indexes and names.
    Files("old", {"a.json", "sub/b.json", "sub/c.xmt_txt"});
    Files("new", {"a.json", "sub/b.xmt_bin", "sub/d.json"});
    // Listed out of order, twice, with "./" and through "..".
    std::ofstream(dir_ / "old" / "list.txt")
        << "sub/c.xmt_txt\n./a.json\nsub/../sub/b.json\na.json\n";
    std::ofstream(dir_ / "new.txt")
        << (dir_ / "new" / "sub" / "d.json").string() << "\nnew/a.json\n"
        << "new/sub/b.xmt_bin\n";
    // list.txt already lies in the OLD folder at this point. It is passed over like notes.txt in
    // the test above, or the directory would give a pair that the manifest does not.
    const std::vector<std::string> fromDirectories = Pairs(Side("old"), Side("new"));
    // The manifest of NEW lies beside the folder: its paths are "new/...".
    fs::rename(dir_ / "new.txt", dir_ / "new" / "list.txt");
    // Opening the stream again replaces the file's text. One line is an absolute path and the
    // others are relative to the manifest's own folder; both must come out as paths relative to
    // that folder, such as sub/d.json.
    std::ofstream(dir_ / "new" / "list.txt")
        << (dir_ / "new" / "sub" / "d.json").string() << "\na.json\nsub/b.xmt_bin\n";
    EXPECT_EQ(Pairs(Side("old/list.txt"), Side("new/list.txt")), fromDirectories);
    // The two sides are opened independently, so a directory can be compared with a manifest.
    EXPECT_EQ(Pairs(Side("old"), Side("new/list.txt")), fromDirectories);
}

TEST(KeyOrderTest, ComparesComponentByComponent) {
    EXPECT_TRUE(pmi_tool::KeyBefore("a", "a/b"));
    // Comparing whole strings byte by byte would give the opposite, as "-" (0x2D) comes before "/"
    // (0x2F). By components "a" is compared with "a-b" first, and the shorter one wins.
    EXPECT_TRUE(pmi_tool::KeyBefore("a/b", "a-b"));
    // A slash at the end makes an empty last component. It comes before any component with text,
    // and after the key that has no further component at all, as the next line shows.
    EXPECT_TRUE(pmi_tool::KeyBefore("a/", "a/b"));
    EXPECT_TRUE(pmi_tool::KeyBefore("a", "a/"));
    EXPECT_TRUE(pmi_tool::KeyBefore("A", "a"));
    // With a signed char 0xC3 would be negative and sort before "z" (0x7A), so the order would
    // depend on the platform.
    EXPECT_TRUE(pmi_tool::KeyBefore("z", "\xC3\xA9"));  // bytes as unsigned
    // The order is strict: a key is not before itself, which sorting by it requires.
    EXPECT_FALSE(pmi_tool::KeyBefore("a", "a"));
}

TEST(ShardTest, IsTheSameOnEveryMachineAndEveryRun) {
    // Shards run on other machines and by other versions must agree.
    EXPECT_EQ(pmi_tool::ShardOf("", 7), 14695981039346656037ull % 7 + 1);
    // The shard is the key's hash modulo the number of shards, plus 1: 12638187200555641996 % 1000
    // is 996, so "a" falls in shard 997. The hash is written out as a number so that a changed
    // hash function fails here, even if it spreads keys just as well.
    EXPECT_EQ(pmi_tool::ShardOf("a", 1000), 12638187200555641996ull % 1000 + 1);
    EXPECT_EQ(pmi_tool::ShardOf("sub/part", 1), 1u);
    // Shards count from 1, so four shards need five slots and slot 0 stays unused.
    std::vector<int> counts(5);
    for (int i = 0; i < 4000; ++i) {
        ++counts[pmi_tool::ShardOf("dir/part" + std::to_string(i), 4)];
    }
    for (int k = 1; k <= 4; ++k) {
        // An even spread of 4000 keys over 4 shards is 1000 each, and the bound lets a shard fall
        // short by up to a fifth. The keys are fixed, so the counts do not vary between runs.
        EXPECT_GT(counts[static_cast<std::size_t>(k)], 800) << "shard " << k;
    }
}

struct MarkupCase {
    const char* name;
    std::string text;
    // True when the text goes into an attribute's value. A line break or tab must then be a
    // character reference, since an XML parser turns a raw one in an attribute into a space.
    bool attribute;
    std::string expected;
};

// A broken sequence gives one U+FFFD for each of its bytes: the two of "\xC0\xAF" and the three of
// "\xED\xA0\x80" make five. A well-formed character that is not wanted gives a single one, as
// "\xC2\x85" does. The row of control characters passes its length, 7, to keep the zero byte.
const MarkupCase kMarkupCases[] = {
    {"Markup", "<script>alert('x')</script>", false,
     "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
    {"QuotesAndAmpersand", "a\"b&c", true, "a&quot;b&amp;c"},
    {"LineBreaksKeptInText", "a\nb\tc", false, "a\nb\tc"},
    {"LineBreaksAsReferencesInAttributes", "a\nb\r\tc", true, "a&#10;b&#13;&#9;c"},
    {"ControlCharacters",
     std::string("a\x01"
                 "b\x7F"
                 "c\0d",
                 7),
     false,
     "a\xEF\xBF\xBD"
     "b\xEF\xBF\xBD"
     "c\xEF\xBF\xBD"
     "d"},
    {"BytesNotUtf8",
     "a\xFF"
     "b\xC3",
     false,
     "a\xEF\xBF\xBD"
     "b\xEF\xBF\xBD"},
    {"OverlongAndSurrogate",
     "\xC0\xAF"
     "\xED\xA0\x80",
     false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"NoncharactersXmlRefuses",
     "\xEF\xBF\xBE"
     "x\xEF\xBF\xBF",
     false,
     "\xEF\xBF\xBD"
     "x\xEF\xBF\xBD"},
    {"C1Controls",
     "\xC2\x85"
     "x",
     false,
     "\xEF\xBF\xBD"
     "x"},
    {"Utf8Kept", "\xC3\xA9\xE2\x97\x86\xF0\x9F\x98\x80", false,
     "\xC3\xA9\xE2\x97\x86\xF0\x9F\x98\x80"},
};

class MarkupTest : public ::testing::TestWithParam<MarkupCase> {};

TEST_P(MarkupTest, LeavesNoMarkupAndOnlyCharactersXmlAllows) {
    EXPECT_EQ(pmi_tool::MarkupText(GetParam().text, GetParam().attribute), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, MarkupTest, ::testing::ValuesIn(kMarkupCases),
                         [](const ::testing::TestParamInfo<MarkupCase>& info) {
                             return std::string(info.param.name);
                         });

// The quotes inside "line" are escaped in the JSON itself, since a raw literal keeps the
// backslashes. Reading byte by byte therefore has to carry the escape over from one piece to the
// next.
const char kRecord[] =
    R"({"index":0,"path":"p","old":"p.json","new":"p.json","result":"different","differences":[)"
    R"({"family":"datum","item":{"id":11},"value":"DatumLabel","before":"A","after":"B","line":"datum id 11: DatumLabel: \"A\" -> \"B\""}]})";

// The text of members goes straight after the list's closing bracket, so it has to bring its own
// leading comma, as in ", \"old\": \"o\"".
std::string Summary(const std::string& pairs, const std::string& members) {
    return "{\"summary\": \"pmi-tool corpus diff\", \"version\": 1, \"pairs\": [" + pairs + "]" +
           members + "}";
}

// The records of a summary, compact, read in pieces of `piece` bytes; the
// error when it is refused.
std::string ReadSummary(const std::string& text, std::size_t piece) {
    pmi_tool::SummaryReader reader(pmi_tool::TextSource(text), piece, "s.json");
    JsonDocument record;
    std::string error, out;
    while (reader.Next(record, error)) {
        out += pmi_tool::CompactJson(record.root()) + "\n";
    }
    // Next returns false both at the end and at a fault, and only done() tells them apart. On a
    // fault the records already gathered are dropped, and the result starts with "refused: ".
    if (!reader.done()) {
        return "refused: " + error;
    }
    // Members are taken after the last record because they may follow the list in the document.
    // The layouts compared below give them in different orders, so members() has to return them in
    // an order that does not depend on the text.
    for (const auto& [key, value] : reader.members()) {
        out += key + "=" + pmi_tool::CompactJson(value.root()) + "\n";
    }
    return out;
}

TEST(SummaryReaderTest, ReadsRecordsOneAtATimeWhateverTheLayout) {
    const std::string two = std::string(kRecord) + "," + kRecord;
    const std::string plain = Summary(two, ", \"old\": \"o\"");
    // Members in another order, as a JSON tool that sorts keys writes them,
    // with other white space.
    const std::string sorted =
        std::string("\xEF\xBB\xBF") + " {\n\t\"old\" :\"o\" ,\r\n \"pairs\":[ " + kRecord + " ,\n" +
        kRecord + " ] ,\"summary\":\"pmi-tool corpus diff\",\"version\":1}\n ";
    const std::string expected = ReadSummary(plain, 65536);
    // Guards the comparisons below: if the plain layout were refused, they could all agree on the
    // same refusal and pass without a record having been read.
    EXPECT_NE(expected.find("\"DatumLabel\""), std::string::npos) << expected;
    for (const std::size_t piece : kPieces) {
        EXPECT_EQ(ReadSummary(plain, piece), expected) << "pieces of " << piece;
        EXPECT_EQ(ReadSummary(sorted, piece), expected) << "pieces of " << piece;
    }
}

struct SummaryFaultCase {
    const char* name;
    std::string text;
    const char* error;
};

const SummaryFaultCase kSummaryFaults[] = {
    {"NotAnObject", "[1]", "s.json: line 1: expected '{'"},
    {"PairsNotAList", R"({"pairs": {}})", "s.json: line 1: expected '[' after \"pairs\""},
    {"PairsTwice", R"({"pairs": [], "pairs": []})", "the member \"pairs\" is given twice"},
    {"MemberTwice", R"({"old": "a", "old": "a"})", "the member \"old\" is given twice"},
    {"TrailingComma", R"({"pairs": [{"index": 0},]})", "expected a value, found ']'"},
    {"MissingComma", R"({"pairs": [{} {}]})", "expected ',' or ']' after pairs[0]"},
    {"CutShort", "{\"pairs\": [{\"index\": 0", "the document ends inside a value"},
    {"RecordNotJson", "{\"pairs\": [\n{\"a\": tru}]}",
     "line 2: pairs[0]: parse error at line 1, column 10"},
    {"RecordNestedTooDeep", "{\"pairs\": [" + std::string(300, '[') + std::string(300, ']') + "]}",
     "pairs[0]: nesting deeper than 256 levels"},
    {"TextAfterTheDocument", R"({"pairs": []} x)", "text after the end of the document"},
    {"KeyNotAString", R"({pairs: []})", "expected a member's key"},
    {"StringWithAQuoteEscaped", R"({"old": "a\"}", "pairs": [}})", "expected a value, found '}'"},
};

class SummaryFaultTest : public ::testing::TestWithParam<SummaryFaultCase> {};

TEST_P(SummaryFaultTest, IsRefusedWithItsPlace) {
    for (const std::size_t piece : kPieces) {
        const std::string read = ReadSummary(GetParam().text, piece);
        EXPECT_NE(read.find(GetParam().error), std::string::npos)
            << "pieces of " << piece << ": " << read;
        // rfind with position 0 can match only at the start, so this tests the prefix. Every
        // refusal must begin with the summary's name, whatever the piece size.
        EXPECT_EQ(read.rfind("refused: s.json: ", 0), 0u) << read;
    }
}

INSTANTIATE_TEST_SUITE_P(Summaries, SummaryFaultTest, ::testing::ValuesIn(kSummaryFaults),
                         [](const ::testing::TestParamInfo<SummaryFaultCase>& info) {
                             return std::string(info.param.name);
                         });

struct RecordCase {
    const char* name;
    const char* record;
    const char* error;
};

// Each record is well-formed JSON, so that only its content can be refused. The result must agree
// with the other members: "different" needs differences, "added" has no old file, "failed" needs
// an error. In LineOfTwoLines the \n is a JSON escape, which becomes a real line feed only once
// parsed.
const RecordCase kBadRecords[] = {
    {"UnknownMember", R"({"index":0,"path":"p","old":"p","new":"p","result":"same","x":1})",
     "unknown member \"x\""},
    {"NegativeIndex", R"({"index":-1,"path":"p","old":"p","new":"p","result":"same"})",
     "index: expected an integer of 0 or more"},
    {"UnknownResult", R"({"index":0,"path":"p","old":"p","new":"p","result":"odd"})",
     "result: not a result: \"odd\""},
    {"DifferentWithoutDifferences",
     R"({"index":0,"path":"p","old":"p","new":"p","result":"different"})",
     "does not fit the members"},
    {"AddedWithAnOldFile", R"({"index":0,"path":"p","old":"p","new":"p","result":"added"})",
     "does not fit the members"},
    {"FailedWithoutError", R"({"index":0,"path":"p","result":"failed"})",
     "does not fit the members"},
    {"UnknownFamily",
     R"({"index":0,"path":"p","old":"p","new":"p","result":"different","differences":[{"family":"holes","item":{"id":1},"line":"x"}]})",
     "differences[0].family: not a family: \"holes\""},
    {"ItemOfTwoKeys",
     R"({"index":0,"path":"p","old":"p","new":"p","result":"different","differences":[{"family":"hole","item":{"id":1,"order":2},"line":"x"}]})",
     "differences[0].item: expected"},
    {"LineOfTwoLines",
     R"({"index":0,"path":"p","old":"p","new":"p","result":"different","differences":[{"family":"hole","item":{"id":1},"line":"x\ny"}]})",
     "differences[0].line: a control character"},
};

class RecordTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordTest, IsRefusedWithItsMember) {
    JsonDocument record;
    std::string error;
    // Parsing is asserted first, because RenderPair reports into the same error string and a fault
    // in the JSON must not pass for its refusal.
    ASSERT_TRUE(record.Parse(GetParam().record, error)) << error;
    pmi_tool::RenderedPair rendered;
    EXPECT_FALSE(pmi_tool::RenderPair(record.root(), {}, {}, rendered, error));
    EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Records, RecordTest, ::testing::ValuesIn(kBadRecords),
                         [](const ::testing::TestParamInfo<RecordCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(RecordTest, TextOfAHostileRecordIsNeverMarkup) {
    // The delimiter x is needed because the text holds )" itself, after "(none", which would end a
    // plain raw literal early.
    const char hostile[] =
        R"x({"index":0,"path":"<b>","old":"</section><script>alert(1)</script>","new":"x\" onload=\"y","result":"different",)x"
        R"x("differences":[{"family":"text","item":{"order":0},"value":"PMITextString","before":"<img src=x onerror=alert(1)>",)x"
        R"x("line":"text item 0 without an id: PMITextString: \"<img src=x onerror=alert(1)>\" -> (none)"}]})x";
    JsonDocument record;
    std::string error;
    ASSERT_TRUE(record.Parse(hostile, error)) << error;
    pmi_tool::RenderedPair rendered;
    ASSERT_TRUE(pmi_tool::RenderPair(record.root(), {"old", "new", {}, 1, 1}, {true, true, true},
                                     rendered, error))
        << error;
    // Both outputs are made from the same record, so they are held to the same checks.
    for (const std::string* markup : {&rendered.html, &rendered.junit}) {
        EXPECT_EQ(markup->find("<script"), std::string::npos) << *markup;
        EXPECT_EQ(markup->find("<img"), std::string::npos) << *markup;
        // The quote in the new file's name would end an attribute's value and let onload become an
        // attribute of its own.
        EXPECT_EQ(markup->find("\" onload"), std::string::npos) << *markup;
        // The text must still be there in escaped form, so an output that merely dropped it would
        // not pass.
        EXPECT_NE(markup->find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos) << *markup;
    }
    // One closing tag of a section, the pair's own.
    EXPECT_EQ(rendered.html.find("</section>"), rendered.html.rfind("</section>"));
}

}  // namespace
