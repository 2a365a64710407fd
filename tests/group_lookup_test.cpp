// The group lookup: ids back to groups over a per-part cache of the part's
// groups, one cache per family, emptied when the kernel session ends.
#include "attributes/group_lookup.h"

#include "attributes/session_hooks.h"
#include "kernel_test.h"

namespace {

using ktwi::FindGroupByTag;
using ktwi::GroupCache;
namespace sk = simkernel;

class GroupLookupTest : public KernelTest {
  protected:
    // A group of the part whose KTWATTRIB_TAG list holds `ids`.
    int TaggedGroup(int part, std::vector<int> ids) {
        const int group = sk::CreateGroup(part);
        const int attrib = sk::AttachAttribute(group, TagDefinition());
        sk::SetInts(attrib, 0, ids);
        return group;
    }
    int TagDefinition() {
        int tag = sk::FindAttDefTag("KTWATTRIB_TAG");
        if (tag == 0)
            tag = sk::DefineAttDef("KTWATTRIB_TAG", 5806, {6005}, {5901});
        return tag;
    }
};

TEST_F(GroupLookupTest, FirstGroupInTheKernelsOrderMatches) {
    const int part = sk::CreatePart();
    const int annotation = TaggedGroup(part, {1});
    const int first = TaggedGroup(part, {7, 1});
    TaggedGroup(part, {7});
    const int other = TaggedGroup(part, {3});

    for (GroupCache cache : {GroupCache::kDatum, GroupCache::kTolerance}) {
        EXPECT_EQ(FindGroupByTag(cache, annotation, 7), first);
        EXPECT_EQ(FindGroupByTag(cache, annotation, 1), annotation);
        EXPECT_EQ(FindGroupByTag(cache, other, 3), other);
        EXPECT_EQ(FindGroupByTag(cache, annotation, 4), 0);
        ExpectKernelBalanced();
    }
}

TEST_F(GroupLookupTest, UntaggedGroupsMatchOnlyMinusOneAndZeroNeedsAStoredZero) {
    const int part = sk::CreatePart();
    const int annotation = TaggedGroup(part, {5});
    const int untagged = sk::CreateGroup(part);
    const int emptyList = TaggedGroup(part, {});
    sk::CreateGroup(part);

    EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, annotation, -1), untagged);
    EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, annotation, 0), 0);
    EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, emptyList, -1), untagged);

    const int zero = TaggedGroup(part, {0});
    ktwi::OnKernelSessionEnd();  // let the next lookup see the new group
    EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, annotation, 0), zero);
}

TEST_F(GroupLookupTest, CacheIsFilledOnceForAPart) {
    const int part = sk::CreatePart();
    const int annotation = TaggedGroup(part, {1});
    const int second = TaggedGroup(part, {2});
    sk::ClearCallCounts();

    EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, annotation, 2), second);
    EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, second, 1), annotation);
    EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, annotation, 9), 0);
    EXPECT_EQ(sk::CallCount(sk::Fn::PART_ask_groups), 1);

    // The tolerance cache is separate: filled on its own first use.
    EXPECT_EQ(FindGroupByTag(GroupCache::kTolerance, annotation, 2), second);
    EXPECT_EQ(sk::CallCount(sk::Fn::PART_ask_groups), 2);

    // Groups created after the cache was filled are not seen.
    TaggedGroup(part, {3});
    EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, annotation, 3), 0);
}

TEST_F(GroupLookupTest, AnnotationOfAnotherPartRefillsTheCache) {
    const int partA = sk::CreatePart();
    const int partB = sk::CreatePart();
    const int annotationA = TaggedGroup(partA, {1});
    const int targetA = TaggedGroup(partA, {2});
    const int annotationB = TaggedGroup(partB, {1});
    const int targetB = TaggedGroup(partB, {2});
    sk::ClearCallCounts();

    EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, annotationA, 2), targetA);
    EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, annotationB, 2), targetB);
    EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, annotationB, 1), annotationB);
    EXPECT_EQ(sk::CallCount(sk::Fn::PART_ask_groups), 2);
    EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, annotationA, 1), annotationA);
    EXPECT_EQ(sk::CallCount(sk::Fn::PART_ask_groups), 3);

    // Each cache remembers its own part.
    EXPECT_EQ(FindGroupByTag(GroupCache::kTolerance, annotationB, 2), targetB);
    EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, annotationA, 2), targetA);
    EXPECT_EQ(sk::CallCount(sk::Fn::PART_ask_groups), 4);
}

TEST_F(GroupLookupTest, SessionEndEmptiesBothCaches) {
    const int part = sk::CreatePart();
    const int annotation = TaggedGroup(part, {1});
    FindGroupByTag(GroupCache::kDatum, annotation, 1);
    FindGroupByTag(GroupCache::kTolerance, annotation, 1);
    sk::ClearCallCounts();

    ktwi::OnKernelSessionEnd();
    EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, annotation, 1), annotation);
    EXPECT_EQ(FindGroupByTag(GroupCache::kTolerance, annotation, 1), annotation);
    EXPECT_EQ(sk::CallCount(sk::Fn::PART_ask_groups), 2);

    // A new session: the old tags name nothing, the new part is searched.
    sk::Reset();
    const int newPart = sk::CreatePart();
    const int newAnnotation = TaggedGroup(newPart, {1});
    ktwi::OnKernelSessionEnd();
    EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, newAnnotation, 1), newAnnotation);
    EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, annotation, 1), 0);
}

TEST_F(GroupLookupTest, NoGroupsLeaveTheCacheEmptyUntilAProperAnnotation) {
    const int part = sk::CreatePart();
    const int annotation = TaggedGroup(part, {1});
    const int face = sk::CreateEntity(sk::kClassFace, part);
    sk::ClearCallCounts();

    EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, face, 1), 0) << "not a group";
    EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, 0, -1), 0);
    EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, part, 1), 0) << "a part, not a group";

    sk::InjectError(sk::Fn::PART_ask_groups, 7, 0, 1);
    EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, annotation, 1), 0);
    EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, annotation, 1), annotation);
    EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, annotation, 1), annotation);
    EXPECT_EQ(sk::CallCount(sk::Fn::PART_ask_groups), 2);

    // Out of kernel memory for the group list: nothing cached, nothing leaked.
    ktwi::OnKernelSessionEnd();
    sk::FailMemoryAllocAfter(0);
    EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, annotation, 1), 0);
    sk::ClearFaults();
    EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, annotation, 1), annotation);
}

}  // namespace
