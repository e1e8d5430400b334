#pragma once
// What the backup pages' tests share: the engine and its databases of the signed-in user, and a
// task that finished with failed files, written as an earlier run left it.
#include <ctime>
#include <string>
#include <vector>

#include "fullsave/db/FullsaveDbMgr.h"
#include "fullsave/db/FullsaveLocalDb.h"
#include "fullsave/db/FullsaveTaskDb.h"
#include "fullsave/engine/FullsaveMgr.h"
#include "fullsave/engine/FullsaveUtility.h"

namespace backuptest {

constexpr int64_t kFarFuture = 4102444800;  // 2100-01-01

template <class Base>
class BackupPage : public Base {
protected:
    FullsaveMgr* engine() { return FullsaveMgr::getInstance(this->userContext()); }
    FullsaveDbMgr* databases() { return FullsaveDbMgr::getInstance(this->userContext()); }
    // A task that finished with failures and the failed files below C:\f, written while no engine
    // runs; the engine made afterwards loads them as a program start would.
    void failedTask(const std::vector<std::wstring>& names, int error = -3) {
        FullsaveMgr::releaseInstance();
        FullsaveTaskDb* task = this->databases()->getTaskDb();
        FullsaveTaskInfo info;
        info.remote_id = 77;
        info.status = FULLSAVE_FINISHED_WITH_FAILURES;
        info.first_start_time = std::time(nullptr) - 3 * 86400;
        ASSERT_EQ(0, task->addNode(info));
        ASSERT_EQ(0, task->setStartInfo(info));
        ASSERT_EQ(0, task->updateNextStartTime(77, L"_0:0", kFarFuture));
        ASSERT_EQ(0, task->updatePathInfo({L"C:\\"}, {}, {}, {}));
        ASSERT_EQ(0, task->updateVolumeInfo({L"C:"}, {}));
        FullsaveLocalDb* local = this->databases()->getLocalDb(L"C:");
        FullsaveLocalNode parent;
        parent.local_id = 5;
        parent.local_parent = Fullsave::kRootFileId;
        parent.type = 0;
        parent.path = L"C:\\f";
        ASSERT_EQ(0, local->addNode(parent));
        int64_t id = 100;
        for (const std::wstring& name : names) {
            FullsaveLocalNode node;
            node.local_id = id++;
            node.local_parent = 5;
            node.type = 1;
            node.path = name;
            node.op_type = FullsaveOpType::kUpload;
            ASSERT_EQ(0, local->addNode(node));
            node.error_code = error;
            ASSERT_EQ(0, local->updateExInfo(node));
        }
        const int count = static_cast<int>(names.size());
        ASSERT_TRUE(
            this->waitFor([&] { return this->engine()->copyBackupTaskInfo().failed_cnt == count; }, 60000));
        ASSERT_TRUE(this->notify(L"leftRegion_backup", L"selectchanged"));
        ASSERT_TRUE(this->waitFor([&] { return this->ctl(L"fullBackup_failed_count")->IsVisible(); }, 60000));
    }
};

}  // namespace backuptest
