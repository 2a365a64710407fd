// The simulated kernel as a client of its host: the application registers the
// host functions (one record of function pointers), and from then on the
// kernel does its file and memory work, its part saving and loading and its
// rollback only through them, as the real kernel does.
//
// Conventions
// -----------
// - RegisterHostFunctions copies the record; every member must be set. The
//   kernel calls nothing of the host's library directly.
// - StartSession calls the host's FSTART, StopSession drops every mark and
//   calls FSTOP. Saving, loading and marks need a started session. Reset()
//   (simkernel.h) ends a started session the same way and forgets the
//   registration.
// - SavePart writes one part (the body, the entities and groups that belong
//   to it, their attributes and the definitions those use) as a transmit file
//   (guise 4) in the kernel's own part format (simkernel/PART_FORMAT.md,
//   installed as share/doc/KTWIParasolidKernel/simkernel/PART_FORMAT.md), text
//   or binary. It spools the part's records through the rollback file (FFOPRB,
//   FFTELL, FFSEEK), or through memory when no rollback file can be had, and
//   writes the file with FFOPWR, FFWRIT and FFCLOS. A failed save deletes the
//   file it was writing.
// - LoadPart reads a transmit file with FFOPRD (header skipped), FFREAD until
//   end of file and FFCLOS, checks all of it and only then adds the part to the
//   session: every entity, group and attribute gets a new tag of this session
//   (tags are never reused); integer field values are copied unchanged, since
//   the kernel does not know which of them name entities. A definition the
//   session already holds under the same name is used when it agrees in every
//   respect (class, owners, field types, field names), and refused otherwise.
//   A file that cannot be read, is corrupt, truncated, of another version or
//   at odds with the session leaves the session unchanged.
// - SetMark writes a snapshot of the whole session into a rollback delta
//   (FRU_delta_open_for_write, FRU_delta_write, FRU_delta_close). RollBack
//   reads it back (FRU_delta_open_for_read, FRU_delta_read, FRU_delta_close)
//   and restores entities, groups, definitions and attributes exactly, tags
//   included; marks set after the mark rolled back to are dropped, the mark
//   itself stays. DropMark deletes the delta (FRU_delta_delete).
// - The kernel's own large buffers (serialisation, reading, copying) come from
//   the host's FMALLO and go back through FMFREE.
// - Results carry a status (0, or one of the codes below), the status the
//   host function reported when one failed, and a message saying what went
//   wrong and where. When the host tells why its file or memory call failed
//   (lastFileError), the message ends with that reason in place of the
//   status: "cannot save part 96 as 'nodir/p': FFOPWR 'nodir/p': No such
//   file or directory".
#ifndef KTWI_SIMKERNEL_HOST_CLIENT_H
#define KTWI_SIMKERNEL_HOST_CLIENT_H

#include <string>
#include <vector>

#include "simkernel.h"

namespace simkernel {

// The host functions, in the signatures of the host-function contract.
struct HostFunctions {
    void (*fstart)(int* status) = nullptr;
    void (*fstop)(int* status) = nullptr;
    void (*fmallo)(int* size, char** block, int* status) = nullptr;
    void (*fmfree)(int* size, char** block, int* status) = nullptr;
    void (*ffoprd)(const int* guise, const int* format, const char* key, const int* keyLength,
                   const int* headerFlag, int* stream, int* status) = nullptr;
    void (*ffopwr)(const int* guise, const int* format, const char* key, const int* keyLength,
                   const char* headerText, const int* headerLength, int* stream,
                   int* status) = nullptr;
    void (*ffoprb)(const int* guise, const int* firstSize, const int* secondSize, int* grantedSize,
                   int* stream, int* status) = nullptr;
    void (*ffread)(const int* guise, const int* stream, const int* maxLength, char* buffer,
                   int* count, int* status) = nullptr;
    void (*ffwrit)(const int* guise, const int* stream, const int* length, const char* data,
                   int* status) = nullptr;
    void (*ffseek)(const int* guise, const int* stream, const int* position, int* status) = nullptr;
    void (*fftell)(const int* guise, const int* stream, int* position, int* status) = nullptr;
    void (*ffclos)(const int* guise, const int* stream, const int* action, int* status) = nullptr;
    int (*deltaOpenForWrite)(int mark, unsigned int* key) = nullptr;
    int (*deltaWrite)(unsigned int key, unsigned int count, const char* bytes) = nullptr;
    int (*deltaClose)(unsigned int key) = nullptr;
    int (*deltaOpenForRead)(unsigned int key) = nullptr;
    int (*deltaRead)(unsigned int key, unsigned int count, char* buffer) = nullptr;
    int (*deltaDelete)(unsigned int key) = nullptr;
    // Optional: the host's reason for its last file or memory call that
    // failed ("CALL 'name': reason", or "" when it has none), read right
    // after the call.
    const char* (*lastFileError)() = nullptr;
};

// Statuses of the host client (beside 0 and kBadArgument, kBadTag, kNoMemory).
constexpr int kNoHost = 40;              // no host functions registered
constexpr int kHostFailure = 41;         // a host function failed; see hostStatus
constexpr int kNoSession = 42;           // StartSession has not been called
constexpr int kCorruptFile = 43;         // the file is not a valid part file
constexpr int kTruncatedFile = 44;       // the file ends too early
constexpr int kUnsupportedVersion = 45;  // a part format version this kernel does not read
constexpr int kAttDefConflict = 46;      // a definition of the file differs from the session's
constexpr int kUnknownMark = 47;         // no such mark
constexpr int kSessionStarted = 48;      // registration refused while a session runs

// Encodings of a part file; the values are the host's format codes.
enum class PartFormat { kBinary = 1, kText = 2 };

struct HostResult {
    int status = 0;      // 0 on success
    int hostStatus = 0;  // what the failing host function reported, 0 if none
    std::string message;

    bool ok() const { return status == 0; }
};

struct LoadResult : HostResult {
    int part = 0;  // the new part
    PartFormat format = PartFormat::kText;
};

struct MarkResult : HostResult {
    int mark = 0;  // 1, 2, ... in the order marks are set
};

// ---- Registration and session -------------------------------------------

SIMKERNEL_API HostResult RegisterHostFunctions(const HostFunctions& host);
SIMKERNEL_API bool HostFunctionsRegistered();
SIMKERNEL_API HostResult StartSession();
SIMKERNEL_API HostResult StopSession();
SIMKERNEL_API bool SessionStarted();

// ---- Parts ------------------------------------------------------------------

// Saves the part (a body of no part) under the key; the host decides the file
// name from the key (no extension is added).
SIMKERNEL_API HostResult SavePart(int part, const std::string& key, PartFormat format);
// Loads the part saved under the key: looked for as a text file first, then
// as a binary one; the encoding the file announces decides how it is read.
SIMKERNEL_API LoadResult LoadPart(const std::string& key);
// Loads the part saved under the key with the host's format code given.
SIMKERNEL_API LoadResult LoadPart(const std::string& key, PartFormat format);

// ---- Rollback -----------------------------------------------------------------

SIMKERNEL_API MarkResult SetMark();
SIMKERNEL_API HostResult RollBack(int mark);
SIMKERNEL_API HostResult DropMark(int mark);
SIMKERNEL_API std::vector<int> Marks();  // marks alive, oldest first

}  // namespace simkernel

#endif  // KTWI_SIMKERNEL_HOST_CLIENT_H
