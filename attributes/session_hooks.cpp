/*
 * Forwards the session's end to the group caches, forcing later lookups to refill.
 */
#include "attributes/session_hooks.h"

#include "attributes/group_lookup.h"

namespace ktwi {

void OnKernelSessionEnd() noexcept {
    ResetGroupCaches();
}

}  // namespace ktwi
