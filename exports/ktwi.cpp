/*
 * Plain C entry points over the library; only the group lookup adds logic, turning exhausted
 * memory and a missing group into return codes.
 */
#include "exports/ktwi.h"

#include <new>

#include "attributes/group_lookup.h"
#include "exports/ktwi_version.h"
#include "service/file_errors.h"
#include "service/status_codes.h"

const char* KTWI_Version(void) {
    return KTWI_VERSION_STRING;
}

const char* KTWI_StatusText(int status) {
    return ktwi::StatusText(status);
}

const char* KTWI_LastFileError(void) {
    return ktwi::LastFileError();
}

int KTWI_FindGroupById(int entity, int id) {
    try {
        const PK_GROUP_t group = ktwi::FindGroupByTag(ktwi::GroupCache::kApplication, entity, id);
        if (group != 0) {
            return group;
        }
    } catch (const std::bad_alloc&) {
        return -2;
    }
    // Not found: tell an entity that names no part from an id no group carries.
    PK_PART_t part = 0;
    // The status is ignored: part starts at 0, so a call that leaves it unset ends in -1.
    PK_GROUP_ask_part(entity, &part);
    return part == 0 ? -1 : 0;
}
