// Reading, writing, positioning and closing open files by stream number.
#include "service/file_transfer.h"

#include <climits>
#include <cstring>

#include "exports/ps_service.h"
#include "platform/os_calls.h"
#include "service/file_commit.h"
#include "service/status_codes.h"

namespace ktwi {

namespace {

using platform::gOsCalls;

// Every byte of the shared text buffer past the line read last is non-zero:
// the buffer starts out filled with line feeds, and each read puts them back
// where it left zero bytes. So the zero that ends a line read by fgets is the
// last zero in the buffer, also when the line holds zero bytes of its own.
constexpr char kFiller = '\n';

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
        return kStatusReadError;
    }
    return gOsCalls.atEnd(stream) != 0 ? kStatusEndOfFile : kStatusReadError;
}

int GrowTextBuffer(std::uint64_t size) {
    if (gSession.textCapacity >= size && gSession.textBuffer != nullptr) {
        return kStatusOk;
    }
    ReleaseTextBuffer();
    // Sizes come from an int plus 1: they always fit the allocator's size.
    gSession.textBuffer = static_cast<char*>(gOsCalls.heapAlloc(static_cast<std::size_t>(size)));
    if (gSession.textBuffer == nullptr) {
        return kStatusBadCall;
    }
    std::memset(gSession.textBuffer, kFiller, static_cast<std::size_t>(size));
    gSession.textCapacity = size;
    return kStatusOk;
}

void ReleaseTextBuffer() {
    gOsCalls.heapFree(gSession.textBuffer);
    gSession.textBuffer = nullptr;
    gSession.textCapacity = 0;
}

int ReadTextLine(std::FILE* stream, int maxLength, char* out, std::size_t* length) {
    *length = 0;
    if (GrowTextBuffer(static_cast<std::uint64_t>(maxLength) + 1) != kStatusOk) {
        return kStatusBadCall;
    }
    char* line = gSession.textBuffer;
    const int size = maxLength < INT_MAX ? maxLength + 1 : INT_MAX;
    if (gOsCalls.readLine(line, size, stream) == nullptr) {
        // After an error the buffer's bytes are indeterminate.
        std::memset(line, kFiller, static_cast<std::size_t>(size));
        return NothingRead(stream);
    }
    std::size_t n = std::strlen(line);
    if (n + 1 == static_cast<std::size_t>(size) || (n > 0 && line[n - 1] == '\n')) {
        // The whole room, or a line feed: no zero byte inside.
        if (out != nullptr) {
            std::memcpy(out, line, n);
        }
        line[n] = kFiller;
    } else {
        // fgets stopped at the end of the file, or the line holds a zero
        // byte: its end is the last zero in the buffer.
        n = static_cast<std::size_t>(size) - 1;
        while (line[n] != '\0') {
            --n;
        }
        if (out != nullptr) {
            std::memcpy(out, line, n);
        }
        for (std::size_t i = 0; i <= n; ++i) {
            if (line[i] == '\0') {
                line[i] = kFiller;
            }
        }
    }
    *length = n;
    return kStatusOk;
}

}  // namespace ktwi

using namespace ktwi;

void FFREAD(const int* guise, const int* stream, const int* maxLength, char* buffer, int* count,
            int* status) {
    *status = kStatusBadCall;
    *count = 0;
    OpenFileRecord* record = SessionFile(stream);
    const int max = *maxLength;
    if (record == nullptr || record->guise != *guise || record->accessMode == kAccessWrite ||
        max < 0 || buffer == nullptr) {
        return;
    }
    if (max == 0) {
        *status = kStatusOk;
        return;
    }
    std::FILE* file = record->stream;
    // Only the rollback stream is both written and read; after a write it is
    // positioned before a read, as the C library requires.
    if (record->lastTransfer == Transfer::kWrite && gOsCalls.seek(file, 0, SEEK_CUR) != 0) {
        *status = kStatusReadError;
        return;
    }
    record->lastTransfer = Transfer::kRead;
    std::size_t n = 0;
    if (record->format != kFormatText) {
        n = gOsCalls.read(buffer, 1, static_cast<std::size_t>(max), file);
        if (n == 0) {
            *status = NothingRead(file);
            return;
        }
        record->position += static_cast<std::int64_t>(n);
    } else if (max == 1) {
        const int c = gOsCalls.readChar(file);
        if (c == EOF) {
            *status = NothingRead(file);
            return;
        }
        buffer[0] = static_cast<char>(c);
        n = 1;
    } else {
        const int read = ReadTextLine(file, max, buffer, &n);
        if (read != kStatusOk) {
            *status = read;
            return;
        }
    }
    *count = static_cast<int>(n);
    *status = kStatusOk;
}

void FFWRIT(const int* guise, const int* stream, const int* length, const char* data, int* status) {
    *status = kStatusBadCall;
    OpenFileRecord* record = SessionFile(stream);
    const int n = *length;
    if (record == nullptr || record->guise != *guise || record->accessMode == kAccessRead ||
        n < 0 || (data == nullptr && n > 0)) {
        return;
    }
    *status = kStatusWriteFailed;
    // Once a write has failed the data is not whole: later writes do not
    // pretend otherwise.
    if (record->writeFailed) {
        return;
    }
    // The rollback file stays within the positions FFTELL can report.
    if (record->accessMode == kAccessRollback &&
        record->position + static_cast<std::int64_t>(n) > INT_MAX) {
        return;
    }
    std::FILE* file = record->stream;
    if (record->lastTransfer == Transfer::kRead && gOsCalls.seek(file, 0, SEEK_CUR) != 0) {
        record->writeFailed = true;
        return;
    }
    record->lastTransfer = Transfer::kWrite;
    // Text and binary alike: the bytes as given, zero bytes included; a text
    // stream translates line ends where the platform does.
    if (n > 0 &&
        gOsCalls.write(data, 1, static_cast<std::size_t>(n), file) != static_cast<std::size_t>(n)) {
        record->writeFailed = true;
        return;
    }
    record->position += n;
    // Journals and debug reports reach the file at every call. A flush that
    // fails means the data did not.
    if ((*guise == kGuiseJournal || *guise == kGuiseDebugReport) && gOsCalls.flush(file) != 0) {
        record->writeFailed = true;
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
        record->position = *position;
        record->lastTransfer = Transfer::kNone;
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
    if (offset < 0 || offset > INT_MAX) {
        *position = -1;
        return;
    }
    *position = static_cast<int>(offset);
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
    const bool deleteFile = record->accessMode == kAccessRollback ||
                            (record->accessMode == kAccessWrite && *action == 2);
    *status = CloseFile(record, deleteFile);
}
