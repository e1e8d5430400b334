#pragma once
// A folder's entries read in one pass through an open folder handle, for walks over whole trees
// (the backup's first scan): each entry is looked at with one call relative to the folder, where
// FileIdBothDirectoryInfo also reads the values kept with it (creation time, stored attributes).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Export.h"
#include "platform/win/Handle.h"
#include "platform/win/WinTypes.h"

namespace zplat {

// One entry as FileIdBothDirectoryInfo gives it: the same name, id, size and last-write time.
struct FolderEntryFacts {
    std::wstring name;
    std::string linuxName;   // the name on disk, for openFolderAt
    uint64_t id = 0;         // FileId
    uint64_t size = 0;       // EndOfFile: 0 for folders
    uint64_t lastWrite = 0;  // LastWriteTime
    // FileAttributes. Without the stored values asked for, only what the entry's kind and mode
    // give: folder, read-only, reparse point, and archive for files (or normal).
    DWORD attributes = 0;
};

// The entries of the folder open as handle, in the order FileIdBothDirectoryInfo lists them,
// without "." and "..". storedAttributes: also read the attribute bits kept with each entry
// (hidden, system, ...), one call per entry more. FALSE with the last error as that listing's
// first read would set it: ERROR_NO_MORE_FILES when it would list nothing at all (an empty drive
// root, which has no dots), ERROR_INVALID_PARAMETER for a handle of a file.
ZPLAT_API BOOL listFolderFacts(HANDLE folder, bool storedAttributes, std::vector<FolderEntryFacts>& entries);

// The folder entry linuxName of the folder open as parent, opened as CreateFileW opens the folder
// of the parent's path joined with the name, for reading with FILE_FLAG_BACKUP_SEMANTICS (a link
// to a folder is followed), without going through the path again. INVALID_HANDLE_VALUE with the
// last error otherwise: ERROR_DIRECTORY for an entry that is no folder, ERROR_INVALID_NAME for a
// name that a Windows path cannot give as it is (a character paths refuse, or bytes that are no
// UTF-8), for which the caller goes by the path.
ZPLAT_API HANDLE openFolderAt(HANDLE parent, const std::string& linuxName);

}  // namespace zplat
