// pmi-tool's diff of two reports, its zone-modifier codes, its part-file
// names and its report outputs, on reports and files made up for each case.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "json_text.h"
#include "pmi_tool/part_diff.h"
#include "pmi_tool/part_file.h"
#include "pmi_tool/report_output.h"
#include "pmi_tool/report_reader.h"

namespace {

using pmi_tool::JsonKind;
using pmi_tool::JsonValue;
using pmi_tool::Report;

// A report of the members given ("{"entities": ..., "families": ...}"),
// with the report's kind and version put first, read as pmi-tool reads one.
Report ReadReport(const std::string& members) {
    // The header brings its own opening brace and ends in a comma, so substr(1) drops the brace of
    // members. Thus {"families": {}} becomes {"report": ..., "version": 3, "families": {}}. The
    // members must start with the brace itself and hold at least one member, or the comma is left
    // dangling.
    const std::string text =
        R"({"report": "pmi-tool part report", "version": 3, )" + members.substr(1);
    Report report;
    std::string error;
    // EXPECT rather than ASSERT, since gtest's fatal assertions return without a value and fit
    // only void functions. After a failure the caller goes on with whatever the report holds.
    EXPECT_TRUE(pmi_tool::ReportFromText(text, "r.json", report, error)) << error;
    return report;
}

// One pair of reports and the differences wanted between them. An empty families list compares the
// entities and the families both reports hold; a list with names limits the diff to those
// families. The expected lines are compared in order, so the order of the diff is checked as well.
struct DiffCase {
    const char* name;
    const char* before;  // JSON reports
    const char* after;
    std::vector<std::string> families;
    std::vector<std::string> expected;  // lines of the text diff
};

// Only text closed by a newline counts as a line: "a\nb\n" gives two lines, "a\nb" gives only "a",
// and an empty text gives none. The last line of a diff therefore needs its newline too, or the
// comparison misses it.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// Two datums with ids, one note without: the entities a report refers to.
#define ENTITIES                                                                                      \
    R"("entities": [{"index": 0, "kind": "part", "id": 1}, {"index": 1, "kind": "group", "id": 11},)" \
    R"( {"index": 2, "kind": "group", "id": 12}, {"index": 3, "kind": "group"}, {"index": 4, "kind": "group"}])"
// ENTITIES with ids 11 and 12 exchanged between indices 1 and 2, so that the same index leads to
// another id. Both macros are bare string literals without the outer braces: a case puts "{"
// before them and goes on with a comma and the families.
#define SWAPPED                                                                                       \
    R"("entities": [{"index": 0, "kind": "part", "id": 1}, {"index": 1, "kind": "group", "id": 12},)" \
    R"( {"index": 2, "kind": "group", "id": 11}, {"index": 3, "kind": "group"}, {"index": 4, "kind": "group"}])"

// In the expected lines an item goes by the id of its entity, not by the index: "entity": 1 is
// shown as id 11 under ENTITIES. The file names a.xmt_txt and b.xmt_bin are those the test passes
// to DiffText. The name column becomes part of the test name, so it must be unique and free of
// spaces and punctuation.
const DiffCase kDiffCases[] = {
    {"Same",
     "{" ENTITIES R"(, "families": {"datum": [{"entity": 1, "DatumLabel": "A"}]}})",
     "{" ENTITIES R"(, "families": {"datum": [{"entity": 1, "DatumLabel": "A"}]}})",
     {},
     {}},
    {"ValueChanged",
     "{" ENTITIES R"(, "families": {"datum": [{"entity": 1, "DatumLabel": "A"}]}})",
     "{" ENTITIES R"(, "families": {"datum": [{"entity": 1, "DatumLabel": "B"}]}})",
     {},
     {R"(datum id 11: DatumLabel: "A" -> "B")"}},
    // The same items in another creation order: matched by id, indices ignored.
    {"MatchedByIdNotByIndex",
     "{" ENTITIES
     R"(, "families": {"datum": [{"entity": 1, "DatumLabel": "A"}, {"entity": 2, "DatumLabel": "B"}]}})",
     "{" SWAPPED
     R"(, "families": {"datum": [{"entity": 1, "DatumLabel": "B"}, {"entity": 2, "DatumLabel": "A"}]}})",
     {},
     {}},
    {"WithoutIdMatchedByOrder",
     "{" ENTITIES
     R"(, "families": {"text": [{"entity": 3, "PMITextString": "x"}, {"entity": 4, "PMITextString": "y"}]}})",
     "{" ENTITIES
     R"(, "families": {"text": [{"entity": 3, "PMITextString": "x"}, {"entity": 4, "PMITextString": "z"}]}})",
     {},
     {R"(text item 1 without an id: PMITextString: "y" -> "z")"}},
    {"ItemOnlyOnOneSide",
     "{" ENTITIES R"(, "families": {"datum": [{"entity": 1, "DatumLabel": "A"}]}})",
     "{" ENTITIES R"(, "families": {"datum": [{"entity": 2, "DatumLabel": "B"}]}})",
     {"datum"},
     {"datum id 11: only in a.xmt_txt", "datum id 12: only in b.xmt_bin"}},
    {"MemberOnlyOnOneSide",
     "{" ENTITIES R"(, "families": {"datum": [{"entity": 1, "DatumLabel": "A"}]}})",
     "{" ENTITIES R"(, "families": {"datum": [{"entity": 1}]}})",
     {},
     {R"(datum id 11: DatumLabel: "A" -> (none))"}},
    // References compare by id and by whether the id resolves.
    {"ReferenceToTheSameIdElsewhere",
     "{" ENTITIES
     R"(, "families": {"datum": [{"entity": 0, "DatumTargets": [{"id": 11, "entity": 1}]}]}})",
     "{" SWAPPED
     R"(, "families": {"datum": [{"entity": 0, "DatumTargets": [{"id": 11, "entity": 2}]}]}})",
     {},
     {}},
    {"ReferenceNoLongerResolves",
     "{" ENTITIES
     R"(, "families": {"datum": [{"entity": 0, "DatumTargets": [{"id": 11, "entity": 1}]}]}})",
     "{" ENTITIES R"(, "families": {"datum": [{"entity": 0, "DatumTargets": [{"id": 11}]}]}})",
     {},
     {"datum id 1: DatumTargets[0]: id 11 (#1) -> id 11 (unresolved)"}},
    {"ListGrew",
     "{" ENTITIES
     R"(, "families": {"datum": [{"entity": 0, "DatumTargets": [{"id": 11, "entity": 1}]}]}})",
     "{" ENTITIES
     R"(, "families": {"datum": [{"entity": 0, "DatumTargets": [{"id": 11, "entity": 1}, {"id": 12, "entity": 2}]}]}})",
     {},
     {"datum id 1: DatumTargets[1]: (none) -> id 12 (#2)"}},
    {"ZoneModifierCodeChanged",
     "{" ENTITIES
     R"(, "families": {"geometricTolerance": [{"entity": 1, "GeomTolZoneModifierType": [{"code": 8, "meaning": "projected"}]}]}})",
     "{" ENTITIES
     R"(, "families": {"geometricTolerance": [{"entity": 1, "GeomTolZoneModifierType": [{"code": 4}]}]}})",
     {},
     {"geometricTolerance id 11: GeomTolZoneModifierType[0]: 8 (projected) -> 4"}},
    {"NestedRecord",
     "{" ENTITIES
     R"(, "families": {"dimension": [{"entity": 1, "notes": {"DimensionUpperNote": "a"}}]}})",
     "{" ENTITIES
     R"(, "families": {"dimension": [{"entity": 1, "notes": {"DimensionUpperNote": "b"}}]}})",
     {},
     {R"(dimension id 11: notes.DimensionUpperNote: "a" -> "b")"}},
    {"EntityLabelAndKind",
     R"({"entities": [{"index": 0, "kind": "part", "id": 1, "label": "P"}, {"index": 1, "kind": "group"}], "families": {}})",
     R"({"entities": [{"index": 0, "kind": "part", "id": 1}, {"index": 1, "kind": "entity"}], "families": {}})",
     {},
     {R"(entities id 1: label: "P" -> (none))",
      R"(entities item 0 without an id: kind: "group" -> "entity")"}},
    // A report of some families (report --family) says nothing of the others.
    {"FamilyOneReportDoesNotHold",
     "{" ENTITIES R"(, "families": {"datum": [{"entity": 1, "DatumLabel": "A"}], "text": []}})",
     "{" ENTITIES R"(, "families": {"text": []}})",
     {},
     {}},
    // Named families only: neither other families nor the entities.
    {"OnlyTheNamedFamilies",
     R"({"entities": [{"index": 0, "kind": "part", "id": 1, "label": "P"}], "families": {"datum": [{"entity": 0, "DatumLabel": "A"}], "text": [{"entity": 0, "PMITextString": "x"}]}})",
     R"({"entities": [{"index": 0, "kind": "part", "id": 1}], "families": {"datum": [{"entity": 0, "DatumLabel": "B"}], "text": [{"entity": 0, "PMITextString": "y"}]}})",
     {"text"},
     {R"(text id 1: PMITextString: "x" -> "y")"}},
    // The n-th item of an id pairs with the n-th of the same id.
    {"RepeatedIds",
     R"({"entities": [{"index": 0, "kind": "group", "id": 5}, {"index": 1, "kind": "group", "id": 5}], "families": {"text": [{"entity": 0, "PMITextString": "x"}, {"entity": 1, "PMITextString": "y"}]}})",
     R"({"entities": [{"index": 0, "kind": "group", "id": 5}, {"index": 1, "kind": "group", "id": 5}], "families": {"text": [{"entity": 0, "PMITextString": "x"}, {"entity": 1, "PMITextString": "w"}]}})",
     {"text"},
     {R"(text id 5: PMITextString: "y" -> "w")"}},
};

// gtest finds this overload through the namespace of DiffCase, so it has to stay beside the type.
// Without it a failure would print the bytes of the struct.
void PrintTo(const DiffCase& c, std::ostream* os) {
    *os << c.name;
}

// The instantiation below registers these cases under "Reports/DiffTest", which keeps them apart
// from the plain TEST that uses the same suite name further down.
class DiffTest : public ::testing::TestWithParam<DiffCase> {};

// Computes the differences once and renders them twice, so the text and the JSON form are checked
// against the same list.
TEST_P(DiffTest, ReportsOnlyTheDifferences) {
    const DiffCase& c = GetParam();
    const Report before = ReadReport(c.before);
    const Report after = ReadReport(c.after);
    const std::vector<pmi_tool::Difference> differences =
        pmi_tool::DiffReports(before, after, c.families);
    // A pair of equal reports must give no line at all, since its expected list is empty; even a
    // closing remark on a line of its own would fail here.
    EXPECT_EQ(
        Lines(pmi_tool::DiffText(differences, {"a.xmt_txt", "text"}, {"b.xmt_bin", "binary"})),
        c.expected);
    // Every difference names its family, item and value in the JSON form too.
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(
        pmi_tool::DiffJson(differences, {"a.xmt_txt", "text"}, {"b.xmt_bin", "binary"}));
    // One line of text stands for one entry in JSON, so the number of expected lines is also the
    // number of entries. A wrong count ends the test before the entries are looked at.
    ASSERT_EQ(json["differences"].size(), c.expected.size());
    for (const auto& d : json["differences"]) {
        EXPECT_TRUE(d.contains("family") && d.contains("item"));
        // An item or member found on one side only has just that side's value, so one of the two
        // is enough.
        EXPECT_TRUE(d.contains("before") || d.contains("after"));
    }
}

INSTANTIATE_TEST_SUITE_P(Reports, DiffTest, ::testing::ValuesIn(kDiffCases),
                         [](const ::testing::TestParamInfo<DiffCase>& info) {
                             // The name ends the full test name, as in
                             // Reports/DiffTest.ReportsOnlyTheDifferences/ListGrew, which is what
                             // a test filter has to match.
                             return std::string(info.param.name);
                         });

// The datum family is empty in the second report, not absent. An absent family is passed over, as
// in FamilyOneReportDoesNotHold, while an empty one says there are no datums, so the item counts
// as gone.
TEST(DiffJsonTest, GivesBothValuesOfAChange) {
    const Report before =
        ReadReport("{" ENTITIES R"(, "families": {"datum": [{"entity": 1, "DatumLabel": "A"}]}})");
    const Report after = ReadReport("{" ENTITIES R"(, "families": {"datum": []}})");
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(pmi_tool::DiffJson(
        pmi_tool::DiffReports(before, after, {}), {"a", "text"}, {"b", "binary"}));
    // A braced list of pairs that start with a string makes a JSON object. In ordered_json the
    // order of members takes part in the comparison, so "file" has to be written before "format".
    EXPECT_EQ(json["before"], (nlohmann::ordered_json{{"file", "a"}, {"format", "text"}}));
    ASSERT_EQ(json["differences"].size(), 1u);
    const auto& d = json["differences"][0];
    EXPECT_EQ(d["family"], "datum");
    // The entity index 1 is resolved to the id of the entity, and the id is a number here, not a
    // string.
    EXPECT_EQ(d["item"], (nlohmann::ordered_json{{"id", 11}}));
    EXPECT_FALSE(d.contains("value"));  // the whole item
    EXPECT_EQ(d["before"]["DatumLabel"], "A");
    // The side that lacks the item has no member at all, rather than a null one.
    EXPECT_FALSE(d.contains("after"));
}

// ---- Zone-modifier codes ----------------------------------------------------------

struct CodeCase {
    int code;
    const char* meaning;  // null: none
};

// Besides the three codes with a meaning, the table takes smaller ones, the one just past the
// range (11) and the negative of a known one (-8), so a range check that is off by one or drops
// the sign would show.
const CodeCase kCodeCases[] = {
    {8, "projected"}, {9, "profile shift"}, {10, "profile shift, not counted"},
    {0, nullptr},     {1, nullptr},         {4, nullptr},
    {11, nullptr},    {-8, nullptr},
};

void PrintTo(const CodeCase& c, std::ostream* os) {
    *os << "code " << c.code;
}

class ZoneModifierCodeTest : public ::testing::TestWithParam<CodeCase> {};

// Takes each code through the whole chain: the report's writer, the JSON text, pmi-tool's parser
// and its one-line form. A change of the member names "code" or "meaning" on one side only breaks
// it.
TEST_P(ZoneModifierCodeTest, NamesOnlyTheCodesTheLibraryInterprets) {
    // As the report writes the code, and pmi-tool reads and shows it.
    std::string text;
    // The sink writes through out into text, which is read below without any flush. The string
    // must therefore be declared first and outlive both.
    pmi_report::StringOut out{text};
    pmi_report::JsonTextSink<pmi_report::StringOut> sink(out);
    pmi_report::WriteZoneModifierCode(GetParam().code, sink);
    pmi_tool::JsonDocument written;
    std::string error;
    // Everything after this reads the parsed document, so a parse error ends the test here with
    // its message.
    ASSERT_TRUE(written.Parse(text, error)) << error;
    const JsonValue code = written.root();
    ASSERT_TRUE(code.Find("code"));
    EXPECT_EQ(code.Find("code").integer(), GetParam().code);
    const JsonValue meaning = code.Find("meaning");
    // A code without a meaning has no "meaning" member at all, and its one-line form is the bare
    // number: 4 gives "4", where 8 gives "8 (projected)".
    if (GetParam().meaning == nullptr) {
        EXPECT_FALSE(meaning);
        EXPECT_EQ(pmi_tool::Inline(code), std::to_string(GetParam().code));
    } else {
        ASSERT_TRUE(meaning);
        EXPECT_EQ(meaning.text(), GetParam().meaning);
        EXPECT_EQ(pmi_tool::Inline(code),
                  std::to_string(GetParam().code) + " (" + GetParam().meaning + ")");
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, ZoneModifierCodeTest, ::testing::ValuesIn(kCodeCases),
                         [](const ::testing::TestParamInfo<CodeCase>& info) {
                             const int c = info.param.code;
                             // A minus sign is not allowed in a gtest name, so -8 becomes
                             // "Minus8".
                             return (c < 0 ? "Minus" + std::to_string(-c) : std::to_string(c));
                         });

// JSON has no number for NaN or infinity, so the sink writes them as strings, and the text stays
// valid for any parser. The reader turns such strings back into reals, as
// ReadsBackWhatTheReportWrites checks.
TEST(ReportJsonTest, NonFiniteRealsAreNamed) {
    std::string text;
    pmi_report::StringOut out{text};
    pmi_report::JsonTextSink<pmi_report::StringOut> sink(out);
    // The calls have to nest as the JSON does: the key comes before its value, and each Begin is
    // closed by its End, innermost first.
    sink.BeginRecord();
    sink.Key("values");
    sink.BeginList();
    sink.Real(std::numeric_limits<double>::quiet_NaN());
    sink.Real(-std::numeric_limits<double>::infinity());
    sink.Real(0.1);
    sink.EndList();
    sink.EndRecord();
    // Parsing and dumping again evens out the spacing, so the check does not depend on how the
    // sink lays out its text.
    EXPECT_EQ(nlohmann::ordered_json::parse(text).dump(), R"({"values":["nan","-inf",0.1]})");
}

// ---- Part-file names ----------------------------------------------------------------

struct NameCase {
    const char* name;
    const char* key;
    simkernel::PartFormat format;
    const char* file;
};

// Only the two extensions .xmt_txt and .xmt_bin are taken as already there. Any other stays part
// of the key, so "part.x_t" becomes "part.x_t.xmt_txt", with the new extension added rather than
// exchanged.
const NameCase kNameCases[] = {
    {"TextKey", "part", simkernel::PartFormat::kText, "part.xmt_txt"},
    {"BinaryKey", "part", simkernel::PartFormat::kBinary, "part.xmt_bin"},
    {"TextExtensionKept", "part.xmt_txt", simkernel::PartFormat::kText, "part.xmt_txt"},
    {"BinaryExtensionKept", "part.xmt_bin", simkernel::PartFormat::kBinary, "part.xmt_bin"},
    {"OtherExtensionKept", "part.x_t", simkernel::PartFormat::kText, "part.x_t.xmt_txt"},
    {"PathKept", "dir/part", simkernel::PartFormat::kBinary, "dir/part.xmt_bin"},
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.key;
}

class PartFileNameTest : public ::testing::TestWithParam<NameCase> {};

// Checks both directions: key and format give the file name, and the file name gives the format
// back.
TEST_P(PartFileNameTest, AddsTheExtensionOfTheFormatOnce) {
    EXPECT_EQ(pmi_tool::PartFileName(GetParam().key, GetParam().format), GetParam().file);
    // Preset to text, so the rows with a binary file pass only if FormatOfName really writes its
    // output.
    simkernel::PartFormat format = simkernel::PartFormat::kText;
    ASSERT_TRUE(pmi_tool::FormatOfName(GetParam().file, format));
    EXPECT_EQ(format, GetParam().format);
}

INSTANTIATE_TEST_SUITE_P(Keys, PartFileNameTest, ::testing::ValuesIn(kNameCases),
                         [](const ::testing::TestParamInfo<NameCase>& info) {
                             return std::string(info.param.name);
                         });

// A scratch directory with part files "both.xmt_txt", "both.xmt_bin",
// "binary.xmt_bin", "plain" and a directory "folder".
class FindPartFileTest : public ::testing::Test {
  protected:
    // The directory carries the name of the running test, so tests of this fixture run side by
    // side do not touch each other's files. What an interrupted run left behind is removed first;
    // remove_all accepts a path that does not exist. Creating "folder" creates dir_ along with it.
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("pmi_tool_find_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "folder");
        for (const char* name : {"both.xmt_txt", "both.xmt_bin", "binary.xmt_bin", "plain"}) {
            // The stream is a temporary that closes at the end of the statement, so the file is on
            // disk before the test looks for it. The one byte is enough, as these tests only look
            // up names.
            std::ofstream(dir_ / name) << "x";
        }
    }
    // gtest calls this even when an assertion has ended the test early, so the directory does not
    // stay behind.
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string At(const std::string& name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

// "both" exists with either extension, and the text file wins; the binary one is reached only by
// its full name. "binary" has no text file, so the lookup goes on to .xmt_bin. "plain" is a file
// of exactly that name and gets no extension.
TEST_F(FindPartFileTest, TakesTheFileOrTheKeyWithTextThenBinaryExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"both", "both.xmt_txt"},     {"both.xmt_bin", "both.xmt_bin"},
        {"binary", "binary.xmt_bin"}, {"binary.xmt_bin", "binary.xmt_bin"},
        {"plain", "plain"},
    };
    for (const auto& [argument, expected] : cases) {
        // Declared inside the loop, so a file name found for one argument cannot pass for the
        // next.
        std::string file, error;
        EXPECT_TRUE(pmi_tool::FindPartFile(At(argument), file, error)) << argument << ": " << error;
        EXPECT_EQ(file, At(expected)) << argument;
    }
}

// Only the part after the last slash changes, extension included: "Out/Dir/MyPart.XMT_BIN" keeps
// "Out/Dir". Digits, dashes and underscores stay as they are.
TEST(WrittenNameTest, LowerCasesTheLettersOfTheLastComponentAsTheServiceLayerWrites) {
    const std::pair<const char*, const char*> cases[] = {
        {"MyPart.xmt_txt", "mypart.xmt_txt"},
        {"Out/Dir/MyPart.XMT_BIN", "Out/Dir/mypart.xmt_bin"},
        {"part.xmt_txt", "part.xmt_txt"},
        {"Part-1_A.xmt_txt", "part-1_a.xmt_txt"},
    };
    for (const auto& [name, written] : cases) {
        EXPECT_EQ(pmi_tool::WrittenName(name), written) << name;
    }
}

TEST_F(FindPartFileTest, FindsAKeyUnderTheNameTheServiceLayerWroteForIt) {
    std::ofstream(dir_ / "mixed.xmt_txt") << "x";
    std::string file, error;
    // The file on disk is in lower case. "Mixed" needs both the lower-case form and the text
    // extension to reach it, "MIXED.xmt_txt" only the lower-case form, and "mixed" only the
    // extension.
    for (const char* argument : {"Mixed", "MIXED.xmt_txt", "mixed"}) {
        ASSERT_TRUE(pmi_tool::FindPartFile(At(argument), file, error)) << argument << ": " << error;
        // Compares the files and not the names: where the file system ignores case, the lookup may
        // succeed with the name as typed, and the returned string then differs from the one on
        // disk.
        EXPECT_TRUE(std::filesystem::equivalent(file, At("mixed.xmt_txt"))) << argument;
    }
    EXPECT_FALSE(pmi_tool::FindPartFile(At("Lost"), file, error));
    // Fixes the order of the search: the bare name, then the text extension, then the binary one,
    // each as typed first and then in lower case. That makes six names for a key with a capital
    // letter.
    EXPECT_EQ(error, At("Lost") + ": no such part file (tried " + At("Lost") + ", " + At("lost") +
                         ", " + At("Lost.xmt_txt") + ", " + At("lost.xmt_txt") + ", " +
                         At("Lost.xmt_bin") + " and " + At("lost.xmt_bin") + ")");
}

// "none" is in lower case already, so typed and written name are the same and each is tried once:
// three names instead of the six for "Lost". A directory of the exact name gets a message of its
// own.
TEST_F(FindPartFileTest, NamesWhatItTried) {
    std::string file, error;
    EXPECT_FALSE(pmi_tool::FindPartFile(At("none"), file, error));
    EXPECT_EQ(error, At("none") + ": no such part file (tried " + At("none") + ", " +
                         At("none.xmt_txt") + " and " + At("none.xmt_bin") + ")");
    EXPECT_FALSE(pmi_tool::FindPartFile(At("folder"), file, error));
    EXPECT_EQ(error, At("folder") + ": is a directory, not a part file");
    // A text extension does not lead to the binary file.
    EXPECT_FALSE(pmi_tool::FindPartFile(At("binary.xmt_txt"), file, error));
}

// ---- Text and JSON reports -------------------------------------------------------------

struct QuotedCase {
    const char* name;
    const char* text;
    const char* quoted;
};

// The expected values are raw strings, so a backslash in them is a real character of the output.
// DEL (0x7f) is escaped like the characters below 0x20, while the bytes of a UTF-8 sequence pass
// through unchanged.
const QuotedCase kQuotedCases[] = {
    {"Plain", "Hole A", R"("Hole A")"},
    {"Quote", "say \"A\"", R"("say \"A\"")"},
    {"Backslash", "a\\b", R"("a\\b")"},
    {"LineBreaks", "one\ntwo\r", R"("one\ntwo\r")"},
    {"Tab", "a\tb", R"("a\tb")"},
    {"ControlCharacters", "\x01\x1f\x7f", R"("\u0001\u001f\u007f")"},
    {"Utf8Kept", "\xc3\x98 200", "\"\xc3\x98 200\""},
};

class QuotedTest : public ::testing::TestWithParam<QuotedCase> {};

// A line break inside a value would split a line of the text report, so it has to come out as the
// two characters of its escape.
TEST_P(QuotedTest, KeepsTheValueOnItsLine) {
    EXPECT_EQ(pmi_tool::Quoted(GetParam().text), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(Texts, QuotedTest, ::testing::ValuesIn(kQuotedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What one report shows, written and read again: reals that are not finite,
// references, a source.
TEST(ReportReaderTest, ReadsBackWhatTheReportWrites) {
    const char* text =
        R"({"report": "pmi-tool part report", "version": 3,)"
        R"( "source": {"file": "p.xmt_txt", "format": "text"},)"
        R"( "entities": [{"index": 0, "kind": "part", "id": 1}, {"index": 1, "kind": "group", "id": 11}],)"
        R"( "families": {"hole": [{"entity": 1, "HoleDiameter": 6.0, "HolePosition": [1.5, 0, -2],)"
        R"( "HoleTopFace": {"id": 11, "entity": 1}, "HoleDepth": "nan", "HoleCBDepth": "-inf"}]}})";
    Report read;
    std::string error;
    ASSERT_TRUE(pmi_tool::ReportFromText(text, "r.json", read, error)) << error;
    EXPECT_EQ(read.source.Find("file").text(), "p.xmt_txt");
    const JsonValue hole = *read.Family("hole").begin();
    EXPECT_EQ(hole.Find("HoleDiameter").kind(), JsonKind::kReal);
    // HoleDepth is the string "nan" in the JSON, yet it must come back as a real, just like the
    // plain number 6.0 above.
    EXPECT_EQ(hole.Find("HoleDepth").kind(), JsonKind::kReal);
    // NaN is unequal to itself, so it takes isnan; the infinity below can be compared directly.
    EXPECT_TRUE(std::isnan(hole.Find("HoleDepth").real()));
    EXPECT_EQ(hole.Find("HoleCBDepth").real(), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(pmi_tool::IsReference(hole.Find("HoleTopFace")));

    std::ostringstream written;
    pmi_tool::OutputBuffer out(written);
    pmi_tool::WriteReportJson(read, {"r.json", "report"}, {}, out);
    // The buffer holds back output until it is flushed, so written.str() is complete only after
    // this call.
    out.Flush();
    const nlohmann::json document = nlohmann::json::parse(written.str());
    // The report keeps the source it was read with: p.xmt_txt, and not the r.json passed to
    // WriteReportJson.
    EXPECT_EQ(document["source"]["file"], "p.xmt_txt");
    EXPECT_EQ(document["families"]["hole"][0]["HoleDepth"], "nan");
    EXPECT_EQ(document["families"]["hole"][0]["HoleDiameter"], 6.0);
    Report again;
    ASSERT_TRUE(pmi_tool::ReportFromText(written.str(), "again.json", again, error)) << error;
    // Reads the written text once more and expects no difference over all families. HoleDepth is
    // NaN on both sides, so the diff has to count two NaNs as equal, which a plain comparison of
    // reals would not.
    EXPECT_TRUE(pmi_tool::DiffReports(read, again, {}).empty());
}

// The accessor of a difference is the member of the item it is in: the unit
// by which the differences of many parts are counted.
TEST(DiffTest, NamesTheAccessorOfEachDifference) {
    const Report before = ReadReport(
        "{" ENTITIES
        R"(, "families": {"datum": [{"entity": 1, "DatumLabel": "A", "DatumTargets": [{"id": 11, "entity": 1}]}],)"
        R"( "dimension": [{"entity": 2, "notes": {"DimensionUpperNote": "a"}}], "text": [{"entity": 3, "PMITextString": "x"}]}})");
    const Report after = ReadReport(
        "{" ENTITIES
        R"(, "families": {"datum": [{"entity": 1, "DatumLabel": "B", "DatumTargets": [{"id": 12, "entity": 2}]}],)"
        R"( "dimension": [{"entity": 2, "notes": {"DimensionUpperNote": "b"}}], "text": []}})");
    std::vector<std::string> accessors;
    for (const pmi_tool::Difference& d : pmi_tool::DiffReports(before, after, {})) {
        // A path inside a member is cut back to the member: notes.DimensionUpperNote counts as
        // "notes" and DatumTargets[0] as "DatumTargets". An item missing as a whole lies in no
        // member, so the accessor of the text item is empty.
        accessors.push_back(std::string(d.family) + ": " + std::string(d.accessor()));
    }
    // The order is part of the check: dimension comes before datum although both reports list
    // datum first, so the diff does not follow the order in the JSON.
    EXPECT_EQ(accessors, (std::vector<std::string>{"dimension: notes", "datum: DatumLabel",
                                                   "datum: DatumTargets", "text: "}));
}

}  // namespace
