// Dimension attributes: the definitions, the choice between the current and
// the legacy definition, every value accessor, the precision pair and the
// dimension line's end points.
#include <string>
#include <vector>

#include "field_samples.h"
#include "kernel_test.h"
#include "pmi/dimension_attributes.h"

namespace {

namespace sk = simkernel;

constexpr const char* kCurrent = "KTWATTRIB_PMI_DIMENSION_2";
// FindLog is compared with these two names in this order: the current name is asked for first and
// the legacy one after it.
constexpr const char* kLegacy = "KTWATTRIB_PMI_DIMENSION";
constexpr const char* kExtremities = "KTWATTRIB_DIMENSION_EXTREMITIES";
constexpr char16_t kSeparator = u'\u25C6';

// The legacy definition as older parts bring it: the current one's first
// eleven field types, no field names.
int DefineLegacyDimension() {
    std::vector<int> types;
    for (const ktwi::FieldSpec& field : ktwi::kDimensionDefinition.fields) {
        if (types.size() == 11) {
            break;
        }
        types.push_back(field.type);
    }
    return sk::DefineAttDef(kLegacy, 5801, {6005}, types);
}

// Goes through the library's row-based creation, so the tests attach records to the same
// definition the library would make for itself.
int DefineCurrentDimension() {
    ktwi::AttDefHandle handle;
    ktwi::CreateAttDefFromRow(ktwi::kDimensionDefinition, handle);
    return handle.tag;
}

class DimensionTest : public KernelTest {
  protected:
    void SetUp() override {
        // The base set-up has to come first, and the part before the group, because the group is
        // created inside that part. The group starts without an attribute; a test that needs one
        // attaches it.
        KernelTest::SetUp();
        part_ = sk::CreatePart();
        group_ = sk::CreateGroup(part_);
    }

    // Every value accessor answers false and leaves its output as the reader's
    // rule says: values kept, strings null, precisions -1.0.
    void ExpectNothingReadFrom(int group) {
// Expands to one block per row of the accessor table. The block reads the enclosing function's
// group parameter, and the trace carries the accessor's name because a failure would otherwise
// point at the shared expansion line. Field and reader are not used here but must be accepted, as
// the table passes them.
#define KTWI_EXPECT_NOTHING(function, Out, field, reader)    \
    {                                                        \
        SCOPED_TRACE(#function);                             \
        Out out = samples::Untouched<Out>();                 \
        EXPECT_FALSE(Ps_MiAttributes::function(group, out)); \
        samples::ExpectUntouched(out);                       \
    }
        // A row added to the table is covered here without further edits. The precision accessors
        // below start from 9.0, so a -1.0 afterwards must have been written by the call.
        KTWI_DIMENSION_FIELD_ACCESSORS(KTWI_EXPECT_NOTHING)
#undef KTWI_EXPECT_NOTHING
#define KTWI_EXPECT_NO_PRECISION(function, element)                \
    {                                                              \
        SCOPED_TRACE(#function);                                   \
        double precision = 9.0;                                    \
        EXPECT_FALSE(Ps_MiAttributes::function(group, precision)); \
        EXPECT_EQ(precision, -1.0);                                \
    }
        KTWI_DIMENSION_PRECISION_ACCESSORS(KTWI_EXPECT_NO_PRECISION)
#undef KTWI_EXPECT_NO_PRECISION
        ExpectKernelBalanced();
    }

    // Every value accessor hands out the sample of its field (see FillFields).
    void ExpectEveryFieldRead(int group) {
// Counterpart of the block above for a group that carries a filled record. The table's field
// number selects the expected sample, so the check ties the accessor to its index and not just to
// its type.
#define KTWI_EXPECT_FIELD(function, Out, field, reader)     \
    {                                                       \
        SCOPED_TRACE(#function);                            \
        Out out = samples::Untouched<Out>();                \
        EXPECT_TRUE(Ps_MiAttributes::function(group, out)); \
        samples::ExpectSample(field, out);                  \
    }
        // The precision accessors that follow share field 7, and the table's element number picks
        // which of its values is expected, as in samples::Real(7, element).
        KTWI_DIMENSION_FIELD_ACCESSORS(KTWI_EXPECT_FIELD)
#undef KTWI_EXPECT_FIELD
#define KTWI_EXPECT_PRECISION(function, element)                  \
    {                                                             \
        SCOPED_TRACE(#function);                                  \
        double precision = 9.0;                                   \
        EXPECT_TRUE(Ps_MiAttributes::function(group, precision)); \
        EXPECT_EQ(precision, samples::Real(7, element));          \
    }
        KTWI_DIMENSION_PRECISION_ACCESSORS(KTWI_EXPECT_PRECISION)
#undef KTWI_EXPECT_PRECISION
        ExpectKernelBalanced();
    }

    // Both tags are 0 until SetUp runs. Tag 0 also serves in these tests as an entity that does
    // not exist.
    int part_ = 0;
    int group_ = 0;
};

// The accessor rows read the fields they are documented to read.
TEST(DimensionRowsTest, RowsNameTheDocumentedFields) {
    struct Row {
        std::string function;
        int field;
    };
    std::vector<Row> rows;
// Turns a table row into data: the function name becomes a string and the field number is kept.
// The rows arrive in table order, so the comparison below is by position and reordering the table
// fails it too.
#define KTWI_ROW(function, Out, field, reader) rows.push_back({#function, field});
    KTWI_DIMENSION_FIELD_ACCESSORS(KTWI_ROW)
#undef KTWI_ROW
    const std::vector<std::pair<std::string, int>> expected = {
        {"GetAttPMIDimensionFirstEntityTag", 0},      {"GetAttPMIDimensionSecondEntityTag", 1},
        {"GetAttPMIDimensionDimensionType", 2},       {"GetAttPMIDimensionSubDimensionType", 3},
        {"GetAttPMIDimensionDimensionValue", 4},      {"GetAttPMIDimensionDimTolUpperLimit", 5},
        {"GetAttPMIDimensionDimTolLowerLimit", 6},    {"GetAttPMIDimensionAlphaNumTolUpperVal", 8},
        {"GetAttPMIDimensionAlphaNumTolLowerVal", 9}, {"GetAttPMIDimensionNote", 10}};
    // Field 7 is missing from the expected list because the precision pair has a table of its own.
    // The sizes must agree before the loop, which uses one index for both vectors.
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].function, expected[i].first);
        EXPECT_EQ(rows[i].field, expected[i].second);
    }
}

// Neither name is found, so the current definition is created. The group still has no record, so
// the answer is false and the preset 4.0 stays.
TEST_F(DimensionTest, EmptySessionGainsTheCurrentDefinitionOnTheFirstCall) {
    double value = 4.0;
    EXPECT_FALSE(Ps_MiAttributes::GetAttPMIDimensionDimensionValue(group_, value));
    EXPECT_EQ(value, 4.0);
    EXPECT_EQ(sk::FindLog(), (std::vector<std::string>{kCurrent, kLegacy}));
    EXPECT_EQ(sk::CallCount(sk::Fn::ATTDEF_create_2), 1);
    samples::ExpectDefinitionMatches(ktwi::kDimensionDefinition);
    const sk::AttDefInfo* def = sk::AttDefNamed(kCurrent);
    ASSERT_NE(def, nullptr);
    // Asserted rather than expected, because index 22 is read below and needs exactly these 23
    // entries to be the last one.
    ASSERT_EQ(def->fieldTypes.size(), 23u);
    EXPECT_EQ(def->attClass, 5801);
    EXPECT_EQ(def->owners, std::vector<int>{6005});
    EXPECT_EQ(def->fieldTypes[4], 5902);
    EXPECT_EQ(def->fieldTypes[7], 5902);
    EXPECT_EQ(def->fieldTypes[22], 5910);
    EXPECT_EQ(def->fieldNames[7], "Precision");
    EXPECT_EQ(def->fieldNames[10], "NoteOldConcatenated");
    EXPECT_EQ(def->fieldNames[22], "FakeDimensionAlphaNumericVal");
    EXPECT_EQ(sk::AttDefNamed(kLegacy), nullptr) << "the legacy definition is never created";
    ExpectKernelBalanced();

    // Starts the counts and the find log afresh, so the checks below describe the second call
    // alone. That call finds the definition made by the first one and creates nothing.
    sk::ClearCallCounts();
    int tag = 0;
    EXPECT_FALSE(Ps_MiAttributes::GetAttPMIDimensionFirstEntityTag(group_, tag));
    EXPECT_EQ(sk::CallCount(sk::Fn::ATTDEF_create_2), 0) << "found the second time";
    // The group carries no current record, so the legacy definition is asked
    // for: it might carry a legacy one.
    EXPECT_EQ(sk::FindLog(), (std::vector<std::string>{kCurrent, kLegacy}));
}

// The end points live in a definition of their own with a single field. Asking for them creates
// that definition and must leave the dimension definitions out of the session.
TEST_F(DimensionTest, ExtremitiesDefinitionIsCreatedFromItsRow) {
    PK_VECTOR_s first{}, second{};
    EXPECT_FALSE(Ps_MiAttributes::GetAttDimensionLineExtremities(group_, first, second));
    samples::ExpectDefinitionMatches(ktwi::kDimensionExtremitiesDefinition);
    const sk::AttDefInfo* def = sk::AttDefNamed(kExtremities);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->fieldTypes, std::vector<int>{5905});
    EXPECT_EQ(def->fieldNames, std::vector<std::string>{"Dimension Line Extremities"});
    EXPECT_EQ(sk::AttDefNamed(kCurrent), nullptr) << "no dimension definition selection";
}

enum class Layout { kLegacyOnly, kCurrentOnly };

class DimensionLayoutTest : public DimensionTest, public ::testing::WithParamInterface<Layout> {};

// One set of expectations serves both layouts, since the highest field an accessor reads is 10 and
// the legacy definition has fields 0 to 10.
TEST_P(DimensionLayoutTest, EveryAccessorReadsItsFieldAtTheSameIndex) {
    const int def =
        GetParam() == Layout::kLegacyOnly ? DefineLegacyDimension() : DefineCurrentDimension();
    const int attrib = sk::AttachAttribute(group_, def);
    samples::FillFields(attrib);
    // Cleared after the set-up, which may itself create a definition through the kernel. The zero
    // counts below then show that reading creates nothing.
    sk::ClearCallCounts();

    ExpectEveryFieldRead(group_);
    EXPECT_EQ(sk::CallCount(sk::Fn::ATTDEF_create_2), 0);
    EXPECT_EQ(sk::CallCount(sk::Fn::ATTDEF_create), 0);
    // A legacy definition in the session is enough to hold back the creation that an empty session
    // triggers.
    if (GetParam() == Layout::kLegacyOnly) {
        EXPECT_EQ(sk::AttDefNamed(kCurrent), nullptr);
    }
}

TEST_P(DimensionLayoutTest, GroupWithoutAttributeGivesFalseAndMissingPrecision) {
    // Evaluated just for its side effect: the definition must exist, but its tag is not needed
    // because no attribute is attached.
    GetParam() == Layout::kLegacyOnly ? DefineLegacyDimension() : DefineCurrentDimension();
    ExpectNothingReadFrom(group_);
    ExpectNothingReadFrom(0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, DimensionLayoutTest,
                         ::testing::Values(Layout::kLegacyOnly, Layout::kCurrentOnly),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                             return info.param == Layout::kLegacyOnly ? "LegacyOnly"
                                                                      : "CurrentOnly";
                         });

// The definition is chosen per group, not once per session. The first group has a legacy record
// and the second a current one, and both must read fully while both definitions exist; a third
// group with neither gives nothing.
TEST_F(DimensionTest, WithBothDefinitionsEachGroupIsReadFromItsOwnRecord) {
    const int legacy = DefineLegacyDimension();
    const int current = DefineCurrentDimension();
    samples::FillFields(sk::AttachAttribute(group_, legacy));
    const int other = sk::CreateGroup(part_);
    samples::FillFields(sk::AttachAttribute(other, current));

    ExpectEveryFieldRead(group_);
    ExpectEveryFieldRead(other);
    ExpectNothingReadFrom(sk::CreateGroup(part_));
}

TEST_F(DimensionTest, PrecisionPairTakesTheTwoElementsOfOneField) {
    const int attrib = sk::AttachAttribute(group_, DefineCurrentDimension());
    // Element 0 is the tolerance precision and element 1 the value precision, so {2.0, 3.0} must
    // come back as 2.0 and 3.0 from two different accessors.
    sk::SetDoubles(attrib, 7, {2.0, 3.0});
    double tolerance = 0, value = 0;
    EXPECT_TRUE(Ps_MiAttributes::GetAttPMIDimensionTolerancePrecision(group_, tolerance));
    EXPECT_TRUE(Ps_MiAttributes::GetAttPMIDimensionPrecision(group_, value));
    EXPECT_EQ(tolerance, 2.0);
    EXPECT_EQ(value, 3.0);

    // Only the tolerance precision stored: the value precision is missing.
    sk::SetDoubles(attrib, 7, {2.0});
    // Reset so that the -1.0 below is seen to be written by the failing call, not left over from
    // the read before.
    value = 0;
    EXPECT_FALSE(Ps_MiAttributes::GetAttPMIDimensionPrecision(group_, value));
    EXPECT_EQ(value, -1.0);
    EXPECT_TRUE(Ps_MiAttributes::GetAttPMIDimensionTolerancePrecision(group_, tolerance));
    EXPECT_EQ(tolerance, 2.0);
}

TEST_F(DimensionTest, TextsComeBackWholeOrNullWhenEmpty) {
    const int attrib = sk::AttachAttribute(group_, DefineCurrentDimension());
    sk::SetUString(attrib, 8, u"");
    const std::u16string note = std::u16string(u"A") + kSeparator + u"B";
    sk::SetUString(attrib, 10, note);

    // Starts from a non-null pointer, so the null afterwards shows that the accessor cleared it.
    // An empty stored text counts as missing.
    PsWideChar* upper = samples::CallerText();
    EXPECT_FALSE(Ps_MiAttributes::GetAttPMIDimensionAlphaNumTolUpperVal(group_, upper));
    EXPECT_EQ(upper, nullptr);
    PsWideChar* text = nullptr;
    ASSERT_TRUE(Ps_MiAttributes::GetAttPMIDimensionNote(group_, text));
    EXPECT_EQ(Text(text), note) << "separators included";
    Ps_MiAttributes::ReleaseMemoryOf(text);
}

// The result and the two written flags are separate because they can disagree: with one stored
// point the call answers false, yet the first end point has been filled in.
struct ExtremitiesCase {
    const char* name;
    std::vector<PK_VECTOR_s> stored;
    bool result;
    bool firstWritten;
    bool secondWritten;
};

class DimensionExtremitiesTest : public DimensionTest,
                                 public ::testing::WithParamInterface<ExtremitiesCase> {};

TEST_P(DimensionExtremitiesTest, ReadsOnlyTheEndPointsStored) {
    const ExtremitiesCase& c = GetParam();
    ktwi::AttDefHandle def;
    ktwi::CreateAttDefFromRow(ktwi::kDimensionExtremitiesDefinition, def);
    sk::SetVectors(sk::AttachAttribute(group_, def.tag), 0, c.stored);

    // No stored coordinate is -1, so an end point that still holds -1 was left alone.
    const PK_VECTOR_s kept{-1, -1, -1};
    PK_VECTOR_s first = kept, second = kept;
    EXPECT_EQ(Ps_MiAttributes::GetAttDimensionLineExtremities(group_, first, second), c.result);
    const PK_VECTOR_s expectFirst = c.firstWritten ? PK_VECTOR_s{1, 2, 3} : kept;
    const PK_VECTOR_s expectSecond = c.secondWritten ? PK_VECTOR_s{4, 5, 6} : kept;
    EXPECT_EQ(first.x, expectFirst.x);
    EXPECT_EQ(first.z, expectFirst.z);
    EXPECT_EQ(second.x, expectSecond.x);
    EXPECT_EQ(second.z, expectSecond.z);
    ExpectKernelBalanced();
}

// "Three" shows that points beyond the second are ignored and do not make the read fail.
INSTANTIATE_TEST_SUITE_P(
    Stored, DimensionExtremitiesTest,
    ::testing::Values(ExtremitiesCase{"Two", {{1, 2, 3}, {4, 5, 6}}, true, true, true},
                      ExtremitiesCase{"Three", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, true, true, true},
                      ExtremitiesCase{"One", {{1, 2, 3}}, false, true, false},
                      ExtremitiesCase{"None", {}, false, false, false}),
    [](const ::testing::TestParamInfo<ExtremitiesCase>& info) { return info.param.name; });

TEST_F(DimensionTest, ExtremitiesFailedReadOrNoAttributeKeepsBothEndPoints) {
    ktwi::AttDefHandle def;
    ktwi::CreateAttDefFromRow(ktwi::kDimensionExtremitiesDefinition, def);
    const int attrib = sk::AttachAttribute(group_, def.tag);
    sk::SetVectors(attrib, 0, {{1, 2, 3}, {4, 5, 6}});
    // The same two end points go through all four failing calls and are checked once at the end; a
    // write by any of them would still be visible there.
    PK_VECTOR_s first{-1, -1, -1}, second{-1, -1, -1};

    sk::InjectError(sk::Fn::ATTRIB_ask_vectors, sk::kNoMemory);
    EXPECT_FALSE(Ps_MiAttributes::GetAttDimensionLineExtremities(group_, first, second));
    // The first fault is removed before the next is injected, so the second call fails through the
    // list status alone.
    sk::ClearFaults();
    // The end points handed back with an error are not taken.
    sk::InjectListReadStatus(sk::kBadIndex);
    EXPECT_FALSE(Ps_MiAttributes::GetAttDimensionLineExtremities(group_, first, second));
    ExpectKernelBalanced();
    sk::ClearFaults();
    EXPECT_FALSE(
        Ps_MiAttributes::GetAttDimensionLineExtremities(sk::CreateGroup(part_), first, second));
    EXPECT_FALSE(Ps_MiAttributes::GetAttDimensionLineExtremities(0, first, second));
    EXPECT_EQ(first.x, -1);
    EXPECT_EQ(second.x, -1);
}

}  // namespace
