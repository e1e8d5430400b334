// The backup uploads' listener: which ends it takes, what its writer stores in the volumes'
// local tables for successes, failures, files that moved or left, held and refused batch members,
// two volumes in one batch, and that nothing reported is lost when the listener goes.
#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>

#include "common/transfer/ITransmit.h"
#include "common/transfer/TransTask.h"
#include "common/transfer_tables/TransRecords.h"
#include "fullsave/db/FullsaveLocalDbImpl.h"
#include "fullsave/db/tests/FullsaveDbTestSupport.h"
#include "fullsave/engine/BackupTransNotify.h"
#include "fullsave/engine/FullsaveMgr.h"
#include "tools/testkit/TempDrives.h"

namespace {

// A transmit that moves no data: it only carries a task and a fixed status to the listener.
class Finished : public ITransmit {
public:
    Finished(TransTask* task, TRANSMIT_STATUS status) : ITransmit(task) { setStatus(status); }
    void transmit() override {}
    void finish() override {}
};

// Gives each test two volumes with a local table of its own and a listener without a user context,
// whose results are directed to those tables by drive letter.
class BackupTransNotifyTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (wchar_t letter : {L'C', L'D'}) {
            std::wstring file = std::wstring(1, letter) + L":\\local.db";
            dbs_[letter].reset(new FullsaveLocalDbImpl(file, 10080));
            // The folder <letter>:\data, remote id 500 (C) or 600 (D), with files waiting in upload.
            FullsaveLocalNode folder;
            // addFile hangs its rows under this id 10, and the remote id is the parent that the
            // reported uploads name. That pair leads from a result to its row.
            folder.local_id = 10;
            folder.local_parent = 5;
            folder.type = 0;
            folder.path = std::wstring(1, letter) + L":\\data";
            folder.remote_id = letter == L'C' ? 500 : 600;
            ASSERT_EQ(0, dbs_[letter]->addNode(folder));
            ASSERT_EQ(0, dbs_[letter]->updateExInfo(folder));
        }
        notify_.reset(new BackupTransNotify(nullptr));
        // The first character selects the table, so test paths have to start with an upper-case C
        // or D; another letter would give a null table.
        notify_->setLocalDbSource([this](const std::wstring& path) { return dbs_[path[0]].get(); });
    }

    void addFile(wchar_t letter, int64_t localId, const std::wstring& name, int op = FullsaveOpType::kUploading) {
        FullsaveLocalNode file;
        file.local_id = localId;
        // The row holds only the file's name; its folder comes from the parent row, C:\data or
        // D:\data.
        file.local_parent = 10;
        file.type = 1;
        file.path = name;
        file.size = 100;
        file.op_type = op;
        ASSERT_EQ(0, dbs_[letter]->addNode(file));
    }
    FullsaveLocalNode row(wchar_t letter, int64_t localId) {
        FullsaveLocalNode n;
        // A missing row fails the test but still returns a default node, since gtest's ASSERT
        // macros cannot be used in a function that returns a value.
        EXPECT_EQ(0, dbs_[letter]->getNodeById(localId, n));
        return n;
    }
    // Ends an upload of the type the way the engine reports it.
    void end(const std::wstring& source, const std::wstring& name, int errorCode, int64_t parent, int64_t remoteId,
             int type = kFullsaveTaskType, TRANSMIT_STATUS status = TRANSMIT_FINISHED, bool cancel = false) {
        // Builds the chain the listener reads: a group with the task type, an item with source and
        // name, a task over the item and a transmit over the task. The remote info carries the
        // parent folder and the new id.
        auto group = std::make_shared<st_AsyncTransRootNode>();
        group->groupId = kFullsaveGroupId;
        group->type = type;
        auto item = std::make_shared<st_AsyncTransDetailNode>();
        item->source = source;
        item->name = name;
        item->size = 100;
        item->root = group;
        std::list<std::shared_ptr<ITransmitNotify>> none;
        std::unique_ptr<TransTask> task(TransTask::create(nullptr, item, nullptr, none, boost::shared_ptr<CQorvNotify>()));
        // Zero stands for success, so the task's error code is then left untouched.
        if (errorCode != 0) task->SetErrorCode(errorCode);
        if (cancel) task->CancelTask();
        Finished transmit(task.get(), status);
        FILE_DIR_INFO local, remote;
        remote.parent = parent;
        remote.id = remoteId;
        EXPECT_EQ(0, notify_->notify(&transmit, local, remote));
    }

    // Members are destroyed in reverse order: the listener goes first and can still write to the
    // tables, and the tables go before the drives that hold their files.
    testkit::TempDrives drives_{"C,D"};
    std::map<wchar_t, std::unique_ptr<FullsaveLocalDbImpl>> dbs_;
    std::unique_ptr<BackupTransNotify> notify_;
};

TEST_F(BackupTransNotifyTest, OnlyFinishedBackupUploadsThatWereNotCancelledCount) {
    // Four foreign task types, one unfinished transfer and one cancelled task must leave no
    // result. The last call differs from the unfinished one only in its status and raises the
    // count to 1.
    for (int type : {TTT_UPLOAD, TTT_DOWNLOAD, TTT_OUTLOOK_UPLOAD, TTT_OFFICE_UPLOAD}) {
        end(L"C:\\data\\a.txt", L"a.txt", 0, 500, 1, type);
    }
    end(L"C:\\data\\a.txt", L"a.txt", 0, 500, 1, kFullsaveTaskType, TRANSMIT_TRANSMITTING);
    end(L"C:\\data\\a.txt", L"a.txt", 0, 500, 1, kFullsaveTaskType, TRANSMIT_FINISHED, true);
    EXPECT_EQ(0u, notify_->pendingResults());
    end(L"C:\\data\\a.txt", L"a.txt", 0, 500, 1);
    EXPECT_EQ(1u, notify_->pendingResults());
}

TEST_F(BackupTransNotifyTest, OutcomesReachTheRowsOfTheirVolume) {
    addFile(L'C', 20, L"ok.txt");
    addFile(L'C', 21, L"bad.txt");
    addFile(L'D', 30, L"other.txt");
    // This row is still waiting and gets no result of its own; it shows that the error of
    // other.txt spreads over volume D.
    addFile(L'D', 31, L"pending.txt", FullsaveOpType::kUpload);
    end(L"C:\\data\\ok.txt", L"ok.txt", 0, 500, 7001);
    end(L"C:\\data\\bad.txt", L"bad.txt", -2006, 500, 0);
    end(L"D:\\data\\other.txt", L"other.txt", -1019, 600, 0);
    end(L"C:\\data\\gone.txt", L"gone.txt", 0, 500, 7002);  // no row: the file left the backup
    // Called directly, so the rows can be read as soon as it returns. One call handles results of
    // both volumes.
    notify_->writePending();
    EXPECT_EQ(0u, notify_->pendingResults());

    EXPECT_EQ(7001, row(L'C', 20).remote_id);
    // Success has to clear both the running and the waiting flag, or the file would count as still
    // to be uploaded.
    EXPECT_EQ(0, row(L'C', 20).op_type & (FullsaveOpType::kUploading | FullsaveOpType::kUpload));
    EXPECT_EQ(-2006, row(L'C', 21).error_code);
    EXPECT_NE(0, row(L'C', 21).op_type & FullsaveOpType::kUpload);
    EXPECT_EQ(-1019, row(L'D', 30).error_code);
    EXPECT_EQ(-1019, row(L'D', 31).error_code) << "the quota stops every pending row of the volume";
    // The quota error belongs to D alone; the finished row on C keeps error 0.
    EXPECT_EQ(0, row(L'C', 20).error_code);
}

TEST_F(BackupTransNotifyTest, AFileThatMovedDuringItsUploadIsPendingAgain) {
    // The row's folder is C:\data; the upload was of a file that now lies elsewhere.
    addFile(L'C', 22, L"moving.txt");
    // The source folder C:\elsewhere does not match the row's folder C:\data, so error -9009 must
    // not be stored. The row goes back to waiting with error 0.
    end(L"C:\\elsewhere\\moving.txt", L"moving.txt", -9009, 500, 0);
    notify_->writePending();
    EXPECT_EQ(0, row(L'C', 22).error_code);
    EXPECT_NE(0, row(L'C', 22).op_type & FullsaveOpType::kUpload);
}

TEST_F(BackupTransNotifyTest, HeldAndRefusedBatchMembersBecomeResults) {
    addFile(L'C', 23, L"held.txt");
    addFile(L'C', 24, L"refused.txt");
    auto batch = std::make_shared<st_AsyncTransDetailNode>();
    // The batch's own name, vp.txt, has no row. Only its members count, so one held and one
    // refused file give exactly 2 results.
    batch->source = L"C:\\data\\vp.txt";
    batch->parent = L"500";
    FileItem held;
    held.name = "held.txt";
    held.parent = 500;
    // The held file already has a remote id, which has to end up in its row as if it had been
    // uploaded.
    held.id = 8001;
    held.size = 100;
    FailedInfo refused;
    refused.name = "refused.txt";
    EXPECT_EQ(0, notify_->batchPreuploadNotify(batch, {}, {held}, {refused}));
    EXPECT_EQ(2u, notify_->pendingResults());
    notify_->writePending();
    EXPECT_EQ(8001, row(L'C', 23).remote_id);
    // The refused entry sets no error code, so the test asks only for some non-zero error in the
    // row.
    EXPECT_NE(0, row(L'C', 24).error_code);
}

TEST_F(BackupTransNotifyTest, ResultsStillPendingAreWrittenWhenTheListenerGoes) {
    addFile(L'C', 25, L"last.txt");
    end(L"C:\\data\\last.txt", L"last.txt", 0, 500, 9001);
    // writePending is not called here; destroying the listener has to store the result before
    // reset returns, because the row is read right after.
    notify_.reset();
    EXPECT_EQ(9001, row(L'C', 25).remote_id);
}

}  // namespace
