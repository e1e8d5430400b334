// The backup database manager: one object per volume and one task database, on the user's folder.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cloudwire/model/Configure.h"
#include "fullsave/db/FullsaveDbMgrImpl.h"
#include "fullsave/db/FullsaveLocalDb.h"
#include "fullsave/db/FullsaveTaskDb.h"
#include "fullsave/db/tests/FullsaveDbTestSupport.h"
#include "platform/fs/DriveMap.h"

using namespace fullsavetest;

namespace {

class DbMgr : public ::testing::Test {
protected:
    DbMgr() {
        configure_.UserConfigFolder = folder_.windows();
        configure_.UploadFilterPeriod = 0;
        mgr_.reset(new FullsaveDbMgrImpl(context(), configure_));
    }
    // The address of an int stands in for a user context, so it serves only as an identity to
    // compare and must not be dereferenced.
    UserContext* context() { return reinterpret_cast<UserContext*>(&contextStandIn_); }
    // An empty file counts as missing, because only the content read back is tested.
    bool exists(const std::string& name) { return !testkit::readFile(folder_.sub(name)).empty(); }

    DbFolder folder_;
    Configure configure_;
    int contextStandIn_ = 0;
    // Declared last so that it is destroyed first, while the folder its databases live in is still
    // there.
    std::unique_ptr<FullsaveDbMgrImpl> mgr_;
};

TEST_F(DbMgr, OneLocalDatabasePerDriveLetterWhateverItsCase) {
    FullsaveLocalDb* c = mgr_->getLocalDb(L"C:\\");
    EXPECT_EQ(mgr_->getLocalDb(L"C:\\Users"), c);
    EXPECT_EQ(mgr_->getLocalDb(L"c:\\"), c);
    EXPECT_NE(mgr_->getLocalDb(L"D:\\"), c);
    EXPECT_TRUE(exists("local_C.db"));
    EXPECT_TRUE(exists("local_D.db"));
    // File names are case-sensitive here, so a manager that kept the caller's lower-case letter
    // would have made a second file.
    EXPECT_FALSE(exists("local_c.db"));
    // An empty path has no drive character in the file name.
    ASSERT_NE(mgr_->getLocalDb(L""), nullptr);
    EXPECT_TRUE(exists("local_.db"));
    EXPECT_EQ(mgr_->databaseFolder(), folder_.windows() + L"\\");
    EXPECT_EQ(mgr_->userContext(), context());
}

TEST_F(DbMgr, SettingsReachTheDatabases) {
    // A filter period of 0 minutes: a mail archive is never skipped.
    FullsaveLocalDb* db = mgr_->getLocalDb(L"C:\\");
    ASSERT_EQ(0, db->updatePstTime(7));
    EXPECT_FALSE(db->isNeedSkip(7));
    configure_.UploadFilterPeriod = 10;
    // A second manager on the same folder is built after the period changes, so the test does not
    // depend on mgr_ noticing the new setting. It finds the time recorded for 7 through the first
    // one, now within 10 minutes.
    FullsaveDbMgrImpl other(context(), configure_);
    EXPECT_TRUE(other.getLocalDb(L"C:\\")->isNeedSkip(7));
}

TEST_F(DbMgr, OneTaskDatabase) {
    FullsaveTaskDb* task = mgr_->getTaskDb();
    EXPECT_EQ(mgr_->getTaskDb(), task);
    EXPECT_TRUE(exists("fullsaveTaskInfo.db"));
    FullsaveTaskInfo info;
    // No task row has been added yet, which gives a different code from the -9300 of a database
    // that could not be opened.
    EXPECT_EQ(task->getNode(info), -9301);
}

TEST_F(DbMgr, ClosingKeepsEveryVolumesJobFigures) {
    ASSERT_EQ(0, mgr_->getLocalDb(L"C:\\")->addNode(node(1, 0, 1, L"a", 0, 5, 8)));
    ASSERT_EQ(0, mgr_->getLocalDb(L"D:\\")->addNode(node(1, 0, 1, L"a", 0, 6, 8)));
    // Destroying the manager comes before the probes, since the test is about what closing leaves
    // in the files. The single node of size 5 on C: must read back as count 1, size 5.
    mgr_.reset();
    Probe c(folder_.file(L"local_C.db"));
    Probe d(folder_.file(L"local_D.db"));
    EXPECT_EQ(c.rows("SELECT cnt, size FROM tb_IncInfo"), (Rows{{"1", "5"}}));
    EXPECT_EQ(d.rows("SELECT cnt, size FROM tb_IncInfo"), (Rows{{"1", "6"}}));
}

TEST_F(DbMgr, FirstRequestsFromSeveralThreadsShareOneObject) {
    std::vector<std::thread> threads;
    std::vector<FullsaveLocalDb*> seen(8, nullptr);
    // Each thread writes only its own slot of a vector sized beforehand, so the results need no
    // lock. The index is captured by value because the loop goes on changing it. Odd and even
    // threads differ in case and path but name the same drive.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = mgr_->getLocalDb(i % 2 ? L"E:\\" : L"e:\\x"); });
    for (auto& t : threads) t.join();
    for (FullsaveLocalDb* db : seen) EXPECT_EQ(db, seen[0]);
}

TEST(FullsaveDbMgrInstanceTest, ProcessHasOneManagerBoundToTheFirstContext) {
    DbFolder folder;
    Configure configure;
    configure.UserConfigFolder = folder.windows();
    int first = 0, second = 0;
    int made = 0;
    auto make = [&](UserContext* context) {
        ++made;
        return new FullsaveDbMgrImpl(context, configure);
    };
    FullsaveDbMgr* one = FullsaveDbMgrImpl::instance(reinterpret_cast<UserContext*>(&first), make);
    // The second context is ignored and make is not run again. The count of 1 also relies on
    // nothing earlier in this process having asked for the instance.
    FullsaveDbMgr* two = FullsaveDbMgrImpl::instance(reinterpret_cast<UserContext*>(&second), make);
    EXPECT_EQ(one, two);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(static_cast<FullsaveDbMgrImpl*>(one)->userContext(), reinterpret_cast<UserContext*>(&first));
}

}  // namespace
