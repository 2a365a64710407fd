// The JSON document that pmi-tool and the test kit read reports and fixtures
// into, on hostile input above all: deep nesting, many keys, keys given
// twice, integers out of range, broken text; and the JSON writer, against
// the documents nlohmann-json writes.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "json/json_document.h"
#include "json/json_writer.h"
#include "part_report.h"
#include "pmi_tool/fixture.h"
#include "pmi_tool/report_reader.h"
#include "simkernel.h"
#include "simkernel_fixture.h"

namespace {

using pmi_tool::JsonDocument;
using pmi_tool::JsonKind;
using pmi_tool::JsonValue;

// Reserves the full length first, so the very long inputs below are built with one allocation;
// 200,000 pieces of five bytes make a million bytes.
std::string Repeated(const std::string& piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// ---- Parsing ----------------------------------------------------------------------------

struct ParseCase {
    const char* name;
    std::string text;
    const char* read;   // the document as compact JSON ("": not compared); null: refused
    const char* error;  // the whole error when refused (null: not compared)
};

// Lines and columns count from 1, and columns count bytes: in EncodedSurrogate the bracket, the
// quote and 0xED are columns 1 to 3, and the fault is 0xA0 in column 4. A real too small for a
// double reads as 0.0 (1e-400), while one too large is refused (1.8e308). A key given twice is
// placed at its second use in the same object, column 31 in DuplicateKey; the "b" within "c" does
// not count. TooDeep has both pointers null, so only the refusal is checked.
const ParseCase kParseCases[] = {
    {"Literals", R"([true, false, null])", "[true,false,null]", nullptr},
    {"Integers", "[0, -0, 2147483648, 9223372036854775807, -9223372036854775808]",
     "[0,0,2147483648,9223372036854775807,-9223372036854775808]", nullptr},
    {"Reals", "[0.1, 1E2, -2.5e-3, 1e-400, -0.0, 4.9e-324]", "[0.1,100.0,-0.0025,0.0,-0.0,5e-324]",
     nullptr},
    {"Escapes", R"(["\"\\\/\b\f\n\r\t", "\u00e9\u20ac\ud83d\ude00", "\u0000"])",
     R"(["\"\\/\b\f\n\r\t","é€😀","\u0000"])", nullptr},
    {"Utf8", "[\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"]", "[\"é€😀\"]", nullptr},
    {"ByteOrderMarkAndSpace", "\xEF\xBB\xBF \t\r\n{ \"a\" : [ ] , \"b\" : { } }\n",
     R"({"a":[],"b":{}})", nullptr},
    {"SameKeyInOtherObjects", R"({"a": {"a": {"a": 1}}, "b": {"a": 2}, "c": [{"a": 3}, {"a": 4}]})",
     R"({"a":{"a":{"a":1}},"b":{"a":2},"c":[{"a":3},{"a":4}]})", nullptr},
    {"Empty", "", nullptr,
     "parse error at line 1, column 1: syntax error while parsing value - unexpected end of "
     "input; expected a value"},
    {"TrailingComma", "{\n  \"a\": 1,\n}", nullptr,
     "parse error at line 3, column 1: syntax error while parsing object key - unexpected '}'; "
     "expected string literal"},
    {"MissingColon", R"({"a" 1})", nullptr,
     "parse error at line 1, column 6: syntax error while parsing object separator - "
     "unexpected '1'; expected ':'"},
    {"MissingComma", R"({"a": [1 2]})", nullptr,
     "parse error at line 1, column 10: syntax error while parsing array - unexpected '2'; "
     "expected ',' or ']' (in a[1])"},
    {"Unclosed", R"({"a": [1, {"b": 2})", nullptr,
     "parse error at line 1, column 19: syntax error while parsing array - unexpected end of "
     "input; expected ',' or ']' (in a[2])"},
    {"AfterTheDocument", "{} x", nullptr,
     "parse error at line 1, column 4: syntax error while parsing value - unexpected 'x'; "
     "expected end of input"},
    {"LeadingZero", "[01]", nullptr,
     "parse error at line 1, column 3: syntax error while parsing array - unexpected '1'; "
     "expected ',' or ']' (in [1])"},
    {"BareSign", "[-]", nullptr,
     "parse error at line 1, column 3: syntax error while parsing value - invalid number; last "
     "read: '-]' (in [0])"},
    {"NoFraction", "[1.]", nullptr,
     "parse error at line 1, column 4: syntax error while parsing value - invalid number; last "
     "read: '1.]' (in [0])"},
    {"BrokenLiteral", R"({"a": tru})", nullptr,
     "parse error at line 1, column 10: syntax error while parsing value - invalid literal; last "
     "read: 'tru}' (in a)"},
    {"ControlCharacter", "[\"a\tb\"]", nullptr,
     "parse error at line 1, column 4: syntax error while parsing value - invalid string: "
     "control character U+0009 must be escaped (in [0])"},
    {"Overlong", "[\"\xc0\x80\"]", nullptr,
     "parse error at line 1, column 3: syntax error while parsing value - invalid string: "
     "ill-formed UTF-8 byte (in [0])"},
    {"EncodedSurrogate", "[\"\xed\xa0\x80\"]", nullptr,
     "parse error at line 1, column 4: syntax error while parsing value - invalid string: "
     "ill-formed UTF-8 byte (in [0])"},
    {"LoneSurrogate", R"(["\ud800x"])", nullptr,
     "parse error at line 1, column 9: syntax error while parsing value - invalid string: "
     "surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF (in [0])"},
    {"BadEscape", R"(["\x"])", nullptr,
     "parse error at line 1, column 4: syntax error while parsing value - invalid string: "
     "forbidden character after backslash (in [0])"},
    {"Unterminated", R"(["abc)", nullptr,
     "parse error at line 1, column 6: syntax error while parsing value - invalid string: "
     "missing closing quote (in [0])"},
    // Refused on purpose (another parser may take them).
    {"IntegerPast64Bits", "{\"entities\": [{\"id\": 18446744073709551615}]}", nullptr,
     "number overflow parsing '18446744073709551615' at line 1, column 22 (in entities[0].id)"},
    {"NegativeIntegerPast64Bits", "[-9223372036854775809]", nullptr,
     "number overflow parsing '-9223372036854775809' at line 1, column 2 (in [0])"},
    {"RealOutOfRange", R"({"a": 1.8e308})", nullptr,
     "number overflow parsing '1.8e308' at line 1, column 7 (in a)"},
    {"LongNumberShortened", "[" + std::string(60, '9') + "]", nullptr,
     "number overflow parsing '9999999999999999999999999999999999999...' at line 1, column 2 "
     "(in [0])"},
    {"DuplicateKey", R"({"a": {"b": 1, "c": {"b": 2}, "b": 3}})", nullptr,
     "duplicate key \"b\" at line 1, column 31 (in a)"},
    {"DuplicateKeyAfterANestedObject", R"({"a": {"a": 1}, "a": 2})", nullptr,
     "duplicate key \"a\" at line 1, column 17"},
    {"DeepestAllowed", Repeated("[", 256) + Repeated("]", 256), "", nullptr},
    {"TooDeep", "{\"a\": " + Repeated("[", 256) + Repeated("]", 256) + "}", nullptr, nullptr},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParseCase. Without it a failing case is printed as the raw bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, ReadsJsonOrNamesTheFaultAndItsPlace) {
    const ParseCase& c = GetParam();
    JsonDocument document;
    std::string error;
    const bool read = document.Parse(c.text, error);
    if (c.read != nullptr) {
        ASSERT_TRUE(read) << error;
        // An empty string skips only the comparison: DeepestAllowed has to be read, but its 256
        // brackets are not written back.
        if (*c.read != '\0') {
            EXPECT_EQ(pmi_tool::CompactJson(document.root()), c.read);
        }
        return;
    }
    ASSERT_FALSE(read);
    // A refused text leaves no half-built document behind: the root tests as false.
    EXPECT_FALSE(document.root());
    if (c.error != nullptr) {
        EXPECT_EQ(error, c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, ParseTest, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParseDepthTest, RefusesTheFirstLevelPastTheLimitWithItsPath) {
    JsonDocument document;
    std::string error;
    // The object is level 1, so the 256th array is level 257, the first one past the limit. Six
    // bytes stand before the arrays, which puts it at column 262, and 255 arrays are open around
    // it, hence 255 times "[0]" in the path.
    EXPECT_FALSE(document.Parse("{\"a\": " + Repeated("[", 256) + Repeated("]", 256) + "}", error));
    EXPECT_EQ(error, "nesting deeper than 256 levels at line 1, column 262 (in a" +
                         Repeated("[0]", 255) + ")");
}

// The input of the crash: {"a": nested 200,000 deep with a member after it
// (1.2 MB); and a million arrays. Refused at the limit, without recursion.
TEST(ParseDepthTest, RefusesVeryDeepInputWithoutRecursion) {
    // One closing brace is held back so that "b" lands in the outermost object, after the whole
    // nested value.
    const std::string objects =
        Repeated("{\"a\":", 200000) + "1" + Repeated("}", 199999) + ",\"b\":2}";
    const std::string arrays = Repeated("[", 1000000) + Repeated("]", 1000000);
    for (const std::string* text : {&objects, &arrays}) {
        JsonDocument document;
        std::string error;
        EXPECT_FALSE(document.Parse(*text, error));
        EXPECT_NE(error.find("nesting deeper than 256 levels at line 1, column "),
                  std::string::npos)
            << error.substr(0, 200);
    }
    pmi_tool::Report report;
    std::string error;
    // The limit also holds on the way in through ReportFromText, which puts the file's name in
    // front. Each level takes five bytes, so the brace that opens level 257 is at column 256 * 5 +
    // 1 = 1281.
    EXPECT_FALSE(pmi_tool::ReportFromText(objects, "deep.json", report, error));
    EXPECT_EQ(
        error.rfind("deep.json: nesting deeper than 256 levels at line 1, column 1281 (in a.a", 0),
        0u)
        << error.substr(0, 200);
}

// One object of 300,000 keys, and one of them given again at its end.
TEST(ParseKeysTest, ManyKeysAreFoundAndAKeyGivenTwiceIsNamed) {
    // The text is left open after its last comma, and each use below completes it with one more
    // member. With 300,000 keys, a check for duplicates that compared each key with all those
    // before it would need some 45 billion comparisons.
    std::string text = "{";
    for (int i = 0; i < 300000; ++i) {
        text += "\"key" + std::to_string(i) + "\": " + std::to_string(i) + ",";
    }
    JsonDocument document;
    std::string error;
    // "key7" is also a key of the outer object, but here it stands in a nested one, so it is no
    // duplicate.
    ASSERT_TRUE(document.Parse(text + "\"last\": {\"key7\": 1}}", error)) << error;
    EXPECT_EQ(document.root().size(), 300001u);
    EXPECT_EQ(document.root().Find("key299999").integer(), 299999);
    EXPECT_EQ(document.root().Find("last").Find("key7").integer(), 1);
    // Looking up a key that is absent gives a value that tests as false.
    EXPECT_FALSE(document.root().Find("key300000"));
    // The same document is parsed into again, this time with a refusal. The repeated key starts
    // right behind text, hence the column text.size() + 1.
    EXPECT_FALSE(document.Parse(text + "\"key12\": 0}", error));
    EXPECT_EQ(error,
              "duplicate key \"key12\" at line 1, column " + std::to_string(text.size() + 1));
    // Not a report: said at once, whatever the number of keys.
    pmi_tool::Report report;
    // The JSON is well formed and its keys are unique, so what is refused here is the missing
    // "report" member, and the message carries no line or column.
    EXPECT_FALSE(pmi_tool::ReportFromText(text + "\"x\": 0}", "keys.json", report, error));
    EXPECT_EQ(error, "keys.json: not a JSON report (no \"report\": \"pmi-tool part report\")");
}

TEST(DocumentTest, NamesThePathOfAValueAndComparesValues) {
    JsonDocument a, b;
    std::string error;
    ASSERT_TRUE(a.Parse(R"({"f": {"hole": [{"x": 1}, {"x": 2, "y": [3.0, "z"]}]}})", error));
    ASSERT_TRUE(b.Parse(R"({"f": {"hole": [{"x": 1}, {"x": 2, "y": [3, "z"]}]}})", error));
    // The iterator is moved on once, to the second element of "hole", the one that has "y". The
    // value is kept for the check after the move below.
    const JsonValue y = (*++a.root().Find("f").Find("hole").begin()).Find("y");
    EXPECT_EQ(a.PathOf(*++y.begin()), "f.hole[1].y[1]");
    EXPECT_EQ(a.PathOf(a.root()), "");
    EXPECT_FALSE(pmi_tool::SameJson(a.root(), b.root()));  // 3.0 is not 3
    // By value 3.0 and 3 are equal; the default comparison above also tells a real from an
    // integer.
    EXPECT_TRUE(pmi_tool::SameJson(a.root(), b.root(), pmi_tool::JsonNumbers::kByValue));
    // Values stay valid when their document moves.
    JsonDocument moved = std::move(a);
    // y was taken from a before the move and is read after it, so values must refer to storage
    // that goes along with the document and not to the JsonDocument object itself.
    EXPECT_EQ((*y.begin()).real(), 3.0);
    EXPECT_EQ(moved.root().Find("f").size(), 1u);
}

// ---- Writing ----------------------------------------------------------------------------

std::string Indented(const JsonValue& v) {
    std::ostringstream text;
    pmi_tool::OutputBuffer out(text);
    pmi_tool::JsonWriter(out, pmi_tool::JsonLayout::kIndented).Value(v);
    // Must come before the string is taken, or whatever the buffer still holds would be missing
    // from the result.
    out.Flush();
    return text.str();
}

// What pmi-tool writes of a document is what nlohmann-json writes of it,
// byte for byte: the expected reports, and values at the edges.
TEST(JsonWriterTest, WritesWhatNlohmannJsonWrites) {
    // Chosen for the edges of the format: empty lists and objects, which have a layout of their
    // own, a negative zero, reals with and without an exponent, the smallest and the largest
    // double, and control characters.
    std::vector<std::string> texts = {
        R"({"a": [], "b": {}, "c": [[], [{}]], "d": [1, -2, 0.5, 1e20, 1e-7, 123456789.125, -0.0]})",
        R"(["\u0001\u001f\u007f", "tab\tquote\"back\\slash", "é", 5e-324, 1.7976931348623157e308])",
        R"({"nested": {"deeper": {"deepest": [true, false, null, "x"]}}})",
    };
    // Every entry of the folder is taken, so it may hold nothing but JSON documents: the first one
    // that does not parse ends the test.
    for (const auto& entry : std::filesystem::directory_iterator(KTWI_EXAMPLES_DIR "/expected")) {
        // Binary mode hands the bytes over as they are, without translating line ends on platforms
        // that would.
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        texts.push_back(text.str());
    }
    for (const std::string& text : texts) {
        JsonDocument document;
        std::string error;
        ASSERT_TRUE(document.Parse(text, error)) << error;
        // The ordered variant keeps members in the order of the text. The plain nlohmann::json
        // sorts them by key and would differ from a writer that keeps the order.
        const nlohmann::ordered_json expected = nlohmann::ordered_json::parse(text);
        EXPECT_EQ(Indented(document.root()), expected.dump(2)) << text.substr(0, 80);
        EXPECT_EQ(pmi_tool::CompactJson(document.root()), expected.dump()) << text.substr(0, 80);
    }
}

TEST(JsonWriterTest, ReplacesBytesThatAreNotUtf8) {
    // Each bad byte becomes one U+FFFD: the 0xFF, the 0xC3 cut off by the end of the string, and
    // below each of the three bytes of an encoded surrogate. The literal is split because "\xffb"
    // would be read as a single escape.
    EXPECT_EQ(pmi_tool::JsonString("a\xff"
                                   "b\xc3"),
              "\"a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD\"");
    EXPECT_EQ(pmi_tool::JsonString("\xed\xa0\x80"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
}

// ---- Fixtures ---------------------------------------------------------------------------

// Each fixture test starts from an empty simulated kernel with the
// library's definitions, and must leave no kernel memory outstanding.
class FixtureReaderTest : public ::testing::Test {
  protected:
    void SetUp() override { simkernel::Reset(); }
    void TearDown() override {
        // Checked before the reset, while the count still belongs to the test that has just run.
        EXPECT_EQ(simkernel::LiveBlockCount(), 0u) << "kernel memory left outstanding";
        simkernel::Reset();
    }

    // The error of building `text` with pmi-tool's reader; "" when built.
    static std::string Refusal(const std::string& text) {
        JsonDocument fixture;
        std::string error;
        // Faults of the text itself end here, before anything is built. What gets past this point
        // can be refused only by BuildFixture, whose message is returned at the end.
        if (!pmi_tool::ParseFixture(text, "f.json", fixture, error)) {
            return error;
        }
        // Has to run before the build, since fixtures name the library's definitions, such as
        // KTWATTRIB_TAG. A test may call Refusal more than once without a reset in between, so
        // defining them again has to be harmless.
        pmi_report::DefineLibraryDefinitions();
        const pmi_tool::BuiltPart built = pmi_tool::BuildFixture(fixture.root(), "f.json");
        return built.error;
    }
};

struct RangeCase {
    const char* name;
    const char* text;
    const char* error;  // null: built
};

// Integers are checked twice. One that does not fit 64 bits, like 18446744073709551615, is refused
// by the parser with line and column. One that fits 64 bits but not 32, like 4294967296, is parsed
// and then refused by the builder, which knows only the path. Another test takes the last row by
// its index, 6, so new rows must not shift it.
const RangeCase kRangeCases[] = {
    {"IdPast64Bits", R"({"entities": [{"class": "group", "id": 18446744073709551615}]})",
     "f.json: number overflow parsing '18446744073709551615' at line 1, column 40 (in "
     "entities[0].id)"},
    {"GroupClassPast64Bits",
     R"({"entities": [{"class": "group", "groupClass": 18446744073709550617}]})",
     "f.json: number overflow parsing '18446744073709550617' at line 1, column 48 (in "
     "entities[0].groupClass)"},
    {"IdPast32Bits", R"({"entities": [{"class": "group", "id": 4294967296}]})",
     "f.json: entities[0].id: integer 4294967296 out of range"},
    {"IdBelow32Bits", R"({"part": {"id": -2147483649}})",
     "f.json: part.id: integer -2147483649 out of range"},
    {"ClassPast32Bits", R"({"entities": [{"class": 2147483648}]})",
     "f.json: entities[0].class: integer 2147483648 out of range"},
    {"FieldValuePast32Bits",
     R"({"entities": [{"class": "group", "attributes": [{"definition": "KTWATTRIB_TAG", "fields": {"0": [1, 2147483648]}}]}]})",
     "f.json: entities[0].attributes[0] (KTWATTRIB_TAG).fields.0[1]: integer 2147483648 out of "
     "range"},
    {"IdsAtTheLimits",
     R"({"part": {"id": -2147483648}, "entities": [{"class": "group", "id": 2147483647}]})",
     nullptr},
};

void PrintTo(const RangeCase& c, std::ostream* os) {
    *os << c.name;
}

// WithParamInterface adds only GetParam. TestWithParam would bring in ::testing::Test a second
// time, next to the one FixtureReaderTest already has.
class FixtureRangeTest : public FixtureReaderTest,
                         public ::testing::WithParamInterface<RangeCase> {};

TEST_P(FixtureRangeTest, RefusesIntegersOutOfRangeWithTheirPlace) {
    // A null error stands for a fixture that is built, for which Refusal returns "".
    EXPECT_EQ(Refusal(GetParam().text), GetParam().error != nullptr ? GetParam().error : "");
}

INSTANTIATE_TEST_SUITE_P(Integers, FixtureRangeTest, ::testing::ValuesIn(kRangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What is built is what the text says: the ids at the limits read back.
TEST_F(FixtureReaderTest, BuildsTheIdsOfTheText) {
    JsonDocument fixture;
    std::string error;
    // Row 6 is IdsAtTheLimits, the one row of the table that is built.
    ASSERT_TRUE(pmi_tool::ParseFixture(kRangeCases[6].text, "f.json", fixture, error));
    pmi_report::DefineLibraryDefinitions();
    const pmi_tool::BuiltPart built = pmi_tool::BuildFixture(fixture.root(), "f.json");
    // A part of 0 means that nothing was built. The test stops here then, as the lookups below
    // need a real part.
    ASSERT_NE(built.part, 0) << built.error;
    const int tag = simkernel::FindAttDefTag("KTWATTRIB_TAG");
    const int group = simkernel::EntitiesOf(built.part).at(0);
    // The id of a part or group is kept in field 0 of its KTWATTRIB_TAG attribute. at(0) throws if
    // the attribute is missing, which fails the test instead of reading past an empty list.
    EXPECT_EQ(simkernel::GetInts(simkernel::AttributesOf(built.part, tag).at(0), 0),
              std::vector<int>{INT_MIN});
    EXPECT_EQ(simkernel::GetInts(simkernel::AttributesOf(group, tag).at(0), 0),
              std::vector<int>{INT_MAX});
}

// "id" and "label" given as deep arrays: refused at the nesting limit, and
// below it by their type, by pmi-tool's reader and the installed test kit.
TEST_F(FixtureReaderTest, RefusesDeepArraysAsIdOrLabel) {
    for (const char* member : {"id", "label"}) {
        const std::string name = member;
        // The outer object, the list and the entity use up three levels, which leaves 253 for
        // arrays. 100,000 of them are stopped by the parser, before the type of the member is ever
        // looked at.
        const std::string deep = "{\"entities\": [{\"class\": \"group\", \"" + name +
                                 "\": " + Repeated("[", 100000) + Repeated("]", 100000) + "}]}";
        const std::string error = Refusal(deep);
        EXPECT_EQ(error.rfind("f.json: nesting deeper than 256 levels at line 1, column ", 0), 0u)
            << error.substr(0, 200);
        EXPECT_NE(error.find("(in entities[0]." + name + "[0][0]"), std::string::npos);
        // The test kit gets the same text directly and has to stop at the same limit, with its own
        // file name in front.
        const simkernel::FixturePart kit = simkernel::BuildFixture(deep, "kit.json");
        EXPECT_FALSE(kit.ok());
        EXPECT_EQ(kit.message.rfind("kit.json: nesting deeper than 256 levels", 0), 0u);

        // 250 arrays within three levels make 253, below the limit of 256. The text parses, and
        // the refusal comes from the builder, which expected an integer or a string.
        const std::string allowed = "{\"entities\": [{\"class\": \"group\", \"" + name +
                                    "\": " + Repeated("[", 250) + Repeated("]", 250) + "}]}";
        EXPECT_EQ(Refusal(allowed), "f.json: entities[0]." + name + ": expected " +
                                        (name == "id" ? "an integer" : "a string") +
                                        ", found a list");
        EXPECT_TRUE(simkernel::Bodies().empty()) << "a refused fixture leaves no part";
        const simkernel::FixturePart kitAllowed = simkernel::BuildFixture(allowed, "kit.json");
        EXPECT_FALSE(kitAllowed.ok());
        // The kit refuses after parsing as well, so it too must remove whatever it had begun to
        // build.
        EXPECT_TRUE(simkernel::Bodies().empty());
    }
}

TEST_F(FixtureReaderTest, RefusesAKeyGivenTwice) {
    // The column is that of the second "id", and the path names the object that holds both keys,
    // not the key itself.
    EXPECT_EQ(Refusal(R"({"entities": [{"class": "group", "id": 1, "id": 2}]})"),
              "f.json: duplicate key \"id\" at line 1, column 43 (in entities[0])");
}

}  // namespace
