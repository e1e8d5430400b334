#pragma once
// Well-known folders, the user and the computer. Every folder comes from an environment override
// first, then from the XDG defaults of the user, and is given back in Windows form through the
// drive map (a folder that no mapped drive holds cannot be given and fails with 3).
//
// Overrides (a Linux path, or a Windows path taken as it is): ZIVRA_LOCALAPPDATA, ZIVRA_APPDATA,
// ZIVRA_DOCUMENTS, ZIVRA_DESKTOP, ZIVRA_PROFILE, ZIVRA_PICTURES, ZIVRA_MUSIC, ZIVRA_VIDEOS,
// ZIVRA_TEMP, ZIVRA_WINDOWS, ZIVRA_PROGRAMFILES, ZIVRA_PROGRAMFILESX86, ZIVRA_COMMONAPPDATA;
// ZIVRA_USERNAME and ZIVRA_DNSDOMAIN stand for the user name and the computer's DNS domain.
#include <string>

#include "platform/Export.h"
#include "platform/win/WinTypes.h"

#ifndef ERROR_CALL_NOT_IMPLEMENTED
#define ERROR_CALL_NOT_IMPLEMENTED 120
#endif

// Special-folder numbers.
#define CSIDL_DESKTOP 0x0000
#define CSIDL_PROGRAMS 0x0002
#define CSIDL_PERSONAL 0x0005
#define CSIDL_MYDOCUMENTS CSIDL_PERSONAL
#define CSIDL_FAVORITES 0x0006
#define CSIDL_STARTUP 0x0007
#define CSIDL_RECENT 0x0008
#define CSIDL_SENDTO 0x0009
#define CSIDL_STARTMENU 0x000b
#define CSIDL_MYMUSIC 0x000d
#define CSIDL_MYVIDEO 0x000e
#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_TEMPLATES 0x0015
#define CSIDL_APPDATA 0x001a
#define CSIDL_LOCAL_APPDATA 0x001c
#define CSIDL_INTERNET_CACHE 0x0020
#define CSIDL_COOKIES 0x0021
#define CSIDL_HISTORY 0x0022
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_WINDOWS 0x0024
#define CSIDL_SYSTEM 0x0025
#define CSIDL_PROGRAM_FILES 0x0026
#define CSIDL_MYPICTURES 0x0027
#define CSIDL_PROFILE 0x0028
#define CSIDL_SYSTEMX86 0x0029
#define CSIDL_PROGRAM_FILESX86 0x002a
#define CSIDL_PROGRAM_FILES_COMMON 0x002b
#define CSIDL_COMMON_DOCUMENTS 0x002e
#define CSIDL_FLAG_CREATE 0x8000

enum COMPUTER_NAME_FORMAT {
    ComputerNameNetBIOS = 0,
    ComputerNameDnsHostname = 1,
    ComputerNameDnsDomain = 2,
    ComputerNameDnsFullyQualified = 3,
    ComputerNamePhysicalNetBIOS = 4,
    ComputerNamePhysicalDnsHostname = 5,
    ComputerNamePhysicalDnsDomain = 6,
    ComputerNamePhysicalDnsFullyQualified = 7,
};

// The folder into a buffer of MAX_PATH characters, without a trailing "\". create (or
// CSIDL_FLAG_CREATE in the number) makes the folder when it is missing. FALSE for an unknown number.
// The owner window is not used.
ZPLAT_API BOOL SHGetSpecialFolderPathW(HANDLE ownerWindow, LPWSTR path, int csidl, BOOL create);

// The temporary folder with a trailing "\"; the length without the terminating zero, or the size
// needed (with it) when the buffer is too small; 0 on failure.
ZPLAT_API DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer);
// The Windows folder and its System32 folder, the same counting as GetTempPathW.
ZPLAT_API UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size);
ZPLAT_API UINT GetSystemDirectoryW(LPWSTR buffer, UINT size);
// There is one view of the system here, so this fails with ERROR_CALL_NOT_IMPLEMENTED (120) as on
// a 32-bit Windows, and callers fall back to GetSystemDirectoryW.
ZPLAT_API UINT GetSystemWow64DirectoryW(LPWSTR buffer, UINT size);

// The user of the process. size: in the buffer's capacity, out the length with the zero; too small
// a buffer fails with 122 and gives the size needed.
ZPLAT_API BOOL GetUserNameW(LPWSTR buffer, LPDWORD size);
// Host name, DNS domain (empty outside a domain) or both. size: in the capacity; out the length
// without the zero, or with it (and 234) when the buffer is too small.
ZPLAT_API BOOL GetComputerNameExW(COMPUTER_NAME_FORMAT format, LPWSTR buffer, LPDWORD size);
ZPLAT_API BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size);

namespace zplat {
// The Linux folder of a special-folder number (overrides, then XDG); empty for an unknown number
// or a folder that no mapped drive holds.
ZPLAT_API std::string knownFolderLinuxPath(int csidl);
// The user's own data folder for this system's stores ($XDG_DATA_HOME/zivra or ~/.local/share/zivra),
// in Linux form, whatever the drive map says.
ZPLAT_API std::string userDataFolder();
}  // namespace zplat
