// The service handler: one reader per volume key, the size setting and the answers after failures.
#include <gtest/gtest.h>

#include "platform/clock/Clock.h"
#include "tools/testkit/FakeUsnJournal.h"
#include "usnwatch/ChangeJournalServiceImpl.h"

namespace {

class ChangeJournalServiceImplTest : public ::testing::Test {
protected:
    std::shared_ptr<testkit::FakeUsnJournal> fake = std::make_shared<testkit::FakeUsnJournal>();
    testkit::ScopedVolumeDevice scope{L'X', fake};
    std::unique_ptr<usnwatch::ChangeJournalServiceImpl> handler{new usnwatch::ChangeJournalServiceImpl()};

    void SetUp() override {
        zplat::setClockSpeed(1000);
        fake->activate(1, 0, 64ull << 20, 64ull << 20);
    }
    void TearDown() override {
        handler.reset();
        zplat::setClockSpeed(1);
    }
    void append(uint64_t id) {
        zplat::UsnRecordFields f;
        f.fileId = id;
        f.parentId = 5;
        f.reason = USN_REASON_FILE_CREATE;
        f.name = u"f";
        fake->appendV2(f);
    }
};

TEST_F(ChangeJournalServiceImplTest, RootsNameReadersByTheirFirstUnit) {
    EXPECT_EQ(handler->GetNextUSN("Q:\\"), -1);   // no such volume
    EXPECT_EQ(handler->CreateBackup("Q:\\"), 0);  // answers 0 all the same
    EXPECT_EQ(handler->GetNextUSN("Q:\\"), -1);
    append(1);
    EXPECT_EQ(handler->GetNextUSN("X:\\"), fake->nextUsn());
    // The lower-case letter is another reader of the same volume, with a size of its own; never
    // queried, it reads nothing, and its zeroed journal copy makes no journal anew.
    handler->SetMFTMaxSize("x:\\", 16);
    std::vector<KestroThriftService::KestroBackupNode> list;
    handler->GetBackupNode(list, "x:\\", 0);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(fake->count(FSCTL_READ_USN_JOURNAL), 0);
    EXPECT_EQ(fake->count(FSCTL_DELETE_USN_JOURNAL), 0);
    EXPECT_EQ(handler->GetNextUSN("x:\\"), fake->nextUsn());
    handler->GetBackupNode(list, "x:\\", 0);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(fake->count(FSCTL_DELETE_USN_JOURNAL), 1);  // 16 MiB asked for: made again
    EXPECT_EQ(fake->maximumSize(), 16u << 20);
    // An empty root is a reader of its own that opens nothing.
    EXPECT_EQ(handler->GetNextUSN(""), -1);
}

TEST_F(ChangeJournalServiceImplTest, SizesOutsideOneToFourGibibytesAreIgnored) {
    struct Case {
        int64_t mib;
        uint64_t size;  // of the journal after the next read
    } cases[] = {
        {64, 64ull << 20},  // the default: nothing made again
        {0, 64ull << 20},      {-1, 64ull << 20},
        {4097, 64ull << 20},   {int64_t(1) << 44, 64ull << 20},  // would overflow the shift
        {4096, 4096ull << 20}, {1, 1ull << 20},
    };
    for (const auto& k : cases) {
        handler->SetMFTMaxSize("X:\\", k.mib);
        ASSERT_GE(handler->GetNextUSN("X:\\"), 0);
        std::vector<KestroThriftService::KestroBackupNode> list;
        handler->GetBackupNode(list, "X:\\", 0);
        EXPECT_EQ(fake->maximumSize(), k.size) << k.mib;
    }
}

TEST_F(ChangeJournalServiceImplTest, FailedReadMakesTheNextUsnUnknownOnce) {
    append(1);
    const int64_t next = handler->GetNextUSN("X:\\");
    ASSERT_GT(next, 0);
    fake->failNext(FSCTL_READ_USN_JOURNAL, ERROR_JOURNAL_ENTRY_DELETED);
    std::vector<KestroThriftService::KestroBackupNode> list;
    handler->GetBackupNode(list, "X:\\", 0);
    EXPECT_TRUE(list.empty());  // the reply stays as it was
    EXPECT_EQ(handler->GetNextUSN("X:\\"), -1);
    EXPECT_EQ(handler->GetNextUSN("X:\\"), next);
}

TEST_F(ChangeJournalServiceImplTest, PathsById) {
    fake->setPath(7, u"\\a\\b.txt");
    std::string path;
    handler->GetFullPathByFileId(path, "X:\\", 7);
    EXPECT_EQ(path, "X:\\a\\b.txt");
    handler->GetFullPathByFileId(path, "X:\\", 8);
    EXPECT_EQ(path, "");
}

}  // namespace
