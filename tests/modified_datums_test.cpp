// Modified-datum records: their definition and the two readers, which also
// treat a failing first-attribute query as no record.
#include "pmi/modified_datums.h"

#include "annotation_groups.h"
#include "kernel_test.h"

namespace {

using ktwi::AttDefHandle;
namespace sk = simkernel;

// Every test starts with a fresh part and with handle_ already filled in by
// EnsureModifiedDatumDef.
class ModifiedDatumsTest : public KernelTest {
  protected:
    void SetUp() override {
        KernelTest::SetUp();
        groups_ = AnnotationGroups(sk::CreatePart());
        ktwi::EnsureModifiedDatumDef(handle_);
    }

    // The 0 only holds the place until SetUp assigns the object for a real part.
    AnnotationGroups groups_{0};
    AttDefHandle handle_;
};

TEST_F(ModifiedDatumsTest, DefinitionIsFoundOrCreatedAndALookupErrorCreatesNothing) {
    EXPECT_TRUE(
        MatchesRow(sk::AttDefNamed("KTWATTRIB_PMI_MODIFIEDDATUM"), ktwi::kModifiedDatumDefinition));
    // A second call must find the definition made in SetUp, so both handles carry the same tag.
    AttDefHandle again;
    ktwi::EnsureModifiedDatumDef(again);
    EXPECT_EQ(again.tag, handle_.tag);

    // Without this reset the definition from SetUp would still be listed, and the final check for
    // no names could not hold.
    sk::Reset();
    sk::InjectFindError("KTWATTRIB_PMI_MODIFIEDDATUM", 5);
    AttDefHandle failed;
    ktwi::EnsureModifiedDatumDef(failed);
    EXPECT_EQ(failed.tag, 0);
    EXPECT_TRUE(sk::AttDefNames().empty());
}

TEST_F(ModifiedDatumsTest, ReadersReadTagAndZoneModifierIds) {
    const int group = groups_.ModifiedDatum(31, 7, {41, 0, 42});
    // Starting from -1, a reader that returned true without writing could not pass.
    int tag = -1;
    EXPECT_TRUE(ktwi::ReadModifiedDatumTag(handle_, group, tag));
    EXPECT_EQ(tag, 7);
    {
        // Nothing releases this list explicitly, so leaving the block has to free it before the
        // balance check at the end.
        ktwi::KernelArray<int> ids;
        ASSERT_TRUE(ktwi::ReadModifiedDatumModifiers(handle_, group, ids));
        EXPECT_EQ(std::vector<int>(ids.data, ids.data + ids.count), (std::vector<int>{41, 0, 42}));
        EXPECT_TRUE(sk::IsKernelBlock(ids.data));
    }

    // Tag 0 and an empty list are values like any other.
    const int empty = groups_.ModifiedDatum(32, 0, {});
    // tag still holds 7 from the first group, so finding 0 proves that the reader wrote it.
    EXPECT_TRUE(ktwi::ReadModifiedDatumTag(handle_, empty, tag));
    EXPECT_EQ(tag, 0);
    ktwi::KernelArray<int> ids;
    EXPECT_TRUE(ktwi::ReadModifiedDatumModifiers(handle_, empty, ids));
    EXPECT_EQ(ids.count, 0);
    // ids outlives the balance check below, so its destructor would come too late.
    ids.Release();
    ExpectKernelBalanced();
}

TEST_F(ModifiedDatumsTest, AListReadThatReportsAnErrorHandsOutNothing) {
    const int group = groups_.ModifiedDatum(31, 7, {41, 42});
    sk::InjectListReadStatus(sk::kBadIndex);
    ktwi::KernelArray<int> ids;
    EXPECT_TRUE(ktwi::ReadModifiedDatumModifiers(handle_, group, ids).Failed());
    sk::InjectListReadStatus(0);
    EXPECT_EQ(ids.data, nullptr) << "the list that came with the error is released";
    EXPECT_EQ(ids.count, 0);
    ExpectKernelBalanced();
}

TEST_F(ModifiedDatumsTest, NothingWrittenWithoutARecord) {
    const int bare = groups_.Tagged(33);
    const int group = groups_.ModifiedDatum(31, 7, {41});
    // This handle never went through EnsureModifiedDatumDef, so its reads find nothing even though
    // group has a record.
    AttDefHandle none;
    int tag = -1;
    ktwi::KernelArray<int> ids;
    // All four reads run while the list is built, before the first check in the body.
    for (const ktwi::RecordRead absent : {ktwi::ReadModifiedDatumTag(handle_, bare, tag),
                                          ktwi::ReadModifiedDatumModifiers(handle_, bare, ids),
                                          ktwi::ReadModifiedDatumTag(none, group, tag),
                                          ktwi::ReadModifiedDatumModifiers(none, group, ids)}) {
        EXPECT_FALSE(absent);
        EXPECT_FALSE(absent.Failed()) << "no record is no failure";
    }
    // The first-attribute query failing: nothing read, and a failure.
    sk::InjectError(sk::Fn::ENTITY_ask_first_attrib, 3);
    // The injected error has to last for both reads, hence ClearFaults only after them.
    EXPECT_TRUE(ktwi::ReadModifiedDatumTag(handle_, group, tag).Failed());
    EXPECT_TRUE(ktwi::ReadModifiedDatumModifiers(handle_, group, ids).Failed());
    sk::ClearFaults();
    // A record whose tag was never stored: the read fails.
    sk::ClearField(sk::AttributesOf(group, handle_.tag)[0], 0);
    EXPECT_TRUE(ktwi::ReadModifiedDatumTag(handle_, group, tag).Failed());
    // Four tag reads have gone without a value by now, and none may have touched the initial -1.
    EXPECT_EQ(tag, -1);
    EXPECT_EQ(ids.count, 0);
    EXPECT_EQ(ids.data, nullptr);
    ExpectKernelBalanced();
}

}  // namespace
