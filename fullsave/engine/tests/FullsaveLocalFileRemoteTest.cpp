// Remote execution of pending rows against the test cloud, signed in: the backup's root, volume
// and plain folders, names the server's rules refuse, the folder-created notification, a renamed
// folder whose remote copy is gone, and a file whose folder has no remote copy.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "cloudwire/client/RestClient.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/NetworkMgr.h"
#include "common/session/NotifyMgr.h"
#include "common/session/UserContext.h"
#include "fullsave/db/FullsaveLocalDbImpl.h"
#include "fullsave/engine/FullsaveLocalFileImpl.h"
#include "tools/testkit/session/RecordingWindow.h"
#include "tools/testkit/session/SessionTestSupport.h"

using namespace sessiontest;

namespace {

// Runs folder creation and the backup of single rows against the test cloud with a signed-in
// session. One test calls createFolder directly and looks the result up on the server. The others
// store rows in a local database, pass one of them to backup() and read the outcome back from the
// table. A recording window registered with the session collects the notifications.
class FullsaveLocalFileRemoteTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        ASSERT_TRUE(signIn());
        ASSERT_EQ(0, first()->getConfigureMgr()->load());
        window_.reset(new RecordingWindow());
        // The window is registered before a test creates folders, since it can record only what is
        // sent after that.
        first()->getNotifyMgr()->addNotifyWnd(window_->handle());
        db_.reset(new FullsaveLocalDbImpl(L"C:\\local_C.db", 10080));
        files_.reset(new FullsaveLocalFileImpl(first()));
    }
    void TearDown() override {
        // These objects go before the session does: files_ was built on the session, and the base
        // class takes that down last.
        files_.reset();
        db_.reset();
        window_.reset();
        SessionTest::TearDown();
    }
    // The remote folder of that name under the parent, or -1.
    int64_t remoteChild(int64_t parent, const std::string& name) {
        // The client is borrowed from the session and has to be handed back. The items belong to
        // the caller, so the id is read first and they are deleted afterwards.
        RestClient* client = first()->getNetworkMgr()->getRestClient(0);
        std::list<FileItem*> items;
        client->getFileInfoByParentAndName(kAlice, parent, name, items);
        int64_t id = items.empty() ? -1 : items.front()->id;
        for (FileItem* item : items) delete item;
        first()->getNetworkMgr()->releaseRestClient(client);
        return id;
    }
    static FullsaveLocalNode folder(const std::wstring& path, int64_t id = 77, int64_t parent = 5) {
        FullsaveLocalNode n;
        n.local_id = id;
        n.local_parent = parent;
        n.type = 0;
        n.path = path;
        return n;
    }

    std::unique_ptr<RecordingWindow> window_;
    std::unique_ptr<FullsaveLocalDbImpl> db_;
    std::unique_ptr<FullsaveLocalFileImpl> files_;
};

TEST_F(FullsaveLocalFileRemoteTest, RootVolumeAndPlainFoldersAreMadeByTheirKind) {
    // A name without a drive is accepted under remote parent 0, where it becomes the backup root.
    // createFolder writes the new remote id into the node, and the next level uses it as its
    // parent.
    FullsaveLocalNode root = folder(L"MY-PC");
    ASSERT_EQ(0, files_->createFolder(0, root));
    EXPECT_GT(root.remote_id, 0);
    EXPECT_EQ(root.remote_id, remoteChild(0, "MY-PC")) << "the backup root in the user's top folder";

    FullsaveLocalNode volume = folder(L"D:\\");
    ASSERT_EQ(0, files_->createFolder(root.remote_id, volume));
    EXPECT_EQ(volume.remote_id, remoteChild(root.remote_id, "D")) << "a volume's folder is named by its letter";

    // For a path below the drive, the last part alone becomes the remote name.
    FullsaveLocalNode plain = folder(L"D:\\work");
    ASSERT_EQ(0, files_->createFolder(volume.remote_id, plain));
    EXPECT_EQ(plain.remote_id, remoteChild(volume.remote_id, "work"));

    // The same kind of name as the root's, but under another parent: it is neither a volume nor a
    // path, and is refused.
    FullsaveLocalNode nameless = folder(L"nocolon");
    EXPECT_EQ(-1000, files_->createFolder(volume.remote_id, nameless));

    // Every creation tells the windows, also one that failed.
    FullsaveLocalNode orphan = folder(L"D:\\lost");
    EXPECT_NE(0, files_->createFolder(987654, orphan));
    // Five calls were made but four messages are expected: MY-PC, D, work and the failed lost. The
    // refused name sends none.
    ASSERT_TRUE(window_->waitForCount(4));
    size_t created = 0;
    for (const auto& message : window_->received()) created += message.number == 207;
    EXPECT_EQ(4u, created);
}

TEST_F(FullsaveLocalFileRemoteTest, ARenamedFolderWhoseRemoteCopyIsGoneIsMadeAnew) {
    FullsaveLocalNode root = folder(L"PC");
    ASSERT_EQ(0, files_->createFolder(0, root));
    FullsaveLocalNode parent = folder(L"C:\\top", 60, 5);
    // The parent needs a remote copy, because the new folder is created below it.
    parent.remote_id = root.remote_id;
    ASSERT_EQ(0, db_->addNode(parent));
    ASSERT_EQ(0, db_->updateExInfo(parent));
    // Only top is made on the disk; the renamed folder exists just as a row.
    ASSERT_EQ(0, mkdir(sub("top").c_str(), 0755));
    // A folder whose remote copy no longer exists, to be checked and renamed.
    FullsaveLocalNode gone = folder(L"C:\\top\\renamed", 61, 60);
    gone.remote_id = 424242;
    // Both flags are set, so the check comes into play before the rename. With the remote copy
    // missing there is nothing to rename, and the folder is created under its new name.
    gone.op_type = FullsaveOpType::kCheck | FullsaveOpType::kRenamed;
    ASSERT_EQ(0, db_->addNode(gone));
    ASSERT_EQ(0, db_->updateExInfo(gone));
    files_->backup(db_.get(), gone);
    FullsaveLocalNode stored;
    ASSERT_EQ(0, db_->getNodeById(61, stored));
    EXPECT_EQ(0, stored.op_type) << "checked, found missing, created";
    EXPECT_EQ(0, stored.error_code);
    // The lost id 424242 must have been replaced in the row by the id of the folder now on the
    // server.
    EXPECT_EQ(stored.remote_id, remoteChild(root.remote_id, "renamed"));
}

TEST_F(FullsaveLocalFileRemoteTest, AFileWhoseFolderHasNoRemoteCopyMarksTheFolderTree) {
    // The row is added without a remote id, so there is no place on the server to put the file.
    FullsaveLocalNode parent = folder(L"C:\\nocopy", 70, 5);
    ASSERT_EQ(0, db_->addNode(parent));
    FullsaveLocalNode file;
    file.local_id = 71;
    file.local_parent = 70;
    file.type = 1;
    file.path = L"f.txt";
    file.op_type = FullsaveOpType::kUpload;
    ASSERT_EQ(0, db_->addNode(file));
    // The sibling is never passed to backup(), so its error code can come only from marking the
    // whole folder.
    FullsaveLocalNode sibling = file;
    sibling.local_id = 72;
    sibling.path = L"g.txt";
    ASSERT_EQ(0, db_->addNode(sibling));
    files_->backup(db_.get(), file);
    // The cause is put on everything below the folder, so the failure list shows one cause.
    for (int64_t id : {71, 72}) {
        FullsaveLocalNode stored;
        ASSERT_EQ(0, db_->getNodeById(id, stored));
        EXPECT_EQ(-9412, stored.error_code) << id;
    }
}

}  // namespace
