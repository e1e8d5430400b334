// Scan state, job progress, mail-archive upload times and check paths of the local database.
#include <gtest/gtest.h>

#include <list>
#include <string>

#include "fullsave/db/tests/FullsaveDbTestSupport.h"
#include "fullsave/engine/FullsaveTaskState.h"
#include "platform/clock/Clock.h"

using namespace fullsavetest;

namespace {

// The system time in Unix seconds, the unit of upload_time, so that tests can compare a stored
// time with it or plant one of a given age.
int64_t unixNow() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return zplat::fileTimeToUnixSeconds(now);
}

class ScanState : public LocalDbTest {};

// The two rows differ only in bit 1 of op_type: 8 for row 10, and 9, which is 8|1, for row 11. Id
// 12 has no row and gets the same answer as the filtered one.
TEST_F(ScanState, UnknownEntriesCountAsFiltered) {
    ASSERT_EQ(0, db_->addRootNode(node(10, 5, 1, L"in", 0, 0, 8)));
    ASSERT_EQ(0, db_->addRootNode(node(11, 5, 1, L"out", 0, 0, 9)));
    EXPECT_FALSE(db_->isFilter(10));
    EXPECT_TRUE(db_->isFilter(11));
    EXPECT_TRUE(db_->isFilter(12));
}

TEST_F(ScanState, MailArchiveIsSkippedForTheFilterPeriodInCalendarSeconds) {
    open(10);  // ten minutes
    // With no upload recorded for the archive yet, there is nothing to skip.
    EXPECT_FALSE(db_->isNeedSkip(10));
    ASSERT_EQ(0, db_->updatePstTime(10));
    EXPECT_TRUE(db_->isNeedSkip(10));
    const int64_t stored = probe().scalar("SELECT upload_time FROM tb_PstUploadInfo WHERE local_id=10");
    // Five seconds of slack cover the time between the write and this reading of the clock.
    EXPECT_LE(std::abs(stored - unixNow()), 5);
    // The wait clock that tests speed up does not move calendar time.
    zplat::clockAdvance(std::chrono::hours(1));
    EXPECT_TRUE(db_->isNeedSkip(10));
    struct Case {
        int64_t age;  // seconds since the stored upload
        bool skip;
    };
    // Ten minutes are 600 seconds: an age of 570 is still skipped, exactly 600 is not. Time lost
    // between the UPDATE and the query only adds to the age, so the 30 seconds to spare keep the
    // first case from tipping over.
    for (const Case& c : {Case{600 - 30, true}, Case{600, false}, Case{600 + 30, false}}) {
        probe().exec("UPDATE tb_PstUploadInfo SET upload_time=" + std::to_string(unixNow() - c.age));
        EXPECT_EQ(db_->isNeedSkip(10), c.skip) << c.age;
    }
    ASSERT_EQ(0, db_->updatePstTime(10));  // replaces the row
    EXPECT_EQ(probe().scalar("SELECT COUNT(1) FROM tb_PstUploadInfo"), 1);
}

TEST_F(ScanState, ScanStatusAndJobFigures) {
    for (const FullsaveLocalNode& n : {node(10, 5, 1, L"a", 0, 10, 8), node(11, 5, 1, L"b", 0, 20, 4, -1, -1),
                                       node(12, 5, 1, L"c", 0, 40, 9), node(13, 5, 1, L"d", 0, 80, 0)})
        ASSERT_EQ(0, db_->addRootNode(n));
    ASSERT_EQ(0, db_->initIncInfo());
    // 0 changes only the status.
    ASSERT_EQ(0, db_->updateScanStatus(0));
    EXPECT_EQ(probe().rows("SELECT cnt, size, status FROM tb_IncInfo"), (Rows{{"0", "0", "0"}}));
    // 1 recounts the job from every unfiltered row with work left, failed ones included, and keeps it.
    ASSERT_EQ(0, db_->updateScanStatus(1));
    EXPECT_EQ(db_->getScanStatus(), 1);
    // Rows 10 and 11 make up the job, with 10+20=30 as its size. Row 11 counts in spite of its
    // error -1, while row 12 is filtered and row 13 has op_type 0.
    EXPECT_EQ(probe().rows("SELECT cnt, size, status FROM tb_IncInfo"), (Rows{{"2", "30", "1"}}));
    // 2 keeps the job as it is.
    ASSERT_EQ(0, db_->addRootNode(node(14, 5, 1, L"e", 0, 100, 8)));
    ASSERT_EQ(0, db_->updateScanStatus(2));
    EXPECT_EQ(probe().rows("SELECT cnt, size, status FROM tb_IncInfo"), (Rows{{"3", "30", "2"}}));
    // A job count of 0 reads the stored figures back instead of writing zeros.
    open();
    probe().exec("UPDATE tb_IncInfo SET cnt=7, size=70");
    // This clears the stored figures, so they have to be planted once more before updateIncInfo
    // can read them back.
    ASSERT_EQ(0, db_->initIncInfo());
    EXPECT_EQ(probe().rows("SELECT cnt, size FROM tb_IncInfo"), (Rows{{"0", "0"}}));
    probe().exec("UPDATE tb_IncInfo SET cnt=7, size=70");
    ASSERT_EQ(0, db_->updateIncInfo());
    FullsaveTaskState state;
    ASSERT_EQ(0, db_->getTotalInfo(state, false));
    EXPECT_EQ(state.cur_cnt, 4);  // 7 stored, but no more than the total
    // The total is the four unfiltered rows 10, 11, 13 and 14. Their sizes add up to 210, so the
    // stored 70 stays below the total and is not cut.
    EXPECT_EQ(state.cur_size, 70);
}

TEST_F(ScanState, ResetTakesTheRecountedTotalsAsTheJob) {
    for (const FullsaveLocalNode& n :
         {node(10, 5, 1, L"a", 0, 10, 0), node(11, 5, 1, L"b", 0, 20, 8), node(12, 5, 1, L"c", 0, 40, 1)})
        ASSERT_EQ(0, db_->addRootNode(n));
    // The sizes change behind the object's back to 20, 40 and 80. Only a fresh count of the table
    // gives 60 for rows 10 and 11; the figures from before the change would give 30. Row 12 is
    // filtered and stays out.
    probe().exec("UPDATE tb_LocalInfo SET size=size*2");
    EXPECT_EQ(db_->resetTotalInfo(), 0);
    FullsaveTaskState state;
    ASSERT_EQ(0, db_->getTotalInfo(state, false));
    EXPECT_EQ(state.cur_cnt, 2);
    EXPECT_EQ(state.cur_size, 60);
    EXPECT_EQ(state.left_cnt, 1);
    EXPECT_EQ(state.left_size, 40);
}

TEST_F(ScanState, CheckPathsAreStoredAsGivenInOneTransaction) {
    // One path occurs twice on purpose: the list must come back with its duplicate and in the same
    // order.
    const std::list<std::wstring> paths = {L"C:\\it's", L"C:\\100%_[x]", L"C:\\it's", L"D:\\\u00e4\u4e2d"};
    ASSERT_EQ(0, db_->addCheckPath(paths));
    // The list starts with an entry of its own, which getCheckPath has to drop rather than add to.
    std::list<std::wstring> read{L"old"};
    ASSERT_EQ(0, db_->getCheckPath(read));
    EXPECT_EQ(read, paths);
    probe().exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON tb_CheckExistInfo WHEN NEW.path='bad' BEGIN SELECT "
        "RAISE(ABORT, "
        "'refused'); END");
    // The first path is acceptable and only the second is refused, so a call without a transaction
    // would leave C:\new behind.
    EXPECT_EQ(db_->addCheckPath({L"C:\\new", L"bad"}), -9300);
    ASSERT_EQ(0, db_->getCheckPath(read));
    EXPECT_EQ(read, paths);
    ASSERT_EQ(0, db_->deleteCheckPath());
    ASSERT_EQ(0, db_->getCheckPath(read));
    EXPECT_TRUE(read.empty());
}

TEST_F(ScanState, ProgressCountsTheSubtreeOfTheFolderOnly) {
    for (const FullsaveLocalNode& n :
         {node(5, 0, 0, L"C:"), node(10, 5, 0, L"C:\\50%"), node(11, 10, 1, L"done", 0, 0, 0),
          node(12, 10, 1, L"failed", 0, 0, 8, -1, -1), node(13, 10, 0, L"C:\\50%\\s", 0, 0, 16),
          node(14, 13, 1, L"doneFailed", 0, 0, 0, -1, 3), node(15, 13, 1, L"waiting", 0, 0, 8),
          node(20, 5, 0, L"C:\\50x"), node(21, 20, 1, L"other", 0, 0, 0), node(30, 5, 0, L"C:\\a_b"),
          node(31, 30, 1, L"x", 0, 0, 0), node(40, 5, 0, L"C:\\axb"), node(41, 40, 1, L"y", 0, 0, 0)})
        ASSERT_EQ(0, db_->addRootNode(n));
    LogCapture log;
    // The figures are done, failed and total. Files 11 and 14 have op_type 0, rows 12 and 14 carry
    // an error, so 14 counts in both. The total takes rows 11 to 15 but not the folder 10 itself.
    EXPECT_EQ(db_->getProgress(L"C:\\50%"), L"2/2/5");
    // Each group in the log is op_type, error code and number of rows; [0,3,1] is row 14.
    EXPECT_NE(log.text().find("[0,0,1][0,3,1][8,-1,1][8,0,1][16,0,1]"), std::string::npos) << log.text();
    // An underscore read as a wildcard would take in C:\axb as well and give 2/0/2.
    EXPECT_EQ(db_->getProgress(L"C:\\a_b"), L"1/0/1");
    EXPECT_EQ(db_->getProgress(L"C:\\none"), L"0/0/0");
}

TEST_F(ScanState, UploadingRowsAreCountedAfresh) {
    // The uploading bit is 4, so op_type 132, which is 128|4, counts as well as a plain 4, and 8
    // does not.
    for (const FullsaveLocalNode& n :
         {node(10, 5, 1, L"a", 0, 0, 4), node(11, 5, 1, L"b", 0, 0, 132), node(12, 5, 1, L"c", 0, 0, 8)})
        ASSERT_EQ(0, db_->addRootNode(n));
    EXPECT_EQ(db_->getUploadingCnt(), 2);  // never counted yet: counted now
    probe().exec("UPDATE tb_LocalInfo SET op_type=4");
    EXPECT_EQ(db_->getUploadingCnt(), 2);  // kept until asked to count again
    ASSERT_EQ(0, db_->initUploadingCnt());
    EXPECT_EQ(db_->getUploadingCnt(), 3);
}

}  // namespace
