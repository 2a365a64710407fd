#include "attributes/session_hooks.h"

namespace ktwi {

void OnKernelSessionEnd() noexcept {}

}  // namespace ktwi
