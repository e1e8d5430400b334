// The group table in its three modes: what reaches the database when, what the caches hand out,
// the scheduling and scanning queries, progress, and texts that could change a statement.
#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "common/transfer_tables/TransRootTable.h"
#include "common/transfer_tables/tests/TransTablesTestSupport.h"
#include "tools/testkit/LogCapture.h"
#include "tools/testkit/SqliteProbe.h"

using tabletest::group;

namespace {

typedef std::list<std::shared_ptr<st_AsyncTransRootNode>> Groups;

// Each test opens tables on files of its own drive and checks them from two sides: through the
// table, which may answer from its cache, and through a probe that reads the database file
// directly. A difference between the two shows what has not been written yet.
class RootTableTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, createDirectories(drive_.folder())); }

    // Repeated calls with the same name reopen the same file, which is how tests check what
    // survives a table. The caller owns the result, and destroying it closes that table's use of
    // the file.
    std::unique_ptr<TransRootTable> open(int mode, const std::wstring& name = L"root_table.db") {
        std::unique_ptr<TransRootTable> table(new TransRootTable(nullptr, drive_.file(name)));
        // ASSERT_EQ returns without a value and cannot be used in a function that returns one, so
        // a failed create is recorded and the table is still handed back.
        EXPECT_EQ(0, table->create(mode));
        return table;
    }
    // A new probe is opened for each call, so the result is what the file holds at that moment.
    int64_t scalar(const std::string& query, const std::wstring& name = L"root_table.db") {
        testkit::SqliteProbe probe(drive_.file(name));
        return probe.scalar(query);
    }
    // The id is pasted into the query without escaping, so pass only ids that contain no single
    // quote.
    int rowStatus(const std::string& groupId) {
        return static_cast<int>(scalar("SELECT status FROM tb_trans_root WHERE groupId='" + groupId + "'"));
    }
    // The order of the list is kept, so comparing the result checks the order of the groups as
    // well as their presence.
    static std::vector<std::wstring> ids(const Groups& groups) {
        std::vector<std::wstring> result;
        for (const auto& g : groups) result.push_back(g->groupId);
        return result;
    }

    tabletest::TablesDrive drive_;
};

// The schema is compared as the text SQLite keeps in sqlite_master, so even a changed space or
// column order fails. The first table is destroyed before the file is opened again, and create
// must then leave the stored row in place.
TEST_F(RootTableTest, CreateMakesTheExactSchemaAndKeepsAnExistingTable) {
    {
        auto table = open(TransRootTable::WRITE_THROUGH);
        ASSERT_EQ(0, table->addNode(group(L"g1")));
    }
    testkit::SqliteProbe probe(drive_.file(L"root_table.db"));
    EXPECT_EQ(probe.column("SELECT sql FROM sqlite_master WHERE name='tb_trans_root'").at(0),
              "CREATE TABLE tb_trans_root (id INTEGER PRIMARY KEY AUTOINCREMENT,groupId TEXT UNIQUE NOT NULL,source "
              "TEXT NOT NULL,parent TEXT NOT NULL,name TEXT NOT NULL,type INTEGER NOT NULL,fileType INTEGER NOT "
              "NULL,status INTEGER NOT NULL,statusEx INTEGER NOT NULL,userId INTEGER NOT NULL,userType INTEGER NOT "
              "NULL,userName TEXT,priority INTEGER NOT NULL,size INTEGER DEFAULT 0 NOT NULL,transedSize INTEGER "
              "DEFAULT 0 NOT NULL,errorCode INTEGER)");
    EXPECT_EQ(probe.column("SELECT sql FROM sqlite_master WHERE name='idx_group_status_type'").at(0),
              "CREATE INDEX idx_group_status_type ON tb_trans_root(groupId,status,type)");
    auto again = open(TransRootTable::PLAIN);
    std::shared_ptr<st_AsyncTransRootNode> node;
    ASSERT_EQ(0, again->getNode(L"g1", node));
    EXPECT_EQ(node->userName, L"alice");
    // The default user id is -1, so 42 can only come from the stored row.
    EXPECT_EQ(node->userId, 42);
}

// A failed create returns -1000, and later calls answer -9300 instead of touching a database.
// getNodesCount reports errors in its return value too, so a negative count must be handled as a
// failure.
TEST_F(RootTableTest, EmptyPathIsRefusedAndLeavesTheTableClosed) {
    TransRootTable table(nullptr, L"");
    EXPECT_EQ(-1000, table.create(TransRootTable::WRITE_THROUGH));
    EXPECT_EQ(-9300, table.addNode(group(L"g")));
    EXPECT_EQ(-9300, table.getNodesCount(1));
}

TEST_F(RootTableTest, MemoryModeWritesChangesOnlyAtTheFlush) {
    auto table = open(TransRootTable::MEMORY, L"backup_root_table.db");
    ASSERT_EQ(0, table->addNode(group(L"g", TTT_BACKUP_UPLOAD)));
    ASSERT_EQ(0, table->updateStatus(L"g", TTS_PAUSED));
    std::shared_ptr<st_AsyncTransRootNode> node;
    ASSERT_EQ(0, table->getNode(L"g", node));
    EXPECT_EQ(node->status, TTS_PAUSED);
    // The insert itself has reached the file, since the row can be read, but it still has the
    // status it was added with. Only the later change waits for the flush.
    EXPECT_EQ(scalar("SELECT status FROM tb_trans_root WHERE groupId='g'", L"backup_root_table.db"), TTS_WAITING);
    ASSERT_EQ(0, table->flushCache());
    EXPECT_EQ(scalar("SELECT status FROM tb_trans_root WHERE groupId='g'", L"backup_root_table.db"), TTS_PAUSED);

    // A group that the cache holds is refused without a statement.
    EXPECT_EQ(-9302, table->addNode(group(L"g", TTT_BACKUP_UPLOAD)));
    EXPECT_EQ(scalar("SELECT COUNT(0) FROM tb_trans_root", L"backup_root_table.db"), 1);
}

// The rows are written by a plain table that is closed before the memory table opens, so the cache
// can only have been filled by create.
TEST_F(RootTableTest, MemoryModeLoadsEveryRowAtCreateAndAnswersFromTheCache) {
    {
        auto table = open(TransRootTable::PLAIN, L"backup_root_table.db");
        ASSERT_EQ(0, table->addNodes({group(L"a", 64), group(L"b", 64, 1, TTS_RUNNING)}));
    }
    auto table = open(TransRootTable::MEMORY, L"backup_root_table.db");
    // A row changed behind the table's back is not seen: the cache is the truth in this mode.
    testkit::SqliteProbe(drive_.file(L"backup_root_table.db")).exec("UPDATE tb_trans_root SET status=16");
    Groups running;
    ASSERT_EQ(0, table->getNodes(StatusBits(TTS_RUNNING), running));
    // The file now says 16 for both rows, yet b is still found as running because the query is
    // answered from the records loaded earlier.
    EXPECT_EQ(ids(running), std::vector<std::wstring>{L"b"});
    EXPECT_EQ(table->getNodesCount(64), 2);
    std::shared_ptr<st_AsyncTransRootNode> missing;
    EXPECT_EQ(-9301, table->getNode(L"zz", missing));
}

// This follows one record through its cached life: fetched into the cache, changed there, flushed,
// kept while someone holds it, and dropped by the flush once nobody else does. Where a status
// change goes depends on which of these stages the group is in.
TEST_F(RootTableTest, WriteThroughKeepsStatusOfCachedGroupsUntilTheFlushAndEvictsUnheldRecords) {
    auto table = open(TransRootTable::WRITE_THROUGH);
    ASSERT_EQ(0, table->addNode(group(L"g")));
    std::shared_ptr<st_AsyncTransRootNode> held;
    // The third argument asks the table to keep the record in its cache; held is a second
    // reference to that same record.
    ASSERT_EQ(0, table->getNode(L"g", held, true));
    ASSERT_EQ(0, table->updateStatus(L"g", TTS_RUNNING));
    // The change shows through the held pointer without another read because the caller and the
    // cache share one object, while the row keeps its old status.
    EXPECT_EQ(held->status, TTS_RUNNING);
    EXPECT_EQ(rowStatus("g"), TTS_WAITING);
    // Other changes of a cached group reach the row at once.
    ASSERT_EQ(0, table->updateStatusAndErrorCode(L"g", TTS_RUNNING, -7));
    EXPECT_EQ(scalar("SELECT errorCode FROM tb_trans_root WHERE groupId='g'"), -7);
    ASSERT_EQ(0, table->updateStatus(L"g", TTS_PAUSED));
    ASSERT_EQ(0, table->flushCache());
    EXPECT_EQ(rowStatus("g"), TTS_PAUSED);

    // Held elsewhere: the record stays cached; once only the cache holds it, the flush lets it go.
    ASSERT_EQ(0, table->updateStatus(L"g", TTS_WAITING));
    std::shared_ptr<st_AsyncTransRootNode> again;
    // This lookup does not ask for caching, yet it returns the same object, because a record that
    // is already cached is preferred to a new one read from the row.
    ASSERT_EQ(0, table->getNode(L"g", again));
    EXPECT_EQ(again.get(), held.get());
    // Both references must go before the flush. Either one left alive would keep the record
    // cached, and the last update would then stop at the cache.
    held.reset();
    again.reset();
    ASSERT_EQ(0, table->flushCache());
    EXPECT_EQ(rowStatus("g"), TTS_WAITING);
    ASSERT_EQ(0, table->updateStatus(L"g", TTS_FAILED));
    EXPECT_EQ(rowStatus("g"), TTS_FAILED) << "an uncached group's status goes to the row at once";
}

// Each case runs through a plain table, where the statement does the arithmetic, and through a
// memory table, where the cache does. Both must give the same limits.
TEST_F(RootTableTest, ProgressNeverPassesTheSizeThroughTheCacheOrTheStatement) {
    struct Case {
        // The size changes first and the progress is then capped by the new size. 95 + 10 of 100
        // stops at 100; with size 0 + 10 and progress 0 + 5 the result is 5 of 10, whereas capping
        // by the old size would give 0.
        int64_t transed, size, transedDelta, sizeDelta, wantTransed, wantSize;
    } cases[] = {
        {95, 100, 10, 0, 100, 100}, {0, 0, 5, 10, 5, 10},     {50, 100, 10, -30, 60, 70},
        {10, 100, -5, 0, 5, 100},   {0, 100, 100, 0, 100, 100}, {40, 50, 0, 0, 40, 50},
    };
    auto plain = open(TransRootTable::PLAIN);
    auto memory = open(TransRootTable::MEMORY, L"backup_root_table.db");
    int n = 0;
    for (const Case& c : cases) {
        const std::wstring id = L"g" + std::to_wstring(n++);
        for (TransRootTable* table : {plain.get(), memory.get()}) {
            // A new record is made for each table, so a change made in the memory table's cache
            // cannot leak into the plain table's result.
            auto node = group(id, 1, 0, TTS_RUNNING, 0, c.size);
            node->transedSize = c.transed;
            ASSERT_EQ(0, table->addNode(node));
            ASSERT_EQ(0, table->updateTransedSizeAndSize(id, c.transedDelta, c.sizeDelta));
            std::shared_ptr<st_AsyncTransRootNode> read;
            ASSERT_EQ(0, table->getNode(id, read));
            // The counter was already advanced when the id was built, so the message for group g0
            // says case 1.
            EXPECT_EQ(read->transedSize, c.wantTransed) << "case " << n << (table == plain.get() ? " plain" : " memory");
            EXPECT_EQ(read->size, c.wantSize) << "case " << n;
        }
    }
}

// Running B has fileType 1 and uses one of the three slots without being listed. The two that
// remain go to A, which is running with fileType 0, and to C, the first waiting group; D finds no
// slot.
TEST_F(RootTableTest, TopNodesInMemoryModeCountRunningSingleFilesAsTakenSlots) {
    auto table = open(TransRootTable::MEMORY, L"backup_root_table.db");
    ASSERT_EQ(0, table->addNodes({group(L"A", 64, 0, TTS_RUNNING), group(L"B", 64, 1, TTS_RUNNING),
                                  group(L"C", 64), group(L"D", 64)}));
    Groups top;
    ASSERT_EQ(0, table->getTopNodes(top, 3));
    EXPECT_EQ(ids(top), (std::vector<std::wstring>{L"A", L"C"}));

    auto lone = open(TransRootTable::MEMORY, L"other.db");
    ASSERT_EQ(0, lone->addNode(group(L"R", 64, 1, TTS_RUNNING)));
    Groups none;
    // R takes the only slot, which leaves 1 - 1 = 0. That is reported as success with an empty
    // list, not as a missing node.
    EXPECT_EQ(0, lone->getTopNodes(none, 1));
    EXPECT_TRUE(none.empty());
}

// Free slots are the limit minus the running groups of fileType 1. Such a group can be met twice,
// in the cache and again in the rows, and the subtraction can go below zero; the two blocks cover
// one case each.
TEST_F(RootTableTest, TopNodesCountEachRunningGroupOnceAndNeverBelowNoSlots) {
    // A running single file that the cache holds and the statement reads again takes one slot.
    {
        auto table = open(TransRootTable::WRITE_THROUGH);
        ASSERT_EQ(0, table->addNodes({group(L"B", 1, 1, TTS_RUNNING), group(L"W1"), group(L"W2")}));
        std::shared_ptr<st_AsyncTransRootNode> held;
        // Caching B makes it visible from both sources. Counted once it leaves 2 - 1 = 1 slot for
        // W1; counted twice it would leave none.
        ASSERT_EQ(0, table->getNode(L"B", held, true));
        Groups top;
        ASSERT_EQ(0, table->getTopNodes(top, 2));
        EXPECT_EQ(ids(top), std::vector<std::wstring>{L"W1"});
    }
    // More running single files than slots: nothing else is handed out.
    {
        auto table = open(TransRootTable::WRITE_THROUGH, L"second.db");
        ASSERT_EQ(0, table->addNodes({group(L"R1", 1, 1, TTS_RUNNING), group(L"R2", 1, 1, TTS_RUNNING), group(L"W")}));
        Groups top;
        // Two running groups against one slot give 1 - 2 = -1, which must act as no free slot and
        // not as a limit of its own.
        ASSERT_EQ(0, table->getTopNodes(top, 1));
        EXPECT_TRUE(top.empty()) << ids(top).size() << " groups handed out without a free slot";
    }
}

// There are 26 waiting or running groups and a limit of 100, so the ten results come from the size
// of one read and not from the limit or a lack of rows.
TEST_F(RootTableTest, TopNodesInWriteThroughModeReadTenRowsAtATimeRunningFirst) {
    auto table = open(TransRootTable::WRITE_THROUGH);
    Groups all;
    for (int i = 0; i < 25; ++i) all.push_back(group(L"w" + std::to_wstring(i)));
    // The running group is added after the 25 waiting ones, so finding it in front shows that
    // status outranks the order of creation.
    all.push_back(group(L"run", 1, 0, TTS_RUNNING));
    all.push_back(group(L"paused", 1, 0, TTS_PAUSED));
    ASSERT_EQ(0, table->addNodes(all));
    Groups top;
    ASSERT_EQ(0, table->getTopNodes(top, 100));
    ASSERT_EQ(top.size(), 10u);
    EXPECT_EQ(top.front()->groupId, L"run");
    // The rows read are cached now: the next call hands the same records out from the cache, and
    // the same ten rows it reads again are passed over.
    Groups next;
    ASSERT_EQ(0, table->getTopNodes(next, 100));
    ASSERT_EQ(next.size(), 10u);
    // Object addresses are compared, not ids, because records read anew would have equal ids but
    // would not share later changes with the first caller.
    EXPECT_EQ(next.front().get(), top.front().get());
    EXPECT_EQ(next.back().get(), top.back().get());
}

// A group qualifies while it is waiting and has TTSE_SCAN set; F has no such flag. The row alone
// cannot decide this, since a cached group's status may be newer than its row.
TEST_F(RootTableTest, TopScanNodeFollowsTheCachedStatus) {
    auto table = open(TransRootTable::WRITE_THROUGH);
    ASSERT_EQ(0, table->addNodes({group(L"S1", 1, 0, TTS_WAITING, TTSE_SCAN), group(L"S2", 1, 0, TTS_WAITING, TTSE_SCAN),
                                  group(L"F", 1, 1)}));
    std::shared_ptr<st_AsyncTransRootNode> first;
    ASSERT_EQ(0, table->getTopScanNode(first));
    EXPECT_EQ(first->groupId, L"S1");
    std::shared_ptr<st_AsyncTransRootNode> held;
    // Caching S1 and holding it makes the pause stay in the cache, so the row still says waiting
    // when the next scan query runs.
    ASSERT_EQ(0, table->getNode(L"S1", held, true));
    ASSERT_EQ(0, table->updateStatus(L"S1", TTS_PAUSED));
    std::shared_ptr<st_AsyncTransRootNode> next;
    ASSERT_EQ(0, table->getTopScanNode(next));
    EXPECT_EQ(next->groupId, L"S2") << "a paused group was handed to the scanner from its stale row";
    // With the flag gone from S2 and S1 paused, no group qualifies, and this is reported as -9301.
    ASSERT_EQ(0, table->removeStatusEx(L"S2", TTSE_SCAN));
    std::shared_ptr<st_AsyncTransRootNode> none;
    EXPECT_EQ(-9301, table->getTopScanNode(none));
}

// The same steps run in all three modes, because each mask query and update must give the same
// answer whether it works on rows, on the cache or on both.
TEST_F(RootTableTest, StatusQueriesAndMaskUpdates) {
    for (int mode : {int(TransRootTable::PLAIN), int(TransRootTable::MEMORY), int(TransRootTable::WRITE_THROUGH)}) {
        // Each mode gets its own file, since the same group ids are added every time and would be
        // refused as duplicates.
        auto table = open(mode, L"mode" + std::to_wstring(mode) + L".db");
        ASSERT_EQ(0, table->addNodes({group(L"u1", 1), group(L"u2", 1, 0, TTS_PAUSED), group(L"d1", 2, 0, TTS_RUNNING)}));
        // getStatus adds bits to the caller's value instead of replacing it, so the 32 must
        // survive. Waiting (1) and paused (8) give 9; the running d1 has type 2 and is left out.
        // Callers have to start from zero if they want only the result.
        int bits = 32;
        ASSERT_EQ(0, table->getStatus(1, bits));
        EXPECT_EQ(bits, 32 | 9) << "mode " << mode;

        // This pauses d1, so the next update finds both u2 and d1 paused and moves them to
        // waiting. With u1 that makes three waiting groups.
        ASSERT_EQ(0, table->updateStatus(TypeBits(2), TTS_PAUSED));
        ASSERT_EQ(0, table->updateStatus(StatusBits(TTS_PAUSED), TTS_WAITING));
        Groups waiting;
        ASSERT_EQ(0, table->getNodes(StatusBits(TTS_WAITING), waiting));
        EXPECT_EQ(waiting.size(), 3u) << "mode " << mode;
        EXPECT_TRUE(table->restoreRunningTask(L"d1"));
        EXPECT_FALSE(table->restoreRunningTask(L"none")) << "mode " << mode;

        ASSERT_EQ(0, table->deleteNodes(1));
        // The argument is a mask of types: 3 covers types 1 and 2, and after the deletion only d1
        // is left.
        EXPECT_EQ(table->getNodesCount(3), 1) << "mode " << mode;
        // The flush comes before the probe so that the file can be compared in the modes that hold
        // changes back as well.
        ASSERT_EQ(0, table->flushCache());
        testkit::SqliteProbe probe(drive_.file(L"mode" + std::to_wstring(mode) + L".db"));
        EXPECT_EQ(probe.column("SELECT groupId FROM tb_trans_root"), std::vector<std::string>{"d1"});
    }
}

// Ids sorted as text would put g10 before g2, so finding g20 at offset 20 proves that pages follow
// creation order.
TEST_F(RootTableTest, PagesOfTypeQueriesFollowTheOrderOfCreation) {
    auto table = open(TransRootTable::PLAIN);
    Groups all;
    for (int i = 0; i < 35; ++i) all.push_back(group(L"g" + std::to_wstring(i)));
    ASSERT_EQ(0, table->addNodes(all));
    struct Case {
        TransPage page;
        size_t count;
        std::wstring first;
    } cases[] = {{{0, 0}, 35, L"g0"}, {{20, 10}, 10, L"g20"}, {{30, 10}, 5, L"g30"}, {{0, -1}, 35, L"g0"}};
    for (const Case& c : cases) {
        Groups page;
        ASSERT_EQ(0, table->getNodes(TypeBits(1), page, c.page));
        ASSERT_EQ(page.size(), c.count);
        EXPECT_EQ(page.front()->groupId, c.first);
    }
    Groups none;
    // A type query without a match returns -9301, unlike getTopNodes, which succeeds with an empty
    // list.
    EXPECT_EQ(-9301, table->getNodes(TypeBits(2), none));
}

TEST_F(RootTableTest, BatchInsertIsWholeOrNothing) {
    auto table = open(TransRootTable::WRITE_THROUGH);
    ASSERT_EQ(0, table->addNode(group(L"taken")));
    EXPECT_EQ(-9302, table->addNodes({group(L"n1"), group(L"taken"), group(L"n2")}));
    // n1 comes before the refused record, so a count of 1 shows that its insert was undone with
    // the rest.
    EXPECT_EQ(table->getNodesCount(1), 1);
    EXPECT_EQ(-9302, table->addNode(group(L"taken")));

    // In memory mode the records before the refused one stay in the cache and reach the file at the
    // next flush.
    auto memory = open(TransRootTable::MEMORY, L"backup_root_table.db");
    ASSERT_EQ(0, memory->addNode(group(L"taken", 64)));
    EXPECT_EQ(-9302, memory->addNodes({group(L"m1", 64), group(L"taken", 64), group(L"m2", 64)}));
    // The count covers taken and m1. The batch stops at the refused record, so m2 is never added.
    EXPECT_EQ(memory->getNodesCount(64), 2);
    ASSERT_EQ(0, memory->updateStatus(L"m1", TTS_PAUSED));
    ASSERT_EQ(0, memory->flushCache());
    EXPECT_EQ(scalar("SELECT COUNT(0) FROM tb_trans_root", L"backup_root_table.db"), 2);
}

// Texts go into the statements with each single quote doubled. Unescaped, the hostile id would
// turn the condition into groupId='x' OR '1'='1', which matches every row, so the delete would
// empty the table.
TEST_F(RootTableTest, QuotedTextsAreStoredAsTheyAreAndNeverChangeTheStatement) {
    auto table = open(TransRootTable::WRITE_THROUGH);
    // The capture must start before the statements run, because the test reads their text from the
    // log at the end.
    testkit::LogCapture log;
    const std::wstring quoted = L"it's";
    const std::wstring hostile = L"x' OR '1'='1";
    auto node = group(quoted);
    node->name = L"O'Brien's file";
    ASSERT_EQ(0, table->addNodes({node, group(L"other")}));
    // A delete or update that matches no group still returns 0, so only the count below shows that
    // nothing was removed.
    ASSERT_EQ(0, table->deleteNode(hostile));
    ASSERT_EQ(0, table->updateStatus(hostile, TTS_FAILED));
    EXPECT_EQ(table->getNodesCount(1), 2);
    std::shared_ptr<st_AsyncTransRootNode> read;
    ASSERT_EQ(0, table->getNode(quoted, read));
    EXPECT_EQ(read->name, L"O'Brien's file");
    // The group is not cached, so the status goes to the row at once and its statement appears in
    // the log without a flush.
    ASSERT_EQ(0, table->updateStatus(quoted, TTS_PAUSED));
    EXPECT_NE(log.text().find("iModify:1, sqlStr:UPDATE tb_trans_root SET status=8 WHERE groupId='it''s'"),
              std::string::npos)
        << log.text();
    EXPECT_NE(log.text().find("WHERE groupId='x'' OR ''1''=''1'"), std::string::npos);
}

}  // namespace
