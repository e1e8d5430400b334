/*
 * Provides the fixtures that the transfer tables' tests share: a temporary drive C:, kept under
 * /dev/shm when that directory exists, and group and item records filled with fixed owner data, so
 * that a test states only the fields it cares about.
 */
#include "common/transfer_tables/tests/TransTablesTestSupport.h"

#include <sys/stat.h>

#include "common/foundation/Utility.h"
#include "platform/fs/DriveMap.h"

namespace tabletest {

TablesDrive::TablesDrive() {
    struct stat info;
    // Declared outside the if so that the TMPDIR override is still in place when TempDrives is
    // constructed below; without /dev/shm it stays null and TMPDIR is left as it was.
    std::unique_ptr<testkit::ScopedEnv> base;
    if (stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode)) base.reset(new testkit::ScopedEnv("TMPDIR", "/dev/shm"));
    drives_.reset(new testkit::TempDrives("C"));
}

std::string TablesDrive::linux(const std::wstring& windowsPath) const { return zplat::windowsToLinuxPath(windowsPath); }

std::shared_ptr<st_AsyncTransRootNode> group(const std::wstring& groupId, int type, int fileType, int status,
                                             int statusEx, int64_t size) {
    auto node = std::make_shared<st_AsyncTransRootNode>();
    node->groupId = groupId;
    node->source = L"C:\\src\\" + groupId;
    node->parent = L"1001";
    node->name = groupId;
    node->type = type;
    node->fileType = fileType;
    node->status = status;
    node->statusEx = statusEx;
    node->userId = 42;
    node->userType = 1;
    node->userName = L"alice";
    node->size = size;
    return node;
}

std::shared_ptr<st_AsyncTransDetailNode> item(const std::wstring& source, const std::wstring& parent, int fileType,
                                              int status, int statusEx, int64_t size) {
    auto node = std::make_shared<st_AsyncTransDetailNode>();
    node->source = source;
    node->parent = parent;
    // A source from which no file name can be taken serves as its own name, so the name is empty
    // only for an empty source.
    node->name = getFileName(source).empty() ? source : getFileName(source);
    node->fileType = fileType;
    node->status = status;
    node->statusEx = statusEx;
    node->size = size;
    return node;
}

std::string driverPath() { return TRANSFER_TABLES_DRIVER; }

}  // namespace tabletest
