// Files written through a staging file, and closing every kind of file.
//
// A kernel file written by FFOPWR or UCOPWR goes first to a staging file in
// the same directory; only a close that keeps it flushes that file to the
// device and renames it over the target in one step. Until then, and after
// any failure, the target is exactly as it was. Journals and debug reports,
// written and flushed one record at a time so that they survive a crash, and
// the rollback file are written in place.
#ifndef KTWI_SERVICE_FILE_COMMIT_H
#define KTWI_SERVICE_FILE_COMMIT_H

#include "service/open_file_table.h"

namespace ktwi {

// Whether FFOPWR and UCOPWR write files of this guise through a staging
// file (FFOPRB writes the rollback file in place).
bool WritesThroughStaging(int guise);

// The staging name of `target` for the file that will get `streamNumber`:
// the target's name followed by ".~ktwi", the process number, "-", the
// stream number and the character 0x7F. No key can produce it: every name
// built from a key holds printable characters only (0x20 to 0x7E). When the
// target's last component is too long to take the suffix within one name
// component (255), the staging name is the target's directory followed by the
// suffix alone.
void StagingName(const char* target, int streamNumber, char* staging);

// The same for a name in the platform's form, allocated with the OS call
// table's heap; null when there is no memory.
platform::NativeChar* NativeStagingName(const platform::NativeChar* target, int streamNumber);

// Closes a record's stream and unregisters it.
// - deleteFile false: a staged file is flushed to the device and renamed over
//   its target; a file written in place, or read, stays as it is.
// - deleteFile true: a staged file's staging file is removed and its target
//   left alone; a file written in place is removed, also when its close
//   failed.
// Returns 0, or kStatusCloseFailed when the close, the flush, the rename or
// the removal failed, or when a kept file had a failed write. A staged file
// that is not committed leaves no staging file behind.
int CloseFile(OpenFileRecord* record, bool deleteFile);

// Removes a file that an opener created and could not register: by its
// native name when that is not null, else by its narrow name.
void RemoveCreated(const char* name, const platform::NativeChar* nativeName);

// Closes every open file, keeping each (CloseFile with deleteFile false).
// Returns 0, or kStatusCloseFailed when any close failed.
int CloseAllOpenFiles();

}  // namespace ktwi

#endif  // KTWI_SERVICE_FILE_COMMIT_H
