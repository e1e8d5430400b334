// Acceptance runs of the local and task databases: batches killed mid-way, tree operations on a
// large tree checked in plain SQL, several threads on one volume.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <list>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/foundation/Utility.h"
#include "fullsave/db/FullsaveLocalDbImpl.h"
#include "fullsave/db/FullsaveTaskDbImpl.h"
#include "fullsave/db/tests/FullsaveDbTestSupport.h"
#include "fullsave/engine/FullsaveTaskState.h"
#include "tools/testkit/StressSize.h"

using namespace fullsavetest;

namespace {

// Rows per addNodes call. The check after a kill divides the row count by the same number, so
// writer and check have to share it.
const int kBatch = 500;

// ---- batches killed mid-way ----

// Writes the tree from where the file stands, reporting each committed batch.
void writeTree(const std::wstring& path, const ScanTree& tree, int fd) {
    FullsaveLocalDbImpl db(path, 10080);
    Probe probe(path);
    // The root row is not part of the generated rows, hence the -1. An empty file gives -1 and
    // gets its root first; a file with 1001 rows gives 1000, and the next batch ends at 1500.
    int next = static_cast<int>(probe.scalar("SELECT COUNT(1) FROM tb_LocalInfo")) - 1;
    if (next < 0) {
        if (db.addRootNode(tree.root()) != 0) return writeLine(fd, "fail root");
        next = 0;
    }
    for (int from = next; from < tree.size(); from += kBatch) {
        const int to = std::min(tree.size(), from + kBatch);
        std::list<FullsaveLocalNode> batch = tree.batch(from, to);
        if (db.addNodes(batch, tree.listing(to - 1)) != 0) return writeLine(fd, "fail batch");
        // The line goes out only after addNodes has returned, so the number the parent reads is
        // never ahead of what the file holds.
        writeLine(fd, std::to_string(to));
    }
    writeLine(fd, "done");
}

// The file holds exactly the rows of whole batches, and the scan position of the last one.
void expectWholeBatches(const std::wstring& path, const ScanTree& tree, int reported) {
    FullsaveLocalDbImpl db(path, 10080);
    Probe probe(path);
    const int rows = static_cast<int>(probe.scalar("SELECT COUNT(1) FROM tb_LocalInfo")) - 1;
    // More rows than reported are fine: the child can be killed after a batch was committed but
    // before its line was written or read.
    ASSERT_GE(rows, reported);
    ASSERT_TRUE(rows % kBatch == 0 || rows == tree.size()) << rows << " rows: a batch was torn";
    int64_t parents = 0, sizes = 0, mtimes = 0;
    // The expected sums come from the generator and not from the file, so a row with a wrong
    // parent, size or time shows up as well as a lost one.
    for (int k = 0; k < rows; ++k) {
        parents += tree.row(k).local_parent;
        sizes += tree.row(k).size;
        mtimes += tree.row(k).mtime;
    }
    // Row k has the id 1000+k, which makes 999+rows the highest id, and id 5 is the root. With
    // rows equal to 0 the aggregates MIN, MAX and SUM give NULL, while COUNT gives 0.
    EXPECT_EQ(probe.rows("SELECT COUNT(DISTINCT local_id), MIN(local_id), MAX(local_id), SUM(local_parent), "
                         "SUM(size), SUM(mtime) FROM tb_LocalInfo WHERE local_id<>5"),
              (Rows{{std::to_string(rows), rows ? "1000" : "NULL", rows ? std::to_string(999 + rows) : "NULL",
                     rows ? std::to_string(parents) : "NULL", rows ? std::to_string(sizes) : "NULL",
                     rows ? std::to_string(mtimes) : "NULL"}}));
    std::set<int64_t> listing, subFolders;
    ASSERT_EQ(0, db.getBrokenPoint(listing, subFolders));
    // The scan position is written with its batch, so it must be that of the last row present.
    // Before the first batch it is still the root that addRootNode recorded.
    EXPECT_EQ(listing, rows == 0 ? std::set<int64_t>{ScanTree::kRoot} : tree.listing(rows - 1));
}

TEST(LocalDbStress, BatchesSurviveKillsWholeOrNotAtAll) {
    DbFolder folder;
    const std::wstring path = folder.file(L"local_C.db");
    const ScanTree tree(testkit::stressSize(200000, 20000));
    // The seed differs from run to run, so the kills fall in other places each time.
    std::mt19937 random(std::random_device{}());
    int committed = 0;
    for (int round = 0; round < 5; ++round) {
        // Kill at a random batch of what is left, a random moment into it.
        const int left = (tree.size() - committed) / kBatch;
        // With 20000 rows and nothing written yet, 40 batches are left and the first target lies 1
        // to 6 batches ahead. The divisor falls from 6 to 2 over the rounds, which leaves work for
        // the later ones. The inner max keeps the range valid when fewer batches are left than the
        // divisor.
        const int target = committed + kBatch * std::uniform_int_distribution<int>(
                                                    1, std::max(1, left / (6 - round)))(random);
        int reported = committed;
        {
            // The child opens the database itself after the fork. A SQLite connection must not be
            // carried across a fork, so the parent holds none at this point.
            ForkedChild child([&](int fd) { writeTree(path, tree, fd); });
            std::string line;
            auto first = std::chrono::steady_clock::now();
            int batches = 0;
            while (reported < target && child.readLine(line, 120000)) {
                ASSERT_EQ(line.find("fail"), std::string::npos) << line;
                if (line == "done") break;
                reported = std::stoi(line);
                // The clock restarts with the first batch reported, which keeps the start of the
                // child and the opening of the database out of the time per batch. Three batches
                // then span two intervals, hence the division by batches - 1.
                if (batches++ == 0) first = std::chrono::steady_clock::now();
            }
            // Somewhere into the next batch or the one after, as long as one batch takes here.
            const auto perBatch = std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::steady_clock::now() - first)
                                      .count() /
                                  std::max(1, batches - 1);
            // The upper limit is at least one millisecond, so that the range is still of use when
            // hardly any time was measured.
            usleep(std::uniform_int_distribution<int>(
                0, static_cast<int>(std::max<int64_t>(2 * perBatch, 1000)))(random));
            // The child has to be gone before the file is examined, or it could go on adding rows
            // during the check.
            child.kill9();
        }
        expectWholeBatches(path, tree, reported);
        // The next round aims from what the file really holds, the same place where writeTree will
        // resume, and not from the last number reported.
        committed = static_cast<int>(Probe(path).scalar("SELECT COUNT(1) FROM tb_LocalInfo")) - 1;
        std::printf("round %d: killed after %d reported, %d rows in the file\n", round, reported, committed);
    }
    {
        // A last run without a kill has to finish the tree from whatever the five killed ones left
        // behind.
        ForkedChild child([&](int fd) { writeTree(path, tree, fd); });
        std::string line;
        while (child.readLine(line, 600000) && line != "done")
            ASSERT_EQ(line.find("fail"), std::string::npos);
        EXPECT_EQ(child.wait(), 0);
    }
    expectWholeBatches(path, tree, tree.size());
}

// ---- tree operations on a large tree, against plain SQL ----

std::string foldAscii(std::string text) {
    // Only A to Z are folded, as SQLite's LIKE does by default; other letters have to match
    // exactly.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// SQLite's LIKE with the pattern made of the text: the text itself or the text and a backslash.
bool atOrUnder(const std::string& path, const std::string& folder) {
    const std::string p = foldAscii(path), f = foldAscii(folder);
    // The backslash in the comparison keeps C:\AB from counting as part of C:\A. A path shorter
    // than the folder compares unequal, since compare only takes the characters there are.
    return p == f || p.compare(0, f.size() + 1, f + "\\") == 0;
}

// Holds a generated tree plus a few planted rows, and the table as it stood before the operation
// under test. The tests work out the expected result from that snapshot or from SQL of their own.
class LargeTree : public LocalDbTest {
protected:
    void SetUp() override {
        // The base class has to run first, because db_ is used right after it.
        LocalDbTest::SetUp();
        const ScanTree tree(testkit::stressSize(50000, 5000));
        ASSERT_EQ(0, db_->addRootNode(tree.root()));
        for (int from = 0; from < tree.size(); from += 5000) {
            std::list<FullsaveLocalNode> batch = tree.batch(from, std::min(tree.size(), from + 5000));
            ASSERT_EQ(0, db_->addNodes(batch, {}));
        }
        // Paths that hold the renamed prefix again further down, and names that LIKE could misread.
        std::list<FullsaveLocalNode> planted{
            node(900, ScanTree::kRoot, 0, L"C:\\A"),    node(901, 900, 0, L"C:\\A\\x"),
            node(902, 901, 0, L"C:\\A\\x\\A"),          node(903, 902, 1, L"A"),
            node(904, ScanTree::kRoot, 0, L"C:\\AB"),   node(905, 904, 1, L"f"),
            node(906, 900, 0, L"C:\\A\\it's 5%_"),      node(907, 906, 1, L"g"),
            node(908, ScanTree::kRoot, 0, L"C:\\B\\A"), node(909, 900, 1, L"h", 0, 0, 4)};
        ASSERT_EQ(0, db_->addNodes(planted, {}));
        // Taken after the planted rows, so they are part of it. The tests use the columns by
        // position: 0 rowid, 1 local_id, 2 local_parent, 3 type, 4 path, 5 op_type.
        snapshot_ =
            probe().rows("SELECT rowid, local_id, local_parent, type, path, op_type FROM tb_LocalInfo");
    }
    Rows snapshot_;
};

TEST_F(LargeTree, DeletingAFolderRemovesExactlyItsSubtreeCycleIncluded) {
    // Ids reused by the file system below C:\F0 (1000): 910 holds 911, and 911 holds 910 again.
    std::list<FullsaveLocalNode> cycle{node(910, 1000, 0, L"C:\\F0\\p"), node(911, 910, 0, L"C:\\F0\\p\\q"),
                                       node(910, 911, 0, L"C:\\F0\\p\\q\\p"),
                                       node(912, 911, 1, L"x", 0, 0, 4)};
    ASSERT_EQ(0, db_->addNodes(cycle, {}));
    // UNION drops ids that were already found, which is what ends the recursion on the cycle of
    // 910 and 911. UNION ALL would go round for ever.
    const std::string subtree =
        "WITH RECURSIVE sub(id) AS (SELECT 1000 UNION SELECT t.local_id FROM tb_LocalInfo t JOIN sub ON "
        "t.local_parent=sub.id) ";
    // Counted before the deletion, and in rows rather than ids: 910 has two rows and counts twice.
    const int64_t doomed =
        probe().scalar(subtree + "SELECT COUNT(1) FROM tb_LocalInfo WHERE local_id IN sub");
    const int64_t before = probe().scalar("SELECT COUNT(1) FROM tb_LocalInfo");
    const std::vector<std::string> uploading =
        probe().column(subtree + "SELECT path FROM tb_LocalInfo WHERE local_id IN sub AND (op_type&4)=4");
    std::list<int64_t> ids{1000};
    std::list<std::wstring> paths;
    ASSERT_EQ(0, db_->deleteNodes(ids, paths));
    EXPECT_EQ(probe().scalar("SELECT COUNT(1) FROM tb_LocalInfo"), before - doomed);
    // The query starts from the id 1000 itself, whether or not it still has a row, so 1 means that
    // no row names it as parent any more.
    EXPECT_EQ(probe().scalar(subtree + "SELECT COUNT(1) FROM sub"), 1);  // nothing left below it
    EXPECT_EQ(probe().scalar("SELECT COUNT(1) FROM tb_LocalInfo WHERE local_id IN(910,911,912)"), 0);
    EXPECT_EQ(paths.size(), uploading.size());
    expectFiguresMatchSql();
}

TEST_F(LargeTree, RenamingAPrefixChangesOnlyThePrefix) {
    ASSERT_EQ(0, db_->updatePath(L"C:\\A", L"C:\\Z"));
    std::map<std::string, std::string> expected;  // rowid to path
    for (const auto& row : snapshot_) {
        const std::string& path = row[4];
        // The prefix C:\A is four characters long, so substr(4) keeps the rest as it is: C:\A\x\A
        // becomes C:\Z\x\A. File rows hold bare names, such as the A of row 903, and are expected
        // to stay unchanged.
        expected[row[0]] = atOrUnder(path, "C:\\A") ? "C:\\Z" + path.substr(4) : path;
    }
    std::map<std::string, std::string> actual;
    for (const auto& row : probe().rows("SELECT rowid, path FROM tb_LocalInfo")) actual[row[0]] = row[1];
    // Comparing whole maps by rowid also catches rows that were lost, added or written anew under
    // another rowid.
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(probe().scalar("SELECT COUNT(1) FROM tb_LocalInfo WHERE path='C:\\Z\\x\\A'"), 1);
}

TEST_F(LargeTree, SelectionAgreesWithPlainSql) {
    // The last path is in lower case and must select the folder C:\A all the same, while C:\AB
    // stays out.
    const std::list<std::wstring> paths{L"C:\\F1", L"C:\\F2\\G3", L"C:\\A\\it's 5%_", L"C:\\a"};
    ASSERT_EQ(0, db_->setCheckNodes(paths));
    std::set<std::string> folders;
    for (const auto& row : snapshot_)
        for (const std::wstring& p : paths)
            if (row[3] == "0" && atOrUnder(row[4], wstringToUtf8(p))) folders.insert(row[1]);
    // Folders are entered by their id and files by their rowid with an r behind it, so that a
    // rowid can't be taken for an id of the same number.
    std::set<std::string> expected = folders;
    // A file is expected when its parent folder is selected and neither 4 nor 8 is set in its
    // op_type, that is, when it is not already uploading or waiting.
    for (const auto& row : snapshot_)
        if (row[3] == "1" && folders.count(row[2]) && (std::stoi(row[5]) & 12) == 0)
            expected.insert(row[0] + "r");
    std::set<std::string> actual;
    for (const auto& row :
         probe().rows("SELECT rowid, local_id, type FROM tb_LocalInfo WHERE (op_type&128)=128"))
        actual.insert(row[2] == "0" ? row[1] : row[0] + "r");
    EXPECT_EQ(actual, expected);
    expectFiguresMatchSql();
}

TEST_F(LargeTree, ChildrenAndUnseenRowsAgreeWithPlainSql) {
    // The parents differ in what they hold: 902 has just a file, so noSubFolder must be true
    // there, while 900 has two folders and a file.
    for (int64_t parent : {ScanTree::kRoot, int64_t(1000), int64_t(1001), int64_t(900), int64_t(902)}) {
        std::list<FullsaveBaseNode> nodes;
        bool noSubFolder = false;
        ASSERT_EQ(0, db_->getSubNodes(parent, nodes, noSubFolder));
        std::vector<std::string> ids;
        // For parent 900 the expected order is 909, 906, 901: the file comes first because of type
        // DESC, then C:\A\it's 5%_ before C:\A\x.
        for (const FullsaveBaseNode& n : nodes) ids.push_back(std::to_string(n.local_id));
        // Plain SQL's default order of texts is their bytes, the order TREE gives.
        EXPECT_EQ(ids, probe().column("SELECT local_id FROM tb_LocalInfo WHERE local_parent=" +
                                      std::to_string(parent) + " ORDER BY type DESC, path"));
        EXPECT_EQ(noSubFolder,
                  probe().scalar("SELECT COUNT(1) FROM tb_LocalInfo WHERE type=0 AND local_parent=" +
                                 std::to_string(parent)) == 0);
    }
    // A rescan that sees every third row again.
    ASSERT_EQ(0, db_->markExist(true));
    std::list<FullsaveLocalNode> seen;
    // The root is left out. Of the generated rows 1002 is the first seen again, and 1000 and 1001
    // stay unseen.
    for (const auto& row : snapshot_)
        if (row[1] != "5" && std::stoll(row[1]) % 3 == 0) {
            FullsaveLocalNode n;
            ASSERT_EQ(0, db_->getNodeById(std::stoll(row[1]), n));
            seen.push_back(n);
        }
    // Writing a row again takes the flag 2 off it, so the rows that still carry it afterwards are
    // those the rescan did not see.
    ASSERT_EQ(0, db_->addNodes(seen, {}));
    std::map<int64_t, FullsaveExistFile> files;
    std::map<int64_t, FullsaveExistFolder> folders;
    ASSERT_EQ(0, db_->getExistNodes(files, folders));
    std::set<std::string> actualFiles, actualFolders;
    // Id and path are joined into one text, so that a wrong path fails the comparison as well as a
    // wrong id.
    for (const auto& f : files) actualFiles.insert(std::to_string(f.first) + wstringToUtf8(f.second.path));
    for (const auto& f : folders)
        actualFolders.insert(std::to_string(f.first) + wstringToUtf8(f.second.path));
    std::set<std::string> expectedFiles, expectedFolders;
    for (const auto& row : probe().rows("SELECT local_id, path, type FROM tb_LocalInfo WHERE (op_type&2)=2"))
        (row[2] == "1" ? expectedFiles : expectedFolders).insert(row[0] + row[1]);
    EXPECT_EQ(actualFiles, expectedFiles);
    EXPECT_EQ(actualFolders, expectedFolders);
    // Without this, two empty sets would agree and the comparison would prove nothing.
    EXPECT_GT(expectedFiles.size(), 100u);
}

// ---- several threads on one volume and the task database ----

TEST(LocalDbStress, FourThreadsShareOneVolumeAndTheTaskDatabase) {
    DbFolder folder;
    FullsaveLocalDbImpl db(folder.file(L"local_C.db"), 10080);
    FullsaveTaskDbImpl taskDb(folder.windows());
    ASSERT_EQ(0, db.addRootNode(node(ScanTree::kRoot, 0, 0, L"C:", 0, 0, 16)));
    const auto duration = std::chrono::seconds(testkit::stressSize(60, 3));
    const auto end = std::chrono::steady_clock::now() + duration;
    std::atomic<int> failures{0};
    std::atomic<int64_t> written{0};
    std::atomic<long> operations{0};
    // Shared by all four threads, which is why the counters are atomic. It lets -9301 pass along
    // with 0, as a reader may run at a moment when there is no row for it.
    auto check = [&](int result, const char* what) {
        ++operations;
        if (result != 0 && result != -9301) {
            ++failures;
            std::printf("%s gave %d\n", what, result);
        }
    };
    std::vector<std::thread> threads;
    threads.emplace_back([&] {  // the scan's writer
        for (int64_t id = 10000; std::chrono::steady_clock::now() < end;) {
            std::list<FullsaveLocalNode> batch;
            const int64_t folderId = id++;
            // A batch is one new folder with 499 files, 500 rows in all, and ids are never used
            // twice.
            batch.push_back(node(folderId, ScanTree::kRoot, 0, L"C:\\d" + std::to_wstring(folderId)));
            for (int i = 0; i < 499; ++i)
                batch.push_back(node(id++, folderId, 1, L"f" + std::to_wstring(i), 1, 10));
            check(db.addNodes(batch, {folderId}), "addNodes");
            // Set only after addNodes has returned, to the next free id. The look-up thread draws
            // ids below it and so asks only for batches that have already been through addNodes.
            written = id;
        }
    });
    threads.emplace_back([&] {  // the processing thread
        while (std::chrono::steady_clock::now() < end) {
            FullsaveLocalNode next;
            const int result = db.getNextNode(next);
            check(result, "getNextNode");
            if (result == 0) {
                // The node is written back as finished, with its own id as the server id, so each
                // pass reads and writes rows in the table that the scan's writer is filling.
                next.op_type = 0;
                next.remote_id = next.local_id;
                check(db.updateExInfo(next), "updateExInfo");
            }
        }
    });
    threads.emplace_back([&] {  // the incremental scan's look-ups
        std::mt19937 random(7);
        while (std::chrono::steady_clock::now() < end) {
            const int64_t top = written.load();
            // Before the first batch written is 0, and the range from 10000 to top - 1 would be
            // upside down.
            if (top <= 10000) continue;
            const int64_t id = std::uniform_int_distribution<int64_t>(10000, top - 1)(random);
            FullsaveLocalNode out;
            check(db.getNodeByNode(node(id, -1, 1, L"f1"), out), "getNodeByNode");
        }
    });
    threads.emplace_back([&] {  // the filter and the volume scans on the task database
        // Each round adds one selected and one filtered path and removes the pair of the round
        // before. The first round names a pair that was never added, which must not count as a
        // failure.
        for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
            const std::wstring path = L"C:\\sel" + std::to_wstring(i);
            check(taskDb.updatePathInfo({path}, {path + L"\\tmp"}, {L"C:\\sel" + std::to_wstring(i - 1)},
                                        {L"C:\\sel" + std::to_wstring(i - 1) + L"\\tmp"}),
                  "updatePathInfo");
            check(taskDb.updateVolumeInfo({L"C:"}, {{L"D:", 0}}), "updateVolumeInfo");
            check(taskDb.updateVolumeUsn(L"C:", -i), "updateVolumeUsn");
            std::map<std::wstring, int64_t> volumes;
            check(taskDb.getVolumeInfo(volumes), "getVolumeInfo");
            FullsaveTaskInfo info;
            check(taskDb.getNode(info), "getNode");
            std::set<std::wstring> selected, filtered;
            check(taskDb.getPathInfo(selected, filtered), "getPathInfo");
            // No other thread touches these paths, so exactly one of each kind must be there after
            // every round.
            if (selected.size() != 1 || filtered.size() != 1) ++failures;
        }
    });
    // The counters are final only once all threads have ended.
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    std::printf("%ld operations, %lld rows written\n", operations.load(),
                (long long)(written.load() - 10000));
}

TEST(LocalDbStress, SelectionChangeKilledMidwayIsWholeOrAbsent) {
    DbFolder folder;
    const int paths = testkit::stressSize(10000, 2000);
    std::list<std::wstring> added;
    for (int i = 0; i < paths; ++i) added.push_back(L"C:\\path's %_" + std::to_wstring(i));
    // How long one change takes here, to aim the kills into it.
    std::chrono::microseconds took{0};
    {
        // The measured run has a folder of its own, so the one used for the kills starts out
        // without these paths.
        DbFolder scratch;
        FullsaveTaskDbImpl db(scratch.windows());
        // The time starts after the database has been opened, as only the change itself matters
        // for aiming.
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(0, db.updatePathInfo(added, {}, {}, {}));
        took =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    }
    std::mt19937 random(std::random_device{}());
    std::map<int64_t, int> outcomes;
    for (int round = 0; round < 10; ++round) {
        {
            ForkedChild child([&](int fd) {
                FullsaveTaskDbImpl db(folder.windows());
                // Sent before the deletion, so that the random wait can end in the deletion,
                // between the two calls or in the insertion.
                writeLine(fd, "ready");
                // Every round removes what the last one left and adds the set again.
                db.deleteAllPathInfo();
                db.updatePathInfo(added, {}, {}, {});
                writeLine(fd, "done");
                // Keeps the child alive when it is done early, so that the kill always meets a
                // running process.
                pause();
            });
            std::string line;
            ASSERT_TRUE(child.readLine(line, 60000));
            // The child makes two changes, a deletion and an insertion, hence a wait of up to
            // twice the time measured for one.
            usleep(std::uniform_int_distribution<int>(0, static_cast<int>(took.count() * 2))(random));
            child.kill9();
        }
        Probe probe(folder.windows() + L"\\fullsaveTaskInfo.db");
        const int64_t count = probe.scalar("SELECT COUNT(1) FROM tb_fullsavePath");
        // A kill during the deletion leaves what the round before left, which is itself nothing or
        // the full set. A kill during the insertion leaves nothing. A number in between, say 1500
        // of 2000, would be a torn change.
        EXPECT_TRUE(count == 0 || count == paths) << count;
        // The tally shows in the output whether the kills met both states or only one of them.
        ++outcomes[count];
    }
    for (const auto& o : outcomes) std::printf("%lld paths after %d kills\n", (long long)o.first, o.second);
}

}  // namespace
