// The backup manager signed in to the test cloud, on the process-wide backup databases as the
// main program has them: defining the task (redundant and missing paths, the remote root, the
// schedule), the changes of paths reaching volumes and check paths, close, pause, resume and
// restart, the failure list across volumes, the manager thread's check pass and the end of a run,
// and the figures on a calendar of the test's own.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "cloudwire/client/RestClient.h"
#include "cloudwire/model/FileItem.h"
#include "common/foundation/Utility.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/NetworkMgr.h"
#include "common/session/NotifyMgr.h"
#include "common/session/UserContext.h"
#include "fullsave/db/FullsaveDbMgrImpl.h"
#include "fullsave/db/FullsaveLocalDb.h"
#include "fullsave/db/FullsaveTaskDb.h"
#include "fullsave/db/FullsaveTaskInfo.h"
#include "fullsave/engine/FullsaveMgrImpl.h"
#include "fullsave/engine/FullsaveUtility.h"
#include "platform/clock/Clock.h"
#include "platform/fs/FileSystem.h"
#include "tools/testkit/FreePort.h"
#include "tools/testkit/QuietJournal.h"
#include "tools/testkit/TempDir.h"
#include "tools/testkit/session/RecordingWindow.h"
#include "tools/testkit/session/SessionTestSupport.h"

using namespace sessiontest;

namespace {

// A stored start this late cannot come due during a test, so a next_start_time below it shows that
// a run ended and computed a new one.
constexpr int64_t kFarFuture = 4102444800;  // 2100-01-01

// The manager is made lazily: a test first writes the task row, paths and volumes through dbs_,
// then calls manager(), which makes the instance and starts its thread on what is stored.
// Releasing the instance and calling manager() again plays a restart of the program on the same
// databases. The checks compare the manager's record in memory, the stored row and the log.
class FullsaveMgrRemoteTest : public SessionTest {
protected:
    // A fatal failure here keeps the test body from running, while TearDown is still called.
    void SetUp() override {
        SessionTest::SetUp();
        // The member initialisers have already named this folder in ZIVRA_DRIVES; it is made here
        // so that D: leads to an existing directory.
        ASSERT_EQ(0, mkdir(dDrive_.c_str(), 0755));
        // Every line of the manager's log, for the tests that read it.
        ASSERT_TRUE(testkit::writeFile(sub("local/Zivra/log4cpp.conf"),
                                       "log4cpp.rootCategory=DEBUG, file\n"
                                       "log4cpp.appender.file=FileAppender\n"
                                       "log4cpp.appender.file.fileName=placeholder.log\n"
                                       "log4cpp.appender.file.layout=PatternLayout\n"
                                       "log4cpp.appender.file.layout.ConversionPattern=%m%n\n"));
        ASSERT_TRUE(signIn());
        ASSERT_EQ(0, first()->getConfigureMgr()->load());
        window_.reset(new RecordingWindow());
        first()->getNotifyMgr()->addNotifyWnd(window_->handle());
        dbs_ = FullsaveDbMgr::getInstance(first());
        ASSERT_NE(nullptr, dbs_);
    }
    // The order matters: the manager goes first because its thread works on the databases, then
    // the databases, and the window only after both, so that a notification sent while the manager
    // ends still has a receiver.
    void TearDown() override {
        FullsaveMgr::releaseInstance();
        FullsaveDbMgrImpl::resetInstance();
        window_.reset();
        SessionTest::TearDown();
    }

    // Makes the manager if there is none. With a stored task this also starts the manager thread,
    // so rows a test wants loaded have to be written before the first call.
    FullsaveMgr* manager() { return FullsaveMgr::getInstance(first()); }
    // The cast is unchecked; it gives the tests isProcessRunning(), which they read to see whether
    // the manager thread lives.
    FullsaveMgrImpl* impl() { return static_cast<FullsaveMgrImpl*>(manager()); }
    FullsaveTaskDb* task() { return dbs_->getTaskDb(); }
    FullsaveLocalDb* local(const wchar_t* volume) { return dbs_->getLocalDb(volume); }
    // Reads the file anew on each call, so the text holds what was logged up to that moment, lines
    // of earlier steps included.
    std::string log() { return testkit::readFile(sub("local/Zivra/Fullsave.log")); }
    void folder(const std::string& relative) {
        std::filesystem::create_directories(sub(relative));
    }
    // Reads the stored row and not the manager's record, so a test can tell a state that was saved
    // from one held only in memory. If the read fails, the expectation reports it and a default
    // row comes back.
    FullsaveTaskInfo row() {
        FullsaveTaskInfo info;
        EXPECT_EQ(0, task()->getNode(info));
        return info;
    }
    // Type 0 gives the selected paths, any other number the filtered ones.
    std::set<std::wstring> stored(int type) {
        std::set<std::wstring> selected, filtered;
        EXPECT_EQ(0, task()->getPathInfo(selected, filtered));
        return type == 0 ? selected : filtered;
    }
    // The remote folders in alice's top folder of that name.
    int remoteTopFolders(const std::string& name) {
        // The client is borrowed and has to go back through releaseRestClient. The items belong to
        // the caller, so they are counted first and then deleted.
        RestClient* client = first()->getNetworkMgr()->getRestClient(0);
        std::list<FileItem*> items;
        client->getFileInfoByParentAndName(kAlice, 0, name, items);
        const int count = static_cast<int>(items.size());
        for (FileItem* item : items) delete item;
        first()->getNetworkMgr()->releaseRestClient(client);
        return count;
    }
    // A task as an earlier run left it, written before the manager is made.
    void storedTask(int status, int64_t nextStart, const std::list<std::wstring>& selected,
                    std::set<std::wstring> volumes = {L"C:"}) {
        FullsaveTaskInfo info;
        // The tests recognise this id again: they pass 77 to updateNextStartTime and expect it in
        // the row and in the loaded record.
        info.remote_id = 77;
        info.status = status;
        info.first_start_time = std::time(nullptr) - 3 * 86400;
        // The row has to exist before the calls below, which fill in its start, schedule, paths
        // and volumes.
        ASSERT_EQ(0, task()->addNode(info));
        ASSERT_EQ(0, task()->setStartInfo(info));
        ASSERT_EQ(0, task()->updateNextStartTime(77, L"_0:0", nextStart));
        ASSERT_EQ(0, task()->updatePathInfo(selected, {}, {}, {}));
        // The first set holds the volumes that join, the second those that leave. A volume that
        // joins starts with position 0 and does not yet count as walked.
        ASSERT_EQ(0, task()->updateVolumeInfo(volumes, {}));
    }
    // A failed file row of a volume.
    void failedRow(const wchar_t* volume, int64_t id, const std::wstring& name, int error) {
        FullsaveLocalNode parent;
        // The first failure on a volume makes the parent folder with id 5, and later ones find it,
        // so several failed files can share one parent without adding it twice.
        if (local(volume)->getNodeById(5, parent) != 0) {
            parent.local_id = 5;
            parent.local_parent = Fullsave::kRootFileId;
            parent.type = 0;
            parent.path = std::wstring(volume) + L"\\f";
            ASSERT_EQ(0, local(volume)->addNode(parent));
        }
        FullsaveLocalNode node;
        node.local_id = id;
        node.local_parent = 5;
        node.type = 1;
        node.path = name;
        node.op_type = FullsaveOpType::kUpload;
        ASSERT_EQ(0, local(volume)->addNode(node));
        // The error code goes in with a second write, once the row exists.
        node.error_code = error;
        ASSERT_EQ(0, local(volume)->updateExInfo(node));
    }
    // The first poll makes the manager if there is none, so this call alone can set a stored task
    // going.
    bool waitState(int state) {
        return waitFor([&] { return manager()->getBackupTaskInfo()->state == state; }, std::chrono::seconds(60));
    }
    // The window keeps what it received, so a test takes the count before an action and waits for
    // a larger one afterwards.
    size_t notifications242() {
        size_t n = 0;
        for (const auto& m : window_->received()) n += m.number == NOTIFY_MSG_FULLSAVE_CHANGED;
        return n;
    }

    // Members are initialised in the order they are declared: dDrive_ needs dDir_, and drives_
    // needs dDrive_. Moving drives_ up would build the mapping from a string that does not exist
    // yet.
    testkit::TempDir dDir_;
    std::string dDrive_ = dDir_.sub("d");
    testkit::ScopedEnv drives_{"ZIVRA_DRIVES", "C=" + root() + ";D=" + dDrive_};
    // No change-journal service: nobody listens there, whatever else runs on the machine.
    testkit::ScopedEnv journalPort_{"ZIVRA_USNWATCH_PORT", std::to_string(testkit::freeLoopbackPort())};
    std::unique_ptr<RecordingWindow> window_;
    // Borrowed from the process-wide instance; TearDown ends it through resetInstance, not through
    // this pointer.
    FullsaveDbMgr* dbs_ = nullptr;
};

// ---- defining the task ----

TEST_F(FullsaveMgrRemoteTest, TheTaskKeepsWhatItCanTakeAndDropsTheRest) {
    // Parents are made along with each path, so a/in/deeper also gives a and a/in. No folder is
    // made for C:\nothere, which one case needs absent.
    for (const char* f : {"a/in/deeper", "b/skip/inner", "b/skip/keep", "c", "d", "e"}) folder(f);
    struct Case {
        const char* what;
        std::list<std::wstring> selected, filtered;
        std::set<std::wstring> keptSelected, keptFiltered;
        std::list<std::wstring> redundant;
    };
    // Each case lists what goes in, what the task must keep and what the log must call redundant.
    // In the third case C:\b\skip\keep lies under the selected C:\b as well, yet it is kept,
    // because the filtered C:\b\skip between them would otherwise take it out of the backup.
    const std::vector<Case> cases = {
        {"a folder inside a selected one",
         {L"C:\\a", L"C:\\a\\in", L"C:\\a\\in\\deeper"},
         {},
         {L"C:\\a"},
         {},
         {L"C:\\a\\in", L"C:\\a\\in\\deeper"}},
        {"a filtered folder inside a filtered one",
         {L"C:\\b"},
         {L"C:\\b\\skip", L"C:\\b\\skip\\inner"},
         {L"C:\\b"},
         {L"C:\\b\\skip"},
         {L"C:\\b\\skip\\inner"}},
        {"a selected folder inside a filtered one counts",
         {L"C:\\b", L"C:\\b\\skip\\keep"},
         {L"C:\\b\\skip"},
         {L"C:\\b", L"C:\\b\\skip\\keep"},
         {L"C:\\b\\skip"},
         {}},
        {"a filtered folder outside every selected one",
         {L"C:\\c"},
         {L"C:\\d"},
         {L"C:\\c"},
         {},
         {L"C:\\d"}},
        {"missing folders and short texts that are no drive root",
         {L"C:\\e", L"C:\\nothere", L"ab", L"C:x"},
         {L"zz"},
         {L"C:\\e"},
         {},
         {L"C:\\nothere", L"ab", L"C:x", L"zz"}},
        {"a drive root takes every folder of its drive",
         {L"C:\\", L"C:\\e"},
         {},
         {L"C:\\"},
         {},
         {L"C:\\e"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Dropped paths are no error: the call returns 0 as long as the task can be set up from
        // the rest.
        ASSERT_EQ(0, manager()->setBackupTask(c.selected, c.filtered, 0, L"_0:0", L"MY-PC"));
        EXPECT_EQ(c.keptSelected, stored(0));
        EXPECT_EQ(c.keptFiltered, stored(1));
        const std::string text = log();
        for (const std::wstring& path : c.redundant) {
            EXPECT_NE(std::string::npos, text.find(wstringToAnsi(path) + " is redundance.")) << wstringToAnsi(path);
        }
        // Searching for the path together with the words behind it keeps C:\b apart from
        // C:\b\skip: "C:\b is redundance." does not occur in the line about the longer path.
        for (const std::wstring& path : c.keptSelected) {
            EXPECT_EQ(std::string::npos, text.find(wstringToAnsi(path) + " is redundance.")) << wstringToAnsi(path);
        }
        // Closing empties the paths but keeps the task row and its remote root. The next case
        // therefore sets up its task on the same root, which is why a single remote folder is
        // expected after six cases.
        manager()->closeBackupTask();
        EXPECT_TRUE(stored(0).empty());
        FullsaveMgr::releaseInstance();
        // The log is removed once the manager is released, so the next case searches only its own
        // lines.
        std::filesystem::remove(sub("local/Zivra/Fullsave.log"));
    }
    EXPECT_EQ(1, remoteTopFolders("MY-PC")) << "one remote root for the task, made the first time";
}

TEST_F(FullsaveMgrRemoteTest, AFirstTaskNeedsARootNameAndAnExistingFolder) {
    folder("docs");
    // An empty root name is refused with -1 before anything is stored.
    EXPECT_EQ(-1, manager()->setBackupTask({L"C:\\docs"}, {}, 0, L"_0:0", L""));
    FullsaveTaskInfo none;
    // The task database answers -9301 when it holds no task row.
    EXPECT_EQ(-9301, task()->getNode(none)) << "no task row";
    EXPECT_NE(std::string::npos, log().find("rootName is empty."));

    // A selection of which nothing exists is not an error either, but it leaves no trace: no row,
    // no remote folder, and the state stays closed.
    EXPECT_EQ(0, manager()->setBackupTask({L"C:\\gone"}, {}, 0, L"_0:0", L"PC"));
    EXPECT_EQ(-9301, task()->getNode(none));
    EXPECT_EQ(FULLSAVE_CLOSED, manager()->getBackupTaskInfo()->state);
    EXPECT_EQ(0, remoteTopFolders("PC"));

    ASSERT_EQ(0, manager()->setBackupTask({L"C:\\docs"}, {}, 2, L"3_4:05", L"PC"));
    // One snapshot serves the checks below, since the manager thread is running by now and may go
    // on writing the row.
    const FullsaveTaskInfo made = row();
    EXPECT_GT(made.remote_id, 0);
    EXPECT_EQ(1, remoteTopFolders("PC"));
    EXPECT_EQ(FULLSAVE_RUNNING, made.status) << "a first start";
    EXPECT_EQ(2, made.type);
    EXPECT_EQ(L"3_4:05", made.user_define);
    EXPECT_GT(made.next_start_time, std::time(nullptr));
    EXPECT_GT(made.first_start_time, 0);
}

TEST_F(FullsaveMgrRemoteTest, ATaskHasStartedFromItsSetUpOnAndACopyOfTheRecordIsWhole) {
    EXPECT_FALSE(manager()->hasStarted()) << "no task";
    folder("docs");
    ASSERT_EQ(0, manager()->setBackupTask({L"C:\\docs"}, {}, 0, L"", L"PC"));
    EXPECT_TRUE(manager()->hasStarted()) << "set up in this run";
    FullsaveMgr::releaseInstance();
    // The answer is expected at once, without waiting for the new manager's thread to load the
    // record.
    EXPECT_TRUE(manager()->hasStarted()) << "a task that an earlier run set up";
    // The manager thread loads the record from the task row; a copy shows it whole.
    const int64_t remote = row().remote_id;
    // Comparing the remote id tells a loaded record from the initial one, which does not yet carry
    // the id of the row.
    const auto loaded = [&] { return manager()->copyBackupTaskInfo().remote_id == remote; };
    ASSERT_TRUE(waitFor(loaded, std::chrono::seconds(60)));
    // The copy is taken once, so both checks look at the same moment even if the thread changes
    // the record meanwhile.
    const FullsaveTaskState copy = manager()->copyBackupTaskInfo();
    EXPECT_NE(FULLSAVE_CLOSED, copy.state);
    EXPECT_GE(copy.days, 1);
    manager()->closeBackupTask();
    EXPECT_EQ(FULLSAVE_CLOSED, manager()->copyBackupTaskInfo().state);
    FullsaveMgr::releaseInstance();
    EXPECT_FALSE(manager()->hasStarted()) << "a closed task is no backup under way";
}

TEST_F(FullsaveMgrRemoteTest, PathChangesReachTheVolumesAndTheirCheckPaths) {
    folder("a");
    folder("a/skip");
    ASSERT_EQ(0, mkdir((dDrive_ + "/b").c_str(), 0755));
    storedTask(FULLSAVE_FINISHED, kFarFuture, {L"C:\\a"});
    // No manager thread: what the changes write stays for the test to read.
    FullsaveMgrImpl direct(first());
    // Called by hand because no thread does it here; setBackupTask then works from the loaded
    // state and not from an empty record.
    direct.loadTaskInfo();
    ASSERT_EQ(FULLSAVE_FINISHED, direct.getBackupTaskInfo()->state);

    // The same paths again: nothing moves, only the schedule is written.
    ASSERT_EQ(0, direct.setBackupTask({L"C:\\a"}, {}, 1, L"_23:59", L""));
    // The empty root name passes here, unlike for a first task, because the task already has a row
    // with a remote root.
    EXPECT_NE(std::string::npos, log().find("select path no change."));
    EXPECT_FALSE(row().is_filter_change);
    EXPECT_EQ(FULLSAVE_FINISHED, direct.getBackupTaskInfo()->state);
    EXPECT_EQ(1, row().type);
    EXPECT_EQ(L"_23:59", row().user_define);

    // D: joins, C: keeps its folder with a new filtered one inside.
    ASSERT_EQ(0, direct.setBackupTask({L"C:\\a", L"D:\\b"}, {L"C:\\a\\skip"}, 1, L"_23:59", L""));
    // The flag marks a path change that still has to be worked in; the diff thread carries out no
    // rows while it is set.
    EXPECT_TRUE(row().is_filter_change);
    EXPECT_EQ(FULLSAVE_RUNNING, direct.getBackupTaskInfo()->state);
    EXPECT_EQ((std::set<std::wstring>{L"C:\\a\\skip"}), stored(1));
    // The map gives each active volume its journal position, and 0 means none has been stored.
    std::map<std::wstring, int64_t> active;
    task()->getVolumeInfo(active);
    EXPECT_EQ((std::map<std::wstring, int64_t>{{L"C:", 0}, {L"D:", 0}}), active);
    std::list<std::wstring> checks;
    local(L"D:")->getCheckPath(checks);
    EXPECT_EQ(std::list<std::wstring>{L"D:\\b"}, checks) << "an added selected path is checked";
    checks.clear();
    local(L"C:")->getCheckPath(checks);
    EXPECT_TRUE(checks.empty()) << "nothing added or given back on C:";
    // The state the task had when the change came decides the scan status. It was finished, which
    // gives 1; this change set it running, so the next one gives 3.
    EXPECT_EQ(1, local(L"D:")->getScanStatus()) << "a finished task reads the journal only";

    // C: leaves the task, its filtered path with it; the filtered path given back is checked.
    ASSERT_EQ(0, direct.setBackupTask({L"D:\\b"}, {}, 1, L"_23:59", L""));
    EXPECT_EQ((std::set<std::wstring>{L"D:\\b"}), stored(0));
    EXPECT_TRUE(stored(1).empty());
    // Emptied first, so that C: cannot be left over from the earlier call and hide that it has
    // gone.
    active.clear();
    task()->getVolumeInfo(active);
    EXPECT_EQ((std::map<std::wstring, int64_t>{{L"D:", 0}}), active);
    std::map<std::wstring, int64_t> removed;
    // Status 2 asks for the volumes marked as removed, which the plain call above does not return.
    task()->getVolumeInfo(removed, 2);
    EXPECT_EQ(1u, removed.count(L"C:")) << "the volume that left is marked removed";
    EXPECT_EQ(3, local(L"D:")->getScanStatus()) << "a running task walks again";
}

// ---- state changes ----

TEST_F(FullsaveMgrRemoteTest, PauseResumeAndCloseStopAndStartTheManagerThread) {
    folder("a");
    storedTask(FULLSAVE_FINISHED, kFarFuture, {L"C:\\a"});
    ASSERT_TRUE(waitState(FULLSAVE_FINISHED));
    EXPECT_TRUE(impl()->isProcessRunning()) << "waiting for the next start";

    manager()->pauseBackupTask();
    // Checked without waiting: pauseBackupTask returns only once the thread has ended.
    EXPECT_FALSE(impl()->isProcessRunning());
    EXPECT_EQ(FULLSAVE_PAUSED, manager()->getBackupTaskInfo()->state);
    EXPECT_EQ(FULLSAVE_PAUSED, row().status);

    // A task paused when the program ends runs again at the next start: its run finds nothing
    // and finishes.
    FullsaveMgr::releaseInstance();
    ASSERT_NE(nullptr, manager());
    // The stored status was paused, so finished can only come from a run of the new manager.
    ASSERT_TRUE(waitFor([&] { return row().status == FULLSAVE_FINISHED; }, std::chrono::seconds(60)));
    EXPECT_LT(row().next_start_time, kFarFuture) << "a run ended";

    manager()->pauseBackupTask();
    // The pause has stopped the thread, so nothing overwrites this start. With the far date back
    // in place, the check after the resume can again tell a new run from the earlier one.
    ASSERT_EQ(0, task()->updateNextStartTime(77, L"_0:0", kFarFuture));
    manager()->resumeBackupTask();
    ASSERT_TRUE(waitFor([&] { return row().status == FULLSAVE_FINISHED; }, std::chrono::seconds(60)));
    EXPECT_LT(row().next_start_time, kFarFuture) << "resumed, it ran";
    EXPECT_TRUE(impl()->isProcessRunning());

    // Taken before the close, so that notifications from the runs above do not satisfy the wait at
    // the end.
    const size_t before = notifications242();
    manager()->closeBackupTask();
    EXPECT_FALSE(impl()->isProcessRunning());
    EXPECT_EQ(FULLSAVE_CLOSED, manager()->getBackupTaskInfo()->state);
    EXPECT_EQ(FULLSAVE_CLOSED, row().status);
    EXPECT_TRUE(stored(0).empty());
    EXPECT_EQ(77, row().remote_id) << "the task row stays";
    EXPECT_TRUE(waitFor([&] { return notifications242() > before; }));
}

TEST_F(FullsaveMgrRemoteTest, AFinishedTaskWhoseStartComesStaysFinishedWhenNothingChanged) {
    folder("a");
    // Continuous: the start is due now; the check pass finds nothing to upload.
    storedTask(FULLSAVE_FINISHED, std::time(nullptr) - 1, {L"C:\\a"});
    ASSERT_EQ(0, task()->updateVolumeUsn(L"C:", 5));
    // Taken before the manager exists, so it cannot lie after the check pass. If the pass comes 2
    // s later it stores before + 602, which still meets the bound of before + 600. The wait looks
    // at the start time because the status is finished from the outset and would prove nothing.
    const int64_t before = std::time(nullptr);
    ASSERT_NE(nullptr, manager());
    ASSERT_TRUE(waitFor([&] { return row().next_start_time >= before + 600; }, std::chrono::seconds(60)))
        << "a new start 600 s on";
    EXPECT_EQ(FULLSAVE_FINISHED, manager()->getBackupTaskInfo()->state);
    EXPECT_EQ(FULLSAVE_FINISHED, row().status);
}

TEST_F(FullsaveMgrRemoteTest, TheEndOfARunThatClosesTheTaskLeavesItClosed) {
    // A run under way whose selected paths have all gone: it ends with nothing counted, the
    // recheck closes the task from the manager thread, and the thread ends there.
    storedTask(FULLSAVE_RUNNING, kFarFuture, {});
    ASSERT_NE(nullptr, manager());
    // No call of the test stops the thread here; it has to end by itself.
    ASSERT_TRUE(waitFor([&] { return !impl()->isProcessRunning(); }, std::chrono::seconds(60)));
    EXPECT_NE(std::string::npos, log().find("totalCnt is error."));
    EXPECT_EQ(FULLSAVE_CLOSED, manager()->getBackupTaskInfo()->state);
    EXPECT_EQ(FULLSAVE_CLOSED, row().status) << "no finished state over the closed one";
}

TEST_F(FullsaveMgrRemoteTest, RestartMakesTheTaskRunNow) {
    folder("a");
    storedTask(FULLSAVE_FINISHED, kFarFuture, {L"C:\\a"});
    ASSERT_TRUE(waitState(FULLSAVE_FINISHED));
    manager()->restartBackupTask();
    // The run finds nothing and finishes again, with a start time computed anew.
    ASSERT_TRUE(waitFor([&] { return row().status == FULLSAVE_FINISHED; }, std::chrono::seconds(60)));
    EXPECT_LT(row().next_start_time, kFarFuture);
    // Reading through the manager gives the stored start, and writing stores the number passed in
    // as it is, without computing a start from the schedule.
    int64_t next = 0;
    EXPECT_EQ(0, manager()->selectNextStartTime(&next));
    EXPECT_EQ(row().next_start_time, next);
    EXPECT_EQ(0, manager()->updateNextStartTime(L"_1:1", 1234));
    EXPECT_EQ(1234, row().next_start_time);
}

// ---- the journal service ----

class JournalLateTest : public FullsaveMgrRemoteTest {
protected:
    // Ends the server before the base class takes down the manager, the databases and the session.
    void TearDown() override {
        journal_.reset();
        FullsaveMgrRemoteTest::TearDown();
    }
    // The service begins to listen on the backup's journal port after the delay.
    void listenAfter(std::chrono::milliseconds delay) {
        // The port comes from the variable the base fixture has set, so the server appears just
        // where the manager looks for it. Until the delay is over nobody listens there.
        journal_.reset(new testkit::QuietJournalServer(std::atoi(std::getenv("ZIVRA_USNWATCH_PORT")), delay));
    }
    // True once the walk has put the file's row into the volume's database.
    bool walked(const std::string& relative) {
        FullsaveLocalNode node;
        // The row's key is the file id, so the lookup needs the id of the file on disk and not its
        // path.
        const int64_t id = static_cast<int64_t>(zplat::fileIdOfLinuxPath(sub(relative)));
        return local(L"C:")->getNodeById(id, node) == 0;
    }
    // Status 0 gives the volumes still to be walked, 1 those walked, with their journal position.
    std::map<std::wstring, int64_t> volumes(int status) {
        std::map<std::wstring, int64_t> found;
        task()->getVolumeInfo(found, status);
        return found;
    }
    std::unique_ptr<testkit::QuietJournalServer> journal_;
};

TEST_F(JournalLateTest, AJournalServiceThatListensLateIsWaitedFor) {
    folder("docs");
    ASSERT_TRUE(testkit::writeFile(sub("docs/report.txt"), "the report"));
    // The delay starts before the task is set up, so the run begins while the port is still
    // closed.
    listenAfter(std::chrono::milliseconds(1500));
    ASSERT_EQ(0, manager()->setBackupTask({L"C:\\docs"}, {}, 0, L"_0:0", L"PC"));
    // A volume gets status 1 only when its walk has ended with a position. The 100 checked below
    // comes from the server, as this test stores no position itself.
    ASSERT_TRUE(waitFor([&] { return !volumes(1).empty(); }, std::chrono::seconds(60))) << log();
    EXPECT_EQ((std::map<std::wstring, int64_t>{{L"C:", 100}}), volumes(1)) << "walked from the journal's position";
    EXPECT_TRUE(walked("docs/report.txt"));
}

// A volume walked before takes its changes from the journal; a service that listens only after the
// run began is waited for rather than answered by walking the whole volume again.
TEST_F(JournalLateTest, AnIncrementalRunWaitsForAJournalServiceThatListensLate) {
    folder("docs");
    ASSERT_TRUE(testkit::writeFile(sub("docs/report.txt"), "the report"));
    storedTask(FULLSAVE_FINISHED, kFarFuture, {L"C:\\docs"});
    // The position is first noted as a negative number and counts only when the second call,
    // without a number, confirms it: -100 becomes 100 and the volume moves to status 1.
    ASSERT_EQ(0, task()->updateVolumeUsn(L"C:", -100));
    ASSERT_EQ(0, task()->updateVolumeUsn(L"C:"));
    ASSERT_EQ((std::map<std::wstring, int64_t>{{L"C:", 100}}), volumes(1)) << "the volume counts as walked";
    ASSERT_TRUE(waitState(FULLSAVE_FINISHED));
    listenAfter(std::chrono::milliseconds(1500));
    manager()->restartBackupTask();
    // The status alone proves nothing, as the task was finished before the restart; only the start
    // moved off the far date shows that a run has ended.
    ASSERT_TRUE(waitFor([&] { return row().status == FULLSAVE_FINISHED && row().next_start_time < kFarFuture; },
                        std::chrono::seconds(60)))
        << log();
    EXPECT_GT(journal_->recordReads(), 0) << "the changes were asked of the journal";
    EXPECT_FALSE(walked("docs/report.txt")) << "the volume was not walked again";
    // The position is still the one stored above, so the run neither lost it nor moved it.
    EXPECT_EQ((std::map<std::wstring, int64_t>{{L"C:", 100}}), volumes(1));
}

TEST_F(JournalLateTest, WithoutAJournalServiceTheWalkGoesOnAndIsMadeAgainNextTime) {
    // The pauses between the questions to the service pass on the fast clock.
    ASSERT_TRUE(zplat::setClockSpeed(20));
    folder("docs");
    ASSERT_TRUE(testkit::writeFile(sub("docs/report.txt"), "the report"));
    ASSERT_EQ(0, manager()->setBackupTask({L"C:\\docs"}, {}, 0, L"_0:0", L"PC"));
    // The row of the file shows that the walk goes on after the questions to the service have been
    // given up.
    ASSERT_TRUE(waitFor([&] { return walked("docs/report.txt"); }, std::chrono::seconds(60))) << log();
    EXPECT_NE(std::string::npos, log().find("is walked without a journal position"));
    EXPECT_TRUE(volumes(1).empty());
    EXPECT_EQ(1u, volumes(0).count(L"C:")) << "no position stored: the next run walks again";
    // Puts the clock back to normal speed for whatever runs next.
    zplat::setClockSpeed(1);
}

// ---- failed items ----

TEST_F(FullsaveMgrRemoteTest, TheFailureListPagesAcrossVolumes) {
    storedTask(FULLSAVE_FINISHED_WITH_FAILURES, kFarFuture, {L"C:\\"}, {L"C:", L"D:"});
    // Three rows on C: and four on D: make the seven failures expected below. The differing counts
    // let a page boundary fall at different places in the two volumes.
    for (int i = 0; i < 3; ++i) failedRow(L"C:", 100 + i, L"c" + std::to_wstring(i), -3);
    for (int i = 0; i < 4; ++i) failedRow(L"D:", 200 + i, L"d" + std::to_wstring(i), -4);
    ASSERT_TRUE(waitFor([&] { return manager()->getBackupTaskInfo()->failed_cnt == 7; }, std::chrono::seconds(60)));
    std::list<FullsaveLocalNode> all;
    // A limit of -1 asks for the whole list.
    manager()->getFailedList(all, 0, -1);
    ASSERT_EQ(7u, all.size());
    EXPECT_EQ(7, manager()->getBackupTaskInfo()->failed_cnt);
    // The order of the full list is the reference for the pages, so the test does not itself fix
    // which volume comes first.
    std::vector<int64_t> ids;
    for (const auto& n : all) ids.push_back(n.local_id);
    for (int limit : {1, 2, 3, 5}) {
        // The offsets run past the end on purpose: 7 is the first one with nothing behind it.
        for (int offset = 0; offset <= 8; ++offset) {
            std::list<FullsaveLocalNode> page;
            manager()->getFailedList(page, offset, limit);
            std::vector<int64_t> got;
            for (const auto& n : page) got.push_back(n.local_id);
            std::vector<int64_t> want;
            // The wanted page is cut from the full list. Offset 2 with limit 3 takes positions 2,
            // 3 and 4, which reach across both volumes; offset 5 with limit 5 gives only positions
            // 5 and 6; offset 7 gives an empty page.
            for (int i = offset; i < offset + limit && i < 7; ++i) want.push_back(ids[i]);
            EXPECT_EQ(want, got) << "offset " << offset << " limit " << limit;
        }
    }
    EXPECT_EQ(FULLSAVE_FINISHED_WITH_FAILURES, manager()->getBackupTaskInfo()->state)
        << "an empty later page says nothing about the rows before it";
}

TEST_F(FullsaveMgrRemoteTest, IgnoringTheLastFailureFinishesTheTask) {
    storedTask(FULLSAVE_FINISHED_WITH_FAILURES, kFarFuture, {L"C:\\"});
    // Both rows are stored before the first manager() call, so the counts the thread loads include
    // them.
    failedRow(L"C:", 100, L"one", -3);
    failedRow(L"C:", 101, L"two", -3);
    // The thread loads the state before the counts.
    ASSERT_TRUE(waitFor([&] { return manager()->getBackupTaskInfo()->failed_cnt == 2; }, std::chrono::seconds(60)));
    ASSERT_EQ(FULLSAVE_FINISHED_WITH_FAILURES, manager()->getBackupTaskInfo()->state);
    std::list<FullsaveLocalNode> failed;
    manager()->getFailedList(failed, 0, -1);
    ASSERT_EQ(2u, failed.size());

    // One failure of two is ignored: the count drops to 1, and the state stays as long as a
    // failure is left.
    manager()->ignoreFailedNode(failed.front());
    EXPECT_EQ(1, manager()->getBackupTaskInfo()->failed_cnt);
    EXPECT_EQ(FULLSAVE_FINISHED_WITH_FAILURES, manager()->getBackupTaskInfo()->state);
    const size_t before = notifications242();
    // With the last failure gone the count reaches 0, and the call itself moves both the record
    // and the stored row to finished. Only the notification has to be waited for.
    manager()->ignoreFailedNodes({failed.back()});
    EXPECT_EQ(0, manager()->getBackupTaskInfo()->failed_cnt);
    EXPECT_EQ(FULLSAVE_FINISHED, manager()->getBackupTaskInfo()->state);
    EXPECT_EQ(FULLSAVE_FINISHED, row().status);
    EXPECT_TRUE(waitFor([&] { return notifications242() > before; }));
    std::list<FullsaveLocalNode> left;
    manager()->getFailedList(left, 0, -1);
    EXPECT_TRUE(left.empty());
}

// ---- figures ----

// A manager on a calendar of the test's own, with no manager thread.
class CalendarMgr : public FullsaveMgrImpl {
public:
    using FullsaveMgrImpl::FullsaveMgrImpl;
    // In seconds; it moves only when a test adds to it, so run times come out exact.
    int64_t clock = 1000000;
    // Opens a run-time segment by hand, at the present clock and with nothing counted, as no
    // manager thread is there to do it.
    void openSegment() {
        segmentStart_ = clock;
        segmentCounted_ = 0;
    }

protected:
    // The manager asks this method for the time, so the override is enough to put its figures on
    // the test's clock.
    int64_t now() override { return clock; }
};

TEST_F(FullsaveMgrRemoteTest, RunTimeIsCountedInSegmentsAndStoredOncePerMinute) {
    storedTask(FULLSAVE_RUNNING, kFarFuture, {L"C:\\"});
    CalendarMgr calendar(first());
    // A reference to the live record, so each check below sees what the last call changed.
    FullsaveTaskState& state = *calendar.getBackupTaskInfo();
    calendar.loadTaskInfo();
    ASSERT_EQ(0, state.cur_run_time);
    calendar.openSegment();
    struct Step {
        int64_t advance;
        bool force;
        int64_t runTime, stored;
    };
    // Each row gives the seconds to advance, whether saving is forced, and then the run time
    // expected in memory and in the database.
    const std::vector<Step> steps = {
        {30, false, 30, 0},    // counted, not yet stored
        {20, false, 50, 0},    // the same segment, only the new seconds
        {15, false, 65, 65},   // over 60 s: stored, a new segment opens
        {10, true, 75, 75},    // forced
        {0, true, 75, 75},     // nothing new
    };
    // With the segment opened at 1000000, the clock reads 1000030, 1000050 and 1000065. The second
    // step adds 50 - 30 = 20 s, not 50. At 65 s the time is stored and a new segment opens at
    // 1000065, so the forced step at 1000075 adds 10 s and stores 75.
    for (const Step& s : steps) {
        calendar.clock += s.advance;
        calendar.saveRunTime(s.force);
        EXPECT_EQ(s.runTime, state.cur_run_time) << "after " << s.advance;
        EXPECT_EQ(s.stored, row().cur_run_time) << "after " << s.advance;
    }
}

TEST_F(FullsaveMgrRemoteTest, LoadingAndFlushingTheFigures) {
    storedTask(FULLSAVE_RUNNING, kFarFuture, {L"C:\\"});
    FullsaveTaskInfo info = row();
    // storedTask took the real time, which lies far after the test's calendar. The start is moved
    // to 100 s before its clock, which makes this the first day.
    info.first_start_time = 1000000 - 100;
    ASSERT_EQ(0, task()->setStartInfo(info));
    FullsaveLocalNode big;
    big.local_id = 300;
    big.local_parent = 5;
    big.type = 1;
    big.path = L"big.bin";
    big.size = 1000;
    // The pending upload is what makes the file count: one item in total, one left, and its 1000
    // bytes left to send.
    big.op_type = FullsaveOpType::kUpload;
    ASSERT_EQ(0, local(L"C:")->addNode(big));
    CalendarMgr calendar(first());
    FullsaveTaskState& state = *calendar.getBackupTaskInfo();
    calendar.loadTaskInfo();
    EXPECT_EQ(1, state.days) << "the day of the first start";
    EXPECT_EQ(FULLSAVE_RUNNING, state.state);
    EXPECT_EQ(77, state.remote_id);
    EXPECT_EQ(1, state.total_cnt);
    EXPECT_EQ(1, state.left_cnt);
    EXPECT_EQ(1000, state.left_size);

    // More bytes in flight than are left: nothing is left, never less.
    calendar.openSegment();
    // 1000 bytes left minus 1500 in flight would be -500, so the flush has to stop at 0.
    state.transferring_size = 1500;
    calendar.clock += 3;
    const size_t before = notifications242();
    calendar.flushTaskInfo();
    EXPECT_EQ(0, state.left_size);
    EXPECT_EQ(3, state.cur_run_time);
    EXPECT_EQ(-1, state.left_time) << "no estimate in the first 5 s";
    EXPECT_TRUE(waitFor([&] { return notifications242() > before; }));
}

}  // namespace
