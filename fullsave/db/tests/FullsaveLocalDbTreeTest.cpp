// Tree writes of the local database.
#include <gtest/gtest.h>

#include <list>
#include <set>
#include <string>

#include "common/foundation/Utility.h"
#include "fullsave/db/tests/FullsaveDbTestSupport.h"
#include "fullsave/engine/FullsaveTaskState.h"

using namespace fullsavetest;

namespace {

// Plants a small tree whose names invite mix-ups: C:\AB starts with the text of C:\A but lies
// beside it. Folder rows hold full paths and file rows bare names, which the path tests rely on.
class TreeWrites : public LocalDbTest {
protected:
    // C: (5) holding the folder A (10) with a.txt (11) and the folder A\B (12) with b.txt (13),
    // and the folder AB (20) with c.txt (21).
    void plantTree(int fileOp = 0) {
        // The files take fileOp, by default 0 for no pending work, and the folders are idle as
        // well. Tests set other states by plain SQL afterwards.
        ASSERT_EQ(0, db_->addRootNode(node(5, 0, 0, L"C:", 0, 0, 0, 1)));
        for (const FullsaveLocalNode& n :
             {node(10, 5, 0, L"C:\\A"), node(11, 10, 1, L"a.txt", 1, 5, fileOp), node(12, 10, 0, L"C:\\A\\B"),
              node(13, 12, 1, L"b.txt", 1, 6, fileOp), node(20, 5, 0, L"C:\\AB"),
              node(21, 20, 1, L"c.txt", 1, 7, fileOp)})
            ASSERT_EQ(0, db_->addNode(n));
    }
};

TEST_F(TreeWrites, RootRowIsTheFirstScanPosition) {
    // addRootNode stores the op_type, server id and error code it is given, unlike addNode, which
    // leaves the last two at the column defaults.
    ASSERT_EQ(0, db_->addRootNode(node(5, 0, 0, L"C:", 0, 0, 16, 9, 3)));
    EXPECT_EQ(table("local_id, local_parent, type, path, op_type, remote_id, error_code"),
              (Rows{{"5", "0", "0", "C:", "16", "9", "3"}}));
    EXPECT_EQ(probe().column("SELECT local_id FROM tb_ScanningInfo"), (std::vector<std::string>{"5"}));
    // A root without an id records no position; a second root is a second row.
    ASSERT_EQ(0, db_->addRootNode(node(-1, 0, 0, L"D:")));
    ASSERT_EQ(0, db_->addRootNode(node(5, 0, 0, L"C:")));
    EXPECT_EQ(probe().scalar("SELECT COUNT(1) FROM tb_LocalInfo"), 3);
    // Two positions for three rows: the one of D:, with the id -1, was not recorded, and the
    // second root added its 5 without replacing the first.
    EXPECT_EQ(probe().column("SELECT local_id FROM tb_ScanningInfo"), (std::vector<std::string>{"5", "5"}));
}

TEST_F(TreeWrites, SingleRowsTakeTheColumnDefaults) {
    // The node brings the server id 99 and the error code 5, but only op_type is taken over; the
    // other two come out as -1 and 0.
    ASSERT_EQ(0, db_->addNode(node(7, 5, 1, L"it's 100% _[x].txt", 3, 4, 8, 99, 5)));
    EXPECT_EQ(table("local_id, path, mtime, size, op_type, remote_id, error_code"),
              (Rows{{"7", "it's 100% _[x].txt", "3", "4", "8", "-1", "0"}}));
}

TEST_F(TreeWrites, BatchStoresNewRowsAndTheListingSet) {
    ASSERT_EQ(0, db_->addRootNode(node(5, 0, 0, L"C:")));
    // The op_type 77 is there to be overwritten: addNodes sets the state of new rows by itself, 16
    // for a folder and 8 for a file.
    std::list<FullsaveLocalNode> batch{node(10, 5, 0, L"C:\\d", 1, 0, 77), node(11, 10, 1, L"f", 1, 3, 77)};
    ASSERT_EQ(0, db_->addNodes(batch, {10, 5}));
    // New rows wait: folders to be created, files to be uploaded; the caller's list says so too.
    EXPECT_EQ(table("local_id, op_type"), (Rows{{"5", "0"}, {"10", "16"}, {"11", "8"}}));
    EXPECT_EQ(batch.front().op_type, 16);
    EXPECT_EQ(batch.back().op_type, 8);
    // The listing is a set and is written in ascending order, so {10, 5} comes out as 5, 10. The
    // position that addRootNode had recorded is gone, or 5 would appear twice.
    EXPECT_EQ(probe().column("SELECT local_id FROM tb_ScanningInfo ORDER BY rowid"),
              (std::vector<std::string>{"5", "10"}));
    // An empty batch still rewrites the listing set, empty here.
    std::list<FullsaveLocalNode> none;
    ASSERT_EQ(0, db_->addNodes(none, {}));
    EXPECT_EQ(probe().scalar("SELECT COUNT(1) FROM tb_ScanningInfo"), 0);
}

TEST_F(TreeWrites, BatchTextsAreStoredAsTheyAreOnBothWays) {
    // Names that SQL quoting, LIKE patterns or the UTF-8 form could bend; each goes in once as a
    // new row and once as the row that replaces a renamed one.
    const std::vector<std::wstring> names = {L"it's", L"''", L"100%_x", L"a\\b", L"x'); DROP TABLE tb_LocalInfo; --",
                                             L"\u4e2d\u6587 \u00e9", L"%s%d"};
    ASSERT_EQ(0, db_->addRootNode(node(5, 0, 0, L"C:")));
    int64_t id = 100;
    for (const std::wstring& name : names) {
        // The row to be renamed is planted through addRootNode, because only that call stores the
        // server id 70 that has to survive.
        ASSERT_EQ(0, db_->addRootNode(node(id + 1, 5, 1, L"old", 1, 5, 0, 70)));
        ASSERT_EQ(0, db_->markExist(true));
        // The first node has an id without a row and goes in as new. The second has the id, time
        // and size of the planted row but another name, which is what makes it a rename.
        std::list<FullsaveLocalNode> batch{node(id, 5, 1, name, 1, 3), node(id + 1, 5, 1, name, 1, 5)};
        ASSERT_EQ(0, db_->addNodes(batch, {5}));
        ASSERT_EQ(0, db_->markExist(false));
        const std::string stored = wstringToUtf8(name);
        EXPECT_EQ(probe().column("SELECT path FROM tb_LocalInfo WHERE local_id IN(" + std::to_string(id) + "," +
                                 std::to_string(id + 1) + ") ORDER BY local_id"),
                  (std::vector<std::string>{stored, stored}))
            << stored;
        // The renamed row was replaced and keeps its server copy.
        EXPECT_EQ(probe().column("SELECT op_type||','||remote_id FROM tb_LocalInfo WHERE local_id=" +
                                 std::to_string(id + 1)),
                  (std::vector<std::string>{"32,70"}));
        // Each name uses up two ids, one for the new row and one for the renamed row.
        id += 2;
    }
    // One root and two rows for each of the seven names make 15. A replacement that left the old
    // row in place would give more.
    EXPECT_EQ(probe().scalar("SELECT COUNT(1) FROM tb_LocalInfo"), 1 + 2 * static_cast<int>(names.size()));
}

TEST_F(TreeWrites, FailedBatchLeavesRowsPositionAndFiguresAsTheyWere) {
    ASSERT_EQ(0, db_->addRootNode(node(5, 0, 0, L"C:")));
    std::list<FullsaveLocalNode> first{node(10, 5, 1, L"f", 1, 3)};
    ASSERT_EQ(0, db_->addNodes(first, {5}));
    FullsaveTaskState before;
    ASSERT_EQ(0, db_->getTotalInfo(before, false));
    // Only the id 666 is refused, and it comes last in the batch, so two good rows have gone
    // before it when the insertion fails.
    probe().exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON tb_LocalInfo WHEN NEW.local_id=666 BEGIN SELECT RAISE(ABORT, "
        "'refused'); END");
    std::list<FullsaveLocalNode> batch{node(11, 5, 1, L"g", 1, 4), node(12, 5, 1, L"h", 1, 5),
                                       node(666, 5, 1, L"x", 1, 6)};
    LogCapture log;
    EXPECT_EQ(db_->addNodes(batch, {11}), -9300);
    EXPECT_NE(log.text().find("[FullsaveLocalDbImpl::addNodes,"), std::string::npos);
    // Rows 11 and 12 are gone along with the refused one, and the listing below is still the 5 of
    // the first batch, not the 11 of this one.
    EXPECT_EQ(probe().column("SELECT local_id FROM tb_LocalInfo ORDER BY rowid"),
              (std::vector<std::string>{"5", "10"}));
    EXPECT_EQ(probe().column("SELECT local_id FROM tb_ScanningInfo"), (std::vector<std::string>{"5"}));
    FullsaveTaskState after;
    ASSERT_EQ(0, db_->getTotalInfo(after, false));
    // The figures are asked for without a recount, so this shows that the failed batch did not
    // leave its rows in the kept totals.
    EXPECT_EQ(after.total_cnt, before.total_cnt);
    EXPECT_EQ(after.left_size, before.left_size);
    EXPECT_EQ(after.cur_cnt, before.cur_cnt);
    // The connection is outside any transaction again.
    std::list<FullsaveLocalNode> next{node(11, 5, 1, L"g", 1, 4)};
    // SQLite refuses a BEGIN inside an open transaction, so this batch could not be written if the
    // failed one had not been rolled back.
    EXPECT_EQ(db_->addNodes(next, {}), 0);
    expectFiguresMatchSql();
}

TEST_F(TreeWrites, DeletingAFolderTakesItsSubtreeAndNamesTheUploadingFiles) {
    plantTree();
    // Row 13 lies inside the deleted folder and row 21 outside it, so of these two only b.txt may
    // be named.
    probe().exec("UPDATE tb_LocalInfo SET op_type=4 WHERE local_id IN(13, 21)");
    // The same file id under another folder goes too: rows go by id.
    ASSERT_EQ(0, db_->addNode(node(11, 20, 1, L"link.txt", 1, 5, 4)));
    std::list<int64_t> ids{10};
    // The list is not empty at the start, because deleteNodes has to add to what the caller
    // already collected.
    std::list<std::wstring> uploading{L"kept"};
    ASSERT_EQ(0, db_->deleteNodes(ids, uploading));
    // The caller's list of ids is used up by the call and can't be read for the deleted ids
    // afterwards.
    EXPECT_TRUE(ids.empty());
    // The order of the names is not part of what is checked, so they are sorted before the
    // comparison.
    uploading.sort();
    // The row link.txt lies in C:\AB, which stays, but it shares the id 11 with a.txt and goes
    // with it. The row a.txt itself was idle and is not named.
    EXPECT_EQ(uploading, (std::list<std::wstring>{L"b.txt", L"kept", L"link.txt"}));
    EXPECT_EQ(probe().column("SELECT local_id FROM tb_LocalInfo ORDER BY rowid"),
              (std::vector<std::string>{"5", "20", "21"}));
    expectFiguresMatchSql();
    std::list<int64_t> none;
    // No ids to delete is a success, not an error.
    EXPECT_EQ(0, db_->deleteNodes(none, uploading));
}

TEST_F(TreeWrites, DeletingEndsOnAFolderCycle) {
    // Ids reused by the file system: 30 lies in 31 and 31 in 30, and 31 also holds itself.
    plantTree();
    // The five rows share three ids: 30 and 31 have two rows each, one of them inside the other,
    // so a walk that did not remember the ids it had seen would never end.
    for (const FullsaveLocalNode& n :
         {node(30, 10, 0, L"C:\\A\\x"), node(31, 30, 0, L"C:\\A\\x\\y"), node(30, 31, 0, L"C:\\A\\x\\y\\x"),
          node(31, 31, 0, L"C:\\self"), node(32, 31, 1, L"f.txt")})
        ASSERT_EQ(0, db_->addNode(n));
    std::list<int64_t> ids{30};
    std::list<std::wstring> uploading;
    ASSERT_EQ(0, db_->deleteNodes(ids, uploading));
    EXPECT_EQ(probe().scalar("SELECT COUNT(1) FROM tb_LocalInfo WHERE local_id IN(30,31,32)"), 0);
    // What is left are the seven rows of plantTree, including the folder 10 in which the cycle
    // lay.
    EXPECT_EQ(probe().scalar("SELECT COUNT(1) FROM tb_LocalInfo"), 7);
}

TEST_F(TreeWrites, SelectionMarksFoldersUnderThePathsAndTheirIdleFiles) {
    plantTree();
    probe().exec("UPDATE tb_LocalInfo SET op_type=8 WHERE local_id=13");
    probe().exec("UPDATE tb_LocalInfo SET op_type=4 WHERE local_id=11");
    // The folder 12 gets the bit 128, but its file 13 is already waiting with 8 and stays as it
    // is.
    ASSERT_EQ(0, db_->setCheckNodes({L"C:\\A\\B"}));
    EXPECT_EQ(
        table("local_id, op_type"),
        (Rows{{"5", "0"}, {"10", "0"}, {"11", "4"}, {"12", "128"}, {"13", "8"}, {"20", "0"}, {"21", "0"}}));
    // C:\A covers C:\A and C:\A\B but not C:\AB; folders marked before count again.
    ASSERT_EQ(0, db_->setCheckNodes({L"C:\\A"}));
    EXPECT_EQ(
        table("local_id, op_type"),
        (Rows{{"5", "0"}, {"10", "128"}, {"11", "4"}, {"12", "128"}, {"13", "8"}, {"20", "0"}, {"21", "0"}}));
    // The kept figures must agree with the table after the selection too, since marking rows
    // changes what counts as work.
    expectFiguresMatchSql();
}

TEST_F(TreeWrites, SelectionPathsMatchAsThemselves) {
    ASSERT_EQ(0, db_->addRootNode(node(5, 0, 0, L"C:")));
    // Most names have a neighbour that they would match as a pattern: 50% with 50x, a_b with axb,
    // and [x] with x. The quote in it's would end an SQL text early.
    const std::vector<std::wstring> names = {L"C:\\50%",  L"C:\\50x", L"C:\\a_b", L"C:\\axb",
                                             L"C:\\it's", L"C:\\[x]", L"C:\\x"};
    int64_t id = 10;
    for (const std::wstring& name : names) ASSERT_EQ(0, db_->addNode(node(id++, 5, 0, name)));
    ASSERT_EQ(0, db_->setCheckNodes({L"C:\\50%", L"C:\\a_b", L"C:\\it's", L"C:\\[x]"}));
    // The folders started with op_type 0, so a selected one holds exactly 128. A neighbour in this
    // list would mean that a name was read as a pattern.
    EXPECT_EQ(probe().column("SELECT path FROM tb_LocalInfo WHERE op_type=128 ORDER BY rowid"),
              (std::vector<std::string>{"C:\\50%", "C:\\a_b", "C:\\it's", "C:\\[x]"}));
}

TEST_F(TreeWrites, SelectingAllMarksRowsWithoutPendingWork) {
    plantTree();
    // The four rows cover one state each: 4, 8 and 16 are pending work and keep a row from being
    // marked, while the filter bit 1 does not.
    probe().exec("UPDATE tb_LocalInfo SET op_type=4 WHERE local_id=11");
    probe().exec("UPDATE tb_LocalInfo SET op_type=8 WHERE local_id=13");
    probe().exec("UPDATE tb_LocalInfo SET op_type=16 WHERE local_id=20");
    probe().exec("UPDATE tb_LocalInfo SET op_type=1 WHERE local_id=21");
    expectFiguresMatchSql();
    ASSERT_EQ(0, db_->setAllCheck());
    // Row 21 gets 129, which is 128|1: the mark is added and the filter bit stays. Rows 11, 13 and
    // 20 keep their old values without the mark.
    EXPECT_EQ(table("local_id, op_type"), (Rows{{"5", "128"},
                                                {"10", "128"},
                                                {"11", "4"},
                                                {"12", "128"},
                                                {"13", "8"},
                                                {"20", "16"},
                                                {"21", "129"}}));
    // Selected rows have work to do now.
    expectFiguresMatchSql();
}

TEST_F(TreeWrites, RewritingARowChangesEveryRowOfItsId) {
    plantTree();
    // A second row with the id 11, in another folder, as a hard link to the same file would have.
    ASSERT_EQ(0, db_->addNode(node(11, 20, 1, L"a.txt", 1, 5)));
    // The server id 123 and the error code -5 are not written: both rows keep -1 and 0. The
    // op_type goes in as given, 64|2 being 66, and both rows end up in folder 12.
    ASSERT_EQ(0, db_->updateNode(node(11, 12, 1, L"moved's.txt", 9, 50, 64 | 2, 123, -5)));
    EXPECT_EQ(
        probe().rows("SELECT local_parent, path, mtime, size, op_type, type, remote_id, error_code FROM "
                     "tb_LocalInfo WHERE local_id=11"),
        (Rows{{"12", "moved's.txt", "9", "50", "66", "1", "-1", "0"},
              {"12", "moved's.txt", "9", "50", "66", "1", "-1", "0"}}));
    // A rewritten flagged row counts as one row left, once, while nothing else is pending (the
    // rewritten rows still carry the flag, so they are not live).
    FullsaveTaskState state;
    ASSERT_EQ(0, db_->getTotalInfo(state, false));
    EXPECT_EQ(state.left_cnt, 1);
    // With true the figures are counted from the table, where both rows carry the flag 2 and are
    // left out, so the 1 kept from the rewrite falls to 0.
    ASSERT_EQ(0, db_->getTotalInfo(state, true));
    EXPECT_EQ(state.left_cnt, 0);
    // No row of the id: nothing changes.
    ASSERT_EQ(0, db_->updateNode(node(999, 5, 1, L"none")));
    // updateNode does not insert: an id without a row stays without one.
    EXPECT_EQ(probe().scalar("SELECT COUNT(1) FROM tb_LocalInfo WHERE local_id=999"), 0);
}

TEST_F(TreeWrites, AnIncrementalReadIsStoredWholeOrNotAtAll) {
    plantTree();
    // Kept as the picture to which the table must return after the refused write.
    const Rows planted = table("local_id, local_parent, path, mtime, size, op_type");
    FullsaveTaskState before;
    ASSERT_EQ(0, db_->getTotalInfo(before, false));
    // A rewrite the table refuses takes the whole read with it, also the rows before it.
    probe().exec(
        "CREATE TRIGGER refuse BEFORE UPDATE ON tb_LocalInfo WHEN NEW.local_id=21 BEGIN SELECT RAISE(ABORT, "
        "'refused'); END");
    const std::list<FullsaveLocalNode> added{node(30, 10, 1, L"new.txt", 4, 9, 8), node(31, 5, 0, L"C:\\N", 0, 0, 16)};
    // The refused row 21 comes second, after the acceptable change of row 11, so the rollback has
    // something to undo. The added rows 30 and 31 must not stay either.
    const std::list<FullsaveLocalNode> changed{node(11, 12, 1, L"a2.txt", 7, 70, 8 | 64),
                                               node(21, 20, 1, L"c.txt", 8, 80, 8)};
    LogCapture log;
    EXPECT_EQ(-9300, db_->writeIncNodes(added, changed));
    EXPECT_NE(log.text().find("[FullsaveLocalDbImpl::writeIncNodes,"), std::string::npos);
    EXPECT_EQ(table("local_id, local_parent, path, mtime, size, op_type"), planted);
    FullsaveTaskState after;
    ASSERT_EQ(0, db_->getTotalInfo(after, false));
    // The totals must not show the refused rows either: the two added ones would raise total_cnt
    // by 2.
    EXPECT_EQ(after.total_cnt, before.total_cnt);
    EXPECT_EQ(after.left_cnt, before.left_cnt);

    // Accepted, the rows are those addNode and updateNode would have left; a change of an id
    // without a row writes nothing.
    probe().exec("DROP TRIGGER refuse");
    const std::list<FullsaveLocalNode> withStranger{node(11, 12, 1, L"a2.txt", 7, 70, 8 | 64),
                                                    node(21, 20, 1, L"c.txt", 8, 80, 8),
                                                    node(999, 5, 1, L"none", 1, 1, 8)};
    // The same read as before, with a change of the unknown id 999 at its end, which must neither
    // fail the call nor add a row.
    ASSERT_EQ(0, db_->writeIncNodes(added, withStranger));
    // The changed rows keep their places in the table and the added ones follow. Row 11 shows 72,
    // which is 8|64, so the op_type is stored as given.
    EXPECT_EQ(table("local_id, local_parent, path, mtime, size, op_type"),
              (Rows{{"5", "0", "C:", "0", "0", "0"},
                    {"10", "5", "C:\\A", "0", "0", "0"},
                    {"11", "12", "a2.txt", "7", "70", "72"},
                    {"12", "10", "C:\\A\\B", "0", "0", "0"},
                    {"13", "12", "b.txt", "1", "6", "0"},
                    {"20", "5", "C:\\AB", "0", "0", "0"},
                    {"21", "20", "c.txt", "8", "80", "8"},
                    {"30", "10", "new.txt", "4", "9", "8"},
                    {"31", "5", "C:\\N", "0", "0", "16"}}));
    FullsaveTaskState state;
    // The figures are counted anew first and then compared with plain SQL.
    ASSERT_EQ(0, db_->getTotalInfo(state, true));
    expectFiguresMatchSql();
    // Nothing to write is no transaction at all.
    EXPECT_EQ(0, db_->writeIncNodes({}, {}));
}

TEST_F(TreeWrites, PrefixReplacementChangesOnlyTheLeadingPath) {
    ASSERT_EQ(0, db_->addRootNode(node(5, 0, 0, L"C:")));
    // Each pair is a path before and after the change. C:\A\C:\A\A holds the prefix twice and may
    // change only at the front, while C:\AB and C:\B\A must come through untouched.
    const std::vector<std::pair<std::wstring, std::wstring>> cases = {
        {L"C:\\A", L"C:\\Z"},
        {L"C:\\A\\B", L"C:\\Z\\B"},
        {L"C:\\A\\x\\A", L"C:\\Z\\x\\A"},
        {L"C:\\A\\C:\\A\\A", L"C:\\Z\\C:\\A\\A"},
        {L"c:\\a\\y", L"C:\\Z\\y"},  // the prefix is matched as Windows does, without regard to case
        {L"C:\\AB", L"C:\\AB"},
        {L"C:\\B\\A", L"C:\\B\\A"},
    };
    int64_t id = 10;
    for (const auto& c : cases) ASSERT_EQ(0, db_->addNode(node(id++, 5, 0, c.first)));
    ASSERT_EQ(0, db_->updatePath(L"C:\\A", L"C:\\Z"));
    std::vector<std::string> expected{"C:"};
    // Copying character by character is enough here because the paths are plain ASCII.
    for (const auto& c : cases) expected.push_back(std::string(c.second.begin(), c.second.end()));
    // The rows were added in the order of the cases, so sorting by rowid lines them up with the
    // expected list, the root first.
    EXPECT_EQ(probe().column("SELECT path FROM tb_LocalInfo ORDER BY rowid"), expected);
}

TEST_F(TreeWrites, PrefixReplacementTakesPathsAsThemselves) {
    ASSERT_EQ(0, db_->addRootNode(node(5, 0, 0, L"C:")));
    for (const FullsaveLocalNode& n : {node(10, 5, 0, L"C:\\5%"), node(11, 10, 0, L"C:\\5%\\d"),
                                       node(12, 5, 0, L"C:\\5x\\d"), node(13, 5, 0, L"C:\\o'k\\d")})
        ASSERT_EQ(0, db_->addNode(n));
    // The old prefix holds a percent sign and the new one a quote; the next call has it the other
    // way round. As a pattern, C:\5% would also reach C:\5x\d, which has to stay.
    ASSERT_EQ(0, db_->updatePath(L"C:\\5%", L"C:\\it's"));
    ASSERT_EQ(0, db_->updatePath(L"C:\\o'k", L"C:\\100%"));
    EXPECT_EQ(probe().column("SELECT path FROM tb_LocalInfo ORDER BY rowid"),
              (std::vector<std::string>{"C:", "C:\\it's", "C:\\it's\\d", "C:\\5x\\d", "C:\\100%\\d"}));
}

TEST_F(TreeWrites, RepairBringsFolderPathsUnderTheirParents) {
    ASSERT_EQ(0, db_->addRootNode(node(5, 0, 0, L"C:")));
    // The folder C:\old was renamed to C:\new; its sub-folders still carry the old path.
    for (const FullsaveLocalNode& n :
         {node(10, 5, 0, L"C:\\new"), node(11, 10, 0, L"C:\\old\\s"), node(12, 11, 0, L"C:\\old\\s\\t"),
          node(13, 10, 0, L"C:\\old\\u"), node(14, 12, 1, L"f.txt"), node(20, 5, 0, L"C:\\old2")})
        ASSERT_EQ(0, db_->addNode(n));
    // The call goes on until no stale folder is found, and -9301 is its normal end here, not a
    // failure. Folder 12 fits the old path of its parent 11 at first, yet it too must end up under
    // C:\new\s.
    EXPECT_EQ(db_->updatePath(), -9301);
    // The file f.txt holds a bare name and C:\old2 lies directly under C:, so neither is stale,
    // although the latter begins with the text C:\old.
    EXPECT_EQ(probe().column("SELECT path FROM tb_LocalInfo ORDER BY rowid"),
              (std::vector<std::string>{"C:", "C:\\new", "C:\\new\\s", "C:\\new\\s\\t", "C:\\new\\u", "f.txt",
                                        "C:\\old2"}));
    // Nothing stale: one query, -9301.
    EXPECT_EQ(db_->updatePath(), -9301);
}

TEST_F(TreeWrites, RepairEndsWhenItCannotMakeProgress) {
    ASSERT_EQ(0, db_->addRootNode(node(5, 0, 0, L"C:")));
    struct Case {
        const char* name;
        std::vector<FullsaveLocalNode> rows;
    };
    const std::vector<Case> cases = {
        // A path without a backslash: its parent part is empty and matches nothing.
        {"EmptyPrefix", {node(10, 5, 0, L"C:\\p"), node(11, 10, 0, L"loose")}},
        // Two folders that name each other as parent.
        {"TwoFolderCycle", {node(20, 21, 0, L"X:\\a"), node(21, 20, 0, L"Y:\\b")}},
        // A folder that names itself.
        {"SelfParent", {node(30, 30, 0, L"Q:\\s\\t")}},
    };
    // What matters is that each call returns at all: a repair that kept finding the same stale row
    // would hang the test here.
    for (const Case& c : cases) {
        for (const FullsaveLocalNode& n : c.rows) ASSERT_EQ(0, db_->addNode(n));
        EXPECT_EQ(db_->updatePath(), -9301) << c.name;
        // The root is the only row with the parent 0, so it stays for the next case and the rows
        // of this one go.
        probe().exec("DELETE FROM tb_LocalInfo WHERE local_parent<>0");
    }
}

}  // namespace
