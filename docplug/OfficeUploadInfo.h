#pragma once
// The target folder of one save-to-cloud click, filled by the upload-path dialog and read by the
// progress window.
#include <cstdint>
#include <string>

struct OfficeUploadInfo {
    // -1 while the folder is still to be found or created by the progress window.
    int64_t folderId = -1;
    // Below My Files, "\" separated; empty is the My Files root.
    std::wstring folderPath;
    // The extra type of a folder picked in the chooser (0 none, 1 computer, 2 disk); 0 when the
    // user kept the shown folder.
    int64_t folderKind = -1;
};
