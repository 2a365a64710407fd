// Reading, writing, positioning and closing open files by stream number.
#include "service/file_transfer.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "exports/ps_service.h"
#include "platform/os_calls.h"
#include "service/file_commit.h"
#include "service/file_errors.h"
#include "service/status_codes.h"

namespace ktwi {

namespace {

using platform::gOsCalls;

// The record of a stream number that the session knows, or null.
OpenFileRecord* SessionFile(const int* streamNumber) {
    return SessionStarted() ? FindOpenFile(*streamNumber) : nullptr;
}

// The rollback stream for FFSEEK and FFTELL, or null.
OpenFileRecord* RollbackFile(const int* guise, const int* streamNumber) {
    if (*guise != kGuiseRollback) {
        return nullptr;
    }
    OpenFileRecord* record = SessionFile(streamNumber);
    return record != nullptr && record->guise == kGuiseRollback ? record : nullptr;
}

}  // namespace

int NothingRead(std::FILE* stream) {
    if (gOsCalls.hasError(stream) != 0) {
        NoteSystemError();
        return kStatusReadError;
    }
    return gOsCalls.atEnd(stream) != 0 ? kStatusEndOfFile : kStatusReadError;
}

int GrowTextBuffer(std::uint64_t size) {
    if (gSession.textCapacity >= size) {  // 0 when there is no buffer; size is at least 1
        return kStatusOk;
    }
    ReleaseTextBuffer();
    // Sizes come from an int plus 1: they always fit the allocator's size.
    gSession.textBuffer = static_cast<char*>(gOsCalls.heapAlloc(static_cast<std::size_t>(size)));
    if (gSession.textBuffer == nullptr) {
        NoteReason(platform::ErrnoReason(ENOMEM));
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

int ReadTextLine(std::FILE* stream, int maxLength, std::size_t* length) {
    *length = 0;
    if (GrowTextBuffer(static_cast<std::uint64_t>(maxLength) + 1) != kStatusOk) {
        return kStatusBadCall;
    }
    char* line = gSession.textBuffer;
    const int size = maxLength + 1;
    // The room is filled with non-zero bytes first, so that the zero fgets
    // ends the line with is the last zero in it, also when the line holds
    // zero bytes of its own.
    std::memset(line, '\n', static_cast<std::size_t>(size));
    if (gOsCalls.readLine(line, size, stream) == nullptr) {
        return NothingRead(stream);
    }
    std::size_t n = std::strlen(line);
    if (n + 1 != static_cast<std::size_t>(size) && (n == 0 || line[n - 1] != '\n')) {
        // fgets stopped at the end of the file, or the line holds a zero
        // byte: its end is the last zero in the room.
        n = static_cast<std::size_t>(size) - 1;
        while (line[n] != '\0') {
            --n;
        }
    }
    *length = n;
    return kStatusOk;
}

}  // namespace ktwi

using namespace ktwi;

namespace {

// One line of at most maxLength bytes from a text file, stopping after a line
// feed, through the record's read-ahead: the bytes as they are, zero bytes
// included. The stream is only ever read through it, so no byte is passed
// over. Returns 0 with *count at least 1, kStatusEndOfFile, kStatusReadError,
// or kStatusBadCall when there is no memory for the read-ahead.
int ReadTextRecord(OpenFileRecord* record, char* out, int maxLength, int* count) {
    if (record->readAhead == nullptr) {
        record->readAhead = static_cast<char*>(gOsCalls.heapAlloc(kReadAheadSize));
        if (record->readAhead == nullptr) {
            NoteReason(platform::ErrnoReason(ENOMEM));
            return kStatusBadCall;
        }
    }
    const std::size_t max = static_cast<std::size_t>(maxLength);
    std::size_t copied = 0;
    while (copied < max) {
        if (record->readStart == record->readEnd) {
            const std::size_t got =
                gOsCalls.read(record->readAhead, 1, kReadAheadSize, record->stream);
            record->readStart = 0;
            record->readEnd = static_cast<std::uint32_t>(got);
            if (got == 0) {
                if (copied == 0) {
                    return NothingRead(record->stream);
                }
                break;  // the last line, without a line feed
            }
        }
        const char* from = record->readAhead + record->readStart;
        const std::size_t want =
            std::min<std::size_t>(record->readEnd - record->readStart, max - copied);
        const void* lineFeed = std::memchr(from, '\n', want);
        const std::size_t take =
            lineFeed != nullptr
                ? static_cast<std::size_t>(static_cast<const char*>(lineFeed) - from) + 1
                : want;
        std::memcpy(out + copied, from, take);
        copied += take;
        record->readStart += static_cast<std::uint32_t>(take);
        if (lineFeed != nullptr) {
            break;
        }
    }
    *count = static_cast<int>(copied);
    return kStatusOk;
}

// What FFREAD reads once the call has been checked (maxLength at least 1);
// the status, with the count in *count.
int ReadRecord(OpenFileRecord* record, char* buffer, int maxLength, int* count) {
    if (record->format == kFormatText) {
        return ReadTextRecord(record, buffer, maxLength, count);
    }
    const std::size_t n =
        gOsCalls.read(buffer, 1, static_cast<std::size_t>(maxLength), record->stream);
    if (n == 0) {
        return NothingRead(record->stream);
    }
    *count = static_cast<int>(n);
    return kStatusOk;
}

// The rollback stream, written and read through one stream: after a write
// it is positioned before a read, as the C library requires.
int ReadRollback(OpenFileRecord* record, char* buffer, int maxLength, int* count) {
    if (record->lastTransfer == Transfer::kWrite &&
        gOsCalls.seek(record->stream, 0, SEEK_CUR) != 0) {
        NoteSystemError();
        return kStatusReadError;
    }
    record->lastTransfer = Transfer::kRead;
    const int status = ReadRecord(record, buffer, maxLength, count);
    record->position += *count;
    return status;
}

// The OS call just made for a write failed: the file's data is not whole
// from now on, for this reason.
int WriteFailed(OpenFileRecord* record) {
    record->writeError = platform::LastSystemError();
    record->writeFailed = true;
    NoteReason(record->writeError);
    return kStatusWriteFailed;
}

// What FFWRIT writes once the call has been checked.
int WriteRecord(OpenFileRecord* record, int guise, const char* data, int length) {
    // Once a write has failed the data is not whole: later writes do not
    // pretend otherwise.
    if (record->writeFailed) {
        NoteReason(record->writeError);
        return kStatusWriteFailed;
    }
    std::FILE* file = record->stream;
    // Text and binary alike: the bytes as given, zero bytes included; a text
    // stream translates line ends where the platform does.
    const std::size_t n = static_cast<std::size_t>(length);
    if ((n > 0 && gOsCalls.write(data, 1, n, file) != n) ||
        // Journals and debug reports reach the file at every call. A flush
        // that fails means the data did not.
        ((guise == kGuiseJournal || guise == kGuiseDebugReport) && gOsCalls.flush(file) != 0)) {
        return WriteFailed(record);
    }
    return kStatusOk;
}

int WriteRollback(OpenFileRecord* record, const char* data, int length) {
    // The file stays within the positions FFTELL can report.
    if (record->writeFailed) {
        NoteReason(record->writeError);
        return kStatusWriteFailed;
    }
    if (record->position + length > INT_MAX) {
        NoteReason(platform::ErrnoReason(EFBIG));
        return kStatusWriteFailed;
    }
    if (record->lastTransfer == Transfer::kRead &&
        gOsCalls.seek(record->stream, 0, SEEK_CUR) != 0) {
        return WriteFailed(record);
    }
    record->lastTransfer = Transfer::kWrite;
    const int status = WriteRecord(record, kGuiseRollback, data, length);
    if (status == kStatusOk) {
        record->position += length;
    }
    return status;
}

}  // namespace

void FFREAD(const int* guise, const int* stream, const int* maxLength, char* buffer, int* count,
            int* status) {
    const FileCall call("FFREAD", status);
    OpenFileRecord* record = SessionFile(stream);
    const int max = *maxLength;
    if (record == nullptr || record->guise != *guise || record->accessMode == kAccessWrite ||
        max < 0 || buffer == nullptr) {
        *count = 0;
        *status = kStatusBadCall;
        return;
    }
    NoteSubject(record);
    // The common case first: bytes from a file opened for reading.
    if (record->accessMode == kAccessRead && record->format != kFormatText && max > 0) {
        std::FILE* file = record->stream;
        const std::size_t n = gOsCalls.read(buffer, 1, static_cast<std::size_t>(max), file);
        *count = static_cast<int>(n);
        *status = n != 0 ? kStatusOk : NothingRead(file);
        return;
    }
    int n = 0;
    int result = kStatusOk;
    if (max == 0) {
        result = kStatusOk;
    } else if (record->accessMode == kAccessRollback) {
        result = ReadRollback(record, buffer, max, &n);
    } else {
        result = ReadRecord(record, buffer, max, &n);
    }
    *count = n;
    *status = result;
}

void FFWRIT(const int* guise, const int* stream, const int* length, const char* data, int* status) {
    *status = kStatusBadCall;
    const FileCall call("FFWRIT", status);
    OpenFileRecord* record = SessionFile(stream);
    const int n = *length;
    if (record != nullptr && record->guise == *guise && record->accessMode != kAccessRead &&
        n >= 0 && (data != nullptr || n == 0)) {
        NoteSubject(record);
        *status = record->accessMode == kAccessRollback ? WriteRollback(record, data, n)
                                                        : WriteRecord(record, *guise, data, n);
    }
}

void FFSEEK(const int* guise, const int* stream, const int* position, int* status) {
    *status = kStatusBadCall;
    const FileCall call("FFSEEK", status);
    OpenFileRecord* record = RollbackFile(guise, stream);
    if (record == nullptr) {
        return;
    }
    if (gOsCalls.seek(record->stream, static_cast<long>(*position), SEEK_SET) == 0) {
        record->position = *position;
        record->lastTransfer = Transfer::kNone;
        *status = kStatusOk;
    } else {
        NoteSubject(record);
        NoteSystemError();
    }
}

void FFTELL(const int* guise, const int* stream, int* position, int* status) {
    *status = kStatusBadCall;
    const FileCall call("FFTELL", status);
    OpenFileRecord* record = RollbackFile(guise, stream);
    if (record == nullptr) {
        return;
    }
    const long offset = gOsCalls.tell(record->stream);
    if (offset < 0 || offset > INT_MAX) {
        *position = -1;
        return;
    }
    *position = static_cast<int>(offset);
    *status = kStatusOk;
}

void FFCLOS(const int* /*guise*/, const int* stream, const int* action, int* status) {
    *status = kStatusBadCall;
    const FileCall call("FFCLOS", status);
    if (!SessionStarted()) {
        return;
    }
    OpenFileRecord* record = FindOpenFile(*stream);
    if (record == nullptr) {
        *status = kStatusCloseFailed;
        return;
    }
    NoteSubject(record);
    const bool deleteFile = record->accessMode == kAccessRollback ||
                            (record->accessMode == kAccessWrite && *action == 2);
    *status = CloseFile(record, deleteFile);
}
