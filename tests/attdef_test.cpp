// Definition descriptors, the name mapping and find-or-create.
#include <cstring>

#include "attributes/attdef.h"
#include "case_names.h"
#include "kernel_test.h"

namespace {

using ktwi::AttDefHandle;
using ktwi::AttDefRow;
namespace sk = simkernel;

// Exercises the library's attribute definitions against a simulated kernel, from table row or
// descriptor to what the kernel then holds. Rows go through find-or-create, descriptors through
// the create calls, and the outcome is read back as definition contents, create records, call
// counts and handle tags. A tag of 0 in a handle stands for no definition. Faults are injected
// into lookup, creation and memory allocation to show that a failed attempt leaves neither a
// definition nor kernel blocks. The remaining tests need no kernel: they check the name mapping
// and that descriptors own deep copies of their data.
constexpr AttDefRow kPlainRow = {"KTWATTRIB_TEST_PLAIN", 5801, {6005, 5006}, {{5902}, {5901}}};
// Two fields, both named. The release test further down counts on that number: each field name is
// a block of its own in the kernel record.
constexpr AttDefRow kNamedRow = {
    "KTWATTRIB_TEST_NAMED", 5806, {6005}, {{5901, "First Field"}, {5910, "Second"}}};
// With no fields there is no field name either, so the row counts as unnamed.
constexpr AttDefRow kNoFields = {"KTWATTRIB_TEST_NO_FIELDS", 5801, {6005}, {}};
// This name is in the mapping table, so the kernel is asked for, and given, KTWX_PS_FACEID
// instead.
constexpr AttDefRow kMappedRow = {"ATTRIB_XGENERIC_FACEID", 5801, {5008}, {{5901, "FaceId"}}};

class AttDefTest : public KernelTest {};

TEST_F(AttDefTest, EnsureCreatesOnceThenFinds) {
    AttDefHandle handle;
    ktwi::EnsureAttDef(kPlainRow, handle);
    ASSERT_NE(handle.tag, 0);
    // Unnamed rows are created through ATTDEF_create, rows with field names through
    // ATTDEF_create_2; the counters show which way was taken.
    EXPECT_EQ(sk::CallCount(sk::Fn::ATTDEF_create), 1);
    const sk::AttDefInfo* info = sk::AttDef(handle.tag);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, "KTWATTRIB_TEST_PLAIN");
    EXPECT_EQ(info->attClass, 5801);
    EXPECT_EQ(info->owners, (std::vector<int>{6005, 5006}));
    EXPECT_EQ(info->fieldTypes, (std::vector<int>{5902, 5901}));
    EXPECT_FALSE(info->named);
    ExpectKernelBalanced();

    const int first = handle.tag;
    AttDefHandle again;
    // A fresh handle starts empty, so the tag it gets can come only from looking the name up in
    // the session. The count stays at 1 because it was not cleared in between.
    ktwi::EnsureAttDef(kPlainRow, again);
    EXPECT_EQ(again.tag, first);
    EXPECT_EQ(sk::CallCount(sk::Fn::ATTDEF_create), 1) << "found the second time";
}

TEST_F(AttDefTest, ExistingDefinitionOfAnotherLayoutIsUsedUnchanged) {
    // Same name as kPlainRow but another class, owner and field type. The name alone decides the
    // match, so a session's own layout wins over the row and neither create function is called.
    const int existing = sk::DefineAttDef("KTWATTRIB_TEST_PLAIN", 5806, {5008}, {5910});
    AttDefHandle handle;
    ktwi::EnsureAttDef(kPlainRow, handle);
    EXPECT_EQ(handle.tag, existing);
    EXPECT_EQ(sk::CallCount(sk::Fn::ATTDEF_create), 0);
    EXPECT_EQ(sk::CallCount(sk::Fn::ATTDEF_create_2), 0);
    EXPECT_EQ(sk::AttDef(existing)->fieldTypes, std::vector<int>{5910});
}

TEST_F(AttDefTest, NamedRecordCarriesFieldNamesAndMappedName) {
    AttDefHandle handle;
    ktwi::EnsureAttDef(kMappedRow, handle);
    ASSERT_NE(handle.tag, 0);
    EXPECT_EQ(sk::CallCount(sk::Fn::ATTDEF_create_2), 1);
    const sk::AttDefInfo& record = sk::LastCreateRecord();
    EXPECT_EQ(record.name, "KTWX_PS_FACEID");
    EXPECT_EQ(record.fieldNames, std::vector<std::string>{"FaceId"});
    EXPECT_EQ(record.owners, std::vector<int>{5008});
    EXPECT_TRUE(record.named);
    // The mapping is applied before the lookup as well as before the creation. Were the unmapped
    // name looked up, the definition would be missed each time, since it is stored as
    // KTWX_PS_FACEID.
    EXPECT_EQ(sk::FindLog().back(), "KTWX_PS_FACEID");

    AttDefHandle named;
    ktwi::EnsureAttDef(kNamedRow, named);
    const sk::AttDefInfo& second = sk::LastCreateRecord();
    EXPECT_EQ(second.name, "KTWATTRIB_TEST_NAMED");
    EXPECT_EQ(second.attClass, 5806);
    EXPECT_EQ(second.fieldTypes, (std::vector<int>{5901, 5910}));
    EXPECT_EQ(second.fieldNames, (std::vector<std::string>{"First Field", "Second"}));
}

TEST_F(AttDefTest, FailedKernelRecordLeavesHandleZeroAndNothingAllocated) {
    // Each round lets one more allocation succeed, so the failure moves through the record block
    // by block. The row takes six blocks (see the release test below), which makes the limits 0 to
    // 5 fail inside the record; the bound of 10 leaves some room.
    for (int successes = 0; successes < 10; ++successes) {
        sk::FailMemoryAllocAfter(successes);
        AttDefHandle handle;
        ktwi::EnsureAttDef(kNamedRow, handle);
        // The fault is lifted before the checks, so that it can't affect them or the next round's
        // set-up.
        sk::ClearFaults();
        ExpectKernelBalanced();
        if (handle.tag != 0) {
            break;  // enough allocations succeeded
        }
        // No definition may remain after a failed round; otherwise the next round would find it
        // and end the loop without testing the later allocations.
        EXPECT_EQ(sk::FindAttDefTag("KTWATTRIB_TEST_NAMED"), 0);
    }
    // Shows that the loop ended with a creation and did not just run out of rounds.
    EXPECT_NE(sk::FindAttDefTag("KTWATTRIB_TEST_NAMED"), 0);
}

TEST_F(AttDefTest, CheckedEnsureCreatesNothingAfterLookupError) {
    sk::InjectFindError("KTWATTRIB_TEST_PLAIN", 7);
    AttDefHandle checked;
    // The checked form tells a lookup that failed from a name that is not there, and creates in
    // the second case only.
    ktwi::EnsureAttDefChecked(kPlainRow, checked);
    EXPECT_EQ(checked.tag, 0);
    EXPECT_EQ(sk::CallCount(sk::Fn::ATTDEF_create), 0);

    // The standard protocol ignores the error and creates the definition.
    AttDefHandle standard;
    // The injected lookup error is still in force here, so the two forms are compared under the
    // same condition.
    ktwi::EnsureAttDef(kPlainRow, standard);
    EXPECT_NE(standard.tag, 0);
    EXPECT_EQ(sk::CallCount(sk::Fn::ATTDEF_create), 1);
}

TEST_F(AttDefTest, FailedCreateLeavesHandleZero) {
    sk::InjectError(sk::Fn::ATTDEF_create, 5);
    AttDefHandle handle;
    ktwi::EnsureAttDef(kPlainRow, handle);
    EXPECT_EQ(handle.tag, 0);
}

// The kernel record's blocks are released once each, and only blocks that
// were allocated: an unnamed record has no field-name array to release.
TEST_F(AttDefTest, CreateReleasesEachRecordBlockOnce) {
    struct Case {
        const AttDefRow* row;
        // For kPlainRow 3 blocks; for kNamedRow 3 + 2 field names + 1 name array = 6.
        int releases;  // name, owners, field types [, each field name, name array]
    };
    for (const Case& c : {Case{&kPlainRow, 3}, Case{&kNamedRow, 3 + 2 + 1}}) {
        SCOPED_TRACE(c.row->name);
        // The counters run on through the whole test, so each row needs them back at zero.
        sk::ClearCallCounts();
        AttDefHandle handle;
        ktwi::CreateAttDefFromRow(*c.row, handle);
        EXPECT_NE(handle.tag, 0);
        EXPECT_EQ(sk::CallCount(sk::Fn::MEMORY_free), c.releases);
        // Equal numbers of allocations and releases rule out a release of a block that was never
        // allocated, for example the missing name array of kPlainRow.
        EXPECT_EQ(sk::CallCount(sk::Fn::MEMORY_alloc), c.releases);
        ExpectKernelBalanced();
    }
}

// A count that comes without its array is no count: the descriptor owns no
// elements, so nothing reads through the missing array.
TEST_F(AttDefTest, CountWithoutItsArrayIsTakenAsNone) {
    const int owners[] = {6005};
    const int types[] = {5901, 5910};
    const char* names[] = {"A", "B"};
    // Claims 3 owners but passes no array; the 2 field types are real and must survive.
    ktwi::AttDefDescriptor noOwners("KTWATTRIB_TEST_NO_OWNERS", 5801, 3, nullptr, 2, types);
    EXPECT_EQ(noOwners.OwnerCount(), 0);
    EXPECT_EQ(noOwners.Owners(), nullptr);
    EXPECT_EQ(noOwners.FieldCount(), 2);
    // Claims 4 fields without types, while names holds just 2 entries. Taking the count as 0 also
    // keeps the names from being read past their end.
    ktwi::NamedAttDefDescriptor noTypes("KTWATTRIB_TEST_NO_TYPES", 5801, 1, owners, 4, nullptr,
                                        names, 0);
    EXPECT_EQ(noTypes.OwnerCount(), 1);
    EXPECT_EQ(noTypes.FieldCount(), 0);
    EXPECT_EQ(noTypes.FieldTypes(), nullptr);

    AttDefHandle first;
    // CreateAttDef returns the kernel's error code, 0 for success; a definition without owners is
    // accepted.
    EXPECT_EQ(ktwi::CreateAttDef(noOwners, first), 0);
    const sk::AttDefInfo* created = sk::AttDef(first.tag);
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(created->owners.empty());
    EXPECT_EQ(created->fieldTypes, (std::vector<int>{5901, 5910}));
    AttDefHandle second;
    ktwi::CreateAttDefNamed(noTypes, second);
    created = sk::AttDef(second.tag);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->owners, std::vector<int>{6005});
    EXPECT_TRUE(created->fieldTypes.empty());
    // The names given are dropped with the field count, since a name without a field has no place
    // in the record.
    EXPECT_TRUE(created->fieldNames.empty());

    // A copy takes over the corrected counts, 0 owners and 2 fields, not the 3 owners first
    // claimed.
    ktwi::AttDefDescriptor copy(noOwners);  // NOLINT(performance-unnecessary-copy-initialization):
                                            // the copy is what is tested
    EXPECT_EQ(copy.OwnerCount(), 0);
    EXPECT_EQ(copy.FieldCount(), 2);
    ExpectKernelBalanced();
}

struct MappingCase {
    const char* given;
    // The name expected back; the same text as the given one where no mapping applies.
    const char* used;
};

class NameMappingTest : public ::testing::TestWithParam<MappingCase> {};

TEST_P(NameMappingTest, MapsExactlyAndCaseSensitively) {
    EXPECT_STREQ(ktwi::MapAttDefName(GetParam().given), GetParam().used);
}

INSTANTIATE_TEST_SUITE_P(
    Names, NameMappingTest,
    ::testing::Values(MappingCase{"ATTRIB_XGENERIC_THICKNESS", "ATTRIB_XPARASOLID_THICKNESS"},
                      MappingCase{"ATTRIB_XGENERIC_ID", "ATTRIB_XPARASOLID_ID"},
                      MappingCase{"ATTRIB_XGENERIC_SHOW", "ATTRIB_XPARASOLID_SHOW"},
                      MappingCase{"ATTRIB_XGENERIC_PICK", "ATTRIB_XPARASOLID_PICK"},
                      MappingCase{"ATTRIB_XGENERIC_NAME", "SDL/TYSA_NAME"},
                      MappingCase{"ATTRIB_XGENERIC_MARKER", "XPs_AttMarker"},
                      MappingCase{"ATTRIB_XGENERIC_LINETYPE", "ATTRIB_XPARASOLID_LINETYPE"},
                      MappingCase{"ATTRIB_XGENERIC_LAYER", "ATTRIB_XPARASOLID_LAYER"},
                      MappingCase{"ATTRIB_XGENERIC_FACEID", "KTWX_PS_FACEID"},
                      MappingCase{"ATTRIB_XGENERIC_ENTITY", "XPs_AttEntity"},
                      MappingCase{"ATTRIB_XGENERIC_CONVFACT", "ATTRIB_XPARASOLID_CONVFACT"},
                      MappingCase{"ATTRIB_XGENERIC_COLOUR", "SDL/TYSA_COLOUR"},
                      MappingCase{"ATTRIB_GENERIC_NAME", "ATTRIB_XPARASOLID_NAME"},
                      MappingCase{"ATTRIB_XGENERIC_LEVEL", "SDL/TYSA_LEVEL"},
                      MappingCase{"ATTRIB_XGENERIC_WCS", "ATTRIB_XPARASOLID_WCS"},
                      // Not in the table, or differing only in case: unchanged.
                      MappingCase{"ATTRIB_XGENERIC_CALLOUT_FEAT_TYPE",
                                  "ATTRIB_XGENERIC_CALLOUT_FEAT_TYPE"},
                      MappingCase{"KTWATTRIB_HLDIA", "KTWATTRIB_HLDIA"},
                      MappingCase{"attrib_xgeneric_name", "attrib_xgeneric_name"},
                      MappingCase{"ATTRIB_XGENERIC_NAMEX", "ATTRIB_XGENERIC_NAMEX"},
                      MappingCase{"AT_OTHER_NAME", "AT_OTHER_NAME"}, MappingCase{"", ""}),
    [](const ::testing::TestParamInfo<MappingCase>& info) {
        // A test name may not be empty, so the empty string gets a word of its own. The names are
        // built from the given side, which differs in every case, as two given names may not share
        // one test name.
        return *info.param.given == '\0' ? std::string("Empty")
                                         : ktwi_test::CaseName(info.param.given);
    });

TEST(DescriptorTest, AssignmentCopiesEverythingAndLeavesTheOriginal) {
    const int owners[] = {6005};
    const int types[] = {5901, 5910, 5902};
    const char* names[] = {"A", "Bee", "Sea"};
    ktwi::NamedAttDefDescriptor original("KTWATTRIB_X", 5806, 1, owners, 3, types, names, 7);
    // The target already holds another row with two fields, so the assignment has to replace
    // existing blocks and grow to three fields.
    ktwi::NamedAttDefDescriptor named(kNamedRow);
    named = original;
    EXPECT_STREQ(named.Name(), "KTWATTRIB_X");
    // Compares the pointers, not the texts: each descriptor must hold its own copy, or releasing
    // one would leave the other with freed memory.
    EXPECT_NE(named.Name(), original.Name());
    EXPECT_EQ(named.Class(), 5806);
    EXPECT_EQ(named.OwnerCount(), 1);
    EXPECT_EQ(named.FieldCount(), 3);
    EXPECT_STREQ(named.FieldName(2), "Sea");
    EXPECT_NE(named.FieldName(2), original.FieldName(2));
    EXPECT_EQ(named.Reserved(), 7u);
    const ktwi::NamedAttDefDescriptor& same = named;
    // An assignment that released its old blocks before copying would read its own freed names
    // here.
    named = same;
    EXPECT_STREQ(named.FieldName(0), "A") << "assigned to itself: unchanged";

    ktwi::AttDefDescriptor plain(kPlainRow);
    ktwi::AttDefDescriptor other(kMappedRow);
    // Goes from one owner and one field to two of each, so the arrays can't be reused at their old
    // size.
    other = plain;
    EXPECT_STREQ(other.Name(), "KTWATTRIB_TEST_PLAIN");
    EXPECT_NE(other.Owners(), plain.Owners());
    EXPECT_EQ(other.OwnerCount(), 2);
    EXPECT_EQ(other.FieldTypes()[1], 5901);
    const ktwi::AttDefDescriptor& itself = other;
    other = itself;
    EXPECT_EQ(other.FieldCount(), 2);
}

// Without a name or field names the record carries empty texts, which the
// kernel refuses: no definition, nothing left in kernel memory.
TEST_F(AttDefTest, ADescriptorWithoutNamesCreatesNothing) {
    const int types[] = {5901};
    // Neither a name nor field names, though one field is claimed; the field itself stays, and its
    // name reads as null.
    const ktwi::NamedAttDefDescriptor named(nullptr, 5806, 0, nullptr, 1, types, nullptr, 0);
    EXPECT_EQ(named.Name(), nullptr);
    EXPECT_EQ(named.FieldName(0), nullptr);
    AttDefHandle handle;
    ktwi::CreateAttDefNamed(named, handle);
    EXPECT_FALSE(handle);
    const ktwi::AttDefDescriptor plain(nullptr, 5801, 0, nullptr, 1, types);
    // Here the kernel's refusal is visible as a nonzero return; the handle remains empty.
    EXPECT_NE(ktwi::CreateAttDef(plain, handle), 0);
    EXPECT_FALSE(handle);
    EXPECT_EQ(ktwi::MapAttDefName(nullptr), nullptr);
    // A definition of no fields is created unnamed.
    EXPECT_FALSE(kNoFields.IsNamed());
    // The handle is still empty after the two refused attempts, so a tag in it comes from this
    // call.
    ktwi::CreateAttDefFromRow(kNoFields, handle);
    ASSERT_TRUE(handle);
    EXPECT_TRUE(sk::AttDef(handle.tag)->fieldTypes.empty());
    ExpectKernelBalanced();
}

TEST(DescriptorTest, CopiesEverythingAndReleasesToTheEmptyState) {
    const int owners[] = {6005, 5006};
    const int types[] = {5901, 5910};
    const char* names[] = {"A", "Bee"};
    char name[] = "KTWATTRIB_X";
    ktwi::NamedAttDefDescriptor original(name, 5806, 2, owners, 2, types, names, 0);
    name[0] = '?';  // the descriptor holds its own copy
    ktwi::NamedAttDefDescriptor copy(original);
    EXPECT_STREQ(copy.Name(), "KTWATTRIB_X");
    EXPECT_NE(copy.Name(), original.Name());
    EXPECT_EQ(copy.Class(), 5806);
    EXPECT_EQ(copy.Owners()[1], 5006);
    EXPECT_EQ(copy.FieldTypes()[1], 5910);
    EXPECT_STREQ(copy.FieldName(1), "Bee");
    EXPECT_NE(copy.FieldName(1), original.FieldName(1));

    copy.Release();
    EXPECT_EQ(copy.Name(), nullptr);
    // The empty state has class 5801, not 0. The copy held 5806 before, so this shows that the
    // class is reset too.
    EXPECT_EQ(copy.Class(), 5801);
    EXPECT_EQ(copy.OwnerCount(), 0);
    EXPECT_EQ(copy.FieldCount(), 0);
    EXPECT_EQ(copy.Reserved(), 0u);
    EXPECT_STREQ(original.FieldName(0), "A") << "the original is independent";

    ktwi::AttDefDescriptor plain(kPlainRow);
    EXPECT_EQ(plain.OwnerCount(), 2);
    plain.Release();
    EXPECT_EQ(plain.Name(), nullptr);
    EXPECT_EQ(plain.Class(), 5801);
    EXPECT_EQ(plain.FieldCount(), 0);
}

}  // namespace
