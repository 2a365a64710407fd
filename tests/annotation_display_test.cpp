// Display, leaders, texts, flag notes and roughness: every accessor row (its
// definition, its field, its failure), and the roughness text by index.
#include <climits>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "field_samples.h"
#include "kernel_test.h"
#include "pmi/annotation_display.h"

namespace {

namespace sk = simkernel;
using ktwi::kAnnotationDisplayDefinitions;

// One accessor row: what it reads, and checks of its two outcomes.
struct DisplayRow {
    // The accessor's name, also used as the name of the parameterised test.
    const char* function;
    const char* definition;
    // Index of the field within the definition. The sample values depend on it, so reading a
    // neighbouring field is noticed.
    int field;
    std::function<void(int)> expectSample;   // true, the field's sample
    std::function<void(int)> expectNothing;  // false, the reader's rule for the outputs
};

// Makes one row for an accessor with a single output. Both checks start from a marked value, which
// shows whether the accessor wrote to it. The expansion ends with a comma, so rows can follow each
// other in an initialiser list.
#define KTWI_ROW_FIELD(function, Out, definition, field, reader)         \
    DisplayRow{#function, definition, field,                             \
               [](int entity) {                                          \
                   Out out = samples::Untouched<Out>();                  \
                   EXPECT_TRUE(Ps_MiAttributes::function(entity, out));  \
                   samples::ExpectSample(field, out);                    \
               },                                                        \
               [](int entity) {                                          \
                   Out out = samples::Untouched<Out>();                  \
                   EXPECT_FALSE(Ps_MiAttributes::function(entity, out)); \
                   samples::ExpectUntouched(out);                        \
               }},
// A text is a single output of pointer type, so it shares the body above; what a failure leaves in
// the pointer is decided by the samples helpers for that type.
#define KTWI_ROW_STRING(function, Char, definition, field, reader) \
    KTWI_ROW_FIELD(function, Char*, definition, field, reader)
// Lists have two outputs and belong to the kernel. On success the block must be a kernel block,
// and the test frees it. On failure both count and pointer must keep the caller's values, which is
// why the pointer starts at a local array: a reset to null would be noticed. The count is asserted
// before list[1] is read.
#define KTWI_ROW_LIST(function, Element, definition, field, reader)              \
    DisplayRow{#function, definition, field,                                     \
               [](int entity) {                                                  \
                   int count = -1;                                               \
                   Element* list = nullptr;                                      \
                   EXPECT_TRUE(Ps_MiAttributes::function(entity, count, list));  \
                   ASSERT_EQ(count, 2);                                          \
                   EXPECT_TRUE(sk::IsKernelBlock(list)) << "the kernel's array"; \
                   EXPECT_EQ(list[0], samples::Int(field));                      \
                   EXPECT_EQ(list[1], samples::Int(field, 1));                   \
                   PK_MEMORY_free(list);                                         \
               },                                                                \
               [](int entity) {                                                  \
                   int count = -1;                                               \
                   Element caller[1] = {};                                       \
                   Element* list = caller;                                       \
                   EXPECT_FALSE(Ps_MiAttributes::function(entity, count, list)); \
                   EXPECT_EQ(count, -1);                                         \
                   EXPECT_EQ(list, caller);                                      \
               }},
// Picks the macro by shape: FIELD, STRING or LIST is pasted onto KTWI_ROW_ and the other arguments
// are passed on.
#define KTWI_ROW(shape, ...) KTWI_ROW_##shape(__VA_ARGS__)
// Built from the library's own accessor list, so an accessor added there gets the row tests below
// by itself. It must also be added to the expected table further down, which is compared by size
// and order.
const DisplayRow kRows[] = {KTWI_ANNOTATION_DISPLAY_ACCESSORS(KTWI_ROW)};
#undef KTWI_ROW
#undef KTWI_ROW_LIST
#undef KTWI_ROW_STRING
#undef KTWI_ROW_FIELD

const ktwi::AttDefRow& DefinitionOf(const DisplayRow& row) {
    return ktwi::RowNamed(kAnnotationDisplayDefinitions, row.definition);
}

// Returns the bare tag, which the tests go on using after the local handle is gone.
int CreateDefinition(const ktwi::AttDefRow& row) {
    ktwi::AttDefHandle handle;
    ktwi::CreateAttDefFromRow(row, handle);
    return handle.tag;
}

class AnnotationDisplayTest : public KernelTest {
  protected:
    void SetUp() override {
        KernelTest::SetUp();
        part_ = sk::CreatePart();
        group_ = sk::CreateGroup(part_);
    }
    // An attribute of the definition on the group, every field filled.
    int FilledAttribute(const ktwi::AttDefRow& row) {
        const int attrib = sk::AttachAttribute(group_, CreateDefinition(row));
        // Each field gets a sample derived from its index; tests that need a special value
        // overwrite it afterwards.
        samples::FillFields(attrib);
        return attrib;
    }

    // Kept so that tests can make a second group, one that carries no attribute.
    int part_ = 0;
    int group_ = 0;
};

class AnnotationDisplayRowTest : public AnnotationDisplayTest,
                                 public ::testing::WithParamInterface<DisplayRow> {};

TEST_P(AnnotationDisplayRowTest, EmptySessionGainsTheDefinitionAndAnswersFalse) {
    // Nothing is defined yet, so the answer is false, but the call must leave the accessor's
    // definition behind, and only that one.
    GetParam().expectNothing(group_);
    samples::ExpectDefinitionMatches(DefinitionOf(GetParam()));
    EXPECT_EQ(sk::AttDefNames().size(), 1u);
    ExpectKernelBalanced();
    // Clears the count of the first call, which did create the definition. The second must find it
    // and create nothing.
    sk::ClearCallCounts();
    GetParam().expectNothing(group_);
    EXPECT_EQ(sk::CallCount(sk::Fn::ATTDEF_create_2), 0) << "found the second time";
}

TEST_P(AnnotationDisplayRowTest, ReadsItsField) {
    FilledAttribute(DefinitionOf(GetParam()));
    GetParam().expectSample(group_);
}

TEST_P(AnnotationDisplayRowTest, NoAttributeOrFailedReadGivesNothing) {
    FilledAttribute(DefinitionOf(GetParam()));
    // The definition exists and another group carries its attribute, but this group has none.
    GetParam().expectNothing(sk::CreateGroup(part_));
    GetParam().expectNothing(0);
    for (sk::Fn read :
         {sk::Fn::ATTRIB_ask_nth_int, sk::Fn::ATTRIB_ask_nth_double, sk::Fn::ATTRIB_ask_nth_vector,
          sk::Fn::ATTRIB_ask_ints, sk::Fn::ATTRIB_ask_ustring}) {
        // A row does not say which kernel function its accessor reads with, so all five are made
        // to fail. The filled attribute is still there, so only the failed read can explain the
        // empty answer.
        sk::InjectError(read, sk::kBadField);
    }
    GetParam().expectNothing(group_);
}

INSTANTIATE_TEST_SUITE_P(Rows, AnnotationDisplayRowTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<DisplayRow>& info) {
                             return std::string(info.param.function);
                         });

// Holds a written-out copy of the accessor table. The row tests take definition and field from the
// library's list itself, so a wrong entry there could pass them; it fails here.
TEST(AnnotationDisplayRowsTest, RowsNameTheDocumentedDefinitionsAndFields) {
    struct Expected {
        std::string function;
        std::string definition;
        int field;
    };
    const std::vector<Expected> expected = {
        {"GetAttPMIDisplayPoint", "KTWATTRIB_PMI_DISPLAY", 0},
        {"GetAttPMIDisplayPlaneNormal", "KTWATTRIB_PMI_DISPLAY", 1},
        {"GetAttPMIPrimaryDirection", "KTWATTRIB_PMI_DISPLAY", 2},
        {"GetAttPMILeaderTags", "KTWATTRIB_PMI_DISPLAY", 3},
        {"GetAttLeaderHeadPoint", "KTWATTRIB_PMI_LEADER_POINTS", 0},
        {"GetAttLeaderTailPoint", "KTWATTRIB_PMI_LEADER_POINTS", 1},
        {"GetAttPMITextString", "KTWATTRIB_PMI_TEXT", 1},
        {"GetAttPMIFlagNoteTextString", "KTWATTRIB_PMI_FLAGNOTE", 0},
        {"GetAttRoughnessObtentionType", "KTWATTRIB_PMI_ROUGHNESS", 1},
        {"GetAttRoughnessApplicabilityType", "KTWATTRIB_PMI_ROUGHNESS", 2},
        {"GetAttRoughnessFieldCount", "KTWATTRIB_PMI_ROUGHNESS", 3},
        {"GetAttRoughnessScaleFactor", "KTWATTRIB_PMI_ROUGHNESS", 13},
    };
    // Asserted first, because the loop indexes both tables with the same i.
    ASSERT_EQ(std::size(kRows), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The expected side is a std::string, so the characters are compared and not the pointers.
        EXPECT_EQ(kRows[i].function, expected[i].function);
        EXPECT_EQ(kRows[i].definition, expected[i].definition);
        EXPECT_EQ(kRows[i].field, expected[i].field);
    }
}

TEST_F(AnnotationDisplayTest, DefinitionsCreatedInAnEmptySessionAreTheDocumentedOnes) {
    PK_VECTOR_s v{};
    PsWideChar* text = nullptr;
    double factor = 0;
    // One accessor for each of the five definitions is enough, as any call creates the definition
    // it reads from.
    Ps_MiAttributes::GetAttPMIDisplayPoint(group_, v);
    Ps_MiAttributes::GetAttLeaderHeadPoint(group_, v);
    Ps_MiAttributes::GetAttPMITextString(group_, text);
    Ps_MiAttributes::GetAttPMIFlagNoteTextString(group_, text);
    Ps_MiAttributes::GetAttRoughnessScaleFactor(group_, factor);
    // Compares the session with the library's table. The literal checks that follow pin the table
    // itself, so a change to both at once does not go unnoticed.
    for (const ktwi::AttDefRow& row : kAnnotationDisplayDefinitions) {
        samples::ExpectDefinitionMatches(row);
    }

    const sk::AttDefInfo* display = sk::AttDefNamed("KTWATTRIB_PMI_DISPLAY");
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->fieldTypes, (std::vector<int>{5905, 5906, 5906, 5901, 5902}));
    EXPECT_EQ(display->fieldNames[3], "Leaders");
    const sk::AttDefInfo* leader = sk::AttDefNamed("KTWATTRIB_PMI_LEADER_POINTS");
    ASSERT_NE(leader, nullptr);
    EXPECT_EQ(leader->fieldNames, (std::vector<std::string>{"Head Point", "Tail Point"}));
    const sk::AttDefInfo* plain = sk::AttDefNamed("KTWATTRIB_PMI_TEXT");
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(plain->fieldTypes.size(), 12u);
    EXPECT_EQ(plain->fieldTypes[7], 5901);
    EXPECT_EQ(plain->fieldTypes[8], 5902);
    EXPECT_EQ(plain->fieldNames[8], "IsOverLine");
    EXPECT_EQ(plain->fieldNames[11], "Height");
    const sk::AttDefInfo* flag = sk::AttDefNamed("KTWATTRIB_PMI_FLAGNOTE");
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(flag->attClass, 5806);
    EXPECT_EQ(flag->fieldTypes, (std::vector<int>{5910, 5910, 5901, 5910}));
    const sk::AttDefInfo* roughness = sk::AttDefNamed("KTWATTRIB_PMI_ROUGHNESS");
    ASSERT_NE(roughness, nullptr);
    ASSERT_EQ(roughness->fieldTypes.size(), 14u);
    // The nine roughness texts take the fields 4 to 12, which is where the offset of 4 in
    // GetAttRoughnessFieldAt comes from.
    EXPECT_EQ(roughness->fieldNames[4], "RoughnessField0");
    EXPECT_EQ(roughness->fieldNames[12], "RoughnessField8");
    EXPECT_EQ(roughness->fieldTypes[13], 5902);
    EXPECT_EQ(roughness->owners, std::vector<int>{6005});
    for (const sk::AttDefInfo* def : {display, leader, plain, flag, roughness}) {
        EXPECT_TRUE(def->named);
        EXPECT_EQ(def->owners, std::vector<int>{6005});
    }
}

TEST_F(AnnotationDisplayTest, RoughnessFieldAtReadsIndexPlusFour) {
    const int attrib = FilledAttribute(ktwi::kRoughnessDefinition);
    // Stored as 2 although indices up to 8 are read below: the accessor must not take this count
    // as a limit.
    sk::SetInts(attrib, 3, {2});
    for (int index = 0; index <= 8; ++index) {
        SCOPED_TRACE(index);
        PsWideChar* text = samples::CallerText();
        EXPECT_TRUE(Ps_MiAttributes::GetAttRoughnessFieldAt(group_, index, text))
            << "not compared with the stored count";
        // Index 0 reads field 4 and index 8 reads field 12. The samples differ by field, so a
        // wrong offset is caught.
        samples::ExpectSample(index + 4, text);
    }
    int count = 0;
    EXPECT_TRUE(Ps_MiAttributes::GetAttRoughnessFieldCount(group_, count));
    EXPECT_EQ(count, 2);
}

TEST_F(AnnotationDisplayTest, RoughnessFieldAtOtherIndicesNameNoText) {
    FilledAttribute(ktwi::kRoughnessDefinition);
    // 9: "ScaleFactor", a real; -1: "RoughnessFieldsCount"; 10 and beyond: no
    // field; the extremes must not wrap around to a field.
    for (int index : {9, -1, -4, 10, -5, INT_MAX, INT_MAX - 3, INT_MIN}) {
        // With 4 added, 9 gives field 13, -1 gives 3, -4 gives 0, 10 gives 14 and -5 gives -1.
        // INT_MAX - 3 is the smallest index whose sum no longer fits an int, so the range must be
        // settled without relying on that sum.
        SCOPED_TRACE(index);
        PsWideChar* text = samples::CallerText();
        EXPECT_FALSE(Ps_MiAttributes::GetAttRoughnessFieldAt(group_, index, text));
        // A failed text read sets the pointer to null and does not leave the caller's value,
        // unlike the list accessors.
        EXPECT_EQ(text, nullptr);
    }
    PsWideChar* text = samples::CallerText();
    // Index 0 is valid, so here the missing attribute alone makes the call fail.
    EXPECT_FALSE(Ps_MiAttributes::GetAttRoughnessFieldAt(sk::CreateGroup(part_), 0, text));
    EXPECT_EQ(text, nullptr);
}

// This accessor takes an index and is not in the row table, so its creation of the definition in
// an empty session is checked separately.
TEST_F(AnnotationDisplayTest, RoughnessFieldAtDefinesTheRoughnessDefinition) {
    PsWideChar* text = samples::CallerText();
    EXPECT_FALSE(Ps_MiAttributes::GetAttRoughnessFieldAt(group_, 0, text));
    EXPECT_EQ(text, nullptr);
    samples::ExpectDefinitionMatches(ktwi::kRoughnessDefinition);
}

// An empty text is answered like a missing one, with false and null, so callers cannot tell the
// two apart.
TEST_F(AnnotationDisplayTest, EmptyTextsGiveNull) {
    sk::SetUString(
        FilledAttribute(ktwi::RowNamed(kAnnotationDisplayDefinitions, "KTWATTRIB_PMI_TEXT")), 1,
        u"");
    // Field 12 is the last roughness text, read below as index 8.
    sk::SetUString(FilledAttribute(ktwi::kRoughnessDefinition), 12, u"");
    PsWideChar* text = samples::CallerText();
    EXPECT_FALSE(Ps_MiAttributes::GetAttPMITextString(group_, text));
    EXPECT_EQ(text, nullptr);
    text = samples::CallerText();
    EXPECT_FALSE(Ps_MiAttributes::GetAttRoughnessFieldAt(group_, 8, text));
    EXPECT_EQ(text, nullptr);
}

TEST_F(AnnotationDisplayTest, FlagNoteReadsTheFirstOfSeveralAttributes) {
    const int def =
        CreateDefinition(ktwi::RowNamed(kAnnotationDisplayDefinitions, "KTWATTRIB_PMI_FLAGNOTE"));
    // The order of attachment matters: the attribute attached first is the one that must be read.
    sk::SetUString(sk::AttachAttribute(group_, def), 0, u"first");
    sk::SetUString(sk::AttachAttribute(group_, def), 0, u"second");
    PsWideChar* text = nullptr;
    ASSERT_TRUE(Ps_MiAttributes::GetAttPMIFlagNoteTextString(group_, text));
    EXPECT_EQ(Text(text), u"first");
    // The text is a library block, released only after the comparison has used it.
    Ps_MiAttributes::ReleaseMemoryOf(text);
}

// Unlike an empty text, an empty list is a successful read: true with count 0.
TEST_F(AnnotationDisplayTest, EmptyLeaderListIsTrueWithCountZero) {
    const int attrib =
        FilledAttribute(ktwi::RowNamed(kAnnotationDisplayDefinitions, "KTWATTRIB_PMI_DISPLAY"));
    // Replaces the sample tags that FilledAttribute stored, while the attribute itself stays in
    // place.
    sk::SetInts(attrib, 3, {});
    int count = -1;
    // Starts as null, so the free below gets either null or what the accessor gave.
    int* leaders = nullptr;
    EXPECT_TRUE(Ps_MiAttributes::GetAttPMILeaderTags(group_, count, leaders));
    EXPECT_EQ(count, 0);
    PK_MEMORY_free(leaders);  // whatever the kernel gives for an empty list
}

}  // namespace
