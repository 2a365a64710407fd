#include "attributes/group_lookup.h"

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "attributes/readers.h"
#include "mibody/mi_body.h"

namespace ktwi {
namespace {

// Position of a group in its list.
using Position = std::uint32_t;

// The groups of one part, with an index from id to the position of the first
// of them, in the kernel's order, that carries the id.
struct GroupList {
    PK_PART_t part = 0;              // the part whose groups the list holds
    std::vector<PK_GROUP_t> groups;  // in the kernel's order
    std::unordered_map<int, Position> firstById;
    // Groups whose id the kernel could not read when they were indexed
    // (indexed as -1, as such a group reads); read again by every lookup
    // until the read succeeds.
    std::vector<Position> unread;
};

GroupList& Cache(GroupCache which) {
    static GroupList caches[3];
    return caches[static_cast<int>(which)];
}

// Reads ids as GetAttTag does: the first element of the group's KTWATTRIB_TAG
// list, -1 for a group without one. Also tells whether the kernel reported an
// error (no definition, or a list it could not hand out), so that the read
// can be tried again.
class IdReader {
  public:
    IdReader() { EnsureAttDef(RowNamed(kMiBodyDefinitions, "KTWATTRIB_TAG"), handle_); }

    // False when the kernel reported an error; `id` is then what GetAttTag
    // would have left.
    bool Read(PK_GROUP_t group, int& id) const {
        id = -1;
        if (!handle_) {
            return false;
        }
        const PK_ATTRIB_t attrib = FirstAttribute(handle_, group);
        if (attrib == 0) {
            return true;  // no id attribute (or no such entity)
        }
        // Only a read that succeeded gives an id; a list handed back with an
        // error is released unread.
        KernelArray<int> values;
        if (!ReadList(attrib, 0, values)) {
            return false;
        }
        if (values.Contains(0)) {
            id = values.data[0];
        }
        return true;
    }

  private:
    AttDefHandle handle_;
};

struct Index {
    std::unordered_map<int, Position> firstById;
    std::vector<Position> unread;
};

// One id read per group; an id held by several groups keeps the first.
Index IndexOf(const std::vector<PK_GROUP_t>& groups, const IdReader& reader) {
    Index index;
    index.firstById.reserve(groups.size());
    for (Position at = 0; at < groups.size(); ++at) {
        int id = -1;
        if (!reader.Read(groups[at], id)) {
            index.unread.push_back(at);
        }
        index.firstById.emplace(id, at);
    }
    return index;
}

void SetIndex(GroupList& list, Index index) noexcept {
    list.firstById = std::move(index.firstById);
    list.unread = std::move(index.unread);
}

// Fills the list with the part's groups and their index. The list is left
// empty when the part yields none, and also when an exception passes, so
// that the next lookup fills it again.
void Fill(GroupList& list, PK_PART_t part, const IdReader& reader) {
    list.part = 0;
    list.groups.clear();
    SetIndex(list, Index{});
    std::vector<PK_GROUP_t> groups;
    {
        KernelArray<PK_GROUP_t> kernelGroups;
        PK_PART_ask_groups(part, &kernelGroups.count, &kernelGroups.data);
        if (kernelGroups.data == nullptr || kernelGroups.count <= 0) {
            return;
        }
        groups.assign(kernelGroups.data, kernelGroups.data + kernelGroups.count);
    }
    Index index = IndexOf(groups, reader);
    list.groups = std::move(groups);
    SetIndex(list, std::move(index));
    list.part = part;
}

// Reads again the ids the kernel could not read before; a group that now
// reads takes its id's entry when it comes first in the list.
void ReadUnread(GroupList& list, const IdReader& reader) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < list.unread.size(); ++i) {
        const Position at = list.unread[i];
        int id = -1;
        if (!reader.Read(list.groups[at], id)) {
            list.unread[kept++] = at;
            continue;
        }
        const auto entry = list.firstById.emplace(id, at);
        if (!entry.second && entry.first->second > at) {
            entry.first->second = at;
        }
    }
    list.unread.resize(kept);
}

// The indexed group for the id, or 0.
PK_GROUP_t Indexed(const GroupList& list, int id) {
    const auto found = list.firstById.find(id);
    return found == list.firstById.end() ? 0 : list.groups[found->second];
}

}  // namespace

PK_GROUP_t FindGroupByTag(GroupCache which, PK_ENTITY_t annotation, int id) {
    GroupList& list = Cache(which);
    PK_PART_t part = 0;
    PK_GROUP_ask_part(annotation, &part);
    if (part == 0) {
        return 0;  // not a group of a part: nothing to search
    }
    const IdReader reader;
    if (list.groups.empty() || list.part != part) {
        Fill(list, part, reader);
    }
    if (!list.unread.empty()) {
        ReadUnread(list, reader);
    }
    const PK_GROUP_t group = Indexed(list, id);
    int now = -1;
    if (group == 0 || (reader.Read(group, now) && now == id)) {
        return group;
    }
    // The group's id has changed since it was indexed: index the cached
    // groups again and answer from their ids as they are now.
    SetIndex(list, IndexOf(list.groups, reader));
    return Indexed(list, id);
}

void ResetGroupCaches() noexcept {
    for (GroupCache which :
         {GroupCache::kDatum, GroupCache::kTolerance, GroupCache::kApplication}) {
        GroupList& list = Cache(which);
        list.part = 0;
        std::vector<PK_GROUP_t>().swap(list.groups);
        std::unordered_map<int, Position>().swap(list.firstById);
        std::vector<Position>().swap(list.unread);
    }
}

}  // namespace ktwi
