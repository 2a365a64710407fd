// The state that the service functions share for the life of the process.
#ifndef KTWI_SERVICE_SESSION_STATE_H
#define KTWI_SERVICE_SESSION_STATE_H

#include <cstdint>

#include "platform/os_calls.h"

namespace ktwi {

constexpr int kMaxOpenFiles = 32;

struct OpenFileRecord;

// Room for the text of a file error: the call, the name (cut to fit) and the
// reason.
constexpr int kFileErrorCapacity = 1400;

// Why the service call running, and the last one that failed, failed
// (service/file_errors.h). Process state like the rest of the session's, and
// kept across sessions: an application asks after the call that failed,
// which may be the FSTOP that ended a session.
struct FileErrorState {
    const char* call;  // the service function running, or null
    // What the call's reason is about: a narrow name, or a name in the
    // platform's own form (taken first), or neither.
    const char* subject;
    const platform::NativeChar* nativeSubject;
    bool noted;                        // the running call has its reason in `pending`
    char pending[kFileErrorCapacity];  // the running call's reason
    char last[kFileErrorCapacity];     // the last failed call's reason; "" for none
};

// One instance, gSession, statically allocated and zero at load.
struct SessionState {
    std::int32_t startCount;           // FSTART adds 1, FSTOP takes 1; started while > 0
    int streamNumbers[kMaxOpenFiles];  // slot n-1 holds n while stream n is in use
    OpenFileRecord* openFiles;         // head of the open-file list, in opening order
    OpenFileRecord* recentFile;        // the record found last by stream number, or null
    int openCount;                     // records in the list, at most 32
    char* textBuffer;                  // shared buffer of every text transfer
    std::uint64_t textCapacity;        // its size in bytes, 0 when there is none
    FileErrorState fileError;
};

extern SessionState gSession;

inline bool SessionStarted() {
    return gSession.startCount > 0;
}

}  // namespace ktwi

#endif  // KTWI_SERVICE_SESSION_STATE_H
