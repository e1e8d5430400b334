// The item table of a group: set-up and removal, row writes and reads, the scheduler's and the
// scanner's queries, and the batch pre-upload grouping under virtual parents.
#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/foundation/Utility.h"
#include "common/transfer_tables/TransDetailTable.h"
#include "common/transfer_tables/tests/TransTablesTestSupport.h"
#include "tools/testkit/LogCapture.h"
#include "tools/testkit/SqliteProbe.h"

using tabletest::item;

namespace {

// A group's item table is filled with rows in chosen states, one operation is run, and the columns
// are read back over a second connection. Most of it turns on the statusEx bits: 1 marks an item
// that waits for its parent or batch, 2 a folder still to be scanned, 8 the virtual parent that
// stands for the small files of one parent. The scheduler and scanner queries choose rows by these
// bits, and the later tests follow bit 8 as it passes from a finished or failed item to the next
// small member.
typedef TransDetailTable::Nodes Nodes;
// A size equal to the limit already counts as large; the tests below rely on the comparison being
// strict.
const int64_t kLarge = kBatchPreUploadSizeLimit;

class DetailTableTest : public ::testing::Test {
protected:
    // No folder is made here: create has to make "details" itself.
    void SetUp() override {
        root_ = tabletest::group(L"g1");
        table_.reset(new TransDetailTable(nullptr, path()));
        ASSERT_EQ(0, table_->create(root_));
    }
    std::wstring path() const { return drive_.file(L"details\\g1.db"); }
    // Joins the values with commas in the order SQLite gives them, so queries that can return
    // several rows need an ORDER BY or DISTINCT to be comparable.
    std::string column(const std::string& query) {
        testkit::SqliteProbe probe(path());
        std::string joined;
        for (const std::string& value : probe.column(query)) joined += (joined.empty() ? "" : ",") + value;
        return joined;
    }
    // For a row that does not exist the text is empty and stoi throws, which fails the test. The
    // source is not escaped, so it must not hold a quote.
    int statusEx(const std::string& source) {
        return std::stoi(column("SELECT statusEx FROM tb_trans_detail WHERE source='" + source + "'"));
    }
    // A set, since these tests do not fix the order in which rows are found.
    static std::set<std::wstring> sources(const Nodes& nodes) {
        std::set<std::wstring> result;
        for (const auto& n : nodes) result.insert(n->source);
        return result;
    }

    // Declared first and so destroyed last, after the table whose file lies on it.
    tabletest::TablesDrive drive_;
    std::shared_ptr<st_AsyncTransRootNode> root_;
    std::unique_ptr<TransDetailTable> table_;
};

TEST_F(DetailTableTest, CreateMakesFolderAndSchemaAndKeepsRows) {
    testkit::SqliteProbe probe(path());
    EXPECT_EQ(probe.column("SELECT sql FROM sqlite_master WHERE name='tb_trans_detail'").at(0),
              "CREATE TABLE tb_trans_detail (source TEXT NOT NULL UNIQUE,parent TEXT NOT NULL,name TEXT NOT "
              "NULL,fileType INTEGER NOT NULL,status INTEGER NOT NULL,statusEx INTEGER NOT NULL,size INTEGER "
              "DEFAULT 0 NOT NULL,errorCode INTEGER)");
    EXPECT_EQ(probe.column("SELECT sql FROM sqlite_master WHERE name='idx_source_status_parent_type_statusEx'").at(0),
              "CREATE INDEX idx_source_status_parent_type_statusEx ON tb_trans_detail(source,status,parent,statusEx)");
    ASSERT_EQ(0, table_->addNode(item(L"C:\\a\\f1", L"100")));
    TransDetailTable again(nullptr, path());
    // A second table on the same file keeps the rows it finds, and it can be created without a
    // root.
    ASSERT_EQ(0, again.create(nullptr));
    EXPECT_EQ(again.getNodesCount(-1), 1);

    TransDetailTable empty(nullptr, L"");
    EXPECT_EQ(-1000, empty.create(root_));
    EXPECT_EQ(-1000, empty.remove());
    // A plain file where a folder is needed makes the creation of "details" fail, which has its
    // own code, -9019.
    ASSERT_TRUE(testkit::writeFile(drive_.linux(L"C:\\u\\plainfile"), "x"));
    TransDetailTable underFile(nullptr, L"C:\\u\\plainfile\\details\\g.db");
    EXPECT_EQ(-9019, underFile.create(root_));
}

TEST_F(DetailTableTest, RemoveClosesAndDeletesTheFile) {
    ASSERT_EQ(0, table_->addNode(item(L"C:\\a\\f1", L"100")));
    ASSERT_EQ(0, table_->remove());
    EXPECT_FALSE(isPathExist(path()));
    EXPECT_EQ(0, table_->remove()) << "a file already gone";
    // remove has closed the database and does not reopen it, so a later write fails instead of
    // making a new file.
    EXPECT_EQ(-9300, table_->addNode(item(L"C:\\a\\f2", L"100")));
}

TEST_F(DetailTableTest, RowsReadBackCarryEveryColumnAndTheGroup) {
    // The quote in the source and a size beyond 32 bits are there to show a value that is not
    // stored whole.
    auto node = item(L"C:\\a\\it's", L"C:\\a", 1, TTS_FAILED, TTSE_WAIT_FOR_PARENT, 123456789012);
    node->name = L"it's";
    node->errorCode = -1403;
    ASSERT_EQ(0, table_->addNode(node));
    TransDetailTable::Node read;
    ASSERT_EQ(0, table_->getNode(L"C:\\a\\it's", read));
    EXPECT_EQ(read->parent, L"C:\\a");
    EXPECT_EQ(read->name, L"it's");
    EXPECT_EQ(read->fileType, 1);
    EXPECT_EQ(read->status, TTS_FAILED);
    EXPECT_EQ(read->statusEx, TTSE_WAIT_FOR_PARENT);
    EXPECT_EQ(read->size, 123456789012);
    EXPECT_EQ(read->errorCode, -1403);
    // The root is no column: the table gives the nodes it reads the pointer that create received.
    EXPECT_EQ(read->root.get(), root_.get());
    // Points to the node just read, so a look-up that fails must leave it as it is.
    TransDetailTable::Node untouched = read;
    EXPECT_EQ(-9301, table_->getNode(L"", untouched));
    EXPECT_EQ(-9301, table_->getNode(L"C:\\a\\none", untouched));
    EXPECT_EQ(untouched.get(), read.get());
}

TEST_F(DetailTableTest, DuplicatesFailTheInsertAndTheCheckedBatchKeepsNone) {
    ASSERT_EQ(0, table_->addNode(item(L"s1", L"100")));
    EXPECT_EQ(-9300, table_->addNode(item(L"s1", L"100")));
    // s2 is new, but s1 exists; the batch is one step, so s2 must not remain either.
    EXPECT_EQ(-9300, table_->addNodes({item(L"s2", L"100"), item(L"s1", L"100")}));
    // The checked batch finds the repeated source and says so with -9302, where the plain
    // insertion reports the database's failure as -9300.
    EXPECT_EQ(-9302, table_->checkAndAddNodes({item(L"s3", L"100"), item(L"s1", L"100")}));
    EXPECT_EQ(column("SELECT source FROM tb_trans_detail"), "s1");

    Nodes repeated;
    // Of the two items asked about, only the one that has a row is answered.
    ASSERT_EQ(0, table_->getRepeatedNodes(repeated, {item(L"s3", L"100"), item(L"s1", L"100")}));
    EXPECT_EQ(sources(repeated), std::set<std::wstring>{L"s1"});
    Nodes none;
    EXPECT_EQ(-9301, table_->getRepeatedNodes(none, {}));
    EXPECT_EQ(-9301, table_->getRepeatedNodes(none, {item(L"s9", L"100")}));
}

TEST_F(DetailTableTest, RepeatedNodesOfALongBatchAreFoundWhole) {
    Nodes batch;
    // A batch long enough to show a look-up that covers just a part of it: all 1300 sources must
    // come back.
    for (int i = 0; i < 1300; ++i) batch.push_back(item(L"s" + std::to_wstring(i), L"100"));
    ASSERT_EQ(0, table_->addNodes(batch));
    Nodes repeated;
    ASSERT_EQ(0, table_->getRepeatedNodes(repeated, batch));
    EXPECT_EQ(repeated.size(), 1300u);
}

TEST_F(DetailTableTest, EmptyListsRunNoStatement) {
    testkit::LogCapture log;
    EXPECT_EQ(0, table_->addNodes({}));
    EXPECT_EQ(0, table_->checkAndAddNodes({}));
    EXPECT_EQ(0, table_->deleteNodes({}));
    EXPECT_EQ(0, table_->batchUpdateStatus({}));
    EXPECT_EQ(0, table_->batchUpdateParentAndErrorCode({}, L"1", -1));
    EXPECT_EQ(log.text().find("size"), std::string::npos) << log.text();
}

TEST_F(DetailTableTest, CheckedBatchUnderAParentWithAVirtualParentDropsBitEight) {
    ASSERT_EQ(0, table_->addNode(item(L"vp", L"100", 1, TTS_WAITING, TTSE_VIRTUAL_PARENT)));
    testkit::LogCapture log;
    // Parent 100 already has vp, and a parent has one virtual parent, so bit 8 is taken from the
    // new rows: 8 becomes 0, 9 becomes 1, and 1 stays.
    ASSERT_EQ(0, table_->checkAndAddNodes({item(L"a", L"100", 1, TTS_WAITING, 8), item(L"b", L"100", 1, TTS_WAITING, 9),
                                           item(L"c", L"100", 1, TTS_WAITING, 1)}));
    EXPECT_EQ(statusEx("a"), 0);
    EXPECT_EQ(statusEx("b"), 1);
    EXPECT_EQ(statusEx("c"), 1);
    EXPECT_NE(log.text().find("Virtual parent node is already exist. vp"), std::string::npos);
    // Another parent keeps the bits it is given.
    ASSERT_EQ(0, table_->checkAndAddNodes({item(L"d", L"200", 1, TTS_WAITING, 8)}));
    EXPECT_EQ(statusEx("d"), 8);
}

TEST_F(DetailTableTest, ListingsPagesAndCounts) {
    Nodes rows;
    // 250 rows under parent 100 make two full pages of 100 and a half one; the row under 200 must
    // not appear among them.
    for (int i = 0; i < 250; ++i) rows.push_back(item(L"f" + std::to_wstring(i), L"100", 1, TTS_WAITING, 1));
    rows.push_back(item(L"other", L"200", 1, TTS_FAILED));
    ASSERT_EQ(0, table_->addNodes(rows));

    Nodes all, second;
    ASSERT_EQ(0, table_->listFilesByStatusEx(L"100", 1, TransPage(0, 0), all));
    EXPECT_EQ(all.size(), 250u);
    // Offset 100 and count 100 take the 101st to the 200th of the 250 rows.
    ASSERT_EQ(0, table_->listFilesByStatusEx(L"100", 1, TransPage(100, 100), second));
    ASSERT_EQ(second.size(), 100u);
    Nodes none;
    // A listing without rows is a success with an empty list, whereas getNodes answers -9301 when
    // it finds none.
    EXPECT_EQ(0, table_->listFilesByStatusEx(L"300", 1, TransPage(0, 100), none));
    EXPECT_TRUE(none.empty());

    // The list holds a marker beforehand: getNodes leaves it alone on failure and adds behind it
    // on success.
    Nodes kept{item(L"marker", L"x")};
    EXPECT_EQ(-9301, table_->getNodes(TTS_PAUSED, kept));
    EXPECT_EQ(kept.size(), 1u);
    ASSERT_EQ(0, table_->getNodes(TTS_FAILED, kept));
    EXPECT_EQ(kept.back()->source, L"other");

    // -1 matches rows of any status: 250 waiting and one failed.
    EXPECT_EQ(table_->getNodesCount(-1), 251);
    EXPECT_EQ(table_->getNodesCount(TTS_FAILED), 1);
    EXPECT_EQ(table_->getScanNodesCount(), 0);
}

TEST_F(DetailTableTest, SchedulerQueryYieldsOnlyWaitingPlainItemsAndVirtualParents) {
    // The rows combine status, statusEx and size. Waiting rows with statusEx 0 or 8 qualify; bit 1
    // alone or with another (1, 3, 9) and the scan bit 2 keep a row out, as does a status other
    // than waiting.
    ASSERT_EQ(0, table_->addNodes({
                     item(L"plain", L"1", 1, TTS_WAITING, 0, 10),
                     item(L"big", L"1", 1, TTS_WAITING, 0, kLarge),
                     item(L"vp", L"1", 1, TTS_WAITING, 8, 10),
                     item(L"member", L"1", 1, TTS_WAITING, 1, 10),
                     item(L"scan", L"1", 0, TTS_WAITING, 2, 0),
                     item(L"scanWaits", L"1", 0, TTS_WAITING, 3, 0),
                     item(L"vpWaits", L"1", 1, TTS_WAITING, 9, 10),
                     item(L"running", L"1", 1, TTS_RUNNING, 0, 10),
                     item(L"failed", L"1", 1, TTS_FAILED, 0, 10),
                 }));
    // A size limit of 0 or less sets no limit, and a row as large as the limit is left out. A
    // count of 0 or less yields nothing and answers -9301, unlike a page, where such a count reads
    // every row.
    struct Case {
        int64_t sizeLimit;
        int count;
        int result;
        std::set<std::wstring> want;
    } cases[] = {
        {0, 100, 0, {L"plain", L"big", L"vp"}},
        {-1, 100, 0, {L"plain", L"big", L"vp"}},
        {kLarge, 100, 0, {L"plain", L"vp"}},
        {0, 0, -9301, {}},
        {0, -1, -9301, {}},
    };
    for (const Case& c : cases) {
        Nodes top;
        EXPECT_EQ(c.result, table_->getTopNodes(top, c.sizeLimit, c.count));
        EXPECT_EQ(sources(top), c.want) << c.sizeLimit << "/" << c.count;
    }
    Nodes two;
    ASSERT_EQ(0, table_->getTopNodes(two, 0, 2));
    EXPECT_EQ(two.size(), 2u);
}

TEST_F(DetailTableTest, ScannerPassesOverFailedFoldersThatStillCount) {
    // Both folders carry the scan bit, but the failed one must not be offered again, or the
    // scanner would never get past it.
    ASSERT_EQ(0, table_->addNodes({item(L"bad", L"1", 0, TTS_FAILED, 2, 0), item(L"good", L"1", 0, TTS_WAITING, 2, 0)}));
    TransDetailTable::Node top;
    ASSERT_EQ(0, table_->getTopScanNode(top));
    EXPECT_EQ(top->source, L"good");
    // Takes bit 2 from good, which leaves bad as the only folder with it: there is nothing to
    // scan, yet the count is still 1.
    ASSERT_EQ(0, table_->removeStatusEx(L"good", 2));
    EXPECT_EQ(-9301, table_->getTopScanNode(top));
    EXPECT_EQ(table_->getScanNodesCount(), 1);
}

TEST_F(DetailTableTest, ParentsMoveAndBatchMembersKeepWaiting) {
    // All rows wait with bit 1, alone or with 8 or 2, and differ in size, kind and parent, so that
    // the two ways of releasing them can be told apart.
    ASSERT_EQ(0, table_->addNodes({
                     item(L"small", L"C:\\f", 1, TTS_WAITING, 1, 10),
                     item(L"large", L"C:\\f", 1, TTS_WAITING, 1, kLarge),
                     item(L"vp", L"C:\\f", 1, TTS_WAITING, 9, 10),
                     item(L"folder", L"C:\\f", 0, TTS_WAITING, 3, 0),
                     item(L"elsewhere", L"C:\\g", 1, TTS_WAITING, 1, 10),
                 }));
    // An empty parent, old or new, is refused before any row is touched.
    EXPECT_EQ(-1000, table_->updateParent(L"", L"55"));
    EXPECT_EQ(-1000, table_->updateParent(L"C:\\f", L""));
    EXPECT_EQ(-1000, table_->updateParentAndStatus(L"", L"x"));
    EXPECT_EQ(-1000, table_->updateStatusForBatchUpload(L""));
    EXPECT_EQ(0, table_->updateParent(L"C:\\nobody", L"55"));
    ASSERT_EQ(0, table_->updateParent(L"C:\\f", L"55"));
    // Ends the wait for the parent except for small plain files, which now wait for their batch:
    // small stays at 1, large goes from 1 to 0, vp from 9 to 8 and folder from 3 to 2.
    ASSERT_EQ(0, table_->updateStatusForBatchUpload(L"55"));
    EXPECT_EQ(statusEx("small"), 1);
    EXPECT_EQ(statusEx("large"), 0);
    EXPECT_EQ(statusEx("vp"), 8);
    EXPECT_EQ(statusEx("folder"), 2);
    EXPECT_EQ(column("SELECT DISTINCT status FROM tb_trans_detail"), "1");
    // This variant moves the rows and clears bit 1 whatever the size, so a small file goes from 1
    // to 0 and can be scheduled by itself.
    ASSERT_EQ(0, table_->updateParentAndStatus(L"C:\\g", L"D:\\down\\g"));
    EXPECT_EQ(statusEx("elsewhere"), 0);
    EXPECT_EQ(column("SELECT parent FROM tb_trans_detail WHERE source='elsewhere'"), "D:\\down\\g");
}

TEST_F(DetailTableTest, StatusWritesAndRestoringRunningRows) {
    ASSERT_EQ(0, table_->addNodes({item(L"a", L"1"), item(L"b", L"1", 1, TTS_PAUSED), item(L"c", L"1", 1, TTS_FAILED)}));
    // The answer tells whether a running row was found; paused and failed rows do not count.
    EXPECT_FALSE(table_->restoreRunningTask());
    ASSERT_EQ(0, table_->updateStatus(L"a", TTS_RUNNING));
    // The argument is a change and not the new size: after -4 the row holds 6.
    ASSERT_EQ(0, table_->updateSize(L"a", -4));
    EXPECT_TRUE(table_->restoreRunningTask());
    // The first argument is a set of status bits, so one call moves the paused and the failed row.
    ASSERT_EQ(0, table_->updateStatus(TTS_PAUSED | TTS_FAILED, TTS_WAITING));
    EXPECT_EQ(column("SELECT DISTINCT status FROM tb_trans_detail"), "1");
    EXPECT_EQ(column("SELECT size FROM tb_trans_detail WHERE source='a'"), "6");
    ASSERT_EQ(0, table_->updateStatusAndErrorCode(L"b", TTS_FAILED, -9));
    EXPECT_EQ(column("SELECT errorCode FROM tb_trans_detail WHERE source='b'"), "-9");
    EXPECT_EQ(0, table_->updateStatus(L"nobody", TTS_RUNNING)) << "a write that matches no row is no failure";
}

TEST_F(DetailTableTest, BatchWrites) {
    ASSERT_EQ(0, table_->addNodes({item(L"a", L"1", 1, TTS_WAITING, 1), item(L"b", L"1", 1, TTS_WAITING, 1),
                                   item(L"c", L"1", 1, TTS_WAITING, 1)}));
    // Clears bit 1 of the sources listed; b and c keep theirs.
    ASSERT_EQ(0, table_->batchUpdateStatus({L"a"}));
    EXPECT_EQ(statusEx("a"), 0);
    ASSERT_EQ(0, table_->batchUpdateParentAndErrorCode({L"b"}, L"77", -1));
    // Parent, status, statusEx and error code in one text. The call passes just the parent and the
    // code, but it also sets the status to 16 (failed) and ends the wait by setting statusEx to 0.
    EXPECT_EQ(column("SELECT parent||':'||status||':'||statusEx||':'||errorCode FROM tb_trans_detail WHERE source='b'"),
              "77:16:0:-1");
    // A source without a row does not make the deletion fail, and c still goes.
    ASSERT_EQ(0, table_->deleteNodes({L"c", L"nobody"}));
    EXPECT_EQ(column("SELECT source FROM tb_trans_detail ORDER BY source"), "a,b");
}

TEST_F(DetailTableTest, FailureOfTheGroupIsTheFailedRowsOutsideBatchesOnly) {
    // The group has failed when a row with status 16 exists and none outside batches is still
    // waiting (1) or running (2). So {8, 16} is a failure, while {1, 16} may yet go on and {8} has
    // no failed row.
    struct Case {
        std::vector<int> statuses;  // rows outside batches
        bool want;
    } cases[] = {
        {{}, false}, {{16}, true}, {{8, 16}, true}, {{1, 16}, false}, {{2, 16}, false}, {{8}, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case has a database of its own, so rows of an earlier one cannot count.
        TransDetailTable table(nullptr, drive_.file(L"details\\e" + std::to_wstring(n++) + L".db"));
        ASSERT_EQ(0, table.create(root_));
        // Present in every case: this waiting row is a batch member, and if it were counted, no
        // case could be a failure.
        Nodes rows{item(L"member", L"1", 1, TTS_WAITING, 1)};
        int k = 0;
        for (int status : c.statuses) rows.push_back(item(L"r" + std::to_wstring(k++), L"1", 1, status));
        ASSERT_EQ(0, table.addNodes(rows));
        // n has been raised already, so the first case is reported as "case 1".
        EXPECT_EQ(table.isError(), c.want) << "case " << n;
    }
}

TEST_F(DetailTableTest, AnUploadedVirtualParentHandsItsRoleToTheNextSmallMember) {
    ASSERT_EQ(0, table_->addNodes({item(L"vp", L"1", 1, TTS_RUNNING, 8), item(L"big", L"1", 1, TTS_WAITING, 1, kLarge),
                                   item(L"m1", L"1", 1, TTS_WAITING, 1), item(L"x", L"2", 1, TTS_WAITING, 1)}));
    TransDetailTable::Node vp;
    ASSERT_EQ(0, table_->getNode(L"vp", vp));
    // Deletes vp and promotes a successor in its place. big is passed over for its size and x
    // because it has another parent, so m1 goes from 1 to 8 and can be scheduled.
    ASSERT_EQ(0, table_->checkAndDeleteNode(vp));
    EXPECT_EQ(column("SELECT source FROM tb_trans_detail WHERE statusEx=8"), "m1");
    EXPECT_EQ(column("SELECT COUNT(0) FROM tb_trans_detail WHERE source='vp'"), "0");
    // No member left under the parent: the row only goes.
    TransDetailTable::Node m1;
    // Read after the promotion, so the node carries bit 8 like its row.
    ASSERT_EQ(0, table_->getNode(L"m1", m1));
    ASSERT_EQ(0, table_->checkAndDeleteNode(m1));
    EXPECT_EQ(column("SELECT source FROM tb_trans_detail ORDER BY source"), "big,x");
}

TEST_F(DetailTableTest, AFailedVirtualParentPassesItsRoleOn) {
    ASSERT_EQ(0, table_->addNodes({item(L"vp", L"1", 1, TTS_FAILED, 8), item(L"m1", L"1", 1, TTS_WAITING, 1)}));
    TransDetailTable::Node vp;
    ASSERT_EQ(0, table_->getNode(L"vp", vp));
    // Unlike checkAndDeleteNode this keeps the row: vp goes from 8 to 0 and stays as a failed
    // item, and m1 takes over with 8.
    ASSERT_EQ(0, table_->setNextVirtualParent(vp));
    EXPECT_EQ(statusEx("vp"), 0);
    EXPECT_EQ(statusEx("m1"), 8);
    TransDetailTable::Node m1;
    ASSERT_EQ(0, table_->getNode(L"m1", m1));
    // With no member left to take over, the role still ends: m1 drops to 0, which is a success.
    ASSERT_EQ(0, table_->setNextVirtualParent(m1));
    EXPECT_EQ(statusEx("m1"), 0);
    EXPECT_EQ(column("SELECT COUNT(0) FROM tb_trans_detail"), "2");
}

// RAISE(IGNORE) skips the update of the row without an error, so the statement succeeds and only
// its count of changed rows, 0, tells that no one took over. The trigger fires for a new statusEx
// of 8 alone, so the step that clears vp's bit is not hindered.
TEST_F(DetailTableTest, APromotionThatChangesNoRowUndoesTheWholeStep) {
    ASSERT_EQ(0, table_->addNodes({item(L"vp", L"1", 1, TTS_RUNNING, 8), item(L"m1", L"1", 1, TTS_WAITING, 1)}));
    // A second connection makes the promotion of m1 change nothing.
    testkit::SqliteProbe(path()).exec(
        "CREATE TRIGGER refuse BEFORE UPDATE OF statusEx ON tb_trans_detail WHEN NEW.statusEx=8 "
        "BEGIN SELECT RAISE(IGNORE); END");
    TransDetailTable::Node vp;
    ASSERT_EQ(0, table_->getNode(L"vp", vp));
    testkit::LogCapture log;
    // The old row is deleted in the same transaction as the promotion; if it stayed deleted, the
    // members would wait with nobody to stand for them.
    EXPECT_EQ(-1, table_->checkAndDeleteNode(vp));
    EXPECT_EQ(statusEx("vp"), 8) << "the deletion is undone";
    // The same cause has another code here, -9301, and the bit taken from vp must be back at 8.
    EXPECT_EQ(-9301, table_->setNextVirtualParent(vp));
    EXPECT_EQ(statusEx("vp"), 8);
    EXPECT_NE(log.text().find("Set new virtual parent failed. Source: m1, modified: 0"), std::string::npos);
}

TEST_F(DetailTableTest, IdleParentsGetAVirtualParentAgain) {
    // Parent A has its virtual parent already. In B, b9 still waits for its parent and does not
    // count, so b1 is promoted. C has just a large file, which cannot take the role, and in D d1
    // takes it.
    ASSERT_EQ(0, table_->addNodes({item(L"a8", L"A", 1, TTS_WAITING, 8), item(L"a1", L"A", 1, TTS_WAITING, 1),
                                   item(L"b9", L"B", 1, TTS_WAITING, 9), item(L"b1", L"B", 1, TTS_WAITING, 1),
                                   item(L"c1", L"C", 1, TTS_WAITING, 1, kLarge), item(L"d1", L"D", 1, TTS_WAITING, 1)}));
    // True says that a row was promoted; the second call finds nothing to do and answers false, so
    // a repeated call changes nothing.
    EXPECT_TRUE(table_->restoreVirtualParent());
    EXPECT_EQ(column("SELECT source FROM tb_trans_detail WHERE statusEx=8 ORDER BY source"), "a8,b1,d1");
    EXPECT_FALSE(table_->restoreVirtualParent()) << "every parent that can have one has one";
}

TEST_F(DetailTableTest, QuotedTextsAreStoredAndMatchedUnchanged) {
    const std::wstring source = L"C:\\it's\\a'b";
    const std::wstring parent = L"C:\\it's";
    ASSERT_EQ(0, table_->addNodes({item(source, parent), item(L"C:\\other", L"C:\\x")}));
    // Taken as SQL, this text would match both rows and delete them; as a value it matches none,
    // which is still a success.
    ASSERT_EQ(0, table_->deleteNode(L"x' OR '1'='1"));
    EXPECT_EQ(table_->getNodesCount(-1), 2);
    Nodes under;
    ASSERT_EQ(0, table_->listFilesByStatusEx(parent, 0, TransPage(0, 0), under));
    ASSERT_EQ(under.size(), 1u);
    EXPECT_EQ(under.front()->source, source);
    ASSERT_EQ(0, table_->updateParent(parent, L"9'9"));
    // Reads into the element already in the list, which then shows the new parent with its quote
    // intact.
    ASSERT_EQ(0, table_->getNode(source, under.front()));
    EXPECT_EQ(under.front()->parent, L"9'9");
}

}  // namespace
