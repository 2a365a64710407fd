// Reading, writing, positioning and closing open files by stream number.
#include "service/file_transfer.h"

#include <climits>
#include <cstring>

#include "exports/ps_service.h"
#include "platform/os_calls.h"
#include "service/status_codes.h"

namespace ktwi {

namespace {

using platform::gOsCalls;

bool IsText(const OpenFileRecord* record, bool asText) {
    return asText || record->format == kFormatText;
}

}  // namespace

int NothingRead(std::FILE* stream) {
    if (gOsCalls.hasError(stream) != 0) {
        return kStatusReadError;
    }
    return gOsCalls.atEnd(stream) != 0 ? kStatusEndOfFile : kStatusReadError;
}

namespace {

// Copies data into the shared text buffer, adds the line feed when asked and
// writes it as one string.
int WriteThroughTextBuffer(std::FILE* stream, const char* data, std::size_t length, bool lineFeed) {
    const std::size_t total = length + (lineFeed ? 1 : 0);
    if (GrowTextBuffer(static_cast<std::uint64_t>(total) + 1) != kStatusOk) {
        return kStatusBadCall;
    }
    if (length > 0) {
        std::memcpy(gSession.textBuffer, data, length);
    }
    if (lineFeed) {
        gSession.textBuffer[length] = '\n';
    }
    gSession.textBuffer[total] = '\0';
    return gOsCalls.writeString(gSession.textBuffer, stream) == EOF ? kStatusWriteFailed
                                                                    : kStatusOk;
}

// The record of a stream number that the session knows, or null.
OpenFileRecord* SessionFile(const int* streamNumber) {
    return SessionStarted() ? FindOpenFile(*streamNumber) : nullptr;
}

// The rollback stream for FFSEEK and FFTELL, or null.
OpenFileRecord* RollbackFile(const int* guise, const int* streamNumber) {
    if (!SessionStarted() || *guise != kGuiseRollback) {
        return nullptr;
    }
    OpenFileRecord* record = FindOpenFile(*streamNumber);
    return record != nullptr && record->guise == kGuiseRollback ? record : nullptr;
}

}  // namespace

int GrowTextBuffer(std::uint64_t size) {
    if (gSession.textCapacity >= size && gSession.textBuffer != nullptr) {
        return kStatusOk;
    }
    ReleaseTextBuffer();
    if (size > static_cast<std::uint64_t>(SIZE_MAX)) {
        return kStatusBadCall;
    }
    gSession.textBuffer = static_cast<char*>(gOsCalls.heapAlloc(static_cast<std::size_t>(size)));
    if (gSession.textBuffer == nullptr) {
        return kStatusBadCall;
    }
    gSession.textCapacity = size;
    return kStatusOk;
}

void ReleaseTextBuffer() {
    gOsCalls.heapFree(gSession.textBuffer);
    gSession.textBuffer = nullptr;
    gSession.textCapacity = 0;
}

int ReadPath(OpenFileRecord* record, char* buffer, int maxLength, int* count) {
    *count = 0;
    if (maxLength < 0) {
        return kStatusBadCall;
    }
    if (maxLength == 0) {
        return kStatusOk;
    }
    std::FILE* stream = record->stream;
    if (!IsText(record, false)) {
        const std::size_t n = gOsCalls.read(buffer, 1, static_cast<std::size_t>(maxLength), stream);
        if (n == 0) {
            return NothingRead(stream);
        }
        *count = static_cast<int>(n);
        return kStatusOk;
    }
    if (maxLength == 1) {
        const int c = gOsCalls.readChar(stream);
        if (c == EOF) {
            return NothingRead(stream);
        }
        buffer[0] = static_cast<char>(c);
        *count = 1;
        return kStatusOk;
    }
    if (GrowTextBuffer(static_cast<std::uint64_t>(maxLength) + 1) != kStatusOk) {
        return kStatusBadCall;
    }
    const int lineSize = maxLength < INT_MAX ? maxLength + 1 : INT_MAX;
    if (gOsCalls.readLine(gSession.textBuffer, lineSize, stream) == nullptr) {
        return NothingRead(stream);
    }
    const void* zero = std::memchr(gSession.textBuffer, '\0', static_cast<std::size_t>(lineSize));
    const std::size_t n =
        zero != nullptr
            ? static_cast<std::size_t>(static_cast<const char*>(zero) - gSession.textBuffer)
            : static_cast<std::size_t>(lineSize - 1);
    std::memcpy(buffer, gSession.textBuffer, n);
    *count = static_cast<int>(n);
    return kStatusOk;
}

int WritePath(OpenFileRecord* record, const char* data, int length, bool asText) {
    if (length < 0) {
        return kStatusBadCall;
    }
    std::FILE* stream = record->stream;
    if (!IsText(record, asText)) {
        const std::size_t n = static_cast<std::size_t>(length);
        return gOsCalls.write(data, 1, n, stream) == n ? kStatusOk : kStatusWriteFailed;
    }
    if (length == 1) {
        return gOsCalls.writeChar(static_cast<unsigned char>(data[0]), stream) == EOF
                   ? kStatusWriteFailed
                   : kStatusOk;
    }
    return WriteThroughTextBuffer(stream, data, static_cast<std::size_t>(length), false);
}

int WriteTextLine(OpenFileRecord* record, const char* data, std::size_t length) {
    return WriteThroughTextBuffer(record->stream, data, length, true);
}

}  // namespace ktwi

using namespace ktwi;

void FFREAD(const int* guise, const int* stream, const int* maxLength, char* buffer, int* count,
            int* status) {
    *status = kStatusBadCall;
    *count = 0;
    OpenFileRecord* record = SessionFile(stream);
    if (record == nullptr || record->guise != *guise || buffer == nullptr ||
        (record->accessMode != kAccessRead && record->accessMode != kAccessRollback)) {
        return;
    }
    int n = 0;
    const int result = ReadPath(record, buffer, *maxLength, &n);
    if (result != kStatusOk) {
        *status = result;
        return;
    }
    *count = n;
    *status = kStatusOk;
}

void FFWRIT(const int* guise, const int* stream, const int* length, const char* data, int* status) {
    *status = kStatusBadCall;
    OpenFileRecord* record = SessionFile(stream);
    if (record == nullptr || record->guise != *guise || (data == nullptr && *length != 0) ||
        (record->accessMode != kAccessWrite && record->accessMode != kAccessRollback)) {
        return;
    }
    const int result = WritePath(record, data, *length, false);
    if (result != kStatusOk) {
        *status = result;
        return;
    }
    // Journals and debug reports reach the file at every call. A flush that
    // fails means the data did not.
    if ((*guise == kGuiseJournal || *guise == kGuiseDebugReport) &&
        gOsCalls.flush(record->stream) != 0) {
        *status = kStatusWriteFailed;
        return;
    }
    *status = kStatusOk;
}

void FFSEEK(const int* guise, const int* stream, const int* position, int* status) {
    *status = kStatusBadCall;
    OpenFileRecord* record = RollbackFile(guise, stream);
    if (record == nullptr) {
        return;
    }
    if (gOsCalls.seek(record->stream, static_cast<long>(*position), SEEK_SET) == 0) {
        *status = kStatusOk;
    }
}

void FFTELL(const int* guise, const int* stream, int* position, int* status) {
    *status = kStatusBadCall;
    OpenFileRecord* record = RollbackFile(guise, stream);
    if (record == nullptr) {
        return;
    }
    const long offset = gOsCalls.tell(record->stream);
    *position = offset >= 0 && offset <= INT_MAX ? static_cast<int>(offset) : -1;
    *status = kStatusOk;
}

void FFCLOS(const int* /*guise*/, const int* stream, const int* action, int* status) {
    *status = kStatusBadCall;
    if (!SessionStarted()) {
        return;
    }
    OpenFileRecord* record = FindOpenFile(*stream);
    if (record == nullptr) {
        *status = kStatusCloseFailed;
        return;
    }
    const bool deleteAfter = record->accessMode == kAccessRollback ||
                             (record->accessMode == kAccessWrite && *action == 2);
    char name[kMaxNameLength + 1];
    std::memcpy(name, record->fileName, sizeof name);
    // A wide record's real name goes with the deletion, not with the record.
    unsigned short* wideName = record->wideName;
    record->wideName = nullptr;

    // The record goes whether or not the close succeeds: its number is free
    // again and must not answer for a stale stream.
    if (!CloseAndUnregister(record)) {
        gOsCalls.heapFree(wideName);
        *status = kStatusCloseFailed;
        return;
    }
    int removed = 0;
    if (deleteAfter) {
        removed = wideName != nullptr ? gOsCalls.removeWide(wideName) : gOsCalls.remove(name);
    }
    gOsCalls.heapFree(wideName);
    *status = removed == 0 ? kStatusOk : kStatusCloseFailed;
}
