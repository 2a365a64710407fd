// Annotation cross-references: annotations refer to one another by the id
// stored in a group's KTWATTRIB_TAG attribute; the lookup turns an id back
// into the group, over a cached, indexed list of the part's groups.
#ifndef KTWI_ATTRIBUTES_GROUP_LOOKUP_H
#define KTWI_ATTRIBUTES_GROUP_LOOKUP_H

#include "kernel/pk_kernel.h"

namespace ktwi {

// The independent caches: one per family that resolves ids, and one for the
// application's own resolutions (KTWI_FindGroupById), so that neither makes
// the other refill when they work on different parts.
enum class GroupCache {
    kDatum,        // datum references, their modified datums and those datums' zone modifiers
    kTolerance,    // geometric tolerances: rows and zone modifiers
    kApplication,  // ids the application resolves itself
};

// The first group of the annotation's part whose id equals `id`, or 0 when
// none does. The cache holds the groups of one part, as they were when it was
// filled, with an index from id to the first group carrying it (each group's
// id is read once per fill); it is refilled when an annotation of another
// part is looked up, and emptied when the kernel session ends. A group found
// through the index is confirmed by reading its id again; when that no longer
// matches, the cached groups are indexed anew and the lookup answered from
// their current ids. Groups created after the fill are not seen. Throws
// std::bad_alloc when the cache cannot grow (the cache is then refilled by
// the next lookup).
PK_GROUP_t FindGroupByTag(GroupCache cache, PK_ENTITY_t annotation, int id);

// Empties every cache.
void ResetGroupCaches() noexcept;

}  // namespace ktwi

#endif  // KTWI_ATTRIBUTES_GROUP_LOOKUP_H
