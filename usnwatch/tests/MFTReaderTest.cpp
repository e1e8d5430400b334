// The journal reader against the in-memory journal: the calls it makes, the records it keeps and
// the paths it names.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>

#include "platform/clock/Clock.h"
#include "platform/text/Text.h"
#include "tools/testkit/FakeUsnJournal.h"
#include "tools/testkit/TempDrives.h"
#include "usnwatch/MFTReader.h"

namespace {

using KestroThriftService::KestroBackupNode;
using usnwatch::MFTReader;

// Each test runs against a fake journal on volume X and a temporary drive X. The clock speed is
// shared state, so TearDown puts it back to 1 for the tests that follow.
class MFTReaderTest : public ::testing::Test {
protected:
    void SetUp() override { zplat::setClockSpeed(1000); }
    void TearDown() override { zplat::setClockSpeed(1); }

    testkit::TempDrives drives{"X"};
    std::shared_ptr<testkit::FakeUsnJournal> fake = std::make_shared<testkit::FakeUsnJournal>();
    testkit::ScopedVolumeDevice scope{L'X', fake};

    // A reader as the registry makes it.
    std::unique_ptr<MFTReader> reader(const std::wstring& root = L"X:\\") {
        // Takes the steps of getReader in the same order. A reader whose Init failed is still
        // returned, with initialized false.
        std::unique_ptr<MFTReader> r(new MFTReader());
        r->root = root;
        if (r->Init() == 0) r->initialized = true;
        return r;
    }

    static zplat::UsnRecordFields record(uint64_t id, const std::u16string& name, DWORD reason,
                                         DWORD sourceInfo = 0, DWORD attributes = FILE_ATTRIBUTE_ARCHIVE,
                                         uint64_t parent = 5) {
        zplat::UsnRecordFields f;
        f.fileId = id;
        f.parentId = parent;
        f.reason = reason;
        f.sourceInfo = sourceInfo;
        f.attributes = attributes;
        f.name = name;
        return f;
    }

    std::vector<std::string> filesOfDrive() {
        std::vector<std::string> names;
        DIR* dir = opendir(drives.root('X').c_str());
        // When the folder cannot be opened, d is null at once and the list stays empty, so a
        // comparison with expected names fails without a crash.
        while (struct dirent* d = dir ? readdir(dir) : nullptr) {
            std::string name = d->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        if (dir) closedir(dir);
        return names;
    }
};

TEST_F(MFTReaderTest, NextUsnMakesTheJournalWhenThereIsNone) {
    auto r = reader();
    ASSERT_TRUE(r->initialized);
    ASSERT_TRUE(testkit::writeFile(drives.path('X', "1.txt"), "a user's file"));
    // No USN is negative, so a -5 that survives the call would show that next was not written.
    int64_t next = -5;
    EXPECT_EQ(r->getNextUsn(next), 0);
    EXPECT_EQ(next, fake->nextUsn());
    EXPECT_EQ(fake->count(FSCTL_CREATE_USN_JOURNAL), 1);
    // Both sizes of the new journal are the reader's size.
    const auto calls = fake->calls();
    for (const auto& c : calls) {
        if (c.code != FSCTL_CREATE_USN_JOURNAL) continue;
        CREATE_USN_JOURNAL_DATA create;
        ASSERT_EQ(c.input.size(), sizeof(create));
        std::memcpy(&create, c.input.data(), sizeof(create));
        EXPECT_EQ(create.MaximumSize, 0x4000000u);
        EXPECT_EQ(create.AllocationDelta, 0x4000000u);
    }
    // The probe file went into the root under a name of its own and is gone again; the user's
    // "1.txt" was not touched.
    EXPECT_EQ(filesOfDrive(), std::vector<std::string>{"1.txt"});
    EXPECT_EQ(testkit::readFile(drives.path('X', "1.txt")), "a user's file");
}

TEST_F(MFTReaderTest, NextUsnWaitsForADeletionAndGivesUpOnOtherErrors) {
    // Each script sets up the fake before the reader is made; result is the expected return of
    // getNextUsn, creates the number of create calls it must make.
    struct Case {
        const char* name;
        std::function<void(testkit::FakeUsnJournal&)> script;
        int result;
        int creates;
    } cases[] = {
        {"active", [](testkit::FakeUsnJournal& f) { f.activate(3); }, 0, 0},
        {"deleting, then none",
         [](testkit::FakeUsnJournal& f) {
             // A journal under deletion is waited out and then replaced, hence success with one
             // create.
             f.activate(3);
             f.deletingFor(3);
         },
         0, 1},
        {"not active and not made",
         [](testkit::FakeUsnJournal& f) {
             // The create is refused and both queries say not active. The caller gets the query's
             // error, not ERROR_ACCESS_DENIED from the create.
             f.failNext(FSCTL_CREATE_USN_JOURNAL, ERROR_ACCESS_DENIED);
             f.failNext(FSCTL_QUERY_USN_JOURNAL, ERROR_JOURNAL_NOT_ACTIVE, 2);
         },
         ERROR_JOURNAL_NOT_ACTIVE, 1},
        {"deleting again after the journal was made",
         [](testkit::FakeUsnJournal& f) {
             // Queued failures are used in order: the first query leads to a create, and the
             // second ends the call. A deletion is not waited for once the journal has been made.
             f.failNext(FSCTL_QUERY_USN_JOURNAL, ERROR_JOURNAL_NOT_ACTIVE);
             f.failNext(FSCTL_QUERY_USN_JOURNAL, ERROR_JOURNAL_DELETE_IN_PROGRESS);
         },
         ERROR_JOURNAL_DELETE_IN_PROGRESS, 1},
        {"another error",
         [](testkit::FakeUsnJournal& f) { f.failNext(FSCTL_QUERY_USN_JOURNAL, ERROR_INVALID_FUNCTION); },
         ERROR_INVALID_FUNCTION, 0},
        {"not NTFS",
         [](testkit::FakeUsnJournal& f) { f.failNext(FSCTL_GET_NTFS_VOLUME_DATA, ERROR_INVALID_FUNCTION); },
         ERROR_INVALID_FUNCTION, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto fresh = std::make_shared<testkit::FakeUsnJournal>();
        // Takes over letter X from the fixture's device for this round. It is made before the
        // reader and so destroyed after it.
        testkit::ScopedVolumeDevice here(L'X', fresh);
        k.script(*fresh);
        auto r = reader();
        int64_t next = -5;
        EXPECT_EQ(r->getNextUsn(next), k.result);
        EXPECT_EQ(fresh->count(FSCTL_CREATE_USN_JOURNAL), k.creates);
        if (k.result != 0) {
            EXPECT_EQ(next, -5);
            EXPECT_EQ(r->journal.UsnJournalID, 0u);  // zeroed after a failed query
        }
    }
    MFTReader idle;
    int64_t next = 7;
    EXPECT_EQ(idle.getNextUsn(next), -1);
    EXPECT_EQ(next, 7);
}

TEST_F(MFTReaderTest, ReadKeepsVersionTwoAndThreeRecordsButAuxiliaryOnes) {
    fake->activate(9, 0x10000);
    fake->appendV2(record(11, u"kept.txt", USN_REASON_FILE_CREATE, 0, FILE_ATTRIBUTE_ARCHIVE, 5));
    fake->appendV2(record(12, u"aux.txt", USN_REASON_FILE_CREATE, USN_SOURCE_AUXILIARY_DATA));
    // Source info 2 alone drops the record above; 3 holds the same bit together with bit 1, and
    // this record is kept as list[1].
    fake->appendV2(record(13, u"source3.txt", USN_REASON_DATA_EXTEND, 3));
    zplat::UsnRecordFields wide =
        record(14, u"v3 \u00e9t\u00e9.txt", USN_REASON_RENAME_NEW_NAME, 4, FILE_ATTRIBUTE_DIRECTORY, 77);
    wide.fileIdHigh = 0xFFFF;
    wide.parentIdHigh = 0xEEEE;
    fake->appendV3(wide);
    fake->appendV4(record(15, u"", USN_REASON_DATA_OVERWRITE), {{0, 10}});
    std::vector<uint8_t> odd = zplat::usnRecordV2(record(16, u"v9", USN_REASON_FILE_CREATE));
    // Byte 4 is the low byte of the major version, right after the four-byte record length. The
    // length stays true, so the walk can step over this record and reach number 17.
    odd[4] = 9;  // a version nobody knows: logged and skipped
    fake->appendRaw(odd);
    fake->appendV2(record(17, u"\xD800lone", USN_REASON_FILE_DELETE));  // a lone surrogate
    auto r = reader();
    int64_t next = 0;
    ASSERT_EQ(r->getNextUsn(next), 0);
    std::vector<KestroBackupNode> list;
    ASSERT_EQ(r->ReadChangeJournal(list, 0x10000), 0);
    // Of seven records, 11, 13, 14 and 17 remain; 12 is auxiliary, 15 has version 4 and 16 version
    // 9.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].localId, 11);
    EXPECT_EQ(list[0].localParent, 5);
    EXPECT_EQ(list[0].path, "kept.txt");
    EXPECT_EQ(list[0].reason, static_cast<int32_t>(USN_REASON_FILE_CREATE));
    EXPECT_EQ(list[0].fileAttribute, static_cast<int32_t>(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(list[0].mtime, 0);
    EXPECT_EQ(list[0].size, 0);
    EXPECT_EQ(list[1].localId, 13);
    EXPECT_EQ(list[2].localId, 14);  // the low 64 bits of the 128-bit ids
    EXPECT_EQ(list[2].localParent, 77);
    EXPECT_EQ(list[2].path, "v3 \xC3\xA9t\xC3\xA9.txt");
    EXPECT_EQ(list[2].fileAttribute, static_cast<int32_t>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(list[3].path, "\xEF\xBF\xBDlone");  // the replacement character
    // The reason mask asked for: what the backup needs, not closes, security or old names.
    const auto calls = fake->calls();
    READ_USN_JOURNAL_DATA_V0 asked;
    for (const auto& c : calls)
        if (c.code == FSCTL_READ_USN_JOURNAL) std::memcpy(&asked, c.input.data(), sizeof(asked));
    // The mask is 0x7 for data changes, 0x700 for create, delete and extended attributes, 0x2000
    // for the new name and 0x8000 for basic information.
    EXPECT_EQ(asked.ReasonMask, 0xA707u);
    EXPECT_EQ(asked.UsnJournalID, 9u);
}

TEST_F(MFTReaderTest, ReadStopsAtARecordOfLengthZeroAndReadsBacklogsInPieces) {
    fake->activate(4);
    fake->appendV2(record(1, u"before", USN_REASON_FILE_CREATE));
    // Length 0 with version 2. A walk that steps by the record length would never leave it, so the
    // reader has to stop there, and "after" is lost from this answer although the call returns 0.
    std::vector<uint8_t> empty(64, 0);
    empty[4] = 2;
    fake->appendRaw(empty);
    fake->appendV2(record(2, u"after", USN_REASON_FILE_CREATE));
    auto r = reader();
    int64_t next = 0;
    ASSERT_EQ(r->getNextUsn(next), 0);
    std::vector<KestroBackupNode> list;
    ASSERT_EQ(r->ReadChangeJournal(list, 0), 0);
    ASSERT_EQ(list.size(), 1u);  // the walk of that answer ends at the empty record
    EXPECT_EQ(list[0].path, "before");

    fake->activate(5);
    // A name of 27 units takes 54 bytes; with the 60-byte header and rounding to 8 that is 120
    // bytes a record. 20000 of them make 2400000 bytes, more than two buffers of 1048576, so at
    // least three reads are needed.
    for (int i = 0; i < 20000; ++i)
        fake->appendV2(record(100 + i, u"a-rather-long-file-name.txt", USN_REASON_DATA_EXTEND));
    // The reader must query again: the new journal has another id and another end, and a read goes
    // only as far as the last query's next USN.
    ASSERT_EQ(r->getNextUsn(next), 0);
    list.clear();
    ASSERT_EQ(r->ReadChangeJournal(list, 0), 0);
    EXPECT_EQ(list.size(), 20000u);
    EXPECT_GE(fake->count(FSCTL_READ_USN_JOURNAL), 3);  // 1 MiB at a time
}

TEST_F(MFTReaderTest, ReadFromTheEndReadsNothingButStillChecksTheSize) {
    fake->activate(6, 0, 32ull << 20, 8ull << 20);  // a journal the system made, of another size
    fake->appendV2(record(1, u"x", USN_REASON_FILE_CREATE));
    auto r = reader();
    int64_t next = 0;
    ASSERT_EQ(r->getNextUsn(next), 0);
    std::vector<KestroBackupNode> list;
    // Starting at next leaves an empty range, so no read call is made, yet the size check still
    // runs and finds 32 MiB against the reader's 64 MiB.
    ASSERT_EQ(r->ReadChangeJournal(list, next), 0);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(fake->count(FSCTL_READ_USN_JOURNAL), 0);
    // Deleted and made again with the reader's size.
    EXPECT_EQ(fake->count(FSCTL_DELETE_USN_JOURNAL), 1);
    EXPECT_EQ(fake->maximumSize(), 0x4000000u);
    EXPECT_NE(fake->journalId(), 6u);
}

TEST_F(MFTReaderTest, FailedReadIsMarkedAndAZeroedJournalIsNeverRecreated) {
    fake->activate(8, 0x20000);
    fake->appendV2(record(1, u"x", USN_REASON_FILE_CREATE));
    auto r = reader();
    r->maxSize = 32ll << 20;  // the size of the fake's journal: no recreation on that account
    int64_t next = 0;
    ASSERT_EQ(r->getNextUsn(next), 0);
    std::vector<KestroBackupNode> list;
    EXPECT_EQ(r->ReadChangeJournal(list, 8), ERROR_JOURNAL_ENTRY_DELETED);  // below the first record
    EXPECT_TRUE(r->readFailed);
    EXPECT_TRUE(list.empty());

    // A failed query zeroes the journal copy: the size check after a read must not act on it.
    fake->failNext(FSCTL_QUERY_USN_JOURNAL, ERROR_INVALID_FUNCTION);
    EXPECT_EQ(r->getNextUsn(next), ERROR_INVALID_FUNCTION);
    // 16 MiB differs from the fake's 32 MiB and from the zeroed copy, so a bare comparison of
    // sizes would delete the journal. Only the record of a successful query holds it back.
    r->maxSize = 16ll << 20;
    const int deletes = fake->count(FSCTL_DELETE_USN_JOURNAL);
    r->ReadChangeJournal(list, 0);
    r->RecreateChangejournal();
    EXPECT_EQ(fake->count(FSCTL_DELETE_USN_JOURNAL), deletes);
    EXPECT_EQ(fake->journalId(), 8u);
}

TEST_F(MFTReaderTest, PathsByIdAskAgainForLongNames) {
    std::u16string longPath;
    // Three folder names of 100 units, each with its backslash, give 303 units, more than the 260
    // of MAX_PATH.
    for (int i = 0; i < 3; ++i) longPath += u"\\" + std::u16string(100, static_cast<char16_t>(u'a' + i));
    fake->setPath(21, u"\\docs\\plan.txt");
    fake->setPath(22, longPath);
    fake->setPath(23, u"\\");
    struct Case {
        std::wstring root;
        int64_t id;
        std::wstring path;
    } cases[] = {
        {L"X:\\", 21, L"X:\\docs\\plan.txt"},
        {L"x", 21, L"x:\\docs\\plan.txt"},  // the letter as the caller gave it
        {L"X:\\", 22, L"X:" + zplat::utf16ToWide(longPath)},
        {L"X:\\", 23, L"X:\\"},
        {L"X:\\", 99, L""},  // no such id
        {L"Q:\\", 21, L""},  // no such volume
        {L"", 21, L""},
    };
    // Static, so no reader is needed; each failure gives an empty path.
    for (const Case& k : cases) EXPECT_EQ(MFTReader::GetFullPathByFileId(k.root, k.id), k.path) << k.id;
}

}  // namespace
