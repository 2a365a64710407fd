// Commits by rename, and closing.
#include "service/file_commit.h"

#include "platform/os_calls.h"
#include "service/file_errors.h"
#include "service/status_codes.h"

namespace ktwi {

namespace {

using platform::FileHandle;
using platform::gOsCalls;
using platform::NativeChar;

// Renames the staging file over the target, through a handle that holds it,
// and syncs the directory. The staging name is forgotten once the rename is
// done. 0, or -1 when either failed.
int Commit(OpenFileRecord* record, FileHandle file) {
    if (gOsCalls.renameFile(file, record->stagingName, record->name) != 0) {
        NoteSystemError();
        return -1;
    }
    gOsCalls.heapFree(record->stagingName);
    record->stagingName = nullptr;
    if (gOsCalls.syncEntry(record->directory, file) != 0) {
        NoteSystemError();
        return -1;
    }
    return 0;
}

// The result of an OS call that reports failure with true, its reason noted.
bool Failed(bool failed) {
    if (failed) {
        NoteSystemError();
    }
    return failed;
}

// What a close removes: a staging file that is not to be renamed, a file
// written in place (or the rollback file) that is deleted; or nothing.
const NativeChar* NameThatGoes(const OpenFileRecord* record, bool deleteFile, bool toBeRenamed) {
    if (record->stagingName != nullptr) {
        return toBeRenamed ? nullptr : record->stagingName;
    }
    return record->accessMode != kAccessRead && deleteFile ? record->name : nullptr;
}

void CloseDirectory(OpenFileRecord* record) {
    if (record->directory != platform::kNoHandle) {
        gOsCalls.closeHandle(record->directory);
        record->directory = platform::kNoHandle;
    }
}

}  // namespace

bool WritesThroughStaging(int guise) {
    return guise != kGuiseJournal && guise != kGuiseDebugReport;
}

int PlaceFile(OpenFileRecord* record) {
    if (Failed(gOsCalls.syncToDevice(record->stream) != 0)) {
        return kStatusWriteFailed;
    }
    const int placed = Commit(record, platform::HandleOf(record->stream));
    CloseDirectory(record);
    return placed == 0 ? kStatusOk : kStatusCannotCreate;
}

int CloseFile(OpenFileRecord* record, bool deleteFile) {
    std::FILE* stream = record->stream;
    const bool writer = record->accessMode != kAccessRead;
    bool ok = true;
    if (writer && !deleteFile) {
        ok = !record->writeFailed;
        if (!ok) {
            NoteReason(record->writeError);
        }
        // The data reaches the device before the name does: a crash or a
        // power loss leaves either the old file or the whole new one. A
        // journal or debug report is on the device once it is closed. The
        // rollback file is scratch: not synced.
        if (ok && record->accessMode == kAccessWrite) {
            ok =
                !Failed(gOsCalls.flush(stream) != 0) && !Failed(gOsCalls.syncToDevice(stream) != 0);
        }
    }
    // A save to keep is renamed after its stream is closed (whose close may
    // still fail, and then leaves the target as it was), through a second
    // handle that keeps the staging file held until it is in place: no
    // search for leftovers, in any process, takes it in between.
    FileHandle held = platform::kNoHandle;
    if (ok && !deleteFile && record->stagingName != nullptr) {
        held = gOsCalls.duplicateHandle(platform::HandleOf(stream));
        ok = !Failed(held == platform::kNoHandle);
    }
    // What goes is removed before the stream is closed, while it is held.
    bool removed = true;
    if (const NativeChar* going = NameThatGoes(record, deleteFile, held != platform::kNoHandle)) {
        removed = !Failed(gOsCalls.removeFile(platform::HandleOf(stream), going) != 0);
    }
    const bool closed = !Failed(gOsCalls.close(stream) != 0);
    if (held != platform::kNoHandle) {
        if (!closed || Commit(record, held) != 0) {
            ok = false;
            if (record->stagingName != nullptr &&
                Failed(gOsCalls.removeFile(held, record->stagingName) != 0)) {
                removed = false;
            }
        }
        gOsCalls.closeHandle(held);
    }
    CloseDirectory(record);
    UnregisterFile(record);
    return ok && closed && removed ? kStatusOk : kStatusCloseFailed;
}

int CloseAllOpenFiles() {
    int status = kStatusOk;
    while (OpenFileRecord* record = gSession.openFiles) {
        // A save the kernel did not finish is not a save.
        const bool unfinished = record->stagingName != nullptr;
        NoteSubject(record);
        if (unfinished) {
            NoteReason(kReasonUnfinishedSave);
        }
        if (CloseFile(record, unfinished) != kStatusOk || unfinished) {
            status = kStatusCloseFailed;
        }
    }
    gSession.openCount = 0;
    return status;
}

}  // namespace ktwi
