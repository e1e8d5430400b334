#pragma once
// The Win32 file calls on Windows-form paths (see DriveMap.h). Every call sets the thread's last
// error with the Win32 numbers: 2 file not found, 3 path not found, 5 access denied, 80 file exists,
// 145 folder not empty, 183 already exists, 267 not a folder, ...
// Handles of opened files and searches live in the shared handle table (CloseHandle ends them).
#include <string>

#include "platform/Export.h"
#include "platform/fs/DriveMap.h"
#include "platform/win/Handle.h"
#include "platform/win/LastError.h"
#include "platform/win/WinTypes.h"

#ifndef ERROR_CALL_NOT_IMPLEMENTED
#define ERROR_CALL_NOT_IMPLEMENTED 120
#endif
#ifndef ERROR_BAD_LENGTH
#define ERROR_BAD_LENGTH 24
#endif
#ifndef ERROR_NEGATIVE_SEEK
#define ERROR_NEGATIVE_SEEK 131
#endif

typedef BYTE* LPBYTE;
typedef LONGLONG* PLONGLONG;
typedef LARGE_INTEGER* PLARGE_INTEGER;
typedef ULARGE_INTEGER* PULARGE_INTEGER;
typedef FILETIME* LPFILETIME;

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

// Only synchronous I/O exists here: every OVERLAPPED argument must be null.
struct OVERLAPPED;
typedef OVERLAPPED* LPOVERLAPPED;

// File attributes.
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_DEVICE 0x00000040u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define FILE_ATTRIBUTE_SPARSE_FILE 0x00000200u
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400u
#define FILE_ATTRIBUTE_COMPRESSED 0x00000800u
#define FILE_ATTRIBUTE_OFFLINE 0x00001000u
#define FILE_ATTRIBUTE_NOT_CONTENT_INDEXED 0x00002000u
#define FILE_ATTRIBUTE_ENCRYPTED 0x00004000u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu

// Access rights and sharing of CreateFileW.
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u
#define FILE_READ_DATA 0x0001u
#define FILE_WRITE_DATA 0x0002u
#define FILE_APPEND_DATA 0x0004u
#define FILE_READ_ATTRIBUTES 0x0080u
#define FILE_WRITE_ATTRIBUTES 0x0100u
#define DELETE 0x00010000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

// Creation dispositions.
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

// Flags of CreateFileW.
#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_OVERLAPPED 0x40000000u
#define FILE_FLAG_NO_BUFFERING 0x20000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000u
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u
#define FILE_FLAG_OPEN_REPARSE_POINT 0x00200000u

// SetFilePointerEx origins.
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

// MoveFileExW flags.
#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_COPY_ALLOWED 0x00000002u
#define MOVEFILE_DELAY_UNTIL_REBOOT 0x00000004u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

// GetVolumeInformationW flags.
#define FILE_CASE_SENSITIVE_SEARCH 0x00000001u
#define FILE_CASE_PRESERVED_NAMES 0x00000002u
#define FILE_UNICODE_ON_DISK 0x00000004u
#define FILE_PERSISTENT_ACLS 0x00000008u
#define FILE_SUPPORTS_USN_JOURNAL 0x02000000u

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard = 0, GetFileExMaxInfoLevel = 1 };

struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
};
typedef WIN32_FILE_ATTRIBUTE_DATA* LPWIN32_FILE_ATTRIBUTE_DATA;

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
};
typedef WIN32_FIND_DATAW* LPWIN32_FIND_DATAW;

// The narrow forms carry UTF-8 names (UTF-8 is the ANSI code page).
struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    char cFileName[MAX_PATH];
    char cAlternateFileName[14];
};
typedef WIN32_FIND_DATAA* LPWIN32_FIND_DATAA;

struct BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD nNumberOfLinks;
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
};
typedef BY_HANDLE_FILE_INFORMATION* LPBY_HANDLE_FILE_INFORMATION;

typedef BYTE BOOLEAN;

enum FILE_INFO_BY_HANDLE_CLASS {
    FileBasicInfo = 0,
    FileStandardInfo = 1,
    FileIdBothDirectoryInfo = 10,
    FileIdBothDirectoryRestartInfo = 11,
    FileIdInfo = 18,
};

struct FILE_BASIC_INFO {
    LARGE_INTEGER CreationTime;
    LARGE_INTEGER LastAccessTime;
    LARGE_INTEGER LastWriteTime;
    LARGE_INTEGER ChangeTime;
    DWORD FileAttributes;
};

struct FILE_STANDARD_INFO {
    LARGE_INTEGER AllocationSize;
    LARGE_INTEGER EndOfFile;
    DWORD NumberOfLinks;
    BOOLEAN DeletePending;
    BOOLEAN Directory;
};

struct FILE_ID_128 {
    BYTE Identifier[16];
};

struct FILE_ID_INFO {
    ULONGLONG VolumeSerialNumber;
    FILE_ID_128 FileId;  // the 64-bit file id in the first eight bytes, little-endian
};

// One entry of a folder listing. The names are UTF-16 as in the Windows layout, so FileNameLength
// counts bytes of UTF-16 (two per unit) and the entries of one buffer are chained by
// NextEntryOffset (0 in the last one), each aligned to 8 bytes.
struct FILE_ID_BOTH_DIR_INFO {
    DWORD NextEntryOffset;
    DWORD FileIndex;
    LARGE_INTEGER CreationTime;
    LARGE_INTEGER LastAccessTime;
    LARGE_INTEGER LastWriteTime;
    LARGE_INTEGER ChangeTime;
    LARGE_INTEGER EndOfFile;
    LARGE_INTEGER AllocationSize;
    DWORD FileAttributes;
    DWORD FileNameLength;
    DWORD EaSize;
    char ShortNameLength;
    char16_t ShortName[12];
    LARGE_INTEGER FileId;
    char16_t FileName[1];
};
typedef FILE_ID_BOTH_DIR_INFO* PFILE_ID_BOTH_DIR_INFO;

// Folders.
ZPLAT_API BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security);
ZPLAT_API BOOL RemoveDirectoryW(LPCWSTR path);
ZPLAT_API BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES security);
ZPLAT_API BOOL RemoveDirectoryA(LPCSTR path);

// Whole files.
ZPLAT_API BOOL DeleteFileW(LPCWSTR path);
ZPLAT_API BOOL DeleteFileA(LPCSTR path);
ZPLAT_API BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL failIfExists);
ZPLAT_API BOOL MoveFileW(LPCWSTR existing, LPCWSTR target);
ZPLAT_API BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags);
ZPLAT_API BOOL MoveFileA(LPCSTR existing, LPCSTR target);

// Attributes.
ZPLAT_API DWORD GetFileAttributesW(LPCWSTR path);
ZPLAT_API DWORD GetFileAttributesA(LPCSTR path);
ZPLAT_API BOOL GetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID info);
ZPLAT_API BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes);

// Opened files. Share modes hold between the handles of every process (see platform/README.md):
// an open that an existing handle's sharing does not admit, or whose own sharing does not admit an
// existing handle's access, fails with 32; so do DeleteFileW and MoveFileExW of a file held
// without FILE_SHARE_DELETE. Folder handles take no part.
ZPLAT_API HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                             DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
ZPLAT_API HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                             DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
// On a pipe end (CreatePipe) ReadFile reads once, what is there, waiting for the first byte, and
// fails with 109 once every writer has closed; WriteFile fails with 232 once the reader has.
ZPLAT_API BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped);
ZPLAT_API BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written,
                         LPOVERLAPPED overlapped);
ZPLAT_API BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition,
                                DWORD method);
ZPLAT_API DWORD SetFilePointer(HANDLE file, LONG distanceLow, LONG* distanceHigh, DWORD method);
ZPLAT_API BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
ZPLAT_API DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
ZPLAT_API BOOL FlushFileBuffers(HANDLE file);
ZPLAT_API BOOL SetEndOfFile(HANDLE file);
ZPLAT_API BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite);
ZPLAT_API BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess,
                           const FILETIME* lastWrite);
ZPLAT_API BOOL GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info);
// FileBasicInfo, FileStandardInfo, FileIdInfo, and for a folder opened with
// FILE_FLAG_BACKUP_SEMANTICS the listing classes: each call fills the buffer with as many entries
// as fit ("." and ".." first, except in a drive root) and fails with 18 after the last one;
// the restart class starts the listing again. An entry that does not fit alone gives 234.
ZPLAT_API BOOL GetFileInformationByHandleEx(HANDLE file, FILE_INFO_BY_HANDLE_CLASS infoClass, LPVOID buffer,
                                            DWORD bufferSize);

// TRUE when the path names an existing file or folder.
ZPLAT_API BOOL PathFileExistsW(LPCWSTR path);

// Searches: "*" and "?" in the last part of the pattern, matched without regard to case.
ZPLAT_API HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
ZPLAT_API BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data);
ZPLAT_API HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data);
ZPLAT_API BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data);
ZPLAT_API BOOL FindClose(HANDLE find);

// Drives and volumes (from the drive map).
ZPLAT_API BOOL GetDiskFreeSpaceExW(LPCWSTR directory, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                                   PULARGE_INTEGER totalFree);
ZPLAT_API UINT GetDriveTypeW(LPCWSTR rootPath);
ZPLAT_API BOOL GetVolumeInformationW(LPCWSTR rootPath, LPWSTR volumeName, DWORD volumeNameSize,
                                     LPDWORD serialNumber, LPDWORD maxComponentLength,
                                     LPDWORD fileSystemFlags, LPWSTR fileSystemName,
                                     DWORD fileSystemNameSize);
ZPLAT_API DWORD GetLogicalDrives();
ZPLAT_API DWORD GetLogicalDriveStringsW(DWORD bufferLength, LPWSTR buffer);

// The current folder, in Windows form.
ZPLAT_API DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer);
ZPLAT_API BOOL SetCurrentDirectoryW(LPCWSTR path);
ZPLAT_API DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart);

namespace zplat {

// The file id of a Linux path as the file calls report it: the inode number in the low 48 bits and
// a 16-bit sequence in the top bits; the root folder of a mapped drive is 0x0005000000000005.
// 0 when the path cannot be read (errno tells why).
ZPLAT_API uint64_t fileIdOfLinuxPath(const std::string& linuxPath);
// The Linux path behind an open file handle; empty for anything else.
ZPLAT_API std::string linuxPathOfHandle(HANDLE file);

// Makes a file or folder (Windows form) readable and writable by its owner alone, as a private
// access list would on Windows. FALSE with the last error when the path cannot be changed.
// The entry is opened without following links and changed through that descriptor: a link (also
// one swapped in while it runs) is refused with ERROR_ACCESS_DENIED.
ZPLAT_API BOOL restrictToOwner(const std::wstring& path);

// A folder or file that is private from its first moment, as one created with a private access
// list on Windows: a missing one is created owner-only (folder 0700, file 0600, empty), an existing
// one is restricted as restrictToOwner does; links are refused (ERROR_ACCESS_DENIED). The parent
// folder must exist. FALSE with the last error when it cannot be done.
ZPLAT_API BOOL createOwnerOnlyFolder(const std::wstring& path);
ZPLAT_API BOOL createOwnerOnlyFile(const std::wstring& path);
// The same for a Linux path (for callers that hold one, such as the log files).
ZPLAT_API BOOL createOwnerOnlyFolderAt(const std::string& linuxPath);
ZPLAT_API BOOL createOwnerOnlyFileAt(const std::string& linuxPath);

// Whether a file (Windows form) may be run as a program here: a regular file with an execute bit
// of its owner, group or others set, links followed. False for folders and missing files.
ZPLAT_API bool hasExecuteBit(const std::wstring& path);

}  // namespace zplat
