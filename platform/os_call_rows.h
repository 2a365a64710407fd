// The platform's own functions behind the rows of the OS call table, each
// defined once per platform (os_calls_posix.cpp, os_calls_win.cpp) with the
// contract of its row in os_calls.h. Only os_calls.cpp, which fills the
// default table, includes this.
#ifndef KTWI_PLATFORM_OS_CALL_ROWS_H
#define KTWI_PLATFORM_OS_CALL_ROWS_H

#include "platform/os_calls.h"

namespace ktwi::platform::rows {

std::FILE* Open(const NativeChar* name, const char* mode);
int SyncToDevice(std::FILE* stream);
void Examine(const NativeChar* name, NameState* state);
HoldResult CreateNew(const NativeChar* name, const char* mode, bool inPlace, std::FILE** stream,
                     FileIdentity* identity);
HoldResult HoldInPlace(const NativeChar* name, std::FILE** stream, FileIdentity* identity);
bool HeldInPlace(const NativeChar* name);
Leftover RemoveUnheld(const NativeChar* name);
FileHandle DuplicateFileHandle(FileHandle file);
void CloseFileHandle(FileHandle handle);
int RenameFile(FileHandle file, const NativeChar* from, const NativeChar* to);
int RemoveFile(FileHandle file, const NativeChar* name);
FileHandle OpenDirectory(const NativeChar* directory);
bool ListDirectory(FileHandle directory, void (*visit)(const NativeChar* entry, void* context),
                   void* context);
int SyncEntry(FileHandle directory, FileHandle file);

}  // namespace ktwi::platform::rows

#endif  // KTWI_PLATFORM_OS_CALL_ROWS_H
