#pragma once
// Zip archives of the test's own making, entry names exactly as given (hostile ones included).
#include <minizip/zip.h>

#include <string>
#include <utility>
#include <vector>

namespace upgradertest {

struct ZipEntry {
    std::string name;
    std::string content;
    bool utf8Name = false;
};

// Writes the archive to a Linux path; false when it cannot be written. Every entry is dated
// 2024-05-06 07:08:10 local time.
inline bool writeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
    zipFile archive = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (archive == nullptr) return false;
    bool ok = true;
    for (const ZipEntry& entry : entries) {
        zip_fileinfo info{};
        info.tmz_date.tm_year = 2024;
        info.tmz_date.tm_mon = 4;
        info.tmz_date.tm_mday = 6;
        info.tmz_date.tm_hour = 7;
        info.tmz_date.tm_min = 8;
        info.tmz_date.tm_sec = 10;
        if (zipOpenNewFileInZip4_64(archive, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                    Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                    Z_DEFAULT_STRATEGY, nullptr, 0, 0, entry.utf8Name ? 0x800 : 0,
                                    0) != ZIP_OK) {
            ok = false;
            break;
        }
        if (!entry.content.empty() &&
            zipWriteInFileInZip(archive, entry.content.data(), static_cast<unsigned>(entry.content.size())) !=
                ZIP_OK)
            ok = false;
        zipCloseFileInZip(archive);
    }
    zipClose(archive, nullptr);
    return ok;
}

}  // namespace upgradertest
