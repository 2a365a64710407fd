// The conversions and list rules of the feature accessors, with literal
// expectations: integer flags, first elements of stored lists, empty lists and
// strings, the second field of the position definitions, and the pattern
// accessors exported under two names.
#include <ostream>
#include <string>
#include <vector>

#include "attributes/attdef.h"
#include "features/hole_attributes.h"
#include "features/pattern_attributes.h"
#include "features/thread_attributes.h"
#include "kernel_test.h"

namespace {

namespace sk = simkernel;
using ktwi::AttDefRow;
using ktwi::RowNamed;

// The case tables below store the address of the result, so it has to refer to a row that outlives
// the registered parameters, not to a local copy.
const AttDefRow& Hole(const char* name) {
    return RowNamed(ktwi::kHoleDefinitions, name);
}
const AttDefRow& Thread(const char* name) {
    return RowNamed(ktwi::kThreadDefinitions, name);
}
const AttDefRow& Pattern(const char* name) {
    return RowNamed(ktwi::kPatternDefinitions, name);
}

// A feature entity; Attach gives it an attribute of a definition, defined in
// the session as the library defines it.
class FeatureFixture : public KernelTest {
  protected:
    // The base set-up has to run before the first kernel call made here. The group starts without
    // attributes, which is what the kNoAttribute cases rely on.
    void SetUp() override {
        KernelTest::SetUp();
        feature_ = sk::CreateGroup(sk::CreatePart());
    }
    // EnsureAttDef fills the handle for the row, and its tag is what the attribute is attached by.
    // The returned tag is for the sk::Set calls. The fields stay unset until one of those is made,
    // which is the state that kNoValue stands for.
    int Attach(const AttDefRow& row) {
        ktwi::AttDefHandle handle;
        ktwi::EnsureAttDef(row, handle);
        return sk::AttachAttribute(feature_, handle.tag);
    }

    int feature_ = 0;
};

// ---- Integer flags ----------------------------------------------------------------

constexpr int kNoAttribute = -100;  // the entity carries no attribute
// Both markers lie outside the values 0 to 2 that the table stores, so a stored value cannot be
// taken for a marker.
constexpr int kNoValue = -101;      // an attribute whose field was never set

// One accessor call with its starting state and expected outcome. Where a write is expected,
// preset is the opposite of written, so a missing write shows. Where the caller's value must
// survive, the two are equal, and most such cases come in a pair with preset false and true.
struct FlagConversion {
    const char* label;
    bool (*accessor)(int, bool&);
    const AttDefRow* definition;
    int stored;  // a value, kNoAttribute or kNoValue
    // What the output variable holds before the call.
    bool preset;
    // The expected return value. It is independent of the output: HoleThreadDirNone returns false
    // and still turns the output from false to true.
    bool result;
    // The output's value after the call, not whether a write took place. HasThread0KeepsTrue
    // expects true here because the preset true is left alone.
    bool written;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// the struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const FlagConversion& c, std::ostream* os) {
    *os << c.label;
}

// The fixture already brings in the GoogleTest base class, so just the parameter interface is
// added. TestWithParam would bring that base in a second time.
class FlagConversionTest : public FeatureFixture,
                           public ::testing::WithParamInterface<FlagConversion> {};

TEST_P(FlagConversionTest, ResultAndWrittenFlag) {
    const FlagConversion& c = GetParam();
    // Three starting states come out of this: no attribute at all, an attribute with an unset
    // field, and an attribute whose field 0 holds one integer. For kNoAttribute the test does not
    // even define the attribute itself.
    if (c.stored != kNoAttribute) {
        const int attrib = Attach(*c.definition);
        if (c.stored != kNoValue) {
            sk::SetInts(attrib, 0, {c.stored});
        }
    }
    // The accessor takes a reference, so it gets a local copy of the preset and the parameter
    // stays as it was.
    bool flag = c.preset;
    EXPECT_EQ(c.accessor(feature_, flag), c.result);
    EXPECT_EQ(flag, c.written);
}

using A = Ps_MiAttributes;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Features, FlagConversionTest, ::testing::Values(
    // Hole thread direction: default 1, written on every path.
    FlagConversion{"HoleThreadDirNone", &A::GetAttHoleThreadDirection, &Hole("KTWATTRIB_HLTHRDDIR"), kNoAttribute, false, false, true},
    FlagConversion{"HoleThreadDirNoValue", &A::GetAttHoleThreadDirection, &Hole("KTWATTRIB_HLTHRDDIR"), kNoValue, false, false, true},
    FlagConversion{"HoleThreadDir0", &A::GetAttHoleThreadDirection, &Hole("KTWATTRIB_HLTHRDDIR"), 0, true, true, false},
    FlagConversion{"HoleThreadDir1", &A::GetAttHoleThreadDirection, &Hole("KTWATTRIB_HLTHRDDIR"), 1, false, true, true},
    FlagConversion{"HoleThreadDir2", &A::GetAttHoleThreadDirection, &Hole("KTWATTRIB_HLTHRDDIR"), 2, true, true, false},
    // Has-thread: only a stored 1 writes, and it writes true.
    FlagConversion{"HasThreadNoneKeepsFalse", &A::GetAttHoleHasThread, &Hole("KTWATTRIB_HASTHREAD"), kNoAttribute, false, false, false},
    FlagConversion{"HasThreadNoneKeepsTrue", &A::GetAttHoleHasThread, &Hole("KTWATTRIB_HASTHREAD"), kNoAttribute, true, false, true},
    // A field that cannot be read is no stored 1.
    FlagConversion{"HasThreadNoValueKeepsFalse", &A::GetAttHoleHasThread, &Hole("KTWATTRIB_HASTHREAD"), kNoValue, false, false, false},
    FlagConversion{"HasThreadNoValueKeepsTrue", &A::GetAttHoleHasThread, &Hole("KTWATTRIB_HASTHREAD"), kNoValue, true, false, true},
    FlagConversion{"HasThread0KeepsFalse", &A::GetAttHoleHasThread, &Hole("KTWATTRIB_HASTHREAD"), 0, false, true, false},
    FlagConversion{"HasThread0KeepsTrue", &A::GetAttHoleHasThread, &Hole("KTWATTRIB_HASTHREAD"), 0, true, true, true},
    FlagConversion{"HasThread1", &A::GetAttHoleHasThread, &Hole("KTWATTRIB_HASTHREAD"), 1, false, true, true},
    FlagConversion{"HasThread2", &A::GetAttHoleHasThread, &Hole("KTWATTRIB_HASTHREAD"), 2, false, true, false},
    // Thread direction: non-zero, written only when the attribute is present.
    FlagConversion{"ThreadDirNoneKeepsTrue", &A::GetAttThreadDirection, &Thread("KTWATTRIB_THREAD_DIRECTION"), kNoAttribute, true, false, true},
    FlagConversion{"ThreadDirNoneKeepsFalse", &A::GetAttThreadDirection, &Thread("KTWATTRIB_THREAD_DIRECTION"), kNoAttribute, false, false, false},
    FlagConversion{"ThreadDirNoValueKeepsTrue", &A::GetAttThreadDirection, &Thread("KTWATTRIB_THREAD_DIRECTION"), kNoValue, true, false, true},
    FlagConversion{"ThreadDirNoValueKeepsFalse", &A::GetAttThreadDirection, &Thread("KTWATTRIB_THREAD_DIRECTION"), kNoValue, false, false, false},
    FlagConversion{"ThreadDir0", &A::GetAttThreadDirection, &Thread("KTWATTRIB_THREAD_DIRECTION"), 0, true, true, false},
    FlagConversion{"ThreadDir1", &A::GetAttThreadDirection, &Thread("KTWATTRIB_THREAD_DIRECTION"), 1, false, true, true},
    FlagConversion{"ThreadDir2", &A::GetAttThreadDirection, &Thread("KTWATTRIB_THREAD_DIRECTION"), 2, false, true, true},
    // Thread polarity: zero.
    FlagConversion{"PolarityNoneKeepsTrue", &A::GetAttThreadPolarity, &Thread("KTWATTRIB_THREAD_POLARITY"), kNoAttribute, true, false, true},
    FlagConversion{"PolarityNoneKeepsFalse", &A::GetAttThreadPolarity, &Thread("KTWATTRIB_THREAD_POLARITY"), kNoAttribute, false, false, false},
    FlagConversion{"PolarityNoValueKeepsFalse", &A::GetAttThreadPolarity, &Thread("KTWATTRIB_THREAD_POLARITY"), kNoValue, false, false, false},
    FlagConversion{"PolarityNoValueKeepsTrue", &A::GetAttThreadPolarity, &Thread("KTWATTRIB_THREAD_POLARITY"), kNoValue, true, false, true},
    FlagConversion{"Polarity0", &A::GetAttThreadPolarity, &Thread("KTWATTRIB_THREAD_POLARITY"), 0, false, true, true},
    FlagConversion{"Polarity1", &A::GetAttThreadPolarity, &Thread("KTWATTRIB_THREAD_POLARITY"), 1, true, true, false},
    // Pattern flags: default 0, written on every path, true only for 1.
    FlagConversion{"InstRotNone", &A::GetAttCircularPatternInstRot, &Pattern("KTWATTRIB_CIRPATINSTROT"), kNoAttribute, true, false, false},
    FlagConversion{"InstRotNoValue", &A::GetAttCircularPatternInstRot, &Pattern("KTWATTRIB_CIRPATINSTROT"), kNoValue, true, false, false},
    FlagConversion{"InstRot1", &A::GetAttCircularPatternInstRot, &Pattern("KTWATTRIB_CIRPATINSTROT"), 1, false, true, true},
    FlagConversion{"InstRot2", &A::GetAttCircularPatternInstRot, &Pattern("KTWATTRIB_CIRPATINSTROT"), 2, true, true, false},
    FlagConversion{"SimplifiedNone", &A::IsAttPatternSimplifiedFlag, &Pattern("KTWATTRIB_PATSMPREP"), kNoAttribute, true, false, false},
    FlagConversion{"SimplifiedNoValue", &A::IsAttPatternSimplifiedFlag, &Pattern("KTWATTRIB_PATSMPREP"), kNoValue, true, false, false},
    FlagConversion{"Simplified1", &A::IsAttPatternSimplifiedFlag, &Pattern("KTWATTRIB_PATSMPREP"), 1, false, true, true},
    FlagConversion{"Simplified2", &A::IsAttPatternSimplifiedFlag, &Pattern("KTWATTRIB_PATSMPREP"), 2, true, true, false}),
    [](const ::testing::TestParamInfo<FlagConversion>& info) { return std::string(info.param.label); });
// clang-format on

// ---- First element of a stored list -----------------------------------------------

struct FirstElementAccessor {
    // Also serves as the test-name suffix, so it must be unique within the table and consist of
    // letters, digits or underscores.
    const char* label;
    bool (*accessor)(int, int&);
    const AttDefRow* definition;
};

// Gives failure messages the label, as the overload for FlagConversion does.
void PrintTo(const FirstElementAccessor& c, std::ostream* os) {
    *os << c.label;
}

class FirstElementTest : public FeatureFixture,
                         public ::testing::WithParamInterface<FirstElementAccessor> {};

// One attribute passes through three states in turn: never set, set to an empty list, set to
// several values. Never set and empty are separate kernel states but must give the same answer.
TEST_P(FirstElementTest, EmptyListGivesFalseAndFirstOfSeveralIsReturned) {
    const FirstElementAccessor& c = GetParam();
    const int attrib = Attach(*c.definition);
    // The start value -3 occurs in none of the stored lists, so finding it later means nothing was
    // written. It is compared once, after the second call, and so covers both failing reads.
    int value = -3;
    EXPECT_FALSE(c.accessor(feature_, value)) << "never set";
    sk::SetInts(attrib, 0, {});
    EXPECT_FALSE(c.accessor(feature_, value)) << "empty";
    EXPECT_EQ(value, -3);
    // Three different values show which element is taken: a reader of the last one would give 53,
    // and one that mixed up count and value would give 3.
    sk::SetInts(attrib, 0, {51, 52, 53});
    EXPECT_TRUE(c.accessor(feature_, value));
    EXPECT_EQ(value, 51);
    ExpectKernelBalanced();  // the kernel's list was released
}

INSTANTIATE_TEST_SUITE_P(
    Features, FirstElementTest,
    ::testing::Values(
        FirstElementAccessor{"HoleTopFace", &A::GetAttHoleTopFace, &Hole("KTWATTRIB_HLTOPFACE")},
        FirstElementAccessor{"ThreadBottomLimitFace", &A::GetAttThreadBottomLimitFaceTag,
                             &Thread("KTWATTRIB_THREAD_BOTTOM_LIMIT_FACE")},
        FirstElementAccessor{"ThreadLimitFace", &A::GetAttThreadLimitFaceTag,
                             &Thread("KTWATTRIB_THREAD_LIMIT_FACE")},
        FirstElementAccessor{"ThreadMetricType", &A::GetAttThreadMetricType,
                             &Thread("KTWATTRIB_THRD_IS_METRIC")}),
    [](const ::testing::TestParamInfo<FirstElementAccessor>& info) {
        return std::string(info.param.label);
    });

// ---- Lists, strings and the second field -----------------------------------------

using FeatureListsAndStringsTest = FeatureFixture;

// List accessors differ from the first-element accessors above: an empty list is a valid answer
// here, true with count 0, whereas those have no element to return and answer false.
TEST_F(FeatureListsAndStringsTest, EmptyListsAreASuccessWithCountZero) {
    const int axes = Attach(Pattern("KTWATTRIB_PATINSTAXSA"));
    sk::SetVectors(axes, 0, {});
    const int positions = Attach(Pattern("KTWATTRIB_PATINSTPOSITION"));
    // Fields 0 and 2 hold one vector each around the empty field 1, so reading a wrong field would
    // give count 1 instead of 0.
    sk::SetVectors(positions, 0, {{1, 1, 1}});
    sk::SetVectors(positions, 1, {});
    sk::SetVectors(positions, 2, {{3, 3, 3}});
    const int groups = Attach(Pattern("KTWATTRIB_PATINST"));
    sk::SetInts(groups, 0, {});

    // Starting from -1 proves that the accessor wrote the 0. It is set back before the next two
    // calls for the same reason.
    int count = -1;
    PK_VECTOR_s* vectors = nullptr;
    EXPECT_TRUE(A::GetAttPatternInstanceAxes(feature_, count, vectors));
    EXPECT_EQ(count, 0);
    // What pointer comes with a count of 0 is left open: the test does not check it and just
    // passes it to the kernel's free function.
    PK_MEMORY_free(vectors);
    count = -1;
    vectors = nullptr;
    EXPECT_TRUE(A::GetAttPatternInstancePositions(feature_, count, vectors));
    EXPECT_EQ(count, 0) << "field 1, not the filled fields 0 and 2";
    PK_MEMORY_free(vectors);
    count = -1;
    int* ints = nullptr;
    EXPECT_TRUE(A::GetAttPatternInstancesGroups(feature_, count, ints));
    EXPECT_EQ(count, 0);
    PK_MEMORY_free(ints);
}

TEST_F(FeatureListsAndStringsTest, PositionsAreReadFromTheSecondField) {
    const int hole = Attach(Hole("KTWATTRIB_HLPOS"));
    sk::SetVectors(hole, 0, {{1, 1, 1}});
    // Three different components, so that swapped coordinates would show as well as a wrong field.
    sk::SetVectors(hole, 1, {{2, 4, 6}});
    sk::SetVectors(hole, 2, {{3, 3, 3}});
    PK_VECTOR_s position{};
    EXPECT_TRUE(A::GetAttHolePosition(feature_, position));
    EXPECT_EQ(position.x, 2);
    EXPECT_EQ(position.y, 4);
    EXPECT_EQ(position.z, 6);

    const int pattern = Attach(Pattern("KTWATTRIB_PATINSTPOSITION"));
    sk::SetVectors(pattern, 0, {{1, 1, 1}});
    // The three fields hold one, two and three vectors, so the count alone tells which one was
    // read. The two vectors expected differ in x and y, which shows that their order is kept.
    sk::SetVectors(pattern, 1, {{2, 0, 0}, {0, 2, 0}});
    sk::SetVectors(pattern, 2, {{3, 3, 3}, {3, 3, 3}, {3, 3, 3}});
    int count = 0;
    PK_VECTOR_s* positions = nullptr;
    // Fatal assertions, because the elements are dereferenced right after.
    ASSERT_TRUE(A::GetAttPatternInstancePositions(feature_, count, positions));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(positions[0].x, 2);
    EXPECT_EQ(positions[1].y, 2);
    // A zero result means the kernel accepted the block as its own. The list belongs to the
    // caller, who releases it this way.
    EXPECT_EQ(PK_MEMORY_free(positions), 0);
}

// Unlike the eight-bit accessors in the next test, the wide-string ones treat an empty string like
// a missing one: the answer is false and the output pointer is cleared.
TEST_F(FeatureListsAndStringsTest, EmptyOrUnsetWideStringsGiveNullAndFalse) {
    struct Case {
        bool (*accessor)(int, PsWideChar*&);
        const AttDefRow* definition;
    };
    for (const Case& c : {Case{&A::GetAttHoleThreadType, &Hole("KTWATTRIB_HLTHRDTYPE")},
                          Case{&A::GetAttThreadScrewSize, &Thread("KTWATTRIB_THRDSIZE")}}) {
        SCOPED_TRACE(c.definition->name);
        const int attrib = Attach(*c.definition);
        // A non-null start pointer shows that the accessor really stores null on failure. The
        // buffer is itself an empty string, so the pointer is compared and not the text.
        PsWideChar unrelated[1] = {0};
        PsWideChar* text = unrelated;
        EXPECT_FALSE(c.accessor(feature_, text)) << "never set";
        EXPECT_EQ(text, nullptr);
        sk::SetUString(attrib, 0, u"");
        // The first call has left null here, so the pointer is set again; otherwise the second
        // check would pass without any write.
        text = unrelated;
        EXPECT_FALSE(c.accessor(feature_, text)) << "empty";
        EXPECT_EQ(text, nullptr);
        // Checked inside the loop, so an unreleased block is reported under the name of the
        // definition that caused it.
        ExpectKernelBalanced();
    }
}

// Here empty and unset are told apart: an unset field gives false and null, an empty string gives
// true and a block that the caller has to free.
TEST_F(FeatureListsAndStringsTest, EightBitStringsAreTheKernelsEvenWhenEmpty) {
    struct Case {
        bool (*accessor)(int, char*&);
        const AttDefRow* definition;
    };
    for (const Case& c :
         {Case{&A::GetAttDeactivatedPatternInstances, &Pattern("KTWATTRIB_PATINSTDEACTV")},
          Case{&A::GetAttVisibleInstancesInSimplifiedPattern,
               &Pattern("KTWATTRIB_PATSMPREPINSTVSBL")}}) {
        SCOPED_TRACE(c.definition->name);
        const int attrib = Attach(*c.definition);
        char unrelated[1] = {0};
        char* text = unrelated;
        EXPECT_FALSE(c.accessor(feature_, text)) << "never set: no string came back";
        EXPECT_EQ(text, nullptr);
        sk::SetString(attrib, 0, "");
        text = unrelated;
        ASSERT_TRUE(c.accessor(feature_, text));
        ASSERT_NE(text, nullptr);
        // The block comes from the kernel's allocator, which is why it is released with
        // PK_MEMORY_free and not with Ps_MiAttributes::ReleaseMemoryOf.
        EXPECT_TRUE(sk::IsKernelBlock(text));
        EXPECT_STREQ(text, "");
        EXPECT_EQ(PK_MEMORY_free(text), 0);
        ExpectKernelBalanced();
    }
}

// ---- Two exported names, one function --------------------------------------------

TEST_F(FeatureListsAndStringsTest, BothNamesOfAPositionAccessorAgree) {
    // Two accessor names for one stored integer. The values 4 and 5 differ between the pairs, so
    // reading the other pair's definition would show.
    struct Pair {
        bool (*original)(int, int&);
        bool (*other)(int, int&);
        const AttDefRow* definition;
        int stored;
    };
    const Pair pairs[] = {
        {&A::GetAttPatternOriginalPosInFirstDir, &A::GetAttPatternPosInFirstDir,
         &Pattern("KTWATTRIB_PATFDIRPOS"), 4},
        {&A::GetAttPatternOriginalPosInSecondDir, &A::GetAttPatternPosInSecondDir,
         &Pattern("KTWATTRIB_PATSDIRPOS"), 5},
    };
    // First pass: the feature carries no attribute yet, so both names fail and leave the output
    // alone.
    for (const Pair& p : pairs) {
        int a = -3;
        int b = -3;
        EXPECT_FALSE(p.original(feature_, a));
        EXPECT_FALSE(p.other(feature_, b));
        EXPECT_EQ(a, -3);
        EXPECT_EQ(b, -3);
    }
    // The failed reads above have themselves defined the attributes in the session, since the test
    // has attached nothing so far. Four calls leave two names, so the second name of a pair reuses
    // the definition of the first.
    EXPECT_EQ(sk::AttDefNames(),
              (std::vector<std::string>{"KTWATTRIB_PATFDIRPOS", "KTWATTRIB_PATSDIRPOS"}))
        << "one definition per pair";
    for (const Pair& p : pairs) {
        const int attrib = Attach(*p.definition);
        int a = -3;
        int b = -3;
        EXPECT_FALSE(p.original(feature_, a)) << "no value yet";
        EXPECT_FALSE(p.other(feature_, b));
        // With an unset field the two names just have to agree; which value they leave is not
        // fixed here.
        EXPECT_EQ(a, b);
        sk::SetInts(attrib, 0, {p.stored});
    }
    // A separate pass, so that both attributes already hold their values when the first pair is
    // read. In one loop the second direction would still be unset at that point, and a mix-up of
    // the two would be harder to tell from a missing value.
    for (const Pair& p : pairs) {
        int a = -3;
        int b = -3;
        EXPECT_TRUE(p.original(feature_, a));
        EXPECT_TRUE(p.other(feature_, b));
        EXPECT_EQ(a, p.stored) << "each pair reads its own direction";
        EXPECT_EQ(b, p.stored);
    }
}

}  // namespace
