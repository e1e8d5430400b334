// Changes are never silently missed: a lost kernel queue, folders beyond the watch limit, and a
// recorder in another process that ends.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/process/Process.h"
#include "platform/usnjournal/tests/JournalTestKit.h"

namespace {

using journaltest::Volume;

// Puts the recorder in situations where it cannot take down a change as it happens, and checks
// that a reader is either told so or still gets the change. Two tests lower a limit through the
// environment before a volume is opened, go past it, and expect a new journal whose first USN lies
// above the old end, so that a read from the old position fails instead of skipping the gap. The
// other two run a helper process beside this one, once as the holder that is killed and once as
// the reader.
class RecorderLimitsTest : public journaltest::JournalFixture {};

// The path is looked up at the time of the call, so the id of a file about to be deleted has to be
// taken while the file still exists.
uint64_t idOf(const std::string& path) { return zplat::fileIdOfLinuxPath(path); }

TEST_F(RecorderLimitsTest, LostKernelQueueEndsTheJournal) {
    testkit::TempDrives drives("C");
    const std::string c = drives.root('C');
    // Set before the volume is opened so that the recorder starts with it. One file stays under
    // 40, while the loop of 60 goes past it.
    testkit::ScopedEnv overflow("ZIVRA_USNJOURNAL_OVERFLOW_AFTER", "40");
    Volume v;
    ASSERT_EQ(v.create(), ERROR_SUCCESS);
    journaltest::writeBytes(c + "/first.txt", 1);
    const USN_JOURNAL_DATA_V0 before = v.journal();
    ASSERT_GT(before.NextUsn, 0);
    for (int i = 0; i < 60; ++i) journaltest::writeBytes(c + "/f" + std::to_string(i), 10);
    const USN_JOURNAL_DATA_V0 after = v.journal();
    EXPECT_NE(after.UsnJournalID, before.UsnJournalID);
    EXPECT_GT(after.FirstUsn, before.NextUsn);
    std::vector<zplat::UsnRecordFields> records;
    USN next = 0;
    // The new journal id goes with the old position on purpose: the id matches, so the error is
    // about the position, which lies below FirstUsn.
    EXPECT_EQ(v.readOnce(before.NextUsn, after.UsnJournalID, records, next),
              static_cast<DWORD>(ERROR_JOURNAL_ENTRY_DELETED));
    // The walk after the loss found what the lost events were about, and recording goes on.
    journaltest::writeBytes(c + "/late.txt", 1);
    // A start of 0 means the oldest record held, so unlike the old position it is not refused.
    ASSERT_EQ(v.readFrom(0, records), ERROR_SUCCESS);
    EXPECT_NE(journaltest::reasonsOf(records, idOf(c + "/late.txt")) & USN_REASON_FILE_CREATE, 0u);
    for (int i = 0; i < 60; ++i) {
        const uint64_t id = idOf(c + "/f" + std::to_string(i));
        // An open by id passes the eight raw bytes of the id as the name; both lengths count
        // bytes, and id must stay alive until the call returns.
        UNICODE_STRING name{8, 8, reinterpret_cast<char16_t*>(const_cast<uint64_t*>(&id))};
        OBJECT_ATTRIBUTES attributes{sizeof(OBJECT_ATTRIBUTES), v.handle(), &name, 0, nullptr, nullptr};
        IO_STATUS_BLOCK io;
        HANDLE file = nullptr;
        EXPECT_EQ(NtCreateFile(&file, FILE_GENERIC_READ, &attributes, &io, nullptr, 0, 3, FILE_OPEN,
                               FILE_OPEN_BY_FILE_ID, nullptr, 0),
                  STATUS_SUCCESS)
            << i;
        if (file != nullptr) CloseHandle(file);
    }
    EXPECT_EQ(v.journal().UsnJournalID, after.UsnJournalID);
}

TEST_F(RecorderLimitsTest, FoldersBeyondTheWatchLimitAreWalkedBeforeEachRead) {
    testkit::TempDrives drives("C");
    const std::string c = drives.root('C');
    // With the root and /a the drive starts with two folders; the three made later bring it to
    // five, past the limit of 3.
    testkit::ScopedEnv limit("ZIVRA_USNJOURNAL_WATCH_LIMIT", "3");
    ASSERT_EQ(mkdir((c + "/a").c_str(), 0755), 0);
    Volume v;
    ASSERT_EQ(v.create(), ERROR_SUCCESS);
    journaltest::writeBytes(c + "/first.txt", 1);
    const USN_JOURNAL_DATA_V0 before = v.journal();
    ASSERT_GT(before.NextUsn, 0);
    for (const char* f : {"/b", "/x", "/y"}) ASSERT_EQ(mkdir((c + f).c_str(), 0755), 0);
    const USN_JOURNAL_DATA_V0 after = v.journal();
    EXPECT_NE(after.UsnJournalID, before.UsnJournalID);
    EXPECT_GT(after.FirstUsn, before.NextUsn);
    std::vector<zplat::UsnRecordFields> records;
    USN next = 0;
    EXPECT_EQ(v.readOnce(before.NextUsn, after.UsnJournalID, records, next),
              static_cast<DWORD>(ERROR_JOURNAL_ENTRY_DELETED));

    // Inside the folders nobody watches: changes are found by the walk before the read.
    journaltest::writeBytes(c + "/x/one.txt", 5);
    ASSERT_EQ(mkdir((c + "/y/deep").c_str(), 0755), 0);
    journaltest::writeBytes(c + "/y/deep/two.txt", 5);
    records.clear();
    ASSERT_EQ(v.readFrom(after.NextUsn, records), ERROR_SUCCESS);
    const uint64_t one = idOf(c + "/x/one.txt");
    const uint64_t two = idOf(c + "/y/deep/two.txt");
    EXPECT_NE(journaltest::reasonsOf(records, one) & USN_REASON_FILE_CREATE, 0u);
    EXPECT_NE(journaltest::reasonsOf(records, two) & USN_REASON_FILE_CREATE, 0u);
    ASSERT_FALSE(journaltest::recordsOf(records, two).empty());
    // The parent is itself a folder made since the last read, so the walk has to go down into new
    // folders too.
    EXPECT_EQ(journaltest::recordsOf(records, two).back().parentId, idOf(c + "/y/deep"));

    const USN mid = v.journal().NextUsn;
    ASSERT_EQ(rename((c + "/x/one.txt").c_str(), (c + "/a/one.txt").c_str()), 0);  // out to a watched folder
    records.clear();
    ASSERT_EQ(v.readFrom(mid, records), ERROR_SUCCESS);
    EXPECT_NE(journaltest::reasonsOf(records, one) & USN_REASON_RENAME_NEW_NAME, 0u);
    // The move out of an unwatched folder has to be matched by id; seen as two separate halves it
    // would read as a deletion and a creation.
    EXPECT_EQ(journaltest::reasonsOf(records, one) & USN_REASON_FILE_DELETE, 0u);
    // Read before the folder moves on: a watched folder moved away before the recorder saw the
    // file arrive in it makes the move read as a deletion and a creation.
    const USN later = v.journal().NextUsn;
    ASSERT_EQ(rename((c + "/a").c_str(), (c + "/y/a").c_str()), 0);  // a watched one moved in
    ASSERT_EQ(unlink((c + "/y/deep/two.txt").c_str()), 0);
    records.clear();
    ASSERT_EQ(v.readFrom(later, records), ERROR_SUCCESS);
    // one.txt went along inside /a; its own parent did not change, so it must not read as deleted.
    EXPECT_EQ(journaltest::reasonsOf(records, one) & USN_REASON_FILE_DELETE, 0u);
    EXPECT_NE(journaltest::reasonsOf(records, two) & USN_REASON_FILE_DELETE, 0u);
    // Later changes are recorded, without ending the journal again.
    EXPECT_EQ(v.journal().UsnJournalID, after.UsnJournalID);
    std::vector<zplat::UsnRecordFields> all;
    ASSERT_EQ(v.readFrom(0, all), ERROR_SUCCESS);
    // The ids listed belong to entries made before after was taken; one.txt and deep came later
    // and are left out.
    journaltest::expectRecordsTellTheTree(
        all, c, {idOf(c + "/first.txt"), idOf(c + "/y"), idOf(c + "/x"), idOf(c + "/b"), idOf(c + "/y/a")});
}

TEST_F(RecorderLimitsTest, AnotherProcessRecordsAndThisOneTakesOverWhenItEnds) {
    testkit::TempDrives drives("C");
    const std::string c = drives.root('C');
    testkit::TempDir files;
    const std::string ready = files.sub("ready");
    HANDLE helper = zplat::startProcess(std::string(JOURNAL_HELPER), {"hold", ready});
    ASSERT_NE(helper, nullptr);
    // The volume is opened here after the helper has reported, so that the helper is the one
    // recording; otherwise this process could get there first.
    ASSERT_TRUE(journaltest::waitForFile(ready));
    {
        Volume v;
        ASSERT_TRUE(v.ok());
        ASSERT_EQ(v.create(), ERROR_SUCCESS);
        const USN start = v.journal().NextUsn;
        journaltest::writeBytes(c + "/seen-by-the-other.txt", 4);
        // The other process records; this one asks it to catch up before it reads.
        std::vector<zplat::UsnRecordFields> records;
        ASSERT_EQ(v.readFrom(start, records), ERROR_SUCCESS);
        EXPECT_NE(
            journaltest::reasonsOf(records, idOf(c + "/seen-by-the-other.txt")) & USN_REASON_FILE_CREATE, 0u);

        ASSERT_TRUE(TerminateProcess(helper, 9));
        // The wait makes sure the helper is gone before the next write, so that this process has
        // to pick that write up.
        ASSERT_EQ(WaitForSingleObject(helper, 30000), WAIT_OBJECT_0);
        journaltest::writeBytes(c + "/after-it-ended.txt", 4);
        const USN_JOURNAL_DATA_V0 data = v.journal();
        records.clear();
        // Reading again from the same start covers the time before and after the takeover, which
        // must not change the journal id.
        ASSERT_EQ(v.readFrom(start, records), ERROR_SUCCESS);
        EXPECT_NE(journaltest::reasonsOf(records, idOf(c + "/after-it-ended.txt")) & USN_REASON_FILE_CREATE,
                  0u);
        EXPECT_EQ(data.UsnJournalID, v.journal().UsnJournalID);
    }
    CloseHandle(helper);
}

TEST_F(RecorderLimitsTest, AnotherProcessReadsWhatThisOneRecords) {
    testkit::TempDrives drives("C");
    const std::string c = drives.root('C');
    testkit::TempDir files;
    Volume v;
    ASSERT_EQ(v.create(), ERROR_SUCCESS);
    journaltest::writeBytes(c + "/a.txt", 4);
    const std::string out = files.sub("query");
    HANDLE helper = zplat::startProcess(std::string(JOURNAL_HELPER), {"query", out});
    ASSERT_NE(helper, nullptr);
    ASSERT_EQ(WaitForSingleObject(helper, 60000), WAIT_OBJECT_0);
    CloseHandle(helper);
    const USN_JOURNAL_DATA_V0 data = v.journal();
    unsigned long long id = 0;
    long long first = -1, next = -1;
    std::ifstream in(out);
    ASSERT_TRUE(in >> id >> first >> next) << testkit::readFile(out);
    EXPECT_EQ(id, data.UsnJournalID);
    EXPECT_EQ(next, data.NextUsn);  // the write of a.txt was recorded here before the other answered
    EXPECT_GT(next, 0);
}

}  // namespace
