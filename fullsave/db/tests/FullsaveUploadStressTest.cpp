// Acceptance runs of the upload bookkeeping: the engine's sequence of batches and results with a
// kill in between, threads on the figures, exclusions and failure pages, a rescan sweep.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/foundation/Utility.h"
#include "fullsave/db/FullsaveLocalDbImpl.h"
#include "fullsave/db/tests/FullsaveDbTestSupport.h"
#include "fullsave/engine/FullsaveTaskState.h"
#include "tools/testkit/StressSize.h"

using namespace fullsavetest;

namespace {

// Empty when getTotalInfo, without a recount, gives the figures of plain SQL and sound bounds.
std::string figuresAgainstSql(FullsaveLocalDb& db, Probe& probe, const std::string& step) {
    // The comparison uses the figures the database object keeps itself, so this catches a running
    // count that drifted from the rows. Mismatches are collected instead of stopping at the first,
    // because which figures are wrong together hints at the update that went astray.
    FullsaveTaskState state;
    if (db.getTotalInfo(state, false) != 0) return step + ": getTotalInfo failed";
    const SqlTotals sql = countInSql(probe);
    std::string wrong;
    auto compare = [&](const char* name, int64_t got, int64_t want) {
        if (got != want)
            wrong += " " + std::string(name) + " " + std::to_string(got) + "!=" + std::to_string(want);
    };
    compare("total", state.total_cnt, sql.total);
    compare("totalSize", state.total_size, sql.totalSize);
    compare("left", state.left_cnt, sql.pending);
    compare("leftSize", state.left_size, sql.pendingSize);
    compare("failed", state.failed_cnt, sql.failed);
    // cur_cnt has no counterpart in the SQL totals, so only its upper bound is checked here.
    if (state.cur_cnt > state.total_cnt) wrong += " cur_cnt above total_cnt";
    if (state.left_size < 0) wrong += " left_size below 0";
    return wrong.empty() ? std::string() : step + ":" + wrong;
}

// A volume of folders with their files, every row as the first scan writes it.
class Volume {
public:
    // Folder f gets the id 100000 + f * 1000 and its files the ids right after it: folder 3 is
    // 103000, its first file 103001. More than 999 files per folder would run into the ids of the
    // next folder. File i has the size i + 1, which equals its id minus the folder id; the kill
    // test relies on that to work out sizes.
    Volume(FullsaveLocalDb& db, int folders, int filesPerFolder) : db_(db) {
        EXPECT_EQ(0, db.addRootNode(node(5, 0, 0, L"C:", 0, 0, 0, 1)));
        for (int f = 0; f < folders; ++f) {
            const int64_t folderId = 100000 + f * 1000;
            std::list<FullsaveLocalNode> batch{node(folderId, 5, 0, L"C:\\d" + std::to_wstring(f))};
            for (int i = 0; i < filesPerFolder; ++i)
                batch.push_back(node(folderId + 1 + i, folderId, 1, L"f" + std::to_wstring(i), 1, i + 1));
            EXPECT_EQ(0, db.addNodes(batch, {folderId}));
            folders_.push_back(folderId);
        }
    }
    const std::vector<int64_t>& folders() const { return folders_; }
    // A fixed offset lets a test name the server id of any row without a lookup, also after the
    // process that wrote it has died: 103001 becomes 50103001.
    static int64_t remoteOf(int64_t localId) { return localId + 50000000; }

    // The engine creates each folder on the server.
    int createFolders() {
        // This has to run before handOver(), which finds the files through the remote id of their
        // folder.
        for (int64_t folder : folders_) {
            FullsaveLocalNode done = node(folder, 5, 0, L"", 0, 0, 0, remoteOf(folder));
            if (db_.updateExInfo(done) != 0) return -1;
        }
        return 0;
    }
    // One folder's waiting files handed over; the rowids of the names, by local id.
    int handOver(int64_t folder, std::map<int64_t, int64_t>& rowids) {
        // The three calls build on each other: the first prepares the folder's files, the second
        // lists those that wait, and the third hands over exactly that list. A folder with nothing
        // waiting is no error; it leaves the map as it was and returns 0.
        if (db_.changeSubFilesOp(folder) != 0) return -1;
        std::map<std::wstring, int64_t> files;
        if (db_.getSubFiles(folder, files) != 0 || db_.updateSubFilesOp(folder, files) != 0) return -1;
        for (const auto& file : files) {
            std::wstring path;
            int64_t localId = -1;
            // The lookup by remote parent and name is the one BackupTransNotify makes for an
            // upload result, so the test reaches its rows by the same way as the engine. The local
            // id comes back through the last argument.
            const int64_t rowid = db_.getRowId(remoteOf(folder), file.first, path, false, localId);
            if (rowid < 0) return -1;
            rowids[localId] = rowid;
        }
        return 0;
    }

private:
    FullsaveLocalDb& db_;
    std::vector<int64_t> folders_;
};

TEST(UploadStress, EngineSequenceWithAKillKeepsTheFiguresInStep) {
    DbFolder folder;
    const std::wstring path = folder.file(L"local_C.db");
    const int folders = testkit::stressSize(100, 20);
    const int files = 199;  // 100 folders and their files: 20 000 rows with the root
    {
        // Everything up to the kill happens in the child, and the parent opens the database only
        // after the child is dead. Problems are gathered as text and sent through fd, since a
        // gtest failure recorded in the child would not count in the parent.
        ForkedChild child([&](int fd) {
            FullsaveLocalDbImpl db(path, 10080);
            Probe probe(path);
            Volume volume(db, folders, files);
            std::vector<std::string> problems;
            // Checking after each single call ties a wrong figure to the call that caused it.
            auto step = [&](const std::string& name) {
                const std::string wrong = figuresAgainstSql(db, probe, name);
                if (!wrong.empty()) problems.push_back(wrong);
            };
            step("scanned");
            if (volume.createFolders() != 0) problems.push_back("createFolders");
            step("folders created");
            if (db.setAllCheck() != 0) problems.push_back("setAllCheck");
            step("selected");
            for (int64_t f : volume.folders()) {
                std::map<int64_t, int64_t> rowids;
                if (volume.handOver(f, rowids) != 0) problems.push_back("handOver");
                step("handed over");
                // 60 % finish, 30 % fail (a third for want of their parent, the rest with 0 and
                // then -1019 for all), 10 % are still under upload when the process dies.
                std::map<int64_t, int64_t> finished;
                std::map<int64_t, int> failed;
                int64_t finishedSize = 0, failedSize = 0;
                for (const auto& row : rowids) {
                    // Folder ids are multiples of 1000, so the last digit is that of the file's
                    // place, 1 to 199. Digit 0 occurs 19 times and each other digit 20 times: 119
                    // files finish, 20 fail with -9412, 40 fail with 0 and the 20 ending in 9 get
                    // no result. The counts expected after the kill follow from this.
                    const int share = static_cast<int>(row.first % 10);
                    const int64_t size = row.first - f;
                    if (share < 6) {
                        finished[row.second] = Volume::remoteOf(row.first);
                        finishedSize += size;
                    } else if (share < 9) {
                        failed[row.second] = share == 6 ? -9412 : 0;
                        failedSize += size;
                    }
                }
                if (db.updateUploadInfo(finished, finishedSize) != 0) problems.push_back("updateUploadInfo");
                step("finished");
                if (db.updateUploadFailed(failed, failedSize) != 0) problems.push_back("updateUploadFailed");
                step("failed");
            }
            if (db.updateAllFailed(-1019) != 0) problems.push_back("updateAllFailed");
            step("all failed");
            // The problems go out before "ready", so the parent has read them all when it sees
            // that word. pause() then keeps the database object alive until the signal, and its
            // destructor does not run.
            for (const std::string& p : problems) writeLine(fd, "problem " + p);
            writeLine(fd, "ready");
            pause();
        });
        std::string line;
        while (child.readLine(line, 300000) && line != "ready") ADD_FAILURE() << line;
        EXPECT_EQ(line, "ready");
        // SIGKILL leaves no chance to tidy up: whatever the reopened database knows must already
        // have been in its files.
        child.kill9();
    }
    FullsaveLocalDbImpl db(path, 10080);
    Probe probe(path);
    // This comes before resumeUpload() on purpose: the figures have to be right on opening, not
    // just after the repair of the interrupted uploads.
    EXPECT_EQ("", figuresAgainstSql(db, probe, "reopened"));
    // Every tenth file was still under upload.
    EXPECT_EQ(probe.scalar("SELECT COUNT(1) FROM tb_LocalInfo WHERE op_type=4"), folders * 20);
    // The interrupted files are put back first and the count is taken afterwards. It has to be 0
    // although 20 files per folder were under upload at the kill.
    ASSERT_EQ(0, db.resumeUpload());
    ASSERT_EQ(0, db.initUploadingCnt());
    EXPECT_EQ(db.getUploadingCnt(), 0);
    EXPECT_EQ("", figuresAgainstSql(db, probe, "resumed"));
    // The rest finishes.
    for (int f = 0; f < folders; ++f) {
        const int64_t folderId = 100000 + f * 1000;
        std::map<std::wstring, int64_t> waiting;
        // The hand-over is spelled out because a Volume would insert its rows again in its
        // constructor, and the first one lived in the child.
        ASSERT_EQ(0, db.getSubFiles(folderId, waiting));
        ASSERT_EQ(0, db.updateSubFilesOp(folderId, waiting));
        std::map<int64_t, int64_t> finished;
        for (const auto& file : waiting) {
            std::wstring folderPath;
            int64_t localId = -1;
            const int64_t rowid =
                db.getRowId(Volume::remoteOf(folderId), file.first, folderPath, false, localId);
            ASSERT_GT(rowid, 0);
            finished[rowid] = Volume::remoteOf(localId);
        }
        // The size passed is 0 here but a true sum in the child. The figures have to agree with
        // SQL either way, so leftSize may not depend on the caller's sum.
        ASSERT_EQ(0, db.updateUploadInfo(finished, 0));
        if (f % 10 == 0) {
            EXPECT_EQ("", figuresAgainstSql(db, probe, "rest finished " + std::to_string(f)));
        }
    }
    EXPECT_EQ("", figuresAgainstSql(db, probe, "done"));
    EXPECT_EQ(db.getUploadingCnt(), 0);
    FullsaveTaskState state;
    ASSERT_EQ(0, db.getTotalInfo(state, false));
    std::printf("total %d (%lld bytes), left %d, failed %d, job %d\n", state.total_cnt,
                (long long)state.total_size, state.left_cnt, state.failed_cnt, state.cur_cnt);
    // Two tenths of the files failed with -1019, and so did the selected folders and the root,
    // which still waited for their check when every waiting row was failed.
    EXPECT_EQ(state.failed_cnt, folders * 40 + folders + 1);
}

TEST(UploadStress, ThreadsOnBatchesResultsAndFigures) {
    DbFolder folder;
    FullsaveLocalDbImpl db(folder.file(L"local_C.db"), 10080);
    Volume volume(db, 50, 100);
    ASSERT_EQ(0, volume.createFolders());
    // The count is set up before any thread starts, so the reader of the uploading count meets an
    // initialised value.
    ASSERT_EQ(0, db.initUploadingCnt());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(testkit::stressSize(60, 3));
    std::mutex queueLock;
    std::condition_variable queued;
    // The first thread fills this queue and the second empties it. An empty map is the end mark.
    std::deque<std::map<int64_t, int64_t>> batches;  // local id to rowid
    std::atomic<int> failures{0};
    std::atomic<long> results{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {  // hands over the waiting files of each folder in turn
        for (size_t i = 0; std::chrono::steady_clock::now() < end; ++i) {
            std::map<int64_t, int64_t> rowids;
            if (volume.handOver(volume.folders()[i % volume.folders().size()], rowids) != 0) ++failures;
            // Now and then the user retries the failed files.
            if (i % 50 == 49 && db.resumeError(false) != 0) ++failures;
            // An empty batch must not be queued: the second thread would take it for the end mark
            // and stop early.
            if (rowids.empty()) continue;
            std::lock_guard<std::mutex> hold(queueLock);
            batches.push_back(rowids);
            queued.notify_one();
        }
        // The queue is first in, first out, so the second thread works off every batch queued
        // before the mark. Files handed over near the end still get their result before the final
        // comparison.
        std::lock_guard<std::mutex> hold(queueLock);
        batches.push_back({});  // the end
        queued.notify_one();
    });
    threads.emplace_back([&] {  // results, then some rows change again on disk
        // The fixed seed repeats the same draws in each run; only the interleaving of the threads
        // differs.
        std::mt19937 random(11);
        for (;;) {
            std::map<int64_t, int64_t> batch;
            {
                std::unique_lock<std::mutex> hold(queueLock);
                // The predicate covers a batch queued before the wait began as well as a spurious
                // wake-up. The time limit keeps the test from hanging if no batch and no end mark
                // arrive.
                if (!queued.wait_for(hold, std::chrono::seconds(30), [&] { return !batches.empty(); })) break;
                batch = batches.front();
                batches.pop_front();
            }
            if (batch.empty()) break;
            std::map<int64_t, int64_t> finished;
            std::map<int64_t, int> failed;
            const int codes[] = {0, -9412, -1019, 2};
            for (const auto& row : batch) {
                // On average three files in four finish. The failed ones draw evenly from the four
                // codes, so codes with different treatment in the figures are mixed within one
                // batch.
                if (random() % 4 != 0)
                    finished[row.second] = Volume::remoteOf(row.first);
                else
                    failed[row.second] = codes[random() % 4];
            }
            // The queue lock is already released here, so the first thread can hand over other
            // folders while these results are written. That overlap is what the test is after.
            if (db.updateUploadInfo(finished, 0) != 0 || db.updateUploadFailed(failed, 0) != 0) ++failures;
            results += static_cast<long>(batch.size());
            // Files change again on disk and wait for upload without an error: every finished one,
            // half of the failed ones (the others wait for the retry below).
            for (const auto& row : batch)
                if (finished.count(row.second) || random() % 2 == 0) {
                    // This keeps the first thread supplied: without rows returning to op_type 8,
                    // the waiting files would run out after the first rounds and the threads would
                    // no longer meet.
                    FullsaveLocalNode changed =
                        node(row.first, 0, 1, L"", 0, 0, 8, Volume::remoteOf(row.first), 0);
                    if (db.updateExInfo(changed) != 0) ++failures;
                }
        }
    });
    threads.emplace_back([&] {  // the panel's uploading count
        // The count may be anything from 0 up while batches come and go, but a value below 0, even
        // for a moment, counts as a failure.
        while (std::chrono::steady_clock::now() < end)
            if (db.getUploadingCnt() < 0) ++failures;
    });
    threads.emplace_back([&] {  // the panel's figures
        while (std::chrono::steady_clock::now() < end) {
            FullsaveTaskState state;
            // Only bounds can be checked while other threads write, because a separate SQL count
            // would see a different moment. The exact comparison follows after the join.
            if (db.getTotalInfo(state, false) != 0 || state.cur_cnt > state.total_cnt ||
                state.left_size < 0 || state.total_cnt < 0 || state.left_cnt > state.total_cnt ||
                state.failed_cnt > state.total_cnt) {
                // The counter is shared by all the threads, so printing stops once five failures
                // of any kind have been recorded.
                if (failures++ < 5)
                    std::printf("figures total %d left %d failed %d cur %d left size %lld\n", state.total_cnt,
                                state.left_cnt, state.failed_cnt, state.cur_cnt, (long long)state.left_size);
            }
        }
    });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    Probe probe(folder.file(L"local_C.db"));
    EXPECT_EQ("", figuresAgainstSql(db, probe, "end"));
    // No writer is left now, so the running count must equal the rows that carry bit 4, whatever
    // other bits they have.
    EXPECT_EQ(db.getUploadingCnt(), probe.scalar("SELECT COUNT(1) FROM tb_LocalInfo WHERE (op_type&4)=4"));
    std::printf("%ld upload results\n", results.load());
}

// ---- exclusions and failure pages ----

std::string foldAscii(std::string text) {
    // Only A to Z are folded. The bytes of a multi-byte UTF-8 character lie outside that range and
    // stay as they are.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool atOrUnder(const std::string& path, const std::string& folder) {
    const std::string p = foldAscii(path), f = foldAscii(folder);
    // The separator belongs to the comparison, so C:\t1 covers C:\t1\s but not C:\t10. A path
    // shorter than the prefix simply compares unequal.
    return p == f || p.compare(0, f.size() + 1, f + "\\") == 0;
}

TEST(UploadStress, ExclusionsAndFailurePagesAgreeWithThePathSet) {
    DbFolder folder;
    const std::wstring path = folder.file(L"local_C.db");
    FullsaveLocalDbImpl db(path, 10080);
    Probe probe(path);
    const int tops = testkit::stressSize(600, 60);
    const int filesPerFolder = testkit::stressSize(12, 5);
    ASSERT_EQ(0, db.addRootNode(node(5, 0, 0, L"C:", 0, 0, 0, 1)));
    // Top folders C:\t<i>'%_ each with a sub-folder s_<i>; names that quotes and LIKE could misread.
    std::vector<std::pair<int64_t, std::wstring>> folders;
    std::list<FullsaveLocalNode> rows;
    int64_t id = 10;
    for (int i = 0; i < tops; ++i) {
        const std::wstring top = L"C:\\t" + std::to_wstring(i) + L"'%_";
        const std::wstring sub = top + L"\\s_" + std::to_wstring(i);
        for (const std::wstring& p : {top, sub}) {
            const int64_t folderId = id++;
            // The top folder was pushed in the round before, so back() is the parent of the
            // sub-folder.
            const int64_t parent = p == top ? 5 : folders.back().first;
            rows.push_back(node(folderId, parent, 0, p, 0, 0, 0, folderId + 900000));
            folders.emplace_back(folderId, p);
            for (int f = 0; f < filesPerFolder; ++f) {
                // Most files failed, some under upload, the rest done.
                const int kind = static_cast<int>(id % 11);
                // Of eleven ids in a row one is under upload without an error, one fails with
                // -9412 and nine with -1019. The first folder has id 10, so its files 11, 12 and
                // 13 show all three cases. The -9412 rows must stay off the failure pages.
                rows.push_back(node(id, folderId, 1, L"f'" + std::to_wstring(f), 0, 1, kind == 0 ? 4 : 8, -1,
                                    kind == 0 ? 0 : (kind == 1 ? -9412 : -1019)));
                ++id;
            }
        }
    }
    for (const FullsaveLocalNode& n : rows) ASSERT_EQ(0, db.addRootNode(n));
    // Some rows were inserted with op_type 4 already set, so the uploading count is taken after
    // them.
    ASSERT_EQ(0, db.initUploadingCnt());
    // Exclude 1 000 folder paths, then re-include half of them.
    std::map<std::wstring, int> exclude, change;
    for (size_t i = 0; i < folders.size() && exclude.size() < static_cast<size_t>(tops * 5 / 3); i += 1)
        if (i % 6 != 5) exclude[folders[i].second] = 1;
    int n = 0;
    // The first entry in map order becomes 0 and the second 1, and so on. For C:\t0'%_ and its
    // sub-folder s_0 this means that the parent is included again while the child below it stays
    // excluded.
    for (const auto& e : exclude) change[e.first] = (n++ % 2) ? 1 : 0;
    ASSERT_EQ(0, db.updateStatus(exclude));
    ASSERT_EQ(0, db.updateStatus(change));
    std::printf("%zu folders, %zu paths excluded, %zu changed\n", folders.size(), exclude.size(),
                change.size());
    // What the path set asks, replayed on the folders in the map's order.
    std::map<std::string, bool> excludedFolder;
    for (const auto& f : folders) excludedFolder[wstringToUtf8(f.second)] = false;
    // The order matters, as a later entry overrides an earlier one for the folders it covers. A
    // parent path sorts before its children, so a child's own entry has the last word within one
    // set.
    for (const auto* set : {&exclude, &change})
        for (const auto& e : *set)
            for (auto& f : excludedFolder)
                if (atOrUnder(f.first, wstringToUtf8(e.first))) f.second = e.second == 1;
    // A folder has its own state, a file that of its folder.
    for (const auto& row :
         probe.rows("SELECT a.path, a.op_type, a.type, b.path FROM tb_LocalInfo a, tb_LocalInfo b "
                    "WHERE a.local_parent=b.local_id AND a.local_id<>5")) {
        const std::string& folderPath = row[2] == "0" ? row[0] : row[3];
        // This has to come before the lookup: operator[] would insert an unknown path as not
        // excluded and hide it.
        ASSERT_TRUE(excludedFolder.count(folderPath)) << folderPath;
        EXPECT_EQ((std::stoi(row[1]) & 1) == 1, excludedFolder[folderPath]) << row[0] << " in " << row[3];
    }
    // Withdrawn uploads: excluded files under upload, then excluded waiting files with an error.
    std::multiset<std::string> expectedWithdrawn;
    for (const auto& p :
         probe.column("SELECT b.path||'\\'||a.path FROM tb_LocalInfo a, tb_LocalInfo b WHERE a.type=1 "
                      "AND (a.op_type&5)=5 AND a.local_parent=b.local_id"))
        expectedWithdrawn.insert(p);
    for (const auto& p :
         probe.column("SELECT b.path||'\\'||a.path FROM tb_LocalInfo a, tb_LocalInfo b WHERE a.type=1 "
                      "AND a.error_code<>0 AND (a.op_type&1)=1 AND (a.op_type&12)<>0 AND "
                      "a.local_parent=b.local_id"))
        expectedWithdrawn.insert(p);
    std::list<std::wstring> withdrawn;
    ASSERT_EQ(0, db.getFilterUploading(withdrawn));
    std::multiset<std::string> actualWithdrawn;
    for (const std::wstring& p : withdrawn) actualWithdrawn.insert(wstringToUtf8(p));
    EXPECT_EQ(actualWithdrawn, expectedWithdrawn);
    EXPECT_EQ(probe.scalar("SELECT COUNT(1) FROM tb_LocalInfo WHERE (op_type&5)=5"), 0);
    // Every failed row exactly once, pages of 20, files with their full paths.
    std::multiset<std::string> expectedFailed;
    // Excluded rows and the codes 0 and -9412 are no failures for the user. The left join keeps
    // folders, which give their own path, while a file's name is put behind that of its folder.
    for (const auto& p : probe.column("SELECT CASE WHEN a.type=1 THEN b.path||'\\'||a.path ELSE a.path END "
                                      "FROM tb_LocalInfo a LEFT JOIN "
                                      "tb_LocalInfo b ON a.local_parent=b.local_id AND b.type=0 WHERE "
                                      "a.error_code NOT IN(0,-9412) AND "
                                      "(a.op_type&1)=0"))
        expectedFailed.insert(p);
    std::multiset<std::string> actualFailed;
    // A short page ends the loop. With 40 rows the pages at 0 and 20 are full and the empty one at
    // 40 ends it. An order that shifted between calls would show as a missing or doubled path.
    for (int offset = 0;; offset += 20) {
        std::list<FullsaveLocalNode> page;
        ASSERT_EQ(0, db.getFailedNodes(page, offset, 20));
        for (const FullsaveLocalNode& f : page) actualFailed.insert(wstringToUtf8(f.path));
        if (page.size() < 20) break;
    }
    EXPECT_EQ(actualFailed, expectedFailed);
    std::printf("%zu withdrawn, %zu failed rows paged\n", actualWithdrawn.size(), actualFailed.size());
    // Guards against an empty agreement: at least six pages must have been read.
    EXPECT_GT(actualFailed.size(), 100u);
    EXPECT_EQ("", figuresAgainstSql(db, probe, "exclusions"));
}

// ---- a rescan sweep and the figures of a large volume ----

TEST(UploadStress, RescanSweepRemovesExactlyTheUnseenLiveRows) {
    DbFolder folder;
    const std::wstring path = folder.file(L"local_C.db");
    FullsaveLocalDbImpl db(path, 10080);
    Probe probe(path);
    const ScanTree tree(testkit::stressSize(100000, 10000));
    ASSERT_EQ(0, db.addRootNode(tree.root()));
    for (int from = 0; from < tree.size(); from += 5000) {
        std::list<FullsaveLocalNode> batch = tree.batch(from, std::min(tree.size(), from + 5000));
        ASSERT_EQ(0, db.addNodes(batch, {}));
    }
    // Excluded rows that the rescan does not see either: they survive the sweep.
    const int excluded = tree.size() / 200;
    for (int i = 0; i < excluded; ++i)
        ASSERT_EQ(0, db.addRootNode(node(900000 + i, 1001, 1, L"ex", 0, 1, 1)));
    // The mark is set after the excluded rows are in, so that they are marked too and only their
    // exclusion can save them.
    ASSERT_EQ(0, db.markExist(true));
    // A tenth of the tree's rows, all files, is not seen again; the other nine tenths are.
    std::list<FullsaveLocalNode> seen;
    std::set<int64_t> unseenLive;
    for (int k = 0; k < tree.size(); ++k) {
        const FullsaveLocalNode& row = tree.row(k);
        // One row in nine is a candidate but only one in ten is wanted. For 100 000 rows that is
        // about 11 111 for 10 000, which leaves room for the folders among them; the assertion
        // below checks that it sufficed.
        if (row.type == 1 && k % 9 == 4 && static_cast<int>(unseenLive.size()) < tree.size() / 10)
            unseenLive.insert(row.local_id);
        else
            seen.push_back(row);
    }
    ASSERT_EQ(static_cast<int>(unseenLive.size()), tree.size() / 10);
    for (auto it = seen.begin(); it != seen.end();) {
        auto next = it;
        // The step is capped at what is left, since advancing a list iterator past the end is
        // undefined.
        std::advance(next, std::min<long>(5000, std::distance(it, seen.end())));
        std::list<FullsaveLocalNode> batch(it, next);
        ASSERT_EQ(0, db.addNodes(batch, {}));
        it = next;
    }
    const int64_t before = probe.scalar("SELECT COUNT(1) FROM tb_LocalInfo");
    ASSERT_EQ(0, db.deleteMarkNodes());
    EXPECT_EQ(probe.scalar("SELECT COUNT(1) FROM tb_LocalInfo"),
              before - static_cast<int64_t>(unseenLive.size()));
    for (const auto& id : probe.column("SELECT local_id FROM tb_LocalInfo"))
        if (unseenLive.count(std::stoll(id))) ADD_FAILURE() << "unseen row " << id << " is still there";
    // The excluded rows still carry the mark, bit 2, beside their exclusion, bit 1.
    EXPECT_EQ(probe.scalar("SELECT COUNT(1) FROM tb_LocalInfo WHERE (op_type&3)=3"), excluded);
    // For 100 000 rows this is 1 + 100000 + 500 - 10000 = 90501. The check above compares with the
    // count after the rescan; this one also shows that the rescan did not add seen rows a second
    // time.
    EXPECT_EQ(probe.scalar("SELECT COUNT(1) FROM tb_LocalInfo"),
              1 + tree.size() + excluded - tree.size() / 10);
    EXPECT_EQ("", figuresAgainstSql(db, probe, "swept"));
    std::printf("%zu unseen live rows of %d swept, %zu seen again, %d excluded kept\n", unseenLive.size(),
                tree.size(), seen.size(), excluded);
}

TEST(UploadStress, FiguresOfAVolumeBeyondTheStaleMark) {
    // More rows than the stale mark is large: counted onto it they would look like a figure.
    DbFolder folder;
    const std::wstring path = folder.file(L"local_C.db");
    FullsaveLocalDbImpl db(path, 10080);
    Probe probe(path);
    const int rows = testkit::stressSize(1000010, 20000);
    ASSERT_EQ(0, db.addRootNode(node(5, 0, 0, L"C:", 0, 0, 16)));
    // The last batch holds only 10 rows at full size. No figures are asked for until every row is
    // in.
    for (int from = 0; from < rows; from += 10000) {
        std::list<FullsaveLocalNode> batch;
        for (int i = from; i < std::min(rows, from + 10000); ++i)
            batch.push_back(node(1000 + i, 5, 1, L"f", 1, 1));
        ASSERT_EQ(0, db.addNodes(batch, {}));
    }
    EXPECT_EQ("", figuresAgainstSql(db, probe, "large volume"));
}

}  // namespace
