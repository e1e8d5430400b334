// Acceptance runs of the recorder (label stress): four threads changing a tree at once, and the
// recording process killed in the middle of a burst.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/process/Process.h"
#include "platform/usnjournal/tests/JournalTestKit.h"
#include "tools/testkit/StressSize.h"

namespace {

using journaltest::Volume;

// Changes a real tree on a temporary C: drive and checks that the journal's records lead to the
// same tree as the disk. One test has four threads create and then alter files, and compares
// reasons, names, parents and paths by id for each file. The other lets a helper process record,
// kills it during a burst, makes more changes and then reads the journal from this process. Both
// create the journal before the changes they expect in it and join their writing threads before
// the final read. File ids tie disk entries to records, since names change on the way.
class JournalAcceptanceTest : public journaltest::JournalFixture {};

// Looks at the disk, so the path has to exist at the time of the call; tests keep the id to follow
// a file through later renames and deletion.
uint64_t idOf(const std::string& path) { return zplat::fileIdOfLinuxPath(path); }

// Opens the file by id and asks the handle for its name. The status of the first step that fails
// is returned, and path is set on success alone.
NTSTATUS pathById(HANDLE volume, uint64_t id, std::u16string& path) {
    UNICODE_STRING name{8, 8, reinterpret_cast<char16_t*>(&id)};
    // The volume handle stands as root directory and tells which drive the id belongs to.
    OBJECT_ATTRIBUTES attributes{sizeof(OBJECT_ATTRIBUTES), volume,  &name,
                                 OBJ_CASE_INSENSITIVE,      nullptr, nullptr};
    IO_STATUS_BLOCK io;
    HANDLE file = nullptr;
    NTSTATUS status = NtCreateFile(&file, FILE_GENERIC_READ, &attributes, &io, nullptr, 0, 3, FILE_OPEN,
                                   FILE_OPEN_BY_FILE_ID, nullptr, 0);
    if (status != STATUS_SUCCESS) return status;
    std::vector<uint8_t> buffer(4096);
    status = NtQueryInformationFile(file, &io, buffer.data(), static_cast<ULONG>(buffer.size()),
                                    FileNameInformation);
    ULONG length = 0;
    // The length is in bytes, so it is halved for UTF-16 units. The buffer starts zeroed, which
    // makes this copy harmless when the query failed.
    std::memcpy(&length, buffer.data(), sizeof(length));
    if (status == STATUS_SUCCESS)
        path.assign(reinterpret_cast<const char16_t*>(buffer.data() + 4), length / 2);
    CloseHandle(file);
    return status;
}

// What a file went through in the second phase.
enum class Op { Extend, Truncate, Rename, Move, ReadOnly, Delete };
// One file's expected fate. Phase one fills the place, ids and op, phase two the new place, and
// the checks compare both with the records.
struct Tracked {
    std::string folder;  // relative to the drive
    std::string name;
    uint64_t id = 0;
    uint64_t folderId = 0;
    Op op = Op::Extend;
    std::string newFolder;
    std::string newName;
};

TEST_F(JournalAcceptanceTest, FourThreadsChangeOneDrive) {
    const int files = testkit::stressSize(1000, 200);
    const int folders = testkit::stressSize(50, 10);
    testkit::TempDrives drives("C");
    const std::string c = drives.root('C');
    std::vector<uint64_t> folderIds;
    // The folders are made before the journal, so the records need not mention them; their ids are
    // passed as known before to the tree check at the end.
    for (int f = 0; f < folders; ++f) {
        ASSERT_EQ(mkdir((c + "/f" + std::to_string(f)).c_str(), 0755), 0);
        folderIds.push_back(idOf(c + "/f" + std::to_string(f)));
    }
    Volume v;
    ASSERT_EQ(v.create(), ERROR_SUCCESS);
    const USN start = v.journal().NextUsn;

    std::vector<Tracked> tracked(files);
    // Thread t takes t, t + 4, t + 8 and so on, so no two threads touch the same Tracked entry and
    // no lock is needed. The joins finish one phase before the next starts.
    auto onThreads = [&](const std::function<void(int)>& work) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (int i = t; i < files; i += 4) work(i);
            });
        for (auto& th : threads) th.join();
    };
    // Phase one: every file made with data.
    onThreads([&](int i) {
        Tracked& k = tracked[i];
        k.folder = "f" + std::to_string(i % folders);
        k.folderId = folderIds[i % folders];
        // Every third name has letters outside ASCII, which exercises the conversion between UTF-8
        // on disk and UTF-16 in records.
        k.name = "file-" + std::to_string(i) + (i % 3 == 0 ? " \xC3\xA9t\xC3\xA9.txt" : ".txt");
        // Sizes run from 100 to 149 bytes, so cutting a file to 3 later is a real truncation.
        testkit::writeFile(c + "/" + k.folder + "/" + k.name, std::string(100 + i % 50, 'x'));
        k.id = idOf(c + "/" + k.folder + "/" + k.name);
        k.op = static_cast<Op>(i % 6);
    });
    // The query has queued kernel events recorded before it answers, so phase one lies below this
    // USN and phase two at or above it.
    const USN mid = v.journal().NextUsn;
    // Phase two: one change per file, all threads at once.
    onThreads([&](int i) {
        Tracked& k = tracked[i];
        const std::string path = c + "/" + k.folder + "/" + k.name;
        k.newFolder = k.folder;
        k.newName = k.name;
        switch (k.op) {
            case Op::Extend: {
                std::FILE* f = std::fopen(path.c_str(), "ab");
                std::fputs("more and more", f);
                std::fclose(f);
                break;
            }
            case Op::Truncate:
                truncate(path.c_str(), 3);
                break;
            case Op::Rename:
                k.newName = "renamed-" + std::to_string(i) + ".txt";
                rename(path.c_str(), (c + "/" + k.folder + "/" + k.newName).c_str());
                break;
            case Op::Move:
                // Wraps round at the last folder: with 10 folders, file 9 moves from f9 to f0. The
                // index in the name keeps it from replacing another file there.
                k.newFolder = "f" + std::to_string((i + 1) % folders);
                rename(path.c_str(), (c + "/" + k.newFolder + "/" + k.name).c_str());
                break;
            case Op::ReadOnly:
                chmod(path.c_str(), 0444);
                break;
            case Op::Delete:
                unlink(path.c_str());
                break;
        }
    });
    std::vector<zplat::UsnRecordFields> records;
    ASSERT_EQ(v.readFrom(start, records), ERROR_SUCCESS);
    std::vector<zplat::UsnRecordFields> later;
    // Phase two has to be judged alone: creating a file already gives DATA_EXTEND, which would
    // satisfy the Extend check without any append.
    for (const auto& r : records)
        if (r.usn >= mid) later.push_back(r);

    // Indexed by the value of Op, so the entries must keep the order of the enum. A new Op needs
    // an entry here and a larger modulus in phase one.
    const DWORD wanted[] = {USN_REASON_DATA_EXTEND,
                            USN_REASON_DATA_TRUNCATION,
                            USN_REASON_RENAME_OLD_NAME | USN_REASON_RENAME_NEW_NAME,
                            USN_REASON_RENAME_OLD_NAME | USN_REASON_RENAME_NEW_NAME,
                            USN_REASON_SECURITY_CHANGE | USN_REASON_BASIC_INFO_CHANGE,
                            USN_REASON_FILE_DELETE};
    int checked = 0;
    for (const Tracked& k : tracked) {
        const auto first = journaltest::recordsOf(records, k.id);
        ASSERT_FALSE(first.empty()) << k.name;
        EXPECT_EQ(first.front().reason & USN_REASON_FILE_CREATE, USN_REASON_FILE_CREATE) << k.name;
        // The first record comes from phase one, so it has the original folder even for a file
        // that moved.
        EXPECT_EQ(first.front().parentId, k.folderId) << k.name;
        EXPECT_NE(journaltest::reasonsOf(records, k.id) & USN_REASON_DATA_EXTEND, 0u) << k.name;
        const DWORD want = wanted[static_cast<int>(k.op)];
        // All wanted bits must be present, and others may be too. For a rename that means both the
        // old-name and the new-name record.
        EXPECT_EQ(journaltest::reasonsOf(later, k.id) & want, want)
            << k.name << " " << std::hex << journaltest::reasonsOf(later, k.id);
        const auto mine = journaltest::recordsOf(later, k.id);
        ASSERT_FALSE(mine.empty()) << k.name;
        // The last record has the final name; for a deleted file that is the name it had when it
        // went.
        EXPECT_EQ(journaltest::name8(mine.back()), k.newName);
        EXPECT_EQ(mine.back().parentId, idOf(c + "/" + k.newFolder)) << k.name;
        std::u16string path;
        if (k.op == Op::Delete) {
            EXPECT_EQ(pathById(v.handle(), k.id, path), STATUS_INVALID_PARAMETER) << k.name;
        } else {
            EXPECT_EQ(pathById(v.handle(), k.id, path), STATUS_SUCCESS) << k.name;
            EXPECT_EQ(path, zplat::utf8ToUtf16("\\" + k.newFolder + "\\" + k.newName));
        }
        ++checked;
    }
    EXPECT_EQ(checked, files);
    std::set<uint64_t> before(folderIds.begin(), folderIds.end());
    journaltest::expectRecordsTellTheTree(records, c, before);
    std::printf("four threads: %d files in %d folders, %zu records\n", files, folders, records.size());
}

TEST_F(JournalAcceptanceTest, RecorderKilledInTheMiddleOfABurst) {
    const int files = testkit::stressSize(1000, 200);
    testkit::TempDrives drives("C");
    const std::string c = drives.root('C');
    testkit::TempDir scratch;
    const std::string ready = scratch.sub("ready");
    // Started before this process opens the drive, so that the helper becomes the recorder.
    HANDLE helper = zplat::startProcess(std::string(JOURNAL_HELPER), {"hold", ready});
    ASSERT_NE(helper, nullptr);
    // The helper writes this file after its query has returned, whether the query found a journal
    // or not, so its volume is open by now.
    ASSERT_TRUE(journaltest::waitForFile(ready));
    {
        Volume v;  // the other process records; this one only makes the journal
        ASSERT_EQ(v.create(), ERROR_SUCCESS);
    }
    std::atomic<int> done{0};
    std::mutex namesMutex;
    std::vector<std::string> alive;
    // Makes files from up to to, and on every 5th, 7th and 11th also renames, truncates or deletes
    // an older one. In the first part b2 becomes b2-r at i = 4 (index 5 / 2), is cut to 1 byte at
    // i = 6 (7 / 3) and is deleted at i = 10 (11 / 4).
    auto burst = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            const std::string name = "b" + std::to_string(i);
            testkit::writeFile(c + "/" + name, std::string(10 + i % 90, 'y'));
            {
                // Held over the disk change and the list update together, and the list changes
                // only when the call succeeded, so alive matches the disk.
                std::lock_guard<std::mutex> lock(namesMutex);
                alive.push_back(name);
                if (i % 5 == 4) {
                    const std::string old = alive[alive.size() / 2];
                    if (rename((c + "/" + old).c_str(), (c + "/" + old + "-r").c_str()) == 0)
                        alive[alive.size() / 2] = old + "-r";
                }
                if (i % 7 == 6) truncate((c + "/" + alive[alive.size() / 3]).c_str(), 1);
                if (i % 11 == 10) {
                    const size_t at = alive.size() / 4;
                    if (unlink((c + "/" + alive[at]).c_str()) == 0)
                        alive.erase(alive.begin() + static_cast<long>(at));
                }
            }
            ++done;
        }
    };
    // A first part that the recording process has surely taken in.
    burst(0, files / 3);
    std::set<uint64_t> known;
    {
        Volume v;
        // Called for its effect: the query makes the recorder take in all changes so far, so the
        // ids collected next are known to the journal.
        v.journal();
        for (const std::string& name : alive) known.insert(idOf(c + "/" + name));
    }
    // With 200 files the first part made 66 and this thread makes the rest. The kill waits until
    // 133 are done, which leaves about a third for the time around and after it.
    std::thread rest([&] { burst(files / 3, files); });
    while (done.load() < 2 * files / 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(TerminateProcess(helper, 9));  // kill -9 of the recording process
    rest.join();
    // Waits for the real end of the process, so the changes below happen with no recorder running.
    ASSERT_EQ(WaitForSingleObject(helper, 30000), WAIT_OBJECT_0);
    CloseHandle(helper);
    // More changes while nothing records.
    std::vector<uint64_t> emptied;
    for (size_t i = 0; i < alive.size(); i += 9) {
        const uint64_t id = idOf(c + "/" + alive[i]);
        // Files still have at least 1 byte here, so cutting to 0 is a real change. Just the ids
        // recorded earlier are expected to show a truncation, since a catch-up can notice a
        // smaller size only for a file whose former size it knows.
        if (truncate((c + "/" + alive[i]).c_str(), 0) == 0 && known.count(id) != 0) emptied.push_back(id);
    }
    // alive is not updated any more; from here on the checks go by file id and by the tree on
    // disk.
    for (size_t i = 3; i < alive.size(); i += 13)
        rename((c + "/" + alive[i]).c_str(), (c + "/" + alive[i] + "-late").c_str());
    journaltest::writeBytes(c + "/made-meanwhile.txt", 5);

    // The restart: the catch-up walk gives what happened meanwhile, and no record is torn.
    Volume v;
    std::vector<zplat::UsnRecordFields> records;
    USN_JOURNAL_DATA_V0 data{};
    ASSERT_EQ(v.readFrom(0, records, &data), ERROR_SUCCESS);
    for (size_t i = 1; i < records.size(); ++i) ASSERT_GT(records[i].usn, records[i - 1].usn);
    // The known set is empty because the journal was made before the first file, so every entry on
    // the disk must appear in the records.
    journaltest::expectRecordsTellTheTree(records, c, {});
    // Keeps the loop below from passing with nothing to check.
    ASSERT_FALSE(emptied.empty());
    for (uint64_t id : emptied)
        EXPECT_NE(journaltest::reasonsOf(records, id) & USN_REASON_DATA_TRUNCATION, 0u) << std::hex << id;
    std::printf("burst: %d files, %zu records, journal %llu next %lld\n", files, records.size(),
                static_cast<unsigned long long>(data.UsnJournalID), static_cast<long long>(data.NextUsn));
}

}  // namespace
