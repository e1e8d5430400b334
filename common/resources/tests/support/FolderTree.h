#pragma once
// Folders of many entries for the listing tests, and the check of a listing against what the
// file system reports for each entry through its own handle.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <list>
#include <set>
#include <string>

#include "cloudwire/model/FileItem.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"

namespace foldertest {

struct TreeShape {
    int folders = 0;
    int files = 0;
    int hidden = 0;  // files and folders alike, taken from the front of each kind in turn
};

// Makes the entries under the Linux folder linuxDir (Windows form windowsDir): sub-folders "d<n>"
// and files "f<n>.bin" of mixed sizes (0 to a few KiB); the first `hidden` entries get the hidden
// attribute. Answers the names that a listing without hidden entries must give.
inline std::set<std::wstring> makeTree(const std::string& linuxDir, const std::wstring& windowsDir,
                                       const TreeShape& shape) {
    std::set<std::wstring> visible;
    int hiddenLeft = shape.hidden;
    for (int i = 0; i < shape.folders || i < shape.files; ++i) {
        for (int kind = 0; kind < 2; ++kind) {
            if ((kind == 0 && i >= shape.folders) || (kind == 1 && i >= shape.files)) continue;
            const std::string name = kind == 0 ? "d" + std::to_string(i) : "f" + std::to_string(i) + ".bin";
            const std::string full = linuxDir + "/" + name;
            if (kind == 0) {
                EXPECT_EQ(0, mkdir(full.c_str(), 0700)) << full;
            } else {
                std::ofstream out(full, std::ios::binary);
                out << std::string(static_cast<size_t>((i * 7919) % 4099), 'x');
            }
            const std::wstring wide = zplat::utf8ToWide(name);
            if (hiddenLeft > 0) {
                --hiddenLeft;
                const std::wstring path = windowsDir + L"\\" + wide;
                const DWORD attributes = GetFileAttributesW(path.c_str());
                EXPECT_TRUE(SetFileAttributesW(path.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN)) << full;
            } else {
                visible.insert(wide);
            }
        }
    }
    return visible;
}

// Checks a listing of windowsDir: folders before files, exactly the expected names, and each
// entry's id, type, size (files) and times as GetFileInformationByHandle gives them.
inline void expectListingMatchesDisk(const std::list<FILE_DIR_INFO>& listing, const std::wstring& windowsDir,
                                     const std::set<std::wstring>& expected, int64_t parentId) {
    std::set<std::wstring> seen;
    bool fileSeen = false;
    for (const FILE_DIR_INFO& entry : listing) {
        const std::string name = zplat::wideToUtf8(entry.name);
        if (entry.type == FILE_TYPE_FILE) fileSeen = true;
        if (entry.type == FILE_TYPE_DIR) {
            ASSERT_FALSE(fileSeen) << "folder " << name << " after a file";
        }
        EXPECT_TRUE(seen.insert(entry.name).second) << "listed twice: " << name;
        EXPECT_EQ(parentId, entry.parent) << name;
        const std::wstring path = windowsDir + L"\\" + entry.name;
        const DWORD flags = entry.type == FILE_TYPE_DIR ? FILE_FLAG_BACKUP_SEMANTICS : 0;
        HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, flags, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, handle) << name;
        BY_HANDLE_FILE_INFORMATION disk;
        const BOOL read = GetFileInformationByHandle(handle, &disk);
        CloseHandle(handle);
        ASSERT_TRUE(read) << name;
        const auto join = [](DWORD high, DWORD low) {
            return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
        };
        EXPECT_EQ(join(disk.nFileIndexHigh, disk.nFileIndexLow), entry.id) << name;
        EXPECT_EQ((disk.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FILE_TYPE_DIR : FILE_TYPE_FILE, entry.type)
            << name;
        if (entry.type == FILE_TYPE_FILE) {
            EXPECT_EQ(join(disk.nFileSizeHigh, disk.nFileSizeLow), entry.size) << name;
        }
        EXPECT_EQ(join(disk.ftCreationTime.dwHighDateTime, disk.ftCreationTime.dwLowDateTime), entry.createdAt)
            << name;
        EXPECT_EQ(join(disk.ftLastWriteTime.dwHighDateTime, disk.ftLastWriteTime.dwLowDateTime), entry.modifiedAt)
            << name;
    }
    EXPECT_EQ(expected, seen);
}

}  // namespace foldertest
