// The in-memory fake answers through the same device calls as the stand-in and scripts what a
// recorder of real changes cannot make.
#include <cstddef>

#include "platform/usnjournal/tests/JournalTestKit.h"
#include "tools/testkit/FakeUsnJournal.h"

namespace {

using journaltest::Volume;

// Scripts records, errors and paths on an in-memory journal for drive X and checks them through
// ordinary device calls. Each test has its own fake, opens a Volume on the same letter and sets up
// the fake directly, while the answers come back through the volume handle. What is scripted takes
// effect on later calls, so the order of scripting and asking is part of each test. One test picks
// the raw answer apart byte by byte, because it holds record versions and a broken record that the
// V2 decoder behind readOnce is not meant for.
class FakeUsnJournalTest : public ::testing::Test {
protected:
    // Must stay declared before scope: members are built in declaration order and scope is
    // initialised from this pointer.
    std::shared_ptr<testkit::FakeUsnJournal> fake = std::make_shared<testkit::FakeUsnJournal>();
    testkit::ScopedVolumeDevice scope{L'X', fake};

    // One raw device read: the USN handed back and the bytes of the records.
    DWORD rawRead(HANDLE volume, USN start, std::vector<uint8_t>& bytes, USN& next,
                  DWORD outSize = 0x100000) {
        // All reason bits are set so no record is filtered out, and the zero wait fields make the
        // read answer at once instead of blocking for new records.
        READ_USN_JOURNAL_DATA_V0 request{start, 0xFFFFFFFFu, 0, 0, 0, fake->journalId()};
        std::vector<uint8_t> out(outSize);
        DWORD returned = 0;
        if (!DeviceIoControl(volume, FSCTL_READ_USN_JOURNAL, &request, sizeof(request), out.data(), outSize,
                             &returned, nullptr))
            return GetLastError();
        std::memcpy(&next, out.data(), sizeof(next));
        // returned counts the leading 8-byte USN too, so an answer of exactly 8 bytes leaves bytes
        // empty.
        bytes.assign(out.begin() + sizeof(USN), out.begin() + returned);
        return ERROR_SUCCESS;
    }
};

zplat::UsnRecordFields fields(uint64_t id, const char16_t* name, DWORD reason, DWORD sourceInfo = 0) {
    zplat::UsnRecordFields f;
    f.fileId = id;
    // The NTFS root folder: sequence number 5 in the top 16 bits, record number 5 in the lower 48.
    f.parentId = 0x0005000000000005ull;
    f.reason = reason;
    f.sourceInfo = sourceInfo;
    f.name = name;
    return f;
}

TEST_F(FakeUsnJournalTest, ScriptsRecordsOfEveryVersion) {
    Volume v(L'X');
    ASSERT_TRUE(v.ok());
    USN_JOURNAL_DATA_V0 data;
    EXPECT_EQ(v.query(data), static_cast<DWORD>(ERROR_JOURNAL_NOT_ACTIVE));
    fake->activate(42, 4096);
    const USN a = fake->appendV2(fields(1, u"aux.txt", USN_REASON_FILE_CREATE, USN_SOURCE_AUXILIARY_DATA));
    zplat::UsnRecordFields wide = fields(2, u"v3.txt", USN_REASON_DATA_EXTEND);
    // The upper half of the 128-bit id. It comes back as Identifier[8], while the low half, 2,
    // starts at Identifier[0].
    wide.fileIdHigh = 0xAB;
    const USN b = fake->appendV3(wide);
    const USN d = fake->appendV4(fields(3, u"", USN_REASON_DATA_OVERWRITE), {{0, 4096}, {8192, 4096}});
    std::vector<uint8_t> broken(64, 0);  // RecordLength 0
    // Offset 4 is the low byte of MajorVersion, so this claims to be a V2 record whose length
    // would never move a reader forward.
    broken[4] = 2;
    const USN e = fake->appendRaw(broken);
    const USN f = fake->appendV2(fields(5, u"after.txt", USN_REASON_FILE_DELETE, 3));
    EXPECT_EQ(a, 4096);
    EXPECT_LT(a, b);
    EXPECT_LT(d, e);
    ASSERT_EQ(v.query(data), ERROR_SUCCESS);
    EXPECT_EQ(data.UsnJournalID, 42u);
    EXPECT_EQ(data.FirstUsn, 4096);
    EXPECT_EQ(data.NextUsn, fake->nextUsn());

    std::vector<uint8_t> bytes;
    USN next = 0;
    // Start 0 means the oldest record, so it works although the journal begins at 4096. Another
    // start below the first record is refused, as ScriptsTheJournalErrors shows with 8.
    ASSERT_EQ(rawRead(v.handle(), 0, bytes, next), ERROR_SUCCESS);
    EXPECT_EQ(next, data.NextUsn);
    // The records in journal order, as they were given.
    USN_RECORD_V2 r2;
    // Copies just the fixed part, since the name after it varies in length. RecordLength then
    // gives the step to the next record.
    std::memcpy(&r2, bytes.data(), offsetof(USN_RECORD_V2, FileName));
    EXPECT_EQ(r2.MajorVersion, 2);
    EXPECT_EQ(r2.SourceInfo, USN_SOURCE_AUXILIARY_DATA);
    EXPECT_EQ(r2.Usn, a);
    size_t at = r2.RecordLength;
    USN_RECORD_V3 r3;
    std::memcpy(&r3, bytes.data() + at, offsetof(USN_RECORD_V3, FileName));
    EXPECT_EQ(r3.MajorVersion, 3);
    EXPECT_EQ(r3.FileReferenceNumber.Identifier[0], 2);
    EXPECT_EQ(r3.FileReferenceNumber.Identifier[8], 0xAB);
    EXPECT_EQ(r3.Usn, b);
    at += r3.RecordLength;
    USN_RECORD_V4 r4;
    std::memcpy(&r4, bytes.data() + at, offsetof(USN_RECORD_V4, Extents));
    EXPECT_EQ(r4.MajorVersion, 4);
    EXPECT_EQ(r4.NumberOfExtents, 2);
    at += r4.RecordLength;
    // Starts at 1 so the check proves that a zero was really copied. The walk ends here, because a
    // zero length gives no step to the record behind it.
    DWORD zero = 1;
    std::memcpy(&zero, bytes.data() + at, sizeof(zero));
    EXPECT_EQ(zero, 0u);
    // USNs are byte offsets, so f - a is the size of everything before the last record, and that
    // record adds its own size for the 9 characters of "after.txt".
    EXPECT_EQ(bytes.size(), static_cast<size_t>(f - a) + zplat::usnRecordV2Size(9));
}

TEST_F(FakeUsnJournalTest, BacklogOverOneMebibyteReadsInPieces) {
    Volume v(L'X');
    fake->activate(7);
    for (int i = 0; i < 20000; ++i)
        fake->appendV2(fields(100 + i, u"some-file-name.txt", USN_REASON_DATA_EXTEND));
    // An 18-character name makes a 96-byte V2 record (60 fixed, 36 for the name), so 20000 of them
    // take 1,920,000 bytes, more than one 1,048,576-byte buffer holds.
    ASSERT_GT(fake->nextUsn(), 1 << 20);
    std::vector<zplat::UsnRecordFields> records;
    USN at = 0;
    int reads = 0;
    while (at < fake->nextUsn()) {
        USN next = 0;
        ASSERT_EQ(v.readOnce(at, 7, records, next, 0xFFFFFFFFu, 0x100000), ERROR_SUCCESS);
        // Without progress the loop would never end, so a read that hands back its own start stops
        // the test.
        ASSERT_GT(next, at);
        at = next;
        ++reads;
    }
    EXPECT_GE(reads, 2);
    ASSERT_EQ(records.size(), 20000u);
    EXPECT_EQ(records.back().fileId, 100u + 19999u);
    // A limit on the answer makes many small reads.
    fake->limitReadBytes(1000);
    // readOnce appends, so the 20000 earlier records have to go before the count below means
    // anything.
    records.clear();
    USN next = 0;
    ASSERT_EQ(v.readOnce(0, 7, records, next, 0xFFFFFFFFu, 0x100000), ERROR_SUCCESS);
    // 1000 / 96 gives at most 10 records, although the caller's buffer is still 1 MiB.
    EXPECT_LE(records.size(), 1000u / zplat::usnRecordV2Size(18));
}

TEST_F(FakeUsnJournalTest, ScriptsTheJournalErrors) {
    Volume v(L'X');
    fake->activate(9, 0x10000);
    fake->appendV2(fields(1, u"a", USN_REASON_FILE_CREATE));
    std::vector<zplat::UsnRecordFields> records;
    USN next = 0;
    // Below the first record.
    EXPECT_EQ(v.readOnce(8, 9, records, next), static_cast<DWORD>(ERROR_JOURNAL_ENTRY_DELETED));
    // The scripted failure is used up by one call: the same read fails once and then succeeds.
    fake->failNext(FSCTL_READ_USN_JOURNAL, ERROR_JOURNAL_ENTRY_DELETED);
    EXPECT_EQ(v.readOnce(0x10000, 9, records, next), static_cast<DWORD>(ERROR_JOURNAL_ENTRY_DELETED));
    EXPECT_EQ(v.readOnce(0x10000, 9, records, next), ERROR_SUCCESS);
    // A deletion that runs for two calls, then no journal.
    ASSERT_EQ(v.remove(9), ERROR_SUCCESS);
    fake->activate(9, 0x10000);
    fake->deletingFor(2);
    USN_JOURNAL_DATA_V0 data;
    // The query uses up the first of the two calls and the create below the second, so the query
    // after them finds no journal.
    EXPECT_EQ(v.query(data), static_cast<DWORD>(ERROR_JOURNAL_DELETE_IN_PROGRESS));
    EXPECT_EQ(v.create(), static_cast<DWORD>(ERROR_JOURNAL_DELETE_IN_PROGRESS));
    EXPECT_EQ(v.query(data), static_cast<DWORD>(ERROR_JOURNAL_NOT_ACTIVE));
    ASSERT_EQ(v.create(1 << 20, 1 << 20), ERROR_SUCCESS);
    ASSERT_EQ(v.query(data), ERROR_SUCCESS);
    // A created journal gets a new id, which is how a reader notices that its saved USNs belong to
    // an older one.
    EXPECT_NE(data.UsnJournalID, 9u);
    EXPECT_EQ(data.MaximumSize, 1u << 20);
    // Failures on demand, and what was asked.
    fake->failNext(FSCTL_GET_NTFS_VOLUME_DATA, ERROR_INVALID_FUNCTION);
    NTFS_VOLUME_DATA_BUFFER volume;
    DWORD returned = 0;
    EXPECT_FALSE(DeviceIoControl(v.handle(), FSCTL_GET_NTFS_VOLUME_DATA, nullptr, 0, &volume, sizeof(volume),
                                 &returned, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
    // The create refused during the deletion counts as well as the one that worked; activate does
    // not.
    EXPECT_EQ(fake->count(FSCTL_CREATE_USN_JOURNAL), 2);
    const auto calls = fake->calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().code, static_cast<DWORD>(FSCTL_GET_NTFS_VOLUME_DATA));
    // Affects opens from here on, so a new Volume is needed to see it.
    fake->failOpen(ERROR_ACCESS_DENIED);
    Volume refused(L'X');
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.openError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(FakeUsnJournalTest, AnswersPathsById) {
    Volume v(L'X');
    fake->setPath(11, u"\\docs\\plan.txt");
    uint64_t id = 11;
    // For an open by id the name is the 8 raw bytes of the id, not text. It points at the variable
    // itself, so setting id to 12 further down redirects the next open.
    UNICODE_STRING name{8, 8, reinterpret_cast<char16_t*>(&id)};
    OBJECT_ATTRIBUTES attributes{sizeof(OBJECT_ATTRIBUTES), v.handle(), &name, 0, nullptr, nullptr};
    IO_STATUS_BLOCK io;
    HANDLE file = nullptr;
    ASSERT_EQ(NtCreateFile(&file, FILE_GENERIC_READ, &attributes, &io, nullptr, 0, 3, FILE_OPEN,
                           FILE_OPEN_BY_FILE_ID, nullptr, 0),
              STATUS_SUCCESS);
    uint8_t buffer[64];
    ASSERT_EQ(NtQueryInformationFile(file, &io, buffer, sizeof(buffer), FileNameInformation), STATUS_SUCCESS);
    // The name follows a 4-byte length and has no terminator to rely on, hence the explicit 14
    // characters.
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buffer + 4), 14), u"\\docs\\plan.txt");
    fake->removePath(11);  // deleted while open
    // The handle stays valid but the path is looked up at query time, so the deletion shows here
    // and not at the open.
    EXPECT_EQ(NtQueryInformationFile(file, &io, buffer, sizeof(buffer), FileNameInformation),
              STATUS_FILE_DELETED);
    CloseHandle(file);
    id = 12;
    EXPECT_EQ(NtCreateFile(&file, FILE_GENERIC_READ, &attributes, &io, nullptr, 0, 3, FILE_OPEN,
                           FILE_OPEN_BY_FILE_ID, nullptr, 0),
              STATUS_INVALID_PARAMETER);
}

}  // namespace
