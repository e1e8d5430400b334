// The resume-data table: keys, blocks stored byte for byte, the three cache modes, and upload
// addresses kept out of the log.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/foundation/Utility.h"
#include "common/transfer_tables/TransDataTable.h"
#include "common/transfer_tables/tests/TransTablesTestSupport.h"
#include "tools/testkit/LogCapture.h"
#include "tools/testkit/SqliteProbe.h"

namespace {

// These tests write resume data through a TransDataTable and check it from two sides: by getNode,
// which may answer from the cache, and by a second connection, which sees only what has reached
// the file. The difference between the two shows when a mode writes: mode 2 writes a replaced node
// at once and a fresh one at the flush, while mode 1 keeps replacements and deletions in memory
// until the flush. The nodes carry an upload address with a secret part, which must be in the row
// but never in the log.
typedef TransDataTable::Node Node;

class DataTableTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, createDirectories(drive_.folder())); }

    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    std::unique_ptr<TransDataTable> open(int mode) {
        std::unique_ptr<TransDataTable> table(new TransDataTable(nullptr, path()));
        EXPECT_EQ(0, table->create(mode));
        return table;
    }
    std::wstring path() const { return drive_.file(L"data_table.db"); }
    // Counts over its own connection, so nodes that are only in the cache are not counted.
    int64_t rows() { return testkit::SqliteProbe(path()).scalar("SELECT COUNT(0) FROM tb_trans_data"); }

    // Builds a full node; with blocks left at 0 it stands for a file without block data.
    static Node node(const std::wstring& groupId, const std::wstring& source, int blocks = 0) {
        Node n = std::make_shared<st_AsyncTransDataNode>();
        n->groupId = groupId;
        n->source = source;
        n->allocBlocks(blocks);
        for (int i = 0; i < blocks; ++i) {
            n->blocks[i].blockSize = 1000 + i;
            // The eight bytes of the value all differ, so a swapped or cut-off byte shows in the
            // comparison of the blocks.
            n->blocks[i].offset = 0x0102030405060708 + i;
            n->blocks[i].blockOffset = i * 1000;
            n->blocks[i].flag = static_cast<uint8_t>(i & 1);
        }
        // Too large for 32 bits, so a narrowed column or variable would change it.
        n->mtime = 132000000000000000;
        n->fingerprint.algorithm = Fingerprint::MD5;
        n->fingerprint.fingerprint = "0123456789abcdef0123456789abcdef";
        n->fingerprint.blockFingerprint = "fedcba9876543210fedcba9876543210";
        // The part before the last slash is the address, the part behind it the file id; SECRETKEY
        // is what the log test searches for.
        n->userDefine = L"https://store.example/upload/SECRETKEY/4711";
        return n;
    }

    tabletest::TablesDrive drive_;
};

TEST_F(DataTableTest, KeyIsTheDigestOfGroupAndSourceJoined) {
    // Group and source are joined without a separator: both pairs give "abc" and so the same key.
    EXPECT_EQ(TransDataTable::uniqueId(L"ab", L"c"), TransDataTable::uniqueId(L"a", L"bc"));
    EXPECT_EQ(TransDataTable::uniqueId(L"ab", L"c"), wstringToUtf8(getMD5String("abc")));
    EXPECT_EQ(TransDataTable::uniqueId(L"g1", L"C:\\f").size(), 32u);
    EXPECT_NE(TransDataTable::uniqueId(L"g1", L"C:\\f"), TransDataTable::uniqueId(L"g2", L"C:\\f"));
}

TEST_F(DataTableTest, SchemaIsTheStoredOne) {
    // The table returned is destroyed at the end of this statement, so the probe reads the schema
    // of a closed table.
    open(2);
    EXPECT_EQ(testkit::SqliteProbe(path()).column("SELECT sql FROM sqlite_master WHERE name='tb_trans_data'").at(0),
              "CREATE TABLE tb_trans_data (uniqueId TEXT PRIMARY KEY NOT NULL,groupId TEXT NOT NULL,source TEXT NOT "
              "NULL,blockNum INTEGER DEFAULT 0 NOT NULL,blocks BLOB NULL,mtime INTEGER NOT NULL,algorithm INTEGER NOT "
              "NULL,fingerprint TEXT,blockFingerprint TEXT,userDefine TEXT)");
    TransDataTable empty(nullptr, L"");
    EXPECT_EQ(-1000, empty.create(2));
}

TEST_F(DataTableTest, AFileNeverStoredGetsAFreshNodeThatTheFlushWrites) {
    auto table = open(2);
    Node fresh;
    // An unknown file is no failure here: the table makes an empty node for the key, keeps it in
    // its cache and answers 0.
    ASSERT_EQ(0, table->getNode(L"g", L"C:\\new", fresh));
    EXPECT_EQ(fresh->groupId, L"g");
    EXPECT_EQ(fresh->source, L"C:\\new");
    EXPECT_EQ(fresh->blockNum, 0);
    EXPECT_EQ(fresh->fingerprint.algorithm, Fingerprint::NONE);
    // The fresh node is not in the file yet; the flush is what inserts its row.
    EXPECT_EQ(rows(), 0);
    ASSERT_EQ(0, table->flushCache());
    EXPECT_EQ(rows(), 1);
}

TEST_F(DataTableTest, BlocksReadBackByteForByteInEveryMode) {
    // In each mode one table writes and is destroyed, and a second one on the same file reads, so
    // the answers cannot come from the writer's cache. No flushCache is called in between.
    for (int mode : {0, 2, 1}) {
        {
            auto table = open(mode);
            ASSERT_EQ(0, table->replaceNode(node(L"g", L"C:\\f", 3)));
            ASSERT_EQ(0, table->replaceNode(node(L"g", L"C:\\none")));
        }
        auto table = open(mode);
        const Node want = node(L"g", L"C:\\f", 3);
        Node read;
        ASSERT_EQ(0, table->getNode(L"g", L"C:\\f", read));
        ASSERT_EQ(read->blockNum, 3) << "mode " << mode;
        EXPECT_EQ(std::memcmp(read->blocks, want->blocks, 3 * sizeof(TransBlock)), 0);
        EXPECT_EQ(read->mtime, want->mtime);
        EXPECT_EQ(read->fingerprint.fingerprint, want->fingerprint.fingerprint);
        EXPECT_EQ(read->fingerprint.blockFingerprint, want->fingerprint.blockFingerprint);
        EXPECT_EQ(read->fingerprint.algorithm, Fingerprint::MD5);
        EXPECT_EQ(read->userDefine, want->userDefine);
        Node noBlocks;
        ASSERT_EQ(0, table->getNode(L"g", L"C:\\none", noBlocks));
        // A node without blocks reads back with a null pointer, and its column is NULL rather than
        // an empty blob.
        EXPECT_EQ(noBlocks->blockNum, 0);
        EXPECT_EQ(noBlocks->blocks, nullptr);
        EXPECT_EQ(testkit::SqliteProbe(path()).column("SELECT blocks IS NULL FROM tb_trans_data WHERE source='C:\\none'"),
                  std::vector<std::string>{"1"});
        // Empties the file so that the next mode cannot find the rows of this one.
        testkit::SqliteProbe(path()).exec("DELETE FROM tb_trans_data");
    }
}

TEST_F(DataTableTest, SameFileInTwoGroupsIsTwoRows) {
    auto table = open(2);
    // The source is the same, but the group is part of the key, so the two rows do not collide.
    ASSERT_EQ(0, table->addNodes({node(L"g1", L"C:\\f"), node(L"g2", L"C:\\f")}));
    EXPECT_EQ(rows(), 2);
}

TEST_F(DataTableTest, BatchInsertIsOneTransactionThatFailsWhole) {
    auto table = open(2);
    EXPECT_EQ(0, table->addNodes({}));
    ASSERT_EQ(0, table->addNodes({node(L"g", L"a")}));
    // The row of b goes in first and a then violates the key; the count of 1 below shows that b
    // was taken back.
    EXPECT_EQ(-9300, table->addNodes({node(L"g", L"b"), node(L"g", L"a")}));
    EXPECT_EQ(rows(), 1);
}

TEST_F(DataTableTest, WriteThroughModeDeletesBothAndEvictsOnlyUnheldNodes) {
    auto table = open(2);
    Node held;
    // The test keeps this pointer through the flush, which is what keeps the node in the cache.
    ASSERT_EQ(0, table->getNode(L"g", L"held", held));
    {
        // Leaves scope before the flush, so the cache is then the only holder and may let the node
        // go.
        Node dropped;
        ASSERT_EQ(0, table->getNode(L"g", L"dropped", dropped));
    }
    ASSERT_EQ(0, table->flushCache());
    // The held node is still the cached one; the other is read anew from its row.
    Node again;
    ASSERT_EQ(0, table->getNode(L"g", L"held", again));
    EXPECT_EQ(again.get(), held.get());
    // Changes the row behind the table: a node still cached would answer 0, one read from the row
    // answers 5.
    testkit::SqliteProbe(path()).exec("UPDATE tb_trans_data SET mtime=5 WHERE source='dropped'");
    Node reread;
    ASSERT_EQ(0, table->getNode(L"g", L"dropped", reread));
    EXPECT_EQ(reread->mtime, 5);

    {
        // The node is shared with the table, so its fields are changed under its lock. std::mutex
        // is not recursive, hence the scope that releases it before the node is passed on.
        std::lock_guard<std::mutex> guard(held->lock);
        held->mtime = 99;
    }
    ASSERT_EQ(0, table->replaceNode(held));
    // The value is in the file without a flush in between.
    EXPECT_EQ(testkit::SqliteProbe(path()).scalar("SELECT mtime FROM tb_trans_data WHERE source='held'"), 99);
    ASSERT_EQ(0, table->deleteNode(L"g", L"held"));
    EXPECT_EQ(testkit::SqliteProbe(path()).scalar("SELECT COUNT(0) FROM tb_trans_data WHERE source='held'"), 0);
    Node fresh;
    ASSERT_EQ(0, table->getNode(L"g", L"held", fresh));
    // The deletion took the cached node as well as the row: the next look-up makes a new node
    // although the test still holds the old one.
    EXPECT_NE(fresh.get(), held.get());
    EXPECT_EQ(fresh->mtime, 0);
}

TEST_F(DataTableTest, MemoryModeRewritesTheTableFromTheCache) {
    {
        // The row has to be in the file before the memory-mode table opens, since that table takes
        // its cache from there.
        auto table = open(0);
        ASSERT_EQ(0, table->replaceNode(node(L"g", L"loaded")));
    }
    auto table = open(1);
    // addNodes writes rows without filling the cache, so the look-up below misses and makes a
    // fresh node with mtime 0.
    ASSERT_EQ(0, table->addNodes({node(L"g", L"inserted")}));
    Node inserted;
    ASSERT_EQ(0, table->getNode(L"g", L"inserted", inserted));
    EXPECT_EQ(inserted->mtime, 0) << "memory mode answers from the cache, not from the row";
    // From here the cache alone holds the node, and the flush must still write it.
    inserted.reset();
    Node loaded;
    ASSERT_EQ(0, table->getNode(L"g", L"loaded", loaded));
    EXPECT_EQ(loaded->mtime, 132000000000000000);
    ASSERT_EQ(0, table->deleteNode(L"g", L"loaded"));
    EXPECT_EQ(rows(), 2) << "nothing is written before the flush";
    // The flush replaces the rows by the cache: loaded was deleted there and goes, inserted stays
    // because the look-up above put a node for it into the cache.
    ASSERT_EQ(0, table->flushCache());
    EXPECT_EQ(testkit::SqliteProbe(path()).column("SELECT source FROM tb_trans_data"),
              std::vector<std::string>{"inserted"});
}

TEST_F(DataTableTest, UploadAddressesNeverReachTheLog) {
    auto table = open(2);
    testkit::LogCapture log;
    ASSERT_EQ(0, table->addNodes({node(L"g", L"a")}));
    ASSERT_EQ(0, table->replaceNode(node(L"g", L"b")));
    Node cached;
    ASSERT_EQ(0, table->getNode(L"g", L"b", cached));
    ASSERT_EQ(0, table->flushCache());
    const std::string text = log.text();
    // Proves that the statements were logged at all; without it the missing secret below would
    // mean nothing.
    EXPECT_NE(text.find("REPLACE INTO tb_trans_data"), std::string::npos) << text;
    EXPECT_NE(text.find("'https://store.example/upload/***/4711'"), std::string::npos) << text;
    EXPECT_NE(text.find("Batch add data nodes. Group: g, total: 1"), std::string::npos) << text;
    EXPECT_EQ(text.find("SECRETKEY"), std::string::npos) << text;
    // Masking concerns the log alone: the row keeps the full address, which a resumed upload
    // needs.
    EXPECT_EQ(testkit::SqliteProbe(path()).column("SELECT userDefine FROM tb_trans_data WHERE source='a'").at(0),
              "https://store.example/upload/SECRETKEY/4711");
}

}  // namespace
