// Annotation cross-references: annotations refer to one another by the id
// stored in a group's KTWATTRIB_TAG attribute; the lookup turns an id back
// into the group, over a cached list of the part's groups.
#ifndef KTWI_ATTRIBUTES_GROUP_LOOKUP_H
#define KTWI_ATTRIBUTES_GROUP_LOOKUP_H

#include "attributes/pk_kernel.h"

namespace ktwi {

// The two independent caches.
enum class GroupCache {
    kDatum,      // datum references, their modified datums and those datums' zone modifiers
    kTolerance,  // geometric tolerances: rows and zone modifiers
};

// The first group of the annotation's part whose id equals `id`, or 0 when
// none does. The cache holds the groups of one part, as they were when it was
// filled; it is refilled when an annotation of another part is looked up, and
// emptied when the kernel session ends. Throws std::bad_alloc when the cache
// cannot grow.
PK_GROUP_t FindGroupByTag(GroupCache cache, PK_ENTITY_t annotation, int id);

// Empties both caches.
void ResetGroupCaches() noexcept;

}  // namespace ktwi

#endif  // KTWI_ATTRIBUTES_GROUP_LOOKUP_H
