#pragma once
// Paths in Windows form as both kinds of file chooser take them apart: the folder above a path
// and its last part (a drive's root counts as its own folder and leaf).
#include <string>

#include "platform/fs/FileSystem.h"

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

}  // namespace dialogpaths
}  // namespace zplat
