// The operating system's reason for the failure of a file or memory service
// call, kept for the application (KTWI_LastFileError, exports/ktwi.h).
//
// Every file and memory service function runs under a FileCall. Code that
// meets a failure notes its reason at once, before any other OS call
// (NoteSystemError, NoteReason), about the subject named last; the first
// reason a call notes counts, so the clean-up after a failure does not hide
// it. When the call reports a failure, its reason becomes the last file error
// (none when it noted none); a call that succeeds changes nothing.
#ifndef KTWI_SERVICE_FILE_ERRORS_H
#define KTWI_SERVICE_FILE_ERRORS_H

#include "platform/os_calls.h"
#include "service/open_file_table.h"
#include "service/session_state.h"

namespace ktwi {

// Reasons of refusals that the library decides where the system has none.
extern const char kReasonNotRegular[];      // a directory is EISDIR; a link, pipe, device...
extern const char kReasonOtherWriter[];     // another writer has the file
extern const char kReasonHeaderText[];      // header text that a reader would not skip exactly
extern const char kReasonInvalidUtf16[];    // a 16-bit name that is not UTF-16
extern const char kReasonStagingName[];     // a name of the form of staging files
extern const char kReasonUnfinishedSave[];  // a save the session ended before its close

// While it lives, the service function `call` runs; when it ends with
// *status other than 0, the reason it noted becomes the last file error.
class FileCall {
  public:
    FileCall(const char* call, const int* status) : status_(status) {
        FileErrorState& state = gSession.fileError;
        state.call = call;
        state.subject = nullptr;
        state.nativeSubject = nullptr;
        state.noted = false;
    }
    ~FileCall() {
        if (*status_ != 0) {
            EndFailedCall();
        }
        gSession.fileError.call = nullptr;
    }
    FileCall(const FileCall&) = delete;
    FileCall& operator=(const FileCall&) = delete;

  private:
    // The reason noted, or none, becomes the last file error.
    static void EndFailedCall();

    const int* status_;
};

// What the reasons noted from now on are about: a name built from a key, a
// name in the platform's own form, or an open file.
inline void NoteSubject(const char* name) {
    gSession.fileError.subject = name;
    gSession.fileError.nativeSubject = nullptr;
}
inline void NoteNativeSubject(const platform::NativeChar* name) {
    gSession.fileError.subject = nullptr;
    gSession.fileError.nativeSubject = name;
}
inline void NoteSubject(const OpenFileRecord* record) {
    gSession.fileError.subject = record->fileName;
    gSession.fileError.nativeSubject = record->name;
}

// The OS call just made failed: its reason (platform::LastSystemError).
void NoteSystemError();

// A reason the library tells: an errno value standing for the call that
// would fail, or a text of its own (the k* texts above).
void NoteReason(platform::SystemError reason);
void NoteReason(const char* text);

// The last failed call's reason ("" for none): "FFOPWR 'p.xmt_txt': No such
// file or directory".
const char* LastFileError();

}  // namespace ktwi

#endif  // KTWI_SERVICE_FILE_ERRORS_H
