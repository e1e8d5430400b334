// Calls on whole files and folders by path.
#include "platform/fs/FileSystem.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fs/FsInternal.h"
#include "platform/text/Text.h"
#include "platform/win/LastError.h"

using zplat::fsdetail::ResolvedPath;
using zplat::fsdetail::resolvePath;

namespace {

// Lets a call site set the last error and return in one statement. The argument is evaluated
// first, so an errno used in it is read before anything here can change it.
BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Success resets the last error too, so a code from an earlier call does not linger.
BOOL succeed() {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

std::wstring wide(LPCSTR s) { return zplat::utf8ToWide(s); }

// A file counts as read-only when nobody has a write bit: 0444 does, 0644 does not. Whether the
// current user may write plays no part, and folders are never read-only in this sense.
bool isReadOnly(const struct stat& st) {
    return !S_ISDIR(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// Copies the user attributes that stand for Windows attributes and the creation time.
void copyStoredAttributes(const std::string& from, const std::string& to) {
    static const char* const names[] = {"user.zivra.attributes"};
    for (const char* name : names) {
        char buffer[64];
        ssize_t n = lgetxattr(from.c_str(), name, buffer, sizeof(buffer));
        // A source without the attribute is skipped, and a failure to set it is ignored: the copy
        // counts as done even where the file system takes no user attributes.
        if (n >= 0) lsetxattr(to.c_str(), name, buffer, static_cast<size_t>(n), 0);
    }
}

// Copies the bytes of one file into a new temporary file beside the target and moves it into
// place, so that a failed copy never leaves a partly written target. 0 or the Win32 error.
DWORD copyFileContent(const std::string& source, const struct stat& sourceStat, const std::string& target,
                      bool replace, bool keepCreationTime) {
    int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return zplat::fsdetail::errorForPath(errno, source);
    // The temporary file lies in the target's own folder, so the final rename or link stays within
    // one file system and can be atomic.
    std::string temp = zplat::fsdetail::parentOf(target) + "/.zivra-copy-XXXXXX";
    // mkostemp writes the chosen name over the X characters, so it needs a writable, terminated
    // buffer rather than the string itself.
    std::vector<char> templ(temp.begin(), temp.end());
    templ.push_back('\0');
    int out = mkostemp(templ.data(), O_CLOEXEC);
    if (out < 0) {
        // The error is worked out before close, which could overwrite errno.
        DWORD e = zplat::fsdetail::errorForPath(errno, target);
        close(in);
        return e;
    }
    temp = templ.data();
    DWORD error = ERROR_SUCCESS;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        ssize_t n = read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            error = zplat::win32ErrorFromErrno(errno);
            break;
        }
        if (n == 0) break;
        ssize_t done = 0;
        // write may take fewer bytes than offered, so the rest is offered again until the whole
        // block is out.
        while (done < n) {
            ssize_t w = write(out, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                error = zplat::win32ErrorFromErrno(errno);
                break;
            }
            done += w;
        }
        if (error != ERROR_SUCCESS) break;
    }
    close(in);
    // The data is forced to disk before the file gets its final name, so the target name does not
    // come to stand for content that was never written. Errors that surface only at this point
    // still stop the copy.
    if (error == ERROR_SUCCESS && fsync(out) != 0) error = zplat::win32ErrorFromErrno(errno);
    if (error == ERROR_SUCCESS) {
        // mkostemp creates the file with mode 0600, so the permissions of the source have to be
        // set explicitly.
        fchmod(out, sourceStat.st_mode & 07777);
        // The copy keeps the last-write time of its source, as on Windows.
        struct timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
        // Set after the last write, since each write would move the modification time again.
        futimens(out, times);
    }
    close(out);
    if (error == ERROR_SUCCESS) {
        copyStoredAttributes(source, temp);
        // A move across devices keeps the creation time of the source, while a plain copy counts
        // as created now. It is recorded on the temporary file, before the target name appears.
        zplat::fsdetail::recordCreationTime(temp, keepCreationTime
                                                      ? zplat::fsdetail::creationTimeOf(source, sourceStat)
                                                      : zplat::fsdetail::nowFileTime());
        // rename swaps an existing target in one step. The other branch must fail if the target
        // exists, even if it came into being after the caller looked.
        if (replace) {
            if (rename(temp.c_str(), target.c_str()) != 0)
                error = zplat::fsdetail::errorForPath(errno, target);
        } else if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno == EINVAL || errno == ENOSYS) {
                // File systems without the no-replace rename: a hard link fails just as atomically.
                if (link(temp.c_str(), target.c_str()) != 0)
                    error =
                        errno == EEXIST ? ERROR_FILE_EXISTS : zplat::fsdetail::errorForPath(errno, target);
            } else {
                error = errno == EEXIST ? ERROR_FILE_EXISTS : zplat::fsdetail::errorForPath(errno, target);
            }
        }
    }
    unlink(temp.c_str());  // gone already after a rename; left after a link or a failure
    return error;
}

}  // namespace

// Creates the last folder of the path only; a missing parent gives ERROR_PATH_NOT_FOUND. The
// security attributes are ignored, and the permissions are 0777 less the process umask.
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES) {
    if (path == nullptr) return fail(ERROR_PATH_NOT_FOUND);
    ResolvedPath p;
    DWORD error = resolvePath(path, p);
    if (error != ERROR_SUCCESS) return fail(error);
    if (p.isDriveRoot) {
        struct stat st;
        // A drive root cannot be created: an existing one gives access denied, and one whose
        // folder is missing gives path not found.
        return fail(stat(p.linuxPath.c_str(), &st) == 0 ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND);
    }
    if (mkdir(p.linuxPath.c_str(), 0777) != 0) {
        int err = errno;
        if (err == EEXIST) return fail(ERROR_ALREADY_EXISTS);
        if (err == ENOENT || err == ENOTDIR) return fail(ERROR_PATH_NOT_FOUND);
        return fail(zplat::win32ErrorFromErrno(err));
    }
    zplat::fsdetail::recordCreationTime(p.linuxPath, zplat::fsdetail::nowFileTime());
    return succeed();
}

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES security) {
    if (path == nullptr) return fail(ERROR_PATH_NOT_FOUND);
    return CreateDirectoryW(wide(path).c_str(), security);
}

BOOL RemoveDirectoryW(LPCWSTR path) {
    if (path == nullptr) return fail(ERROR_PATH_NOT_FOUND);
    ResolvedPath p;
    DWORD error = resolvePath(path, p);
    if (error != ERROR_SUCCESS) return fail(error);
    struct stat st;
    // lstat looks at the item itself, so that a link is recognised as one below instead of being
    // taken for the folder it points to.
    if (lstat(p.linuxPath.c_str(), &st) != 0) return fail(zplat::fsdetail::errorForPath(errno, p.linuxPath));
    // A drive root is never removed, even when its folder is empty.
    if (p.isDriveRoot || zplat::fsdetail::isMappedDriveRoot(st)) return fail(ERROR_ACCESS_DENIED);
    // For a link to a folder the link alone goes, and the folder behind it keeps its contents. A
    // link to a file, or one that leads nowhere, is not a folder and is refused.
    if (S_ISLNK(st.st_mode)) {
        struct stat target;
        if (stat(p.linuxPath.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) return fail(ERROR_DIRECTORY);
        if (unlink(p.linuxPath.c_str()) != 0) return fail(zplat::win32ErrorFromErrno(errno));
        return succeed();
    }
    if (!S_ISDIR(st.st_mode)) return fail(ERROR_DIRECTORY);
    if (rmdir(p.linuxPath.c_str()) != 0) {
        int err = errno;
        // POSIX lets rmdir report a folder that still has entries with either of these two codes.
        if (err == ENOTEMPTY || err == EEXIST) return fail(ERROR_DIR_NOT_EMPTY);
        return fail(zplat::fsdetail::errorForPath(err, p.linuxPath));
    }
    return succeed();
}

BOOL RemoveDirectoryA(LPCSTR path) {
    if (path == nullptr) return fail(ERROR_PATH_NOT_FOUND);
    return RemoveDirectoryW(wide(path).c_str());
}

BOOL DeleteFileW(LPCWSTR path) {
    if (path == nullptr) return fail(ERROR_PATH_NOT_FOUND);
    ResolvedPath p;
    DWORD error = resolvePath(path, p);
    if (error != ERROR_SUCCESS) return fail(error);
    struct stat st;
    if (p.isDriveRoot) return fail(ERROR_ACCESS_DENIED);
    if (lstat(p.linuxPath.c_str(), &st) != 0) return fail(zplat::fsdetail::errorForPath(errno, p.linuxPath));
    // Because of lstat this refuses real folders only; a link to a folder passes and is itself
    // deleted below.
    if (S_ISDIR(st.st_mode)) return fail(ERROR_ACCESS_DENIED);
    // Linux would unlink a read-only file; Windows refuses.
    if (!S_ISLNK(st.st_mode) && isReadOnly(st)) return fail(ERROR_ACCESS_DENIED);
    // A regular file may be held open by a handle that does not share deletion. unlink would not
    // care, so the sharing state is asked for first and its error passed on.
    if (S_ISREG(st.st_mode)) {
        DWORD shared = zplat::fsdetail::deleteSharingOf(p.linuxPath);
        if (shared != ERROR_SUCCESS) return fail(shared);
    }
    if (unlink(p.linuxPath.c_str()) != 0) return fail(zplat::fsdetail::errorForPath(errno, p.linuxPath));
    return succeed();
}

BOOL DeleteFileA(LPCSTR path) {
    if (path == nullptr) return fail(ERROR_PATH_NOT_FOUND);
    return DeleteFileW(wide(path).c_str());
}

BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL failIfExists) {
    if (existing == nullptr || target == nullptr) return fail(ERROR_INVALID_PARAMETER);
    ResolvedPath from, to;
    DWORD error = resolvePath(existing, from);
    if (error != ERROR_SUCCESS) return fail(error);
    error = resolvePath(target, to);
    if (error != ERROR_SUCCESS) return fail(error);
    struct stat source;
    // stat follows links, so copying a link copies the content of the file it leads to.
    if (stat(from.linuxPath.c_str(), &source) != 0)
        return fail(zplat::fsdetail::errorForPath(errno, from.linuxPath));
    if (S_ISDIR(source.st_mode)) return fail(ERROR_ACCESS_DENIED);
    struct stat existingTarget;
    if (stat(to.linuxPath.c_str(), &existingTarget) == 0) {
        // An early answer that spares the copying. The same wish goes to copyFileContent as
        // replace = false, which also catches a target that appears in the meantime.
        if (failIfExists) return fail(ERROR_FILE_EXISTS);
        if (S_ISDIR(existingTarget.st_mode) || isReadOnly(existingTarget)) return fail(ERROR_ACCESS_DENIED);
        // Equal device and inode numbers mean one and the same file, even when the two paths
        // differ, as with hard links or a link to the source.
        if (existingTarget.st_dev == source.st_dev && existingTarget.st_ino == source.st_ino)
            return fail(ERROR_SHARING_VIOLATION);
    } else if (to.isDriveRoot) {
        return fail(ERROR_PATH_NOT_FOUND);
    }
    error = copyFileContent(from.linuxPath, source, to.linuxPath, !failIfExists, false);
    if (error != ERROR_SUCCESS) return fail(error);
    return succeed();
}

// Tries a rename first, then link and unlink where the file system lacks the no-replace rename,
// and copies when source and target lie on different devices. The checks before the rename supply
// the Windows error codes; without the replace flag, the rename itself still guards against a
// target that appears late.
BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags) {
    if (existing == nullptr || target == nullptr) return fail(ERROR_INVALID_PARAMETER);
    if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) return fail(ERROR_NOT_SUPPORTED);
    ResolvedPath from, to;
    DWORD error = resolvePath(existing, from);
    if (error != ERROR_SUCCESS) return fail(error);
    error = resolvePath(target, to);
    if (error != ERROR_SUCCESS) return fail(error);
    if (from.isDriveRoot || to.isDriveRoot) return fail(ERROR_ACCESS_DENIED);
    struct stat source;
    // lstat again, so that a link is moved as a link and not as what it points to.
    if (lstat(from.linuxPath.c_str(), &source) != 0)
        return fail(zplat::fsdetail::errorForPath(errno, from.linuxPath));
    bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
    // A file held without delete sharing can be neither moved nor replaced.
    if (S_ISREG(source.st_mode)) {
        DWORD shared = zplat::fsdetail::deleteSharingOf(from.linuxPath);
        if (shared != ERROR_SUCCESS) return fail(shared);
    }

    std::string destination = to.linuxPath;
    struct stat existingTarget;
    if (lstat(destination.c_str(), &existingTarget) == 0) {
        // Equal paths mean that both names resolved to the same existing item. If "a.txt" is to
        // become "A.TXT" and both resolve to /d/a.txt, the destination is rebuilt from the
        // requested last part as /d/A.TXT, and the rename changes the case.
        if (destination == from.linuxPath) {
            // The same item under another spelling: a change of case only renames it.
            destination = zplat::fsdetail::parentOf(destination) + "/" + zplat::wideToUtf8(to.lastPart);
            // Even the spelling is the same, so there is nothing to do; this succeeds without the
            // replace flag.
            if (destination == from.linuxPath) return succeed();
            if (rename(from.linuxPath.c_str(), destination.c_str()) != 0)
                return fail(zplat::fsdetail::errorForPath(errno, destination));
            return succeed();
        }
        if (!replace) return fail(ERROR_ALREADY_EXISTS);
        // Windows replaces files only, never folders, and not read-only files.
        if (S_ISDIR(existingTarget.st_mode) || S_ISDIR(source.st_mode) || isReadOnly(existingTarget))
            return fail(ERROR_ACCESS_DENIED);
        if (S_ISREG(existingTarget.st_mode)) {
            // The file about to be replaced is subject to the same sharing rule as the source,
            // since the rename removes it.
            DWORD shared = zplat::fsdetail::deleteSharingOf(destination);
            if (shared != ERROR_SUCCESS) return fail(shared);
        }
    }

    int result = replace ? rename(from.linuxPath.c_str(), destination.c_str())
                         : renameat2(AT_FDCWD, from.linuxPath.c_str(), AT_FDCWD, destination.c_str(),
                                     RENAME_NOREPLACE);
    // Folders are left out because Linux does not allow hard links to them; for them the error of
    // the rename stands.
    if (result != 0 && !replace && (errno == EINVAL || errno == ENOSYS) && !S_ISDIR(source.st_mode)) {
        // No no-replace rename on this file system: link then unlink never replaces either.
        result = link(from.linuxPath.c_str(), destination.c_str());
        if (result == 0) unlink(from.linuxPath.c_str());
    }
    if (result == 0) return succeed();
    // Saved at once, since the calls below may change errno. It stems from the rename or, if that
    // was tried, from the link.
    int err = errno;
    if (err == EEXIST || (err == ENOTEMPTY && !replace)) return fail(ERROR_ALREADY_EXISTS);
    if (err == ENOTEMPTY) return fail(ERROR_ACCESS_DENIED);
    if (err == EXDEV) {
        // A move between devices needs the caller's consent to copy, and it works for single items
        // only, never for a folder tree.
        if (S_ISDIR(source.st_mode) || !(flags & MOVEFILE_COPY_ALLOWED)) return fail(ERROR_NOT_SAME_DEVICE);
        struct stat st;
        // The earlier lstat data may describe a link, whereas the copy reads through it. Mode and
        // times must therefore come from the file behind it.
        if (stat(from.linuxPath.c_str(), &st) != 0)
            return fail(zplat::fsdetail::errorForPath(errno, from.linuxPath));
        error = copyFileContent(from.linuxPath, st, destination, replace, true);
        // The copy reports an existing target in the manner of CopyFileW; a move uses the other
        // code, as in the check above.
        if (error == ERROR_FILE_EXISTS) error = ERROR_ALREADY_EXISTS;
        if (error != ERROR_SUCCESS) return fail(error);
        if (unlink(from.linuxPath.c_str()) != 0) {
            DWORD e = zplat::win32ErrorFromErrno(errno);
            unlink(destination.c_str());  // a move that cannot finish leaves the source alone
            return fail(e);
        }
        return succeed();
    }
    if (err == ENOENT)
        return fail(zplat::fsdetail::missingPathError(destination) == ERROR_FILE_NOT_FOUND
                        ? ERROR_FILE_NOT_FOUND
                        : ERROR_PATH_NOT_FOUND);
    return fail(zplat::fsdetail::errorForPath(err, destination));
}

BOOL MoveFileW(LPCWSTR existing, LPCWSTR target) {
    // No replace flag is passed, so an existing target makes the move fail, while files may still
    // be copied to another device.
    return MoveFileExW(existing, target, MOVEFILE_COPY_ALLOWED);
}

BOOL MoveFileA(LPCSTR existing, LPCSTR target) {
    if (existing == nullptr || target == nullptr) return fail(ERROR_INVALID_PARAMETER);
    return MoveFileW(wide(existing).c_str(), wide(target).c_str());
}

DWORD GetFileAttributesW(LPCWSTR path) {
    if (path == nullptr) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    ResolvedPath p;
    DWORD error = resolvePath(path, p);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return INVALID_FILE_ATTRIBUTES;
    }
    struct stat st;
    bool isLink = false;
    // On failure errno describes the problem, and errorForPath turns it into a file or path error.
    // isLink is filled in here because attributesOf needs it along with the stat data.
    if (!zplat::fsdetail::statPath(p.linuxPath, st, isLink)) {
        SetLastError(zplat::fsdetail::errorForPath(errno, p.linuxPath));
        return INVALID_FILE_ATTRIBUTES;
    }
    SetLastError(ERROR_SUCCESS);
    return zplat::fsdetail::attributesOf(p.linuxPath, st, isLink);
}

DWORD GetFileAttributesA(LPCSTR path) {
    if (path == nullptr) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    return GetFileAttributesW(wide(path).c_str());
}

BOOL GetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID info) {
    // The standard level is the one supported, and info must then point to a
    // WIN32_FILE_ATTRIBUTE_DATA, as the cast below takes for granted.
    if (level != GetFileExInfoStandard || info == nullptr) return fail(ERROR_INVALID_PARAMETER);
    if (path == nullptr) return fail(ERROR_PATH_NOT_FOUND);
    ResolvedPath p;
    DWORD error = resolvePath(path, p);
    if (error != ERROR_SUCCESS) return fail(error);
    struct stat st;
    bool isLink = false;
    if (!zplat::fsdetail::statPath(p.linuxPath, st, isLink))
        return fail(zplat::fsdetail::errorForPath(errno, p.linuxPath));
    WIN32_FILE_ATTRIBUTE_DATA* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(info);
    data->dwFileAttributes = zplat::fsdetail::attributesOf(p.linuxPath, st, isLink);
    // The Linux stat structure has no creation time, so this one is looked up by path while the
    // other two come from st.
    data->ftCreationTime = zplat::fsdetail::toFileTime(zplat::fsdetail::creationTimeOf(p.linuxPath, st));
    data->ftLastAccessTime = zplat::fsdetail::toFileTime(zplat::fsdetail::fileTimeOf(st.st_atim));
    data->ftLastWriteTime = zplat::fsdetail::toFileTime(zplat::fsdetail::fileTimeOf(st.st_mtim));
    uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    return succeed();
}

BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes) {
    if (path == nullptr) return fail(ERROR_PATH_NOT_FOUND);
    ResolvedPath p;
    DWORD error = resolvePath(path, p);
    if (error != ERROR_SUCCESS) return fail(error);
    struct stat st;
    if (stat(p.linuxPath.c_str(), &st) != 0) return fail(zplat::fsdetail::errorForPath(errno, p.linuxPath));
    bool isDirectory = S_ISDIR(st.st_mode);
    // The read-only attribute lives in the permission bits of files. A folder's mode is left
    // alone, whatever the caller asks.
    if (!isDirectory) {
        mode_t mode = st.st_mode & 07777;
        // Setting read-only clears all write bits, so 0664 becomes 0444. Clearing it gives back
        // the owner's bit alone, so 0444 becomes 0644; the group's bit does not return. A file
        // that is already writable keeps its mode.
        mode_t wanted = (attributes & FILE_ATTRIBUTE_READONLY)
                            ? (mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH))
                            : (isReadOnly(st) ? (mode | S_IWUSR) : mode);
        if (wanted != mode && chmod(p.linuxPath.c_str(), wanted) != 0)
            return fail(zplat::win32ErrorFromErrno(errno));
    }
    DWORD stored = attributes & zplat::fsdetail::kStoredAttributes;
    DWORD implied = isDirectory ? 0 : FILE_ATTRIBUTE_ARCHIVE;
    // If the wanted attributes are those that an item has by default (archive for files, none for
    // folders) and nothing is stored, no user attribute is written. This also lets the call
    // succeed where such attributes are unsupported.
    if (stored == implied && !zplat::fsdetail::hasStoredAttributes(p.linuxPath)) return succeed();
    if (!zplat::fsdetail::storeAttributes(p.linuxPath, stored)) {
        // Without user attributes only the bits that change nothing visible can be dropped.
        if (stored &
            ~(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_TEMPORARY))
            return fail(ERROR_NOT_SUPPORTED);
    }
    return succeed();
}

DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer) {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof(cwd)) == nullptr) {
        zplat::setLastErrorFromErrno();
        return 0;
    }
    std::wstring w = zplat::linuxToWindowsPath(cwd);
    // An empty result means that the current folder has no Windows form.
    if (w.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    SetLastError(ERROR_SUCCESS);
    // A missing or short buffer yields the size needed with the terminator, a successful call the
    // length without it. "C:\ab" returns 6 for a buffer of 5 and 5 for a buffer of 6, so a result
    // below bufferLength means success.
    if (buffer == nullptr || bufferLength < w.size() + 1) return static_cast<DWORD>(w.size() + 1);
    wmemcpy(buffer, w.c_str(), w.size() + 1);
    return static_cast<DWORD>(w.size());
}

BOOL SetCurrentDirectoryW(LPCWSTR path) {
    if (path == nullptr) return fail(ERROR_INVALID_PARAMETER);
    ResolvedPath p;
    DWORD error = resolvePath(path, p);
    if (error != ERROR_SUCCESS) return fail(error);
    // The working directory belongs to the whole process, so this affects all threads.
    // GetCurrentDirectoryW reads it back from the system; no copy is kept here.
    if (chdir(p.linuxPath.c_str()) != 0) {
        int err = errno;
        // ENOTDIR arises when the path itself is a file and also when a file stands in the middle
        // of it. If stat succeeds the path exists but is no folder, which has its own error code.
        if (err == ENOTDIR) {
            struct stat st;
            if (stat(p.linuxPath.c_str(), &st) == 0) return fail(ERROR_DIRECTORY);
        }
        return fail(zplat::fsdetail::errorForPath(err, p.linuxPath));
    }
    return succeed();
}

DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart) {
    if (fileName == nullptr || *fileName == L'\0') {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    std::wstring input = fileName;
    std::wstring full;
    if (input.compare(0, 4, L"\\\\?\\") == 0) {
        full = input;  // the long form is taken as it stands
    } else {
        zplat::fsdetail::WindowsPath parsed;
        DWORD error = zplat::fsdetail::parseWindowsPath(input, true, parsed);
        if (error != ERROR_SUCCESS) {
            SetLastError(error);
            return 0;
        }
        full = zplat::fsdetail::formatWindowsPath(parsed);
        wchar_t last = input.back();
        // A separator at the end of the input is kept as a backslash: "C:\a/" gives "C:\a\". A
        // drive root that already ends in one does not get a second.
        if ((last == L'\\' || last == L'/') && full.back() != L'\\') full += L'\\';
    }
    SetLastError(ERROR_SUCCESS);
    // Sizes are reported as in GetCurrentDirectoryW. filePart is not touched on this return, so
    // callers may use it only after a call that filled the buffer.
    if (buffer == nullptr || bufferLength < full.size() + 1) return static_cast<DWORD>(full.size() + 1);
    wmemcpy(buffer, full.c_str(), full.size() + 1);
    if (filePart != nullptr) {
        // The file part points into the caller's buffer and lives no longer than it. In
        // "C:\a\b.txt" the last backslash is at index 4, so the part starts at buffer + 5. A path
        // that ends in a backslash has no file part and gives null.
        size_t slash = full.rfind(L'\\');
        *filePart = (slash == std::wstring::npos || slash + 1 == full.size()) ? nullptr : buffer + slash + 1;
    }
    return static_cast<DWORD>(full.size());
}

BOOL PathFileExistsW(LPCWSTR path) {
    if (path == nullptr || *path == L'\0') return fail(ERROR_INVALID_PARAMETER);
    // Folders count as existing too. When the answer is FALSE, the last error set by
    // GetFileAttributesW tells why.
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES ? TRUE : FALSE;
}

namespace zplat {

bool hasExecuteBit(const std::wstring& path) {
    std::string linuxPath;
    // A path that cannot be converted counts as not executable, so callers get a plain false
    // instead of an error.
    if (windowsToLinuxPath(path, linuxPath) != 0 || linuxPath.empty()) return false;
    struct stat info;
    if (stat(linuxPath.c_str(), &info) != 0) return false;
    // One execute bit for owner, group or others is enough, whoever is asking. Folders are ruled
    // out because on them the same bits mean permission to enter.
    return S_ISREG(info.st_mode) && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

}  // namespace zplat
