// The history table: rows of finished groups, newest first, by type and page.
#include <gtest/gtest.h>

#include <ctime>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "common/foundation/CppSQLiteUtility.h"
#include "common/foundation/Utility.h"
#include "common/transfer_tables/TransCompleteTable.h"
#include "common/transfer_tables/tests/TransTablesTestSupport.h"
#include "tools/testkit/SqliteProbe.h"

namespace {

// Finished groups go into a history table on a test drive and are then looked up, listed by type
// bits and page, and deleted. The table stamps a row with the time of its insertion, so tests that
// depend on order rewrite that time over a second connection. Listings add to the list they are
// given and look-ups that find nothing leave the caller's node alone, which the tests show by
// passing in nodes and lists that are already filled.
typedef TransCompleteTable::Node Node;

class CompleteTableTest : public ::testing::Test {
protected:
    // The folder is made first, then the table is created in it; ASSERT stops the test when either
    // step fails.
    void SetUp() override {
        ASSERT_EQ(0, createDirectories(drive_.folder()));
        table_.reset(new TransCompleteTable(nullptr, drive_.file(L"complete_table.db")));
        ASSERT_EQ(0, table_->create());
    }
    // The source holds a quote for whatever group is passed, so each insertion made with this node
    // also exercises quoting.
    static Node finished(const std::wstring& groupId, int type) {
        Node node = std::make_shared<st_AsyncTransCompleteNode>();
        node->groupId = groupId;
        node->source = L"C:\\it's\\" + groupId;
        node->parent = L"77";
        node->name = groupId;
        node->type = type;
        node->fileType = 1;
        node->userId = 42;
        node->userType = 1;
        node->userName = L"alice";
        node->size = 1234;
        node->completeTime = 5;  // not used: the row gets the time it is added
        return node;
    }
    // Rows with the given times, written behind the table, so that the order is known.
    void addAt(const std::wstring& groupId, int type, int64_t time) {
        ASSERT_EQ(0, table_->addNode(finished(groupId, type)));
        // The group id is escaped here too, since the id "x'y" would otherwise end the SQL text
        // early.
        testkit::SqliteProbe(drive_.file(L"complete_table.db"))
            .exec("UPDATE tb_trans_complete SET completeTime=" + std::to_string(time) + " WHERE groupId='" +
                  CppSQLiteUtility::formatSqlStr(groupId) + "'");
    }
    // Keeps the order of the list, which is what the callers compare.
    static std::vector<std::wstring> ids(const std::list<Node>& nodes) {
        std::vector<std::wstring> result;
        for (const auto& n : nodes) result.push_back(n->groupId);
        return result;
    }

    tabletest::TablesDrive drive_;
    // Declared after drive_, so the table is destroyed before the drive its file lies on.
    std::unique_ptr<TransCompleteTable> table_;
};

TEST_F(CompleteTableTest, RowsCarryTheGroupAndTheTimeTheyWereAdded) {
    // Taken before the insertion: with the check against the present time below it brackets the
    // stamp, and the 5 set in the node would fall outside.
    const int64_t before = std::time(nullptr);
    ASSERT_EQ(0, table_->addNode(finished(L"g", 1)));
    Node read;
    ASSERT_EQ(0, table_->getNode(L"g", read));
    EXPECT_EQ(read->source, L"C:\\it's\\g");
    EXPECT_EQ(read->userName, L"alice");
    EXPECT_EQ(read->size, 1234);
    EXPECT_GE(read->completeTime, before);
    EXPECT_LE(read->completeTime, std::time(nullptr));
    EXPECT_EQ(-9300, table_->addNode(finished(L"g", 1))) << "a second row of a group";
    // Starts out pointing to the node already read, so a failed look-up that cleared or replaced
    // it would be noticed.
    Node missing = read;
    EXPECT_EQ(-9301, table_->getNode(L"none", missing));
    EXPECT_EQ(missing.get(), read.get());
    EXPECT_EQ(testkit::SqliteProbe(drive_.file(L"complete_table.db"))
                  .column("SELECT sql FROM sqlite_master WHERE name='idx_time'")
                  .at(0),
              "CREATE INDEX idx_time ON tb_trans_complete(completeTime)");
    TransCompleteTable empty(nullptr, L"");
    EXPECT_EQ(-1000, empty.create());
}

TEST_F(CompleteTableTest, ListsAreNewestFirstByTypeAndPage) {
    for (int i = 0; i < 40; ++i) addAt(L"u" + std::to_wstring(i), 1, 1000 + i);
    addAt(L"d", 2, 5000);
    addAt(L"m", 16, 6000);
    // The mask is a set of type bits: 3 takes types 1 and 2, 41 rows in all. There d (time 5000)
    // is at offset 0, u39 at 1 and so on down, so offset 20 begins with u20.
    struct Case {
        int mask;
        TransPage page;
        size_t count;
        std::wstring first;
    } cases[] = {
        {1, {0, 0}, 40, L"u39"}, {3, {20, 10}, 10, L"u20"}, {2, {0, 0}, 1, L"d"}, {16, {0, 5}, 1, L"m"},
    };
    for (const Case& c : cases) {
        // The list starts with one node and must still begin with it, so the first row found is
        // the second element.
        std::list<Node> nodes{finished(L"kept", 1)};
        ASSERT_EQ(0, table_->getNodes(c.mask, nodes, c.page));
        ASSERT_EQ(nodes.size(), c.count + 1) << c.mask;
        EXPECT_EQ(nodes.front()->groupId, L"kept");
        EXPECT_EQ((*std::next(nodes.begin()))->groupId, c.first) << c.mask;
    }
    std::list<Node> none;
    // No row of the type is a failure code here, not an empty success.
    EXPECT_EQ(-9301, table_->getNodes(64, none));
}

TEST_F(CompleteTableTest, RowsOfOneSecondKeepANewestFirstOrder) {
    addAt(L"first", 1, 7000);
    // Both rows carry the same second, so the time alone cannot order them; the one added later
    // must come first.
    addAt(L"second", 1, 7000);
    std::list<Node> nodes;
    ASSERT_EQ(0, table_->getNodes(1, nodes));
    EXPECT_EQ(ids(nodes), (std::vector<std::wstring>{L"second", L"first"}));
}

TEST_F(CompleteTableTest, DeletesByGroupAndType) {
    addAt(L"u", 1, 1);
    addAt(L"d", 2, 2);
    addAt(L"x'y", 1, 3);
    // Deleting a group that has no row is a success.
    EXPECT_EQ(0, table_->deleteNode(L"none"));
    ASSERT_EQ(0, table_->deleteNode(L"x'y"));
    ASSERT_EQ(0, table_->deleteNodes(2));
    std::list<Node> nodes;
    // -1 has all type bits set, so whatever is left is listed.
    ASSERT_EQ(0, table_->getNodes(-1, nodes));
    EXPECT_EQ(ids(nodes), std::vector<std::wstring>{L"u"});
}

}  // namespace
