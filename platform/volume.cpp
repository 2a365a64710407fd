/*
 * Works out the root of the volume that holds a path, purely from the path text, and asks the
 * operating system for a volume's file-system name and longest name component. The root functions
 * only cut and copy the string; DefaultQueryVolume takes a root, or null, and fills a VolumeInfo.
 * The platform is chosen at compile time, but both naming rules are built everywhere.
 */
#include "platform/volume.h"

#include <cstring>

#if defined(_WIN32)
// Documented signature of the Win32 volume-information service
// (BOOL, LPCSTR, LPSTR, DWORD, LPDWORD written out as plain types).
extern "C" __declspec(dllimport) int __stdcall GetVolumeInformationA(
    const char* rootPathName, char* volumeNameBuffer, unsigned long volumeNameSize,
    unsigned long* volumeSerialNumber, unsigned long* maximumComponentLength,
    unsigned long* fileSystemFlags, char* fileSystemNameBuffer, unsigned long fileSystemNameSize);
#elif defined(__linux__)
#include <sys/vfs.h>
#else
#include <sys/statvfs.h>
#if defined(__APPLE__) || defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__)
#include <sys/mount.h>
#include <sys/param.h>
#endif
#endif

namespace ktwi::platform {

namespace {

// Writes the first length characters of path, then tail unless it is null. The size check counts
// the terminating zero and comes before the copies, so a root that does not fit leaves the buffer
// untouched.
bool CopyPrefix(const char* path, std::size_t length, const char* tail, char* root,
                std::size_t capacity) {
    const std::size_t tailLength = tail != nullptr ? std::strlen(tail) : 0;
    if (length + tailLength + 1 > capacity) {
        return false;
    }
    std::memcpy(root, path, length);
    if (tailLength > 0) {
        std::memcpy(root + length, tail, tailLength);
    }
    root[length + tailLength] = '\0';
    return true;
}

}  // namespace

bool WindowsVolumeRoot(const char* path, char* root, std::size_t capacity) {
    if (path == nullptr || path[0] == '\0') {
        return false;
    }
    if (path[0] == '\\' && path[1] == '\\') {
        int found = 0;
        for (std::size_t i = 2; path[i] != '\0'; ++i) {
            // In "\\srv\share\a" the second backslash after the leading pair is at index 11, so 12
            // characters are copied and root needs a capacity of 13.
            if (path[i] == '\\' && ++found == 2) {
                return CopyPrefix(path, i + 1, nullptr, root, capacity);
            }
        }
        return false;
    }
    // "C:notes.txt" gives "C:\" as well, since nothing after the colon is looked at; that root
    // needs a capacity of 4.
    if (path[1] == ':') {
        return CopyPrefix(path, 2, "\\", root, capacity);
    }
    return false;
}

bool PosixVolumeRoot(const char* path, char* root, std::size_t capacity) {
    if (path == nullptr) {
        return false;
    }
    const char* last = std::strrchr(path, '/');
    if (last == nullptr) {
        return false;
    }
    // "/tmp/a.txt" has its last slash at index 4 and gives "/tmp/"; "/a" gives "/".
    return CopyPrefix(path, static_cast<std::size_t>(last - path) + 1, nullptr, root, capacity);
}

bool VolumeRoot(const char* path, char* root, std::size_t capacity) {
#if defined(_WIN32)
    return WindowsVolumeRoot(path, root, capacity);
#else
    return PosixVolumeRoot(path, root, capacity);
#endif
}

const char* LinuxFileSystemName(unsigned long type) {
    struct TypeName {
        unsigned long type;
        const char* name;
    };
    static constexpr TypeName kNames[] = {
        {0xEF53UL, "ext4"},      {0x01021994UL, "tmpfs"},   {0x58465342UL, "xfs"},
        {0x9123683EUL, "btrfs"}, {0x794C7630UL, "overlay"}, {0x4D44UL, "FAT"},
        {0x2011BAB0UL, "exFAT"}, {0x5346544EUL, "NTFS"},    {0x65735546UL, "fuseblk"},
        {0x6969UL, "nfs"},       {0xFF534D42UL, "cifs"},    {0xFE534D42UL, "smb2"},
        {0x9660UL, "iso9660"},   {0x15013346UL, "udf"},     {0x2FC12FC1UL, "zfs"},
        {0xF2F52010UL, "f2fs"},  {0x3153464AUL, "jfs"},     {0x52654973UL, "reiserfs"},
    };
    for (const TypeName& entry : kNames) {
        if (entry.type == type) {
            return entry.name;
        }
    }
    return "unknown";
}

bool DefaultQueryVolume(const char* root, VolumeInfo* info) {
#if defined(_WIN32)
    unsigned long serial = 0;
    unsigned long flags = 0;
    unsigned long maxComponent = 0;
    if (GetVolumeInformationA(root, nullptr, 0, &serial, &maxComponent, &flags,
                              info->fileSystemName,
                              static_cast<unsigned long>(sizeof info->fileSystemName)) == 0) {
        return false;
    }
    info->fileSystemName[sizeof info->fileSystemName - 1] = '\0';
    info->maxComponentLength = maxComponent;
    return true;
#else
    const char* directory = root != nullptr ? root : ".";
#if defined(__linux__)
    // One call tells both the type and the longest name.
    struct statfs type;
    if (statfs(directory, &type) != 0) {
        return false;
    }
    // Where f_type is a signed 32-bit type, a value such as 0x9123683E arrives negative; the cast
    // to an unsigned long of that width restores the number the table holds.
    const char* typeName = LinuxFileSystemName(static_cast<unsigned long>(type.f_type));
    const unsigned long maxComponent = static_cast<unsigned long>(type.f_namelen);
#else
    struct statvfs names;
    if (statvfs(directory, &names) != 0) {
        return false;
    }
    // Stays in place on systems outside the list below, where only the name length is asked for.
    const char* typeName = "unknown";
    const unsigned long maxComponent = static_cast<unsigned long>(names.f_namemax);
#if defined(__APPLE__) || defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__)
    struct statfs type;
    if (statfs(directory, &type) != 0) {
        return false;
    }
    // Points into the local type, so the text has to be copied out before the function returns.
    typeName = type.f_fstypename;
#endif
#endif
    // strncpy adds no terminator when the name fills the space, so the last byte is set separately
    // and a longer name is cut. info is written only here, after the queries have succeeded.
    std::strncpy(info->fileSystemName, typeName, sizeof info->fileSystemName - 1);
    info->fileSystemName[sizeof info->fileSystemName - 1] = '\0';
    info->maxComponentLength = maxComponent;
    return true;
#endif
}

}  // namespace ktwi::platform
