// The scan driver over the real full walk and databases on mapped drives: which volumes are
// walked in full, read from the journal or left alone, the walk that replaces a journal that
// cannot answer, and the thread's start and stop.
#include <gtest/gtest.h>

#include <atomic>

#include "fullsave/engine/FullsaveFullScan.h"
#include "fullsave/engine/FullsaveIncScan.h"
#include "fullsave/engine/FullsaveMgr.h"
#include "fullsave/engine/FullsaveProcessImpl.h"
#include "fullsave/engine/FullsaveScanImpl.h"
#include "fullsave/engine/MFTReader.h"
#include "fullsave/engine/tests/FullsaveScanTestSupport.h"

using namespace scantest;

namespace {

// The journal side of a volume, scripted: its answer, the volumes asked, and a gate that holds
// the scan thread until the test opens it.
struct IncScript {
    // What the scripted journal read returns: 0 for changes read, -1 for a journal that cannot
    // answer, on which the driver walks the volume in full.
    int answer = 0;
    // Filled on the scan thread, so a test takes the lock to read it while that thread may be
    // running.
    std::list<std::wstring> asked;
    std::atomic<bool> hold{false};
    std::mutex lock;
};

// Stands in for the journal reader. It writes no rows, so a file row found in the database can
// only come from the real full walk.
class ScriptedInc : public FullsaveIncScan {
public:
    explicit ScriptedInc(IncScript* script) : script_(script) {}
    int incBackup(const std::wstring& root, int64_t) override {
        {
            // The lock is released before the wait below, so the test can see that the volume was
            // asked while the thread is still held there.
            std::lock_guard<std::mutex> g(script_->lock);
            script_->asked.push_back(root);
        }
        while (script_->hold) boost::this_thread::sleep(boost::posix_time::milliseconds(5));
        // Not reached when the thread is interrupted while held: the boost sleep is an
        // interruption point and throws, which takes the thread out of the loop although the gate
        // is still shut.
        return script_->answer;
    }

private:
    // Borrowed from the test; it has to outlive the driver and its thread.
    IncScript* script_;
};

// Replaces only the journal side of the driver; the choice of volumes, the full walk and the
// thread are the real ones.
class TestDriver : public FullsaveScanImpl {
public:
    TestDriver(FullsaveDbMgr* dbs, IncScript* script) : FullsaveScanImpl(nullptr, dbs), script_(script) {}
    // Stops the thread while this class's part still exists. Left to the base destructor, a
    // running scan could call makeIncScan after the override has gone.
    ~TestDriver() override { stop(false); }

protected:
    std::unique_ptr<FullsaveIncScan> makeIncScan() override {
        return std::unique_ptr<FullsaveIncScan>(new ScriptedInc(script_));
    }

private:
    IncScript* script_;
};

class ScanDriverTest : public ScanMachine {
protected:
    void SetUp() override {
        ScanMachine::SetUp();
        ASSERT_TRUE(startService());
        int64_t usn = -1;
        // Asks the service once for the journal end of C:, so that a service which cannot answer
        // fails the setup and not a later check.
        ASSERT_EQ(0, MFTReader::create(nullptr, L"C:")->getNextUsn(usn));
        folder("sel");
        file("sel/a.txt");
        storePaths({L"C:\\sel"}, {});
        // Each volume gets a root row with a remote id, so the walk has a parent to hang its rows
        // on.
        for (const wchar_t* v : {L"C:", L"D:", L"E:"}) {
            FullsaveLocalNode root;
            root.local_id = Fullsave::kRootFileId;
            root.local_parent = 0;
            root.path = v;
            root.remote_id = 500;
            ASSERT_EQ(0, dbs_->getLocalDb(v)->addRootNode(root));
            std::list<FullsaveLocalNode> none;
            dbs_->getLocalDb(v)->addNodes(none, {});
        }
    }
    // The volume counts as walked before, its journal read up to 5.
    void scanned(const std::wstring& volume) {
        // The position is noted as -5 and then confirmed by the call without a number, which makes
        // it 5 and gives the volume status 1.
        ASSERT_EQ(0, task()->updateVolumeUsn(volume, -5));
        ASSERT_EQ(0, task()->updateVolumeUsn(volume));
    }
    std::map<std::wstring, int64_t> volumes(int status) {
        std::map<std::wstring, int64_t> out;
        task()->getVolumeInfo(out, status);
        return out;
    }
    // The file lies in the selected folder, so its row appears once the full walk has passed
    // there.
    bool walked() {
        FullsaveLocalNode row;
        return local()->getNodeById(id("sel/a.txt"), row) == 0;
    }
    bool finish(TestDriver& driver) {
        return usnwatchtest::waitUntil([&] { return !driver.isRunning(); }, 60000);
    }
    // A member of the fixture, so it outlives the driver, which is a local of the test body.
    IncScript script_;
};

TEST(ScanDriverStart, NoTaskOrNoRemoteRootStartsNothing) {
    testkit::TempDrives drives("C,D");
    mkdir(drives.path('D', "db").c_str(), 0755);
    Configure configure;
    configure.UserConfigFolder = L"D:\\db";
    FullsaveDbMgrImpl dbs(nullptr, configure);
    IncScript script;
    {
        TestDriver driver(&dbs, &script);
        // Without a task row the start fails with the database's own -9301, and no thread is made.
        EXPECT_EQ(-9301, driver.start());
        EXPECT_FALSE(driver.isRunning());
    }
    FullsaveTaskInfo row;
    // A row exists now, but -1 is no remote root, so the start is refused with a different code.
    row.remote_id = -1;
    ASSERT_EQ(0, dbs.getTaskDb()->addNode(row));
    TestDriver driver(&dbs, &script);
    EXPECT_EQ(-1, driver.start());
    EXPECT_FALSE(driver.isRunning());
}

TEST_F(ScanDriverTest, ANewFixedVolumeIsWalkedAndTheJournalWaits) {
    // C: is new; D: was walked before; E: is new but neither a fixed nor a network drive.
    ASSERT_EQ(0, task()->updateVolumeInfo({L"C:", L"D:", L"E:"}, {}));
    // D: alone has a stored position, which makes it the one volume whose journal could be read in
    // this run.
    scanned(L"D:");
    TestDriver driver(dbs_.get(), &script_);
    ASSERT_EQ(0, driver.start());
    ASSERT_TRUE(finish(driver));
    EXPECT_TRUE(walked());
    EXPECT_EQ(1u, volumes(1).count(L"C:")) << "walked in full: scanned";
    EXPECT_TRUE(script_.asked.empty()) << "no journal read in a run that walks a new fixed volume";
    // Scan status 2 marks a volume whose scan is complete; E: must not get it, as it was passed
    // over.
    EXPECT_EQ(2, local()->getScanStatus());
    EXPECT_EQ(1u, volumes(0).count(L"E:")) << "only fixed and network drives are walked";
    EXPECT_NE(2, dbs_->getLocalDb(L"E:")->getScanStatus());

    // The next run reads the journal of both walked volumes.
    local()->updateScanStatus(0);
    // The status of both volumes is set to 0, so that the second run takes them up afresh.
    dbs_->getLocalDb(L"D:")->updateScanStatus(0);
    ASSERT_EQ(0, driver.start());
    ASSERT_TRUE(finish(driver));
    // The list was empty after the first run, so both entries come from this one. E: is still new,
    // but as it is not walked it does not hold the journals back.
    EXPECT_EQ((std::list<std::wstring>{L"C:\\", L"D:\\"}), script_.asked);
}

TEST_F(ScanDriverTest, AJournalThatCannotAnswerLeadsToAFullWalk) {
    ASSERT_EQ(0, task()->updateVolumeInfo({L"C:"}, {}));
    scanned(L"C:");
    // Makes the journal read fail, although the volume has a position and would otherwise be left
    // unwalked.
    script_.answer = -1;
    TestDriver driver(dbs_.get(), &script_);
    ASSERT_EQ(0, driver.start());
    ASSERT_TRUE(finish(driver));
    EXPECT_EQ(std::list<std::wstring>{L"C:\\"}, script_.asked);
    EXPECT_TRUE(walked());
    // The old position was 5; the walk replaces it with the end it got from the running service.
    EXPECT_GT(volumes(1).at(L"C:"), 5) << "a fresh walk from the journal's current end";
}

TEST_F(ScanDriverTest, ASecondStartWhileRunningAndAStopThatOnlyInterrupts) {
    ASSERT_EQ(0, task()->updateVolumeInfo({L"C:"}, {}));
    scanned(L"C:");
    // Set before the start, so the thread cannot slip through the journal read before the test
    // looks.
    script_.hold = true;
    TestDriver driver(dbs_.get(), &script_);
    ASSERT_EQ(0, driver.start());
    ASSERT_TRUE(usnwatchtest::waitUntil([&] {
        std::lock_guard<std::mutex> g(script_.lock);
        return !script_.asked.empty();
    }));
    // Returns 0 without starting anything: the single entry in asked, checked below, shows that no
    // second thread ran.
    EXPECT_EQ(0, driver.start()) << "one scan thread at a time";
    EXPECT_TRUE(driver.isRunning());
    // With true the call only interrupts and does not wait for the end, so the test waits for it
    // itself.
    EXPECT_EQ(0, driver.stop(true));
    ASSERT_TRUE(finish(driver)) << "the interruption ends the thread";
    EXPECT_EQ(1u, script_.asked.size());
    EXPECT_FALSE(walked());
    // Opened only now, after the interrupted run has ended, so that the next one can finish its
    // journal read.
    script_.hold = false;
    ASSERT_EQ(0, driver.start()) << "waits for the interrupted thread, then runs again";
    ASSERT_TRUE(finish(driver));
    EXPECT_EQ(2u, script_.asked.size());
}

// ---- the diff thread ----

class TestProcess : public FullsaveProcessImpl {
public:
    explicit TestProcess(FullsaveDbMgr* dbs) : FullsaveProcessImpl(nullptr, dbs) {}
    // Ends the thread while the overrides below still exist, as in TestDriver.
    ~TestProcess() override { stop(false); }
    // The diff thread reads this through managerState(); a test ends a run by moving it off
    // running.
    std::atomic<int> state{FULLSAVE_RUNNING};
    std::mutex lock;
    std::list<int64_t> executed;
    std::atomic<int> batchesOpened{0};

protected:
    // Only counts, so a test can see in which run the batch was opened.
    void openBatch(AsyncTaskMgr*) override { ++batchesOpened; }
    void executeRow(FullsaveLocalDb* db, FullsaveLocalNode& row) override {
        {
            std::lock_guard<std::mutex> g(lock);
            executed.push_back(row.local_id);
        }
        // Clearing the operation takes the row off the pending ones. Otherwise each later pass
        // would carry it out again and the counts in the tests would keep growing.
        row.op_type = 0;
        // Row 11, for example, gets remote id 1011, as if the folder had been made in the cloud.
        row.remote_id = 1000 + row.local_id;
        db->updateExInfo(row);
    }
    int managerState() override { return state; }
};

class DiffTest : public ScanMachine {
protected:
    // Stores a folder that waits to be created remotely, which is the kind of row the diff thread
    // picks up.
    void pendingFolder(const std::wstring& volume, int64_t localId) {
        FullsaveLocalNode row;
        row.local_id = localId;
        row.local_parent = Fullsave::kRootFileId;
        row.type = 0;
        row.path = volume + L"\\f" + std::to_wstring(localId);
        row.op_type = FullsaveOpType::kCreate;
        ASSERT_EQ(0, dbs_->getLocalDb(volume)->addNode(row));
    }
    size_t executedCount(TestProcess& p) {
        std::lock_guard<std::mutex> g(p.lock);
        return p.executed.size();
    }
};

TEST_F(DiffTest, PendingRowsOfEveryVolumeAreCarriedOutWhileRunning) {
    ASSERT_EQ(0, task()->updateVolumeInfo({L"C:", L"D:"}, {}));
    pendingFolder(L"C:", 11);
    pendingFolder(L"D:", 21);
    TestProcess process(dbs_.get());
    ASSERT_EQ(0, process.start(false));
    ASSERT_TRUE(usnwatchtest::waitUntil([&] { return executedCount(process) == 2; }));
    // Still running: rows that appear later are taken in a later pass.
    pendingFolder(L"C:", 12);
    ASSERT_TRUE(usnwatchtest::waitUntil([&] { return executedCount(process) == 3; }));
    EXPECT_TRUE(process.isRunning());
    // The thread goes on polling as long as the state is running, so the test has to change it to
    // let the run end.
    process.state = FULLSAVE_FINISHED;
    ASSERT_TRUE(usnwatchtest::waitUntil([&] { return !process.isRunning(); })) << "ends once not running";
    // C: comes before D: in the first pass, and row 12 follows in a later one. The list is read
    // without the lock because the thread has ended.
    EXPECT_EQ((std::list<int64_t>{11, 21, 12}), process.executed);
}

TEST_F(DiffTest, NothingIsCarriedOutWhileAPathChangeWaits) {
    ASSERT_EQ(0, task()->updateVolumeInfo({L"C:"}, {}));
    ASSERT_EQ(0, task()->updateFilterChange(true));
    pendingFolder(L"C:", 11);
    TestProcess process(dbs_.get());
    // A finished state would normally end the run after its pass; here the waiting path change
    // keeps the thread alive.
    process.state = FULLSAVE_FINISHED;
    ASSERT_EQ(0, process.start(false));
    // Several of its 500 ms polls.
    boost::this_thread::sleep(boost::posix_time::milliseconds(1500));
    EXPECT_EQ(0u, executedCount(process));
    EXPECT_TRUE(process.isRunning());
    // With the flag cleared, the same run carries out the pending row and then ends, as the state
    // is already finished.
    ASSERT_EQ(0, task()->updateFilterChange(false));
    ASSERT_TRUE(usnwatchtest::waitUntil([&] { return !process.isRunning(); }));
    EXPECT_EQ(1u, executedCount(process));
}

TEST_F(DiffTest, AStopWithKeepInterruptsAndALaterStartRunsAgain) {
    ASSERT_EQ(0, task()->updateVolumeInfo({L"C:"}, {}));
    TestProcess process(dbs_.get());
    ASSERT_EQ(0, process.start(false));
    EXPECT_EQ(0, process.stop(true));
    ASSERT_TRUE(usnwatchtest::waitUntil([&] { return !process.isRunning(); }));
    // Added only after the first run has ended, so it can only be the second run that carries it
    // out.
    pendingFolder(L"C:", 11);
    // Set before the start, the finished state makes the run take one pass over the pending rows
    // and end by itself.
    process.state = FULLSAVE_FINISHED;
    ASSERT_EQ(0, process.start(false));
    ASSERT_TRUE(usnwatchtest::waitUntil([&] { return !process.isRunning(); }));
    EXPECT_EQ(1u, executedCount(process));
}

// A run stopped in its first wait, before it opened the transfer batch, leaves the opening to the
// next run: without a batch the rows it hands over would never be taken up.
TEST_F(DiffTest, ARunStoppedBeforeOpeningTheBatchLeavesItToTheNext) {
    ASSERT_EQ(0, task()->updateVolumeInfo({L"C:"}, {}));
    TestProcess process(dbs_.get());
    ASSERT_EQ(0, process.start(false));
    EXPECT_EQ(0, process.stop(true));
    ASSERT_TRUE(usnwatchtest::waitUntil([&] { return !process.isRunning(); }));
    // The interruption came during the first wait, ahead of the opening, so the next run still has
    // it to do.
    EXPECT_EQ(0, process.batchesOpened) << "stopped within the first 500 ms wait";
    process.state = FULLSAVE_FINISHED;
    ASSERT_EQ(0, process.start(false));
    ASSERT_TRUE(usnwatchtest::waitUntil([&] { return !process.isRunning(); }));
    EXPECT_EQ(1, process.batchesOpened);
    // Opened once, it stays open for the runs after.
    ASSERT_EQ(0, process.start(false));
    ASSERT_TRUE(usnwatchtest::waitUntil([&] { return !process.isRunning(); }));
    EXPECT_EQ(1, process.batchesOpened);
    // Drops the note that the batch is open, so the next run opens one again and the count goes
    // from 1 to 2.
    process.reopenBatch();
    ASSERT_EQ(0, process.start(false));
    ASSERT_TRUE(usnwatchtest::waitUntil([&] { return !process.isRunning(); }));
    EXPECT_EQ(2, process.batchesOpened);
}

}  // namespace
