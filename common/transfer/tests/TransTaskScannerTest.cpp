// The scanner against a signed-in session of the test cloud: the item rows it writes for local and
// remote folders, what it does with names a download may not write, empty and vanished folders,
// backup groups, and a stop while it waits to list a folder again.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

#include "cloudwire/client/RestClient.h"
#include "cloudwire/model/Configure.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/NetworkMgr.h"
#include "common/session/UserContext.h"
#include "common/transfer/TransTaskScanner.h"
#include "common/transfer/tests/TransferEventsSupport.h"
#include "common/transfer_tables/TransDetailTable.h"

using namespace transfertest;

namespace {

class TransTaskScannerTest : public TransferEventsTest {
protected:
    // The scanner was built on the base fixture's context and tables, so it has to go before the
    // base takes them down.
    void TearDown() override {
        scanner_.reset();
        TransferEventsTest::TearDown();
    }

    // A group whose top folder is still to be scanned, with its folder row.
    std::shared_ptr<st_AsyncTransRootNode> folderGroup(const std::wstring& groupId, int type,
                                                       const std::wstring& source) {
        // The scan state goes into the group record and also into the root table, which is where
        // scanned() looks for it. The row named "top" added below carries the scan bit as well and
        // counts as one row in every later check.
        auto group = addGroup(groupId, type, 0);
        group->statusEx = TTSE_SCAN;
        group->status = TTS_WAITING;
        tables()->getRootTable(type)->addStatusEx(groupId, TTSE_SCAN);
        tables()->getRootTable(type)->updateStatus(groupId, TTS_WAITING);
        addItem(group, source, L"0", L"top", 0, TTSE_SCAN, 0);
        return group;
    }

    void startScanner() {
        // Tests add their groups before this call, so the scanner finds them waiting when it
        // starts.
        scanner_.reset(new TransTaskScanner(context(), tables()));
        ASSERT_EQ(0, scanner_->start());
    }

    // Waits until the group has nothing left to scan.
    bool scanned(const std::wstring& groupId, int type = TTT_UPLOAD) {
        return waitFor(
            [&] {
                std::shared_ptr<st_AsyncTransRootNode> row;
                // Only the scan bit is tested, since other bits may stay set after a scan. A group
                // that cannot be read counts as not scanned, and the wait gives up with false
                // after 20 seconds.
                return tables()->getRootTable(type)->getNode(groupId, row) == 0 &&
                       (row->statusEx & TTSE_SCAN) == 0;
            },
            std::chrono::seconds(20));
    }

    std::map<std::wstring, std::shared_ptr<st_AsyncTransDetailNode>> rows(const std::wstring& groupId) {
        TransDetailTable::Nodes all;
        tables()->getDetailTable(groupId, true)->getNodes(-1, all);
        std::map<std::wstring, std::shared_ptr<st_AsyncTransDetailNode>> out;
        // Rows are keyed by name alone, so two items of the same name in different folders would
        // fall together and lower the count. Test trees therefore use distinct names.
        for (const auto& row : all) out[row->name] = row;
        return out;
    }

    int64_t remoteFolderIn(int64_t parent, const std::string& name) {
        NetworkMgr* network = context()->getNetworkMgr();
        RestClient* client = network->getRestClient(0);
        FileItem made;
        const int code = client->createFolder(sessiontest::kAlice, parent, name, 0, 0, 0, false, 0, made);
        // The client is borrowed from the network manager and goes back before the result is
        // checked, so a failed creation does not keep it.
        network->releaseRestClient(client);
        // An ASSERT cannot be used in a function that returns a value, so after a failure the test
        // goes on with whatever id is in the item.
        EXPECT_EQ(0, code) << name;
        return made.id;
    }

    std::unique_ptr<TransTaskScanner> scanner_;
};

TEST_F(TransTaskScannerTest, ALocalFolderBecomesRowsWithOneVirtualParentAndTheGroupGrows) {
    writeFile("tree/a.txt", std::string(10, 'a'));
    writeFile("tree/c.txt", std::string(20, 'c'));
    std::filesystem::create_directories(sub("tree/d"));
    writeFile("tree/d/inner.txt", "inner");
    { std::ofstream big(sub("tree/big.bin")); }
    // Resizing gives the file a length of 209715200 bytes without writing that much content.
    std::filesystem::resize_file(sub("tree/big.bin"), 200ll << 20);
    folderGroup(L"up", TTT_UPLOAD, L"C:\\tree");
    startScanner();
    ASSERT_TRUE(scanned(L"up"));
    auto found = rows(L"up");
    ASSERT_EQ(6u, found.size()) << "the top folder, three files, the sub-folder and its file";
    // The sub-folder was written with the scan bit and has been scanned in its turn.
    EXPECT_EQ(TTSE_WAIT_FOR_PARENT, found[L"d"]->statusEx);
    EXPECT_EQ(0, found[L"d"]->fileType);
    EXPECT_EQ(TTSE_WAIT_FOR_PARENT, found[L"big.bin"]->statusEx) << "too big for a batch";
    // Which of the two small files leads is left open, as it depends on the listing order. Joined,
    // their bits must show both flags, and the inequality below rules out that both files carry
    // the same state.
    const int small = found[L"a.txt"]->statusEx | found[L"c.txt"]->statusEx;
    EXPECT_EQ(TTSE_VIRTUAL_PARENT | TTSE_WAIT_FOR_PARENT, small)
        << "one small file of the folder leads its batch";
    EXPECT_NE(found[L"a.txt"]->statusEx, found[L"c.txt"]->statusEx);
    // The only file in its folder must lead a batch of its own, even though a file of the parent
    // folder already leads one.
    EXPECT_EQ(TTSE_VIRTUAL_PARENT | TTSE_WAIT_FOR_PARENT, found[L"inner.txt"]->statusEx)
        << "chosen again per folder";
    EXPECT_EQ(L"C:\\tree\\a.txt", found[L"a.txt"]->source);
    EXPECT_EQ(L"C:\\tree", found[L"a.txt"]->parent);
    EXPECT_EQ(L"C:\\tree\\d", found[L"inner.txt"]->parent);
    EXPECT_EQ(0, found[L"top"]->statusEx & TTSE_SCAN);
    std::shared_ptr<st_AsyncTransRootNode> group;
    ASSERT_EQ(0, tables()->getRootTable(TTT_UPLOAD)->getNode(L"up", group));
    // The group grows by file sizes only, folders adding nothing: 10 + 20 + 5 + 209715200 =
    // 209715235.
    EXPECT_EQ(10 + 20 + 5 + (200ll << 20), group->size.load());
    // The messages are polled for because they may arrive after the scan bit has been cleared. Two
    // are due, for tree and for d.
    EXPECT_TRUE(waitFor([&] { return posted(208).size() >= 2; })) << "one message per scanned folder";
}

TEST_F(TransTaskScannerTest, ARemoteFolderBecomesRowsByIdAndNamesADiskRefusesFail) {
    const int64_t top = makeRemoteFolder("scanned");
    uploadContent(top, "one.txt", "one");
    // CON is a reserved device name on Windows. The cloud stores it without complaint, so the
    // refusal has to come from the scanner.
    uploadContent(top, "CON", "a device name");
    const int64_t inner = remoteFolderIn(top, "inner");
    // The source of a remote group is the folder id written as text, where an upload group has a
    // path.
    folderGroup(L"down", TTT_DOWNLOAD, std::to_wstring(top));
    startScanner();
    ASSERT_TRUE(scanned(L"down"));
    auto found = rows(L"down");
    // Reading a missing name with [] would insert a null row and crash on the next access, so
    // presence is asserted first.
    ASSERT_TRUE(found.count(L"one.txt") && found.count(L"inner") && found.count(L"CON"));
    EXPECT_EQ(TTSE_WAIT_FOR_PARENT, found[L"one.txt"]->statusEx) << "downloads have no batches";
    EXPECT_EQ(TTS_WAITING, found[L"one.txt"]->status);
    EXPECT_EQ(std::to_wstring(top), found[L"one.txt"]->parent);
    EXPECT_EQ(std::to_wstring(inner), found[L"inner"]->source);
    // The refused item keeps its row, marked as failed with its own code, and does not stop the
    // scan of its neighbours.
    EXPECT_EQ(TTS_FAILED, found[L"CON"]->status);
    EXPECT_EQ(-9403, found[L"CON"]->errorCode);
}

TEST_F(TransTaskScannerTest, EmptyAndVanishedFoldersCountAsScannedAndBackupGroupsAreLeftAlone) {
    std::filesystem::create_directories(sub("empty"));
    folderGroup(L"empty", TTT_UPLOAD, L"C:\\empty");
    folderGroup(L"gone", TTT_UPLOAD, L"C:\\never-there");
    // This group points at the same folder as the first one, so only its type can explain why it
    // is not scanned.
    auto backup = folderGroup(L"bk", TTT_BACKUP_UPLOAD, L"C:\\empty");
    startScanner();
    ASSERT_TRUE(scanned(L"empty"));
    ASSERT_TRUE(scanned(L"gone"));
    // The one row left is the "top" row that folderGroup wrote.
    EXPECT_EQ(1u, rows(L"empty").size());
    EXPECT_EQ(1u, rows(L"gone").size());
    std::shared_ptr<st_AsyncTransRootNode> kept;
    // Both other groups are done by now, so the scanner has been at work while this group kept its
    // scan bit. The row is read afresh from the table.
    ASSERT_EQ(0, tables()->getRootTable(TTT_BACKUP_UPLOAD)->getNode(L"bk", kept));
    EXPECT_EQ(TTSE_SCAN, kept->statusEx.load() & TTSE_SCAN);
    EXPECT_TRUE(waitFor([&] {
        for (const auto& m : posted(208)) {
            if (slot(m, 1) == L"empty" && slot(m, 3) == L"0") return true;
        }
        return false;
    }));
}

TEST_F(TransTaskScannerTest, StoppingWhileWaitingToListAgainEndsAtOnce) {
    Configure* settings = context()->getConfigureMgr()->getConfigure();
    // The settings are in place before the scanner starts. The interval is far longer than the
    // test, so a scanner that slept it out would miss the five-second bound below.
    settings->RetryTaskInterval = 600000;
    settings->RetryTaskTimes = 5;
    const int64_t top = makeRemoteFolder("failing");
    scriptReply("", "*/folders/*/" + std::to_string(top) + "/items", 500, "{}", 100);
    folderGroup(L"fail", TTT_DOWNLOAD, std::to_wstring(top));
    startScanner();
    // The stop must come after the first listing was asked for; earlier, it could meet a scanner
    // that had not yet reached the failing folder.
    ASSERT_TRUE(waitFor([&] { return cloud().countRequests("/" + std::to_string(top) + "/items") > 0; }));
    const auto before = std::chrono::steady_clock::now();
    ASSERT_EQ(0, scanner_->stop());
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    auto found = rows(L"fail");
    EXPECT_EQ(1u, found.size()) << "nothing written for a folder that could not be listed";
    // The scripted 500 replies must not outlast this test.
    cloud().clearScripts();
}

}  // namespace
