// The records' defaults and the stored layout of a block entry.
#include <gtest/gtest.h>

#include <cstring>

#include "common/transfer_tables/TransRecords.h"

TEST(TransRecordsTest, DefaultsAreTheSharedOnes) {
    st_AsyncTransRootNode root;
    // The user id starts at -1, so 0 remains usable as a real id, while the numbers checked below
    // start at 0.
    EXPECT_EQ(root.userId, -1);
    EXPECT_EQ(root.priority, 4);
    // Fields of different types are cast to int64_t so that one initializer list can hold them;
    // size and transedSize are read through load().
    for (int64_t number : {int64_t(root.type), int64_t(root.fileType), int64_t(root.userType), root.size.load(),
                           int64_t(root.status), int64_t(root.statusEx), root.transedSize.load(),
                           int64_t(root.errorCode)})
        EXPECT_EQ(number, 0);
    EXPECT_TRUE(root.groupId.empty() && root.source.empty() && root.parent.empty() && root.name.empty());

    st_AsyncTransCompleteNode complete;
    EXPECT_EQ(complete.completeTime, 0);
    EXPECT_EQ(complete.userId, -1);

    st_AsyncTransDataNode data;
    EXPECT_EQ(data.fingerprint.algorithm, Fingerprint::NONE);
    EXPECT_EQ(data.blockNum, 0);
    EXPECT_EQ(data.blocks, nullptr);
    EXPECT_EQ(data.mtime, 0);

    st_AsyncTransDetailNode detail;
    EXPECT_EQ(detail.status, 0);
    EXPECT_FALSE(detail.data);
    EXPECT_FALSE(detail.root);
}

// The byte comparison spans three whole entries, so padding inside an entry must be zero too and
// not just the named fields.
TEST(TransRecordsTest, BlocksAreZeroedOwnedAndCopiedWhole) {
    st_AsyncTransDataNode data;
    ASSERT_TRUE(data.allocBlocks(3));
    ASSERT_EQ(data.blockNum, 3);
    const unsigned char zero[3 * sizeof(TransBlock)] = {};
    EXPECT_EQ(std::memcmp(data.blocks, zero, sizeof(zero)), 0);
    data.blocks[1].offset = 77;
    data.blocks[2].flag = 1;

    // The copy is taken after entries 1 and 2 were changed, so it must carry contents as well as
    // the count. Separate block pointers let each record release its own memory.
    st_AsyncTransDataNode copy(data);
    ASSERT_EQ(copy.blockNum, 3);
    EXPECT_NE(copy.blocks, data.blocks);
    EXPECT_EQ(copy.blocks[1].offset, 77);
    EXPECT_EQ(copy.blocks[2].flag, 1);

    data.releaseBlocks();
    EXPECT_EQ(data.blockNum, 0);
    EXPECT_EQ(data.blocks, nullptr);
    // Asking for zero blocks succeeds and leaves the pointer null, so callers must look at
    // blockNum before using blocks.
    EXPECT_TRUE(data.allocBlocks(0));
    EXPECT_EQ(data.blocks, nullptr);
}

// Raw bytes are compared because entries are stored as they lie in memory. The low byte 0x08 of
// blockSize comes first, and the next fields start at bytes 8, 16 and 24; reordering or resizing a
// field breaks stored entries.
TEST(TransRecordsTest, BlockEntryIsTheStoredLittleEndianLayout) {
    TransBlock block;
    std::memset(&block, 0, sizeof(block));
    block.blockSize = 0x0102030405060708;
    block.offset = 9;
    block.blockOffset = 10;
    block.flag = 1;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&block);
    EXPECT_EQ(bytes[0], 0x08);
    EXPECT_EQ(bytes[7], 0x01);
    EXPECT_EQ(bytes[8], 9);
    EXPECT_EQ(bytes[16], 10);
    EXPECT_EQ(bytes[24], 1);
}
