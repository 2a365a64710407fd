// Zone-modifier records: their definition, the two readers and the walk that
// turns a list of zone-modifier ids into the three arrays handed to callers.
#include "pmi/zone_modifiers.h"

#include "annotation_groups.h"
#include "case_names.h"
#include "kernel_test.h"

namespace {

using ktwi::AttDefHandle;
using ktwi::GroupCache;
using ktwi::KernelArray;
namespace sk = simkernel;

// Gives each test a fresh part with one plain annotation group and the zone-modifier definition
// already in place, its tag held in handle_.
class ZoneModifiersTest : public KernelTest {
  protected:
    void SetUp() override {
        // The base set-up has to come first; the part, the group and the definition are then
        // created in the session it prepares.
        KernelTest::SetUp();
        groups_ = AnnotationGroups(sk::CreatePart());
        annotation_ = groups_.Plain();
        ktwi::EnsureZoneModifierDef(handle_);
    }

    // Built on part 0 merely as a placeholder, because the real part does not exist until SetUp.
    AnnotationGroups groups_{0};
    int annotation_ = 0;
    AttDefHandle handle_;
};

TEST_F(ZoneModifiersTest, DefinitionIsFoundOrCreatedAndALookupErrorCreatesNothing) {
    EXPECT_TRUE(
        MatchesRow(sk::AttDefNamed("KTWATTRIB_PMI_ZONEMODIFIER"), ktwi::kZoneModifierDefinition));
    // An empty handle must end up with the tag SetUp obtained, which shows that the definition is
    // found and not created a second time.
    AttDefHandle again;
    ktwi::EnsureZoneModifierDef(again);
    EXPECT_EQ(again.tag, handle_.tag);

    // Drops the definition SetUp made. Without that, the empty list of names at the end could not
    // show that the failed lookup created nothing.
    sk::Reset();
    sk::InjectFindError("KTWATTRIB_PMI_ZONEMODIFIER", 5);
    AttDefHandle failed;
    ktwi::EnsureZoneModifierDef(failed);
    EXPECT_EQ(failed.tag, 0);
    EXPECT_TRUE(sk::AttDefNames().empty());
}

// The first two members are written to the record; the last two are what the reader has to give
// back.
struct MagnitudeCase {
    int storedFlag;
    double storedMagnitude;
    int flag;
    double magnitude;
};

class ZoneModifierMagnitudeTest : public ZoneModifiersTest,
                                  public ::testing::WithParamInterface<MagnitudeCase> {};

TEST_P(ZoneModifierMagnitudeTest, FlagPassesThroughAndGatesTheMagnitude) {
    const MagnitudeCase c = GetParam();
    const int group = groups_.ZoneModifier(12, 4, c.storedFlag, c.storedMagnitude);
    // The outputs start at -1, which differs from the expected type, so an output that is never
    // written is noticed.
    int type = -1;
    int flag = -1;
    double magnitude = -1.0;
    EXPECT_TRUE(ktwi::ReadZoneModifierType(handle_, group, type));
    EXPECT_TRUE(ktwi::ReadZoneModifierMagnitude(handle_, group, flag, magnitude));
    EXPECT_EQ(type, 4);
    EXPECT_EQ(flag, c.flag);
    EXPECT_EQ(magnitude, c.magnitude);
}

// A stored 0 hides the magnitude: 3.5 comes back as 0.0. Any of the non-zero flags tried, 5 and -1
// as well, lets it through and is returned unchanged rather than as 1.
INSTANTIATE_TEST_SUITE_P(ContainsMagnitude, ZoneModifierMagnitudeTest,
                         ::testing::Values(MagnitudeCase{0, 3.5, 0, 0.0},
                                           MagnitudeCase{5, 0.25, 5, 0.25},
                                           MagnitudeCase{-1, 2.0, -1, 2.0}),
                         [](const ::testing::TestParamInfo<MagnitudeCase>& info) {
                             return "Flag" + ktwi_test::CaseName(info.param.storedFlag);
                         });

TEST_F(ZoneModifiersTest, ReadersWriteNothingWithoutARecord) {
    const int bare = groups_.Tagged(12);
    AttDefHandle none;
    int type = -1;
    int flag = -1;
    double magnitude = -1.0;
    // Runs once with the real definition and a group that carries no such record, and once with a
    // handle that has no definition. Both count as nothing to read.
    for (const AttDefHandle* handle : {&handle_, &none}) {
        const ktwi::RecordRead typeRead = ktwi::ReadZoneModifierType(*handle, bare, type);
        EXPECT_FALSE(typeRead);
        EXPECT_FALSE(typeRead.Failed()) << "no record is no failure";
        EXPECT_FALSE(ktwi::ReadZoneModifierMagnitude(*handle, bare, flag, magnitude).Failed());
    }
    // The first-attribute query failing: nothing read, and a failure.
    const int group = groups_.ZoneModifier(13, 4, 1, 0.5);
    sk::InjectError(sk::Fn::ENTITY_ask_first_attrib, 3);
    EXPECT_TRUE(ktwi::ReadZoneModifierType(handle_, group, type).Failed());
    EXPECT_TRUE(ktwi::ReadZoneModifierMagnitude(handle_, group, flag, magnitude).Failed());
    // These presets date from before the loop, so they cover the reads without a record as well as
    // the failing query.
    EXPECT_EQ(type, -1);
    EXPECT_EQ(flag, -1);
    EXPECT_EQ(magnitude, -1.0);
}

TEST_F(ZoneModifiersTest, FailedReadsOfARecord) {
    const int group = groups_.Tagged(12);
    const int attrib = sk::AttachAttribute(group, handle_.tag);
    // Storing the magnitude alone gives a record that is found but whose type and flag cannot be
    // read.
    sk::SetDoubles(attrib, 2, {0.75});  // type and flag never stored
    int type = -1;
    EXPECT_TRUE(ktwi::ReadZoneModifierType(handle_, group, type).Failed());
    EXPECT_EQ(type, 0) << "a failed type read stores 0";

    // An unreadable flag is a failure, whatever the caller's flag held, and
    // the magnitude is not read.
    int flag = 1;
    double magnitude = -1.0;
    // Clears the calls made so far, so the zero expected below speaks of this one read.
    sk::ClearCallCounts();
    EXPECT_TRUE(ktwi::ReadZoneModifierMagnitude(handle_, group, flag, magnitude).Failed());
    // The magnitude was preset to -1.0, so a 0.0 here means it was written before the flag failed.
    EXPECT_EQ(magnitude, 0.0);
    EXPECT_EQ(sk::CallCount(sk::Fn::ATTRIB_ask_nth_double), 0);
}

// ---- The walk ----------------------------------------------------------------

struct WalkResult {
    // Owns the arrays a walk hands out and releases them on scope exit, even after a failed
    // ASSERT. Copying is deleted because two owners would release the same arrays twice. The count
    // starts at -1, which no walk gives.
    int count = -1;
    int* types = nullptr;
    int* flags = nullptr;
    double* magnitudes = nullptr;

    WalkResult() = default;
    WalkResult(const WalkResult&) = delete;
    WalkResult& operator=(const WalkResult&) = delete;
    ~WalkResult() {
        Ps_MiAttributes::ReleaseMemoryOf(types);
        Ps_MiAttributes::ReleaseMemoryOf(flags);
        Ps_MiAttributes::ReleaseMemoryOf(magnitudes);
    }
};

TEST_F(ZoneModifiersTest, WalkFillsResolvedElementsAndZeroesTheRest) {
    groups_.ZoneModifier(12, 5, 1, 0.25);
    groups_.Tagged(13);  // resolves, but carries no record
    KernelArray<int> ids;
    // Ids 0 and 99 name no group, 13 names a group without a record, and 12 appears twice. The
    // five positions must be kept, so elements 1, 2 and 3 are zero instead of being left out.
    FillKernelList(ids, {12, 0, 99, 13, 12});
    WalkResult r;
    ktwi::WalkZoneModifiers<int>(GroupCache::kTolerance, annotation_, handle_, ids, r.count,
                                 r.types, r.flags, r.magnitudes);
    ASSERT_EQ(r.count, 5);
    ASSERT_NE(r.types, nullptr);
    for (int i : {0, 4}) {  // two ids naming one group: two identical elements
        EXPECT_EQ(r.types[i], 5);
        EXPECT_EQ(r.flags[i], 1);
        EXPECT_EQ(r.magnitudes[i], 0.25);
    }
    for (int i : {1, 2, 3}) {
        EXPECT_EQ(r.types[i], 0) << i;
        EXPECT_EQ(r.flags[i], 0) << i;
        EXPECT_EQ(r.magnitudes[i], 0.0) << i;
    }
    EXPECT_FALSE(sk::IsKernelBlock(r.types)) << "library arrays";
    EXPECT_EQ(ids.count, 5) << "the id list stays the caller's";
    // The id list is kernel memory and has to go before the balance is checked. The arrays in r
    // may still be alive, because they are not kernel blocks.
    ids.Release();
    ExpectKernelBalanced();
}

TEST_F(ZoneModifiersTest, WalkOfAnEmptyOrMissingListAllocatesNothing) {
    int sentinelInt = 0;
    double sentinelReal = 0;
    // Covers a list that was never filled and one filled with no ids; both must behave alike.
    for (bool missing : {false, true}) {
        KernelArray<int> ids;
        if (!missing) {
            FillKernelList(ids, {});
        }
        int count = -1;
        // The pointers start at local variables so that any write to them shows. They must not be
        // released, which is why WalkResult is not used here.
        int* types = &sentinelInt;
        int* flags = &sentinelInt;
        double* magnitudes = &sentinelReal;
        ktwi::WalkZoneModifiers<int>(GroupCache::kTolerance, annotation_, handle_, ids, count,
                                     types, flags, magnitudes);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(types, &sentinelInt);
        EXPECT_EQ(flags, &sentinelInt);
        EXPECT_EQ(magnitudes, &sentinelReal);
    }
}

TEST_F(ZoneModifiersTest, WalkWithoutADefinitionLeavesEveryElementZero) {
    groups_.ZoneModifier(12, 5, 1, 0.25);
    KernelArray<int> ids;
    FillKernelList(ids, {12});
    AttDefHandle none;
    WalkResult r;
    ktwi::WalkZoneModifiers<int>(GroupCache::kTolerance, annotation_, none, ids, r.count, r.types,
                                 r.flags, r.magnitudes);
    // The count still follows the id list, although without a definition no record can be read:
    // one id gives one zero element.
    ASSERT_EQ(r.count, 1);
    EXPECT_EQ(r.types[0], 0);
    EXPECT_EQ(r.flags[0], 0);
    EXPECT_EQ(r.magnitudes[0], 0.0);
}

}  // namespace
