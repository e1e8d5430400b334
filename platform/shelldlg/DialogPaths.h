#pragma once
// Paths in Windows form as the file choosers take them apart and list them: the folder above a
// path and its last part (a drive's root counts as its own folder and leaf), names joined to a
// folder, the name box's quoted names, type patterns and a folder's listing in the shell's order.
#include <algorithm>
#include <cwctype>
#include <string>
#include <utility>
#include <vector>

#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"

namespace zplat {
namespace dialogpaths {

// The folder a path sits in ("C:\" for a file on the root); empty for a bare name.
inline std::wstring parentOf(const std::wstring& path) {
    const size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos) return L"";
    if (slash == 2 && path[1] == L':') return path.substr(0, 3);
    return path.substr(0, slash);
}

// The last part of a path ("C:" for a drive's root).
inline std::wstring leafOf(const std::wstring& path) {
    const size_t slash = path.rfind(L'\\');
    std::wstring leaf = slash == std::wstring::npos ? path : path.substr(slash + 1);
    if (leaf.empty() && path.size() >= 2 && path[1] == L':') leaf = path.substr(0, 2);
    return leaf;
}

inline bool isFolder(const std::wstring& p) {
    const DWORD a = GetFileAttributesW(p.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

inline bool exists(const std::wstring& p) { return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

inline bool isAbsolute(const std::wstring& p) {
    return (p.size() >= 2 && p[1] == L':') || (p.size() >= 2 && p[0] == L'\\' && p[1] == L'\\');
}

inline std::wstring withoutTrailingSlash(std::wstring p) {
    while (p.size() > 3 && p.back() == L'\\') p.pop_back();
    if (p.size() == 2 && p[1] == L':') p += L'\\';
    return p;
}

inline std::wstring join(const std::wstring& folder, const std::wstring& name) {
    if (isAbsolute(name)) return withoutTrailingSlash(name);
    std::wstring out = folder;
    if (!out.empty() && out.back() != L'\\') out += L'\\';
    return withoutTrailingSlash(out + name);
}

inline bool hasExtension(const std::wstring& name) {
    const size_t dot = name.rfind(L'.');
    return dot != std::wstring::npos && dot + 1 < name.size() && name.find(L'\\', dot) == std::wstring::npos;
}

// '*' any run, '?' one character, without letter case, as the shell's type patterns match.
inline bool matches(const wchar_t* pattern, const wchar_t* name) {
    if (*pattern == 0) return *name == 0;
    if (*pattern == L'*') return matches(pattern + 1, name) || (*name && matches(pattern, name + 1));
    if (*name == 0) return false;
    if (*pattern != L'?' && std::towlower(*pattern) != std::towlower(*name)) return false;
    return matches(pattern + 1, name + 1);
}

// Any of "a;b" (empty: everything).
inline bool matchesAny(const std::wstring& patterns, const std::wstring& name) {
    if (patterns.empty()) return true;
    size_t start = 0;
    while (start <= patterns.size()) {
        size_t end = patterns.find(L';', start);
        if (end == std::wstring::npos) end = patterns.size();
        std::wstring one = patterns.substr(start, end - start);
        one.erase(0, one.find_first_not_of(L' '));
        if (!one.empty() && (one == L"*.*" || matches(one.c_str(), name.c_str()))) return true;
        start = end + 1;
    }
    return false;
}

inline std::wstring currentFolder() {
    wchar_t buffer[MAX_PATH * 4] = {0};
    const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(sizeof(buffer) / sizeof(buffer[0])), buffer);
    return n > 0 && n < sizeof(buffer) / sizeof(buffer[0]) ? std::wstring(buffer) : std::wstring(L"C:\\");
}

// "a" or "\"a\" \"b\"" as the name box holds them.
inline std::vector<std::wstring> namesOf(const std::wstring& text) {
    std::vector<std::wstring> out;
    if (text.find(L'"') == std::wstring::npos) {
        std::wstring one = text;
        one.erase(0, one.find_first_not_of(L' '));
        while (!one.empty() && one.back() == L' ') one.pop_back();
        if (!one.empty()) out.push_back(one);
        return out;
    }
    size_t at = 0;
    while ((at = text.find(L'"', at)) != std::wstring::npos) {
        const size_t end = text.find(L'"', at + 1);
        if (end == std::wstring::npos) break;
        if (end > at + 1) out.push_back(text.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    return out;
}

// A folder's entries as the shell shows them: (name, is a folder), folders first, each run in
// the shell's logical order of names; files only when they match the patterns.
inline std::vector<std::pair<std::wstring, bool>> listFolder(const std::wstring& folder,
                                                             const std::wstring& patterns, bool foldersOnly) {
    std::vector<std::pair<std::wstring, bool>> folders, files;
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(join(folder, L"*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                folders.emplace_back(name, true);
            else if (!foldersOnly && matchesAny(patterns, name))
                files.emplace_back(name, false);
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    auto byName = [](const std::pair<std::wstring, bool>& a, const std::pair<std::wstring, bool>& b) {
        return StrCmpLogicalW(a.first.c_str(), b.first.c_str()) < 0;
    };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    folders.insert(folders.end(), files.begin(), files.end());
    return folders;
}

}  // namespace dialogpaths
}  // namespace zplat
