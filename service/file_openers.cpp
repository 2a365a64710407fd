// The five ways the kernel opens a file: by narrow key for reading or
// writing, the rollback file, and by wide name for reading or writing.
#include <cstring>

#include "exports/ps_service.h"
#include "platform/os_calls.h"
#include "service/file_commit.h"
#include "service/file_header.h"
#include "service/file_transfer.h"
#include "service/open_file_table.h"
#include "service/status_codes.h"

namespace ktwi {

namespace {

using platform::gOsCalls;
using platform::kDirSeparator;

// Room for a name of 1024 characters with the longest extension and suffix.
constexpr std::size_t kWorkingNameCapacity = kMaxNameLength + 32;

constexpr char kRollbackFileName[] = "rollback.001";
constexpr char kRollbackKey[] = "rollback";
constexpr char kXmlDeclaration[] = "<?xml version=\"1.0\" ?>";
constexpr char kSchemaDirectoryVariable[] = "P_SCHEMA";

struct NarrowName {
    char key[kMaxNameLength + 1];     // the key text as the kernel gave it
    char name[kWorkingNameCapacity];  // the name being built and tried
    bool shortScheme;                 // naming scheme of the volume holding it
};

char* LastComponent(char* name) {
    return name + platform::LastComponentOffset(name);
}

// The last "." of the last path component, or null.
char* ExtensionDot(char* name) {
    return std::strrchr(LastComponent(name), '.');
}

// Letters of the last component to upper case (short scheme) or lower case.
void ApplyCaseRule(char* name, bool shortScheme) {
    for (char* c = LastComponent(name); *c != '\0'; ++c) {
        if (shortScheme && *c >= 'a' && *c <= 'z') {
            *c = static_cast<char>(*c - 'a' + 'A');
        } else if (!shortScheme && *c >= 'A' && *c <= 'Z') {
            *c = static_cast<char>(*c - 'A' + 'a');
        }
    }
}

// Appends the guise extension and, except for guise 5, the format suffix.
void AppendExtensions(char* name, int guise, int format, bool shortScheme) {
    const char* extension = GuiseExtension(guise, shortScheme);
    const char* suffix = guise == kGuiseTransmitNoWord ? "" : FormatSuffix(format, shortScheme);
    // Names get here with at most 1024 characters (the openers test them
    // first), so the 8 characters at most of extension and suffix fit.
    std::strcat(name, extension);
    std::strcat(name, suffix);
}

// Opens a regular file for reading; a directory or any other kind of file
// is not what the kernel looks for.
std::FILE* OpenRegular(const char* name, const char* mode) {
    if (gOsCalls.kindOf(name) != platform::FileKind::kRegular) {
        return nullptr;
    }
    return gOsCalls.openNarrow(name, mode);
}

// Opens an existing file for reading. Where names are case-sensitive, a name
// that is not found is tried once more as the writer would have cased it;
// `name` then becomes that name.
std::FILE* OpenExisting(char* name, const char* mode, bool shortScheme) {
    std::FILE* stream = OpenRegular(name, mode);
    if (stream != nullptr || !platform::kCaseSensitiveNames) {
        return stream;
    }
    char cased[kWorkingNameCapacity];
    std::memcpy(cased, name, std::strlen(name) + 1);
    ApplyCaseRule(cased, shortScheme);
    if (std::strcmp(cased, name) == 0) {
        return nullptr;
    }
    stream = OpenRegular(cased, mode);
    if (stream != nullptr) {
        std::memcpy(name, cased, std::strlen(cased) + 1);
    }
    return stream;
}

// Checks common to FFOPRD and FFOPWR; builds the key text and the working
// name (with the schema directory for guise 6) and picks the naming scheme.
int StartNarrowOpen(int guise, const char* key, int keyLength, NarrowName* n) {
    if (!SessionStarted()) {
        return kStatusBadCall;
    }
    if (gSession.openCount >= kMaxOpenFiles) {
        return kStatusTooManyFiles;
    }
    if (keyLength < 0 || keyLength > kMaxNameLength) {
        return kStatusBadName;
    }
    int length = 0;
    while (key != nullptr && length < keyLength && key[length] != '\0') {
        ++length;
    }
    if (length > 0) {
        std::memcpy(n->key, key, static_cast<std::size_t>(length));
    }
    n->key[length] = '\0';
    std::memcpy(n->name, n->key, static_cast<std::size_t>(length) + 1);

    if (guise == kGuiseSchema) {
        if (!IsValidName(n->name)) {
            return kStatusBadName;
        }
        const char* directory = gOsCalls.getEnv(kSchemaDirectoryVariable);
        if (directory != nullptr && directory[0] != '\0' &&
            std::strlen(directory) + 1 + std::strlen(n->name) < kMaxNameLength) {
            char joined[kWorkingNameCapacity];
            const std::size_t d = std::strlen(directory);
            std::memcpy(joined, directory, d);
            joined[d] = kDirSeparator;
            std::memcpy(joined + d + 1, n->name, std::strlen(n->name) + 1);
            std::memcpy(n->name, joined, std::strlen(joined) + 1);
        }
    }
    n->shortScheme = UsesShortNames(n->name);
    return kStatusOk;
}

// Mesh files: the key's extension gives way to the mesh extension and
// format suffix, of the long scheme for an 8-character extension (".xmm_txt")
// and of the short one otherwise. A key whose last component has no "." is
// left to the ordinary search.
void RewriteMeshName(NarrowName* n, int format) {
    const char* dot = ExtensionDot(n->key);
    if (dot == nullptr) {
        return;
    }
    const bool shortScheme = std::strlen(dot) != 8;
    char rewritten[kWorkingNameCapacity];
    const std::size_t stem = static_cast<std::size_t>(dot - n->key);
    std::memcpy(rewritten, n->key, stem);
    rewritten[stem] = '\0';
    AppendExtensions(rewritten, kGuiseMesh, format, shortScheme);
    if (IsValidName(rewritten)) {
        std::memcpy(n->name, rewritten, std::strlen(rewritten) + 1);
    }
}

// Finds and opens the file to read: the working name, then (when its last
// component has no extension) with the extensions of the volume's scheme,
// then with those of the other scheme.
int OpenForReading(NarrowName* n, int guise, int format, std::FILE** stream) {
    const char* mode = format == kFormatBinary ? "rb" : "r";
    *stream = OpenExisting(n->name, mode, n->shortScheme);
    if (*stream != nullptr) {
        return kStatusOk;
    }
    if (ExtensionDot(n->name) != nullptr) {
        return kStatusNotFound;
    }
    AppendExtensions(n->name, guise, format, n->shortScheme);
    if (!IsValidName(n->name)) {
        return kStatusBadName;
    }
    *stream = OpenExisting(n->name, mode, n->shortScheme);
    if (*stream != nullptr) {
        return kStatusOk;
    }
    if (char* dot = ExtensionDot(n->name)) {
        *dot = '\0';
    }
    AppendExtensions(n->name, guise, format, !n->shortScheme);
    if (std::strlen(n->name) > static_cast<std::size_t>(kMaxNameLength)) {
        return kStatusBadName;
    }
    *stream = OpenExisting(n->name, mode, n->shortScheme);
    return *stream != nullptr ? kStatusOk : kStatusNotFound;
}

// Writes what a newly created file begins with, the XML declaration for a
// debug report and the kernel header otherwise, and hands it to the file at
// once, so that a device that is full shows here and not at a later close.
int WriteFileStart(OpenFileRecord* record, const char* headerText, std::size_t headerLength) {
    int status = kStatusOk;
    if (record->guise == kGuiseDebugReport) {
        const std::size_t n = sizeof kXmlDeclaration - 1;
        status = gOsCalls.write(kXmlDeclaration, 1, n, record->stream) == n ? kStatusOk
                                                                            : kStatusWriteFailed;
    } else {
        status = WriteHeader(record, headerText, headerLength);
    }
    if (status == kStatusOk && gOsCalls.flush(record->stream) != 0) {
        status = kStatusWriteFailed;
    }
    return status;
}

// A file whose header cannot be written or skipped is closed and forgotten,
// so that it does not hold one of the 32 places; a file being written goes
// with it, leaving the disk as it was.
int Abandon(OpenFileRecord* record, int status) {
    CloseFile(record, record->accessMode == kAccessWrite);
    return status;
}

}  // namespace

}  // namespace ktwi

using namespace ktwi;

void FFOPRD(const int* guise, const int* format, const char* key, const int* keyLength,
            const int* headerFlag, int* stream, int* status) {
    *stream = -1;
    NarrowName n;
    *status = StartNarrowOpen(*guise, key, *keyLength, &n);
    if (*status != kStatusOk) {
        return;
    }
    if (!IsValidName(n.name)) {
        *status = kStatusBadName;
        return;
    }
    if (*guise == kGuiseMesh) {
        RewriteMeshName(&n, *format);
    }
    std::FILE* file = nullptr;
    *status = OpenForReading(&n, *guise, *format, &file);
    if (*status != kStatusOk) {
        return;
    }
    OpenFileRecord* record = nullptr;
    *status = RegisterFile(file, *guise, *format, kAccessRead, n.name, n.key, &record);
    if (*status != kStatusOk) {
        return;
    }
    if (*headerFlag == 1) {
        const int skipped = SkipHeader(record);
        if (skipped != kStatusOk) {
            *status = Abandon(record, skipped);
            return;
        }
    }
    *stream = record->streamNumber;
}

void FFOPWR(const int* guise, const int* format, const char* key, const int* keyLength,
            const char* headerText, const int* headerLength, int* stream, int* status) {
    *stream = -1;
    NarrowName n;
    *status = StartNarrowOpen(*guise, key, *keyLength, &n);
    if (*status != kStatusOk) {
        return;
    }
    ApplyCaseRule(n.name, n.shortScheme);
    if (!IsValidName(n.name)) {
        *status = kStatusBadName;
        return;
    }
    // A name that is a directory, a device or a pipe is not replaced, and a
    // name without a last component names no file.
    if (*LastComponent(n.name) == '\0' || gOsCalls.kindOf(n.name) == platform::FileKind::kOther) {
        *status = kStatusCannotCreate;
        return;
    }
    // A second stream would replace the file the first one writes in place.
    if (!WritesThroughStaging(*guise) && FindInPlaceWriter(n.name, nullptr) != nullptr) {
        *status = kStatusCannotCreate;
        return;
    }
    char staging[kStagingNameCapacity];
    std::FILE* file = CreateStaging(n.name, *format == kFormatBinary ? "wb" : "w", staging);
    if (file == nullptr) {
        *status = kStatusCannotCreate;
        return;
    }
    OpenFileRecord* record = nullptr;
    *status = RegisterFile(file, *guise, *format, kAccessWrite, n.name, n.key, &record);
    if (*status != kStatusOk) {
        RemoveCreated(staging, nullptr);
        return;
    }
    std::memcpy(record->stagingName, staging, sizeof staging);
    const std::size_t length =
        headerText != nullptr && *headerLength > 0 ? static_cast<std::size_t>(*headerLength) : 0;
    int written = WriteFileStart(record, headerText, length);
    if (written == kStatusOk && !WritesThroughStaging(*guise)) {
        written = PlaceFile(record);
    }
    if (written != kStatusOk) {
        *status = Abandon(record, written);
        return;
    }
    *stream = record->streamNumber;
}

void FFOPRB(const int* guise, const int* /*firstSize*/, const int* secondSize, int* grantedSize,
            int* stream, int* status) {
    *status = kStatusBadCall;
    *stream = -1;
    if (!SessionStarted()) {
        return;
    }
    if (gSession.openCount >= kMaxOpenFiles) {
        *status = kStatusTooManyFiles;
        return;
    }
    if (*guise != kGuiseRollback) {
        return;
    }
    // Held while open: the rollback file of another kernel process in the
    // same directory is not truncated, read or removed; that process is
    // refused instead.
    std::FILE* file = nullptr;
    if (gOsCalls.openHeld(kRollbackFileName, &file) != platform::HoldResult::kHeld) {
        *status = kStatusTooManyFiles;
        return;
    }
    OpenFileRecord* record = nullptr;
    *status = RegisterFile(file, kGuiseRollback, kFormatBinary, kAccessRollback, kRollbackFileName,
                           kRollbackKey, &record);
    if (*status != kStatusOk) {
        RemoveCreated(kRollbackFileName, nullptr);
        return;
    }
    *grantedSize = *secondSize;
    *stream = record->streamNumber;
}

namespace {

using platform::NameFailure;
using platform::NativeChar;

// The native form of a wide name; null with the opener's status when there
// is none: kStatusTooManyFiles with no memory (the openers' status for a
// record that cannot be allocated), `invalid` for a name that is not valid
// UTF-16.
NativeChar* WideOpenerName(const unsigned short* name, int invalid, int* status) {
    NameFailure failure = NameFailure::kNone;
    NativeChar* native = platform::NativeName(name, &failure);
    *status = failure == NameFailure::kNoMemory ? kStatusTooManyFiles : invalid;
    return native;
}

}  // namespace

int UCOPRD(int guise, int format, const unsigned short* name, unsigned char headerFlag,
           int* stream) {
    *stream = -1;
    if (gSession.openCount >= kMaxOpenFiles) {
        return kStatusTooManyFiles;
    }
    int status = kStatusOk;
    NativeChar* native = WideOpenerName(name, kStatusNotFound, &status);
    if (native == nullptr) {
        return status;
    }
    std::FILE* file = nullptr;
    if (gOsCalls.kindOfNative(native) == platform::FileKind::kRegular) {
        file = gOsCalls.openNative(native, format == kFormatBinary ? "rb" : "r");
    }
    if (file == nullptr) {
        gOsCalls.heapFree(native);
        return kStatusNotFound;
    }
    OpenFileRecord* record = nullptr;
    status = RegisterWideFile(file, guise, format, kAccessRead, native, &record);
    if (status != kStatusOk) {
        gOsCalls.heapFree(native);
        return status;
    }
    if (headerFlag == 1) {
        const int skipped = SkipHeader(record);
        if (skipped != kStatusOk) {
            return Abandon(record, skipped);
        }
    }
    *stream = record->streamNumber;
    return kStatusOk;
}

int UCOPWR(int guise, int format, const unsigned short* name, const char* headerText, int* stream) {
    *stream = -1;
    if (gSession.openCount >= kMaxOpenFiles) {
        return kStatusTooManyFiles;
    }
    int status = kStatusOk;
    NativeChar* native = WideOpenerName(name, kStatusTooManyFiles, &status);
    if (native == nullptr) {
        return status;
    }
    // A name that is a directory, a device or a pipe is not replaced, the
    // empty name names no file, and a file written in place by another
    // stream is not replaced either.
    NativeChar* staging = nullptr;
    std::FILE* file = nullptr;
    if (native[0] == 0 || gOsCalls.kindOfNative(native) == platform::FileKind::kOther ||
        (!WritesThroughStaging(guise) && FindInPlaceWriter(nullptr, native) != nullptr) ||
        (file = CreateNativeStaging(native, &staging)) == nullptr) {
        gOsCalls.heapFree(native);
        return kStatusTooManyFiles;
    }
    OpenFileRecord* record = nullptr;
    status = RegisterWideFile(file, guise, format, kAccessWrite, native, &record);
    if (status != kStatusOk) {
        RemoveCreated(nullptr, staging);
        gOsCalls.heapFree(staging);
        gOsCalls.heapFree(native);
        return status;
    }
    record->nativeStagingName = staging;
    const std::size_t length = headerText != nullptr ? std::strlen(headerText) : 0;
    int written = WriteFileStart(record, headerText, length);
    if (written == kStatusOk && !WritesThroughStaging(guise)) {
        written = PlaceFile(record);
    }
    if (written != kStatusOk) {
        return Abandon(record, written == kStatusCannotCreate ? kStatusTooManyFiles : written);
    }
    *stream = record->streamNumber;
    return kStatusOk;
}
