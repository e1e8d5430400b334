#pragma once
// Linux-side pieces of the file module for the other platform modules: the change journal walks
// whole trees and must report the very ids and attributes that the file calls report, and device
// paths ("\\.\C:") are answered by the module that owns the device. Not for code above the platform.
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/Export.h"
#include "platform/win/WinTypes.h"

namespace zplat {

// The id that the root folder of every mapped drive reports.
const uint64_t kDriveRootFileId = 0x0005000000000005ull;

// lstat, then stat through a link that has a target (a dangling link stays a link); false with
// errno set when the entry is gone.
ZPLAT_API bool statLinuxEntry(const std::string& linuxPath, struct stat& st, bool& isLink);
// The file id of an entry from its stat; fd is a descriptor open on it, or -1 to open one.
ZPLAT_API uint64_t fileIdOfLinuxEntry(const std::string& linuxPath, const struct stat& st, int fd);
// The Windows attributes of an entry from its stat; fd as above.
ZPLAT_API DWORD fileAttributesOfLinuxEntry(const std::string& linuxPath, const struct stat& st, bool isLink,
                                           int fd = -1);
// The same two answers for the entry `name` of the open folder dirFd (linuxPath is its path, st its
// stat as above) without opening the entry: a watcher of the folder sees no open and close, and an
// entry without stored values costs one listing of its attribute names instead of a failed read.
ZPLAT_API uint64_t fileIdOfLinuxEntryAt(int dirFd, const std::string& name, const struct stat& st);
ZPLAT_API DWORD fileAttributesOfLinuxEntryAt(int dirFd, const std::string& name, const std::string& linuxPath,
                                             const struct stat& st, bool isLink);

// The descriptor of a file handle of CreateFileW (the crash dump writes through it without the
// handle table's locks); false for any other handle.
ZPLAT_API bool fileDescriptorOf(HANDLE file, int& fd);

// CreateFileW hands paths of the "\\.\" device namespace to this opener; without one they give 3.
typedef HANDLE (*DeviceOpener)(const std::wstring& devicePath, DWORD access, DWORD shareMode,
                               DWORD creationDisposition, DWORD flagsAndAttributes);
ZPLAT_API void setDeviceOpener(DeviceOpener opener);

}  // namespace zplat
