/*
 * Deletes and copies files and judges Windows paths. Deletion starts at deletePath, which refuses
 * short paths, adds the long-path prefix and reads the attributes to choose between link, folder
 * tree and plain file; the tree walk calls itself for subfolders. Failures are read back through
 * GetLastError, so lastError() must follow a failed call before another Win32 call. The path
 * checks work on text, apart from the drive test, which also asks the system for its drives.
 */
#include "zivra/ui_kit/FileUtility.h"

#include <cwchar>
#include <vector>

#include "platform/fs/DriveMap.h"
#include "platform/fs/FileSystem.h"
#include "platform/win/LastError.h"
#include "zivra/ui_kit/TextUtility.h"

namespace Vessa {

namespace {

constexpr DWORD kInvalidAttributes = 0xFFFFFFFFu;
constexpr int kTries = 5;

// A "\" as second character marks UNC or prefixed paths, which stay as they are; "C:\a" becomes
// "\\?\C:\a". The prefix switches off Windows' path normalisation, so the path must be full and
// use backslashes.
std::wstring withLongPathPrefix(const std::wstring& path) {
    if (path.size() > 1 && path[1] == L'\\') return path;
    return L"\\\\?\\" + path;
}

bool isLink(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
bool isFolder(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

int lastError() {
    // A failure with error 0 answers 1, since 0 means success to the callers.
    const DWORD error = GetLastError();
    return error == ERROR_SUCCESS ? 1 : static_cast<int>(error);
}

// A link goes as an entry: a link to a folder by RemoveDirectoryW (which removes the link, not its
// target), any other by DeleteFileW.
bool removeEntry(const std::wstring& path, DWORD attributes) {
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const BOOL done = isFolder(attributes) ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str());
        if (done) return true;
    }
    return false;
}

int removeLink(const std::wstring& path, DWORD attributes) {
    return removeEntry(path, attributes) ? 0 : lastError();
}

}  // namespace

int deletePath(const std::wstring& path) {
    if (path.empty()) return ERROR_PATH_NOT_FOUND;
    if (path.size() <= 3) return ERROR_ACCESS_DENIED;
    const std::wstring prefixed = withLongPathPrefix(path);
    const DWORD attributes = GetFileAttributesW(prefixed.c_str());
    if (attributes == kInvalidAttributes) return lastError();
    // A link to a folder carries both attributes, so the link test comes before the folder test.
    if (isLink(attributes)) return removeLink(prefixed, attributes);
    if (isFolder(attributes)) return deleteDirectoryTree(prefixed);
    return DeleteFileW(prefixed.c_str()) ? 0 : lastError();
}

int deleteDirectoryTree(const std::wstring& folder) {
    const DWORD own = GetFileAttributesW(folder.c_str());
    if (own != kInvalidAttributes && isLink(own)) return removeLink(folder, own);

    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return lastError();
    // The names are collected and the search closed before anything is removed, so that no open
    // search handle holds the folder during its own removal.
    std::vector<std::wstring> names;
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(find, &data));
    FindClose(find);

    for (const std::wstring& name : names) {
        const std::wstring entry = folder + L"\\" + name;
        // Asked again right before acting, so that a folder turned into a link since the listing
        // is still removed as a link and not walked into.
        const DWORD attributes = GetFileAttributesW(entry.c_str());
        if (attributes == kInvalidAttributes) continue;
        if (isLink(attributes)) {
            removeEntry(entry, attributes);
        } else if (isFolder(attributes)) {
            // The result is dropped: whatever stays below makes the folder's own removal fail, and
            // that error is answered.
            deleteDirectoryTree(entry);
        } else {
            removeEntry(entry, attributes);
        }
    }

    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (RemoveDirectoryW(folder.c_str())) return 0;
    }
    return lastError();
}

int copyFile(const std::wstring& source, const std::wstring& target) {
    if (source.empty() || target.empty()) return ERROR_PATH_NOT_FOUND;
    if (CopyFileW(withLongPathPrefix(source).c_str(), withLongPathPrefix(target).c_str(), TRUE)) return 0;
    return lastError();
}

bool checkLocalDrivePath(const std::wstring& path) {
    if (path.size() > 1 && path[1] == L'\\') return false;
    if (path.find(L'\\') != 2) return true;
    wchar_t roots[150] = {};
    const DWORD length = GetLogicalDriveStringsW(150, roots);
    if (length == 0 || length > 150) return true;
    const std::wstring letter = toUpperCase(path.substr(0, 1));
    // The buffer holds "C:\", NUL, "D:\", NUL and a closing NUL: a step of 3 + 1 units reaches the
    // next root, and an empty string ends the loop.
    for (const wchar_t* root = roots; *root != L'\0'; root += wcslen(root) + 1) {
        if (toUpperCase(std::wstring(1, root[0])) != letter) continue;
        const UINT type = GetDriveTypeW(root);
        return type != DRIVE_FIXED && type != DRIVE_REMOTE;
    }
    return true;
}

bool containsAnyChar(const std::wstring& path, const std::wstring& characters) {
    if (path.size() < 2) return false;
    const std::wstring rest = path.substr(2);
    for (wchar_t c : characters) {
        if (c != L' ' && rest.find(c) != std::wstring::npos) return true;
    }
    return false;
}

std::wstring getFirstPathPart(const std::wstring& path) {
    if (path.empty()) return std::wstring();
    const size_t end = path.find(L'\\', 1);
    // For "\Team\Docs\x" the search from index 1 finds 5, so 4 characters are taken.
    return path.substr(1, end == std::wstring::npos ? std::wstring::npos : end - 1);
}

}  // namespace Vessa
