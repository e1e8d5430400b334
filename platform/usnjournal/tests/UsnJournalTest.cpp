// The volume device and the journal's states, sizes and error numbers.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "platform/usnjournal/tests/JournalTestKit.h"

namespace {

using journaltest::Volume;

// Fixture for the tests below. The test framework builds a new object for each test, so each one
// starts with drives of its own and no change to a volume carries over to the next.
class UsnJournalTest : public journaltest::JournalFixture {
protected:
    // C is the volume whose changes the tests record, D is a FAT32 volume without a journal, and E
    // is a spare whose folder one test removes.
    testkit::TempDrives drives{"C,D:FAT32,E"};
    // Has to stay below drives: members are initialised in the order of their declaration, and
    // this one calls drives.root.
    std::string c = drives.root('C');
};

TEST_F(UsnJournalTest, VolumeOpensGiveTheWindowsErrors) {
    // Removing the folder leaves the letter mapped. That tells ERROR_NOT_READY for E apart from
    // ERROR_FILE_NOT_FOUND for Q, which is in no map.
    ASSERT_EQ(rmdir(drives.root('E').c_str()), 0);
    struct Case {
        const wchar_t* name;
        DWORD error;
    } cases[] = {
        {L"\\\\.\\C:", ERROR_SUCCESS},          {L"\\\\.\\c:", ERROR_SUCCESS},
        {L"\\\\.\\D:", ERROR_SUCCESS},         // another file system opens, but has no journal
        {L"\\\\.\\Q:", ERROR_FILE_NOT_FOUND},  // not in the drive map
        {L"\\\\.\\E:", ERROR_NOT_READY},       // mapped, but its folder is missing
        {L"\\\\.\\C:\\", ERROR_FILE_NOT_FOUND}, {L"\\\\.\\PhysicalDrive0", ERROR_FILE_NOT_FOUND},
    };
    for (const Case& k : cases) {
        HANDLE h = CreateFileW(k.name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                               0, nullptr);
        // The last error is compared only after a failed open; a row with ERROR_SUCCESS asks for
        // nothing but a valid handle, which is then closed.
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, k.error == ERROR_SUCCESS) << zplat::wideToUtf8(k.name);
        if (h == INVALID_HANDLE_VALUE)
            EXPECT_EQ(GetLastError(), k.error) << zplat::wideToUtf8(k.name);
        else
            CloseHandle(h);
    }
}

TEST_F(UsnJournalTest, VolumeNeedsTheRightToTheJournalState) {
    // A state folder that cannot be made stands for one the caller may not write.
    const std::string blocker = state.sub("file");
    // The blocker is a plain file, so no folder can be made below it, even by root; permission
    // bits alone would not stop root.
    ASSERT_TRUE(testkit::writeFile(blocker, "x"));
    // Has to be set before the volumes below are opened, because the refusal is expected from the
    // open itself and not from a later journal call.
    testkit::ScopedEnv env("ZIVRA_USNJOURNAL_DIR", blocker + "/journals");
    Volume v;
    EXPECT_FALSE(v.ok());
    EXPECT_EQ(v.openError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    Volume fat(L'D');  // nothing of the journal is kept for a volume without one
    EXPECT_TRUE(fat.ok());
}

// Runs one table of DeviceIoControl calls. The size rows stand on both sides of a limit: 96 bytes
// are enough for the volume data and 95 are not, 56 are enough for a query and 55 are not.
TEST_F(UsnJournalTest, ControlCodesCheckTheirBuffers) {
    Volume v;
    ASSERT_TRUE(v.ok());
    // The journal must exist before the read request is built, since that request carries the id
    // which v.journal() reports.
    ASSERT_EQ(v.create(), ERROR_SUCCESS);
    Volume fat(L'D');
    ASSERT_TRUE(fat.ok());
    uint8_t buffer[256];
    // Starts at USN 0 with every reason bit set and no waiting. No file has changed since the
    // create, so the successful read in the table returns 8 bytes: the next USN and no record.
    READ_USN_JOURNAL_DATA_V0 read{0, 0xFFFFFFFFu, 0, 0, 0, v.journal().UsnJournalID};
    CREATE_USN_JOURNAL_DATA create{1 << 20, 1 << 20};
    // Only has to be non-null, because the call is expected to refuse overlapped use with
    // ERROR_INVALID_PARAMETER.
    OVERLAPPED* someOverlapped = reinterpret_cast<OVERLAPPED*>(buffer);
    struct Case {
        const char* what;
        HANDLE handle;
        DWORD code;
        const void* in;
        DWORD inSize;
        DWORD outSize;
        OVERLAPPED* overlapped;
        DWORD error;
        DWORD returned;
    } cases[] = {
        {"volume data", v.handle(), FSCTL_GET_NTFS_VOLUME_DATA, nullptr, 0, 96, nullptr, 0, 96},
        {"volume data, short output", v.handle(), FSCTL_GET_NTFS_VOLUME_DATA, nullptr, 0, 95, nullptr,
         ERROR_INSUFFICIENT_BUFFER, 0},
        {"volume data of another file system", fat.handle(), FSCTL_GET_NTFS_VOLUME_DATA, nullptr, 0, 96,
         nullptr, ERROR_INVALID_FUNCTION, 0},
        {"query of another file system", fat.handle(), FSCTL_QUERY_USN_JOURNAL, nullptr, 0, 56, nullptr,
         ERROR_INVALID_FUNCTION, 0},
        {"query", v.handle(), FSCTL_QUERY_USN_JOURNAL, nullptr, 0, 56, nullptr, 0, 56},
        {"query, short output", v.handle(), FSCTL_QUERY_USN_JOURNAL, nullptr, 0, 55, nullptr,
         ERROR_INSUFFICIENT_BUFFER, 0},
        {"create, short input", v.handle(), FSCTL_CREATE_USN_JOURNAL, &create, 8, 0, nullptr,
         ERROR_INVALID_PARAMETER, 0},
        {"read, short input", v.handle(), FSCTL_READ_USN_JOURNAL, &read, 32, 256, nullptr,
         ERROR_INVALID_PARAMETER, 0},
        {"read, output without room for the next USN", v.handle(), FSCTL_READ_USN_JOURNAL, &read,
         sizeof(read), 4, nullptr, ERROR_INSUFFICIENT_BUFFER, 0},
        {"read", v.handle(), FSCTL_READ_USN_JOURNAL, &read, sizeof(read), 256, nullptr, 0, 8},
        {"unknown code", v.handle(), 0x00090000u, nullptr, 0, 0, nullptr, ERROR_INVALID_FUNCTION, 0},
        {"overlapped", v.handle(), FSCTL_QUERY_USN_JOURNAL, nullptr, 0, 56, someOverlapped,
         ERROR_INVALID_PARAMETER, 0},
        {"not a handle", reinterpret_cast<HANDLE>(0x7FFF0), FSCTL_QUERY_USN_JOURNAL, nullptr, 0, 56, nullptr,
         ERROR_INVALID_HANDLE, 0},
    };
    // The row "not a handle" relies on how handles are numbered: they go up from 0x100 in steps of
    // 4, so 0x7FFF0 would come up only after about 131,000 registrations.
    for (const Case& k : cases) {
        // A start value that no row expects shows that the count is written on failure too, where
        // it has to become 0.
        DWORD returned = 12345;
        BOOL ok = DeviceIoControl(k.handle, k.code, const_cast<void*>(k.in), k.inSize,
                                  k.outSize ? buffer : nullptr, k.outSize, &returned, k.overlapped);
        EXPECT_EQ(ok != FALSE, k.error == 0) << k.what;
        if (!ok) {
            EXPECT_EQ(GetLastError(), k.error) << k.what;
        }
        EXPECT_EQ(returned, k.returned) << k.what;
    }
}

// Walks one volume through no journal, active, resized, being deleted, gone, and active again
// under a new id. Each stage uses ids and USNs saved from the stages before, so the order of the
// blocks matters.
TEST_F(UsnJournalTest, JournalGoesThroughItsStates) {
    Volume v;
    ASSERT_TRUE(v.ok());
    USN_JOURNAL_DATA_V0 data;
    EXPECT_EQ(v.query(data), static_cast<DWORD>(ERROR_JOURNAL_NOT_ACTIVE));
    EXPECT_EQ(v.remove(1), static_cast<DWORD>(ERROR_JOURNAL_NOT_ACTIVE));
    std::vector<zplat::UsnRecordFields> none;
    USN next = 0;
    EXPECT_EQ(v.readOnce(0, 0, none, next), static_cast<DWORD>(ERROR_JOURNAL_NOT_ACTIVE));

    ASSERT_EQ(v.create(8 << 20, 2 << 20), ERROR_SUCCESS);
    const USN_JOURNAL_DATA_V0 first = v.journal();
    EXPECT_NE(first.UsnJournalID, 0u);
    EXPECT_EQ(first.FirstUsn, 0);
    // Equal first and next USNs mean that the journal is active but holds no record yet.
    EXPECT_EQ(first.NextUsn, 0);
    EXPECT_EQ(first.MaximumSize, 8u << 20);
    EXPECT_EQ(first.AllocationDelta, 2u << 20);

    journaltest::writeBytes(c + "/one.txt", 10);
    std::vector<zplat::UsnRecordFields> records;
    ASSERT_EQ(v.readFrom(0, records), ERROR_SUCCESS);
    ASSERT_FALSE(records.empty());

    // Create on an active journal: new sizes, same id, the records stay.
    ASSERT_EQ(v.create(16 << 20, 4 << 20), ERROR_SUCCESS);
    const USN_JOURNAL_DATA_V0 resized = v.journal();
    EXPECT_EQ(resized.UsnJournalID, first.UsnJournalID);
    EXPECT_EQ(resized.MaximumSize, 16u << 20);
    EXPECT_EQ(resized.AllocationDelta, 4u << 20);
    // No file changes between the two reads, so an equal count shows that the resize dropped
    // nothing.
    std::vector<zplat::UsnRecordFields> again;
    ASSERT_EQ(v.readFrom(0, again), ERROR_SUCCESS);
    EXPECT_EQ(again.size(), records.size());

    EXPECT_EQ(v.remove(first.UsnJournalID + 1), static_cast<DWORD>(ERROR_INVALID_PARAMETER));  // another id
    // Flags of 0 ask neither for a deletion nor for a wait, so even the right id is refused.
    EXPECT_EQ(v.remove(first.UsnJournalID, 0), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    {
        // A deletion that runs a while: every journal call meanwhile answers 1178.
        testkit::ScopedEnv slow("ZIVRA_USNJOURNAL_DELETE_MS", "1500");
        // Returns while the deletion still runs. The four checks that follow must finish within
        // the delay, or they would meet a journal that is already gone.
        ASSERT_EQ(v.remove(first.UsnJournalID), ERROR_SUCCESS);
        EXPECT_EQ(v.query(data), static_cast<DWORD>(ERROR_JOURNAL_DELETE_IN_PROGRESS));
        EXPECT_EQ(v.create(), static_cast<DWORD>(ERROR_JOURNAL_DELETE_IN_PROGRESS));
        EXPECT_EQ(v.readOnce(resized.NextUsn, first.UsnJournalID, none, next),
                  static_cast<DWORD>(ERROR_JOURNAL_DELETE_IN_PROGRESS));
        EXPECT_EQ(v.remove(first.UsnJournalID), static_cast<DWORD>(ERROR_JOURNAL_DELETE_IN_PROGRESS));
        // Notify waits for its end.
        EXPECT_EQ(v.remove(first.UsnJournalID, USN_DELETE_FLAG_NOTIFY), ERROR_SUCCESS);
        EXPECT_EQ(v.query(data), static_cast<DWORD>(ERROR_JOURNAL_NOT_ACTIVE));
    }
    // A new journal: a new id, and USNs past every position the old one handed out.
    ASSERT_EQ(v.create(), ERROR_SUCCESS);
    const USN_JOURNAL_DATA_V0 renewed = v.journal();
    EXPECT_NE(renewed.UsnJournalID, first.UsnJournalID);
    // USNs that do not start over protect a reader with a saved position: its old USN lies below
    // the new lowest valid one and is refused, instead of pointing into unrelated records.
    EXPECT_GT(renewed.FirstUsn, resized.NextUsn);
    EXPECT_EQ(renewed.LowestValidUsn, renewed.FirstUsn);
    EXPECT_EQ(v.readOnce(resized.NextUsn, renewed.UsnJournalID, none, next),
              static_cast<DWORD>(ERROR_JOURNAL_ENTRY_DELETED));
    // A request for the old instance is refused too; 0 reads from the first record.
    EXPECT_EQ(v.readOnce(0, first.UsnJournalID, none, next), static_cast<DWORD>(ERROR_JOURNAL_ENTRY_DELETED));
    EXPECT_EQ(v.readOnce(0, renewed.UsnJournalID, none, next), ERROR_SUCCESS);
    EXPECT_EQ(next, renewed.NextUsn);
}

TEST_F(UsnJournalTest, JournalPastItsSizeDropsTheOldestDelta) {
    Volume v;
    ASSERT_TRUE(v.ok());
    ASSERT_EQ(v.create(4096, 2048), ERROR_SUCCESS);
    const uint64_t id = v.journal().UsnJournalID;
    // A record of version 2 has 60 fixed bytes before its name, so 150 files write at least 9000
    // bytes, well past the 6144 that the journal may hold here.
    for (int i = 0; i < 150; ++i) journaltest::writeBytes(c + "/file-" + std::to_string(i) + ".txt", 1);
    const USN_JOURNAL_DATA_V0 data = v.journal();
    EXPECT_EQ(data.UsnJournalID, id);
    EXPECT_GT(data.FirstUsn, 0);
    // The journal may pass its maximum by one allocation delta before the oldest part goes, hence
    // 4096 + 2048 = 6144.
    EXPECT_LE(data.NextUsn - data.FirstUsn, 4096 + 2048);
    std::vector<zplat::UsnRecordFields> records;
    USN next = 0;
    // A position just before the first kept record is refused, so a reader learns that it missed
    // changes. Only a start of 0 means "from the oldest there is", as the next read shows.
    EXPECT_EQ(v.readOnce(data.FirstUsn - 8, id, records, next),
              static_cast<DWORD>(ERROR_JOURNAL_ENTRY_DELETED));
    ASSERT_EQ(v.readFrom(0, records), ERROR_SUCCESS);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().usn, data.FirstUsn);
    EXPECT_NE(journaltest::reasonsOf(records, zplat::fileIdOfLinuxPath(c + "/file-149.txt")), 0u);
}

TEST_F(UsnJournalTest, ReadsFilterAndContinue) {
    Volume v;
    ASSERT_TRUE(v.ok());
    ASSERT_EQ(v.create(), ERROR_SUCCESS);
    for (int i = 0; i < 40; ++i) journaltest::writeBytes(c + "/f" + std::to_string(i), 100);
    std::vector<zplat::UsnRecordFields> all;
    USN_JOURNAL_DATA_V0 data;
    ASSERT_EQ(v.readFrom(0, all, &data), ERROR_SUCCESS);
    // Small answers continue from the USN they hand back and give the same records.
    std::vector<zplat::UsnRecordFields> pieces;
    USN at = 0;
    int reads = 0;
    // Reads the journal in answers of at most 300 bytes, 8 of which are the next USN, and feeds
    // each next USN into the following read.
    while (at < data.NextUsn) {
        USN next = 0;
        ASSERT_EQ(v.readOnce(at, data.UsnJournalID, pieces, next, 0xFFFFFFFFu, 300), ERROR_SUCCESS);
        // Without progress the loop would not end, so a read that hands back its own start stops
        // the test here.
        ASSERT_GT(next, at);
        at = next;
        ++reads;
    }
    EXPECT_GT(reads, 10);
    ASSERT_EQ(pieces.size(), all.size());
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(pieces[i].usn, all[i].usn);
    // A start inside a record begins at the next whole one.
    std::vector<zplat::UsnRecordFields> inside;
    USN next = 0;
    // Record starts are multiples of 8, so 4 bytes past the start of record 1 lies inside it, and
    // record 2 has to come first.
    ASSERT_EQ(v.readOnce(all[1].usn + 4, data.UsnJournalID, inside, next), ERROR_SUCCESS);
    ASSERT_FALSE(inside.empty());
    EXPECT_EQ(inside.front().usn, all[2].usn);
    // The reason mask keeps only what it names; a start at the end gives nothing and itself back.
    std::vector<zplat::UsnRecordFields> closes;
    ASSERT_EQ(v.readFrom(0, closes, nullptr, USN_REASON_CLOSE), ERROR_SUCCESS);
    ASSERT_FALSE(closes.empty());
    for (const auto& r : closes) EXPECT_NE(r.reason & USN_REASON_CLOSE, 0u);
    // Fewer records than the unfiltered read shows that the mask left something out; the loop
    // above alone would also pass without any filtering.
    EXPECT_LT(closes.size(), all.size());
    std::vector<zplat::UsnRecordFields> empty;
    ASSERT_EQ(v.readOnce(data.NextUsn, data.UsnJournalID, empty, next), ERROR_SUCCESS);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(next, data.NextUsn);
}

TEST_F(UsnJournalTest, ChangesBeforeTheJournalStayOutOfIt) {
    Volume v;
    ASSERT_TRUE(v.ok());
    journaltest::writeBytes(c + "/before.txt", 5);
    USN_JOURNAL_DATA_V0 data;
    // A change on the volume does not start a journal by itself; only the create below does.
    EXPECT_EQ(v.query(data), static_cast<DWORD>(ERROR_JOURNAL_NOT_ACTIVE));
    ASSERT_EQ(v.create(), ERROR_SUCCESS);
    journaltest::writeBytes(c + "/after.txt", 5);
    std::vector<zplat::UsnRecordFields> records;
    ASSERT_EQ(v.readFrom(0, records), ERROR_SUCCESS);
    for (const auto& r : records) EXPECT_NE(journaltest::name8(r), "before.txt");
    // Finding the later file shows that recording was on, so the absence of before.txt is not just
    // an empty journal.
    EXPECT_NE(journaltest::reasonsOf(records, zplat::fileIdOfLinuxPath(c + "/after.txt")), 0u);
}

}  // namespace
