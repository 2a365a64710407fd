#include "attributes/group_lookup.h"

#include <vector>

#include "attributes/readers.h"
#include "exports/ps_mi_attributes.h"

namespace ktwi {
namespace {

struct GroupList {
    PK_PART_t part = 0;              // the part whose groups the list holds
    std::vector<PK_GROUP_t> groups;  // in the kernel's order
};

GroupList& Cache(GroupCache which) {
    static GroupList datumGroups;
    static GroupList toleranceGroups;
    return which == GroupCache::kDatum ? datumGroups : toleranceGroups;
}

void Fill(GroupList& list, PK_PART_t part) {
    list.groups.clear();
    list.part = 0;
    KernelArray<PK_GROUP_t> groups;
    PK_PART_ask_groups(part, &groups.count, &groups.data);
    if (groups.data == nullptr)
        return;
    list.groups.assign(groups.data, groups.data + (groups.count > 0 ? groups.count : 0));
    if (!list.groups.empty())
        list.part = part;
}

}  // namespace

PK_GROUP_t FindGroupByTag(GroupCache which, PK_ENTITY_t annotation, int id) {
    GroupList& list = Cache(which);
    PK_PART_t part = 0;
    PK_GROUP_ask_part(annotation, &part);
    if (part == 0)
        return 0;  // not a group of a part: nothing to search
    if (list.groups.empty() || list.part != part)
        Fill(list, part);
    for (PK_GROUP_t group : list.groups) {
        int tag = -1;
        Ps_MiAttributes::GetAttTag(group, tag);
        if (tag == id)
            return group;
    }
    return 0;
}

void ResetGroupCaches() noexcept {
    for (GroupCache which : {GroupCache::kDatum, GroupCache::kTolerance}) {
        GroupList& list = Cache(which);
        list.part = 0;
        std::vector<PK_GROUP_t>().swap(list.groups);
    }
}

}  // namespace ktwi
