// What the attribute layer does when the kernel session ends.
#ifndef KTWI_ATTRIBUTES_SESSION_HOOKS_H
#define KTWI_ATTRIBUTES_SESSION_HOOKS_H

namespace ktwi {

// Called by the FSTOP that ends the kernel session (start count back to 0):
// tags of a finished session mean nothing in the next one, so every cache of
// kernel tags is emptied. Never throws.
void OnKernelSessionEnd() noexcept;

}  // namespace ktwi

#endif  // KTWI_ATTRIBUTES_SESSION_HOOKS_H
