// Opening and schema of the local database, the replace-or-keep rule of a rescan, the totals.
#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fullsave/db/FullsaveLocalDbImpl.h"
#include "fullsave/db/tests/FullsaveDbTestSupport.h"
#include "fullsave/engine/FullsaveTaskState.h"
#include "tools/testkit/TempDrives.h"

using namespace fullsavetest;

namespace {

// Pins down what a database file contains after opening, what survives closing and reopening, how
// a file that cannot be opened is reported, and how a rescan treats rows already stored. The
// rescan tests share one order: store a row, flag it with markExist, then hand the scanned node to
// addNodes and see whether the old row was kept or replaced. The figures are checked both as
// carried along and after a recount. The statements listed here are compared as literal text and
// in creation order, so a changed space or a reordered index fails the schema tests.
const std::vector<std::vector<std::string>> kSchema = {
    {"table", "tb_LocalInfo",
     "CREATE TABLE tb_LocalInfo (local_id INTEGER NOT NULL,local_parent INTEGER NOT NULL,size INTEGER NOT "
     "NULL,type INTEGER NOT NULL,path VARCHAR NOT NULL,mtime INTEGER NOT NULL,op_type INTEGER NOT "
     "NULL,remote_id INTEGER DEFAULT -1,error_code INTEGER DEFAULT 0)"},
    {"index", "tb_local_idx1", "CREATE INDEX tb_local_idx1 ON tb_LocalInfo(local_id)"},
    {"index", "tb_local_idx2", "CREATE INDEX tb_local_idx2 ON tb_LocalInfo(local_parent)"},
    {"index", "tb_local_idx3", "CREATE INDEX tb_local_idx3 ON tb_LocalInfo(remote_id)"},
    {"index", "tb_local_idx4", "CREATE INDEX tb_local_idx4 ON tb_LocalInfo(path)"},
    {"table", "tb_ScanningInfo", "CREATE TABLE tb_ScanningInfo (local_id INTEGER NOT NULL)"},
    {"table", "tb_PstUploadInfo",
     "CREATE TABLE tb_PstUploadInfo (local_id INTEGER PRIMARY KEY NOT NULL, upload_time INTEGER NOT NULL)"},
    {"index", "tb_upload_idx1", "CREATE INDEX tb_upload_idx1 ON tb_PstUploadInfo(local_id)"},
    {"table", "tb_IncInfo",
     "CREATE TABLE tb_IncInfo (cnt INTEGER NOT NULL,size INTEGER NOT NULL,status INTEGER NOT NULL)"},
    {"table", "tb_CheckExistInfo", "CREATE TABLE tb_CheckExistInfo (path VARCHAR NOT NULL)"},
};

// SQLite stores no SQL text for indexes it makes by itself, so the filter leaves those out.
// Ordering by rowid gives the order of creation.
const char kSchemaQuery[] = "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid";

TEST_F(LocalDbTest, FreshFileHoldsExactlyTheTablesIndexesAndFirstRow) {
    EXPECT_EQ(probe().rows(kSchemaQuery), kSchema);
    EXPECT_EQ(probe().rows("SELECT cnt, size, status FROM tb_IncInfo"),
              (std::vector<std::vector<std::string>>{{"0", "0", "0"}}));
    EXPECT_EQ(db_->getScanStatus(), 0);
}

TEST_F(LocalDbTest, ExistingTablesAreUsedUnchangedAndMissingOnesAdded) {
    ASSERT_EQ(0, db_->addNode(node(7, 5, 1, L"a.txt", 1, 10, 8)));
    ASSERT_EQ(0, db_->addCheckPath({L"C:\\x"}));
    ASSERT_EQ(0, db_->updateScanStatus(2));
    db_.reset();
    // This table is the last one in kSchema, so creating it anew puts it at the end again and the
    // order still matches. The path stored above goes with it.
    probe().exec("DROP TABLE tb_CheckExistInfo");
    open();
    EXPECT_EQ(probe().rows(kSchemaQuery), kSchema);
    EXPECT_EQ(probe().scalar("SELECT COUNT(1) FROM tb_LocalInfo"), 1);
    // Still one row: reopening must not insert the starting row a second time, nor reset the
    // status 2 kept in the file.
    EXPECT_EQ(probe().scalar("SELECT COUNT(1) FROM tb_IncInfo"), 1);
    EXPECT_EQ(db_->getScanStatus(), 2);
    std::list<std::wstring> paths;
    ASSERT_EQ(0, db_->getCheckPath(paths));
    EXPECT_TRUE(paths.empty());
}

TEST_F(LocalDbTest, JobFiguresSurviveAReopen) {
    ASSERT_EQ(0, db_->addNode(node(7, 5, 1, L"a.txt", 1, 10, 8)));
    ASSERT_EQ(0, db_->addNode(node(8, 5, 1, L"b.txt", 1, 20, 8)));
    db_.reset();  // the destructor keeps the job figures in tb_IncInfo
    EXPECT_EQ(probe().rows("SELECT cnt, size FROM tb_IncInfo"),
              (std::vector<std::vector<std::string>>{{"2", "30"}}));
    open();
    FullsaveTaskState state;
    ASSERT_EQ(0, db_->getTotalInfo(state, false));
    EXPECT_EQ(state.cur_cnt, 2);
    EXPECT_EQ(state.cur_size, 30);
}

TEST_F(LocalDbTest, TracesNameTheVolume) {
    testkit::TempDrives drives("C,D");
    struct Case {
        std::wstring file;
        std::string module;
    };
    // The two characters five before the end; a path of five characters or fewer has none.
    const std::vector<Case> cases = {
        {L"D:\\local_C.db", "[FullsaveLocalDb_C]"},
        {L"D:\\local_E.db", "[FullsaveLocalDb_E]"},
        {L"D:\\ab", "[FullsaveLocalDb]"},
    };
    for (const Case& c : cases) {
        // Each case gets its own capture, so a line from an earlier volume cannot satisfy the
        // search. It is declared before the database and therefore outlives it.
        LogCapture log;
        FullsaveLocalDbImpl db(c.file, 10080);
        std::list<FullsaveLocalNode> none;
        // Even an empty batch writes a trace line, which is enough to read the module name from.
        ASSERT_EQ(0, db.addNodes(none, {}));
        EXPECT_NE(log.text().find(c.module + " [  TRACE]"), std::string::npos) << log.text();
        EXPECT_NE(log.text().find("replaceNodes. size:0"), std::string::npos);
    }
}

// The constructor does not report the failure; each call does, with -9300, as opposed to -9301 for
// a row that is not there. Calls that return a value directly have no room for a code and fall
// back to fixed answers: an empty path, remote id -1, status 0, filtered, and not skipped.
TEST_F(LocalDbTest, FileThatCannotBeOpenedFailsEveryOperation) {
    LogCapture log;
    FullsaveLocalDbImpl db(folder_.file(L"missing\\local_C.db"), 10080);
    FullsaveLocalNode out;
    std::set<int64_t> listing, sub;
    std::map<int64_t, FullsaveExistFile> files{{1, FullsaveExistFile()}};
    std::map<int64_t, FullsaveExistFolder> folders{{1, FullsaveExistFolder()}};
    EXPECT_EQ(db.addNode(node(1, 0, 0, L"C:")), -9300);
    EXPECT_EQ(db.getNodeById(1, out), -9300);
    EXPECT_EQ(db.getNextNode(out), -9300);
    EXPECT_EQ(db.getBrokenPoint(listing, sub), -9300);
    EXPECT_EQ(db.getExistNodes(files, folders), -9300);
    // The entries put in beforehand are gone: the maps are emptied even when the query fails.
    EXPECT_TRUE(files.empty() && folders.empty());
    EXPECT_EQ(db.getPathByIdNew(1), L"");
    EXPECT_EQ(db.getRemoteIdById(1), -1);
    EXPECT_TRUE(db.isFilter(1));
    EXPECT_FALSE(db.isNeedSkip(1));
    EXPECT_EQ(db.getScanStatus(), 0);
    EXPECT_EQ(db.getProgress(L"C:\\x"), L"");
    FullsaveTaskState state;
    EXPECT_EQ(db.getTotalInfo(state, false), -9300);
    EXPECT_NE(log.text().find("SQLite DML ErrorCode:"), std::string::npos);
    EXPECT_NE(log.text().find("[FullsaveLocalDbImpl::getNodeById,"), std::string::npos);
}

// ---- the replace-or-keep rule of a rescan (addNodes over rows flagged by markExist) ----

struct RescanCase {
    // Becomes the test's name and also steers it: a name containing "Mail" makes the test record
    // an upload time for the row first.
    const char* name;
    FullsaveLocalNode stored;   // written with its remote id, then flagged as unseen
    FullsaveLocalNode scanned;  // handed to addNodes
    bool replaced;              // a new row took the place of the stored one
    int opType;                 // the op type stored afterwards
    int64_t mtime;              // the mtime stored afterwards
};

class RescanRule : public LocalDbTest, public ::testing::WithParamInterface<RescanCase> {};

TEST_P(RescanRule, StoresWhatTheScanFound) {
    const RescanCase& c = GetParam();
    ASSERT_EQ(0, db_->addRootNode(node(5, 0, 0, L"C:", 0, 0, 0, 1)));
    ASSERT_EQ(0, db_->addRootNode(c.stored));
    if (std::string(c.name).find("Mail") != std::string::npos) {
        ASSERT_EQ(0, db_->updatePstTime(c.scanned.local_id));
    }
    ASSERT_EQ(0, db_->markExist(true));
    // The stored row is the last in the table, and SQLite gives a new row the largest rowid plus
    // one. A changed rowid therefore shows a replacement only as long as the new row is inserted
    // before the old one is deleted; the other order would hand out the same number again.
    const int64_t oldRowid =
        probe().scalar("SELECT rowid FROM tb_LocalInfo WHERE local_id=" + std::to_string(c.stored.local_id));
    std::list<FullsaveLocalNode> batch{c.scanned};
    ASSERT_EQ(0, db_->addNodes(batch, {5}));
    const auto rows =
        probe().rows("SELECT rowid, op_type, mtime, remote_id, path, size FROM tb_LocalInfo WHERE local_id=" +
                     std::to_string(c.stored.local_id));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0] != std::to_string(oldRowid), c.replaced);
    EXPECT_EQ(rows[0][1], std::to_string(c.opType));
    // addNodes writes the resulting op type back into the caller's batch: the scanned node with 0
    // comes back as 136 when pending work (8 + 128) is kept.
    EXPECT_EQ(batch.front().op_type, c.opType & ~3);
    EXPECT_EQ(rows[0][2], std::to_string(c.mtime));
    // A replacing row keeps the server copy; a kept row keeps everything but the flag.
    EXPECT_EQ(rows[0][3], std::to_string(c.stored.remote_id));
    // A kept row also keeps its old size: with equal mtimes, a scanned 99 does not displace the
    // stored 10.
    EXPECT_EQ(rows[0][5], std::to_string(c.replaced ? c.scanned.size : c.stored.size));
    expectFiguresMatchSql();
}

// Name, parent and mtime decide; size alone does not. Without a server copy (remote id -1) any
// difference makes a new item, 16 for a folder and 8 for a file. With one, a rename gives 32, a
// move 64 and new content 8. Bits are merged, not added, so a second move stays 64. A folder's
// path changes when it moves, but only a different last part counts as a rename. A renamed mail
// archive uploaded recently keeps mtime 1 while the file has 2, so the next rescan still sees the
// content change.
INSTANTIATE_TEST_SUITE_P(
    Cases, RescanRule,
    ::testing::Values(RescanCase{"UnchangedEvenWithAnotherSize", node(10, 5, 1, L"a.txt", 100, 10, 0, 77),
                                 node(10, 5, 1, L"a.txt", 100, 99), false, 0, 100},
                      RescanCase{"UnchangedKeepsPendingWork", node(10, 5, 1, L"a.txt", 100, 10, 8 | 128, 77),
                                 node(10, 5, 1, L"a.txt", 100, 10), false, 8 | 128, 100},
                      RescanCase{"NoServerCopyFolderRenamed", node(10, 5, 0, L"C:\\old", 1, 0, 0, -1),
                                 node(10, 5, 0, L"C:\\new", 1, 0), true, 16, 1},
                      RescanCase{"NoServerCopyFileChanged", node(10, 5, 1, L"a.txt", 1, 0, 0, -1),
                                 node(10, 5, 1, L"a.txt", 2, 5), true, 8, 2},
                      RescanCase{"FileRenamed", node(10, 5, 1, L"a.txt", 1, 5, 0, 77),
                                 node(10, 5, 1, L"b.txt", 1, 5), true, 32, 1},
                      RescanCase{"FileMoved", node(10, 5, 1, L"a.txt", 1, 5, 0, 77),
                                 node(10, 6, 1, L"a.txt", 1, 5), true, 64, 1},
                      RescanCase{"FileMovedAgainKeepsOneMoveBit", node(10, 5, 1, L"a.txt", 1, 5, 64, 77),
                                 node(10, 6, 1, L"a.txt", 1, 5), true, 64, 1},
                      RescanCase{"FileContentChanged", node(10, 5, 1, L"a.txt", 1, 5, 0, 77),
                                 node(10, 5, 1, L"a.txt", 2, 6), true, 8, 2},
                      RescanCase{"UpperCaseMailArchiveIsAPlainFile", node(10, 5, 1, L"Mail.PST", 1, 5, 0, 77),
                                 node(10, 5, 1, L"Mail.PST", 2, 6), true, 8, 2},
                      RescanCase{"MailArchiveUploadedRecentlyIsKept",
                                 node(10, 5, 1, L"mail.pst", 1, 5, 0, 77), node(10, 5, 1, L"mail.pst", 2, 6),
                                 false, 0, 1},
                      RescanCase{"MailArchiveRenamedKeepsOldStamp", node(10, 5, 1, L"mail.ost", 1, 5, 0, 77),
                                 node(10, 5, 1, L"box.ost", 2, 6), true, 32, 1},
                      RescanCase{"FolderRenamed", node(10, 5, 0, L"C:\\a", 1, 0, 0, 77),
                                 node(10, 5, 0, L"C:\\b", 1, 0), true, 32, 1},
                      RescanCase{"FolderMovedSameName", node(10, 5, 0, L"C:\\x\\a", 1, 0, 0, 77),
                                 node(10, 6, 0, L"C:\\y\\a", 1, 0), true, 64, 1}),
    [](const ::testing::TestParamInfo<RescanCase>& info) { return std::string(info.param.name); });

// The new mtime would normally queue the file; the upload time recorded just before holds it back,
// and the log line is the trace of that decision.
TEST_F(LocalDbTest, SkippedMailArchiveIsLogged) {
    LogCapture log;
    ASSERT_EQ(0, db_->addRootNode(node(10, 5, 1, L"mail.nsf", 1, 5, 0, 77)));
    ASSERT_EQ(0, db_->updatePstTime(10));
    ASSERT_EQ(0, db_->markExist(true));
    std::list<FullsaveLocalNode> batch{node(10, 5, 1, L"mail.nsf", 2, 5)};
    ASSERT_EQ(0, db_->addNodes(batch, {}));
    EXPECT_NE(log.text().find("mail.nsf skip upload."), std::string::npos);
}

// The same id is stored under parents 5 and 6, so matching by id alone would clear both flags with
// the first batch. One flag must remain after it, or a sweep could no longer tell that the second
// place had not been seen. No row is added or lost.
TEST_F(LocalDbTest, FileUnderTwoParentsIsMatchedOneRowAtATime) {
    ASSERT_EQ(0, db_->addRootNode(node(10, 5, 1, L"a.txt", 1, 5, 0, 70)));
    ASSERT_EQ(0, db_->addRootNode(node(10, 6, 1, L"a.txt", 1, 5, 0, 71)));
    ASSERT_EQ(0, db_->markExist(true));
    std::list<FullsaveLocalNode> first{node(10, 5, 1, L"a.txt", 1, 5)};
    ASSERT_EQ(0, db_->addNodes(first, {}));
    EXPECT_EQ(probe().scalar("SELECT COUNT(1) FROM tb_LocalInfo WHERE local_id=10 AND (op_type&2)=2"), 1);
    std::list<FullsaveLocalNode> second{node(10, 6, 1, L"a.txt", 1, 5)};
    ASSERT_EQ(0, db_->addNodes(second, {}));
    EXPECT_EQ(probe().scalar("SELECT COUNT(1) FROM tb_LocalInfo WHERE local_id=10 AND (op_type&2)=2"), 0);
    EXPECT_EQ(probe().scalar("SELECT COUNT(1) FROM tb_LocalInfo WHERE local_id=10"), 2);
}

TEST_F(LocalDbTest, FiguresFollowTheRowsAndRecountWhenStale) {
    // A fresh object knows no figures: the first reading recounts.
    ASSERT_EQ(0, db_->addRootNode(node(5, 0, 0, L"C:", 0, 0, 16)));
    std::list<FullsaveLocalNode> batch{node(6, 5, 1, L"a", 1, 10), node(7, 5, 1, L"b", 1, 20),
                                       node(8, 5, 0, L"C:\\d", 1, 0)};
    ASSERT_EQ(0, db_->addNodes(batch, {5}));
    ASSERT_EQ(0, db_->addNode(node(9, 5, 1, L"ex", 1, 40, 1)));     // excluded: not counted
    ASSERT_EQ(0, db_->addNode(node(11, 5, 1, L"done", 1, 50, 0)));  // done: counted, not pending
    expectFiguresMatchSql();
    // Counted onward without a recount.
    std::list<FullsaveLocalNode> more{node(12, 8, 1, L"c", 1, 7)};
    ASSERT_EQ(0, db_->addNodes(more, {8}));
    expectFiguresMatchSql();
    FullsaveTaskState state;
    ASSERT_EQ(0, db_->getTotalInfo(state, true));
    // Rows 5, 6, 7, 8, 11 and 12 count, without the excluded 9, and their sizes are 10 + 20 + 50 +
    // 7 = 87. Row 11 is done, which leaves 5 pending.
    EXPECT_EQ(state.total_cnt, 6);
    EXPECT_EQ(state.total_size, 87);
    EXPECT_EQ(state.left_cnt, 5);
    EXPECT_LE(state.cur_cnt, state.total_cnt);
}

}  // namespace
