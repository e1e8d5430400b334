/*
 * Carries out shell copy and delete requests on top of the Win32-style file calls and, for links,
 * deletion and the trash, directly on Linux paths. A request's path list is split, wildcards are
 * expanded into one flat list of sources, and only then does the work begin. A copy runs through
 * one ShellCopy object, which recurses into folders and carries the replace choice along. A delete
 * first checks that all sources exist, then trashes or removes them in order. The first error ends
 * the operation, and what was done before it stays done.
 */
#include "platform/fs/ShellFileOperation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/fs/DriveMap.h"
#include "platform/fs/FileSystem.h"
#include "platform/win/LastError.h"

namespace {

// The answer of GetFileAttributesW when it fails. It has every bit set, the folder bit included,
// so it must be ruled out before any single attribute is tested.
constexpr DWORD kInvalidAttributes = 0xFFFFFFFFu;

// Adds a separator only where the folder lacks one: "C:\" and "a" give "C:\a", and "C:\x" and "a"
// give "C:\x\a".
std::wstring joinPath(const std::wstring& folder, const std::wstring& name) {
    if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) return folder + name;
    return folder + L"\\" + name;
}

// Trailing separators are skipped before the last name is cut out. For "C:\a\b\" end is 5 (the b)
// and start is 4, so one character from index 5 is taken: "b". Text made only of separators gives
// an empty name.
std::wstring lastPart(const std::wstring& path) {
    size_t end = path.find_last_not_of(L"\\/");
    if (end == std::wstring::npos) return L"";
    size_t start = path.find_last_of(L"\\/", end);
    return path.substr(start == std::wstring::npos ? 0 : start + 1,
                       end - (start == std::wstring::npos ? 0 : start + 1) + 1);
}

// Cuts at the same separator as lastPart but keeps what stands before it, without the separator:
// "C:\a\b\" gives "C:\a", and "C:\a" gives "C:". A bare name has no parent and gives an empty
// string.
std::wstring parentPart(const std::wstring& path) {
    size_t end = path.find_last_not_of(L"\\/");
    if (end == std::wstring::npos) return L"";
    size_t start = path.find_last_of(L"\\/", end);
    return start == std::wstring::npos ? L"" : path.substr(0, start);
}

bool hasWildcard(const std::wstring& name) { return name.find_first_of(L"*?") != std::wstring::npos; }

bool isFolder(DWORD attributes) {
    return attributes != kInvalidAttributes && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Creates the folder and its missing parents; 0 or the Win32 error.
DWORD makeFolders(const std::wstring& path) {
    // An existing folder counts as success, which lets a copy merge into a folder that is already
    // there. A file in the way is an error.
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (isFolder(attributes)) return ERROR_SUCCESS;
    if (attributes != kInvalidAttributes) return ERROR_ALREADY_EXISTS;
    const std::wstring parent = parentPart(path);
    // The recursion ends at a drive such as "C:", whose length is 2, because a drive cannot be
    // created. For "C:\a\b" it handles "C:\a" first and goes no higher.
    if (!parent.empty() && parent.size() > 2) {
        DWORD error = makeFolders(parent);
        if (error != ERROR_SUCCESS) return error;
    }
    if (!CreateDirectoryW(path.c_str(), nullptr)) {
        DWORD error = GetLastError();
        // Someone else may create the folder between the first look and this call. That is fine as
        // long as what now exists is a folder.
        if (error != ERROR_ALREADY_EXISTS || !isFolder(GetFileAttributesW(path.c_str()))) return error;
    }
    return ERROR_SUCCESS;
}

// Copies one entry with whatever lies below it. copyEntry picks the way by attributes, and
// copyFolder calls copyEntry again for its children, so replace_ holds for the whole tree.
class ShellCopy {
public:
    explicit ShellCopy(bool replace) : replace_(replace) {}

    DWORD copyEntry(const std::wstring& source, const std::wstring& target) {
        const DWORD attributes = GetFileAttributesW(source.c_str());
        if (attributes == kInvalidAttributes) return GetLastError();
        // This test has to come before the plain folder test: a link to a folder carries both
        // attributes and would otherwise be walked into.
        if (isFolder(attributes) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            return copyLink(source, target);
        if (isFolder(attributes)) return copyFolder(source, target);
        return copyFile(source, target);
    }

private:
    DWORD copyFile(const std::wstring& source, const std::wstring& target) {
        const std::wstring parent = parentPart(target);
        if (!parent.empty()) {
            DWORD error = makeFolders(parent);
            if (error != ERROR_SUCCESS) return error;
        }
        // The third argument of CopyFileW means "fail if the target exists", the opposite of
        // replace_, hence the swapped values.
        if (CopyFileW(source.c_str(), target.c_str(), replace_ ? FALSE : TRUE)) return ERROR_SUCCESS;
        return GetLastError();
    }

    DWORD copyFolder(const std::wstring& source, const std::wstring& target) {
        // The target is made before the source is listed, so an empty folder is copied too.
        DWORD error = makeFolders(target);
        if (error != ERROR_SUCCESS) return error;
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW(joinPath(source, L"*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) {
            error = GetLastError();
            // A search that finds nothing means an empty folder here, not a failure.
            return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
        }
        // The names are collected and the search closed before any child is copied, so a deep tree
        // does not keep one search open per level.
        std::vector<std::wstring> names;
        do {
            const std::wstring name = data.cFileName;
            if (name != L"." && name != L"..") names.push_back(name);
        } while (FindNextFileW(find, &data));
        FindClose(find);
        for (const std::wstring& name : names) {
            error = copyEntry(joinPath(source, name), joinPath(target, name));
            if (error != ERROR_SUCCESS) return error;
        }
        return ERROR_SUCCESS;
    }

    // A link to a folder is copied as the link, never followed, so that a copy stays finite and
    // inside what was asked.
    DWORD copyLink(const std::wstring& source, const std::wstring& target) {
        std::string from, to;
        DWORD error = zplat::windowsToLinuxPath(source, from);
        if (error != ERROR_SUCCESS) return error;
        const std::wstring parent = parentPart(target);
        if (!parent.empty()) {
            error = makeFolders(parent);
            if (error != ERROR_SUCCESS) return error;
        }
        error = zplat::windowsToLinuxPath(target, to);
        if (error != ERROR_SUCCESS) return error;
        std::vector<char> buffer(4096);
        // readlink adds no final zero, so the text is later built from the returned length. The
        // link text is copied unchanged, which means that a relative link is resolved from its new
        // place.
        ssize_t length = readlink(from.c_str(), buffer.data(), buffer.size() - 1);
        if (length < 0) return zplat::win32ErrorFromErrno(errno);
        // symlink never replaces an existing entry, so the old one has to go first. unlink takes
        // away a file or a link but not a real folder, so a folder in the way ends the copy with
        // an error.
        if (GetFileAttributesW(target.c_str()) != kInvalidAttributes) {
            if (!replace_) return ERROR_FILE_EXISTS;
            if (unlink(to.c_str()) != 0) return zplat::win32ErrorFromErrno(errno);
        }
        if (symlink(std::string(buffer.data(), static_cast<size_t>(length)).c_str(), to.c_str()) != 0)
            return zplat::win32ErrorFromErrno(errno);
        return ERROR_SUCCESS;
    }

    bool replace_;
};

// Each step jumps over one text and its zero, and an empty text ends the list: "a", zero, "b",
// zero, zero gives "a" and "b". A null list gives no paths. Without the second zero the loop would
// read past the end.
std::vector<std::wstring> pathList(LPCWSTR list) {
    std::vector<std::wstring> paths;
    for (const wchar_t* p = list; p != nullptr && *p != L'\0'; p += wcslen(p) + 1) paths.emplace_back(p);
    return paths;
}

// The sources a path names: itself, or the matches of a wildcard in its last part.
DWORD expandSource(const std::wstring& path, std::vector<std::wstring>& sources, bool& expanded) {
    if (!hasWildcard(lastPart(path))) {
        sources.push_back(path);
        return ERROR_SUCCESS;
    }
    // The flag is only ever set, never cleared, so one wildcard among several paths marks the
    // whole request. The caller needs it because a wildcard with a single match must still copy
    // into the target folder.
    expanded = true;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return GetLastError();
    const std::wstring folder = parentPart(path);
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") sources.push_back(joinPath(folder, name));
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return ERROR_SUCCESS;
}

// The user's trash folder in the desktop's shared layout: ZIVRA_TRASH, else the data folder's
// "Trash" (XDG_DATA_HOME, else ~/.local/share), with "files" and "info" below it.
std::filesystem::path trashFolder() {
    // An empty value counts as not set.
    if (const char* forced = std::getenv("ZIVRA_TRASH"); forced != nullptr && *forced != '\0') return forced;
    // A relative data folder is ignored, since it would move with the current folder.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data == '/')
        return std::filesystem::path(data) / "Trash";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "/tmp") / ".local/share/Trash";
}

// Percent-encodes a path for the "Path=" line of a trash record (letters, digits and "/-_.~" stay).
std::string encodeTrashPath(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // The byte must be unsigned: a negative char would be an invalid argument for isalnum and a
    // wrong index into hex. The two halves of the byte pick the digits, so a space, 0x20, becomes
    // "%20".
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

DWORD win32ErrorOf(const std::error_code& error) {
    switch (error.value()) {
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS: return ERROR_ACCESS_DENIED;
        case EBUSY: return ERROR_SHARING_VIOLATION;
        default: return ERROR_ACCESS_DENIED;
    }
}

// Moves one file or folder into the trash under a free name and records where it came from, so the
// desktop's trash can put it back. A move across file systems copies, then removes the original.
DWORD moveToTrash(const std::filesystem::path& source) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path trash = trashFolder();
    fs::create_directories(trash / "files", error);
    if (!error) fs::create_directories(trash / "info", error);
    if (error) return win32ErrorOf(error);
    const std::string base = source.filename().string();
    std::string name = base;
    int fd = -1;
    // The first round tries the plain name, and each failed round sets the name for the next:
    // "a.txt", then "a.txt.2", then "a.txt.3". The loop is left by break only with fd open on a
    // record whose name is free in both folders.
    for (int n = 2; n < 100000; ++n) {
        // The record is made exclusively first: it reserves the name against a second remover.
        fd = ::open((trash / "info" / (name + ".trashinfo")).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        // An entry can lie under "files" without a record, so that side is checked as well.
        // symlink_status looks at the link itself, so a dangling link also counts as taken.
        if (fd >= 0 && !fs::exists(fs::symlink_status(trash / "files" / name))) break;
        // The name is free under "info" but taken under "files", so the record just made is
        // withdrawn before the next name is tried.
        if (fd >= 0) {
            ::close(fd);
            ::unlink((trash / "info" / (name + ".trashinfo")).c_str());
            fd = -1;
        } else if (errno != EEXIST) {
            return ERROR_ACCESS_DENIED;
        }
        name = base + "." + std::to_string(n);
    }
    if (fd < 0) return ERROR_ALREADY_EXISTS;
    char when[32] = {0};
    const std::time_t now = std::time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    std::strftime(when, sizeof(when), "%Y-%m-%dT%H:%M:%S", &local);
    // The path is written in absolute form, because a relative one would mean nothing once the
    // current folder changes.
    const std::string record =
        "[Trash Info]\nPath=" + encodeTrashPath(fs::absolute(source).string()) + "\nDeletionDate=" + when + "\n";
    const bool written = ::write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
    ::close(fd);
    const fs::path target = trash / "files" / name;
    fs::rename(source, target, error);
    // rename cannot cross file systems and reports EXDEV, the one error that leads to the copy.
    // Links are copied as links, and the original is removed only after the copy ended without
    // error.
    if (error && error.value() == EXDEV) {
        error.clear();
        fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
        if (!error) fs::remove_all(source, error);
    }
    if (error || !written) {
        ::unlink((trash / "info" / (name + ".trashinfo")).c_str());
        return error ? win32ErrorOf(error) : ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
}

// FO_DELETE: every source goes to the trash (FOF_ALLOWUNDO) or is removed for good. A source that
// is missing stops the operation with 2 before anything is touched.
DWORD deleteSources(const std::vector<std::wstring>& sources, bool toTrash) {
    // Two passes: the first translates and checks all sources, the second deletes. An error in the
    // second pass leaves the sources before it deleted.
    std::vector<std::string> paths;
    for (const std::wstring& source : sources) {
        std::string path;
        if (zplat::windowsToLinuxPath(source, path) != 0 || path.empty()) return ERROR_PATH_NOT_FOUND;
        struct stat info;
        // lstat does not follow links, so a link whose target is gone still counts as present and
        // can be deleted.
        if (lstat(path.c_str(), &info) != 0) return ERROR_FILE_NOT_FOUND;
        paths.push_back(path);
    }
    for (const std::string& path : paths) {
        DWORD result = ERROR_SUCCESS;
        if (toTrash) {
            result = moveToTrash(path);
        } else {
            std::error_code error;
            // remove_all takes files and whole trees alike, and removes a link without touching
            // what it points to.
            std::filesystem::remove_all(path, error);
            if (error) result = win32ErrorOf(error);
        }
        if (result != ERROR_SUCCESS) return result;
    }
    return ERROR_SUCCESS;
}

// Every answer for a non-null operation passes through here, so that the abort flag and the
// returned code always agree.
int finish(LPSHFILEOPSTRUCTW operation, DWORD error) {
    operation->fAnyOperationsAborted = error == ERROR_SUCCESS ? FALSE : TRUE;
    return static_cast<int>(error);
}

}  // namespace

int SHFileOperationW(LPSHFILEOPSTRUCTW operation) {
    if (operation == nullptr) return ERROR_INVALID_PARAMETER;
    if (operation->wFunc == FO_DELETE) {
        const std::vector<std::wstring> from = pathList(operation->pFrom);
        if (from.empty()) return finish(operation, ERROR_INVALID_PARAMETER);
        std::vector<std::wstring> sources;
        bool expanded = false;
        // All paths are expanded before the first deletion, so a wildcard without a match stops
        // the call while everything is still in place.
        for (const std::wstring& path : from) {
            DWORD error = expandSource(path, sources, expanded);
            if (error != ERROR_SUCCESS) return finish(operation, error);
        }
        return finish(operation, deleteSources(sources, (operation->fFlags & FOF_ALLOWUNDO) != 0));
    }
    if (operation->wFunc != FO_COPY) return finish(operation, 120);  // ERROR_CALL_NOT_IMPLEMENTED
    if ((operation->fFlags & FOF_MULTIDESTFILES) != 0) return finish(operation, ERROR_INVALID_PARAMETER);
    const std::vector<std::wstring> from = pathList(operation->pFrom);
    const std::vector<std::wstring> to = pathList(operation->pTo);
    if (from.empty() || to.size() != 1) return finish(operation, ERROR_INVALID_PARAMETER);

    std::vector<std::wstring> sources;
    bool expanded = false;
    for (const std::wstring& path : from) {
        DWORD error = expandSource(path, sources, expanded);
        if (error != ERROR_SUCCESS) return finish(operation, error);
    }
    const std::wstring& target = to.front();
    ShellCopy copy((operation->fFlags & FOF_NOCONFIRMATION) != 0);
    // This has to be settled before makeFolders creates the target. Afterwards the target would
    // always be a folder, and the question whether it existed could no longer be answered.
    const bool intoFolder = expanded || sources.size() > 1 || isFolder(GetFileAttributesW(target.c_str()));
    if (intoFolder) {
        DWORD error = makeFolders(target);
        if (error != ERROR_SUCCESS) return finish(operation, error);
    }
    for (const std::wstring& source : sources) {
        // With the target "D:\out", the source "C:\a\b.txt" goes to "D:\out\b.txt" when copying
        // into a folder, and to "D:\out" itself otherwise.
        DWORD error = copy.copyEntry(source, intoFolder ? joinPath(target, lastPart(source)) : target);
        if (error != ERROR_SUCCESS) return finish(operation, error);
    }
    return finish(operation, ERROR_SUCCESS);
}
