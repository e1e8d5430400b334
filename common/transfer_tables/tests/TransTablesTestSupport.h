#pragma once
// Shared pieces of the transfer tables' tests: a drive of their own with a tables folder, record
// builders and the path of the driver program.
#include <cstdint>
#include <memory>
#include <string>

#include "common/transfer_tables/TransRecords.h"
#include "tools/testkit/TempDrives.h"

namespace tabletest {

// Drive C: on a fresh folder, with the tables folder C:\u\TransTaskTables. The folder lies in
// memory where the system offers a memory file system: the tests commit many thousand times, and
// a process killed mid-way leaves its written pages there as on a disk.
class TablesDrive {
public:
    TablesDrive();
    std::wstring folder() const { return L"C:\\u\\TransTaskTables"; }
    std::wstring file(const std::wstring& name) const { return folder() + L"\\" + name; }
    // The Linux path behind a Windows path of the drive.
    std::string linux(const std::wstring& windowsPath) const;

private:
    std::unique_ptr<testkit::TempDrives> drives_;
};

std::shared_ptr<st_AsyncTransRootNode> group(const std::wstring& groupId, int type = TTT_UPLOAD, int fileType = 0,
                                             int status = TTS_WAITING, int statusEx = 0, int64_t size = 0);
std::shared_ptr<st_AsyncTransDetailNode> item(const std::wstring& source, const std::wstring& parent,
                                              int fileType = 1, int status = TTS_WAITING, int statusEx = 0,
                                              int64_t size = 10);

// The path of the tests' second program.
std::string driverPath();

}  // namespace tabletest
