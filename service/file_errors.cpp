// The reasons of failed service calls, composed into the session's state.
#include "service/file_errors.h"

#include <algorithm>
#include <cstring>

#include "platform/native_names.h"

namespace ktwi {

const char kReasonNotRegular[] = "not a regular file";
const char kReasonOtherWriter[] = "another writer has the file";
const char kReasonHeaderText[] = "header text that a reader would not skip exactly";
const char kReasonInvalidUtf16[] = "not a valid UTF-16 name";
const char kReasonStagingName[] = "a name of the form of the library's staging files";
const char kReasonUnfinishedSave[] = "not closed before the session ended: not saved";

namespace {

// Appends `text` to the `length` bytes of `out`, within kFileErrorCapacity.
void Append(char* out, std::size_t& length, const char* text) {
    const std::size_t n =
        std::min(std::strlen(text), static_cast<std::size_t>(kFileErrorCapacity) - 1 - length);
    std::memcpy(out + length, text, n);
    length += n;
    out[length] = '\0';
}

// Composes "CALL 'subject': reason" into the pending text; the subject's
// name is cut to what leaves the reason room.
void Compose(const char* reason) {
    FileErrorState& state = gSession.fileError;
    char* out = state.pending;
    std::size_t length = 0;
    out[0] = '\0';
    Append(out, length, state.call);
    if (state.subject != nullptr || state.nativeSubject != nullptr) {
        // Room for the call, " '", "...", "': ", the reason and the zero.
        const std::size_t reserved = std::strlen(reason) + 10;
        const std::size_t room = static_cast<std::size_t>(kFileErrorCapacity) - length;
        const std::size_t capacity = room > reserved ? room - reserved : 1;
        char name[kFileErrorCapacity];
        bool whole = true;
        if (state.nativeSubject != nullptr) {
            whole = platform::NativeNameToUtf8(state.nativeSubject, name, capacity);
        } else {
            // Names built from keys are printable ASCII.
            const std::size_t n = std::strlen(state.subject);
            whole = n < capacity;
            const std::size_t kept = whole ? n : capacity - 1;
            std::memcpy(name, state.subject, kept);
            name[kept] = '\0';
        }
        Append(out, length, " '");
        Append(out, length, name);
        Append(out, length, whole ? "'" : "...'");
    }
    Append(out, length, ": ");
    Append(out, length, reason);
    state.noted = true;
}

}  // namespace

void FileCall::EndFailedCall() {
    FileErrorState& state = gSession.fileError;
    if (state.noted) {
        std::memcpy(state.last, state.pending, std::strlen(state.pending) + 1);
    } else {
        state.last[0] = '\0';
    }
}

void NoteSystemError() {
    NoteReason(platform::LastSystemError());
}

void NoteReason(platform::SystemError reason) {
    if (gSession.fileError.call == nullptr || gSession.fileError.noted || reason.code == 0) {
        return;
    }
    char text[256];
    platform::SystemErrorText(reason, text, sizeof text);
    Compose(text);
}

void NoteReason(const char* text) {
    if (gSession.fileError.call == nullptr || gSession.fileError.noted) {
        return;
    }
    Compose(text);
}

const char* LastFileError() {
    return gSession.fileError.last;
}

}  // namespace ktwi
