#pragma once
// Shared pieces of the file module; not part of its interface.
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/fs/DriveMap.h"
#include "platform/fs/FileSystem.h"
#include "platform/win/WinTypes.h"

namespace zplat {
namespace fsdetail {

// A Windows path taken apart: drive letter (upper case) and the parts below the drive root, with
// "." and ".." already applied.
struct WindowsPath {
    wchar_t letter = 0;
    std::vector<std::wstring> parts;
};

// Takes a Windows path apart; relative forms are joined to the current folder. The last part may
// hold "*" and "?" when wildcards is set. 0 or the Win32 error.
DWORD parseWindowsPath(const std::wstring& path, bool wildcards, WindowsPath& out);
// "X:\a\b" of parsed parts ("X:\" for the root).
std::wstring formatWindowsPath(const WindowsPath& path);

// A Windows path resolved to Linux, with what the file calls need to know about it.
struct ResolvedPath {
    std::string linuxPath;  // the Linux path, matched to existing names without regard to case
    MappedDrive drive;
    bool isDriveRoot = false;
    std::wstring lastPart;  // the last part as the caller spelled it (empty for the root)
};
DWORD resolvePath(const std::wstring& path, ResolvedPath& out);
// The same for a pattern: the folder resolved and the last part kept as the pattern.
DWORD resolvePattern(const std::wstring& pattern, ResolvedPath& folder, std::wstring& lastPattern);

// 2 when the parent folder of a missing path exists, else 3.
DWORD missingPathError(const std::string& linuxPath);
// errno to Win32 for a call on a path: ENOENT becomes 2 or 3 by the parent.
DWORD errorForPath(int err, const std::string& linuxPath);

std::string parentOf(const std::string& linuxPath);
bool isMappedDriveRoot(const struct stat& st);

// Times and attributes as the file calls report them.
FILETIME toFileTime(uint64_t value);
uint64_t fromFileTime(const FILETIME& ft);
uint64_t fileTimeOf(const struct timespec& ts);
struct timespec timespecOf(uint64_t fileTime);
uint64_t creationTimeOf(const std::string& linuxPath, const struct stat& st);
void recordCreationTime(const std::string& linuxPath, uint64_t fileTime);
uint64_t nowFileTime();
// The attribute bits that live in the extended attribute; read-only follows the write bits of the
// mode, the folder bit the file type.
const DWORD kStoredAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
bool storeAttributes(const std::string& linuxPath, DWORD attributes);
bool hasStoredAttributes(const std::string& linuxPath);
// fd: a descriptor open on the entry to read its stored attributes through, or -1.
DWORD attributesOf(const std::string& linuxPath, const struct stat& st, bool isLink, int fd = -1);
// The same for the entry name of the open folder dirFd, without opening it.
DWORD attributesAt(int dirFd, const std::string& name, const std::string& linuxPath, const struct stat& st,
                   bool isLink);
// Fills the common part of the attribute records from a path; false with errno set on failure.
bool statPath(const std::string& linuxPath, struct stat& st, bool& isLink);
// statPath with the attributes and the creation time, read with as few calls as the entry allows
// (listings ask this for every entry); false with errno set when the entry is gone.
struct EntryFacts {
    struct stat st;
    bool isLink = false;
    DWORD attributes = 0;
    uint64_t creationTime = 0;
};
bool entryFacts(const std::string& linuxPath, EntryFacts& facts);
// The same for the entry name of the folder open as dirFd (linuxPath: its path, for the stored
// values that no call reads relative to a folder).
bool entryFactsAt(int dirFd, const std::string& name, const std::string& linuxPath, EntryFacts& facts);
// The stat and the attributes that the entry's kind and mode give, without the values stored with
// it (so without a creation time): one call (two for a link), relative to dirFd or, with
// AT_FDCWD, by the path in name.
bool entryKindFactsAt(int dirFd, const std::string& name, EntryFacts& facts);
// The entries of a folder that match a pattern (null: all), "." and ".." first when withDots,
// then in name order without regard to case. False with errno set when the folder cannot be read.
struct FolderEntry {
    std::string linuxName;
    std::wstring name;
};
bool listFolder(const std::string& folder, bool withDots, const std::wstring* pattern,
                std::vector<FolderEntry>& entries);
// The same for the folder open as dirFd, read from its start (dirFd must be open for reading).
bool listFolderAt(int dirFd, bool withDots, std::vector<FolderEntry>& entries);
std::string entryPath(const std::string& folder, const std::string& linuxName);

// The descriptor and access of an open file handle; false for any other handle.
bool descriptorOfFile(HANDLE file, int& fd, bool& canRead, bool& canWrite);

// Share modes of one open handle (ShareModes.cpp): the locks on the reserved bytes of its file,
// held for as long as the handle, released when it closes or its process ends.
class ShareHold {
public:
    ShareHold() = default;
    ~ShareHold();
    ShareHold(const ShareHold&) = delete;
    ShareHold& operator=(const ShareHold&) = delete;

    // Takes the holds of a handle on fd with the access kinds and the sharing (FILE_SHARE_* bits)
    // given, or 32 when a handle of any process excludes it. fdReads tells whether fd is open for
    // reading; otherwise a read descriptor of the same file carries the holds.
    DWORD acquire(int fd, bool fdReads, DWORD accessKinds, DWORD shareMode);

private:
    void reset();
    int fd_ = -1;
    bool owned_ = false;  // fd_ is the hold's own descriptor (closing it releases the holds)
};

// 32 when a handle of any process holds the regular file at the path without sharing delete,
// else 0. Files that cannot be opened for reading are never held, so they give 0.
DWORD deleteSharingOf(const std::string& linuxPath);

uint64_t fileIdOf(const std::string& linuxPath, const struct stat& st, int fd);
// The id of the entry name of the folder open as dirFd, its stat and whether it is a drive root
// known (see DriveRoots).
uint64_t fileIdAt(int dirFd, const std::string& name, const struct stat& st, bool isDriveRoot);
// The roots of the mapped drives, looked at once and then asked for any number of entries.
class DriveRoots {
public:
    bool holds(const struct stat& st);

private:
    bool taken_ = false;
    std::vector<std::pair<dev_t, ino_t>> roots_;
};

DWORD volumeSerialOf(const MappedDrive& drive);

}  // namespace fsdetail
}  // namespace zplat
