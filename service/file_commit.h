// Putting written files in place, and closing every kind of file: the
// durable replace, its syncs and the deletion that exports/ps_service.h
// promises ("Durable replace", "Once reported, saved", "Deletion"). Every
// file that FFOPWR or UCOPWR writes begins as a staging file
// (staging_files.h).
#ifndef KTWI_SERVICE_FILE_COMMIT_H
#define KTWI_SERVICE_FILE_COMMIT_H

#include "service/open_file_table.h"

namespace ktwi {

// Whether FFOPWR and UCOPWR keep files of this guise in the staging file
// until the close (journals and debug reports are written in place).
bool WritesThroughStaging(int guise);

// For a file written in place: syncs its start to the device, renames its
// staging file over the target and syncs the directory; the record is then
// written in place. Returns 0, kStatusWriteFailed (not synced; target as it
// was) or kStatusCannotCreate (not renamed, target as it was; or the
// directory not synced).
int PlaceFile(OpenFileRecord* record);

// Closes a record's stream and unregisters it.
// - deleteFile false: a staged file is synced to the device, renamed over
//   its target while still held, and the directory synced; a journal or
//   debug report is synced to the device; the rollback file and a file read
//   stay as they are.
// - deleteFile true: a staged file's staging file is removed and its target
//   left alone; a file written in place (or the rollback file) is removed
//   while its name still stands for it, also when its close failed.
// Returns 0, or kStatusCloseFailed when the close, a sync, the rename or the
// removal failed, or when a kept file had a failed write. A staged file that
// is not put in place leaves no staging file behind.
int CloseFile(OpenFileRecord* record, bool deleteFile);

// Closes every open file at the end of a session: an unfinished staged save
// is discarded (its staging file removed, the target as it was), every other
// file kept (CloseFile with deleteFile false). Returns 0, or
// kStatusCloseFailed when a save was discarded or any close failed.
int CloseAllOpenFiles();

}  // namespace ktwi

#endif  // KTWI_SERVICE_FILE_COMMIT_H
