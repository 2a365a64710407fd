// The record of each open file, the open-file list, the stream-number table,
// and the naming rules that turn guise and format codes into extensions.
#ifndef KTWI_SERVICE_OPEN_FILE_TABLE_H
#define KTWI_SERVICE_OPEN_FILE_TABLE_H

#include <cstdint>
#include <cstdio>

#include "platform/os_calls.h"
#include "service/session_state.h"

namespace ktwi {

constexpr int kMaxNameLength = 1024;

// Guise codes (kind of kernel file).
constexpr int kGuiseRollback = 1;
constexpr int kGuiseSnapshot = 2;
constexpr int kGuiseJournal = 3;
constexpr int kGuiseTransmit = 4;
constexpr int kGuiseTransmitNoWord = 5;  // transmit file without a header word of its own
constexpr int kGuiseSchema = 6;
constexpr int kGuisePartition = 8;
constexpr int kGuiseDeltas = 9;
constexpr int kGuiseDebugReport = 10;  // XML document, no kernel header
constexpr int kGuiseMesh = 11;

// Format codes.
constexpr int kFormatBinary = 1;
constexpr int kFormatText = 2;

// Access modes of a record.
constexpr int kAccessRead = 1;
constexpr int kAccessWrite = 2;
constexpr int kAccessRollback = 3;  // read and write through one stream, deleted on close

// File name and key of a record opened by a wide name.
constexpr char kWideRecordName[] = "unicode filename";

// Bytes a text read takes from the stream at a time.
constexpr std::uint32_t kReadAheadSize = 16384;

// The last transfer on a rollback stream, which decides whether the next
// one in the other direction needs a positioning call first.
enum class Transfer { kNone, kRead, kWrite };

struct OpenFileRecord {
    OpenFileRecord* next;      // null at the tail
    OpenFileRecord* previous;  // null at the head
    int streamNumber;          // 1 to 32
    int guise;                 // as the opener received it
    int format;                // 1 binary, 2 text; others stored unchanged
    int accessMode;            // kAccessRead, kAccessWrite or kAccessRollback
    // What the header names: the name built from the key and the key, or
    // "unicode filename" twice for a file opened by a 16-bit name.
    char fileName[kMaxNameLength + 1];
    char key[kMaxNameLength + 1];
    std::FILE* stream;  // owned
    // Files written (and the rollback file): the file's name in the
    // platform's form, by which every OS call reaches it; owned. Null for a
    // file read.
    platform::NativeChar* name;
    // A staged file has its data go to a staging file until a keeping close
    // renames it over `name`: the staging file's name, owned; null for a
    // file written in place.
    platform::NativeChar* stagingName;
    // Files written: the directory holding `name`, open from the open until
    // the rename into it is synced; kNoHandle otherwise.
    platform::FileHandle directory;
    // Files written in place and the rollback file: what the file is, so that
    // no second writer takes it by another spelling of its name.
    platform::FileIdentity identity;
    bool writeFailed;                  // a write has failed: the data is not whole
    platform::SystemError writeError;  // why the first failed write failed
    // Text read from a file opened for reading: bytes read ahead from the
    // stream, of which those from readStart to readEnd are still to go.
    char* readAhead;  // owned, kReadAheadSize bytes; null until the first text read
    std::uint32_t readStart;
    std::uint32_t readEnd;
    Transfer lastTransfer;  // rollback stream only
    std::int64_t position;  // rollback stream only: its offset in bytes
};

// A record not yet in the open-file list, zero but for `directory`
// (kNoHandle); null when it cannot be allocated. An opener takes it before
// it creates anything, so that running out of memory leaves nothing behind.
// Released with DiscardRecord until it is registered.
OpenFileRecord* NewRecord();

// Releases a record that was never registered, with the names it owns.
void DiscardRecord(OpenFileRecord* record);

// Registers a new record with its open stream under the lowest free stream
// number, at the tail of the open-file list; file name and key are copied
// (at most 1024 characters each). The openers refuse a 33rd file before they
// get here, so a number is free.
void RegisterRecord(OpenFileRecord* record, std::FILE* stream, int guise, int format,
                    int accessMode, const char* fileName, const char* key);

// Registers an open stream as RegisterRecord does, in a new record. Returns
// 0 and the record, or kStatusTooManyFiles when no record can be allocated,
// in which case the stream has been closed.
int RegisterFile(std::FILE* stream, int guise, int format, int accessMode, const char* fileName,
                 const char* key, OpenFileRecord** record);

// The stream number the next registration takes; 0 when all 32 are taken.
int NextStreamNumber();

// The first record, from the head, with this stream number; null if none.
// The last record found answers first.
inline OpenFileRecord* FindOpenFile(int streamNumber);

// Takes a record out of the list, frees its stream number and releases it
// with what it owns. The stream and the directory are not touched: the
// caller has closed them.
void UnregisterFile(OpenFileRecord* record);

// Marks in the stream-number table exactly the numbers of the records in the
// open-file list.
void ResetStreamNumbers();

// Extensions of the naming schemes; "" where the scheme has none.
const char* GuiseExtension(int guise, bool shortScheme);
const char* FormatSuffix(int format, bool shortScheme);

// Words the header writes after "GUISE=" and "FORMAT=".
const char* GuiseWord(int guise);
const char* FormatWord(int format);

// What the volume holding a path tells of its names.
struct VolumeNames {
    // Names take the short scheme: the volume query succeeds, the file system
    // is not exactly "FAT" and its maximum name component is 1 to 12
    // characters.
    bool shortScheme;
    // The longest name component the volume takes (bytes on POSIX, UTF-16
    // units on Windows); 0 when it cannot be told.
    unsigned long maxComponent;
};

// Asks the volume holding `path` (its root found by the platform's rule).
VolumeNames AskVolumeNames(const char* path);

// AskVolumeNames(path).shortScheme.
bool UsesShortNames(const char* path);

// A valid name has at most 1024 characters, does not begin with a space and
// holds only printable characters (0x20 to 0x7E). The empty name is valid.
bool IsValidName(const char* name);

OpenFileRecord* FindOpenFileInList(int streamNumber);

// The record of a file of this process that is written in place (or is the
// rollback file) and is the file `identity` names, or null.
OpenFileRecord* FindInPlaceWriter(const platform::FileIdentity& identity);

inline OpenFileRecord* FindOpenFile(int streamNumber) {
    OpenFileRecord* recent = gSession.recentFile;
    if (recent != nullptr && recent->streamNumber == streamNumber) {
        return recent;
    }
    return FindOpenFileInList(streamNumber);
}

}  // namespace ktwi

#endif  // KTWI_SERVICE_OPEN_FILE_TABLE_H
