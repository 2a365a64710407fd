// The five ways the kernel opens a file: by narrow key for reading or
// writing, the rollback file, and by wide name for reading or writing.
//
// The key rules (schema directory, search over extensions, case rule, mesh
// names) work on narrow names. The name they arrive at becomes the
// platform's own form once, as a 16-bit name does; from there both kinds of
// name take one path for reading and one for writing.
#include <cerrno>
#include <cstring>

#include "exports/ps_service.h"
#include "platform/native_names.h"
#include "platform/os_calls.h"
#include "platform/volume.h"
#include "service/file_commit.h"
#include "service/file_errors.h"
#include "service/file_header.h"
#include "service/file_transfer.h"
#include "service/open_file_table.h"
#include "service/staging_files.h"
#include "service/status_codes.h"

namespace ktwi {

namespace {

using platform::FileKind;
using platform::gOsCalls;
using platform::kDirSeparator;
using platform::NameState;
using platform::NativeChar;

// Room for a name of 1024 characters with the longest extension and suffix.
constexpr std::size_t kWorkingNameCapacity = kMaxNameLength + 32;

constexpr char kRollbackFileName[] = "rollback.001";
constexpr char kRollbackKey[] = "rollback";
constexpr char kXmlDeclaration[] = "<?xml version=\"1.0\" ?>";
constexpr char kSchemaDirectoryVariable[] = "P_SCHEMA";

struct NarrowName {
    char key[kMaxNameLength + 1];     // the key text as the kernel gave it
    char name[kWorkingNameCapacity];  // the name being built and tried
    VolumeNames volume;               // what the volume holding it tells of names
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

// Notes why a name that leads to something that is not a regular file is not
// opened.
void NoteNotRegular(const NameState& state) {
    if (state.kind == FileKind::kDirectory) {
        NoteReason(platform::ErrnoReason(EISDIR));
    } else {
        NoteReason(kReasonNotRegular);
    }
}

// Opens a regular file for reading (also through a symbolic link); a
// directory or any other kind of file is not what the kernel looks for. The
// reason a name that leads to something is not opened is noted about it; a
// name that leads to nothing is left to the caller.
std::FILE* OpenRegular(const NativeChar* name, const char* mode) {
    NameState state;
    gOsCalls.examine(name, &state);
    if (state.kind == FileKind::kNone) {
        const platform::SystemError why = platform::LastSystemError();
        if (!platform::IsNotFound(why)) {
            NoteNativeSubject(name);
            NoteReason(why);
        }
        return nullptr;
    }
    if (state.kind != FileKind::kRegular) {
        NoteNativeSubject(name);
        NoteNotRegular(state);
        return nullptr;
    }
    std::FILE* stream = gOsCalls.open(name, mode);
    if (stream == nullptr) {
        NoteNativeSubject(name);
        NoteSystemError();
    }
    return stream;
}

// The same for a name built from a key.
std::FILE* OpenRegularKeyName(const char* name, const char* mode) {
    NativeChar native[kWorkingNameCapacity];
    return platform::ToNativeKeyName(name, native, kWorkingNameCapacity) ? OpenRegular(native, mode)
                                                                         : nullptr;
}

// Opens an existing file for reading. Where names are case-sensitive, a name
// that is not found is tried once more as the writer would have cased it;
// `name` then becomes that name.
std::FILE* OpenExisting(char* name, const char* mode, bool shortScheme) {
    std::FILE* stream = OpenRegularKeyName(name, mode);
    if (stream != nullptr || !platform::kCaseSensitiveNames) {
        return stream;
    }
    char cased[kWorkingNameCapacity];
    std::memcpy(cased, name, std::strlen(name) + 1);
    ApplyCaseRule(cased, shortScheme);
    if (std::strcmp(cased, name) == 0) {
        return nullptr;
    }
    stream = OpenRegularKeyName(cased, mode);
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
            std::memcpy(joined, directory, d);  // NOLINT(bugprone-not-null-terminated-result)
            joined[d] = kDirSeparator;
            std::memcpy(joined + d + 1, n->name, std::strlen(n->name) + 1);
            std::memcpy(n->name, joined, std::strlen(joined) + 1);
        }
    }
    n->volume = AskVolumeNames(n->name);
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
    *stream = OpenExisting(n->name, mode, n->volume.shortScheme);
    if (*stream != nullptr) {
        return kStatusOk;
    }
    if (ExtensionDot(n->name) != nullptr) {
        return kStatusNotFound;
    }
    AppendExtensions(n->name, guise, format, n->volume.shortScheme);
    if (!IsValidName(n->name)) {
        return kStatusBadName;
    }
    *stream = OpenExisting(n->name, mode, n->volume.shortScheme);
    if (*stream != nullptr) {
        return kStatusOk;
    }
    if (char* dot = ExtensionDot(n->name)) {
        *dot = '\0';
    }
    AppendExtensions(n->name, guise, format, !n->volume.shortScheme);
    if (std::strlen(n->name) > static_cast<std::size_t>(kMaxNameLength)) {
        return kStatusBadName;
    }
    *stream = OpenExisting(n->name, mode, n->volume.shortScheme);
    return *stream != nullptr ? kStatusOk : kStatusNotFound;
}

// Writes what a newly created file begins with, the XML declaration for a
// debug report and the kernel header otherwise, and hands it to the file at
// once, so that a device that is full shows here and not at a later close.
int WriteFileStart(OpenFileRecord* record, const char* headerText, std::size_t headerLength) {
    int status = kStatusOk;
    if (record->guise == kGuiseDebugReport) {
        const std::size_t n = sizeof kXmlDeclaration - 1;
        if (gOsCalls.write(kXmlDeclaration, 1, n, record->stream) != n) {
            NoteSystemError();
            status = kStatusWriteFailed;
        }
    } else {
        status = WriteHeader(record, headerText, headerLength);
    }
    if (status == kStatusOk && gOsCalls.flush(record->stream) != 0) {
        NoteSystemError();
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

// What both readers do with the file they opened: register it (with its name
// in the platform's form, which it takes over, when it has one) and skip its
// header when asked to.
int RegisterReader(std::FILE* file, NativeChar* name, int guise, int format, int headerFlag,
                   const char* fileName, const char* key, int* stream) {
    OpenFileRecord* record = nullptr;
    const int status = RegisterFile(file, guise, format, kAccessRead, fileName, key, &record);
    if (status != kStatusOk) {
        NoteReason(platform::ErrnoReason(ENOMEM));
        gOsCalls.heapFree(name);
        return status;
    }
    record->name = name;
    NoteSubject(record);
    if (headerFlag == 1) {
        const int skipped = SkipHeader(record);
        if (skipped != kStatusOk) {
            return Abandon(record, skipped);
        }
    }
    *stream = record->streamNumber;
    return kStatusOk;
}

// A record not registered, with the directory it holds open.
int DiscardWriter(OpenFileRecord* record, int status) {
    if (record->directory != platform::kNoHandle) {
        gOsCalls.closeHandle(record->directory);
    }
    DiscardRecord(record);
    return status;
}

// Opens the directory part of `name`, which is briefly cut there.
platform::FileHandle OpenDirectoryOf(NativeChar* name, std::size_t directoryLength) {
    const NativeChar cut = name[directoryLength];
    name[directoryLength] = 0;
    const platform::FileHandle directory = gOsCalls.openDirectory(name);
    name[directoryLength] = cut;
    return directory;
}

// What a writer refuses before it creates anything: a name without a last
// component, which names no file; one that a search for leftovers would take
// for a staging file; a last component longer than the volume takes
// (maxComponent, 0 when not known), which no rename can create; and header
// text that a reader would not skip exactly. Returns 0, kStatusCannotCreate
// or kStatusWriteFailed, with the reason noted.
int RefuseAtOpen(const NativeChar* name, int guise, const char* headerText,
                 std::size_t headerLength, unsigned long maxComponent) {
    const NativeChar* last = name + platform::LastComponentOffset(name);
    if (*last == 0) {
        NoteReason(platform::ErrnoReason(name[0] == 0 ? ENOENT : EISDIR));
        return kStatusCannotCreate;
    }
    if (HasStagingShape(name)) {
        NoteReason(kReasonStagingName);
        return kStatusCannotCreate;
    }
    if (maxComponent > 0 && platform::NativeLength(last) > maxComponent) {
        NoteReason(platform::ErrnoReason(ENAMETOOLONG));
        return kStatusCannotCreate;
    }
    if (guise != kGuiseDebugReport && !HeaderTextReadsBack(headerText, headerLength)) {
        NoteReason(kReasonHeaderText);
        return kStatusWriteFailed;
    }
    return kStatusOk;
}

// What both writers do with the name they arrived at (which it takes over):
// what no file can be made of refused, the staging file created and
// registered, the writers of the same file met refused, the start of the file
// written, and a journal or debug report put in place. Returns 0,
// kStatusCannotCreate (also: another writer has the file),
// kStatusTooManyFiles (no memory), kStatusWriteFailed or kStatusBadCall.
int OpenForWriting(NativeChar* name, unsigned long maxComponent, int guise, int format,
                   const char* mode, const char* fileName, const char* key, const char* headerText,
                   std::size_t headerLength, int* stream) {
    NoteNativeSubject(name);
    const int refused = RefuseAtOpen(name, guise, headerText, headerLength, maxComponent);
    if (refused != kStatusOk) {
        gOsCalls.heapFree(name);
        return refused;
    }
    OpenFileRecord* record = NewRecord();
    if (record == nullptr) {
        NoteReason(platform::ErrnoReason(ENOMEM));
        gOsCalls.heapFree(name);
        return kStatusTooManyFiles;
    }
    record->name = name;
    record->directory = OpenDirectoryOf(name, platform::LastComponentOffset(name));
    if (record->directory == platform::kNoHandle) {
        NoteSystemError();
        return DiscardWriter(record, kStatusCannotCreate);
    }
    const bool inPlace = !WritesThroughStaging(guise);
    std::FILE* file = nullptr;
    const int created = CreateStaging(record, mode, inPlace, &file);
    if (created != kStatusOk) {
        return DiscardWriter(record, created);
    }
    RegisterRecord(record, file, guise, format, kAccessWrite, fileName, key);
    // Only now, with its own staging file there for others to meet, does a
    // writer look for the others: a journal or debug report being placed,
    // and for a file to be written in place any live writer at all; then at
    // what the name is. A directory, device or pipe (also through a symbolic
    // link) is not replaced, and neither is a file that another writer has in
    // place, in this process (by what the file is, however its name is
    // spelled) or any other (by its lock). A symbolic link to a file is
    // replaced, never followed.
    const OtherWriters others = RemoveLeftovers(record);
    NameState target;
    gOsCalls.examine(name, &target);
    const bool regular = target.kind == FileKind::kRegular && !target.link;
    if (target.kind != FileKind::kNone && target.kind != FileKind::kRegular) {
        NoteNotRegular(target);
        return Abandon(record, kStatusCannotCreate);
    }
    if (others == OtherWriters::kInPlace || (inPlace && others != OtherWriters::kNone) ||
        (regular &&
         (FindInPlaceWriter(target.identity) != nullptr || gOsCalls.heldInPlace(name)))) {
        NoteReason(kReasonOtherWriter);
        return Abandon(record, kStatusCannotCreate);
    }
    int written = WriteFileStart(record, headerText, headerLength);
    if (written == kStatusOk && inPlace) {
        written = PlaceFile(record);
    }
    if (written != kStatusOk) {
        return Abandon(record, written);
    }
    *stream = record->streamNumber;
    return kStatusOk;
}

}  // namespace

}  // namespace ktwi

using namespace ktwi;

void FFOPRD(const int* guise, const int* format, const char* key, const int* keyLength,
            const int* headerFlag, int* stream, int* status) {
    *stream = -1;
    const FileCall call("FFOPRD", status);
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
    if (*status == kStatusNotFound) {
        // No name tried leads to anything (else its reason was noted).
        NoteSubject(n.key);
        NoteReason(platform::ErrnoReason(ENOENT));
    } else if (*status == kStatusOk) {
        *status =
            RegisterReader(file, nullptr, *guise, *format, *headerFlag, n.name, n.key, stream);
    }
}

void FFOPWR(const int* guise, const int* format, const char* key, const int* keyLength,
            const char* headerText, const int* headerLength, int* stream, int* status) {
    *stream = -1;
    const FileCall call("FFOPWR", status);
    NarrowName n;
    *status = StartNarrowOpen(*guise, key, *keyLength, &n);
    if (*status != kStatusOk) {
        return;
    }
    ApplyCaseRule(n.name, n.volume.shortScheme);
    if (!IsValidName(n.name)) {
        *status = kStatusBadName;
        return;
    }
    NativeChar* name = platform::NativeKeyName(n.name);
    if (name == nullptr) {
        NoteReason(platform::ErrnoReason(ENOMEM));
        *status = kStatusTooManyFiles;
        return;
    }
    const std::size_t length =
        headerText != nullptr && *headerLength > 0 ? static_cast<std::size_t>(*headerLength) : 0;
    *status = OpenForWriting(name, n.volume.maxComponent, *guise, *format,
                             *format == kFormatBinary ? "wb" : "w", n.name, n.key, headerText,
                             length, stream);
}

void FFOPRB(const int* guise, const int* /*firstSize*/, const int* secondSize, int* grantedSize,
            int* stream, int* status) {
    *status = kStatusBadCall;
    *stream = -1;
    const FileCall call("FFOPRB", status);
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
    *status = kStatusTooManyFiles;
    OpenFileRecord* record = NewRecord();
    if (record != nullptr) {
        record->name = platform::NativeKeyName(kRollbackFileName);
    }
    if (record == nullptr || record->name == nullptr) {
        NoteReason(platform::ErrnoReason(ENOMEM));
        if (record != nullptr) {
            DiscardRecord(record);
        }
        return;
    }
    NoteNativeSubject(record->name);
    // Only a regular file of that name, or none, is the rollback file: a
    // symbolic link is not followed (its target is never emptied), and a
    // directory, pipe or device is left alone. Held in place while open: a
    // journal of that name, or the rollback file of another kernel process in
    // the same directory, is not truncated, read or removed; this opener is
    // refused instead.
    NameState named;
    gOsCalls.examine(record->name, &named);
    std::FILE* file = nullptr;
    platform::HoldResult held = platform::HoldResult::kFailed;
    if (named.link || (named.kind != FileKind::kNone && named.kind != FileKind::kRegular)) {
        NoteNotRegular(named);
    } else if ((named.kind == FileKind::kRegular && FindInPlaceWriter(named.identity) != nullptr) ||
               (held = gOsCalls.holdInPlace(record->name, &file, &record->identity)) ==
                   platform::HoldResult::kTaken) {
        // A writer of this process has it in place, or another holds it.
        NoteReason(kReasonOtherWriter);
    } else if (held == platform::HoldResult::kFailed) {
        NoteSystemError();
    }
    if (held != platform::HoldResult::kHeld) {
        DiscardRecord(record);
        return;
    }
    RegisterRecord(record, file, kGuiseRollback, kFormatBinary, kAccessRollback, kRollbackFileName,
                   kRollbackKey);
    *grantedSize = *secondSize;
    *stream = record->streamNumber;
    *status = kStatusOk;
}

namespace {

using platform::NameFailure;

// The native form of a wide name; null with the opener's status when there
// is none: kStatusTooManyFiles with no memory (the openers' status for a
// record that cannot be allocated), `invalid` for a name that is not valid
// UTF-16. The reason is noted.
NativeChar* WideOpenerName(const unsigned short* name, int invalid, int* status) {
    NameFailure failure = NameFailure::kNone;
    NativeChar* native = platform::NativeName(name, &failure);
    if (failure == NameFailure::kNoMemory) {
        NoteReason(platform::ErrnoReason(ENOMEM));
    } else if (failure == NameFailure::kInvalid) {
        NoteReason(kReasonInvalidUtf16);
    }
    *status = failure == NameFailure::kNoMemory ? kStatusTooManyFiles : invalid;
    return native;
}

// The longest last component that the volume holding a native name takes; 0
// when it cannot be told.
unsigned long MaxComponentOf(const NativeChar* name) {
#if defined(_WIN32)
    // The volume is asked by a narrow root, which lies in the name's first
    // characters: those up to the first that is not ASCII are enough, unless
    // they end inside a network root.
    char narrow[kMaxNameLength + 2];
    std::size_t n = 0;
    for (; name[n] != 0 && n + 1 < sizeof narrow && name[n] < 0x80; ++n) {
        narrow[n] = static_cast<char>(name[n]);
    }
    narrow[n] = '\0';
    char root[kMaxNameLength + 2];
    if (name[n] != 0 && narrow[0] == '\\' && narrow[1] == '\\' &&
        !platform::WindowsVolumeRoot(narrow, root, sizeof root)) {
        return 0;
    }
    return AskVolumeNames(narrow).maxComponent;
#else
    return AskVolumeNames(name).maxComponent;
#endif
}

}  // namespace

int UCOPRD(int guise, int format, const unsigned short* name, unsigned char headerFlag,
           int* stream) {
    *stream = -1;
    int status = kStatusTooManyFiles;
    const FileCall call("UCOPRD", &status);
    if (gSession.openCount >= kMaxOpenFiles) {
        return status;
    }
    NativeChar* native = WideOpenerName(name, kStatusNotFound, &status);
    if (native == nullptr) {
        return status;
    }
    std::FILE* file = OpenRegular(native, format == kFormatBinary ? "rb" : "r");
    if (file == nullptr) {
        NoteNativeSubject(native);
        NoteReason(platform::ErrnoReason(ENOENT));
        gOsCalls.heapFree(native);
        status = kStatusNotFound;
        return status;
    }
    status = RegisterReader(file, native, guise, format, headerFlag, kWideRecordName,
                            kWideRecordName, stream);
    return status;
}

int UCOPWR(int guise, int format, const unsigned short* name, const char* headerText, int* stream) {
    *stream = -1;
    int status = kStatusTooManyFiles;
    const FileCall call("UCOPWR", &status);
    if (gSession.openCount >= kMaxOpenFiles) {
        return status;
    }
    NativeChar* native = WideOpenerName(name, kStatusTooManyFiles, &status);
    if (native == nullptr) {
        return status;
    }
    // Every refusal, and a file that cannot be created, is 10 here.
    status = OpenForWriting(native, MaxComponentOf(native), guise, format, "wb", kWideRecordName,
                            kWideRecordName, headerText,
                            headerText != nullptr ? std::strlen(headerText) : 0, stream);
    if (status == kStatusCannotCreate) {
        status = kStatusTooManyFiles;
    }
    return status;
}
