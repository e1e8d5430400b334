// Times, attributes and file ids as the file calls report them.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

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

// Which of our two stored values an entry carries, from one listing of its attribute names; most
// entries carry none, and one call then answers what two reads would.
struct StoredNames {
    bool known = false;  // false: the names could not be listed, so each value is read on its own
    bool creationTime = false;
    bool attributes = false;
};

// listxattrat: the names of an entry relative to an open folder (kernels from 6.13 on).
#if defined(SYS_listxattrat)
const long kListXattrAt = SYS_listxattrat;
#elif defined(__x86_64__) || defined(__aarch64__)
const long kListXattrAt = 465;
#else
const long kListXattrAt = -1;
#endif
std::atomic<bool> listXattrAtMissing{kListXattrAt < 0};

// dirFd and name: the entry relative to an open folder, or AT_FDCWD and the path.
ssize_t listNames(int dirFd, const char* name, const std::string& path, char* list, size_t size) {
    if (dirFd != AT_FDCWD && !listXattrAtMissing.load(std::memory_order_relaxed)) {
        const long n = syscall(kListXattrAt, dirFd, name, AT_SYMLINK_NOFOLLOW, list, size);
        if (n >= 0 || errno != ENOSYS) return static_cast<ssize_t>(n);
        listXattrAtMissing = true;
    }
    return llistxattr(path.c_str(), list, size);
}

StoredNames storedNamesOf(int dirFd, const char* name, const std::string& path) {
    StoredNames names;
    char list[1024];
    const ssize_t n = listNames(dirFd, name, path, list, sizeof(list));
    if (n < 0) {
        // Without user attributes on the file system neither value exists; anything else (a list
        // longer than the buffer) is left to the reads themselves.
        names.known = errno == ENOTSUP;
        return names;
    }
    names.known = true;
    for (ssize_t at = 0; at < n;) {
        const char* entry = list + at;
        const size_t length = strnlen(entry, static_cast<size_t>(n - at));
        if (std::strcmp(entry, kCreationTimeAttribute) == 0) names.creationTime = true;
        if (std::strcmp(entry, kAttributesAttribute) == 0) names.attributes = true;
        at += static_cast<ssize_t>(length) + 1;
    }
    return names;
}

// The generation of an entry from its file handle, which takes no open: a watcher of the folder sees
// no open and close for it. The handle of the generic form holds the 32-bit inode number and the
// generation; anything else, or a handle of another inode (a link), gives false.
bool handleGeneration(int dirFd, const char* name, const struct stat& st, unsigned int& generation) {
    if ((static_cast<uint64_t>(st.st_ino) >> 32) != 0) return false;
    struct {
        struct file_handle handle;
        unsigned char room[MAX_HANDLE_SZ];
    } buffer;
    buffer.handle.handle_bytes = MAX_HANDLE_SZ;
    int mountId = 0;
    if (name_to_handle_at(dirFd, name, &buffer.handle, &mountId, 0) != 0) return false;
    const int kInodeAndGeneration = 1;
    if (buffer.handle.handle_type != kInodeAndGeneration || buffer.handle.handle_bytes != 8) return false;
    uint32_t words[2];
    std::memcpy(words, buffer.handle.f_handle, sizeof(words));
    if (words[0] != static_cast<uint32_t>(st.st_ino)) return false;
    generation = words[1];
    return true;
}

// Per device: whether the handle's generation is the one FS_IOC_GETVERSION reports. Decided by the
// first entry of the device that answers both ways; until then, and where they differ, ids keep
// coming from an opened descriptor.
enum class HandleRoute { kUnknown, kTrusted, kRefused };

struct HandleRoutes {
    std::mutex mutex;
    std::vector<std::pair<dev_t, HandleRoute>> devices;
};

HandleRoutes& handleRoutes() {
    static HandleRoutes* routes = new HandleRoutes;  // never destroyed: ids are asked until exit
    return *routes;
}

HandleRoute handleRouteOf(dev_t device) {
    HandleRoutes& routes = handleRoutes();
    std::lock_guard<std::mutex> lock(routes.mutex);
    for (const auto& d : routes.devices)
        if (d.first == device) return d.second;
    return HandleRoute::kUnknown;
}

void decideHandleRoute(dev_t device, HandleRoute route) {
    HandleRoutes& routes = handleRoutes();
    std::lock_guard<std::mutex> lock(routes.mutex);
    for (auto& d : routes.devices)
        if (d.first == device) return;
    routes.devices.emplace_back(device, route);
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

namespace {
DWORD attributesFrom(const struct stat& st, bool isLink, bool hasStored, uint64_t stored) {
    DWORD attributes = 0;
    bool isDirectory = S_ISDIR(st.st_mode);
    if (hasStored) {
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
}  // namespace

namespace {
void storedFacts(int dirFd, const char* name, const std::string& linuxPath, EntryFacts& facts) {
    const StoredNames names = storedNamesOf(dirFd, name, linuxPath);
    uint64_t value = 0;
    const bool hasCreation = (!names.known || names.creationTime) &&
                             readStoredNumber(linuxPath, kCreationTimeAttribute, value, 8);
    facts.creationTime = hasCreation ? value : fileTimeOf(facts.st.st_ctim);
    const bool hasAttributes = (!names.known || names.attributes) &&
                               readStoredNumber(linuxPath, kAttributesAttribute, value, 4);
    facts.attributes = attributesFrom(facts.st, facts.isLink, hasAttributes, value);
}
}  // namespace

bool entryFacts(const std::string& linuxPath, EntryFacts& facts) {
    if (!statPath(linuxPath, facts.st, facts.isLink)) return false;
    storedFacts(AT_FDCWD, linuxPath.c_str(), linuxPath, facts);
    return true;
}

bool entryFactsAt(int dirFd, const std::string& name, const std::string& linuxPath, EntryFacts& facts) {
    if (fstatat(dirFd, name.c_str(), &facts.st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    facts.isLink = S_ISLNK(facts.st.st_mode);
    if (facts.isLink) {
        struct stat target;
        if (fstatat(dirFd, name.c_str(), &target, 0) == 0) facts.st = target;  // a dangling link stays a link
    }
    storedFacts(dirFd, name.c_str(), linuxPath, facts);
    return true;
}

bool entryKindFactsAt(int dirFd, const std::string& name, EntryFacts& facts) {
    if (fstatat(dirFd, name.c_str(), &facts.st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    facts.isLink = S_ISLNK(facts.st.st_mode);
    if (facts.isLink) {
        struct stat target;
        if (fstatat(dirFd, name.c_str(), &target, 0) == 0) facts.st = target;  // a dangling link stays a link
    }
    facts.creationTime = 0;
    facts.attributes = attributesFrom(facts.st, facts.isLink, false, 0);
    return true;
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
    uint64_t stored = 0;
    const bool hasStored = readStoredNumber(linuxPath, kAttributesAttribute, stored, 4, isLink ? -1 : fd);
    return attributesFrom(st, isLink, hasStored, stored);
}

DWORD attributesAt(int dirFd, const std::string& name, const std::string& linuxPath, const struct stat& st,
                   bool isLink) {
    const StoredNames names = storedNamesOf(dirFd, name.c_str(), linuxPath);
    uint64_t stored = 0;
    const bool hasStored = (!names.known || names.attributes) &&
                           readStoredNumber(linuxPath, kAttributesAttribute, stored, 4);
    return attributesFrom(st, isLink, hasStored, stored);
}

bool storeAttributes(const std::string& linuxPath, DWORD attributes) {
    return storeNumber(linuxPath, kAttributesAttribute, attributes & kStoredAttributes, 4);
}

bool hasStoredAttributes(const std::string& linuxPath) {
    uint64_t stored;
    return readStoredNumber(linuxPath, kAttributesAttribute, stored, 4);
}

namespace {
// The generation of the entry dirFd/name (AT_FDCWD and a path alike); fd is a descriptor open on
// it, or -1.
unsigned int generationOf(int dirFd, const char* name, const struct stat& st, int fd) {
    int value = 0;
    if (fd >= 0 && ioctl(fd, FS_IOC_GETVERSION, &value) == 0) return static_cast<unsigned int>(value);
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return 0;
    const HandleRoute route = handleRouteOf(st.st_dev);
    unsigned int fromHandle = 0;
    if (route == HandleRoute::kTrusted && handleGeneration(dirFd, name, st, fromHandle)) return fromHandle;
    // Handles opened without read access cannot be asked; a descriptor of our own can.
    unsigned int generation = 0;
    int own = openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (own >= 0) {
        struct stat opened;
        if (ioctl(own, FS_IOC_GETVERSION, &value) == 0) {
            generation = static_cast<unsigned int>(value);
            // The same inode through the name and the descriptor, or the sample proves nothing.
            if (route == HandleRoute::kUnknown && fstat(own, &opened) == 0 && opened.st_ino == st.st_ino &&
                opened.st_dev == st.st_dev) {
                const bool same = handleGeneration(dirFd, name, st, fromHandle) && fromHandle == generation;
                decideHandleRoute(st.st_dev, same ? HandleRoute::kTrusted : HandleRoute::kRefused);
            }
        }
        close(own);
    }
    return generation;
}

uint64_t idOf(unsigned int generation, const struct stat& st) {
    return (static_cast<uint64_t>(generation & 0xFFFFu) << 48) |
           (static_cast<uint64_t>(st.st_ino) & 0x0000FFFFFFFFFFFFull);
}
}  // namespace

uint64_t fileIdOf(const std::string& linuxPath, const struct stat& st, int fd) {
    // Only folders can be drive roots; asking the drive map for every file of a long listing costs.
    if (S_ISDIR(st.st_mode) && isMappedDriveRoot(st)) return kDriveRootId;
    // The sequence is the inode's generation where the file system keeps one, so that a reused
    // inode number gives a different id.
    return idOf(generationOf(AT_FDCWD, linuxPath.c_str(), st, fd), st);
}

uint64_t fileIdAt(int dirFd, const std::string& name, const struct stat& st, bool isDriveRoot) {
    if (isDriveRoot) return kDriveRootId;
    return idOf(generationOf(dirFd, name.c_str(), st, -1), st);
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

uint64_t fileIdOfLinuxEntryAt(int dirFd, const std::string& name, const struct stat& st) {
    return fsdetail::fileIdAt(dirFd, name, st, S_ISDIR(st.st_mode) && fsdetail::isMappedDriveRoot(st));
}

DWORD fileAttributesOfLinuxEntryAt(int dirFd, const std::string& name, const std::string& linuxPath,
                                   const struct stat& st, bool isLink) {
    return fsdetail::attributesAt(dirFd, name, linuxPath, st, isLink);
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
