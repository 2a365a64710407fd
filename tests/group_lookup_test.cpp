// The group lookup: ids back to groups over a per-part cache of the part's
// groups, one cache per family, emptied when the kernel session ends.
#include "attributes/group_lookup.h"

#include <map>
#include <optional>
#include <random>

#include "attributes/session_hooks.h"
#include "kernel_test.h"

namespace {

using ktwi::FindGroupByTag;
using ktwi::GroupCache;
namespace sk = simkernel;

class GroupLookupTest : public KernelTest {
  protected:
    // A group of the part whose KTWATTRIB_TAG list holds `ids`.
    int TaggedGroup(int part, const std::vector<int>& ids) {
        const int group = sk::CreateGroup(part);
        const int attrib = sk::AttachAttribute(group, TagDefinition());
        sk::SetInts(attrib, 0, ids);
        return group;
    }
    int TagDefinition() {
        int tag = sk::FindAttDefTag("KTWATTRIB_TAG");
        if (tag == 0) {
            tag = sk::DefineAttDef("KTWATTRIB_TAG", 5806, {6005}, {5901});
        }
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

// ---- Against a linear search over random parts -----------------------------------

// A part whose groups' ids the test keeps beside the kernel: a group without
// an id attribute, with an empty list, or with a list whose first element
// (the id) comes from a small range, so that ids repeat and 0 and -1 occur.
struct ModelPart {
    int part = 0;
    int face = 0;                           // an entity of the part that is not a group
    std::vector<int> groups;                // in the kernel's order
    std::map<int, std::optional<int>> ids;  // none: the group reads no id
};

class GroupLookupRandomTest : public GroupLookupTest {
  protected:
    ModelPart RandomPart(std::mt19937& random, int maxGroups) {
        ModelPart m;
        m.part = sk::CreatePart();
        m.face = sk::CreateEntity(sk::kClassFace, m.part);
        const int count = std::uniform_int_distribution<int>(0, maxGroups)(random);
        for (int i = 0; i < count; ++i) {
            const int kind = std::uniform_int_distribution<int>(0, 9)(random);
            const int id = std::uniform_int_distribution<int>(-1, count / 2 + 1)(random);
            int group = 0;
            if (kind == 0) {
                group = sk::CreateGroup(m.part);  // no id attribute
                m.ids[group] = std::nullopt;
            } else if (kind == 1) {
                group = TaggedGroup(m.part, {});
                m.ids[group] = std::nullopt;
            } else {
                group = TaggedGroup(m.part, {id, id + 100});
                m.ids[group] = id;
            }
            m.groups.push_back(group);
        }
        return m;
    }

    // The linear search: the first group, in the kernel's order, whose id
    // equals `id`; a group that reads no id reads as -1.
    static int Reference(const ModelPart& m, int id) {
        for (int group : m.groups) {
            if (m.ids.at(group).value_or(-1) == id) {
                return group;
            }
        }
        return 0;
    }
};

TEST_F(GroupLookupRandomTest, EqualsALinearSearchOverRandomParts) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        sk::Reset();
        ktwi::OnKernelSessionEnd();
        std::mt19937 random(seed);
        std::vector<ModelPart> parts;
        const int partCount = std::uniform_int_distribution<int>(1, 3)(random);
        for (int i = 0; i < partCount; ++i) {
            parts.push_back(RandomPart(random, seed % 4 == 0 ? 400 : 30));
        }

        for (int lookup = 0; lookup < 300; ++lookup) {
            const ModelPart& m =
                parts[std::uniform_int_distribution<std::size_t>(0, parts.size() - 1)(random)];
            const GroupCache cache = lookup % 3 == 0 ? GroupCache::kDatum : GroupCache::kTolerance;
            const int id = std::uniform_int_distribution<int>(
                -2, static_cast<int>(m.groups.size()) / 2 + 2)(random);
            if (m.groups.empty()) {
                EXPECT_EQ(FindGroupByTag(cache, m.face, id), 0) << "a part without groups";
                continue;
            }
            const int annotation = m.groups[std::uniform_int_distribution<std::size_t>(
                0, m.groups.size() - 1)(random)];
            if (lookup % 7 == 3) {
                // Some id reads fail on the way: that lookup may miss, but
                // none after it may.
                sk::InjectError(sk::Fn::ATTRIB_ask_ints, 7,
                                std::uniform_int_distribution<int>(0, 20)(random),
                                std::uniform_int_distribution<int>(1, 5)(random));
                FindGroupByTag(cache, annotation, id);
                sk::ClearFaults();
                ExpectKernelBalanced();
                continue;
            }
            ASSERT_EQ(FindGroupByTag(cache, annotation, id), Reference(m, id))
                << "id " << id << " in a part of " << m.groups.size() << " groups";
        }
        ExpectKernelBalanced();
    }
}

TEST_F(GroupLookupTest, EachIdIsReadOncePerFillAndOnceMoreForAHit) {
    const int part = sk::CreatePart();
    std::vector<int> groups;
    for (int i = 0; i < 50; ++i) {
        groups.push_back(TaggedGroup(part, {1000 + i}));
    }
    sk::ClearCallCounts();

    EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, groups[0], 1049), groups[49]);
    EXPECT_EQ(sk::CallCount(sk::Fn::ATTRIB_ask_ints), 51);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, groups[0], 1000 + i), groups[i]);
    }
    EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, groups[0], 7), 0);
    EXPECT_EQ(sk::CallCount(sk::Fn::ATTRIB_ask_ints), 101) << "one read per hit, none for a miss";
    EXPECT_EQ(sk::CallCount(sk::Fn::PART_ask_groups), 1);
    ExpectKernelBalanced();
}

TEST_F(GroupLookupTest, AHitWhoseIdChangedIndexesTheGroupsAgain) {
    const int part = sk::CreatePart();
    const int first = TaggedGroup(part, {1});
    const int second = sk::CreateGroup(part);
    const int secondId = sk::AttachAttribute(second, TagDefinition());
    sk::SetInts(secondId, 0, {2});
    const int third = TaggedGroup(part, {2});
    EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, first, 2), second);

    // The second group now carries 3: its old id finds the next carrier, and
    // since that lookup indexed the groups again, its new id finds it.
    sk::SetInts(secondId, 0, {3});
    EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, first, 2), third);
    EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, first, 3), second);
    EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, first, 1), first);

    // A deleted group reads no id: it is no longer found by its old one.
    sk::DeleteEntity(third);
    EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, first, 2), 0);
    ExpectKernelBalanced();
}

TEST_F(GroupLookupTest, IdsTheKernelCouldNotReadAreReadAgain) {
    const int part = sk::CreatePart();
    const int annotation = TaggedGroup(part, {1});
    const int early = TaggedGroup(part, {5});
    TaggedGroup(part, {5});
    const int later = TaggedGroup(part, {6});

    // While the index is built, the reads of the first two ids fail.
    sk::InjectError(sk::Fn::ATTRIB_ask_ints, 7, 0, 2);
    EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, annotation, 6), later);
    EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, annotation, 5), early) << "the first carrier";
    EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, annotation, 1), annotation);
    EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, annotation, -1), 0);

    // Without the definition no id can be read: every group reads as -1,
    // until the definition is there again.
    ktwi::OnKernelSessionEnd();
    sk::InjectFindError("KTWATTRIB_TAG", 7);
    EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, annotation, 5), 0);
    sk::ClearFaults();
    EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, annotation, 5), early);
    ExpectKernelBalanced();
}

// An id list handed back with an error status is no id: the group is not
// found by it, and the list is released.
TEST_F(GroupLookupTest, IdHandedBackWithAnErrorIsNotTaken) {
    const int part = sk::CreatePart();
    const int annotation = TaggedGroup(part, {1});
    const int carrier = TaggedGroup(part, {5});
    sk::InjectListReadStatus(7);
    EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, annotation, 5), 0);
    ExpectKernelBalanced();
    sk::InjectListReadStatus(0);
    EXPECT_EQ(FindGroupByTag(GroupCache::kDatum, annotation, 5), carrier) << "read again";
    ExpectKernelBalanced();
}

}  // namespace
