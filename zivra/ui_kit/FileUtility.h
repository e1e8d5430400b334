#pragma once
// Deleting and copying files and folder trees, and judging folder paths that the user typed.
// Paths are Windows paths; answers are Win32 error codes (0 for success).
#include <string>

namespace Vessa {

// 3 for an empty path, 5 for one of one to three characters (a drive or its root), without
// touching the disk. A link (symbolic link or reparse point) is removed as itself, never
// followed; a folder goes with its whole tree (deleteDirectoryTree).
int deletePath(const std::wstring& path);
// Removes everything below the folder and then the folder. Links inside are removed as entries
// and never descended into, so nothing outside the tree is touched. Entries that cannot be removed
// stay; the answer is the error of the folder's own removal (145 when something stayed).
int deleteDirectoryTree(const std::wstring& folder);
// Never replaces the target (80 when it exists); 3 when either path is empty.
int copyFile(const std::wstring& source, const std::wstring& target);

// True when the folder path may not be used because it is not on a local fixed (or a network)
// drive: the type of the path's own drive decides. UNC and prefixed paths answer false.
bool checkLocalDrivePath(const std::wstring& path);
// Whether the path after its first two characters (the drive) holds one of the listed characters
// (blanks of the list are ignored).
bool containsAnyChar(const std::wstring& path, const std::wstring& characters);
// The text after the first character up to the next "\": "\Team\Docs\x" gives "Team".
std::wstring getFirstPathPart(const std::wstring& path);

}  // namespace Vessa
