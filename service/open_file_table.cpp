// The open-file list, the stream-number table and the naming schemes.
#include "service/open_file_table.h"

#include <cstring>

#include "platform/os_calls.h"
#include "platform/volume.h"
#include "service/status_codes.h"

namespace ktwi {

namespace {

using platform::gOsCalls;

// Keeps the session's set of open files in gSession: a doubly linked list of records, a table of
// stream numbers in use, a count, and the record found last. Registration takes the lowest free
// number, fills the record and appends it; UnregisterFile undoes all of that and frees the record,
// so these parts change together. A second group of functions turns guise and format codes into
// header words and extensions by table lookup. The volume query tells a caller which of the two
// extension schemes to ask for.
struct CodeNaming {
    int code;                 // guise or format code
    const char* word;         // after "GUISE=" in the header
    const char* longScheme;   // extension on volumes with long names
    const char* shortScheme;  // extension on volumes with short names
};

// Rows are matched by code, not by position: the codes have a gap at 7, so a guise must not be
// used as an index here.
constexpr CodeNaming kGuiseNaming[] = {
    {kGuiseRollback, "rollback", "", ""},
    {kGuiseSnapshot, "snapshot", ".snp", ".N"},
    {kGuiseJournal, "journal", ".jnl", ".J"},
    {kGuiseTransmit, "transmit", ".xmt", ".X"},
    {kGuiseTransmitNoWord, "unknown", ".xmt", ".xmt"},
    {kGuiseSchema, "schema", ".sch", ".S"},
    {kGuisePartition, "transmit_partition", ".xmp", ".P"},
    {kGuiseDeltas, "transmit_deltas", ".xmd", ".D"},
    {kGuiseDebugReport, "debug_report", ".xml", ".XML"},
    {kGuiseMesh, "mesh", ".xmm", ".M"},
};
// The row of a guise or format code that no table holds.
constexpr CodeNaming kUnknownCode = {0, "unknown", "", ""};

constexpr CodeNaming kFormatNaming[] = {
    {kFormatBinary, "binary", "_bin", "_B"},
    {kFormatText, "text", "_txt", "_T"},
};

// Falls back to the kUnknownCode row instead of failing, so callers need no null test: guise 7
// gives the word "unknown" and empty extensions. The rows are static, so the strings handed out
// stay valid.
const CodeNaming& Lookup(const CodeNaming* rows, std::size_t count, int code) {
    for (std::size_t i = 0; i < count; ++i) {
        if (rows[i].code == code) {
            return rows[i];
        }
    }
    return kUnknownCode;
}

const CodeNaming& GuiseRow(int guise) {
    return Lookup(kGuiseNaming, sizeof kGuiseNaming / sizeof kGuiseNaming[0], guise);
}

const CodeNaming& FormatRow(int format) {
    return Lookup(kFormatNaming, sizeof kFormatNaming / sizeof kFormatNaming[0], format);
}

// `to` must have room for kMaxNameLength + 1 bytes: a name of 1024 characters or more puts its
// terminating zero at to[1024].
void CopyName(char* to, const char* from) {
    std::size_t n = std::strlen(from);
    if (n > static_cast<std::size_t>(kMaxNameLength)) {
        n = kMaxNameLength;  // the openers test names first; this only guards the record
    }
    std::memcpy(to, from, n);
    to[n] = '\0';
}

// Lowest free stream number, marked in use. The openers refuse a 33rd file
// before they register one, so there is a free number.
int TakeStreamNumber() {
    // Number n lives in slot n - 1, so the 0 that NextStreamNumber returns for a full table must
    // not get this far.
    const int number = NextStreamNumber();
    gSession.streamNumbers[number - 1] = number;
    return number;
}

// A registered record's number is 1 to 32, and its slot holds it.
void ReleaseStreamNumber(int number) {
    gSession.streamNumbers[number - 1] = 0;
}

void Append(OpenFileRecord* record) {
    record->next = nullptr;
    record->previous = nullptr;
    if (gSession.openFiles == nullptr) {
        gSession.openFiles = record;
        return;
    }
    // Adding at the tail keeps the list in the order of registration.
    OpenFileRecord* tail = gSession.openFiles;
    while (tail->next != nullptr) {
        tail = tail->next;
    }
    tail->next = record;
    record->previous = tail;
}

}  // namespace

OpenFileRecord* NewRecord() {
    auto* record = static_cast<OpenFileRecord*>(gOsCalls.heapAlloc(sizeof(OpenFileRecord)));
    if (record != nullptr) {
        // Zeroing leaves the owned pointers null, so DiscardRecord can take a record that is only
        // partly filled. The handle is set separately because its "none" value is kNoHandle.
        std::memset(record, 0, sizeof *record);
        record->directory = platform::kNoHandle;
    }
    return record;
}

void DiscardRecord(OpenFileRecord* record) {
    gOsCalls.heapFree(record->name);
    gOsCalls.heapFree(record->stagingName);
    gOsCalls.heapFree(record->readAhead);
    gOsCalls.heapFree(record);
}

// Cannot report failure, so whatever may fail has to be done before. It leaves name, stagingName,
// directory and identity as the opener set them.
void RegisterRecord(OpenFileRecord* record, std::FILE* stream, int guise, int format,
                    int accessMode, const char* fileName, const char* key) {
    record->streamNumber = TakeStreamNumber();
    record->stream = stream;
    record->guise = guise;
    record->format = format;
    record->accessMode = accessMode;
    CopyName(record->fileName, fileName);
    CopyName(record->key, key);
    Append(record);
    ++gSession.openCount;
}

int RegisterFile(std::FILE* stream, int guise, int format, int accessMode, const char* fileName,
                 const char* key, OpenFileRecord** record) {
    *record = NewRecord();
    // The stream belongs to this function from the call on: after this return the caller must not
    // close it again, and *record is null.
    if (*record == nullptr) {
        gOsCalls.close(stream);
        return kStatusTooManyFiles;
    }
    RegisterRecord(*record, stream, guise, format, accessMode, fileName, key);
    return kStatusOk;
}

// Only looks and reserves nothing: two calls with no registration between them give the same
// number. With 1 and 3 in use the answer is 2, so numbers of closed files come back.
int NextStreamNumber() {
    for (int i = 0; i < kMaxOpenFiles; ++i) {
        if (gSession.streamNumbers[i] == 0) {
            return i + 1;
        }
    }
    return 0;  // the openers refuse a 33rd file before they ask
}

// A hit is remembered in recentFile, so that FindOpenFile answers the next call for the same
// number without a walk. A miss leaves recentFile as it was.
OpenFileRecord* FindOpenFileInList(int streamNumber) {
    for (OpenFileRecord* r = gSession.openFiles; r != nullptr; r = r->next) {
        if (r->streamNumber == streamNumber) {
            gSession.recentFile = r;
            return r;
        }
    }
    return nullptr;
}

void UnregisterFile(OpenFileRecord* record) {
    ReleaseStreamNumber(record->streamNumber);
    if (record->previous != nullptr) {
        record->previous->next = record->next;
    } else {
        gSession.openFiles = record->next;
    }
    if (record->next != nullptr) {
        record->next->previous = record->previous;
    }
    // FindOpenFile reads through recentFile before it looks at the list, so a pointer left here
    // would lead into freed memory.
    if (gSession.recentFile == record) {
        gSession.recentFile = nullptr;
    }
    DiscardRecord(record);
    --gSession.openCount;
}

OpenFileRecord* FindInPlaceWriter(const platform::FileIdentity& identity) {
    for (OpenFileRecord* r = gSession.openFiles; r != nullptr; r = r->next) {
        // A staged writer is passed over because its data goes to the staging file, not to the
        // file under its final name.
        const bool inPlace = r->accessMode == kAccessRollback ||
                             (r->accessMode == kAccessWrite && r->stagingName == nullptr);
        if (inPlace && r->identity == identity) {
            return r;
        }
    }
    return nullptr;
}

void ResetStreamNumbers() {
    for (int& slot : gSession.streamNumbers) {
        slot = 0;
    }
    // The slots were all cleared first, so numbers without a record end up free: records 1 and 3
    // leave the slots 1, 0, 3, 0 and so on.
    for (OpenFileRecord* r = gSession.openFiles; r != nullptr; r = r->next) {
        gSession.streamNumbers[r->streamNumber - 1] = r->streamNumber;
    }
}

const char* GuiseExtension(int guise, bool shortScheme) {
    const CodeNaming& row = GuiseRow(guise);
    return shortScheme ? row.shortScheme : row.longScheme;
}

const char* FormatSuffix(int format, bool shortScheme) {
    const CodeNaming& row = FormatRow(format);
    return shortScheme ? row.shortScheme : row.longScheme;
}

const char* GuiseWord(int guise) {
    return GuiseRow(guise).word;
}

const char* FormatWord(int format) {
    return FormatRow(format).word;
}

VolumeNames AskVolumeNames(const char* path) {
    char root[kMaxNameLength + 2];
    const bool hasRoot = platform::VolumeRoot(path, root, sizeof root);
    platform::VolumeInfo info;
    std::memset(&info, 0, sizeof info);
    // Without a root the query gets null, not the unfilled buffer. When it fails, the answer is
    // the long scheme and an unknown length.
    if (!gOsCalls.queryVolume(hasRoot ? root : nullptr, &info)) {
        return VolumeNames{false, 0};
    }
    info.fileSystemName[sizeof info.fileSystemName - 1] = '\0';
    // Four bytes: "FAT" with its terminating zero, so "FAT32" does not match.
    const bool fat = std::memcmp(info.fileSystemName, "FAT", 4) == 0;
    const unsigned long max = info.maxComponentLength;
    // A maximum of 12 on a file system other than "FAT" gives the short scheme, 255 the long one.
    // A reported 0 counts as unknown and also gives the long one.
    return VolumeNames{!fat && max >= 1 && max <= 12, max};
}

bool UsesShortNames(const char* path) {
    return AskVolumeNames(path).shortScheme;
}

bool IsValidName(const char* name) {
    if (name[0] == ' ') {
        return false;
    }
    std::size_t n = 0;
    for (; name[n] != '\0'; ++n) {
        const unsigned char c = static_cast<unsigned char>(name[n]);
        // The length test meets a character, not the terminator: index 1024 is the 1025th
        // character, so exactly 1024 pass. It also ends the scan of an overlong name there.
        if (c < 0x20 || c > 0x7E || n >= static_cast<std::size_t>(kMaxNameLength)) {
            return false;
        }
    }
    return true;
}

}  // namespace ktwi
