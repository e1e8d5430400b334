#pragma once
// What the filter, full scan and scan driver tests share: a machine with the change-journal
// service watching C: (databases on D:), the backup databases on it, and the server's exclusion
// rule as a plain object the tests set.
#include <sys/stat.h>

#include <list>
#include <memory>
#include <set>
#include <string>

#include "cloudwire/model/Configure.h"
#include "common/session/SysConfigureMgr.h"
#include "fullsave/db/FullsaveDbMgrImpl.h"
#include "fullsave/db/FullsaveLocalDb.h"
#include "fullsave/db/FullsaveTaskDb.h"
#include "fullsave/engine/FullsaveUtility.h"
#include "platform/fs/FileSystem.h"
#include "usnwatch/tests/UsnwatchTestKit.h"

namespace scantest {

// The exclusion rule: attribute mask and excluded folders, compared as the settings do.
class Rules : public SysConfigureMgr {
public:
    int getBackupDisableList(std::list<std::wstring>& paths) override {
        paths.assign(disabled.begin(), disabled.end());
        return 0;
    }
    bool isBackupDisablePath(const std::wstring& path) override {
        for (const std::wstring& p : disabled) {
            if (p.size() == path.size() && std::equal(p.begin(), p.end(), path.begin(), [](wchar_t a, wchar_t b) {
                    return towlower(a) == towlower(b);
                }))
                return true;
        }
        return false;
    }
    bool isBackupDisableAttr(uint32_t attributes) override { return (attributes & mask) != 0; }
    SysFilter getSysFilter() override { return SysFilter(); }
    bool isExcludeWindowsFolder() override { return true; }

    uint32_t mask = 0;
    std::list<std::wstring> disabled;
};

class ScanMachine : public usnwatchtest::ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        mkdir(drives.path('D', "db").c_str(), 0755);
        configure_.UserConfigFolder = L"D:\\db";
        configure_.UploadFilterPeriod = 0;
        dbs_.reset(new FullsaveDbMgrImpl(nullptr, configure_));
        task()->addNode(taskRow());
    }
    void TearDown() override {
        dbs_.reset();
        ServiceFixture::TearDown();
    }
    static FullsaveTaskInfo taskRow() {
        FullsaveTaskInfo info;
        info.remote_id = 77;
        return info;
    }
    FullsaveTaskDb* task() { return dbs_->getTaskDb(); }
    FullsaveLocalDb* local() { return dbs_->getLocalDb(L"C:"); }
    std::string disk(const std::string& relative) { return drives.path('C', relative); }
    void folder(const std::string& relative) { ASSERT_EQ(0, mkdir(disk(relative).c_str(), 0755)) << relative; }
    void file(const std::string& relative, const std::string& content = "x") {
        ASSERT_TRUE(testkit::writeFile(disk(relative), content)) << relative;
    }
    int64_t id(const std::string& relative) {
        return static_cast<int64_t>(zplat::fileIdOfLinuxPath(disk(relative)));
    }
    // Stores the task's paths with their ids read from the disk, and C: as its volume.
    void storePaths(const std::list<std::wstring>& selected, const std::list<std::wstring>& filtered) {
        ASSERT_EQ(0, task()->updatePathInfo(selected, filtered, {}, {}));
        for (const std::wstring& p : selected) task()->updateIdByPath(p, Fullsave::getIdByPath(nullptr, p));
        for (const std::wstring& p : filtered) task()->updateIdByPath(p, Fullsave::getIdByPath(nullptr, p));
        ASSERT_EQ(0, task()->updateVolumeInfo({L"C:"}, {}));
    }

    Configure configure_;
    std::unique_ptr<FullsaveDbMgrImpl> dbs_;
};

}  // namespace scantest
