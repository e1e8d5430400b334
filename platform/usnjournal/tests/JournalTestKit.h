#pragma once
// What the journal tests share: a state folder and drive map of their own, volume handles, and
// reading a journal the way a reader does.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"
#include "platform/usnjournal/UsnJournal.h"
#include "platform/usnjournal/UsnRecords.h"
#include "tools/testkit/TempDir.h"
#include "tools/testkit/TempDrives.h"

namespace journaltest {

// A closed handle at the end of the scope.
class Volume {
public:
    explicit Volume(wchar_t letter = L'C') {
        const std::wstring name = std::wstring(L"\\\\.\\") + letter + L":";
        handle_ = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, 0, nullptr);
        error_ = GetLastError();
    }
    ~Volume() { close(); }
    Volume(const Volume&) = delete;
    Volume& operator=(const Volume&) = delete;
    void close() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }
    bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE handle() const { return handle_; }
    DWORD openError() const { return error_; }

    DWORD query(USN_JOURNAL_DATA_V0& data) const {
        DWORD returned = 0;
        std::memset(&data, 0, sizeof(data));
        if (DeviceIoControl(handle_, FSCTL_QUERY_USN_JOURNAL, nullptr, 0, &data, sizeof(data), &returned,
                            nullptr))
            return returned == sizeof(data) ? static_cast<DWORD>(ERROR_SUCCESS)
                                            : static_cast<DWORD>(ERROR_BAD_LENGTH);
        return GetLastError();
    }
    USN_JOURNAL_DATA_V0 journal() const {
        USN_JOURNAL_DATA_V0 data;
        EXPECT_EQ(query(data), ERROR_SUCCESS);
        return data;
    }
    DWORD create(uint64_t maximumSize = 64ull << 20, uint64_t allocationDelta = 64ull << 20) const {
        CREATE_USN_JOURNAL_DATA create{maximumSize, allocationDelta};
        DWORD returned = 0;
        return DeviceIoControl(handle_, FSCTL_CREATE_USN_JOURNAL, &create, sizeof(create), nullptr, 0,
                               &returned, nullptr)
                   ? ERROR_SUCCESS
                   : GetLastError();
    }
    DWORD remove(uint64_t journalId, DWORD flags = USN_DELETE_FLAG_DELETE) const {
        DELETE_USN_JOURNAL_DATA remove{journalId, flags};
        DWORD returned = 0;
        return DeviceIoControl(handle_, FSCTL_DELETE_USN_JOURNAL, &remove, sizeof(remove), nullptr, 0,
                               &returned, nullptr)
                   ? ERROR_SUCCESS
                   : GetLastError();
    }
    // One device read; next gets the USN it hands back.
    DWORD readOnce(USN start, uint64_t journalId, std::vector<zplat::UsnRecordFields>& records, USN& next,
                   DWORD mask = 0xFFFFFFFFu, DWORD outSize = 0x10000) const {
        READ_USN_JOURNAL_DATA_V0 request{start, mask, 0, 0, 0, journalId};
        std::vector<uint8_t> out(outSize);
        DWORD returned = 0;
        if (!DeviceIoControl(handle_, FSCTL_READ_USN_JOURNAL, &request, sizeof(request), out.data(), outSize,
                             &returned, nullptr))
            return GetLastError();
        if (returned < sizeof(USN)) return ERROR_BAD_LENGTH;
        std::memcpy(&next, out.data(), sizeof(USN));
        for (size_t at = sizeof(USN); at < returned;) {
            zplat::UsnRecordFields f;
            if (!zplat::decodeUsnRecordV2(out.data() + at, returned - at, f))
                return ERROR_INVALID_DATA_RECORD;
            records.push_back(f);
            DWORD length;
            std::memcpy(&length, out.data() + at, sizeof(length));
            at += length;
        }
        return ERROR_SUCCESS;
    }
    // Every record from start up to the next USN of a query made now, as a reader loops.
    DWORD readFrom(USN start, std::vector<zplat::UsnRecordFields>& records,
                   USN_JOURNAL_DATA_V0* queried = nullptr, DWORD mask = 0xFFFFFFFFu) const {
        USN_JOURNAL_DATA_V0 data;
        DWORD error = query(data);
        if (error != ERROR_SUCCESS) return error;
        if (queried != nullptr) *queried = data;
        USN at = start;
        while (at < data.NextUsn) {
            USN next = 0;
            error = readOnce(at, data.UsnJournalID, records, next, mask);
            if (error != ERROR_SUCCESS) return error;
            if (next <= at) return ERROR_INVALID_DATA_RECORD;  // no progress
            at = next;
        }
        return ERROR_SUCCESS;
    }

    enum : DWORD { ERROR_INVALID_DATA_RECORD = 13 };

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    DWORD error_ = 0;
};

inline std::string name8(const zplat::UsnRecordFields& r) { return zplat::utf16ToUtf8(r.name); }

// All reasons of the records of one id, joined.
inline DWORD reasonsOf(const std::vector<zplat::UsnRecordFields>& records, uint64_t id) {
    DWORD all = 0;
    for (const auto& r : records)
        if (r.fileId == id) all |= r.reason;
    return all;
}

inline std::vector<zplat::UsnRecordFields> recordsOf(const std::vector<zplat::UsnRecordFields>& records,
                                                     uint64_t id) {
    std::vector<zplat::UsnRecordFields> mine;
    for (const auto& r : records)
        if (r.fileId == id) mine.push_back(r);
    return mine;
}

inline void writeBytes(const std::string& path, size_t size, char fill = 'x') {
    ASSERT_TRUE(testkit::writeFile(path, std::string(size, fill))) << path;
}

// Waits for a file to appear (a helper process says it is ready by writing one).
inline bool waitForFile(const std::string& path, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    struct stat st;
    while (stat(path.c_str(), &st) != 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The tree as the records tell it: each id's last place and whether it still exists.
struct Replayed {
    uint64_t parent = 0;
    std::string name;
    bool alive = false;
};
inline std::map<uint64_t, Replayed> replay(const std::vector<zplat::UsnRecordFields>& records) {
    std::map<uint64_t, Replayed> tree;
    for (const auto& r : records) {
        if (r.reason & USN_REASON_RENAME_OLD_NAME) continue;  // the place it left
        Replayed& e = tree[r.fileId];
        e.parent = r.parentId;
        e.name = name8(r);
        e.alive = (r.reason & USN_REASON_FILE_DELETE) == 0;
    }
    return tree;
}

// The tree on the disk below a folder, by file id.
inline std::map<uint64_t, Replayed> diskTree(const std::string& root) {
    std::map<uint64_t, Replayed> tree;
    std::vector<std::pair<std::string, uint64_t>> folders{{root, 0x0005000000000005ull}};
    while (!folders.empty()) {
        const auto folder = folders.back();
        folders.pop_back();
        DIR* dir = opendir(folder.first.c_str());
        if (dir == nullptr) continue;
        while (struct dirent* d = readdir(dir)) {
            const std::string name = d->d_name;
            if (name == "." || name == "..") continue;
            const std::string path = folder.first + "/" + name;
            const uint64_t id = zplat::fileIdOfLinuxPath(path);
            tree[id] = Replayed{folder.second, name, true};
            struct stat st;
            if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) folders.push_back({path, id});
        }
        closedir(dir);
    }
    return tree;
}

// Every id the records name ends where the disk has it, or gone where the disk has none; every
// entry on the disk that is not one of those known before is in the records.
inline void expectRecordsTellTheTree(const std::vector<zplat::UsnRecordFields>& records,
                                     const std::string& root, const std::set<uint64_t>& knownBefore) {
    const auto told = replay(records);
    const auto disk = diskTree(root);
    for (const auto& t : told) {
        auto d = disk.find(t.first);
        if (!t.second.alive) {
            EXPECT_TRUE(d == disk.end()) << "gone by the records, on the disk: " << d->second.name;
            continue;
        }
        ASSERT_TRUE(d != disk.end()) << "alive by the records, gone from the disk: " << t.second.name;
        EXPECT_EQ(d->second.name, t.second.name);
        EXPECT_EQ(d->second.parent, t.second.parent) << t.second.name;
    }
    for (const auto& d : disk) {
        if (knownBefore.count(d.first) != 0) continue;
        EXPECT_TRUE(told.count(d.first) != 0) << "on the disk, never recorded: " << d.second.name;
    }
}

// A state folder of their own for the journals of a test, and a drive map.
class JournalFixture : public ::testing::Test {
protected:
    testkit::TempDir state;
    testkit::ScopedEnv stateEnv{"ZIVRA_USNJOURNAL_DIR", state.path()};
};

}  // namespace journaltest
