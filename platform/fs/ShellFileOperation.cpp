#include "platform/fs/ShellFileOperation.h"

#include <unistd.h>

#include <cerrno>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/fs/DriveMap.h"
#include "platform/fs/FileSystem.h"
#include "platform/win/LastError.h"

namespace {

constexpr DWORD kInvalidAttributes = 0xFFFFFFFFu;

std::wstring joinPath(const std::wstring& folder, const std::wstring& name) {
    if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) return folder + name;
    return folder + L"\\" + name;
}

std::wstring lastPart(const std::wstring& path) {
    size_t end = path.find_last_not_of(L"\\/");
    if (end == std::wstring::npos) return L"";
    size_t start = path.find_last_of(L"\\/", end);
    return path.substr(start == std::wstring::npos ? 0 : start + 1,
                       end - (start == std::wstring::npos ? 0 : start + 1) + 1);
}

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
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (isFolder(attributes)) return ERROR_SUCCESS;
    if (attributes != kInvalidAttributes) return ERROR_ALREADY_EXISTS;
    const std::wstring parent = parentPart(path);
    if (!parent.empty() && parent.size() > 2) {
        DWORD error = makeFolders(parent);
        if (error != ERROR_SUCCESS) return error;
    }
    if (!CreateDirectoryW(path.c_str(), nullptr)) {
        DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS || !isFolder(GetFileAttributesW(path.c_str()))) return error;
    }
    return ERROR_SUCCESS;
}

class ShellCopy {
public:
    explicit ShellCopy(bool replace) : replace_(replace) {}

    DWORD copyEntry(const std::wstring& source, const std::wstring& target) {
        const DWORD attributes = GetFileAttributesW(source.c_str());
        if (attributes == kInvalidAttributes) return GetLastError();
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
        if (CopyFileW(source.c_str(), target.c_str(), replace_ ? FALSE : TRUE)) return ERROR_SUCCESS;
        return GetLastError();
    }

    DWORD copyFolder(const std::wstring& source, const std::wstring& target) {
        DWORD error = makeFolders(target);
        if (error != ERROR_SUCCESS) return error;
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW(joinPath(source, L"*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) {
            error = GetLastError();
            return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
        }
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
        ssize_t length = readlink(from.c_str(), buffer.data(), buffer.size() - 1);
        if (length < 0) return zplat::win32ErrorFromErrno(errno);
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

int finish(LPSHFILEOPSTRUCTW operation, DWORD error) {
    operation->fAnyOperationsAborted = error == ERROR_SUCCESS ? FALSE : TRUE;
    return static_cast<int>(error);
}

}  // namespace

int SHFileOperationW(LPSHFILEOPSTRUCTW operation) {
    if (operation == nullptr) return ERROR_INVALID_PARAMETER;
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
    const bool intoFolder = expanded || sources.size() > 1 || isFolder(GetFileAttributesW(target.c_str()));
    if (intoFolder) {
        DWORD error = makeFolders(target);
        if (error != ERROR_SUCCESS) return finish(operation, error);
    }
    for (const std::wstring& source : sources) {
        DWORD error = copy.copyEntry(source, intoFolder ? joinPath(target, lastPart(source)) : target);
        if (error != ERROR_SUCCESS) return finish(operation, error);
    }
    return finish(operation, ERROR_SUCCESS);
}
