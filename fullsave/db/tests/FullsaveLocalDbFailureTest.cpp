// Upload states and failures of the local database: the failure list, retries, exclusions and
// the flag-and-sweep of a rescan.
#include <gtest/gtest.h>

#include <list>
#include <map>
#include <string>

#include "fullsave/db/tests/FullsaveDbTestSupport.h"
#include "fullsave/engine/FullsaveTaskState.h"

using namespace fullsavetest;

namespace {

// Seeds rows in chosen states, runs one of the bulk state changes on db_, and checks the rows that
// moved and those that had to stay. A state is a sum of op_type bits: 1 excluded, 2 not yet seen
// by a rescan, 4 under upload, 8 and 16 waiting work, 128 a selection. A nonzero error_code marks
// a failure, except that -9412 is kept out of the failure list and count. Rows edited through the
// probe bypass the upload count that db_ carries, so initUploadingCnt has to run before that count
// is compared.
class Failures : public LocalDbTest {
protected:
    // A fatal assertion in a void helper ends only the helper, so after a failed insert the test
    // body goes on with fewer rows.
    void add(std::initializer_list<FullsaveLocalNode> rows) {
        for (const FullsaveLocalNode& n : rows) ASSERT_EQ(0, db_->addRootNode(n));
    }
    // Passing false asks for no recount, so a change that fails to adjust the carried figure shows
    // up here.
    int64_t failedCount() {
        FullsaveTaskState state;
        EXPECT_EQ(0, db_->getTotalInfo(state, false));
        return state.failed_cnt;
    }
};

// File rows hold a bare name, so the full path comes from the parent's row: f.txt under 10 becomes
// C:\d\f.txt. The parent 99 has no row, and its file is listed by name instead of being dropped.
// Row 14 is left out for its excluded bit (9 = 8 + 1), row 13 for its code.
TEST_F(Failures, FailureListCarriesFullPathsAndLeavesOutSkippedAndExcludedRows) {
    add({node(5, 0, 0, L"C:", 0, 0, 0), node(10, 5, 0, L"C:\\d", 0, 0, 16, -1, -9403),
         node(11, 10, 1, L"f.txt", 0, 3, 8, -1, -1019), node(12, 99, 1, L"orphan.txt", 0, 4, 8, -1, 2),
         node(13, 10, 1, L"skip.txt", 0, 5, 8, -1, -9412), node(14, 10, 1, L"ignored.txt", 0, 6, 9, -1, -1),
         node(15, 10, 1, L"fine.txt", 0, 7, 8, -1, 0)});
    // This entry must stay at the front, since getFailedNodes appends to the list. The limit -1
    // means no limit.
    std::list<FullsaveLocalNode> nodes{node(1, 1, 1, L"kept")};
    ASSERT_EQ(0, db_->getFailedNodes(nodes, 0, -1));
    std::vector<std::wstring> paths;
    for (const FullsaveLocalNode& n : nodes) paths.push_back(n.path);
    EXPECT_EQ(paths, (std::vector<std::wstring>{L"kept", L"C:\\d", L"C:\\d\\f.txt", L"orphan.txt"}));
    EXPECT_EQ(nodes.back().error_code, 2);
    EXPECT_EQ(nodes.back().size, 4);
    EXPECT_EQ(nodes.back().mtime, 0);
    EXPECT_EQ(nodes.back().remote_id, -1);
}

// Offsets 0, 20 and 40 give pages of 20, 20 and 5 rows in insertion order; the short page ends the
// loop.
TEST_F(Failures, FailureListPages) {
    add({node(5, 0, 0, L"C:", 0, 0, 0)});
    for (int i = 0; i < 45; ++i) add({node(100 + i, 5, 0, L"C:\\f" + std::to_wstring(i), 0, 0, 16, -1, -1)});
    std::vector<int64_t> seen;
    for (int offset = 0;; offset += 20) {
        std::list<FullsaveLocalNode> page;
        ASSERT_EQ(0, db_->getFailedNodes(page, offset, 20));
        for (const FullsaveLocalNode& n : page) seen.push_back(n.local_id);
        if (page.size() < 20) break;
    }
    ASSERT_EQ(seen.size(), 45u);
    for (int i = 0; i < 45; ++i) EXPECT_EQ(seen[i], 100 + i);
    std::list<FullsaveLocalNode> tail;
    ASSERT_EQ(0, db_->getFailedNodes(tail, 40, 10));
    EXPECT_EQ(tail.size(), 5u);
}

// The code reaches the rows below folder 10 at any depth, while the folder keeps its own 7.
// Because of the cycle, the walk 30, 31, 30 would not end unless visited ids are skipped; both
// rows of id 30 still get the code.
TEST_F(Failures, ParentErrorSpreadsBelowTheFolderOnly) {
    add({node(5, 0, 0, L"C:"), node(10, 5, 0, L"C:\\d", 0, 0, 16, -1, 7), node(11, 10, 0, L"C:\\d\\s"),
         node(12, 11, 1, L"f"), node(13, 10, 1, L"g"), node(20, 5, 0, L"C:\\other"), node(21, 20, 1, L"h"),
         // A cycle below the folder: 30 holds 31 and 31 holds 30.
         node(30, 11, 0, L"C:\\d\\s\\c"), node(31, 30, 0, L"C:\\d\\s\\c\\c2"),
         node(30, 31, 0, L"C:\\again")});
    ASSERT_EQ(0, db_->updateParentError(10, -9412));
    EXPECT_EQ(table("local_id, error_code"), (Rows{{"5", "0"},
                                                   {"10", "7"},
                                                   {"11", "-9412"},
                                                   {"12", "-9412"},
                                                   {"13", "-9412"},
                                                   {"20", "0"},
                                                   {"21", "0"},
                                                   {"30", "-9412"},
                                                   {"31", "-9412"},
                                                   {"30", "-9412"}}));
    const auto before = table();
    ASSERT_EQ(0, db_->updateParentError(21, -1));  // a file: nothing below it
    EXPECT_EQ(table(), before);
    expectFiguresMatchSql();
}

// A row takes the code if it has waiting work, none of the bits 1, 2 and 4, and no error yet. Rows
// 11 (8 + 4), 12 (8 + 1) and 13 (8 + 2) are passed over, and 15 keeps its earlier 3.
TEST_F(Failures, AllFailedTouchesOnlyLiveWaitingRows) {
    add({node(10, 5, 1, L"wait", 0, 0, 8), node(11, 5, 1, L"up", 0, 0, 12), node(12, 5, 1, L"ex", 0, 0, 9),
         node(13, 5, 1, L"unseen", 0, 0, 10), node(14, 5, 1, L"done", 0, 0, 0),
         node(15, 5, 1, L"err", 0, 0, 8, -1, 3), node(16, 5, 0, L"C:\\sel", 0, 0, 128)});
    ASSERT_EQ(0, db_->updateAllFailed(-1019));
    EXPECT_EQ(table("local_id, error_code"), (Rows{{"10", "-1019"},
                                                   {"11", "0"},
                                                   {"12", "0"},
                                                   {"13", "0"},
                                                   {"14", "0"},
                                                   {"15", "3"},
                                                   {"16", "-1019"}}));
    expectFiguresMatchSql();
}

// Errors are cleared only where work is waiting, so row 12 with op_type 0 keeps its 5. With
// requeue set, row 10 also trades bit 8 for bit 4; row 11, failed with -9412, and folder 13 just
// wait again.
TEST_F(Failures, ResumingErrorsRequeuesFailedWaitingRows) {
    add({node(10, 5, 1, L"a", 0, 0, 8, -1, -1), node(11, 5, 1, L"b", 0, 0, 8, -1, -9412),
         node(12, 5, 1, L"c", 0, 0, 0, -1, 5), node(13, 5, 1, L"d", 0, 0, 16, -1, 5)});
    Rows expectedWithout{{"10", "8", "0"}, {"11", "8", "0"}, {"12", "0", "5"}, {"13", "16", "0"}};
    Rows expectedWith{{"10", "4", "0"}, {"11", "8", "0"}, {"12", "0", "5"}, {"13", "16", "0"}};
    for (bool requeue : {false, true}) {
        probe().exec("UPDATE tb_LocalInfo SET op_type=8, error_code=-1 WHERE local_id=10");
        probe().exec("UPDATE tb_LocalInfo SET op_type=8, error_code=-9412 WHERE local_id=11");
        probe().exec("UPDATE tb_LocalInfo SET error_code=5 WHERE local_id=13");
        ASSERT_EQ(0, db_->initUploadingCnt());
        ASSERT_EQ(0, db_->resumeError(requeue));
        EXPECT_EQ(table("local_id, op_type, error_code"), requeue ? expectedWith : expectedWithout);
        // A requeued row is under upload again; the count is taken afresh.
        EXPECT_EQ(db_->getUploadingCnt(), requeue ? 1 : 0);
        expectFiguresMatchSql();
    }
}

// The trigger refuses only row 13, so row 10 may already be changed by then. ABORT undoes just the
// failing statement; for row 10 to keep its old state, the whole retry has to be rolled back.
TEST_F(Failures, FailedRetryLeavesEveryRow) {
    add({node(10, 5, 1, L"a", 0, 0, 8, -1, -1), node(13, 5, 0, L"C:\\d", 0, 0, 16, -1, 5)});
    probe().exec(
        "CREATE TRIGGER refuse BEFORE UPDATE ON tb_LocalInfo WHEN OLD.op_type=16 AND NEW.error_code=0 BEGIN "
        "SELECT "
        "RAISE(ABORT, 'refused'); END");
    const Rows before = table("local_id, op_type, error_code");
    EXPECT_EQ(db_->resumeError(true), -9300);
    EXPECT_EQ(table("local_id, op_type, error_code"), before);
    expectFiguresMatchSql();
}

TEST_F(Failures, MissingFileErrorsAreRetried) {
    add({node(10, 5, 1, L"a", 0, 0, 8, -1, 2), node(11, 5, 1, L"b", 0, 0, 8, -1, 3),
         node(12, 5, 1, L"c", 0, 0, 8, -1, 4)});
    EXPECT_EQ(failedCount(), 3);
    ASSERT_EQ(0, db_->reUploadErrorPath());
    EXPECT_EQ(table("local_id, error_code"), (Rows{{"10", "0"}, {"11", "0"}, {"12", "4"}}));
    expectFiguresMatchSql();
}

// A key covers its own path and what follows it after a backslash, so C:\data takes in C:\data\sub
// but not C:\database. The characters %, _ and ' count literally. Files take bit 1 from their
// parent's row: file 14 starts excluded and loses the bit because folder 12 is included.
TEST_F(Failures, ExclusionFollowsThePathsAndFilesFollowTheirFolders) {
    add({node(5, 0, 0, L"C:"), node(10, 5, 0, L"C:\\data"), node(11, 10, 0, L"C:\\data\\sub"),
         node(12, 5, 0, L"C:\\database"), node(13, 11, 1, L"f"), node(14, 12, 1, L"g", 0, 0, 1),
         node(15, 5, 0, L"C:\\100%"), node(16, 5, 0, L"C:\\100x"), node(17, 5, 0, L"C:\\a_b"),
         node(18, 5, 0, L"C:\\axb"), node(19, 5, 0, L"C:\\it's"), node(20, 19, 1, L"h")});
    ASSERT_EQ(0, db_->updateStatus({{L"C:\\data", 1}, {L"C:\\100%", 1}, {L"C:\\a_b", 1}, {L"C:\\it's", 1}}));
    EXPECT_EQ(probe().column("SELECT local_id FROM tb_LocalInfo WHERE (op_type&1)=1 ORDER BY rowid"),
              (std::vector<std::string>{"10", "11", "13", "15", "17", "19", "20"}));
    // Re-including the folder includes its file again, even one whose failure had been ignored.
    ASSERT_EQ(0, db_->ignoreError(14));
    // The values 0 and 2 both leave the folder without bit 1. The sub-folder is included again
    // although its parent C:\data stays excluded.
    ASSERT_EQ(0, db_->updateStatus({{L"C:\\data\\sub", 0}, {L"C:\\it's", 2}}));
    EXPECT_EQ(probe().column("SELECT local_id FROM tb_LocalInfo WHERE (op_type&1)=1 ORDER BY rowid"),
              (std::vector<std::string>{"10", "15", "17"}));
    // An empty map still gives every file its folder's state.
    probe().exec("UPDATE tb_LocalInfo SET op_type=1 WHERE local_id=13");
    probe().exec("UPDATE tb_LocalInfo SET op_type=0 WHERE local_id=20");
    probe().exec("UPDATE tb_LocalInfo SET op_type=1 WHERE local_id=19");
    ASSERT_EQ(0, db_->updateStatus({}));
    EXPECT_EQ(probe().column("SELECT local_id FROM tb_LocalInfo WHERE (op_type&1)=1 ORDER BY rowid"),
              (std::vector<std::string>{"10", "15", "17", "19", "20"}));
    expectFiguresMatchSql();
}

// Excluded rows are reported if they are under upload (11) or failed (12). Row 11 goes from 5 to
// 9, trading bit 4 for bit 8, so the work is still waiting should the file be included again.
TEST_F(Failures, ExcludedUploadsAreWithdrawnWithTheirFullPaths) {
    add({node(5, 0, 0, L"C:"), node(10, 5, 0, L"C:\\d", 0, 0, 1), node(11, 10, 1, L"up.txt", 0, 0, 5),
         node(12, 10, 1, L"failed.txt", 0, 0, 9, -1, -1), node(13, 10, 1, L"fine.txt", 0, 0, 9),
         node(14, 5, 1, L"live.txt", 0, 0, 4)});
    ASSERT_EQ(0, db_->initUploadingCnt());
    EXPECT_EQ(db_->getUploadingCnt(), 2);
    std::list<std::wstring> paths;
    ASSERT_EQ(0, db_->getFilterUploading(paths));
    EXPECT_EQ(paths, (std::list<std::wstring>{L"C:\\d\\up.txt", L"C:\\d\\failed.txt"}));
    EXPECT_EQ(table("local_id, op_type"),
              (Rows{{"5", "0"}, {"10", "1"}, {"11", "9"}, {"12", "9"}, {"13", "9"}, {"14", "4"}}));
    EXPECT_EQ(db_->getUploadingCnt(), 1);
}

TEST_F(Failures, RescanFlagsAndSweeps) {
    add({node(5, 0, 0, L"C:"), node(10, 5, 0, L"C:\\d"), node(11, 10, 1, L"seen"), node(12, 10, 1, L"gone"),
         node(13, 10, 1, L"excluded", 0, 0, 1)});
    // Only bit 2 changes, so the excluded row goes from 1 to 3 and back to 1.
    ASSERT_EQ(0, db_->markExist(true));
    EXPECT_EQ(table("local_id, op_type"),
              (Rows{{"5", "0"}, {"10", "2"}, {"11", "2"}, {"12", "2"}, {"13", "3"}}));
    ASSERT_EQ(0, db_->markExist(false));
    EXPECT_EQ(table("local_id, op_type"),
              (Rows{{"5", "0"}, {"10", "0"}, {"11", "0"}, {"12", "0"}, {"13", "1"}}));
    ASSERT_EQ(0, db_->markExist(true));
    std::list<FullsaveLocalNode> batch{node(10, 5, 0, L"C:\\d"), node(11, 10, 1, L"seen")};
    // The batch clears the flag on the rows it names, which leaves 12 as the one row with bit 2
    // alone. A sweep before the batch would also delete 10 and 11.
    ASSERT_EQ(0, db_->addNodes(batch, {}));
    ASSERT_EQ(0, db_->deleteMarkNodes());
    // The root and the excluded row stay.
    EXPECT_EQ(table("local_id, op_type"), (Rows{{"5", "0"}, {"10", "0"}, {"11", "0"}, {"13", "3"}}));
    expectFiguresMatchSql();
}

// Only row 10 is counted: 11 has the skip code, 12 no error, and 13 is unseen (8 + 2). Ignoring an
// uncounted row, or the id 999 that has no row, succeeds without lowering the count. Ignoring 10
// clears its error, so the second call has nothing left to subtract.
TEST_F(Failures, IgnoringLowersTheFailedCountOnlyForCountedFailures) {
    add({node(10, 5, 1, L"failed", 0, 3, 8, -1, -1019), node(11, 5, 1, L"skipped", 0, 4, 8, -1, -9412),
         node(12, 5, 1, L"fine", 0, 5, 8), node(13, 5, 1, L"unseen", 0, 6, 10, -1, -1)});
    EXPECT_EQ(failedCount(), 1);
    for (int64_t id : {11, 12, 13, 999}) {
        ASSERT_EQ(0, db_->ignoreError(id));
        EXPECT_EQ(failedCount(), 1) << id;
        expectFiguresMatchSql();
    }
    ASSERT_EQ(0, db_->ignoreError(10));
    EXPECT_EQ(failedCount(), 0);
    ASSERT_EQ(0, db_->ignoreError(10));  // a second time: no longer counted
    EXPECT_EQ(failedCount(), 0);
    EXPECT_EQ(probe().rows("SELECT op_type, error_code FROM tb_LocalInfo WHERE local_id=10"),
              (Rows{{"9", "0"}}));
    expectFiguresMatchSql();
}

}  // namespace
