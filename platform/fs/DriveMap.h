#pragma once
// The drive map: which Linux folder stands behind each Windows drive letter.
//
// ZIVRA_DRIVES replaces the default map: "C:" on the user's home folder (HOME, else the account's)
// and "Z:" on "/" with the file system "Linux", which has no change journal. Entries are separated
// by ";", each "<letter>=<folder>" optionally followed by ":<type>" (fixed, removable, network,
// cdrom) and/or ":<file system>" (NTFS, FAT32, ..., Linux), for example
// "C=/srv/c;D=/media/stick:removable:FAT32".
// A letter outside the map is a missing drive. The map is read again whenever the variable changes.
#include <string>
#include <vector>

#include "platform/Export.h"
#include "platform/win/WinTypes.h"

// Answers of GetDriveTypeW.
#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
#define DRIVE_CDROM 5
#define DRIVE_RAMDISK 6

namespace zplat {

struct MappedDrive {
    wchar_t letter = L'C';    // upper case
    std::string root;         // Linux folder, absolute, without a trailing "/" (except "/")
    UINT type = DRIVE_FIXED;  // DRIVE_FIXED, DRIVE_REMOVABLE, DRIVE_REMOTE or DRIVE_CDROM
    std::wstring fileSystem = L"NTFS";
};

// The drives of the current map, in letter order.
ZPLAT_API std::vector<MappedDrive> mappedDrives();
// The drive of a letter (either case); false when the letter is not mapped.
ZPLAT_API bool findMappedDrive(wchar_t letter, MappedDrive& drive);
// Reads ZIVRA_DRIVES again now (the map also follows changes of the variable on its own).
ZPLAT_API void reloadDriveMap();

// The Linux path of a Windows path: "C:\a\b", "c:/a/b", "\\?\C:\a\b", "\a" (on the drive of the
// current folder) and relative paths (against the current folder). "." and ".." are resolved, and
// each existing part of the path is matched without regard to case when no exact match exists.
// Returns 0 and the path, or the Win32 error: 3 for a missing drive or a path that cannot be
// mapped, 123 for a name with characters Windows does not allow.
ZPLAT_API DWORD windowsToLinuxPath(const std::wstring& windowsPath, std::string& linuxPath);
// The same, empty when the path cannot be mapped.
ZPLAT_API std::string windowsToLinuxPath(const std::wstring& windowsPath);
// The Windows form ("D:\x\y.txt") of an absolute Linux path, through the drive whose folder holds
// it most closely; empty when no drive holds it.
ZPLAT_API std::wstring linuxToWindowsPath(const std::string& linuxPath);

}  // namespace zplat
