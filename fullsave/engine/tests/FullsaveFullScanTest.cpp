// The full walk of a volume on a mapped drive, with the change-journal service running beside it:
// what becomes a row (and what never does), the rows of a second walk, the resume after an
// interruption, and the walk without the journal service.
#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <map>

#include "fullsave/db/tests/FullsaveDbTestSupport.h"
#include "fullsave/engine/FullsaveFullScanImpl.h"
#include "fullsave/engine/MFTReader.h"
#include "fullsave/engine/tests/FullsaveScanTestSupport.h"
#include "platform/clock/Clock.h"

using namespace scantest;

namespace {

// Runs the full walk over a small tree on a mapped drive, then opens the local database file to
// check which rows the walk left. The fixture stores the volume's root row, a test lays out files
// and the selected and excluded paths, and backupDisk does the walk. The sign of the stored
// journal position carries the state between walks: negative while one is under way, positive once
// it is complete, and 0 when there is none. A test that resumes hands the stored negative value
// back to backupDisk.
class TestFullScan : public FullsaveFullScanImpl {
public:
    TestFullScan(FullsaveDbMgr* dbs, Rules* rules) : FullsaveFullScanImpl(nullptr, dbs), rules_(rules) {}

protected:
    // The base class gets a null first argument, so the filter rules reach the walk through this
    // override. The object is borrowed and must outlive the scan.
    SysConfigureMgr* rules() override { return rules_; }

private:
    Rules* rules_;
};

// Interrupts the walking thread when the walk has looked at so many entries.
class InterruptingRules : public Rules {
public:
    bool isBackupDisablePath(const std::wstring& path) override {
        // Equality makes this fire once, at entry number interruptAt; the default of -1 is not
        // reached because the count goes up from 0. interrupt() only posts a request, and boost
        // throws at the thread's next interruption point, so the walk may handle some more entries
        // first.
        if (++seen == interruptAt && walker) walker->interrupt();
        return Rules::isBackupDisablePath(path);
    }
    int seen = 0;
    int interruptAt = -1;
    boost::thread* walker = nullptr;
};

class FullScanTest : public ScanMachine {
protected:
    void SetUp() override {
        ScanMachine::SetUp();
        // The volume's folder exists on the server already.
        FullsaveLocalNode root;
        root.local_id = Fullsave::kRootFileId;
        root.local_parent = 0;
        root.path = L"C:";
        root.remote_id = 500;
        ASSERT_EQ(0, local()->addRootNode(root));
        local()->addNodes(none_, {});
    }
    // The volume's journal exists before the tree is made, as on a machine in use.
    void openJournal() {
        // Only the success of the call matters here; the position itself is dropped.
        int64_t usn = -1;
        ASSERT_EQ(0, MFTReader::create(nullptr, L"C:")->getNextUsn(usn));
    }
    // A tree with everything the walk must take or leave.
    void makeTree() {
        // root.txt and other lie outside both selected folders, so neither may turn up in the
        // table.
        file("root.txt");
        folder("other");
        file("other/o.txt");
        folder("sel");
        file("sel/a.txt", "aaaa");
        folder("sel/sub");
        file("sel/sub/b.txt", "bb");
        folder("sel/skip");
        file("sel/skip/s.txt");
        file("sel/hid.txt");
        folder("sel/nope");
        file("sel/nope/n.txt");
        // x and x/y exist only to lead to the selected folder deep. They get no rows, and neither
        // does beside.txt.
        folder("x");
        folder("x/y");
        folder("x/y/deep");
        file("x/y/deep/d.txt");
        file("x/y/beside.txt");
        ASSERT_TRUE(SetFileAttributesW(L"C:\\sel\\hid.txt", FILE_ATTRIBUTE_HIDDEN));
        rules_.mask = FILE_ATTRIBUTE_HIDDEN;
        // The path is written SEL while the folder on the disk is sel. expected_ has no row for
        // nope, so the match has to ignore case.
        rules_.disabled = {L"C:\\SEL\\nope"};
        storePaths({L"C:\\sel", L"C:\\x\\y\\deep"}, {L"C:\\sel\\skip"});
    }
    // Every row but the root: "path under its parent's path" to how many rows carry it.
    std::map<std::wstring, int> rows() {
        fullsavetest::Probe probe(L"D:\\db\\local_C.db");
        std::map<int64_t, std::wstring> folders;
        // A first pass maps folder ids to paths, because a file's row holds just its name and its
        // parent's id. The row "a.txt" under the id of C:\sel thus becomes C:\sel\a.txt in the
        // second pass. Copying byte by byte into wide strings holds for plain ASCII names, which
        // is what these trees use.
        for (const auto& r : probe.rows("SELECT local_id, path FROM tb_LocalInfo WHERE type=0"))
            folders[std::stoll(r[0])] = std::wstring(r[1].begin(), r[1].end());
        std::map<std::wstring, int> out;
        for (const auto& r : probe.rows("SELECT local_id, local_parent, type, path FROM tb_LocalInfo")) {
            if (std::stoll(r[0]) == Fullsave::kRootFileId) continue;
            std::wstring path(r[3].begin(), r[3].end());
            if (r[2] == "1") path = folders[std::stoll(r[1])] + L"\\" + path;
            // Rows are counted rather than collected in a set, so an item stored twice shows as 2
            // and fails the comparison with expected_.
            ++out[path];
        }
        return out;
    }
    int64_t storedUsn() {
        std::map<std::wstring, int64_t> volumes;
        task()->getVolumeInfo(volumes);
        // A volume without an entry also reads as 0, so the callers cannot tell "no entry" from a
        // stored 0.
        return volumes.count(L"C:") ? volumes[L"C:"] : 0;
    }
    std::set<int64_t> brokenPoint() {
        std::set<int64_t> listing, done;
        // Just the first of the two sets is returned; an empty one is what the tests expect once a
        // walk has finished.
        local()->getBrokenPoint(listing, done);
        return listing;
    }
    static std::map<std::wstring, int> once(std::initializer_list<const wchar_t*> paths) {
        std::map<std::wstring, int> out;
        for (const wchar_t* p : paths) out[p] = 1;
        return out;
    }
    const std::map<std::wstring, int> expected_ =
        once({L"C:\\sel", L"C:\\sel\\a.txt", L"C:\\sel\\sub", L"C:\\sel\\sub\\b.txt", L"C:\\x\\y\\deep",
              L"C:\\x\\y\\deep\\d.txt"});

    std::list<FullsaveLocalNode> none_;
    Rules rules_;
};

TEST_F(FullScanTest, AFreshWalkRecordsWhatTheTaskTakes) {
    ASSERT_TRUE(startService());
    openJournal();
    makeTree();
    TestFullScan scan(dbs_.get(), &rules_);
    scan.backupDisk(L"C:", 0, 77);
    EXPECT_EQ(expected_, rows()) << "excluded root's files, filtered, hidden and disabled items are not recorded";
    EXPECT_GT(storedUsn(), 0) << "complete: the next run reads the journal";
    std::map<std::wstring, int64_t> scanned;
    task()->getVolumeInfo(scanned, 1);
    EXPECT_EQ(1u, scanned.count(L"C:"));
    EXPECT_TRUE(brokenPoint().empty());

    FullsaveLocalNode deep, a;
    ASSERT_EQ(0, local()->getNodeById(id("x/y/deep"), deep));
    EXPECT_EQ(id("x/y"), deep.local_parent) << "a selected folder below an excluded one: its parent from the disk";
    ASSERT_EQ(0, local()->getNodeById(id("sel/a.txt"), a));
    EXPECT_EQ(L"a.txt", a.path);
    EXPECT_EQ(4, a.size);
    EXPECT_NE(0, a.mtime);
    EXPECT_EQ(id("sel"), a.local_parent);
    EXPECT_EQ(Fullsave::kRootFileId, [&] {
        FullsaveLocalNode sel;
        local()->getNodeById(id("sel"), sel);
        return sel.local_parent;
    }());
}

TEST_F(FullScanTest, ASecondWalkDropsGoneItemsAndKeepsRemoteCopies) {
    ASSERT_TRUE(startService());
    openJournal();
    makeTree();
    TestFullScan(dbs_.get(), &rules_).backupDisk(L"C:", 0, 77);
    FullsaveLocalNode b;
    ASSERT_EQ(0, local()->getNodeById(id("sel/sub/b.txt"), b));
    // Makes the row look uploaded by an earlier run: a remote id and no pending work. The second
    // walk must carry both over.
    b.remote_id = 900;
    b.op_type = 0;
    ASSERT_EQ(0, local()->updateExInfo(b));
    FullsaveLocalNode excluded;
    // This id is made up and does not come from the disk, so the walk cannot meet it there. The
    // row has to survive because of its excluded mark.
    excluded.local_id = 4711;
    excluded.local_parent = id("sel");
    excluded.type = 0;
    excluded.path = L"C:\\sel\\skip";
    excluded.op_type = FullsaveOpType::kExcluded;
    ASSERT_EQ(0, local()->addNode(excluded));

    ASSERT_EQ(0, unlink(disk("sel/a.txt").c_str()));
    file("sel/new.txt");
    TestFullScan(dbs_.get(), &rules_).backupDisk(L"C:", 0, 77);
    // The expected rows are the first walk's, less a.txt, plus new.txt and the hand-made row for
    // skip. The file s.txt inside skip still gets none.
    auto want = expected_;
    want.erase(L"C:\\sel\\a.txt");
    want[L"C:\\sel\\new.txt"] = 1;
    want[L"C:\\sel\\skip"] = 1;
    EXPECT_EQ(want, rows()) << "gone items leave, excluded rows stay";
    FullsaveLocalNode again;
    ASSERT_EQ(0, local()->getNodeById(id("sel/sub/b.txt"), again));
    EXPECT_EQ(900, again.remote_id);
    EXPECT_EQ(0, again.op_type) << "unchanged: nothing to upload";
}

TEST_F(FullScanTest, ManyEntriesWaitForTheWriterAndAllArrive) {
    ASSERT_TRUE(startService());
    folder("sel");
    const int files = 2600;
    for (int i = 0; i < files; ++i) file("sel/f" + std::to_string(i) + ".dat");
    folder("sel/after");
    file("sel/after/z.txt");
    storePaths({L"C:\\sel"}, {});
    TestFullScan(dbs_.get(), &rules_).backupDisk(L"C:", 0, 77);
    const auto got = rows();
    // 2,600 files plus sel, sel\after and z.txt make 2,603 distinct paths. The size alone would
    // not show a path stored twice, so the loop checks each count as well.
    EXPECT_EQ(static_cast<size_t>(files + 3), got.size());
    for (const auto& r : got) EXPECT_EQ(1, r.second) << std::string(r.first.begin(), r.first.end());
}

TEST_F(FullScanTest, AnInterruptedWalkResumesWithoutTwins) {
    ASSERT_TRUE(startService());
    openJournal();
    makeTree();
    // Folders whose files reach the writer in batches before the interruption.
    std::map<std::wstring, int> want = expected_;
    // 30 folders of 60 files add 1,830 items to the 6 in expected_, so an interruption at entry
    // 1,400 falls inside the walk.
    for (int d = 0; d < 30; ++d) {
        const std::string dir = "sel/sub/d" + std::to_string(d);
        folder(dir);
        want[L"C:\\sel\\sub\\d" + std::to_wstring(d)] = 1;
        for (int i = 0; i < 60; ++i) {
            file(dir + "/m" + std::to_string(i) + ".dat");
            want[L"C:\\sel\\sub\\d" + std::to_wstring(d) + L"\\m" + std::to_wstring(i) + L".dat"] = 1;
        }
    }

    InterruptingRules interrupting;
    // Both walks must filter alike, or the resumed one would record items that are not in want.
    interrupting.mask = rules_.mask;
    interrupting.disabled = rules_.disabled;
    interrupting.interruptAt = 1400;
    bool interrupted = false;
    {
        // The scope destroys the interrupted scan object before the table is read and the second
        // walk begins.
        TestFullScan scan(dbs_.get(), &interrupting);
        boost::thread walker;
        // The pointer is set before the thread starts because the rules read it from inside the
        // walk.
        interrupting.walker = &walker;
        walker = boost::thread([&] {
            try {
                scan.backupDisk(L"C:", 0, 77);
            } catch (const boost::thread_interrupted&) {
                // boost::thread ends quietly on this exception, so it is caught here to leave a
                // trace. The flag is read after join(), which orders the write before the read.
                interrupted = true;
            }
        });
        walker.join();
    }
    ASSERT_TRUE(interrupted);
    const int64_t usn = storedUsn();
    EXPECT_LT(usn, 0) << "still under way";
    EXPECT_FALSE(brokenPoint().empty());
    EXPECT_LT(rows().size(), want.size());

    // The negative position tells backupDisk to resume. At the end its sign is turned, for example
    // -4096 to 4096, so the position of the interrupted walk is kept and the next journal read
    // also covers changes made since then.
    TestFullScan(dbs_.get(), &rules_).backupDisk(L"C:", usn, 77);
    EXPECT_EQ(want, rows()) << "every item once";
    EXPECT_EQ(-usn, storedUsn());
    EXPECT_TRUE(brokenPoint().empty());
}

TEST_F(FullScanTest, AResumeWithNothingRecordedStartsAfresh) {
    ASSERT_TRUE(startService());
    openJournal();
    makeTree();
    // A negative position claims a walk under way, yet there is no break point and no row below
    // the root. The outcome must match a fresh walk and not an empty resume.
    ASSERT_EQ(0, task()->updateVolumeUsn(L"C:", -3));
    TestFullScan(dbs_.get(), &rules_).backupDisk(L"C:", -3, 77);
    EXPECT_EQ(expected_, rows());
    EXPECT_GT(storedUsn(), 0);
}

// The service is asked again after pauses (on the fast clock here); without it the walk goes on
// all the same, and no position is stored, so that the next run walks again.
TEST_F(FullScanTest, WithoutTheJournalServiceTheWalkHasNoPosition) {
    // startService() is left out in this test, so the walk has to get through its pauses for the
    // service; the faster clock shortens them.
    ASSERT_TRUE(zplat::setClockSpeed(50));
    makeTree();
    TestFullScan(dbs_.get(), &rules_).backupDisk(L"C:", 0, 77);
    EXPECT_EQ(expected_, rows());
    EXPECT_EQ(0, storedUsn()) << "the stored position stays";
    // The checks above are EXPECTs, which do not return from the test, so the normal speed comes
    // back even when one of them fails.
    zplat::setClockSpeed(1);
}

}  // namespace
