// Upload batches, their results and the progress figures of the local database.
#include <gtest/gtest.h>

#include <list>
#include <map>
#include <string>

#include "fullsave/db/tests/FullsaveDbTestSupport.h"
#include "fullsave/engine/FullsaveTaskState.h"

using namespace fullsavetest;

namespace {

// Runs the upload side of the local database against one small tree and checks what each call
// leaves behind. Files start out waiting (op_type 8), go to uploading (4) when a batch is handed
// over, and end as done (0) or waiting again with an error code. Each test drives db_ through
// these steps and reads the rows back by plain SQL through probe(). The uploading count and the
// totals are checked beside the rows, because both have to move with every result and stay put
// when a batch is rolled back.
class Uploads : public LocalDbTest {
protected:
    // C: (5) with the folder C:\d (10, remote 100) holding five waiting files of sizes 1 to 5.
    void SetUp() override {
        LocalDbTest::SetUp();
        ASSERT_EQ(0, db_->addRootNode(node(5, 0, 0, L"C:", 0, 0, 0, 1)));
        ASSERT_EQ(0, db_->addRootNode(node(10, 5, 0, L"C:\\d", 0, 0, 0, 100)));
        const wchar_t* names[] = {L"a", L"b", L"it's", L"d", L"e"};
        // Local ids run from 11 to 15 and sizes from 1 to 5, so "it's" is row 13 with size 3. The
        // quote in that name checks that names reach the SQL intact.
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(0, db_->addRootNode(node(11 + i, 10, 1, names[i], 0, i + 1, 8)));
        ASSERT_EQ(0, db_->initUploadingCnt());
    }
    // The batch calls are keyed by SQLite's rowid, which is not the local_id the tests use to name
    // a row, so it is looked up here.
    int64_t rowid(int64_t localId) {
        return probe().scalar("SELECT rowid FROM tb_LocalInfo WHERE local_id=" + std::to_string(localId));
    }
    // Passing false asks for the figures db_ holds, without a recount. EXPECT is used because
    // ASSERT macros need a function that returns void.
    FullsaveTaskState figures() {
        FullsaveTaskState state;
        EXPECT_EQ(0, db_->getTotalInfo(state, false));
        return state;
    }
};

TEST_F(Uploads, HandingOverABatchCountsEveryName) {
    std::map<std::wstring, int64_t> files;
    ASSERT_EQ(0, db_->getSubFiles(10, files));
    // The map now holds a, b, it's, d and a name that has no row, while e is left out. Rows 11 to
    // 14 turn to 4 and row 15 keeps its 8.
    files[L"vanished"] = 9;
    files.erase(L"e");
    ASSERT_EQ(0, db_->updateSubFilesOp(10, files));
    EXPECT_EQ(
        table("local_id, op_type"),
        (Rows{{"5", "0"}, {"10", "0"}, {"11", "4"}, {"12", "4"}, {"13", "4"}, {"14", "4"}, {"15", "8"}}));
    // Five names were handed over but four rows changed: the count follows the size of the map,
    // not the number of rows updated.
    EXPECT_EQ(db_->getUploadingCnt(), 5);
    expectFiguresMatchSql();
}

TEST_F(Uploads, ResultOfOneRowMovesTheFigures) {
    struct Case {
        const char* name;
        FullsaveLocalNode result;
        int uploading;  // change of the uploading count
    };
    // The cases share one database and run in order, each starting from the rows the earlier ones
    // left. StoredWhileUploading needs HandedOver before it, and DoneAfterFailure needs the error
    // stored on row 13. Local id 99 matches no row, which still returns 0 and moves nothing.
    const std::vector<Case> cases = {
        {"Done", node(11, 10, 1, L"", 0, 1, 0, 500, 0), 0},
        {"ParentMissing", node(12, 10, 1, L"", 0, 2, 8, -1, -9412), 0},
        {"Failed", node(13, 10, 1, L"", 0, 3, 8, -1, -1019), 0},
        {"HandedOver", node(14, 10, 1, L"", 0, 4, 4, -1, 0), 1},
        // Stored again after the batch that set it uploading: it was counted once already.
        {"StoredWhileUploading", node(14, 10, 1, L"", 0, 4, 4, -1, 0), 0},
        {"FailedAgain", node(13, 10, 1, L"", 0, 3, 8, -1, -1020), 0},
        {"DoneAfterFailure", node(13, 10, 1, L"", 0, 3, 0, 501, 0), 0},
        {"Missing", node(99, 10, 1, L"", 0, 3, 0, 502, 0), 0},
    };
    for (const Case& c : cases) {
        const int before = db_->getUploadingCnt();
        ASSERT_EQ(0, db_->updateExInfo(c.result));
        EXPECT_EQ(db_->getUploadingCnt() - before, c.uploading) << c.name;
        expectFiguresMatchSql();
    }
    EXPECT_EQ(probe().rows("SELECT remote_id, error_code, op_type FROM tb_LocalInfo WHERE local_id=13"),
              (Rows{{"501", "0", "0"}}));
    // Row 12 still carries -9412, which is not counted as a failure, and the success of row 13
    // cleared its error, so none remain.
    EXPECT_EQ(figures().failed_cnt, 0);
}

TEST_F(Uploads, ResumingReturnsUploadingRowsToWaiting) {
    probe().exec("UPDATE tb_LocalInfo SET op_type=4 WHERE local_id=11");
    // 132 is 128 + 4. Resuming swaps bit 4 for bit 8 and keeps 128, which gives 136.
    probe().exec("UPDATE tb_LocalInfo SET op_type=132 WHERE local_id=12");
    // The rows were changed behind the back of db_, so its uploading count has to be read again
    // before resuming lowers it.
    ASSERT_EQ(0, db_->initUploadingCnt());
    ASSERT_EQ(0, db_->resumeUpload());
    EXPECT_EQ(
        probe().column("SELECT op_type FROM tb_LocalInfo WHERE local_id IN(11,12,13) ORDER BY local_id"),
        (std::vector<std::string>{"8", "136", "8"}));
    EXPECT_EQ(db_->getUploadingCnt(), 0);
    expectFiguresMatchSql();
}

TEST_F(Uploads, RowOfAFileFoundThroughItsFoldersRemoteId) {
    std::wstring folder = L"untouched";
    int64_t localId = -7;
    // No folder has remote id 999. The result is -1 and both output arguments keep their values.
    EXPECT_EQ(db_->getRowId(999, L"a", folder, false, localId), -1);
    EXPECT_EQ(folder, L"untouched");
    EXPECT_EQ(localId, -7);
    EXPECT_EQ(db_->getRowId(100, L"it's", folder, false, localId), rowid(13));
    EXPECT_EQ(folder, L"C:\\d");
    EXPECT_EQ(localId, 13);
    EXPECT_EQ(db_->getRowId(100, L"none", folder, false, localId), -1);
    // Excluded rows count only when asked for.
    probe().exec("UPDATE tb_LocalInfo SET op_type=9 WHERE local_id=12");
    // 9 is the waiting 8 plus bit 1. With false the lookup passes over such a row, with true it
    // returns it.
    EXPECT_EQ(db_->getRowId(100, L"b", folder, false, localId), -1);
    EXPECT_EQ(db_->getRowId(100, L"b", folder, true, localId), rowid(12));
    // Duplicates of a name in one folder go; the last row stays.
    ASSERT_EQ(0, db_->addRootNode(node(21, 10, 1, L"a", 0, 1, 8)));
    // Taken before the lookup, because the lookup itself deletes the older duplicate. The row
    // added last has the highest rowid.
    const int64_t last = probe().scalar("SELECT MAX(rowid) FROM tb_LocalInfo");
    expectFiguresMatchSql();
    EXPECT_EQ(db_->getRowId(100, L"a", folder, false, localId), last);
    EXPECT_EQ(localId, 21);
    EXPECT_EQ(probe().scalar("SELECT COUNT(1) FROM tb_LocalInfo WHERE path='a'"), 1);
    // The lookup removed a waiting row of size 1, so the figures are compared again after it.
    expectFiguresMatchSql();
}

TEST_F(Uploads, BatchResultsMoveRowsAndFigures) {
    std::map<std::wstring, int64_t> files;
    ASSERT_EQ(0, db_->getSubFiles(10, files));
    ASSERT_EQ(0, db_->updateSubFilesOp(10, files));
    // 132 is 4 + 128, so the finished batch below has to clear two bits on this row and one on row
    // 11.
    probe().exec("UPDATE tb_LocalInfo SET op_type=132 WHERE local_id=15");
    EXPECT_EQ(db_->getUploadingCnt(), 5);
    // Finished: remote id set, bits 4 and 128 gone.
    ASSERT_EQ(0, db_->updateUploadInfo({{rowid(11), 501}, {rowid(15), 505}}, 6));
    EXPECT_EQ(
        probe().rows(
            "SELECT local_id, remote_id, op_type, error_code FROM tb_LocalInfo WHERE local_id IN(11,15) "
            "ORDER BY local_id"),
        (Rows{{"11", "501", "0", "0"}, {"15", "505", "0", "0"}}));
    // Two of the five uploading rows are finished, which leaves 3. The three results that follow
    // bring the count to 0.
    EXPECT_EQ(db_->getUploadingCnt(), 3);
    expectFiguresMatchSql();
    // Failed: waiting again with the error; 0 and -9412 are no failures.
    ASSERT_EQ(0, db_->updateUploadFailed({{rowid(12), 0}, {rowid(13), -9412}, {rowid(14), -1019}}, 9));
    EXPECT_EQ(
        probe().rows(
            "SELECT local_id, op_type, error_code FROM tb_LocalInfo WHERE local_id IN(12,13,14) ORDER BY "
            "local_id"),
        (Rows{{"12", "8", "0"}, {"13", "8", "-9412"}, {"14", "8", "-1019"}}));
    EXPECT_EQ(db_->getUploadingCnt(), 0);
    // The three rows now count differently: row 14 with -1019 is the one failure, row 12 with 0 is
    // left to do, and row 13 with -9412 is in neither figure.
    const FullsaveTaskState state = figures();
    EXPECT_EQ(state.failed_cnt, 1);
    EXPECT_EQ(state.left_cnt, 1);  // b, failed with 0, waits again with its size
    EXPECT_EQ(state.left_size, 2);
    expectFiguresMatchSql();
    // Empty batches change nothing.
    EXPECT_EQ(0, db_->updateUploadInfo({}, 0));
    EXPECT_EQ(0, db_->updateUploadFailed({}, 0));
}

TEST_F(Uploads, RolledBackBatchLeavesEveryFigure) {
    std::map<std::wstring, int64_t> files;
    ASSERT_EQ(0, db_->getSubFiles(10, files));
    ASSERT_EQ(0, db_->updateSubFilesOp(10, files));
    // Taken after the hand-over, so that it describes the rows while they are uploading. The
    // refused batch must bring the figures back to exactly this.
    const FullsaveTaskState before = figures();
    const int uploading = db_->getUploadingCnt();
    // The trigger refuses remote id 666, so the batch below fails on row 12 while its entry for
    // row 11 is acceptable.
    probe().exec(
        "CREATE TRIGGER refuse BEFORE UPDATE ON tb_LocalInfo WHEN NEW.remote_id=666 BEGIN SELECT "
        "RAISE(ABORT, "
        "'refused'); END");
    LogCapture log;
    EXPECT_EQ(db_->updateUploadInfo({{rowid(11), 501}, {rowid(12), 666}}, 3), -9300);
    EXPECT_NE(log.text().find("[FullsaveLocalDbImpl::updateUploadInfo,"), std::string::npos);
    // Row 11 still has no remote id: one refused row undoes the whole batch.
    EXPECT_EQ(probe().scalar("SELECT remote_id FROM tb_LocalInfo WHERE local_id=11"), -1);
    const FullsaveTaskState after = figures();
    EXPECT_EQ(after.left_cnt, before.left_cnt);
    EXPECT_EQ(after.left_size, before.left_size);
    EXPECT_EQ(after.total_cnt, before.total_cnt);
    EXPECT_EQ(db_->getUploadingCnt(), uploading);
    expectFiguresMatchSql();
}

TEST_F(Uploads, FiguresOfTheRun) {
    FullsaveTaskState state = figures();
    // Five files and the two folders C: and C:\d make 7 rows, and 1+2+3+4+5 makes 15 bytes.
    // Folders add to the total count but not to what is left.
    EXPECT_EQ(state.total_cnt, 7);
    EXPECT_EQ(state.total_size, 15);
    EXPECT_EQ(state.left_cnt, 5);
    EXPECT_EQ(state.left_size, 15);
    EXPECT_EQ(state.failed_cnt, 0);
    // The job was counted as the rows came in: 7 rows, written as root rows, which count no size.
    EXPECT_EQ(state.cur_cnt, 7);
    EXPECT_EQ(state.cur_size, 0);
    // A job larger than the total is reported at most as large as the total.
    probe().exec("DELETE FROM tb_LocalInfo WHERE local_id IN(14,15)");
    // The rows were deleted directly, so true is needed to have them counted again. Sizes 4 and 5
    // are gone, which leaves 1+2+3 = 6, and the job's count of 7 is cut to the 5 rows that exist.
    ASSERT_EQ(0, db_->getTotalInfo(state, true));
    EXPECT_EQ(state.total_cnt, 5);
    EXPECT_EQ(state.cur_cnt, 5);
    EXPECT_EQ(state.total_size, 6);
    // A record is left as it was when the recount fails.
    probe().exec("ALTER TABLE tb_LocalInfo RENAME TO moved");
    FullsaveTaskState untouched;
    untouched.total_cnt = 42;
    EXPECT_EQ(db_->getTotalInfo(untouched, true), -9300);
    EXPECT_EQ(untouched.total_cnt, 42);
}

}  // namespace
