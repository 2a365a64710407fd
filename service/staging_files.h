// Staging files: the files that FFOPWR and UCOPWR write before a close puts
// them in place of their target. Their names, the search for the ones a
// crash left, and their creation.
//
// A staging file is created exclusively in its target's directory and held
// by its writer (os_calls.h) from its creation until after it has been
// renamed over its target; a journal's or debug report's also holds the
// in-place lock. Every writer of a target creates its staging file first,
// then searches the directory for the target's other staging files, then
// asks whether the target itself is written in place: so that of two
// writers of one target that meet, at least one sees the other.
#ifndef KTWI_SERVICE_STAGING_FILES_H
#define KTWI_SERVICE_STAGING_FILES_H

#include <cstddef>
#include <cstdint>

#include "service/open_file_table.h"

namespace ktwi {

// Characters of the random part of a staging name (hexadecimal digits).
constexpr std::size_t kStagingRandomDigits = 16;

// The staging name of `target` for the random value given: the target's name
// followed by ".~ktwi", the value in 16 lower-case hexadecimal digits and the
// character 0x7F. No key can give it: a name built from a key holds printable
// characters only (0x20 to 0x7E). When the target's last component is too
// long to take the suffix within one name component (255), the staging name
// is the target's directory followed by the suffix alone. Allocated with the
// OS call table's heap; null when there is no memory.
platform::NativeChar* StagingName(const platform::NativeChar* target, std::uint64_t random);

// Whether the last component of a name ends as a staging name does. No file
// of such a name is ever written: a search for leftovers would take it for
// one.
bool HasStagingShape(const platform::NativeChar* name);

// Creates the staging file of a record's target (record->name, with
// record->directory open): exclusively, under a fresh random name, tried
// again when the name is taken; with `inPlace` it holds the in-place lock as
// well. Sets record->stagingName and record->identity. Returns 0 and the
// stream, kStatusCannotCreate when no file can be created, or
// kStatusTooManyFiles when there is no memory for its name.
int CreateStaging(OpenFileRecord* record, const char* mode, bool inPlace, std::FILE** stream);

// What the search for a target's other staging files found alive.
enum class OtherWriters {
    kNone,     // no live writer
    kStaged,   // live staged saves only
    kInPlace,  // a journal or debug report that is being placed
};

// Removes the staging files of the record's target that nobody holds (those
// of saves that crashed, in this process or any other), passing by its own
// and every other that a live writer holds, and tells what those are.
OtherWriters RemoveLeftovers(const OpenFileRecord* record);

}  // namespace ktwi

#endif  // KTWI_SERVICE_STAGING_FILES_H
