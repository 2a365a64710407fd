// The default OS call table, filled row by row by name: the C library's own
// calls where a row stands for one, the platform's functions (os_call_rows.h)
// for the rest.
#include "platform/os_calls.h"

#include <cstdlib>

#include "platform/os_call_rows.h"
#include "platform/volume.h"

namespace ktwi::platform {

namespace {

// The unlocked transfer calls where the C library has them, used directly.
#if defined(__GLIBC__)
constexpr auto Read = &fread_unlocked;
constexpr auto Write = &fwrite_unlocked;
constexpr auto ReadLine = &fgets_unlocked;
#elif defined(_UCRT)
constexpr auto Read = &_fread_nolock;
constexpr auto Write = &_fwrite_nolock;
constexpr auto ReadLine = &std::fgets;
#else
std::size_t Read(void* buffer, std::size_t size, std::size_t count, std::FILE* stream) {
    return std::fread(buffer, size, count, stream);
}
std::size_t Write(const void* data, std::size_t size, std::size_t count, std::FILE* stream) {
    return std::fwrite(data, size, count, stream);
}
char* ReadLine(char* buffer, int size, std::FILE* stream) {
    return std::fgets(buffer, size, stream);
}
#endif

constexpr OsCalls DefaultTable() {
    OsCalls t{};
    t.heapAlloc = [](std::size_t size) { return std::malloc(size); };
    t.heapFree = [](void* block) { std::free(block); };
    t.open = &rows::Open;
    t.read = Read;
    t.write = Write;
    t.readLine = ReadLine;
    t.seek = [](std::FILE* stream, long offset, int origin) {
        return std::fseek(stream, offset, origin);
    };
    t.tell = [](std::FILE* stream) { return std::ftell(stream); };
    t.flush = [](std::FILE* stream) { return std::fflush(stream); };
    t.syncToDevice = &rows::SyncToDevice;
    t.atEnd = [](std::FILE* stream) { return std::feof(stream); };
    t.hasError = [](std::FILE* stream) { return std::ferror(stream); };
    t.rewind = [](std::FILE* stream) { std::rewind(stream); };
    t.close = [](std::FILE* stream) { return std::fclose(stream); };
    t.examine = &rows::Examine;
    t.createNew = &rows::CreateNew;
    t.holdInPlace = &rows::HoldInPlace;
    t.heldInPlace = &rows::HeldInPlace;
    t.removeUnheld = &rows::RemoveUnheld;
    t.duplicateHandle = &rows::DuplicateFileHandle;
    t.closeHandle = &rows::CloseFileHandle;
    t.renameFile = &rows::RenameFile;
    t.removeFile = &rows::RemoveFile;
    t.openDirectory = &rows::OpenDirectory;
    t.listDirectory = &rows::ListDirectory;
    t.syncEntry = &rows::SyncEntry;
    t.getEnv = [](const char* name) -> const char* { return std::getenv(name); };
    t.queryVolume = &DefaultQueryVolume;
    return t;
}

constexpr OsCalls kDefaults = DefaultTable();

}  // namespace

OsCalls gOsCalls = kDefaults;

const OsCalls& DefaultOsCalls() {
    return kDefaults;
}

void RestoreDefaultOsCalls() {
    gOsCalls = DefaultTable();
}

}  // namespace ktwi::platform
