// Every row of the OS call table that touches a file, passed through to the
// platform's own function with a hook called after each call, so that a
// test can stop a process or run another writer at each step of a save.
#ifndef KTWI_TESTS_OS_CALL_HOOKS_H
#define KTWI_TESTS_OS_CALL_HOOKS_H

#include <type_traits>

#include "platform/os_calls.h"

namespace service_test {

// Called after every hooked call with the row's name.
using CallHook = void (*)(const char* row);

inline CallHook& AfterCallHook() {
    static CallHook hook = nullptr;
    return hook;
}

template <typename Fn, Fn ktwi::platform::OsCalls::*Row>
struct HookedRow;

template <typename R, typename... A, R (*ktwi::platform::OsCalls::*Row)(A...)>
struct HookedRow<R (*)(A...), Row> {
    static inline const char* name = "";
    static R Call(A... args) {
        const auto& defaults = ktwi::platform::DefaultOsCalls();
        if constexpr (std::is_void_v<R>) {
            (defaults.*Row)(args...);
            AfterCallHook()(name);
        } else {
            R result = (defaults.*Row)(args...);
            AfterCallHook()(name);
            return result;
        }
    }
};

// Routes every row that touches a file through `hook`. The other rows keep
// what they have.
inline void HookFileCalls(CallHook hook) {
    AfterCallHook() = hook;
    using ktwi::platform::OsCalls;
#define KTWI_HOOK_ROW(row)                                               \
    do {                                                                 \
        using Hooked = HookedRow<decltype(OsCalls::row), &OsCalls::row>; \
        Hooked::name = #row;                                             \
        ktwi::platform::SetOsCall(&OsCalls::row, &Hooked::Call);         \
    } while (false)
    KTWI_HOOK_ROW(open);
    KTWI_HOOK_ROW(write);
    KTWI_HOOK_ROW(flush);
    KTWI_HOOK_ROW(syncToDevice);
    KTWI_HOOK_ROW(close);
    KTWI_HOOK_ROW(examine);
    KTWI_HOOK_ROW(createNew);
    KTWI_HOOK_ROW(holdInPlace);
    KTWI_HOOK_ROW(heldInPlace);
    KTWI_HOOK_ROW(removeUnheld);
    KTWI_HOOK_ROW(duplicateHandle);
    KTWI_HOOK_ROW(closeHandle);
    KTWI_HOOK_ROW(renameFile);
    KTWI_HOOK_ROW(removeFile);
    KTWI_HOOK_ROW(openDirectory);
    KTWI_HOOK_ROW(listDirectory);
    KTWI_HOOK_ROW(syncEntry);
#undef KTWI_HOOK_ROW
}

}  // namespace service_test

#endif  // KTWI_TESTS_OS_CALL_HOOKS_H
