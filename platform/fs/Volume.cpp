// Drives and volumes, answered from the drive map.
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <string>

#include "platform/fs/FileSystem.h"
#include "platform/fs/FsInternal.h"
#include "platform/text/Text.h"
#include "platform/win/LastError.h"

namespace {

// Sets the error and returns FALSE, so a caller can report and leave in one statement.
BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// The drive named by a root path ("C:", "C:\", "c:/", "\\?\C:\"); null takes the drive of the
// current folder. False when the text is not a drive root.
bool driveOfRoot(LPCWSTR rootPath, wchar_t& letter) {
    std::wstring root;
    if (rootPath == nullptr) {
        wchar_t buffer[4096];
        DWORD n = GetCurrentDirectoryW(4096, buffer);
        // A result of 4096 or more is the size that would be needed, and the buffer then holds no
        // usable path.
        if (n == 0 || n >= 4096) return false;
        // The first three characters are the root of the current folder: "D:\" from "D:\work".
        root = std::wstring(buffer, 3);
    } else {
        root = rootPath;
    }
    if (root.compare(0, 4, L"\\\\?\\") == 0) root = root.substr(4);
    if (root.size() < 2 || root[1] != L':') return false;
    // Only separators may follow the colon, so "C:" and "C:\" pass while "C:\x" is refused.
    for (size_t i = 2; i < root.size(); ++i)
        if (root[i] != L'\\' && root[i] != L'/') return false;
    letter = root[0];
    if (letter >= L'a' && letter <= L'z') letter = static_cast<wchar_t>(letter - L'a' + L'A');
    return letter >= L'A' && letter <= L'Z';
}

// stat follows links, so a drive root that is a link to a folder counts as a folder.
bool folderExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A null buffer means that the caller does not want the text, which is a success. The size counts
// characters with the final zero, so "NTFS" needs 5.
BOOL copyOut(const std::wstring& text, LPWSTR buffer, DWORD size) {
    if (buffer == nullptr) return TRUE;
    if (size < text.size() + 1) return FALSE;
    wmemcpy(buffer, text.c_str(), text.size() + 1);
    return TRUE;
}

}  // namespace

BOOL GetDiskFreeSpaceExW(LPCWSTR directory, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                         PULARGE_INTEGER totalFree) {
    std::string linuxPath;
    wchar_t current[4096];
    // Null and empty text both stand for the current folder.
    std::wstring where = directory != nullptr ? std::wstring(directory) : std::wstring();
    if (where.empty()) {
        DWORD n = GetCurrentDirectoryW(4096, current);
        if (n == 0 || n >= 4096) return FALSE;
        where = current;
    }
    DWORD error = zplat::windowsToLinuxPath(where, linuxPath);
    if (error != ERROR_SUCCESS) return fail(error);
    struct statvfs vfs;
    if (statvfs(linuxPath.c_str(), &vfs) != 0) {
        DWORD e = zplat::fsdetail::errorForPath(errno, linuxPath);
        // The argument names a folder, so a missing one is reported as a missing path rather than
        // a missing file.
        return fail(e == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : e);
    }
    // statvfs counts blocks in units of f_frsize; f_bsize serves only when that is zero. With a
    // unit of 4096, 1000 blocks are 4,096,000 bytes.
    uint64_t unit = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
    // f_bavail leaves out the blocks reserved for privileged users, while f_bfree below includes
    // them, so the caller's share can be smaller than the total free space.
    if (freeToCaller != nullptr) freeToCaller->QuadPart = static_cast<uint64_t>(vfs.f_bavail) * unit;
    if (total != nullptr) total->QuadPart = static_cast<uint64_t>(vfs.f_blocks) * unit;
    if (totalFree != nullptr) totalFree->QuadPart = static_cast<uint64_t>(vfs.f_bfree) * unit;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

UINT GetDriveTypeW(LPCWSTR rootPath) {
    wchar_t letter;
    if (!driveOfRoot(rootPath, letter)) return DRIVE_NO_ROOT_DIR;
    zplat::MappedDrive drive;
    // A drive that is mapped but whose folder is missing gets the same answer as an unmapped
    // letter.
    if (!zplat::findMappedDrive(letter, drive) || !folderExists(drive.root)) return DRIVE_NO_ROOT_DIR;
    return drive.type;
}

BOOL GetVolumeInformationW(LPCWSTR rootPath, LPWSTR volumeName, DWORD volumeNameSize, LPDWORD serialNumber,
                           LPDWORD maxComponentLength, LPDWORD fileSystemFlags, LPWSTR fileSystemName,
                           DWORD fileSystemNameSize) {
    wchar_t letter;
    if (!driveOfRoot(rootPath, letter)) return fail(ERROR_INVALID_NAME);
    zplat::MappedDrive drive;
    if (!zplat::findMappedDrive(letter, drive)) return fail(ERROR_PATH_NOT_FOUND);
    if (!folderExists(drive.root)) return fail(ERROR_NOT_READY);  // a drive without its medium
    DWORD flags = FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK;
    if (drive.fileSystem == L"NTFS") flags |= FILE_PERSISTENT_ACLS | FILE_SUPPORTS_USN_JOURNAL;
    // The volume name is always empty, yet a buffer given for it still needs room for the final
    // zero. Both texts are copied before the numbers, so a buffer that is too small leaves the
    // numeric outputs untouched.
    if (!copyOut(std::wstring(), volumeName, volumeNameSize)) return fail(ERROR_INSUFFICIENT_BUFFER);
    if (!copyOut(drive.fileSystem, fileSystemName, fileSystemNameSize))
        return fail(ERROR_INSUFFICIENT_BUFFER);
    if (serialNumber != nullptr) *serialNumber = zplat::fsdetail::volumeSerialOf(drive);
    if (maxComponentLength != nullptr) *maxComponentLength = 255;
    if (fileSystemFlags != nullptr) *fileSystemFlags = flags;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD GetLogicalDrives() {
    DWORD mask = 0;
    // Bit 0 stands for A, so C sets bit 2 and D bit 3: a map with just these two gives 4 + 8 = 12.
    for (const zplat::MappedDrive& d : zplat::mappedDrives()) mask |= 1u << (d.letter - L'A');
    SetLastError(ERROR_SUCCESS);
    return mask;
}

DWORD GetLogicalDriveStringsW(DWORD bufferLength, LPWSTR buffer) {
    std::wstring all;
    // Each drive adds four characters, its zero included. C and D make 8, so the buffer needs 9
    // with the closing zero, while a successful call returns 8.
    for (const zplat::MappedDrive& d : zplat::mappedDrives()) {
        all += d.letter;
        all += L":\\";
        all += L'\0';
    }
    SetLastError(ERROR_SUCCESS);
    // Too small a buffer gets the size needed, with the final zero.
    if (buffer == nullptr || bufferLength < all.size() + 1) return static_cast<DWORD>(all.size() + 1);
    // The text holds zeros between the drives, so it is copied by length; a string copy would stop
    // after the first drive.
    wmemcpy(buffer, all.data(), all.size());
    buffer[all.size()] = L'\0';
    return static_cast<DWORD>(all.size());
}
