// The trash manager against the test cloud: listings with their path notifications, the paths of
// items, the tasks of emptying and restoring everything with their one-at-a-time rule and their
// outcomes, and the end of the manager while its workers run.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/foundation/ResultCodes.h"
#include "common/resources/TrashResMgr.h"
#include "common/resources/tests/support/ResourceCloudTest.h"
#include "common/session/NotifyNumbers.h"

using namespace resourcetest;

namespace {

// The star stands where the task id goes, which the tests do not know before a start has returned.
const char kTaskStatus[] = "/ufm/api/v2/tasks/nodes/*";

// The manager under test belongs to the first context, while what it posts is read back from the
// test window. The window is not cleared between the steps of a test, so outcomes add up and later
// checks compare against counts already reached.
class TrashResMgrTest : public ResourceCloudTest {
protected:
    void SetUp() override {
        ResourceCloudTest::SetUp();
        trashMgr = first()->getTrashResMgr();
        ASSERT_NE(nullptr, trashMgr);
    }
    // A status answer of the task poll.
    void scriptStatus(const std::string& status, int count, const Json::Value& extra = Json::Value()) {
        // The default argument is a null value and not an object, so it is exchanged for an empty
        // object before the status is set.
        Json::Value body = extra.isObject() ? extra : Json::Value(Json::objectValue);
        body["status"] = status;
        // The count says how many polls get this answer. Tests queue several answers in the order
        // in which the polls should see them, and do so before the task starts.
        scriptJson("GET", kTaskStatus, 200, body, count);
    }
    // Numbers of the task outcomes the window received.
    std::vector<int> outcomes() {
        std::vector<int> numbers;
        for (const auto& got : window().received()) {
            // This picks outcomes by range, so it holds as long as the outcome numbers lie between
            // these two and the path notification lies outside them.
            if (got.number >= NOTIFY_MSG_TRASH_RESTORE_DONE && got.number <= NOTIFY_MSG_TRASH_EMPTY_FAILED)
                numbers.push_back(got.number);
        }
        return numbers;
    }
    // An outcome left from an earlier task satisfies this at once, so it suits the first task of a
    // test; later ones have to wait for a higher count.
    bool waitForOutcome() {
        return waitFor([this] { return !outcomes().empty(); }, std::chrono::seconds(30));
    }

    TrashResMgr* trashMgr = nullptr;
};

TEST_F(TrashResMgrTest, ListingPostsEveryItemsPathFoldersFirst) {
    const int64_t docs = makeFolder("Docs");
    std::vector<int64_t> folders, files;
    for (const char* name : {"f1", "f2", "f3"}) folders.push_back(makeFolder(name, docs));
    for (const char* name : {"a.txt", "b.txt"}) files.push_back(makeFile(name, name, docs));
    // Files go to the trash before folders, so folders-first notifications cannot simply be the
    // order of deletion.
    for (int64_t id : files) trash(id, FILE_TYPE_FILE);
    for (int64_t id : folders) trash(id, FILE_TYPE_DIR);

    std::list<FileNodeInfo> trashedFiles;
    std::list<FolderNodeInfo> trashedFolders;
    int64_t total = 0;
    ASSERT_EQ(0, trashMgr->listTrashFile(kAlice, trashedFiles, trashedFolders, total, ListParam()));
    ASSERT_EQ(3u, trashedFolders.size());
    ASSERT_EQ(2u, trashedFiles.size());
    // The listing returns before its paths are posted, as they come from a worker. Three folders
    // and two files make five notifications.
    ASSERT_TRUE(window().waitForCount(5));
    const auto posted = received(NOTIFY_MSG_TRASH_PATH);
    ASSERT_EQ(5u, posted.size());
    // The expected order is the one the caller received: the folder list first, then the file
    // list.
    std::vector<std::string> order;
    for (const FolderNodeInfo& folder : trashedFolders) order.push_back(std::to_string(folder.id));
    for (const FileNodeInfo& file : trashedFiles) order.push_back(std::to_string(file.id));
    for (size_t i = 0; i < posted.size(); ++i) {
        EXPECT_EQ(order[i], text(posted[i], 0));
        // Nearest first as the server gives it: the item, the folder it was deleted from, the root.
        std::wstring expected;
        std::list<std::wstring> names;
        // The expected path is built from the single names, each followed by a slash, so the names
        // f1 and Docs would give "f1/Docs/".
        ASSERT_EQ(0, trashMgr->getFilePathNode(kAlice, std::stoll(order[i]), names));
        for (const std::wstring& name : names) expected += name + L"/";
        EXPECT_EQ(zplat::wideToUtf8(expected), text(posted[i], 1));
        // Both sides of the comparison above come from the manager, so this checks the parent
        // folder's name independently of it.
        EXPECT_NE(std::string::npos, text(posted[i], 1).find("Docs/")) << text(posted[i], 1);
    }
}

TEST_F(TrashResMgrTest, FailedListingStillReturnsItsCodeAndPostsNothingUnlisted) {
    makeFolder("kept");
    // Just one listing request is made to fail; what is checked is that the error reaches the
    // caller although a path worker is involved.
    scriptReply("POST", "/ufm/api/v2/trash/1001", 500, "{}", 1);
    std::list<FileNodeInfo> files;
    std::list<FolderNodeInfo> folders;
    int64_t total = 0;
    EXPECT_NE(0, trashMgr->listTrashFile(kAlice, files, folders, total, ListParam()));
    // The path worker had nothing to look up.
    EXPECT_TRUE(waitFor([this] { return requests("GET", "/path").empty(); }, std::chrono::milliseconds(200)));
    EXPECT_TRUE(received(NOTIFY_MSG_TRASH_PATH).empty());
}

TEST_F(TrashResMgrTest, PathsOfGoneParentsAndOfTheRoot) {
    // The string is filled beforehand to show the difference between the two cases: a failed
    // look-up replaces the text, while the root leaves it as it was.
    std::wstring path = L"x";
    // An item the server does not know.
    const int32_t missing = trashMgr->getFilePath(kAlice, 99999, path);
    EXPECT_TRUE(missing == -9512 || missing == -9520) << missing;
    EXPECT_EQ(L"NoSuchParent", path);
    // The root has no names: nothing is appended.
    std::wstring root = L"kept";
    EXPECT_EQ(0, trashMgr->getFilePath(kAlice, 0, root));
    EXPECT_EQ(L"kept", root);
}

TEST_F(TrashResMgrTest, RacingStartsMakeOneTaskAndItsEndReachesTheWindow) {
    // The task's first poll is answered late, so that it is still running while the last caller
    // asks: on a loaded machine a task that had already ended would rightly accept a second start.
    Json::Value held;
    // The answer is scripted directly because scriptStatus has no parameter for a delay.
    held["method"] = "GET";
    held["path"] = kTaskStatus;
    held["count"] = 1;
    held["status"] = 200;
    held["body"] = "{\"status\":\"Doing\"}";
    held["delayMs"] = 3000;
    ASSERT_TRUE(cloud().script(held));
    // With the held answer these make six polls: one late "Doing", four more, and the "NotFound"
    // that ends the task. The request count further down relies on this sum.
    scriptStatus("Doing", 4);
    scriptStatus("NotFound", 1);
    std::atomic<int> started{0}, refused{0}, other{0}, ready{0};
    std::vector<std::thread> callers;
    std::atomic<bool> go{false};
    for (int i = 0; i < 16; ++i) {
        // The index is captured by value because the loop goes on changing it; everything else is
        // shared by reference, which holds because the threads are joined before those locals go
        // away.
        callers.emplace_back([&, i] {
            // Each thread reports in and then spins until all 16 are there, so that the starts
            // really collide and do not follow thread creation.
            ++ready;
            while (!go.load()) std::this_thread::yield();
            std::string task;
            // Even callers empty and odd ones restore, eight of each, so the one-at-a-time rule is
            // tested across both kinds of task.
            const int32_t result = i % 2 == 0 ? trashMgr->deleteTrashFileAll(kAlice, task)
                                              : trashMgr->restoreTrashFileAll(kAlice, task);
            if (result == 0) {
                ++started;
            } else if (result == resultcode::kTaskRunning) {
                ++refused;
            } else {
                ++other;
            }
        });
    }
    while (ready.load() < 16) std::this_thread::yield();
    go.store(true);
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(1, started.load());
    EXPECT_EQ(15, refused.load());
    EXPECT_EQ(0, other.load());
    // One request for 16 callers shows that the refused ones were turned away before reaching the
    // server.
    EXPECT_EQ(1u, requests("PUT", "/tasks/nodes").size());
    ASSERT_TRUE(waitForOutcome());
    const std::vector<int> ended = outcomes();
    ASSERT_EQ(1u, ended.size());
    // Either kind may win the race, so both successful outcomes are accepted.
    EXPECT_TRUE(ended[0] == NOTIFY_MSG_TRASH_EMPTY_DONE || ended[0] == NOTIFY_MSG_TRASH_RESTORE_DONE) << ended[0];
    EXPECT_EQ(6u, requests("GET", "/tasks/nodes/").size());
    // Idle again: the next start is accepted.
    scriptStatus("NotFound", 1);
    std::string task;
    EXPECT_EQ(0, trashMgr->restoreTrashFileAll(kAlice, task));
    EXPECT_FALSE(task.empty());
}

TEST_F(TrashResMgrTest, OutcomesOfTheTasks) {
    // A task the server no longer knows counts as finished, so "NotFound" is the good end for both
    // kinds, while "Success" ends an emptying as failed. A conflict carries the ids of its nodes,
    // joined by commas, as its detail.
    struct Case {
        bool empty;
        std::string status;
        int number;
        std::string detail;
    } cases[] = {
        {true, "NotFound", NOTIFY_MSG_TRASH_EMPTY_DONE, ""},
        {true, "Success", NOTIFY_MSG_TRASH_EMPTY_FAILED, ""},
        {false, "NotFound", NOTIFY_MSG_TRASH_RESTORE_DONE, ""},
        {false, "AsyncNodesConflict", NOTIFY_MSG_TRASH_RESTORE_CONFLICT, "5,7"},
        {false, "", NOTIFY_MSG_TRASH_RESTORE_FAILED, ""},
    };
    // Outcomes of earlier cases stay in the window, so each case waits until there are more than
    // before.
    size_t seen = 0;
    for (const Case& item : cases) {
        Json::Value extra(Json::objectValue);
        if (!item.detail.empty()) {
            for (int id : {5, 7}) {
                Json::Value conflict(Json::objectValue);
                conflict["id"] = id;
                // Appending to the missing member turns it into an array, so cases without a
                // detail send no conflictNodes at all.
                extra["conflictNodes"].append(conflict);
            }
        }
        // A failing poll does not end the polling.
        scriptReply("GET", kTaskStatus, 500, "{}", 1);
        scriptStatus(item.status, 1, extra);
        std::string task;
        ASSERT_EQ(0, item.empty ? trashMgr->deleteTrashFileAll(kAlice, task)
                                : trashMgr->restoreTrashFileAll(kAlice, task))
            << item.status;
        ASSERT_TRUE(waitFor([&] { return outcomes().size() > seen; }, std::chrono::seconds(30))) << item.status;
        const auto all = window().received();
        // The last message is the outcome because this test lists nothing, and so no path
        // notifications mix in.
        const auto& last = all.back();
        EXPECT_EQ(item.number, last.number) << item.status;
        EXPECT_EQ(item.detail, text(last, 0)) << item.status;
        seen = outcomes().size();
        EXPECT_EQ(seen, outcomes().size());
    }
}

TEST_F(TrashResMgrTest, FailedStartPostsItsFailureAndLeavesTheManagerIdle) {
    // Two failures are scripted, one for each start below; the third start reaches the normal
    // answer.
    scriptReply("PUT", "/ufm/api/v2/tasks/nodes", 500, "{}", 2);
    std::string task = "stale";
    EXPECT_NE(0, trashMgr->deleteTrashFileAll(kAlice, task));
    EXPECT_NE(0, trashMgr->restoreTrashFileAll(kAlice, task));
    ASSERT_TRUE(waitFor([this] { return outcomes().size() == 2; }, std::chrono::seconds(30)));
    // A failed start is reported twice, by its return code and by a notification, and the
    // notifications keep the order of the calls.
    EXPECT_EQ((std::vector<int>{NOTIFY_MSG_TRASH_EMPTY_FAILED, NOTIFY_MSG_TRASH_RESTORE_FAILED}), outcomes());
    scriptStatus("NotFound", 1);
    EXPECT_EQ(0, trashMgr->deleteTrashFileAll(kAlice, task));
}

TEST_F(TrashResMgrTest, EndingTheManagerJoinsEveryWorkerAndPostsNoOutcome) {
    const int64_t docs = makeFolder("Docs");
    const int items = 8;
    for (int i = 0; i < items; ++i) trash(makeFolder("t" + std::to_string(i), docs), FILE_TYPE_DIR);
    // A manager of its own, apart from the context's, lets the test choose the moment of its
    // destruction.
    std::unique_ptr<TrashResMgr> own(TrashResMgr::create(first()));
    ASSERT_NE(nullptr, own);
    // A first task that ends.
    scriptStatus("NotFound", 1);
    std::string task;
    ASSERT_EQ(0, own->restoreTrashFileAll(kAlice, task));
    ASSERT_TRUE(waitForOutcome());
    ASSERT_EQ((std::vector<int>{NOTIFY_MSG_TRASH_RESTORE_DONE}), outcomes());
    // The restore has taken the first batch out of the trash, so each listing below counts 8
    // folders and not 16.
    for (int i = 0; i < items; ++i) trash(makeFolder("u" + std::to_string(i), docs), FILE_TYPE_DIR);
    // Path look-ups come slowly, so that the path workers still run when the manager ends.
    Json::Value slow(Json::objectValue);
    slow["method"] = "GET";
    slow["path"] = "/ufm/api/v2/nodes/1001/*/path";
    // Three listings of 8 folders need 24 look-ups, and each of them is delayed.
    slow["count"] = 3 * items;
    slow["delayMs"] = 25;
    script(slow);
    // Polls of the first task must not count below, or the wait for the second task's first poll
    // would end too early.
    cloud().clearJournal();
    for (int listing = 0; listing < 3; ++listing) {
        std::list<FileNodeInfo> files;
        std::list<FolderNodeInfo> folders;
        int64_t total = 0;
        ASSERT_EQ(0, own->listTrashFile(kAlice, files, folders, total, ListParam()));
        ASSERT_EQ(static_cast<size_t>(items), folders.size());
    }
    // The second task is polled without end.
    scriptStatus("Doing", 100000);
    ASSERT_EQ(0, own->deleteTrashFileAll(kAlice, task));
    // One poll seen means that the task worker is running when the manager is destroyed.
    ASSERT_TRUE(waitFor([this] { return !requests("GET", "/tasks/nodes/").empty(); }));
    // Destruction has to join the workers, which is why the look-ups are counted right afterwards
    // without waiting.
    own.reset();
    // Every path worker finished its items before the manager was gone.
    EXPECT_EQ(static_cast<size_t>(3 * items), requests("GET", "/path").size());
    // The sum is the outcome of the first task plus 24 paths.
    ASSERT_TRUE(window().waitForCount(1 + 3 * items));
    EXPECT_EQ(static_cast<size_t>(3 * items), received(NOTIFY_MSG_TRASH_PATH).size());
    // The wait is meant to run out: the interrupted emptying must post neither success nor
    // failure, so the count stays at one.
    EXPECT_FALSE(waitFor([this] { return outcomes().size() > 1; }, std::chrono::milliseconds(300)));
}

}  // namespace
