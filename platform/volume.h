// Which volume holds a path, and what the platform reports about it.
#ifndef KTWI_PLATFORM_VOLUME_H
#define KTWI_PLATFORM_VOLUME_H

#include <cstddef>

#include "platform/os_calls.h"

namespace ktwi::platform {

// Root of the volume holding `path` under Windows naming:
// - "\\server\share\..." gives "\\server\share\" (the text up to and
//   including the second backslash after the leading two); without that
//   second backslash there is no root;
// - a path whose second character is ':' gives its drive letter, ':' and a
//   backslash;
// - a null or empty path, and any other path, has no root (the current
//   directory's volume is meant).
// Returns true and writes the zero-terminated root into `root` when there is
// one that fits `capacity`; false otherwise.
bool WindowsVolumeRoot(const char* path, char* root, std::size_t capacity);

// Root of the volume holding `path` under POSIX naming: the directory part of
// the path, up to and including its last '/'. A path without '/' (also null
// or empty) has no root: it lies in the current directory.
bool PosixVolumeRoot(const char* path, char* root, std::size_t capacity);

// The rule of this platform: WindowsVolumeRoot on Windows, PosixVolumeRoot
// elsewhere.
bool VolumeRoot(const char* path, char* root, std::size_t capacity);

// Name of a Linux file-system type as statfs reports it in f_type. The
// common types get their usual names ("ext4", "tmpfs", "xfs", "btrfs",
// "NTFS", "exFAT", ...). The FAT driver's type is reported as "FAT", the
// name Windows gives that format; FAT32 cannot be told apart by the type and
// is reported as "FAT" too. ext2, ext3 and ext4 share one type, reported as
// "ext4". Types not listed give "unknown".
const char* LinuxFileSystemName(unsigned long type);

// The default volume query: GetVolumeInformationA on Windows; statfs (type
// and maximum name length) on Linux; elsewhere statvfs (maximum name length)
// and statfs (file-system type). Of the root directory, or of "." when root
// is null.
bool DefaultQueryVolume(const char* root, VolumeInfo* info);

}  // namespace ktwi::platform

#endif  // KTWI_PLATFORM_VOLUME_H
