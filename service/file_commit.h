// Files written through a staging file, and closing every kind of file.
//
// Every file that FFOPWR or UCOPWR writes is created as a new, exclusively
// created staging file in the target's directory, held by its writer while
// it is open. A staged save goes on writing it; only a close that keeps it
// syncs it to the device, renames it over the target and syncs the
// directory. Until then, and after any failure, the target is exactly as it
// was. Journals and debug reports are renamed over their target as soon as
// their start is written and synced, and written in place from then on.
#ifndef KTWI_SERVICE_FILE_COMMIT_H
#define KTWI_SERVICE_FILE_COMMIT_H

#include "service/open_file_table.h"

namespace ktwi {

// Whether FFOPWR and UCOPWR keep files of this guise in the staging file
// until the close (journals and debug reports are written in place).
bool WritesThroughStaging(int guise);

// Characters of the random part of a staging name (hexadecimal digits).
constexpr std::size_t kStagingRandomDigits = 16;

// The staging name of `target` for the random value given: the target's name
// followed by ".~ktwi", the value in 16 hexadecimal digits and the character
// 0x7F. No key can produce it: every name built from a key holds printable
// characters only (0x20 to 0x7E). When the target's last component is too
// long to take the suffix within one name component (255), the staging name
// is the target's directory followed by the suffix alone.
void StagingName(const char* target, std::uint64_t random, char* staging);

// The same for a name in the platform's form, allocated with the OS call
// table's heap; null when there is no memory.
platform::NativeChar* NativeStagingName(const platform::NativeChar* target, std::uint64_t random);

// Creates the staging file of `target` (exclusively, under a fresh random
// name, tried again when the name is taken) after removing the staging files
// of that target that no live writer holds (left by a crash). Returns the
// stream, held, with the name in `staging` (narrow) or *nativeStaging
// (native, allocated with the OS call table's heap); null when it cannot be
// created.
std::FILE* CreateStaging(const char* target, const char* mode, char* staging);
std::FILE* CreateNativeStaging(const platform::NativeChar* target,
                               platform::NativeChar** nativeStaging);

// For a file written in place: syncs its start to the device, renames its
// staging file over the target and syncs the directory; the record is then
// written in place. Returns 0, kStatusWriteFailed (not synced; target as it
// was) or kStatusCannotCreate (not renamed, target as it was; or the
// directory not synced).
int PlaceFile(OpenFileRecord* record);

// The record of a file open for writing in place under this name, or null.
OpenFileRecord* FindInPlaceWriter(const char* fileName, const platform::NativeChar* nativeName);

// Closes a record's stream and unregisters it.
// - deleteFile false: a staged file is synced to the device, renamed over
//   its target and the directory synced; a journal or debug report is synced
//   to the device; the rollback file and a file read stay as they are.
// - deleteFile true: a staged file's staging file is removed and its target
//   left alone; a file written in place is removed (before its stream is
//   closed, while it is still held), also when its close failed.
// Returns 0, or kStatusCloseFailed when the close, a sync, the rename or the
// removal failed, or when a kept file had a failed write. A staged file
// that is not committed leaves no staging file behind.
int CloseFile(OpenFileRecord* record, bool deleteFile);

// Removes a file that an opener created and could not register: by its
// native name when that is not null, else by its narrow name.
void RemoveCreated(const char* name, const platform::NativeChar* nativeName);

// Closes every open file at the end of a session: an unfinished staged save
// is discarded (its staging file removed, the target as it was), every other
// file kept (CloseFile with deleteFile false). Returns 0, or
// kStatusCloseFailed when a save was discarded or any close failed.
int CloseAllOpenFiles();

}  // namespace ktwi

#endif  // KTWI_SERVICE_FILE_COMMIT_H
