// The transfer events against the test cloud: what the end of an item does to the tables and the
// windows, progress and its spacing, folders made, and the batch pre-upload of a folder's small
// files with the replies a server may give.
#include <gtest/gtest.h>
#include <json/json.h>

#include <set>
#include <thread>

#include "common/transfer/CommonTransmitNotify.h"
#include "common/transfer/tests/TransferEventsSupport.h"
#include "common/foundation/Utility.h"
#include "common/transfer_tables/TransTableMgr.h"
#include "platform/clock/Clock.h"

using namespace transfertest;

namespace {

// Hands CommonTransmitNotify a transmitter that already stands in a chosen state, so the effects
// of an event are tested without running a transfer. A test adds a group and its items, calls
// finish or notify, and then reads the rows, the messages posted to the window and the requests in
// the cloud's journal. Batches go out from inside that call, so their rows can be checked as soon
// as it returns, while messages may arrive later and are waited for. Where the exact answer
// matters, a scripted reply takes the server's place.
const std::wstring kAliceId = std::to_wstring(sessiontest::kAlice);

class CommonTransmitNotifyTest : public TransferEventsTest {
protected:
    void SetUp() override {
        // The base set-up has to come first, as the events object is built from context() and
        // tables().
        TransferEventsTest::SetUp();
        events_ = std::make_shared<CommonTransmitNotify>(context(), tables());
    }

    // Ends the item's task the way its transmitter would: finished, or with an error code.
    int finish(const std::shared_ptr<st_AsyncTransDetailNode>& item, int errorCode = 0, int64_t remoteId = 0,
               TRANSMIT_STATUS status = TRANSMIT_FINISHED) {
        // The transmitter gets a plain pointer to the task, so the task is declared first and
        // outlives it.
        std::unique_ptr<TransTask> task = makeTask(item, events_);
        // A failed transfer is also a finished one: the status stays TRANSMIT_FINISHED and the
        // error code on the task tells the two apart. With 0 the code is left untouched.
        if (errorCode != 0) task->SetErrorCode(errorCode);
        DoneTransmitter transmit(task.get(), status);
        FILE_DIR_INFO local, remote;
        // The id the finished file or folder got on the server. A made folder passes it on to its
        // children as their new parent.
        remote.id = remoteId;
        return events_->notify(&transmit, local, remote);
    }

    // Small files under a local folder and a virtual parent among them; their items' sources.
    std::vector<std::wstring> batchFolder(const std::shared_ptr<st_AsyncTransRootNode>& group,
                                          const std::string& folder, int64_t remoteParent, int members,
                                          std::shared_ptr<st_AsyncTransDetailNode>& virtualParent) {
        std::vector<std::wstring> sources;
        const std::wstring parent = std::to_wstring(remoteParent);
        const std::string vpContent = "virtual parent of " + folder;
        // The virtual parent comes back through the reference and is not among the returned
        // sources, so callers can loop over the plain members alone.
        virtualParent = addItem(group, writeFile(folder + "/vp.txt", vpContent), parent, L"vp.txt", 1,
                                TTSE_VIRTUAL_PARENT, static_cast<int64_t>(vpContent.size()));
        for (int i = 0; i < members; ++i) {
            const std::string name = "m" + std::to_string(i) + ".txt";
            // The text holds the folder's name and the member's number, so no two files of a batch
            // have the same content. The server would take equal content for a file it already
            // has.
            const std::string content = folder + " member " + std::to_string(i);
            sources.push_back(addItem(group, writeFile(folder + "/" + name, content), parent,
                                      std::wstring(name.begin(), name.end()), 1, TTSE_WAIT_FOR_PARENT,
                                      static_cast<int64_t>(content.size()))
                                  ->source);
        }
        return sources;
    }

    // Counts from the last clearJournal on. The path belongs to the signed-in account, and only
    // the batch requests end in /multi.
    int batchRequests() { return cloud().countRequests("/files/" + std::to_string(sessiontest::kAlice) + "/multi"); }

    // Shared, because the tasks made by makeTask are given the same object that the tests call
    // directly.
    std::shared_ptr<CommonTransmitNotify> events_;
};

// ---- single-file groups ----

struct SingleFileRow {
    const char* name;
    int type;
    bool refresh;  // 207
    bool history;  // history row and 205
};

TEST_F(CommonTransmitNotifyTest, ASingleFileGroupThatSucceedsEndsByItsType) {
    const SingleFileRow rows[] = {
        {"upload", TTT_UPLOAD, true, true},
        {"download", TTT_DOWNLOAD, false, true},
        {"mail add-in upload", TTT_OUTLOOK_UPLOAD, true, false},
        {"backup upload", TTT_BACKUP_UPLOAD, true, false},
    };
    // Running totals, because the window keeps the messages of the earlier rows. After the four
    // rows they stand at 1 + 1, 1 + 2, 2 + 2 and 3 + 2.
    int refreshes = 0, completes = 0;
    for (const SingleFileRow& r : rows) {
        SCOPED_TRACE(r.name);
        const std::wstring groupId = L"single-" + std::to_wstring(r.type);
        auto group = addGroup(groupId, r.type, 1, 10);
        auto item = addItem(group, L"C:\\up\\a.txt", L"77", L"a.txt", 1, 0, 10);
        ASSERT_EQ(0, finish(item, 0, 900));

        std::shared_ptr<st_AsyncTransRootNode> left;
        EXPECT_NE(0, tables()->getRootTable(r.type)->getNode(groupId, left)) << "the group row is gone";
        std::shared_ptr<st_AsyncTransCompleteNode> done;
        EXPECT_EQ(r.history, tables()->getCompleteTable()->getNode(groupId, done) == 0);
        refreshes += r.refresh;
        completes += r.history;
        // Waiting for the sum first lets both kinds of message arrive; the two lines below then
        // check that they are split as the row says.
        ASSERT_TRUE(window().waitForCount(static_cast<size_t>(refreshes + completes)));
        EXPECT_EQ(static_cast<size_t>(refreshes), posted(NOTIFY_MSG_TRANS_REFRESH).size());
        EXPECT_EQ(static_cast<size_t>(completes), posted(NOTIFY_MSG_TRANS_COMPLETE).size());
    }
    // The first refresh is the upload's, as that row runs first. It carries the user in slot 2 and
    // the item's remote parent, 77, in slot 3, which is the folder whose content has changed.
    const auto refresh = posted(NOTIFY_MSG_TRANS_REFRESH).front();
    EXPECT_EQ(L"1", slot(refresh, 1));
    EXPECT_EQ(kAliceId, slot(refresh, 2));
    EXPECT_EQ(L"77", slot(refresh, 3));
    const auto complete = posted(NOTIFY_MSG_TRANS_COMPLETE).front();
    // The group id was built from the type, and TTT_UPLOAD is 1.
    EXPECT_EQ(L"single-1", slot(complete, 1));
    EXPECT_EQ(L"1", slot(complete, 2));
}

TEST_F(CommonTransmitNotifyTest, ASingleFileGroupThatFailsIsMarkedAndTold) {
    auto group = addGroup(L"fails", TTT_UPLOAD, 1, 10);
    auto item = addItem(group, L"C:\\up\\a.txt", L"0", L"a.txt", 1, 0, 10);
    ASSERT_EQ(0, finish(item, -9403));
    std::shared_ptr<st_AsyncTransRootNode> stored;
    // A success deletes the group row, a failure keeps it. The row then holds the failed status
    // and the code exactly as the task reported it.
    ASSERT_EQ(0, tables()->getRootTable(TTT_UPLOAD)->getNode(L"fails", stored));
    EXPECT_EQ(TTS_FAILED, stored->status.load());
    EXPECT_EQ(-9403, stored->errorCode.load());
    ASSERT_TRUE(window().waitForCount(1));
    const auto failed = posted(NOTIFY_MSG_TRANS_FAILED);
    ASSERT_EQ(1u, failed.size());
    EXPECT_EQ(L"fails", slot(failed[0], 1));
    EXPECT_EQ(L"1", slot(failed[0], 2));
    for (size_t i = 3; i <= 8; ++i) EXPECT_EQ(L"", slot(failed[0], i)) << "slot " << i;
}

TEST_F(CommonTransmitNotifyTest, ATransmitterThatHasNotFinishedOrACancelledTaskChangesNothing) {
    auto group = addGroup(L"unfinished", TTT_UPLOAD, 1, 10);
    auto item = addItem(group, L"C:\\up\\a.txt", L"0", L"a.txt", 1, 0, 10);
    // The item has no error and a remote id, as after a success. Only the transmitter's state says
    // that it is too early to act.
    for (TRANSMIT_STATUS status : {TRANSMIT_CREATED, TRANSMIT_PREPARED, TRANSMIT_TRANSMITTING}) {
        EXPECT_EQ(0, finish(item, 0, 5, status));
    }
    std::unique_ptr<TransTask> task = makeTask(item, events_);
    // Here the transmitter has finished and the task is cancelled. The cancel has to win, or the
    // group would end as a success and lose its row.
    task->CancelTask();
    DoneTransmitter transmit(task.get());
    FILE_DIR_INFO local, remote;
    EXPECT_EQ(0, events_->notify(&transmit, local, remote));

    std::shared_ptr<st_AsyncTransRootNode> stored;
    ASSERT_EQ(0, tables()->getRootTable(TTT_UPLOAD)->getNode(L"unfinished", stored));
    // The group still stands at running: a success would have removed the row and a failure would
    // have marked it.
    EXPECT_EQ(TTS_RUNNING, stored->status.load());
    // A message that must not come cannot be waited for, so a stray one gets 300 ms to arrive
    // before the count is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(0u, window().count());
}

// ---- folder groups ----

TEST_F(CommonTransmitNotifyTest, AFailedItemOfAFolderGroupIsMarkedAndAFailedVirtualParentHandsItsRoleOn) {
    auto group = addGroup(L"folder", TTT_UPLOAD, 0);
    auto plain = addItem(group, L"C:\\up\\big.bin", L"40", L"big.bin", 1, 0, 200000000);
    auto vp = addItem(group, L"C:\\up\\vp.txt", L"40", L"vp.txt", 1, TTSE_VIRTUAL_PARENT, 10);
    auto member = addItem(group, L"C:\\up\\m.txt", L"40", L"m.txt", 1, TTSE_WAIT_FOR_PARENT, 10);

    // An ordinary item fails on its own account. Its row takes the code, and the group's other
    // rows are not needed for that.
    ASSERT_EQ(0, finish(plain, -1019));
    EXPECT_EQ(TTS_FAILED, row(L"folder", plain->source)->status);
    EXPECT_EQ(-1019, row(L"folder", plain->source)->errorCode);
    // The failed virtual parent keeps its row and its failure, while m.txt changes from waiting to
    // virtual parent. Without a successor the remaining small files would have no item whose end
    // sends their batch.
    ASSERT_EQ(0, finish(vp, -1));
    EXPECT_EQ(TTS_FAILED, row(L"folder", vp->source)->status);
    EXPECT_EQ(TTSE_VIRTUAL_PARENT, row(L"folder", member->source)->statusEx) << "the next member carries the batch";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(0u, window().count()) << "a folder group's failures post nothing";
}

TEST_F(CommonTransmitNotifyTest, AMadeFolderReleasesTheRowsWaitingForIt) {
    // Upload: the children name the new remote folder; folders, the virtual parent and large files
    // are released, small members keep waiting for their batch.
    auto up = addGroup(L"upfolder", TTT_UPLOAD, 0);
    auto folder = addItem(up, L"C:\\up\\sub", L"40", L"sub", 0, 0, 0);
    // Until the folder exists on the server, its children name it by its local path, which is the
    // source of the folder's own row. That match is how its end finds them and replaces the path
    // with 4242.
    auto child = addItem(up, L"C:\\up\\sub\\deeper", L"C:\\up\\sub", L"deeper", 0, TTSE_WAIT_FOR_PARENT, 0);
    // Carries two flags at once. The release may clear only the waiting one, as the row still has
    // to act as virtual parent later.
    auto vp = addItem(up, L"C:\\up\\sub\\vp.txt", L"C:\\up\\sub", L"vp.txt", 1, TTSE_WAIT_FOR_PARENT | TTSE_VIRTUAL_PARENT, 5);
    // A file of exactly the limit already counts as large and is released with the folders.
    auto big = addItem(up, L"C:\\up\\sub\\big.bin", L"C:\\up\\sub", L"big.bin", 1, TTSE_WAIT_FOR_PARENT, kBatchPreUploadSizeLimit);
    auto small = addItem(up, L"C:\\up\\sub\\small.txt", L"C:\\up\\sub", L"small.txt", 1, TTSE_WAIT_FOR_PARENT, 5);
    ASSERT_EQ(0, finish(folder, 0, 4242));
    EXPECT_EQ(nullptr, row(L"upfolder", folder->source)) << "the made folder's row goes";
    for (const auto& item : {child, vp, big}) {
        auto stored = row(L"upfolder", item->source);
        ASSERT_NE(nullptr, stored);
        EXPECT_EQ(L"4242", stored->parent);
        EXPECT_EQ(0, stored->statusEx & TTSE_WAIT_FOR_PARENT) << wstringToUtf8(item->source);
    }
    // The small file gets the new parent like the others, but its waiting flag stays set: it now
    // waits for the virtual parent's batch and no longer for the folder.
    EXPECT_EQ(L"4242", row(L"upfolder", small->source)->parent);
    EXPECT_EQ(TTSE_WAIT_FOR_PARENT, row(L"upfolder", small->source)->statusEx);

    // Download: the children get the new local folder as parent and are all released.
    auto down = addGroup(L"downfolder", TTT_DOWNLOAD, 0);
    // In a download the folder's source is its remote id, 5000, and the child names that id as its
    // parent.
    auto remoteFolder = addItem(down, L"5000", L"C:\\down", L"sub", 0, 0, 0);
    auto file = addItem(down, L"5001", L"5000", L"f.txt", 1, TTSE_WAIT_FOR_PARENT, 5);
    ASSERT_EQ(0, finish(remoteFolder));
    // The new parent is put together from the folder row itself, its local parent C:\down and its
    // name sub, so finish needs no remote id here.
    EXPECT_EQ(L"C:\\down\\sub", row(L"downfolder", file->source)->parent);
    // A small file is released at once in a download; waiting for a batch belongs to uploads.
    EXPECT_EQ(0, row(L"downfolder", file->source)->statusEx);

    // A folder name from the server that would leave the local parent fails the item and moves
    // nothing.
    for (const wchar_t* name : {L"..\\..\\outside", L"C:\\elsewhere", L".."}) {
        auto hostile = addItem(down, L"6000", L"C:\\down", name, 0, 0, 0);
        auto below = addItem(down, L"6001", L"6000", L"f.txt", 1, TTSE_WAIT_FOR_PARENT, 5);
        // notify still answers 0, and the task itself reported no error. The refusal shows in the
        // row, as the failed status with code -9403.
        ASSERT_EQ(0, finish(hostile));
        EXPECT_EQ(TTS_FAILED, row(L"downfolder", hostile->source)->status);
        EXPECT_EQ(-9403, row(L"downfolder", hostile->source)->errorCode);
        EXPECT_EQ(L"6000", row(L"downfolder", below->source)->parent);
        EXPECT_EQ(TTSE_WAIT_FOR_PARENT, row(L"downfolder", below->source)->statusEx);
        // Both rows are removed because the next name uses the sources 6000 and 6001 again.
        ASSERT_EQ(0, tables()->getDetailTable(L"downfolder", true)->deleteNodes({hostile->source, below->source}));
    }
}

// ---- progress ----

TEST_F(CommonTransmitNotifyTest, ProgressGrowsTheGroupOnEveryEventAndIsPostedOncePerSecond) {
    auto group = addGroup(L"progress", TTT_UPLOAD, 0, 1000);
    auto item = addItem(group, L"C:\\up\\a.txt", L"40", L"a.txt", 1, 0, 1000);
    std::unique_ptr<TransTask> task = makeTask(item, events_);
    DoneTransmitter transmit(task.get(), TRANSMIT_TRANSMITTING);

    // Steps of 400 ms: posts on the first event and on the first one more than 1000 ms after.
    const int steps = 6;
    for (int i = 0; i < steps; ++i) {
        // Six events of 100 bytes bring the group to 600. The third also reports that the file has
        // grown by 50, which takes both the group and the item from 1000 to 1050.
        events_->notifyProgress(&transmit, 0, 100, i == 2 ? 50 : 0);
        // Moves the clock forward by hand, so the spacing is exact and the test does not have to
        // wait for it.
        zplat::clockAdvance(std::chrono::milliseconds(400));
    }
    std::shared_ptr<st_AsyncTransRootNode> stored;
    ASSERT_EQ(0, tables()->getRootTable(TTT_UPLOAD)->getNode(L"progress", stored));
    EXPECT_EQ(600, stored->transedSize.load());
    EXPECT_EQ(1050, stored->size.load());
    EXPECT_EQ(1050, row(L"progress", item->source)->size) << "a size change reaches the item";
    ASSERT_TRUE(window().waitForCount(2));
    // The two expected messages are there; the extra time would let a third one show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto progress = posted(NOTIFY_MSG_TRANS_PROGRESS);
    ASSERT_EQ(2u, progress.size()) << "events at 0, 400, 800, 1200, 1600, 2000 ms post at 0 and 1200";
    EXPECT_EQ(L"progress", slot(progress[0], 1));
    EXPECT_EQ(L"1", slot(progress[0], 2));
    EXPECT_EQ(L"100", slot(progress[0], 3));
    EXPECT_EQ(L"1000", slot(progress[0], 4));
    // Posted on the fourth event, at 1200 ms: 4 * 100 = 400 of 1000 + 50. The two events in
    // between posted nothing, but their bytes were counted.
    EXPECT_EQ(L"400", slot(progress[1], 3));
    EXPECT_EQ(L"1050", slot(progress[1], 4));
}

// ---- batch pre-upload ----

TEST_F(CommonTransmitNotifyTest, AVirtualParentSendsItsMembersAHundredAtATime) {
    const int64_t remote = makeRemoteFolder("batch");
    ASSERT_GT(remote, 0);
    auto group = addGroup(L"batch", TTT_UPLOAD, 0);
    std::shared_ptr<st_AsyncTransDetailNode> vp;
    const std::vector<std::wstring> members = batchFolder(group, "b", remote, 250, vp);
    // Clears away the requests made while setting up, so the count below covers the batch alone.
    cloud().clearJournal();

    ASSERT_EQ(0, finish(vp, 0, 1));
    EXPECT_EQ(3, batchRequests()) << "100, 100 and 50 files";
    EXPECT_EQ(nullptr, row(L"batch", vp->source)) << "the virtual parent is done";
    for (const std::wstring& source : members) {
        auto stored = row(L"batch", source);
        ASSERT_NE(nullptr, stored);
        // The batch does not transfer the members. It fetches an upload address for each, and they
        // then wait as ordinary items of their own.
        EXPECT_EQ(TTS_WAITING, stored->status);
        EXPECT_EQ(0, stored->statusEx) << "queued on its own";
        std::shared_ptr<st_AsyncTransDataNode> data;
        ASSERT_EQ(0, tables()->getDataTable()->getNode(L"batch", source, data));
        EXPECT_EQ(Fingerprint::MD5, data->fingerprint.algorithm);
        // An MD5 value has 16 bytes, written as 32 hexadecimal digits.
        EXPECT_EQ(32u, data->fingerprint.fingerprint.size());
        // The address contains slashes itself, so the file id is what follows the last one.
        const size_t slash = data->userDefine.rfind(L'/');
        ASSERT_NE(std::wstring::npos, slash);
        EXPECT_EQ(0u, data->userDefine.find(L"https://")) << "the upload address, then the file id";
        EXPECT_GT(wstringToInt64(data->userDefine.substr(slash + 1)), 0);
    }
    ASSERT_TRUE(window().waitForCount(1));
    // One refresh for the whole folder and not one for each of the 250 members.
    EXPECT_EQ(1u, posted(NOTIFY_MSG_TRANS_REFRESH).size());
}

TEST_F(CommonTransmitNotifyTest, MembersTheServerHoldsAreDoneAndCountedRefusedOnesFail) {
    const int64_t seed = makeRemoteFolder("seed");
    const int64_t remote = makeRemoteFolder("target");
    ASSERT_GT(remote, 0);
    auto group = addGroup(L"mixed", TTT_UPLOAD, 0, 1000);
    const std::string heldContent = "content the server already has";
    // The same content goes into another folder under another name. The later match can therefore
    // only come from the content.
    uploadContent(seed, "original.txt", heldContent);
    auto vp = addItem(group, writeFile("mixed-vp.txt", "vp"), std::to_wstring(remote), L"vp.txt", 1, TTSE_VIRTUAL_PARENT, 2);
    auto held = addItem(group, writeFile("held.txt", heldContent), std::to_wstring(remote), L"held.txt", 1,
                        TTSE_WAIT_FOR_PARENT, static_cast<int64_t>(heldContent.size()));
    // A name the filter refuses ends failed on the client's side.
    auto refused = addItem(group, writeFile("CON", "x"), std::to_wstring(remote), L"CON", 1, TTSE_WAIT_FOR_PARENT, 1);
    // A file that is not on the disk ends failed too.
    auto missing = addItem(group, L"C:\\gone.txt", std::to_wstring(remote), L"gone.txt", 1, TTSE_WAIT_FOR_PARENT, 3);
    // The file on the disk holds one byte, but the row claims more than the limit. The size in the
    // row decides that it stays out of the batch.
    auto big = addItem(group, writeFile("big.bin", "b"), std::to_wstring(remote), L"big.bin", 1, TTSE_WAIT_FOR_PARENT,
                       kBatchPreUploadSizeLimit + 1);

    ASSERT_EQ(0, finish(vp, 0, 1));
    EXPECT_EQ(nullptr, row(L"mixed", held->source)) << "held content is done";
    std::shared_ptr<st_AsyncTransRootNode> stored;
    ASSERT_EQ(0, tables()->getRootTable(TTT_UPLOAD)->getNode(L"mixed", stored));
    // The 30 bytes of the held file are added to the group's progress, since no transfer will ever
    // report them. The virtual parent's 2 bytes are not added at this point.
    EXPECT_EQ(static_cast<int64_t>(heldContent.size()), stored->transedSize.load());
    for (const auto& failed : {refused, missing}) {
        auto r = row(L"mixed", failed->source);
        ASSERT_NE(nullptr, r);
        EXPECT_EQ(TTS_FAILED, r->status);
        EXPECT_EQ(-1, r->errorCode);
        // The failed rows lose the waiting flag as well, so no later batch takes them up again.
        EXPECT_EQ(0, r->statusEx);
    }
    EXPECT_EQ(TTS_WAITING, row(L"mixed", big->source)->status);
    EXPECT_EQ(0, row(L"mixed", big->source)->statusEx) << "large files go on their own";
    // The server holds the file under its new name.
    const Json::Value sent = cloud().lastRequest("/multi");
    // The journal keeps the request body as text inside its own entry, so it has to be parsed a
    // second time.
    Json::Value body;
    ASSERT_TRUE(Json::Reader().parse(sent["body"].asString(), body));
    std::set<std::string> names;
    for (const auto& f : body["files"]) names.insert(f["name"].asString());
    EXPECT_EQ((std::set<std::string>{"held.txt"}), names) << "only files that passed the checks are sent";
}

TEST_F(CommonTransmitNotifyTest, APageOfOnlyLargeMembersEndsThePassWithoutARequest) {
    auto group = addGroup(L"large", TTT_UPLOAD, 0);
    auto vp = addItem(group, writeFile("large-vp.txt", "vp"), L"40", L"vp.txt", 1, TTSE_VIRTUAL_PARENT, 2);
    std::vector<std::wstring> large;
    for (int i = 0; i < 3; ++i) {
        // The sizes are the limit, the limit + 1 and the limit + 2. The smallest of them already
        // counts as large, so the page has nothing left to send.
        large.push_back(addItem(group, L"C:\\l" + std::to_wstring(i), L"40", L"l" + std::to_wstring(i), 1,
                                TTSE_WAIT_FOR_PARENT, kBatchPreUploadSizeLimit + i)
                            ->source);
    }
    cloud().clearJournal();
    ASSERT_EQ(0, finish(vp, 0, 1));
    EXPECT_EQ(0, batchRequests());
    // The pass must still release these rows although it sent nothing; otherwise they would go on
    // waiting for a batch that has no place for them.
    for (const std::wstring& source : large) EXPECT_EQ(0, row(L"large", source)->statusEx);
}

TEST_F(CommonTransmitNotifyTest, EveryPassEndsWhateverTheReplyNames) {
    const int64_t remote = makeRemoteFolder("odd");
    auto group = addGroup(L"odd", TTT_UPLOAD, 0);
    std::shared_ptr<st_AsyncTransDetailNode> vp;
    const std::vector<std::wstring> members = batchFolder(group, "odd", remote, 3, vp);
    // The reply leaves m0.txt out, names m1.txt otherwise and names a file it was not asked for,
    // and it answers so every time.
    Json::Value reply(Json::objectValue);
    Json::Value urls(Json::arrayValue);
    // M1.TXT differs from m1.txt in case alone, which tests that the names in a reply are matched
    // exactly.
    for (const char* name : {"M1.TXT", "m2.txt", "stranger.txt"}) {
        Json::Value u(Json::objectValue);
        u["name"] = name;
        u["fileId"] = 777;
        u["uploadUrl"] = "https://127.0.0.1:1/u";
        urls.append(u);
    }
    reply["uploadUrlList"] = urls;
    reply["uploadedList"] = Json::Value(Json::arrayValue);
    reply["failedList"] = Json::Value(Json::arrayValue);
    // The reply is good for 50 requests, far more than the one expected. A pass that kept sending
    // the unanswered members would go on getting it and show up in the count below.
    scriptReply("PUT", "*/multi", 200, Json::FastWriter().write(reply), 50);
    cloud().clearJournal();

    ASSERT_EQ(0, finish(vp, 0, 1));
    EXPECT_EQ(1, batchRequests()) << "every member was sent once and then left the batch";
    for (const std::wstring& source : members) {
        auto stored = row(L"odd", source);
        ASSERT_NE(nullptr, stored);
        EXPECT_EQ(TTS_WAITING, stored->status);
        EXPECT_EQ(0, stored->statusEx) << "queued on its own";
    }
    // Answers "?" when there is no data row, so an empty address in the checks below means a
    // stored row without an address.
    const auto address = [&](const std::wstring& source) {
        std::shared_ptr<st_AsyncTransDataNode> data;
        return tables()->getDataTable()->getNode(L"odd", source, data) == 0 && data ? data->userDefine : L"?";
    };
    // The file id from the reply is appended to the upload address after a slash.
    EXPECT_EQ(L"https://127.0.0.1:1/u/777", address(members[2])) << "m2.txt got its address";
    EXPECT_EQ(L"", address(members[0])) << "m0.txt was left out";
    EXPECT_EQ(L"", address(members[1])) << "M1.TXT names no file asked for";
}

TEST_F(CommonTransmitNotifyTest, AFailedBatchHandsTheRoleOnAndTheItemStillFinishes) {
    const int64_t remote = makeRemoteFolder("refusing");
    auto group = addGroup(L"refusing", TTT_UPLOAD, 0);
    std::shared_ptr<st_AsyncTransDetailNode> vp;
    const std::vector<std::wstring> members = batchFolder(group, "refusing", remote, 2, vp);
    // The script covers five failing replies, so a repeated request would meet the same refusal.
    scriptReply("PUT", "*/multi", 500, "{}", 5);
    // The virtual parent's own upload has succeeded, so notify answers 0 and its row goes although
    // the batch failed.
    ASSERT_EQ(0, finish(vp, 0, 1));
    EXPECT_EQ(nullptr, row(L"refusing", vp->source));
    int virtualParents = 0;
    // Adds 1 for each member that holds the role. Which one takes over is left open; there must be
    // exactly one, as two would each send the batch.
    for (const std::wstring& source : members) virtualParents += row(L"refusing", source)->statusEx == TTSE_VIRTUAL_PARENT;
    EXPECT_EQ(1, virtualParents) << "a member carries the batch on";
    ASSERT_TRUE(window().waitForCount(1));
}

TEST_F(CommonTransmitNotifyTest, ACancelledTaskChangesNoRowAndPostsNothing) {
    const int64_t remote = makeRemoteFolder("cancelled");
    auto group = addGroup(L"cancelled", TTT_UPLOAD, 0);
    std::shared_ptr<st_AsyncTransDetailNode> vp;
    const std::vector<std::wstring> members = batchFolder(group, "cancelled", remote, 5, vp);
    std::unique_ptr<TransTask> task = makeTask(vp, events_);
    // Cancelled before the event, so neither the batch nor the removal of the finished item may
    // begin.
    task->CancelTask();
    DoneTransmitter transmit(task.get());
    FILE_DIR_INFO local, remoteInfo;
    EXPECT_EQ(0, events_->notify(&transmit, local, remoteInfo));
    EXPECT_NE(nullptr, row(L"cancelled", vp->source));
    for (const std::wstring& source : members) EXPECT_EQ(TTSE_WAIT_FOR_PARENT, row(L"cancelled", source)->statusEx);
    EXPECT_EQ(0, batchRequests());
}

TEST_F(CommonTransmitNotifyTest, ACancelDuringTheBatchKeepsTheVirtualParentAndPostsNothing) {
    const int64_t remote = makeRemoteFolder("cancel");
    auto group = addGroup(L"cancel", TTT_UPLOAD, 0);
    std::shared_ptr<st_AsyncTransDetailNode> vp;
    // 150 members make two pages, 100 and 50, which leaves a second request for the cancel to
    // prevent.
    const std::vector<std::wstring> members = batchFolder(group, "cancel", remote, 150, vp);
    // The first page's reply comes late; the task is cancelled meanwhile.
    Json::Value late(Json::objectValue);
    late["method"] = "PUT";
    late["path"] = "*/multi";
    // The delay keeps notify waiting for three seconds, time enough for the other thread to see
    // the request and cancel.
    late["delayMs"] = 3000;
    late["count"] = 1;
    script(late);
    cloud().clearJournal();
    std::unique_ptr<TransTask> task = makeTask(vp, events_);
    DoneTransmitter transmit(task.get());
    // notify blocks this thread until its batch is over, so the cancel has to come from another
    // one. It waits for the first request to reach the journal and so falls between the request
    // and its reply.
    std::thread canceller([&] {
        waitFor([&] { return batchRequests() >= 1; });
        task->CancelTask();
    });
    FILE_DIR_INFO local, remoteInfo;
    remoteInfo.id = 1;
    EXPECT_EQ(0, events_->notify(&transmit, local, remoteInfo));
    // The thread uses the task by reference and has to end before the task goes out of scope.
    canceller.join();
    EXPECT_EQ(1, batchRequests()) << "the second page is never sent";
    // With its row kept, the virtual parent can still send the batch for the members left over.
    EXPECT_NE(nullptr, row(L"cancel", vp->source)) << "the virtual parent stays";
    int stillMembers = 0;
    for (const std::wstring& source : members) stillMembers += row(L"cancel", source)->statusEx == TTSE_WAIT_FOR_PARENT;
    // 150 - 100 = 50. The cancel does not undo the page already sent: its 100 rows have left the
    // waiting state.
    EXPECT_EQ(50, stillMembers) << "the rows of the page not reached are unchanged";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(posted(NOTIFY_MSG_TRANS_REFRESH).empty());
}

}  // namespace
