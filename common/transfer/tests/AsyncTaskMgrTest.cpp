// The transfer manager against a signed-in session of the test cloud: what the queueing writes
// and refuses, the work mode, the queries, pause, resume and delete, and whole runs of the scanner
// and the scheduler with the tests' copying transmitters.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "cloudwire/model/Configure.h"
#include "common/foundation/Utility.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/UserContext.h"
#include "common/transfer/TransTaskScheduler.h"
#include "common/transfer/tests/AsyncTaskMgrSupport.h"
#include "platform/clock/Clock.h"

using namespace transfertest;

namespace {

// Queues work through the manager's public calls and reads the outcome back from its tables, from
// the copied files and from the posted messages. Queueing leaves rows behind; the transfers start
// with changeWorkMode(0), which the whole-run tests call directly or reach through runUntilEmpty.
// Between the two steps a test can edit rows in managerTables() and set the static fields of
// Transmitters, which steer the copying and count its starts and bytes. Tests that never go online
// therefore see exactly the rows they wrote.
const int64_t kAlice = sessiontest::kAlice;

// Hands out the session's own Configure, not a copy, so a value written through this pointer
// changes the session itself. RetryTest uses it to set the retry interval and count before it goes
// online.
Configure* settings(UserContext* context) { return context->getConfigureMgr()->getConfigure(); }

// ---- queueing ----

TEST_F(AsyncTaskMgrTest, UploadOfAFileWritesOneGroupRowAndNoItemTable) {
    const std::wstring file = writeFile("up/one.txt", "twelve bytes");
    // The second argument of local is the file type: 1 queues a file, as here, and 0 a folder, as
    // in the next test. The type decides whether the group gets an item table.
    ASSERT_EQ(0, manager()->upload(L"g-file", local(file, 1), remoteFolder(0), TTT_UPLOAD));
    auto row = group(L"g-file");
    ASSERT_TRUE(row != nullptr);
    EXPECT_EQ(file, row->source);
    EXPECT_EQ(L"0", row->parent);
    EXPECT_EQ(L"one.txt", row->name);
    // The text is 6 + 1 + 5 = 12 bytes long, so the row has to carry the size of the file itself.
    EXPECT_EQ(12, row->size.load());
    EXPECT_EQ(0, row->statusEx.load());
    EXPECT_EQ(TTS_WAITING, row->status.load());
    EXPECT_EQ(kAlice, row->userId);
    // The count fails with a code of its own instead of answering 0. That keeps a group without an
    // item table apart from a folder group whose items are gone, which answers 0 at the end of
    // FailedItemsAreListedCountedAndDeleted.
    EXPECT_EQ(-9301, manager()->getDetailTasksCount(L"g-file", -1)) << "a single file has no item table";
    // The same group again changes nothing.
    ASSERT_EQ(0, manager()->upload(L"g-file", local(file, 1), remoteFolder(0), TTT_UPLOAD));
    // The argument is a mask of types, and 3 covers uploads and downloads. Still 1 after two calls
    // means that the group id found the existing row and no second one was added.
    EXPECT_EQ(1, manager()->getTasksCount(3));
}

TEST_F(AsyncTaskMgrTest, UploadOfAFolderWritesTheFolderAsTheGroupsOneItemToScan) {
    writeFile("tree/a.txt", "a");
    ASSERT_EQ(0, manager()->upload(L"g-folder", local(L"C:\\tree", 0), remoteFolder(0), TTT_UPLOAD));
    auto row = group(L"g-folder");
    ASSERT_TRUE(row != nullptr);
    EXPECT_EQ(TTSE_SCAN, row->statusEx.load());
    // a.txt lies in the folder, yet the group's size is 0 and the item count below is 1. Queueing
    // does not look inside the folder; TTSE_SCAN on both the group and its item leaves that to the
    // scanner.
    EXPECT_EQ(0, row->size.load());
    auto folder = item(L"g-folder", L"C:\\tree");
    ASSERT_TRUE(folder != nullptr);
    EXPECT_EQ(TTSE_SCAN, folder->statusEx);
    EXPECT_EQ(TTS_WAITING, folder->status);
    EXPECT_EQ(1, manager()->getDetailTasksCount(L"g-folder", -1));
}

TEST_F(AsyncTaskMgrTest, DownloadsWriteTheirGroupsInOneGo) {
    std::list<std::shared_ptr<st_AsyncDownloadTaskParamEx>> items;
    for (int i = 0; i < 3; ++i) {
        auto p = std::make_shared<st_AsyncDownloadTaskParamEx>();
        p->id = 100 + i;
        p->name = L"n" + std::to_wstring(i);
        // Items 0 and 1 are files and item 2 is a folder, so one call has to write both kinds of
        // group. The folder's group d2 must then be marked for the scan and own an item row.
        p->fileType = i == 2 ? 0 : 1;
        p->size = 10 * i;
        p->localParent = L"C:\\down";
        p->groupId = L"d" + std::to_wstring(i);
        items.push_back(p);
    }
    ASSERT_EQ(0, manager()->downloads(items, TTT_DOWNLOAD, kAlice));
    EXPECT_EQ(3, manager()->getTasksCount(TTT_DOWNLOAD));
    // A download's source is the remote id as text, 100 + 1 = 101 for d1, whereas an upload keeps
    // its local path there.
    EXPECT_EQ(L"101", group(L"d1")->source);
    EXPECT_EQ(TTSE_SCAN, group(L"d2")->statusEx.load());
    EXPECT_TRUE(item(L"d2", L"102") != nullptr);
    std::list<std::shared_ptr<st_AsyncTransRootNode>> page;
    // The pair is an offset and a count: skipping 1 of d0, d1 and d2 and taking 2 leaves d1 and
    // d2. The later tests pass two zeros to read the list without a limit.
    ASSERT_EQ(0, manager()->getTasks(3, page, std::make_pair(1, 2)));
    ASSERT_EQ(2u, page.size());
    EXPECT_EQ(L"d1", page.front()->groupId);
}

// Every refusal answers -1000 before anything is written, group ids that cannot name an item
// database among them.
TEST_F(AsyncTaskMgrTest, RefusedArgumentsWriteNothing) {
    const std::wstring file = writeFile("up/r.txt", "r");
    // Builds an item that is complete apart from the group id it is given. A refusal in the
    // uploads cases can then be put down to that id or to the user passed beside the list.
    auto uploadItem = [&](const std::wstring& groupId) {
        auto p = std::make_shared<st_AsyncUploadTaskParamEx>();
        p->localPath = file;
        p->fileType = 1;
        p->size = 1;
        p->parentId = 0;
        p->groupId = groupId;
        return p;
    };
    // These paths are wrong in one field each, so a case tests one check. The value -1 stands for
    // a missing parent or owner, while 0 is a valid parent, as the upload tests show. remoteFile
    // is complete and has to be filled before unnamed is copied from it.
    Path noParent = remoteFolder(-1);
    Path noOwner = remoteFolder(0);
    noOwner.ownerId = -1;
    Path remoteFile = remoteFolder(77);
    remoteFile.name = L"x";
    remoteFile.type = 1;
    Path unnamed = remoteFile;
    unnamed.name.clear();
    // The calls are stored and run one by one in the loop below. That way the tables can be
    // counted straight after each of them, and the case that left a row is named in the failure.
    struct Case {
        const char* name;
        std::function<int()> call;
    };
    const std::vector<Case> cases = {
        {"upload without a local path",
         [&] { return manager()->upload(L"g", local(L"", 1), remoteFolder(0), 1); }},
        {"upload without a parent", [&] { return manager()->upload(L"g", local(file, 1), noParent, 1); }},
        {"upload without an owner", [&] { return manager()->upload(L"g", local(file, 1), noOwner, 1); }},
        {"upload climbing group",
         [&] { return manager()->upload(L"..\\..\\x", local(file, 1), remoteFolder(0), 1); }},
        {"upload with a slash",
         [&] { return manager()->upload(L"a/b", local(L"C:\\up", 0), remoteFolder(0), 1); }},
        {"upload with a dot group",
         [&] { return manager()->upload(L"..", local(L"C:\\up", 0), remoteFolder(0), 1); }},
        {"download without a name",
         [&] { return manager()->download(L"g", unnamed, local(L"C:\\d", 0), 1, 2); }},
        {"download without a parent",
         [&] { return manager()->download(L"g", remoteFile, local(L"", 0), 1, 2); }},
        {"download with a bad group",
         [&] { return manager()->download(L"x:y", remoteFile, local(L"C:\\d", 0), 1, 2); }},
        {"uploads of a negative user",
         [&] {
             std::list<std::shared_ptr<st_AsyncUploadTaskParamEx>> l{uploadItem(L"ok")};
             return manager()->uploads(l, 1, -5);
         }},
        {"uploads with one bad group among good ones",
         [&] {
             // The bad id stands between two good ones. Code that checked and wrote item by item
             // would already have stored ok1 when it met the bad id, and the count after the call
             // would show that row. The whole list has to pass before the first write.
             std::list<std::shared_ptr<st_AsyncUploadTaskParamEx>> l{
                 uploadItem(L"ok1"), uploadItem(L"../bad"), uploadItem(L"ok2")};
             return manager()->uploads(l, 1, kAlice);
         }},
        {"batch without a group", [&] { return manager()->beginAddAsyncTasks(L"", kAlice, 64); }},
        {"batch without a user", [&] { return manager()->beginAddAsyncTasks(L"b", -1, 64); }},
        {"batch with a bad group", [&] { return manager()->beginAddAsyncTasks(L"b\\c", kAlice, 64); }},
        {"batch items with a bad group",
         [&] {
             std::list<std::shared_ptr<st_AsyncUploadTaskParam>> l{
                 std::make_shared<st_AsyncUploadTaskParam>()};
             return manager()->addAsyncUploadTasks(L"../b", l);
         }},
        {"batch end without a group", [&] { return manager()->endAddAsyncTasks(L"", 64); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(-1000, c.call()) << c.name;
        EXPECT_EQ(0, manager()->getTasksCount(3)) << c.name;
        // The batch cases pass type 64, which the mask 3 does not cover, so a group opened by one
        // of them would be missed without this second count.
        EXPECT_EQ(0, manager()->getTasksCount(64)) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(sub("x"))) << "nothing outside the tables' folder";
    std::list<std::shared_ptr<st_AsyncUploadTaskParamEx>> none;
    // An empty list is not a refused argument: there is nothing to write and the answer is 0.
    // deleteTasks differs here, as it answers -1000 to an empty list.
    EXPECT_EQ(0, manager()->uploads(none, 1, kAlice));
}

TEST_F(AsyncTaskMgrTest, BatchItemsMarkTheFirstSmallFileAsTheVirtualParent) {
    ASSERT_EQ(0, manager()->beginAddAsyncTasks(L"backup", kAlice, TTT_BACKUP_UPLOAD));
    struct Entry {
        std::wstring path;
        int fileType;
        int64_t size;
        int statusEx;
    };
    // The limit is 100 * 1024 * 1024 = 104857600 bytes, and a file of exactly that size no longer
    // counts as small. 104857599 bytes therefore still wait for the parent, while 104857600 get
    // status 0 and go on their own. The folder's 5000 bytes lie under the limit, but its type
    // decides and it is marked for the scan. The order matters: the first small file takes the
    // parent's role and the next one waits for it.
    const std::vector<Entry> entries = {
        {L"C:\\b\\small", 1, 1000, TTSE_VIRTUAL_PARENT},
        {L"C:\\b\\justbelow", 1, 104857599, TTSE_WAIT_FOR_PARENT},
        {L"C:\\b\\limit", 1, 104857600, 0},
        {L"C:\\b\\folder", 0, 5000, TTSE_SCAN},
    };
    std::list<std::shared_ptr<st_AsyncUploadTaskParam>> items;
    for (const Entry& e : entries) {
        auto p = std::make_shared<st_AsyncUploadTaskParam>();
        p->localPath = e.path;
        p->fileType = e.fileType;
        p->size = e.size;
        p->parentId = 9;
        items.push_back(p);
    }
    ASSERT_EQ(0, manager()->addAsyncUploadTasks(L"backup", items));
    for (const Entry& e : entries) {
        auto row = item(L"backup", e.path);
        ASSERT_TRUE(row != nullptr) << wstringToUtf8(e.path);
        EXPECT_EQ(e.statusEx, row->statusEx) << wstringToUtf8(e.path);
        EXPECT_EQ(L"9", row->parent);
    }
    // The same path queued again replaces its row.
    std::list<std::shared_ptr<st_AsyncUploadTaskParam>> again{items.back()};
    again.back()->size = 1;
    ASSERT_EQ(0, manager()->addAsyncUploadTasks(L"backup", again));
    // Four entries and one repeat with a different size still make 4 rows, because within a group
    // a row is found by its path.
    EXPECT_EQ(4, manager()->getDetailTasksCount(L"backup", -1));
}

TEST_F(AsyncTaskMgrTest, OpeningABatchTwiceMakesItWaitingAndReceivingAgain) {
    ASSERT_EQ(0, manager()->beginAddAsyncTasks(L"bk", kAlice, TTT_BACKUP_UPLOAD));
    ASSERT_EQ(0, manager()->endAddAsyncTasks(L"bk", TTT_BACKUP_UPLOAD));
    // statusEx is a set of flags, so the test masks out the one bit it is about and leaves the
    // others open.
    EXPECT_EQ(0, group(L"bk")->statusEx.load() & TTSE_ADDING);
    // The pause is written straight into the table, so the second begin meets a batch that is both
    // closed and paused. It has to undo both: set TTSE_ADDING again and put the status back to
    // waiting.
    ASSERT_EQ(0, managerTables()->getRootTable(TTT_BACKUP_UPLOAD)->updateStatus(L"bk", TTS_PAUSED));
    ASSERT_EQ(0, manager()->beginAddAsyncTasks(L"bk", kAlice, TTT_BACKUP_UPLOAD));
    EXPECT_EQ(TTSE_ADDING, group(L"bk")->statusEx.load() & TTSE_ADDING);
    EXPECT_EQ(TTS_WAITING, group(L"bk")->status.load());
}

// ---- set-up and the work mode ----

TEST_F(AsyncTaskMgrTest, WorkModesOtherThanOnlineAndOfflineAreRefused) {
    EXPECT_EQ(0, manager()->init()) << "a second init builds nothing";
    EXPECT_EQ(-1000, manager()->changeWorkMode(2));
    EXPECT_EQ(-1000, manager()->changeWorkMode(3));
    // Mode 1 is offline and 0 online. The repeated call shows that asking for the mode already in
    // force is answered with 0 and is not an error.
    EXPECT_EQ(0, manager()->changeWorkMode(1));
    EXPECT_EQ(0, manager()->changeWorkMode(1));
    // This manager is created but never initialised. Mode 0 is a valid argument, so the -1 can
    // only come from the missing init; a bad mode would have answered -1000.
    std::unique_ptr<AsyncTaskMgr> fresh(AsyncTaskMgr::create(context()));
    EXPECT_EQ(-1, dynamic_cast<IWorkModeChangeNotify*>(fresh.get())->changeWorkMode(0)) << "not initialised";
    // After uninit the manager builds itself again and still works.
    EXPECT_EQ(0, manager()->uninit());
    // uninit takes the manager back to the state of a fresh one, with the same -1. The init that
    // follows has to restore the listener registration as well as the ability to change the mode.
    EXPECT_EQ(-1, manager()->changeWorkMode(0));
    ASSERT_EQ(0, manager()->init());
    EXPECT_NE(nullptr, manager()->getNotify(TTT_OUTLOOK_UPLOAD)) << "the mail listener is registered again";
    EXPECT_EQ(0, manager()->changeWorkMode(0));
}

TEST_F(AsyncTaskMgrTest, TheListenerRegistryReplacesAndReleases) {
    // setNotify takes over the raw pointer, so the test must not delete it. getNotify then hands
    // out shared pointers to the same object.
    auto* first = new RecordingNotify();
    ASSERT_EQ(0, manager()->setNotify(TTT_BACKUP_UPLOAD, first));
    EXPECT_EQ(first, manager()->getNotify(TTT_BACKUP_UPLOAD).get());
    // A weak pointer does not keep the listener alive, and the shared pointer it is made from ends
    // with this statement. If it has expired after the registry is cleared, the registry held the
    // last reference and let it go.
    std::weak_ptr<ITransmitNotify> held = manager()->getNotify(TTT_BACKUP_UPLOAD);
    ASSERT_EQ(0, manager()->setNotify(TTT_BACKUP_UPLOAD, nullptr));
    EXPECT_TRUE(held.expired());
    EXPECT_EQ(nullptr, manager()->getNotify(TTT_BACKUP_UPLOAD));
    EXPECT_EQ(nullptr, manager()->getNotify(TTT_UPLOAD));
}

// ---- whole runs with the tests' transmitters ----

TEST_F(AsyncTaskMgrTest, OnlineRunsEveryGroupToItsEndWithHistory) {
    const auto files = makeFiles("src", {0, 1, 65536, 200000, 3, 70000, 12345, 999});
    // Files 0 to 4 share one folder group, and files 5, 6 and 7 go into three more groups, so four
    // groups of three types run together. Each group has its own target folder, and a file keeps
    // its number there: files[5] arrives as out2/f5.bin.
    queueCopies(L"folder", TTT_UPLOAD, std::vector<std::wstring>(files.begin(), files.begin() + 5),
                L"C:\\out1");
    queueCopy(L"single", TTT_UPLOAD, files[5], L"C:\\out2");
    queueCopies(L"office", TTT_OFFICE_UPLOAD, {files[6]}, L"C:\\out3");
    queueCopy(L"backup", TTT_BACKUP_UPLOAD, files[7], L"C:\\out4");
    // The contents are compared only once no group is left, since a file still being copied would
    // differ from its source.
    ASSERT_TRUE(runUntilEmpty()) << groupsLeft() << " groups left";
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_TRUE(sameContent(linuxPath(files[i]), sub("out1/f" + std::to_string(i) + ".bin"))) << i;
    }
    EXPECT_TRUE(sameContent(linuxPath(files[5]), sub("out2/f5.bin")));
    EXPECT_TRUE(sameContent(linuxPath(files[6]), sub("out3/f6.bin")));
    EXPECT_TRUE(sameContent(linuxPath(files[7]), sub("out4/f7.bin")));
    // Uploads and downloads leave history; the other types end silently.
    std::shared_ptr<st_AsyncTransCompleteNode> done;
    EXPECT_EQ(0, manager()->getHistoricalTask(L"folder", done));
    EXPECT_EQ(0, manager()->getHistoricalTask(L"single", done));
    EXPECT_NE(0, manager()->getHistoricalTask(L"office", done));
    EXPECT_NE(0, manager()->getHistoricalTask(L"backup", done));
    // The item database went before the group row.
    EXPECT_FALSE(std::filesystem::exists(linuxPath(managerTables()->detailTablePath(L"folder"))));
    EXPECT_EQ(1, Transmitters::mostAtOnce());
    // The queue can be empty before the message has arrived, so the posted list is read again
    // until a message names the group. Slot 1 of message 205 holds the group id.
    EXPECT_TRUE(waitFor([&] {
        for (const auto& m : posted(205)) {
            if (slot(m, 1) == L"folder") return true;
        }
        return false;
    }));
}

// The schedule thread's pause between passes ends when a worker comes free or work is queued or
// resumed: with the wait clock nearly stopped (a 1 ms pause lasts 100 s), a queue with more items
// than workers and a resumed group still run to their end at once.
TEST_F(AsyncTaskMgrTest, AFreedWorkerOrResumedGroupIsServedWithoutWaitingForThePause) {
    // A guard object, because a failing ASSERT leaves the test at once. The destructor then still
    // sets the speed back to 1, and later tests do not inherit the slow clock.
    struct SlowClock {
        SlowClock() { zplat::setClockSpeed(0.00001); }
        ~SlowClock() { zplat::setClockSpeed(1); }
    };
    struct Case {
        const char* name;
        std::function<void()> queue;  // before the transfers are switched on
        std::function<void()> then;   // after
    };
    const auto files = makeFiles("many", {10, 20, 30, 40, 50, 60, 70, 80, 90, 100});
    const Case cases[] = {
        {"more items than workers: each completion lets the next one start",
         [&] { queueCopies(L"many", TTT_UPLOAD, files, L"C:\\outmany"); }, [] {}},
        {"a group resumed while the scheduler pauses",
         [&] {
             queueCopy(L"later", TTT_UPLOAD, files[0], L"C:\\outlater");
             // Paused before the transfers are switched on, the group gives the scheduler nothing
             // to start until resumeTask is called. An ASSERT inside a lambda returns from the
             // lambda only, so the loop goes on after a failure here.
             ASSERT_EQ(0, managerTables()->getRootTable(TTT_UPLOAD)->updateStatus(L"later", TTS_PAUSED));
         },
         [&] { ASSERT_EQ(0, manager()->resumeTask(L"later")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.queue();
        // Created after the queueing and destroyed at the end of the round, so the next case is
        // queued at normal speed.
        SlowClock slow;
        ASSERT_EQ(0, manager()->changeWorkMode(0));
        c.then();
        // The limit of 60 seconds lies below the 100 seconds of one stretched pause. A scheduler
        // that sits out a single pause misses it.
        EXPECT_TRUE(waitFor([&] { return groupsLeft() == 0; }, std::chrono::seconds(60)))
            << groupsLeft() << " groups left";
        // Offline again before the next round queues, because that round has to pause its group
        // before a scheduler can pick it up.
        ASSERT_EQ(0, manager()->changeWorkMode(1));
    }
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_TRUE(sameContent(linuxPath(files[i]), sub("outmany/f" + std::to_string(i) + ".bin"))) << i;
    EXPECT_TRUE(sameContent(linuxPath(files[0]), sub("outlater/f0.bin")));
}

// Whoever sees a folder group gone (a listener, the next start after a crash) never finds its
// item database still there: the database goes before the row.
TEST_F(AsyncTaskMgrTest, AnEndedGroupsItemDatabaseIsGoneBeforeItsRow) {
    const int groups = 12;
    std::vector<std::wstring> ids;
    for (int g = 0; g < groups; ++g) {
        ids.push_back(L"ending" + std::to_wstring(g));
        const auto files = makeFiles("src" + std::to_string(g), {100, 2000});
        queueCopies(ids.back(), TTT_UPLOAD, files, L"C:\\out" + std::to_wstring(g));
    }
    std::atomic<bool> stop{false};
    std::mutex seenLock;
    std::vector<std::wstring> leftBehind;
    int ended = 0;
    std::thread watcher([&] {
        std::vector<bool> gone(ids.size(), false);
        TransRootTable* roots = managerTables()->getRootTable(TTT_UPLOAD);
        // One more sweep after the stop: the last group may end between a sweep and the stop.
        for (bool last = false; !last;) {
            last = stop.load();
            for (size_t g = 0; g < ids.size(); ++g) {
                if (gone[g]) continue;
                std::shared_ptr<st_AsyncTransRootNode> row;
                // A row still present means the group has not ended yet, so it is looked at again
                // in the next sweep.
                if (roots->getNode(ids[g], row) == 0 && row) continue;
                gone[g] = true;
                // The database is looked for after the row was found missing, and this order
                // matters. Looked for first, it could still exist while the group was alive, and
                // both could vanish before the row was read; a correct ending would then be
                // reported as a database left behind.
                const bool left = std::filesystem::exists(linuxPath(managerTables()->detailTablePath(ids[g])));
                std::lock_guard<std::mutex> guard(seenLock);
                ++ended;
                if (left) leftBehind.push_back(ids[g]);
            }
        }
    });
    // The result is kept and asserted after the join. An ASSERT at this point would return while
    // the watcher is still joinable, and destroying a joinable std::thread terminates the program.
    const bool empty = runUntilEmpty();
    stop = true;
    watcher.join();
    ASSERT_TRUE(empty) << groupsLeft() << " groups left";
    // The watcher must have seen all 12 groups go. Without this check an empty leftBehind could
    // also mean that it had looked at none of them.
    EXPECT_EQ(groups, ended);
    // The text after << is evaluated only when the expectation fails, so front() is not called on
    // an empty vector.
    EXPECT_TRUE(leftBehind.empty()) << leftBehind.size() << " groups were gone while their database was still there, "
                                    << wstringToUtf8(leftBehind.front());
}

TEST_F(AsyncTaskMgrTest, RowsLeftRunningByAnEarlierRunAreTransferredAfterOnline) {
    const auto files = makeFiles("left", {100, 200, 300});
    queueCopies(L"left", TTT_OFFICE_UPLOAD, {files[0], files[1]}, L"C:\\outl");
    queueCopy(L"leftsingle", TTT_OFFICE_UPLOAD, files[2], L"C:\\outl");
    // Puts the tables into the state a run leaves when it stops halfway: the group and its first
    // item say running, though nothing is transferring them. The second item stays waiting, so the
    // group holds both kinds.
    ASSERT_EQ(0, managerTables()->getDetailTable(L"left", true)->updateStatus(files[0], TTS_RUNNING));
    ASSERT_EQ(0, managerTables()->getRootTable(TTT_UPLOAD)->updateStatus(L"left", TTS_RUNNING));
    ASSERT_EQ(0, managerTables()->getRootTable(TTT_UPLOAD)->updateStatus(L"leftsingle", TTS_RUNNING));
    ASSERT_TRUE(runUntilEmpty()) << groupsLeft() << " groups left";
    // Exactly one start per file: the running rows are picked up although no worker had them, and
    // none is transferred twice.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(1, Transmitters::started(files[i])) << i;
}

// One failure scenario: what the transmitter reports, how many retries are allowed, and how often
// the file must then be started.
struct RetryCase {
    const char* name;
    int type;
    int code;
    const char* message;
    int retryTimes;
    int failures;  // failing transmits before it works (-1: always)
    // A copy that works in the end takes failures + 1 runs, so 2 failures give 3. One that keeps
    // failing takes retryTimes + 2 runs: 4 for 2 retries and 2 for none. A failure that is not
    // retried takes 1.
    int expectedRuns;
    bool ends;  // the group finishes
};

class RetryTest : public AsyncTaskMgrTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(RetryTest, FailuresAreRetriedAsTheirCodeSays) {
    const RetryCase& c = GetParam();
    // The settings and the failures are in place before changeWorkMode(0), as the first transmit
    // can follow at once. With an interval of 50, the 600 ms wait further down has room for about
    // 12 more retries.
    settings(context())->RetryTaskInterval = 50;
    settings(context())->RetryTaskTimes = c.retryTimes;
    const auto files = makeFiles("retry", {4096});
    queueCopy(L"r", c.type, files[0], L"C:\\outr");
    Transmitters::failCode = c.code;
    Transmitters::failCount = c.failures;
    Transmitters::setFailMessage(c.message);
    ASSERT_EQ(0, manager()->changeWorkMode(0));
    if (c.ends) {
        ASSERT_TRUE(waitFor([&] { return groupsLeft() == 0; }, std::chrono::seconds(30))) << c.name;
    } else {
        // The failed status alone may belong to an earlier try, so the number of starts has to be
        // reached as well.
        ASSERT_TRUE(waitFor(
            [&] {
                auto g = group(L"r");
                return g && g->status.load() == TTS_FAILED &&
                       Transmitters::started(files[0]) >= c.expectedRuns;
            },
            std::chrono::seconds(30)))
            << c.name;
        // Long enough for several more retry intervals.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
    }
    // Checked for equality after the wait, so a retry too many fails the test just as one too few
    // does.
    EXPECT_EQ(c.expectedRuns, Transmitters::started(files[0])) << c.name;
}

// Two pairs of rows differ in one input. Code 77 is retried with the message "retry task" and not
// without it, and code -1500 is retried for an upload but not for a backup.
INSTANTIATE_TEST_SUITE_P(
    Codes, RetryTest,
    ::testing::Values(RetryCase{"retryable code", TTT_UPLOAD, -1500, "", 5, 2, 3, true},
                      RetryCase{"retry message", TTT_UPLOAD, 77, "retry task", 5, 1, 2, true},
                      RetryCase{"not retryable", TTT_UPLOAD, 77, "", 5, 1, 1, false},
                      RetryCase{"backup never retried", TTT_BACKUP_UPLOAD, -1500, "", 5, 1, 1, false},
                      RetryCase{"gives up after the retries", TTT_UPLOAD, -1500, "", 2, -1, 4, false},
                      RetryCase{"no retries allowed", TTT_UPLOAD, -1500, "", 0, -1, 2, false}),
    [](const ::testing::TestParamInfo<RetryCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name) {
            // Test names may not contain blanks, so "backup never retried" becomes
            // backup_never_retried. The cast is needed because isalnum is undefined for negative
            // char values.
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

// ---- control ----

TEST_F(AsyncTaskMgrTest, APausedGroupMovesNoByteUntilResumed) {
    // 400000 bytes make 391 chunks of 1024, and together with the pause this keeps the copies
    // going long enough for pauseTask to meet them halfway.
    Transmitters::chunk = 1024;
    Transmitters::pauseMs = 2;
    const auto files = makeFiles("slow", {400000, 400000, 400000});
    queueCopies(L"slow", TTT_OFFICE_UPLOAD, files, L"C:\\outs");
    ASSERT_EQ(0, manager()->changeWorkMode(0));
    ASSERT_TRUE(waitFor([&] { return Transmitters::bytesCopied() > 0; }));
    ASSERT_EQ(0, manager()->pauseTask(L"slow"));
    EXPECT_EQ(TTS_PAUSED, group(L"slow")->status.load());
    // Read as soon as pauseTask has returned and compared again after 500 ms. pauseTask may
    // therefore not return while a copy is still writing; a single late chunk would break the
    // equality.
    const int64_t atPause = Transmitters::bytesCopied();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(atPause, Transmitters::bytesCopied()) << "a paused group moves no byte";
    int status = 0;
    // Asks for the status of a whole type. Its one group is paused, so the type answers paused
    // too.
    ASSERT_EQ(0, manager()->getTaskStatus(TTT_OFFICE_UPLOAD, status));
    EXPECT_EQ(TTS_PAUSED, status);
    ASSERT_EQ(0, manager()->resumeTask(L"slow"));
    Transmitters::pauseMs = 0;
    ASSERT_TRUE(waitFor([&] { return groupsLeft() == 0; }, std::chrono::seconds(60)));
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_TRUE(sameContent(linuxPath(files[i]), sub("outs/f" + std::to_string(i) + ".bin"))) << i;
    }
    EXPECT_EQ(1, Transmitters::mostAtOnce());
}

TEST_F(AsyncTaskMgrTest, ResumeLeavesARunningGroupAloneAndDeleteLeavesNothing) {
    Transmitters::chunk = 1024;
    Transmitters::pauseMs = 5;
    const auto files = makeFiles("run", {200000});
    queueCopy(L"one", TTT_OFFICE_UPLOAD, files[0], L"C:\\outo");
    queueCopies(L"many", TTT_OFFICE_UPLOAD, makeFiles("many", {100000, 100000}), L"C:\\outm");
    ASSERT_EQ(0, manager()->changeWorkMode(0));
    // Waits for the first start, because resuming a group that has not begun would prove nothing
    // about a running one.
    ASSERT_TRUE(waitFor([&] { return Transmitters::started(files[0]) == 1; }));
    // Resuming what runs must not start a second transfer of the same file.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(0, manager()->resumeTask(L"one"));
        // Resuming by type reaches the running group on a second path, which must leave it alone
        // as well.
        ASSERT_EQ(0, manager()->resumeTask(TTT_OFFICE_UPLOAD));
    }
    // Gives a wrongly started second transfer time to show up in the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(1, Transmitters::started(files[0]));
    // The transfers are still switched on here. The row and the item database are checked straight
    // after the call, without waiting, so deleteTask has to be done with both when it returns.
    ASSERT_EQ(0, manager()->deleteTask(L"many"));
    EXPECT_TRUE(group(L"many") == nullptr);
    EXPECT_FALSE(std::filesystem::exists(linuxPath(managerTables()->detailTablePath(L"many"))));
    ASSERT_EQ(0, manager()->deleteTask(TTT_OFFICE_UPLOAD));
    EXPECT_EQ(0, manager()->getTasksCount(3 | TTT_OFFICE_UPLOAD));
    EXPECT_EQ(1, Transmitters::mostAtOnce());
}

TEST_F(AsyncTaskMgrTest, FailedItemsAreListedCountedAndDeleted) {
    const auto files = makeFiles("bad", {10, 20});
    queueCopies(L"bad", TTT_OFFICE_UPLOAD, files, L"C:\\outb");
    queueCopy(L"badone", TTT_OFFICE_UPLOAD, files[0], L"C:\\outb1");
    auto details = managerTables()->getDetailTable(L"bad", true);
    // Nothing is switched on in this test: the failure is written into the table, and the other
    // rows keep the state they were queued in.
    ASSERT_EQ(0, details->updateStatusAndErrorCode(files[1], TTS_FAILED, -7));
    EXPECT_EQ(1, manager()->getErrorTasksCount(L"bad"));
    std::list<std::shared_ptr<st_AsyncTransDetailNode>> failed;
    ASSERT_EQ(0, manager()->getErrorTasks(L"bad", failed, std::make_pair(0, 0)));
    ASSERT_EQ(1u, failed.size());
    EXPECT_EQ(-7, failed.front()->errorCode);
    // Emptied so that the next size counts the items of one call alone.
    failed.clear();
    ASSERT_EQ(0, manager()->getErrorTasks(L"badone", failed, std::make_pair(0, 0)));
    ASSERT_EQ(1u, failed.size()) << "a single file is its own item, failed or not";
    EXPECT_EQ(files[0], failed.front()->source);
    ASSERT_EQ(0, manager()->deleteErrorTask(L"bad", files[1]));
    EXPECT_EQ(0, manager()->getErrorTasksCount(L"bad"));
    // For a single-file group the source plays no part: a name that matches nothing still removes
    // the whole group. In the folder group above, the same call took out just the item it named.
    ASSERT_EQ(0, manager()->deleteErrorTask(L"badone", L"names nothing"));
    EXPECT_TRUE(group(L"badone") == nullptr);
    EXPECT_EQ(-1000, manager()->deleteTasks(L"bad", {}));
    ASSERT_EQ(0, manager()->deleteTasks(L"bad", {files[0]}));
    // 0 and not -9301: the last item is gone, but the group still has its item table.
    EXPECT_EQ(0, manager()->getDetailTasksCount(L"bad", -1));
}

TEST_F(AsyncTaskMgrTest, HistoryIsAddedReadAndCleared) {
    for (int i = 0; i < 3; ++i) {
        auto done = std::make_shared<st_AsyncTransCompleteNode>();
        done->groupId = L"h" + std::to_wstring(i);
        // The third entry is of another type. Adding it is answered with 0 like the others, but it
        // does not turn up in the list.
        done->type = i == 2 ? TTT_OFFICE_UPLOAD : TTT_UPLOAD;
        done->name = L"n";
        done->completeTime = 1000 + i;
        ASSERT_EQ(0, manager()->addHistoricalTask(done));
    }
    std::list<std::shared_ptr<st_AsyncTransCompleteNode>> all;
    ASSERT_EQ(0, manager()->getHistoricalTasks(all, std::make_pair(0, 0)));
    EXPECT_EQ(2u, all.size()) << "only uploads and downloads are history";
    ASSERT_EQ(0, manager()->deleteHistoricalTask(L"h0"));
    std::shared_ptr<st_AsyncTransCompleteNode> one;
    EXPECT_NE(0, manager()->getHistoricalTask(L"h0", one));
    ASSERT_EQ(0, manager()->deleteHistoricalTask());
    all.clear();
    // The answer is not checked, since the empty list is what counts. Clearing the list first
    // keeps the two entries read earlier out of the result.
    manager()->getHistoricalTasks(all, std::make_pair(0, 0));
    EXPECT_TRUE(all.empty());
}

}  // namespace
