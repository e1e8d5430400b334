// Times, attributes and file ids as the file calls report them.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/fs/FileSystem.h"
#include "platform/fs/FsInternal.h"
#include "platform/fs/FsLinux.h"

namespace zplat {
namespace fsdetail {
namespace {
// 100-ns intervals between 1601-01-01 and 1970-01-01.
const uint64_t kUnixEpochAsFileTime = 116444736000000000ull;
const char kCreationTimeAttribute[] = "user.zivra.ctime";
const char kAttributesAttribute[] = "user.zivra.attributes";
const uint64_t kDriveRootId = kDriveRootFileId;

bool readStoredNumber(const std::string& path, const char* name, uint64_t& value, size_t size, int fd = -1) {
    unsigned char bytes[8] = {0};
    ssize_t n = fd >= 0 ? fgetxattr(fd, name, bytes, sizeof(bytes))
                        : lgetxattr(path.c_str(), name, bytes, sizeof(bytes));
    if (n != static_cast<ssize_t>(size)) return false;
    value = 0;
    for (size_t i = 0; i < size; ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    return true;
}

bool storeNumber(const std::string& path, const char* name, uint64_t value, size_t size) {
    unsigned char bytes[8];
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    return lsetxattr(path.c_str(), name, bytes, size, 0) == 0;
}
}  // namespace

FILETIME toFileTime(uint64_t value) {
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(value >> 32);
    return ft;
}

uint64_t fromFileTime(const FILETIME& ft) {
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

uint64_t fileTimeOf(const struct timespec& ts) {
    int64_t ticks = static_cast<int64_t>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100;
    if (ticks < -static_cast<int64_t>(kUnixEpochAsFileTime)) return 0;
    return static_cast<uint64_t>(ticks + static_cast<int64_t>(kUnixEpochAsFileTime));
}

struct timespec timespecOf(uint64_t fileTime) {
    int64_t ticks = static_cast<int64_t>(fileTime) - static_cast<int64_t>(kUnixEpochAsFileTime);
    struct timespec ts;
    int64_t seconds = ticks / 10000000;
    int64_t rest = ticks % 10000000;
    if (rest < 0) {
        rest += 10000000;
        --seconds;
    }
    ts.tv_sec = static_cast<time_t>(seconds);
    ts.tv_nsec = static_cast<long>(rest * 100);
    return ts;
}

uint64_t nowFileTime() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return fileTimeOf(ts);
}

uint64_t creationTimeOf(const std::string& linuxPath, const struct stat& st) {
    uint64_t value;
    if (readStoredNumber(linuxPath, kCreationTimeAttribute, value, 8)) return value;
    return fileTimeOf(st.st_ctim);
}

void recordCreationTime(const std::string& linuxPath, uint64_t fileTime) {
    // File systems without user attributes fall back to the change time; nothing to report.
    storeNumber(linuxPath, kCreationTimeAttribute, fileTime, 8);
}

bool statPath(const std::string& linuxPath, struct stat& st, bool& isLink) {
    if (lstat(linuxPath.c_str(), &st) != 0) return false;
    isLink = S_ISLNK(st.st_mode);
    if (isLink) {
        struct stat target;
        if (stat(linuxPath.c_str(), &target) == 0) st = target;  // a dangling link stays a link
    }
    return true;
}

DWORD attributesOf(const std::string& linuxPath, const struct stat& st, bool isLink, int fd) {
    DWORD attributes = 0;
    uint64_t stored;
    bool isDirectory = S_ISDIR(st.st_mode);
    if (readStoredNumber(linuxPath, kAttributesAttribute, stored, 4, isLink ? -1 : fd)) {
        attributes = static_cast<DWORD>(stored) & kStoredAttributes;
    } else if (!isDirectory) {
        attributes = FILE_ATTRIBUTE_ARCHIVE;
    }
    if (isDirectory)
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    else if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        attributes |= FILE_ATTRIBUTE_READONLY;
    if (isLink) attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
    return attributes;
}

bool storeAttributes(const std::string& linuxPath, DWORD attributes) {
    return storeNumber(linuxPath, kAttributesAttribute, attributes & kStoredAttributes, 4);
}

bool hasStoredAttributes(const std::string& linuxPath) {
    uint64_t stored;
    return readStoredNumber(linuxPath, kAttributesAttribute, stored, 4);
}

uint64_t fileIdOf(const std::string& linuxPath, const struct stat& st, int fd) {
    // Only folders can be drive roots; asking the drive map for every file of a long listing costs.
    if (S_ISDIR(st.st_mode) && isMappedDriveRoot(st)) return kDriveRootId;
    // The sequence is the inode's generation where the file system keeps one, so that a reused
    // inode number gives a different id.
    unsigned int generation = 0;
    int value = 0;
    if (fd >= 0 && ioctl(fd, FS_IOC_GETVERSION, &value) == 0) {
        generation = static_cast<unsigned int>(value);
    } else if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
        // Handles opened without read access cannot be asked; a descriptor of our own can.
        int own = open(linuxPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (own >= 0) {
            if (ioctl(own, FS_IOC_GETVERSION, &value) == 0) generation = static_cast<unsigned int>(value);
            close(own);
        }
    }
    return (static_cast<uint64_t>(generation & 0xFFFFu) << 48) |
           (static_cast<uint64_t>(st.st_ino) & 0x0000FFFFFFFFFFFFull);
}

DWORD volumeSerialOf(const MappedDrive& drive) {
    // Stable for a drive and different between drives even when their folders share a device.
    uint32_t hash = 2166136261u;
    auto mix = [&hash](unsigned char c) {
        hash ^= c;
        hash *= 16777619u;
    };
    mix(static_cast<unsigned char>(drive.letter));
    for (char c : drive.root) mix(static_cast<unsigned char>(c));
    return hash;
}

}  // namespace fsdetail

bool statLinuxEntry(const std::string& linuxPath, struct stat& st, bool& isLink) {
    return fsdetail::statPath(linuxPath, st, isLink);
}

uint64_t fileIdOfLinuxEntry(const std::string& linuxPath, const struct stat& st, int fd) {
    return fsdetail::fileIdOf(linuxPath, st, fd);
}

DWORD fileAttributesOfLinuxEntry(const std::string& linuxPath, const struct stat& st, bool isLink, int fd) {
    return fsdetail::attributesOf(linuxPath, st, isLink, fd);
}

uint64_t fileIdOfLinuxPath(const std::string& linuxPath) {
    struct stat st;
    if (stat(linuxPath.c_str(), &st) != 0) return 0;
    return fsdetail::fileIdOf(linuxPath, st, -1);
}

namespace {

// Changes the mode through a descriptor of the entry itself, opened without following a link, so
// that a link swapped in after the check is never followed. The descriptor is a path descriptor
// (an entry the owner cannot read is changed all the same); its /proc name is the opened inode.
BOOL restrictLinuxEntry(const std::string& linuxPath) {
    const int fd = open(linuxPath.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        setLastErrorFromErrno();
        return FALSE;
    }
    struct stat st;
    BOOL done = FALSE;
    if (fstat(fd, &st) != 0) {
        setLastErrorFromErrno();
    } else if (S_ISLNK(st.st_mode)) {  // never change what a planted link points at
        SetLastError(ERROR_ACCESS_DENIED);
    } else {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (chmod(self.c_str(), S_ISDIR(st.st_mode) ? 0700 : 0600) != 0) {
            setLastErrorFromErrno();
        } else {
            SetLastError(ERROR_SUCCESS);
            done = TRUE;
        }
    }
    close(fd);
    return done;
}

}  // namespace

BOOL restrictToOwner(const std::wstring& path) {
    std::string linuxPath;
    DWORD error = windowsToLinuxPath(path, linuxPath);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    return restrictLinuxEntry(linuxPath);
}

BOOL createOwnerOnlyFolderAt(const std::string& linuxPath) {
    if (mkdir(linuxPath.c_str(), 0700) == 0) {
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    if (errno != EEXIST) {
        setLastErrorFromErrno();
        return FALSE;
    }
    return restrictLinuxEntry(linuxPath);
}

BOOL createOwnerOnlyFileAt(const std::string& linuxPath) {
    // Created 0600 before its first byte; an existing file (never a link) is restricted the same way.
    const int fd = open(linuxPath.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        if (errno == ELOOP) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (errno != EACCES) {
            setLastErrorFromErrno();
            return FALSE;
        }
        return restrictLinuxEntry(linuxPath);
    }
    struct stat st;
    BOOL done = TRUE;
    if (fstat(fd, &st) != 0 || (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode))) {
        SetLastError(ERROR_ACCESS_DENIED);
        done = FALSE;
    } else if ((st.st_mode & 0777) != 0600 && fchmod(fd, 0600) != 0) {
        setLastErrorFromErrno();
        done = FALSE;
    } else {
        SetLastError(ERROR_SUCCESS);
    }
    close(fd);
    return done;
}

BOOL createOwnerOnlyFolder(const std::wstring& path) {
    std::string linuxPath;
    DWORD error = windowsToLinuxPath(path, linuxPath);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    return createOwnerOnlyFolderAt(linuxPath);
}

BOOL createOwnerOnlyFile(const std::wstring& path) {
    std::string linuxPath;
    DWORD error = windowsToLinuxPath(path, linuxPath);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    return createOwnerOnlyFileAt(linuxPath);
}

}  // namespace zplat
