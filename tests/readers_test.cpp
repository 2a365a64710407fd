// The generic readers: success rows and what each leaves in its outputs when
// it answers false; the wide-string copies; releasing returned memory.
#include "attributes/readers.h"
#include "case_names.h"
#include "kernel_test.h"
#include "mibody/mi_body.h"

namespace {

using ktwi::AttDefHandle;
namespace sk = simkernel;

// One definition with a field of every type the readers serve.
enum Field { kInt, kReal, kVector, kString, kUString, kInts, kVectors };

// Gives every test one group whose attribute has all the field types and one group without an
// attribute. The fields start out unset, so a test that sets none sees the case of an attribute
// that is present but cannot be read.
class ReadersTest : public KernelTest {
  protected:
    void SetUp() override {
        // This override replaces the base's SetUp, so it has to call it, and does so before the
        // first kernel object is made.
        KernelTest::SetUp();
        part_ = sk::CreatePart();
        group_ = sk::CreateGroup(part_);
        bare_ = sk::CreateGroup(part_);
        // The position in the list of field types is the field number the readers are given, so
        // the list must keep the order of the enum Field. kInt and kInts share a type and differ
        // only in the reader used on them.
        handle_.tag = sk::DefineAttDef("KTWATTRIB_TEST_ALL", 5801, {6005},
                                       {5901, 5902, 5904, 5903, 5910, 5901, 5905});
        attrib_ = sk::AttachAttribute(group_, handle_.tag);
    }

    int part_ = 0;
    int group_ = 0;  // carries the attribute
    int bare_ = 0;   // carries none
    int attrib_ = 0;
    AttDefHandle handle_;
    AttDefHandle none_;  // tag 0
};

TEST_F(ReadersTest, SingleValuesReadElementZeroOfTheField) {
    // Two values are stored so that the test can tell which one is read: the result must be 7, not
    // 8.
    sk::SetInts(attrib_, kInt, {7, 8});
    sk::SetDoubles(attrib_, kReal, {2.5});
    sk::SetVectors(attrib_, kVector, {{1, 2, 3}});
    int i = 0;
    double d = 0;
    PK_VECTOR_s v{};
    EXPECT_TRUE(ktwi::ReadAttInt(handle_, group_, kInt, i));
    EXPECT_TRUE(ktwi::ReadAttReal(handle_, group_, kReal, d));
    EXPECT_TRUE(ktwi::ReadAttVector(handle_, group_, kVector, v));
    EXPECT_EQ(i, 7);
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(v.z, 3);
}

TEST_F(ReadersTest, SingleValuesUntouchedWithoutHandleAttributeOrValue) {
    int i = -5;
    double d = -5;
    PK_VECTOR_s v{-5, -5, -5};
    // Three ways to fail before any field is read: the group with the attribute but a handle of
    // tag 0, the group without the attribute, and entity 0. The preset -5 shows any output that
    // gets written.
    for (int entity : {group_, bare_, 0}) {
        const AttDefHandle& handle = entity == group_ ? none_ : handle_;
        EXPECT_FALSE(ktwi::ReadAttInt(handle, entity, kInt, i));
        EXPECT_FALSE(ktwi::ReadAttReal(handle, entity, kReal, d));
        EXPECT_FALSE(ktwi::ReadAttVector(handle, entity, kVector, v));
    }
    // Attribute present, field never set: the kernel read fails.
    EXPECT_FALSE(ktwi::ReadAttInt(handle_, group_, kInt, i));
    EXPECT_FALSE(ktwi::ReadAttReal(handle_, group_, kReal, d));
    EXPECT_FALSE(ktwi::ReadAttVector(handle_, group_, kVector, v));
    EXPECT_EQ(i, -5);
    EXPECT_EQ(d, -5);
    EXPECT_EQ(v.x, -5);
    // Six calls come from the loop, three readers each for bare_ and entity 0, and three from the
    // reads after it. The three reads with none_ add nothing, as they stop before the kernel.
    EXPECT_EQ(sk::CallCount(sk::Fn::ENTITY_ask_first_attrib), 9) << "no kernel call for handle 0";
}

TEST_F(ReadersTest, ListsHandOverTheKernelArray) {
    sk::SetInts(attrib_, kInts, {4, 5, 6});
    sk::SetVectors(attrib_, kVectors, {{1, 0, 0}, {0, 1, 0}});
    int n = -1;
    int* ints = nullptr;
    ASSERT_TRUE(ktwi::ReadAttInts(handle_, group_, kInts, n, ints));
    ASSERT_EQ(n, 3);
    EXPECT_EQ(ints[2], 6);
    // The array is the kernel's own block and not a copy, so the caller has to give it back with
    // PK_MEMORY_free.
    EXPECT_TRUE(sk::IsKernelBlock(ints));
    int m = -1;
    PK_VECTOR_s* vectors = nullptr;
    ASSERT_TRUE(ktwi::ReadAttVectors(handle_, group_, kVectors, m, vectors));
    EXPECT_EQ(m, 2);
    EXPECT_EQ(vectors[1].y, 1);
    // The two lists just read are still held, which is why two outstanding blocks are expected
    // here.
    ExpectKernelBalanced(2);
    PK_MEMORY_free(ints);
    PK_MEMORY_free(vectors);

    // An empty list is a success with count 0; no attribute leaves both alone.
    sk::SetInts(attrib_, kInts, {});
    EXPECT_TRUE(ktwi::ReadAttInts(handle_, group_, kInts, n, ints));
    EXPECT_EQ(n, 0);
    // Only a recognisable address to compare against; nothing is read or written through it as
    // long as the reader leaves it alone.
    int* untouched = reinterpret_cast<int*>(&n);
    n = 9;
    EXPECT_FALSE(ktwi::ReadAttInts(handle_, bare_, kInts, n, untouched));
    EXPECT_EQ(n, 9);
    EXPECT_EQ(untouched, reinterpret_cast<int*>(&n));
}

TEST_F(ReadersTest, EightBitStringIsTheKernelsWhenOneComesBack) {
    char* text = nullptr;
    EXPECT_FALSE(ktwi::ReadAttString(handle_, group_, kString, text)) << "never set: no string";
    // A pointer to a local array stands for the caller's own value. Finding it unchanged shows
    // that a failed read does not even set the pointer to null, unlike the wide-string reader.
    char sentinel[] = "x";
    text = sentinel;
    EXPECT_FALSE(ktwi::ReadAttString(handle_, bare_, kString, text));
    EXPECT_EQ(text, sentinel);

    sk::SetString(attrib_, kString, "2,4");
    ASSERT_TRUE(ktwi::ReadAttString(handle_, group_, kString, text));
    EXPECT_STREQ(text, "2,4");
    // As with the lists, the string belongs to the kernel's memory and the caller frees it.
    EXPECT_TRUE(sk::IsKernelBlock(text));
    PK_MEMORY_free(text);

    // An error with no string leaves the caller's pointer alone.
    sk::InjectError(sk::Fn::ATTRIB_ask_string, 3);
    text = sentinel;
    EXPECT_FALSE(ktwi::ReadAttString(handle_, group_, kString, text));
    EXPECT_EQ(text, sentinel);
}

TEST_F(ReadersTest, WideStringsAreLibraryCopiesAndEmptyGivesNull) {
    PsWideChar* text = nullptr;
    sk::SetUString(attrib_, kUString, u"M6x1 \u00e9");
    ASSERT_TRUE(ktwi::ReadAttUString(handle_, group_, kUString, text));
    EXPECT_EQ(Text(text), u"M6x1 \u00e9");
    // The reader copies the wide string and releases the kernel's own. The caller therefore frees
    // the copy with ReleaseMemoryOf, which also sets the pointer to null, and not with
    // PK_MEMORY_free.
    EXPECT_FALSE(sk::IsKernelBlock(text));
    ExpectKernelBalanced();  // the kernel's string was released
    Ps_MiAttributes::ReleaseMemoryOf(text);
    EXPECT_EQ(text, nullptr);

    PsWideChar junk[] = {'j', 0};
    // Set to something other than null before a failing read, so that null afterwards proves the
    // reader wrote it. A caller must not keep a needed pointer in this output, since a failed read
    // loses it.
    text = junk;
    sk::SetUString(attrib_, kUString, u"");
    EXPECT_FALSE(ktwi::ReadAttUString(handle_, group_, kUString, text)) << "empty string";
    EXPECT_EQ(text, nullptr);
    text = junk;
    EXPECT_FALSE(ktwi::ReadAttUString(handle_, bare_, kUString, text)) << "no attribute";
    EXPECT_EQ(text, nullptr);
    text = junk;
    EXPECT_FALSE(ktwi::ReadAttUString(none_, group_, kUString, text)) << "no definition";
    EXPECT_EQ(text, nullptr);
    sk::InjectNoString(true);
    // The stored text is not empty, so the failure comes from the kernel handing out no string and
    // not from the rule for empty ones.
    sk::SetUString(attrib_, kUString, u"abc");
    EXPECT_FALSE(ktwi::ReadAttUString(handle_, group_, kUString, text)) << "no string";
    EXPECT_EQ(text, nullptr);
    sk::ClearFaults();
    ExpectKernelBalanced();
}

// A string read that reports an error is no string, even when the kernel
// hands one out: false, nothing handed over, the kernel's string released.
TEST_F(ReadersTest, StringReadsReportingAnErrorGiveNothing) {
    sk::SetString(attrib_, kString, "text");
    sk::SetUString(attrib_, kUString, u"wide");
    // The status stays in force for both string reads below, until it is set back to 0. The fields
    // hold proper strings, so the status alone decides the result.
    sk::InjectStringReadStatus(sk::kBadIndex);
    char unowned[] = "caller's";
    char* text = unowned;
    EXPECT_FALSE(ktwi::ReadAttString(handle_, group_, kString, text));
    EXPECT_EQ(text, unowned) << "the caller's pointer is left alone";
    PsWideChar* wide = nullptr;
    EXPECT_FALSE(ktwi::ReadAttUString(handle_, group_, kUString, wide));
    EXPECT_EQ(wide, nullptr);
    // The kernel handed out a string with each failing read, so the balance holds only if the
    // readers released them.
    ExpectKernelBalanced();

    // The same fields now read well, which shows that nothing but the status stood in the way.
    sk::InjectStringReadStatus(0);
    ASSERT_TRUE(ktwi::ReadAttString(handle_, group_, kString, text));
    EXPECT_STREQ(text, "text");
    PK_MEMORY_free(text);
    EXPECT_TRUE(ktwi::ReadAttUString(handle_, group_, kUString, wide));
    EXPECT_EQ(Text(wide), u"wide");
    Ps_MiAttributes::ReleaseMemoryOf(wide);
}

TEST_F(ReadersTest, FirstIntTakesTheFirstElementAndReleasesTheList) {
    int value = -1;
    // The field was never set, so there is no first element to take: the answer is false and the
    // preset stays.
    EXPECT_FALSE(ktwi::ReadAttFirstInt(handle_, group_, kInts, value)) << "empty list";
    EXPECT_EQ(value, -1);
    sk::SetInts(attrib_, kInts, {31, 32});
    EXPECT_TRUE(ktwi::ReadAttFirstInt(handle_, group_, kInts, value));
    EXPECT_EQ(value, 31);
    // The caller gets only the integer and never sees the list, so the reader itself has to free
    // it.
    ExpectKernelBalanced();
    // A failing read is not consulted: with no list the integer stays.
    value = -1;
    sk::InjectError(sk::Fn::ATTRIB_ask_ints, 4);
    EXPECT_FALSE(ktwi::ReadAttFirstInt(handle_, group_, kInts, value));
    EXPECT_EQ(value, -1);
}

// A list read that reports an error gives no value, though the kernel wrote
// the count and the array: the outputs stay as they were and the array it
// handed back is released.
TEST_F(ReadersTest, ListReadReportingAnErrorGivesNothingAndReleasesTheList) {
    sk::SetInts(attrib_, kInts, {31, 32});
    sk::SetVectors(attrib_, kVectors, {{1, 2, 3}});
    sk::InjectListReadStatus(sk::kBadIndex);
    int value = -1;
    EXPECT_FALSE(ktwi::ReadAttFirstInt(handle_, group_, kInts, value));
    EXPECT_EQ(value, -1);
    int n = -1;
    // The address of value serves as a mark: the pointer must still be the same after the failed
    // read.
    int* ints = &value;
    EXPECT_FALSE(ktwi::ReadAttInts(handle_, group_, kInts, n, ints));
    EXPECT_EQ(n, -1);
    EXPECT_EQ(ints, &value);
    PK_VECTOR_s* vectors = nullptr;
    EXPECT_FALSE(ktwi::ReadAttVectors(handle_, group_, kVectors, n, vectors));
    EXPECT_EQ(n, -1);
    EXPECT_EQ(vectors, nullptr);
    // GetAttTag reads its id so.
    const int tagged = sk::CreateGroup(part_);
    AttDefHandle tagDef;
    ktwi::EnsureAttDef(ktwi::RowNamed(ktwi::kMiBodyDefinitions, "KTWATTRIB_TAG"), tagDef);
    // Field 0 of this definition holds the tag. The value is stored while the error status is
    // still in force, so the same tag first fails to read and is then read as 77 once the status
    // is cleared.
    sk::SetInts(sk::AttachAttribute(tagged, tagDef.tag), 0, {77});
    EXPECT_FALSE(Ps_MiAttributes::GetAttTag(tagged, value));
    EXPECT_EQ(value, -1);
    ExpectKernelBalanced();
    sk::InjectListReadStatus(0);
    EXPECT_TRUE(Ps_MiAttributes::GetAttTag(tagged, value));
    EXPECT_EQ(value, 77);
    ExpectKernelBalanced();
}

// Integer conversions on a present attribute: stored value (or an unreadable
// field), the output's value before, the result and the output after.
enum class Conversion { kIntOrZero, kIsOne, kNonZero, kIsZero };

struct ConversionCase {
    Conversion reader;
    bool hasValue;
    // Used only when hasValue is true; otherwise the field stays unset and the read fails.
    int stored;
    int before;  // booleans as 0 or 1
    // Tells whether a value was read, not what the flag became: a stored 2 read with kIsOne gives
    // true and leaves the flag at 0.
    bool expectResult;
    int expectAfter;
};

// ReadersTest already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class ConversionTest : public ReadersTest, public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(ConversionTest, WritesAsTheReaderRuleSays) {
    const ConversionCase& c = GetParam();
    if (c.hasValue) {
        sk::SetInts(attrib_, kInt, {c.stored});
    }
    bool result = false;
    int after = 0;
    if (c.reader == Conversion::kIntOrZero) {
        int value = c.before;
        result = ktwi::ReadAttIntOrZero(handle_, group_, kInt, value);
        after = value;
    } else {
        // The flag starts from the preset of the case, so a reader that writes nothing on failure
        // can be told from one that writes false.
        bool value = c.before != 0;
        switch (c.reader) {
            case Conversion::kIsOne:
                result = ktwi::ReadAttIsOne(handle_, group_, kInt, value);
                break;
            case Conversion::kNonZero:
                result = ktwi::ReadAttNonZero(handle_, group_, kInt, value);
                break;
            // Only kIsZero gets here, as kIntOrZero has taken the branch above.
            default:
                result = ktwi::ReadAttIsZero(handle_, group_, kInt, value);
                break;
        }
        after = value ? 1 : 0;
    }
    EXPECT_EQ(result, c.expectResult);
    EXPECT_EQ(after, c.expectAfter);
}

std::string ConversionCaseName(const ::testing::TestParamInfo<ConversionCase>& info) {
    const ConversionCase& c = info.param;
    // Indexed by the value of Conversion, so the names must stay in the order of that enum. The
    // preset is part of the test name because some cases, such as the two unreadable ones of
    // kIsOne, differ in nothing else.
    static const char* const kReaders[] = {"IntOrZero", "IsOne", "NonZero", "IsZero"};
    return kReaders[static_cast<int>(c.reader)] +
           (c.hasValue ? "Stored" + ktwi_test::CaseName(c.stored) : std::string("Unreadable")) +
           "Before" + ktwi_test::CaseName(c.before);
}

// The unreadable cases show the one exception: kIntOrZero turns a preset of -1 into 0 although it
// answers false, while the flag conversions keep both a preset of 0 and one of 1.
INSTANTIATE_TEST_SUITE_P(
    Readers, ConversionTest,
    ::testing::Values(ConversionCase{Conversion::kIntOrZero, true, 12, -1, true, 12},
                      // Unreadable field: the local (0) is stored all the same.
                      ConversionCase{Conversion::kIntOrZero, false, 0, -1, false, 0},
                      ConversionCase{Conversion::kIsOne, true, 1, 0, true, 1},
                      ConversionCase{Conversion::kIsOne, true, 0, 0, true, 0},
                      ConversionCase{Conversion::kIsOne, true, 2, 0, true, 0},
                      // Unreadable field: the preset 1 is no stored value.
                      ConversionCase{Conversion::kIsOne, false, 0, 0, false, 0},
                      ConversionCase{Conversion::kIsOne, false, 0, 1, false, 1},
                      ConversionCase{Conversion::kNonZero, true, 0, 1, true, 0},
                      ConversionCase{Conversion::kNonZero, true, 2, 0, true, 1},
                      // Unreadable field: the flag conversions write nothing.
                      ConversionCase{Conversion::kNonZero, false, 0, 1, false, 1},
                      ConversionCase{Conversion::kNonZero, false, 0, 0, false, 0},
                      ConversionCase{Conversion::kIsZero, true, 0, 0, true, 1},
                      ConversionCase{Conversion::kIsZero, true, 5, 1, true, 0},
                      ConversionCase{Conversion::kIsZero, false, 0, 0, false, 0},
                      ConversionCase{Conversion::kIsZero, false, 0, 1, false, 1}),
    ConversionCaseName);

// Without an attribute ReadAttIntOrZero keeps the caller's value as well. It stores its 0 only
// when the attribute is there and the field cannot be read.
TEST_F(ReadersTest, ConversionsLeaveOutputsAloneWithoutAttribute) {
    int value = -7;
    bool flag = true;
    EXPECT_FALSE(ktwi::ReadAttIntOrZero(handle_, bare_, kInt, value));
    EXPECT_FALSE(ktwi::ReadAttIsOne(handle_, bare_, kInt, flag));
    EXPECT_FALSE(ktwi::ReadAttNonZero(handle_, bare_, kInt, flag));
    EXPECT_FALSE(ktwi::ReadAttIsZero(none_, group_, kInt, flag));
    EXPECT_EQ(value, -7);
    EXPECT_TRUE(flag);
}

TEST(WideStringCopyTest, NullEmptyAndText) {
    EXPECT_EQ(ktwi::DupWideString(static_cast<const PK_UCHAR_t*>(nullptr)), nullptr);
    const PK_UCHAR_t empty[] = {0};
    EXPECT_EQ(ktwi::DupWideString(empty), nullptr);
    // The last two units before the end are a surrogate pair. The copy has to carry both
    // unchanged, as it works on 16-bit units and not on whole characters.
    const PK_UCHAR_t text[] = {0x25C6, 'a', 0xD83D, 0xDE00, 0};
    PsWideChar* copy = ktwi::DupWideString(text);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Text(copy), (std::u16string{0x25C6, u'a', 0xD83D, 0xDE00}));
    EXPECT_TRUE(Ps_MiAttributes::ReleaseMemoryOf(copy));
    EXPECT_EQ(copy, nullptr);
    // The first release set the pointer to null, so this second call gets a null pointer and still
    // answers true.
    EXPECT_TRUE(Ps_MiAttributes::ReleaseMemoryOf(copy)) << "null is harmless";

    EXPECT_EQ(ktwi::DupWideStringOf(ktwi::WideString()), nullptr);
    // The object is built from its units without a closing zero; the copy must have one, since it
    // is read back through the pointer alone.
    const ktwi::WideString object{PsWideChar('x'), PsWideChar(0x25A0)};
    copy = ktwi::DupWideStringOf(object);
    EXPECT_EQ(Text(copy), (std::u16string{u'x', 0x25A0}));
    Ps_MiAttributes::ReleaseMemoryOf(copy);
}

TEST_F(ReadersTest, KernelArraysAnswerOnlyForTheirElements) {
    // An array that was never filled has no elements, so even index 0 is outside, and At answers 0
    // instead of reading through the pointer.
    ktwi::KernelArray<int> list;
    EXPECT_FALSE(list.Contains(0));
    EXPECT_EQ(list.At(0), 0);
    void* block = nullptr;
    // The block has to come from the kernel's allocator, because Release gives it back there and
    // the balance at the end counts it.
    ASSERT_EQ(PK_MEMORY_alloc(2 * sizeof(int), &block), 0);
    list.data = static_cast<int*>(block);
    list.count = 2;
    list.data[0] = 5;
    list.data[1] = 6;
    EXPECT_EQ(list.At(1), 6);
    // With a count of 2 the valid indices are 0 and 1. Both -1 and 2 lie just outside and must
    // give 0, not memory next to the block.
    EXPECT_FALSE(list.Contains(-1));
    EXPECT_EQ(list.At(-1), 0);
    EXPECT_EQ(list.At(2), 0);
    list.Release();
    ExpectKernelBalanced();
}

TEST(MiAttributesTest, AssignmentChangesNothing) {
    Ps_MiAttributes a;
    Ps_MiAttributes b;
    // Compares addresses: copy and move assignment both have to return the object on the left, so
    // that assignments can be chained.
    EXPECT_EQ(&(a = b), &a);
    EXPECT_EQ(&(a = std::move(b)), &a);
}

}  // namespace
