// Datum references in both layouts: the definition selection, the legacy
// test and its look-up errors, the walks through modified datums and zone
// modifiers, which memory is whose, and what each accessor defines.
#include "pmi/datum_reference.h"

#include <climits>
#include <functional>
#include <new>
#include <utility>

#include "annotation_groups.h"
#include "attributes/returned_memory.h"
#include "attributes/session_hooks.h"
#include "case_names.h"
#include "kernel_test.h"
#include "library_allocation.h"
#include "pmi/datums.h"

namespace {

namespace sk = simkernel;

// Checks the datum-reference accessors on groups built in a simulated kernel, in two layouts. In
// the current one a reference lists ids of modified-datum groups, which in turn list ids of
// zone-modifier groups, and the accessors follow both steps; in the legacy one tags and modifier
// codes lie in the reference's own record. The fixture's helpers preset each output, call one
// accessor, copy and release its result, then check that no kernel memory is left over. The tests
// compare values, the owner of each list, which definitions a call creates, and what happens under
// injected lookup, read and allocation errors.
constexpr const ktwi::AttDefRow& kCurrentRow =
    ktwi::RowNamed(ktwi::kDatumDefinitions, "KTWATTRIB_PMI_DREF_2");

// A list accessor's result, copied out; the list itself released by the
// rule of its kind.
struct ListResult {
    bool ok = false;
    // A preset that no list has as its length, so an unwritten count can be told from a count of
    // 0.
    int count = -1;
    bool written = false;  // the list output was written
    // Legacy lists are handed over as the kernel allocated them; those of the current layout are
    // gathered in library arrays.
    bool kernels = false;  // ... with a kernel list
    std::vector<int> values;
};

// GetAttDatumRefModifiedDatumZoneModifiers' result, copied out.
struct ZoneModifierResult {
    bool ok = false;
    int count = -1;
    // Stays false for a successful call that finds no zone modifiers: then just the count is
    // written.
    bool written = false;  // the three array outputs were written
    std::vector<int> types;
    std::vector<int> flags;
    std::vector<double> magnitudes;
};

using ListAccessor = bool (*)(int, int&, int*&);

// Holds one part and two sets of helpers. The builders create groups in that part; the readers
// wrap one accessor each and run the memory check after every call, so a test need not repeat it.
// Readers for single values take the expected success as an argument, while the two array readers
// return it in their result.
class DatumReferenceTest : public KernelTest {
  protected:
    void SetUp() override {
        KernelTest::SetUp();
        part_ = sk::CreatePart();
    }

    // A current datum reference listing `ids`, labelled "DR".
    int CurrentReference(const std::vector<int>& ids) {
        const int group = sk::CreateGroup(part_);
        // Creates the current definition when the session lacks it. Tests that list the session's
        // definitions therefore see it from this call on.
        const int attrib = sk::AttachAttribute(group, AnnotationGroups::Definition(kCurrentRow));
        sk::SetInts(attrib, 0, ids);
        sk::SetUString(attrib, 1, u"DR");
        return group;
    }

    // A legacy datum reference: datum tags, modifier codes and label inline.
    int LegacyReference(const std::vector<int>& tags, const std::vector<int>& codes) {
        // The library has no row for this layout to create it from, so the test defines it by
        // hand. The check lets a test build several legacy groups in one session without defining
        // the name twice.
        if (sk::FindAttDefTag("KTWATTRIB_PMI_DREF") == 0) {
            sk::DefineAttDef("KTWATTRIB_PMI_DREF", 5801, {6005}, {5901, 5901, 5910});
        }
        const int group = sk::CreateGroup(part_);
        const int attrib = sk::AttachAttribute(group, "KTWATTRIB_PMI_DREF");
        // Tags and codes are two separate lists and may differ in length; some tests rely on that.
        sk::SetInts(attrib, 0, tags);
        sk::SetInts(attrib, 1, codes);
        sk::SetUString(attrib, 2, u"A-B");
        return group;
    }

    // Two zone modifiers, 41 (type 4, no magnitude, though one is stored)
    // and 42 (type 5, magnitude 0.25); two modified datums, 31 (datum 7,
    // zone modifiers 41 and 42) and 32 (datum 9, none); and a datum
    // reference listing 31 and 32.
    int WorkedExample() {
        AnnotationGroups groups(part_);
        groups.ZoneModifier(41, 4, 0, 9.0);
        groups.ZoneModifier(42, 5, 1, 0.25);
        groups.ModifiedDatum(31, 7, {41, 42});
        groups.ModifiedDatum(32, 9, {});
        // The list order matters: index 0 is modified datum 31 and index 1 is 32.
        return CurrentReference({31, 32});
    }

    ListResult List(ListAccessor accessor, int entity) {
        // An address that no accessor hands out. A null pointer would not do as the preset,
        // because null is a valid result for an empty list.
        static int sentinel[1];
        ListResult r;
        int* list = sentinel;
        r.ok = accessor(entity, r.count, list);
        r.written = list != sentinel;
        if (r.written && list != nullptr) {
            r.values.assign(list, list + r.count);
            // The origin has to be looked up while the block is still alive, so this comes before
            // the release.
            r.kernels = sk::IsKernelBlock(list);
            EXPECT_TRUE(r.kernels || ktwi::IsHandedOutLibraryArray(list));
            // One release call serves both kinds of list, and it sets the caller's pointer to
            // null.
            EXPECT_TRUE(Ps_MiAttributes::ReleaseMemoryOf(list));
            EXPECT_EQ(list, nullptr);
        }
        // Runs after the release, so anything still allocated was left behind by the accessor
        // itself.
        ExpectKernelBalanced();
        return r;
    }

    ZoneModifierResult ZoneModifiers(int entity, int index) {
        static PMIDatumModifierType typeSentinel[1];
        static int flagSentinel[1];
        static double magnitudeSentinel[1];
        ZoneModifierResult r;
        PMIDatumModifierType* types = typeSentinel;
        int* flags = flagSentinel;
        double* magnitudes = magnitudeSentinel;
        r.ok = Ps_MiAttributes::GetAttDatumRefModifiedDatumZoneModifiers(entity, index, r.count,
                                                                         types, flags, magnitudes);
        // The types pointer stands for all three; the two checks that follow hold the others to
        // the same answer.
        r.written = types != typeSentinel;
        EXPECT_EQ(flags != flagSentinel, r.written) << "all three arrays or none";
        EXPECT_EQ(magnitudes != magnitudeSentinel, r.written) << "all three arrays or none";
        if (r.written) {
            // Holds for both layouts: even the legacy codes are copied here, as flags and
            // magnitudes have to be made up to go with them.
            EXPECT_FALSE(sk::IsKernelBlock(types) || sk::IsKernelBlock(flags) ||
                         sk::IsKernelBlock(magnitudes))
                << "library arrays";
            for (int k = 0; k < r.count; ++k) {
                r.types.push_back(types[k]);
                r.flags.push_back(flags[k]);
                r.magnitudes.push_back(magnitudes[k]);
            }
            EXPECT_TRUE(Ps_MiAttributes::ReleaseMemoryOf(types));
            EXPECT_TRUE(Ps_MiAttributes::ReleaseMemoryOf(flags));
            EXPECT_TRUE(Ps_MiAttributes::ReleaseMemoryOf(magnitudes));
            EXPECT_EQ(types, nullptr);
        }
        ExpectKernelBalanced();
        return r;
    }

    // GetAttDatumRefModifiedDatumTag into a preset -1.
    int TagAt(int entity, int index, bool expected = true) {
        // The preset tells an output left alone (-1) from a datum tag of 0, which matters because
        // an accessor may return true and write nothing.
        int tag = -1;
        EXPECT_EQ(Ps_MiAttributes::GetAttDatumRefModifiedDatumTag(entity, index, tag), expected)
            << "index " << index;
        ExpectKernelBalanced();
        return tag;
    }

    std::u16string Label(int entity, bool expected = true) {
        PsWideChar* label = nullptr;
        EXPECT_EQ(Ps_MiAttributes::GetAttDatumRefLabel(entity, label), expected);
        // The text is copied before the label is released. After a failure the label is still
        // null, which gives an empty text.
        std::u16string text = Text(label);
        Ps_MiAttributes::ReleaseMemoryOf(label);
        ExpectKernelBalanced();
        return text;
    }

    int Count(int entity, bool expected = true) {
        int count = -1;
        EXPECT_EQ(Ps_MiAttributes::GetAttDatumRefModifiedDatumCount(entity, count), expected);
        ExpectKernelBalanced();
        return count;
    }

    // Both list accessors share one signature, so that tests can run the same checks over the
    // pair.
    static constexpr ListAccessor kAnnotTags = &Ps_MiAttributes::GetAttDatumRefDatumAnnotTags;
    static constexpr ListAccessor kModifiers = &Ps_MiAttributes::GetAttDatumRefDatumModifiers;

    // Belongs to the current kernel session; a test that resets the session has to create a new
    // part before it builds further groups.
    int part_ = 0;
};

using V = std::vector<int>;
using D = std::vector<double>;

TEST_F(DatumReferenceTest, CurrentLayoutWalksModifiedDatumsAndTheirZoneModifiers) {
    const int reference = WorkedExample();
    EXPECT_EQ(Count(reference), 2);
    EXPECT_EQ(TagAt(reference, 0), 7);
    EXPECT_EQ(TagAt(reference, 1), 9);
    EXPECT_EQ(Label(reference), u"DR");

    // One tag for each listed id, in list order: 31 gives 7 and 32 gives 9.
    const ListResult tags = List(kAnnotTags, reference);
    EXPECT_TRUE(tags.ok);
    EXPECT_EQ(tags.values, (V{7, 9}));
    EXPECT_FALSE(tags.kernels) << "a library array";

    // Datum 31 starts with zone modifier 41 of type 4; datum 32 has no zone modifiers and gives 0,
    // so the result stays as long as the reference's list.
    const ListResult modifiers = List(kModifiers, reference);
    EXPECT_TRUE(modifiers.ok);
    EXPECT_EQ(modifiers.values, (V{4, 0})) << "the first zone modifier of each";
    EXPECT_FALSE(modifiers.kernels);

    const ZoneModifierResult first = ZoneModifiers(reference, 0);
    EXPECT_TRUE(first.ok);
    EXPECT_EQ(first.count, 2);
    EXPECT_EQ(first.types, (V{4, 5}));
    EXPECT_EQ(first.flags, (V{0, 1}));
    // Zone modifier 41 stores 9.0, but its flag is 0, so 0.0 is reported; 42 has flag 1 and gives
    // its 0.25.
    EXPECT_EQ(first.magnitudes, (D{0.0, 0.25}));

    const ZoneModifierResult second = ZoneModifiers(reference, 1);
    EXPECT_TRUE(second.ok);
    EXPECT_EQ(second.count, 0);
    // No zone modifiers means a count of 0 and untouched array outputs. The list accessors differ:
    // for an empty list they do write their output, with null.
    EXPECT_FALSE(second.written);

    EXPECT_EQ(sk::FindAttDefTag("KTWATTRIB_PMI_DREF"), 0) << "the legacy one is never created";
}

class DatumReferenceIndexTest : public DatumReferenceTest,
                                public ::testing::WithParamInterface<int> {};

TEST_P(DatumReferenceIndexTest, IndexOutsideTheListNamesNoModifiedDatum) {
    // A modified datum whose id is 0 is not what an index outside the list names.
    AnnotationGroups(part_).ModifiedDatum(0, 55, {42});
    AnnotationGroups(part_).ZoneModifier(42, 5, 1, 0.25);
    const int reference = WorkedExample();
    // An index outside the list is no error. With -1 still in place, neither a default 0 nor the
    // 55 of the datum with id 0 was written.
    EXPECT_EQ(TagAt(reference, GetParam()), -1) << "true, output unchanged";
    const ZoneModifierResult r = ZoneModifiers(reference, GetParam());
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.count, 0);
    EXPECT_FALSE(r.written);
}

INSTANTIATE_TEST_SUITE_P(Indices, DatumReferenceIndexTest,
                         ::testing::Values(2, 5, -1, INT_MIN, INT_MAX),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // The sign becomes a word, since a test name takes letters, digits
                             // and '_' only: -1 gives IndexMinus1.
                             return "Index" + ktwi_test::CaseName(info.param);
                         });

TEST_F(DatumReferenceTest, IdsResolvingToNothingOrToGroupsWithoutRecords) {
    AnnotationGroups groups(part_);
    groups.Tagged(33);  // a group with an id but no modified-datum record
    WorkedExample();
    // In order: a datum with a record, an id no group carries, id 0, a group without a record, and
    // the first one again.
    const int reference = CurrentReference({31, 99, 0, 33, 31});

    EXPECT_EQ(Count(reference), 5);
    // An id that leads nowhere keeps its place with a 0, so entry k of the result still belongs to
    // entry k of the reference's list.
    EXPECT_EQ(List(kAnnotTags, reference).values, (V{7, 0, 0, 0, 7}));
    EXPECT_EQ(List(kModifiers, reference).values, (V{4, 0, 0, 0, 4}));
    for (int index : {1, 2, 3}) {
        // For the same ids the single-tag accessor writes nothing, where the list above has to
        // fill in 0.
        EXPECT_EQ(TagAt(reference, index), -1);
        const ZoneModifierResult r = ZoneModifiers(reference, index);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.count, 0);
        EXPECT_FALSE(r.written);
    }
    EXPECT_EQ(ZoneModifiers(reference, 4).types, (V{4, 5})) << "a repeated id, the same datum";
}

TEST_F(DatumReferenceTest, ZoneModifierListsThatNameNothing) {
    AnnotationGroups groups(part_);
    groups.ZoneModifier(42, 5, 1, 0.25);
    groups.ZoneModifier(43, 6, 0, 0.0);
    groups.Tagged(33);  // an id without a zone-modifier record
    // Data 51 to 53 each begin with an id that gives no zone modifier (0, unknown, no record)
    // followed by the good 42. 54 begins with a real one of type 6.
    groups.ModifiedDatum(51, 1, {0, 42});
    groups.ModifiedDatum(52, 2, {99, 42});
    groups.ModifiedDatum(53, 3, {33, 42});
    groups.ModifiedDatum(54, 4, {43, 42});
    const int noList = groups.Tagged(55);  // a record without "DatumModifierArray"
    // Sets the datum tag and leaves the second field unset, which is not the same as storing an
    // empty list. It is read as a datum without zone modifiers.
    sk::SetInts(sk::AttachAttribute(noList, "KTWATTRIB_PMI_MODIFIEDDATUM"), 0, {5});
    const int reference = CurrentReference({51, 52, 53, 54, 55});

    EXPECT_EQ(List(kAnnotTags, reference).values, (V{1, 2, 3, 4, 5}));
    // For 51 to 53 the first entry counts even though it leads nowhere: the result is 0, not type
    // 5 of the 42 behind it. 54 gives 6, and 55 has no list at all.
    EXPECT_EQ(List(kModifiers, reference).values, (V{0, 0, 0, 6, 0}));
    for (int index : {0, 1, 2}) {
        const ZoneModifierResult r = ZoneModifiers(reference, index);
        EXPECT_EQ(r.count, 2);
        // The entry without a zone modifier keeps its place with zeros, so the values of 42 stay
        // at index 1.
        EXPECT_EQ(r.types, (V{0, 5})) << index;
        EXPECT_EQ(r.flags, (V{0, 1})) << index;
        EXPECT_EQ(r.magnitudes, (D{0.0, 0.25})) << index;
    }
    const ZoneModifierResult none = ZoneModifiers(reference, 4);
    EXPECT_TRUE(none.ok);
    EXPECT_EQ(none.count, 0);
    EXPECT_FALSE(none.written);
}

// A record that is there but cannot be read, or a definition the session
// cannot be asked for, is a failure: the accessor that needs it is false and
// writes nothing; records it does not look at do not matter.
struct UnreadableCase {
    const char* name;
    // Spoils the worked example: modified datums 31 (datum 7, zone modifiers
    // 41 and 42) and 32 (datum 9), zone modifiers 41 (type 4) and 42 (type 5,
    // magnitude 0.25).
    void (*spoil)(const std::vector<int>& records);  // records of 31, 32, 41, 42
    // Expected success of each call on the spoiled example: the tag at index 0, the tag at index
    // 1, the annotation tags, the datum modifiers, and the zone modifiers of index 0.
    bool tag0, tag1, annotTags, modifiers, zoneModifiers0;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in messages; without
// it the struct would be shown as raw bytes.
void PrintTo(const UnreadableCase& c, std::ostream* os) {
    *os << c.name;
}

class DatumReferenceUnreadableTest : public DatumReferenceTest,
                                     public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(DatumReferenceUnreadableTest, FailsAndWritesNothing) {
    const UnreadableCase& c = GetParam();
    AnnotationGroups groups(part_);
    // Builds the worked example step by step, because the group tags are needed below to reach the
    // single records.
    const int zm41 = groups.ZoneModifier(41, 4, 0, 9.0);
    const int zm42 = groups.ZoneModifier(42, 5, 1, 0.25);
    const int md31 = groups.ModifiedDatum(31, 7, {41, 42});
    const int md32 = groups.ModifiedDatum(32, 9, {});
    const int reference = CurrentReference({31, 32});
    const int mdDef = sk::FindAttDefTag("KTWATTRIB_PMI_MODIFIEDDATUM");
    const int zmDef = sk::FindAttDefTag("KTWATTRIB_PMI_ZONEMODIFIER");
    // The spoiling comes after everything is built, so that it affects the accessors and not the
    // builders. The order 31, 32, 41, 42 is what the cases index as r[0] to r[3].
    c.spoil({sk::AttributesOf(md31, mdDef)[0], sk::AttributesOf(md32, mdDef)[0],
             sk::AttributesOf(zm41, zmDef)[0], sk::AttributesOf(zm42, zmDef)[0]});

    EXPECT_EQ(TagAt(reference, 0, c.tag0), c.tag0 ? 7 : -1);
    // Each index reads just its own modified datum: with the tag of 32 unset, index 0 still gives
    // 7 while index 1 fails.
    EXPECT_EQ(TagAt(reference, 1, c.tag1), c.tag1 ? 9 : -1);
    const ListResult tags = List(kAnnotTags, reference);
    EXPECT_EQ(tags.ok, c.annotTags);
    EXPECT_EQ(tags.written, c.annotTags);
    // One unreadable datum fails the whole list; no shortened or partly filled list is returned.
    EXPECT_EQ(tags.count, c.annotTags ? 2 : -1);
    const ListResult modifiers = List(kModifiers, reference);
    EXPECT_EQ(modifiers.ok, c.modifiers);
    EXPECT_EQ(modifiers.written, c.modifiers);
    if (c.modifiers) {
        // Reached also when the tag of 32 or the flag of 42 is unset, since this accessor needs
        // neither: it reads the type of the first zone modifier.
        EXPECT_EQ(modifiers.values, (V{4, 0}));
    }
    const ZoneModifierResult zoneModifiers = ZoneModifiers(reference, 0);
    EXPECT_EQ(zoneModifiers.ok, c.zoneModifiers0);
    // Index 0 uses 31, 41 and 42, so an unset tag in 32 does not matter, while an unset type or
    // flag in either zone modifier does.
    EXPECT_EQ(zoneModifiers.written, c.zoneModifiers0);
    EXPECT_EQ(zoneModifiers.count, c.zoneModifiers0 ? 2 : -1);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Records, DatumReferenceUnreadableTest, ::testing::Values(
    UnreadableCase{"SecondDatumTagNeverSet",
                   [](const std::vector<int>& r) { sk::ClearField(r[1], 0); },
                   true, false, false, true, true},
    UnreadableCase{"FirstZoneModifierTypeNeverSet",
                   [](const std::vector<int>& r) { sk::ClearField(r[2], 0); },
                   true, true, true, false, false},
    UnreadableCase{"SecondZoneModifierFlagNeverSet",
                   [](const std::vector<int>& r) { sk::ClearField(r[3], 1); },
                   true, true, true, true, false},
    UnreadableCase{"ModifiedDatumLookupError",
                   [](const std::vector<int>&) { sk::InjectFindError("KTWATTRIB_PMI_MODIFIEDDATUM", 5); },
                   false, false, false, false, false},
    UnreadableCase{"ZoneModifierLookupError",
                   [](const std::vector<int>&) { sk::InjectFindError("KTWATTRIB_PMI_ZONEMODIFIER", 5); },
                   true, true, true, false, false}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(DatumReferenceTest, EmptyCurrentListGivesCountZeroAndNoArray) {
    const int reference = CurrentReference({});
    EXPECT_EQ(Count(reference), 0);
    EXPECT_EQ(TagAt(reference, 0), -1);
    for (ListAccessor accessor : {kAnnotTags, kModifiers}) {
        const ListResult r = List(accessor, reference);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.count, 0);
        // The output changed from the preset to null, so a caller may release it without first
        // looking at the count.
        EXPECT_TRUE(r.written);
        EXPECT_TRUE(r.values.empty()) << "null list";
    }
}

TEST_F(DatumReferenceTest, LegacyLayoutReadsTheInlineFields) {
    const int reference = LegacyReference({101, 102}, {3, 0});
    EXPECT_EQ(Count(reference), 2);
    EXPECT_EQ(TagAt(reference, 1), 102);
    EXPECT_EQ(TagAt(reference, 2), -1);
    EXPECT_EQ(TagAt(reference, -1), -1);
    EXPECT_EQ(Label(reference), u"A-B");

    const ListResult tags = List(kAnnotTags, reference);
    EXPECT_TRUE(tags.ok);
    EXPECT_EQ(tags.values, (V{101, 102}));
    // No copy is made in this layout, and the caller then owns a kernel block. Releasing it goes
    // through the same call as for library arrays.
    EXPECT_TRUE(tags.kernels) << "the kernel's list, handed over";
    const ListResult modifiers = List(kModifiers, reference);
    EXPECT_TRUE(modifiers.ok);
    EXPECT_EQ(modifiers.values, (V{3, 0}));
    EXPECT_TRUE(modifiers.kernels);

    // The legacy record keeps one list of codes for the whole reference, so the index plays no
    // part: 7 and -3 give the same two entries as 0.
    for (int index : {0, 7, -3}) {
        const ZoneModifierResult r = ZoneModifiers(reference, index);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.count, 2);
        EXPECT_EQ(r.types, (V{3, 0}));
        // The legacy record has neither flags nor magnitudes, so both are reported as zeros.
        EXPECT_EQ(r.flags, (V{0, 0}));
        EXPECT_EQ(r.magnitudes, (D{0.0, 0.0}));
    }
    // Only the name the builder defined is there; reading a legacy group does not bring the
    // current definition into the session.
    EXPECT_EQ(sk::AttDefNames(), std::vector<std::string>{"KTWATTRIB_PMI_DREF"})
        << "the legacy layout defines nothing";
}

// A list that the kernel hands out with an error is no list: the tag at an
// index it holds is not taken from it, in either layout.
TEST_F(DatumReferenceTest, ListReadThatReportsAnErrorGivesNoTag) {
    // Both groups are built before the loop starts, so each is read in a session that holds both
    // definitions.
    for (const int reference : {LegacyReference({101, 102}, {3, 0}), WorkedExample()}) {
        SCOPED_TRACE(reference);
        sk::InjectListReadStatus(sk::kBadIndex);
        // Indices 0 and 1 both lie inside the list, so a tag would be found if the read status
        // were ignored. The memory check in the helper shows that the list handed out with the
        // error is released as well.
        EXPECT_EQ(TagAt(reference, 0, false), -1);
        EXPECT_EQ(TagAt(reference, 1, false), -1);
        // Back to normal, so that the next round starts without the error.
        sk::InjectListReadStatus(0);
    }
}

TEST_F(DatumReferenceTest, LegacyLayoutWithoutModifierCodes) {
    const int reference = LegacyReference({101}, {});
    const ZoneModifierResult r = ZoneModifiers(reference, 0);
    EXPECT_TRUE(r.ok);
    // The number of zone modifiers follows the codes, not the tags: one tag without codes gives 0.
    EXPECT_EQ(r.count, 0);
    EXPECT_FALSE(r.written);
    const ListResult modifiers = List(kModifiers, reference);
    EXPECT_TRUE(modifiers.ok);
    EXPECT_EQ(modifiers.count, 0);
}

// A session that cannot be asked for the legacy definition gives no layout:
// every accessor but the count is false and writes nothing.
TEST_F(DatumReferenceTest, LookupErrorOnTheLegacyName) {
    const int reference = WorkedExample();
    // Set after the example is built. The reference is a sound current one, so a failure below
    // comes from the legacy question alone.
    sk::InjectFindError("KTWATTRIB_PMI_DREF", 5);
    for (ListAccessor accessor : {kAnnotTags, kModifiers}) {
        const ListResult r = List(accessor, reference);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.count, -1) << "nothing written";
        EXPECT_FALSE(r.written);
    }
    EXPECT_EQ(TagAt(reference, 0, false), -1);
    EXPECT_EQ(Label(reference, false), u"");
    const ZoneModifierResult r = ZoneModifiers(reference, 0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.count, -1);
    EXPECT_FALSE(r.written);
    // Both layouts keep their list in the first field, and the count needs no more than its
    // length.
    EXPECT_EQ(Count(reference), 2) << "the count makes no legacy test";
}

TEST_F(DatumReferenceTest, LookupErrorOnTheLegacyNameInAnEmptySession) {
    sk::InjectFindError("KTWATTRIB_PMI_DREF", 5);
    const int group = sk::CreateGroup(part_);
    EXPECT_FALSE(List(kAnnotTags, group).ok);
    // The current definition is created although the call as a whole fails on the legacy name.
    EXPECT_EQ(sk::AttDefNames(), std::vector<std::string>{"KTWATTRIB_PMI_DREF_2"});
}

TEST_F(DatumReferenceTest, LookupErrorOnTheCurrentNameCreatesNothingAndReadsNothing) {
    const int reference = WorkedExample();
    // Puts the legacy definition into the session too, so the test also shows that it is no
    // fallback when the current name can't be looked up.
    LegacyReference({101}, {3});
    const std::vector<std::string> before = sk::AttDefNames();
    sk::InjectFindError("KTWATTRIB_PMI_DREF_2", 5);
    // Unlike an error on the legacy name, this one fails the count as well.
    EXPECT_EQ(Count(reference, false), -1);
    EXPECT_EQ(TagAt(reference, 0, false), -1);
    EXPECT_EQ(Label(reference, false), u"");
    for (ListAccessor accessor : {kAnnotTags, kModifiers}) {
        const ListResult r = List(accessor, reference);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.written);
    }
    EXPECT_FALSE(ZoneModifiers(reference, 0).ok);
    // After a lookup error it is unknown whether the definition exists, so none is created and the
    // session's list stays as it was.
    EXPECT_EQ(sk::AttDefNames(), before);
}

TEST_F(DatumReferenceTest, SessionHoldingBothDefinitionsReadsEachGroupsOwnRecord) {
    const int reference = WorkedExample();
    const int legacy = LegacyReference({101, 102}, {3, 0});
    // The layout is chosen by the record the group carries; a legacy definition elsewhere in the
    // session must not switch this group to the legacy reading.
    EXPECT_EQ(List(kAnnotTags, reference).values, (V{7, 9}));
    EXPECT_EQ(List(kModifiers, reference).values, (V{4, 0}));
    EXPECT_EQ(TagAt(reference, 1), 9);
    EXPECT_EQ(Label(reference), u"DR");
    EXPECT_EQ(ZoneModifiers(reference, 0).types, (V{4, 5}));
    // A group carrying only a legacy record is read in the legacy layout; its
    // lists are the kernel's as stored, whatever else the session holds.
    EXPECT_EQ(Count(legacy), 2);
    EXPECT_EQ(Label(legacy), u"A-B");
    for (const auto& [accessor, values] :
         {std::pair{kAnnotTags, V{101, 102}}, std::pair{kModifiers, V{3, 0}}}) {
        const ListResult r = List(accessor, legacy);
        EXPECT_EQ(r.values, values);
        // The list's origin confirms the layout: a kernel list for the legacy group, a library
        // array for the current one checked last.
        EXPECT_TRUE(r.kernels);
    }
    EXPECT_FALSE(List(kAnnotTags, reference).kernels);
}

TEST_F(DatumReferenceTest, GroupWithoutADatumReference) {
    // Makes the definitions and other groups exist, so the failures below are due to the bare
    // group and not to an empty session.
    WorkedExample();
    const int bare = sk::CreateGroup(part_);
    EXPECT_EQ(Count(bare, false), -1);
    EXPECT_EQ(TagAt(bare, 0, false), -1);
    EXPECT_EQ(Label(bare, false), u"");
    for (ListAccessor accessor : {kAnnotTags, kModifiers}) {
        const ListResult r = List(accessor, bare);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.count, -1);
        EXPECT_FALSE(r.written);
    }
    const ZoneModifierResult r = ZoneModifiers(bare, 0);
    // A missing reference is a failure, while an index outside an existing reference's list is a
    // success with a count of 0.
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.count, -1);
}

// What each accessor defines in an empty session: on a group without a datum
// reference, and on one with an empty current datum reference.
struct CreationCase {
    const char* accessor;
    std::function<bool(int)> call;
    // Names in the order of their creation, for a call on a group without a datum reference.
    std::vector<std::string> withoutReference;
    // The same for a group whose current datum reference lists nothing, in a new session.
    std::vector<std::string> withReference;
};

void PrintTo(const CreationCase& c, std::ostream* os) {
    *os << c.accessor;
}

class DatumReferenceCreationTest : public DatumReferenceTest,
                                   public ::testing::WithParamInterface<CreationCase> {};

TEST_P(DatumReferenceCreationTest, DefinesWhatItNeedsInOrder) {
    const CreationCase& c = GetParam();
    const int bare = sk::CreateGroup(part_);
    // A false result does not mean that nothing was done: the definitions the accessor asks for
    // are created before the missing record is noticed.
    EXPECT_FALSE(c.call(bare));
    EXPECT_EQ(sk::AttDefNames(), c.withoutReference);
    EXPECT_TRUE(MatchesRow(sk::AttDefNamed("KTWATTRIB_PMI_DREF_2"), kCurrentRow));
    // True for the two accessors that reach zone modifiers; they define all three names even on a
    // bare group.
    if (c.withoutReference.size() > 1) {
        EXPECT_TRUE(MatchesRow(sk::AttDefNamed("KTWATTRIB_PMI_MODIFIEDDATUM"),
                               ktwi::kModifiedDatumDefinition));
        EXPECT_TRUE(MatchesRow(sk::AttDefNamed("KTWATTRIB_PMI_ZONEMODIFIER"),
                               ktwi::kZoneModifierDefinition));
    }
    ExpectKernelBalanced();

    sk::Reset();
    // The reset empties the simulated kernel, and this call tells the library that its session has
    // ended, so that nothing it holds from the old session is used in the new one.
    ktwi::OnKernelSessionEnd();
    part_ = sk::CreatePart();
    // The builder itself creates the current definition here, so that name heads the expected list
    // whatever the accessor does.
    const int reference = CurrentReference({});
    // The result is left unchecked, as this half is about the definitions created.
    c.call(reference);
    std::vector<std::string> expected = c.withReference;
    EXPECT_EQ(sk::AttDefNames(), expected);
    sk::ClearCallCounts();
    c.call(reference);
    // All three rows have field names and are created through ATTDEF_create_2, so a zero here
    // covers each of them.
    EXPECT_EQ(sk::CallCount(sk::Fn::ATTDEF_create_2), 0) << "found the second time";
}

bool CallList(ListAccessor accessor, int entity) {
    int count = 0;
    int* list = nullptr;
    const bool ok = accessor(entity, count, list);
    // Called on failure too; the list is then still null, which the release accepts.
    Ps_MiAttributes::ReleaseMemoryOf(list);  // current layout: a library array or null
    return ok;
}

const std::string kDref2 = "KTWATTRIB_PMI_DREF_2";
const std::string kModified = "KTWATTRIB_PMI_MODIFIEDDATUM";
const std::string kZone = "KTWATTRIB_PMI_ZONEMODIFIER";

INSTANTIATE_TEST_SUITE_P(
    Accessors, DatumReferenceCreationTest,
    ::testing::Values(
        CreationCase{"GetAttDatumRefModifiedDatumCount",
                     [](int e) {
                         int count = 0;
                         return Ps_MiAttributes::GetAttDatumRefModifiedDatumCount(e, count);
                     },
                     {kDref2},
                     {kDref2}},
        CreationCase{"GetAttDatumRefModifiedDatumTag",
                     [](int e) {
                         int tag = 0;
                         // Index 0 already lies outside the empty list, yet the modified-datum
                         // definition is created.
                         return Ps_MiAttributes::GetAttDatumRefModifiedDatumTag(e, 0, tag);
                     },
                     {kDref2},
                     {kDref2, kModified}},
        CreationCase{"GetAttDatumRefLabel",
                     [](int e) {
                         PsWideChar* label = nullptr;
                         const bool ok = Ps_MiAttributes::GetAttDatumRefLabel(e, label);
                         Ps_MiAttributes::ReleaseMemoryOf(label);
                         return ok;
                     },
                     {kDref2},
                     {kDref2}},
        CreationCase{
            "GetAttDatumRefDatumAnnotTags",
            [](int e) { return CallList(&Ps_MiAttributes::GetAttDatumRefDatumAnnotTags, e); },
            {kDref2},
            {kDref2, kModified}},
        CreationCase{
            "GetAttDatumRefDatumModifiers",
            [](int e) { return CallList(&Ps_MiAttributes::GetAttDatumRefDatumModifiers, e); },
            {kDref2, kModified, kZone},
            {kDref2, kModified, kZone}},
        CreationCase{"GetAttDatumRefModifiedDatumZoneModifiers",
                     [](int e) {
                         int count = 0;
                         PMIDatumModifierType* types = nullptr;
                         int* flags = nullptr;
                         double* magnitudes = nullptr;
                         // Nothing has to be released: on a bare group or an empty reference the
                         // three arrays are not written and stay null.
                         return Ps_MiAttributes::GetAttDatumRefModifiedDatumZoneModifiers(
                             e, 0, count, types, flags, magnitudes);
                     },
                     {kDref2, kModified, kZone},
                     {kDref2, kModified, kZone}}),
    [](const ::testing::TestParamInfo<CreationCase>& info) { return info.param.accessor; });

// ---- Exhausted library memory ----------------------------------------------

// A datum reference and a modified datum whose lists are 600 long: their
// library arrays are the only blocks of 2400 (int) and 4800 (double) bytes a
// call allocates.
constexpr int kLong = 600;
constexpr std::size_t kIntArray = kLong * sizeof(int);
constexpr std::size_t kRealArray = kLong * sizeof(double);

class DatumReferenceExhaustionTest : public DatumReferenceTest {
  protected:
    // Runs `call` once normally (it fills the group cache and the kernel's
    // logs), then with the given allocation failing: the exception passes,
    // the outputs are left alone (`untouched`), and no library or kernel
    // block is left behind.
    template <typename Call>
    void ExpectNothingLeaked(std::size_t size, int skip, Call call) {
        SCOPED_TRACE(::testing::Message() << size << " bytes, skip " << skip);
        bool untouched = true;
        // The first run lets lasting caches fill up. Without it, blocks they allocate during the
        // failing run would look like a leak.
        call(untouched);
        // The logs take up memory too, so they are emptied before each of the two block counts.
        sk::ClearCallCounts();
        const std::ptrdiff_t before = library_allocation::LiveBlocks();
        // Allocations are picked by size; skip lets that many of the same size succeed first, so
        // skip 1 hits the second int array.
        library_allocation::FailOfSize(size, skip);
        bool threw = false;
        try {
            call(untouched);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        // Disarmed before the checks, whose own allocations must not be made to fail.
        library_allocation::Disarm();
        sk::ClearCallCounts();
        // Needed for the next check to mean anything: untouched starts as true and is set only
        // when the accessor throws.
        EXPECT_TRUE(threw);
        EXPECT_TRUE(untouched);
        EXPECT_EQ(library_allocation::LiveBlocks(), before);
        ExpectKernelBalanced();
    }

    // A list accessor into sentinel outputs; a result is released.
    static void CallList(ListAccessor accessor, int entity, bool& untouched) {
        static int sentinel[1];
        int count = -1;
        int* list = sentinel;
        try {
            accessor(entity, count, list);
        } catch (...) {
            // Looks at the outputs at the moment of the exception, then passes it on so that the
            // caller can record it.
            untouched = count == -1 && list == sentinel;
            throw;
        }
        Ps_MiAttributes::ReleaseMemoryOf(list);
    }

    static void CallZoneModifiers(int entity, bool& untouched) {
        static PMIDatumModifierType typeSentinel[1];
        static int flagSentinel[1];
        static double magnitudeSentinel[1];
        int count = -1;
        PMIDatumModifierType* types = typeSentinel;
        int* flags = flagSentinel;
        double* magnitudes = magnitudeSentinel;
        try {
            Ps_MiAttributes::GetAttDatumRefModifiedDatumZoneModifiers(entity, 0, count, types,
                                                                      flags, magnitudes);
        } catch (...) {
            // The count and all three arrays must be as before, including arrays whose own
            // allocation had already succeeded.
            untouched = count == -1 && types == typeSentinel && flags == flagSentinel &&
                        magnitudes == magnitudeSentinel;
            throw;
        }
        Ps_MiAttributes::ReleaseMemoryOf(types);
        Ps_MiAttributes::ReleaseMemoryOf(flags);
        Ps_MiAttributes::ReleaseMemoryOf(magnitudes);
    }
};

TEST_F(DatumReferenceExhaustionTest, CurrentLayoutArrays) {
    AnnotationGroups groups(part_);
    groups.ZoneModifier(42, 5, 1, 0.25);
    groups.ModifiedDatum(61, 7, std::vector<int>(kLong, 42));
    // The reference names 61 600 times, and 61 names 42 600 times. Repeated ids give long result
    // arrays from just two records.
    const int reference = CurrentReference(std::vector<int>(kLong, 61));
    for (ListAccessor accessor : {kAnnotTags, kModifiers}) {
        ExpectNothingLeaked(kIntArray, 0,
                            [&](bool& untouched) { CallList(accessor, reference, untouched); });
    }
    // Types and flags are two int-sized arrays, reached with skip 0 and 1; the magnitudes are the
    // one array of doubles. Failing each in turn shows that those allocated earlier are released.
    for (auto [size, skip] : {std::pair{kIntArray, 0}, {kIntArray, 1}, {kRealArray, 0}}) {
        ExpectNothingLeaked(size, skip,
                            [&](bool& untouched) { CallZoneModifiers(reference, untouched); });
    }
}

TEST_F(DatumReferenceExhaustionTest, LegacyLayoutArrays) {
    // One tag but 600 codes, as the arrays here are sized by the codes. The list accessors are
    // left out because they hand over the kernel's list and need no library array.
    const int reference = LegacyReference({101}, std::vector<int>(kLong, 3));
    for (auto [size, skip] : {std::pair{kIntArray, 0}, {kIntArray, 1}, {kRealArray, 0}}) {
        ExpectNothingLeaked(size, skip,
                            [&](bool& untouched) { CallZoneModifiers(reference, untouched); });
    }
}

TEST(DatumModifierReleaseTest, ReleasesAndNulls) {
    PMIDatumModifierType* types = nullptr;
    EXPECT_TRUE(Ps_MiAttributes::ReleaseMemoryOf(types));
    EXPECT_EQ(types, nullptr);
    ktwi::LibraryArray<PMIDatumModifierType> array(3);
    EXPECT_EQ(array[2], PMIDatumModifierNone) << "library arrays start zeroed";
    // Passes ownership from the array object to the plain pointer, which from then on is freed
    // through ReleaseMemoryOf.
    ktwi::HandOut(array, types);
    EXPECT_TRUE(Ps_MiAttributes::ReleaseMemoryOf(types));
    EXPECT_EQ(types, nullptr);
    // The release before set the pointer to null, so releasing it again is a success with nothing
    // to free.
    EXPECT_TRUE(Ps_MiAttributes::ReleaseMemoryOf(types));
}

}  // namespace
