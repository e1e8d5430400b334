// Acceptance runs of the transfer tables: a large group written in batches and read back through
// the scheduler's and the scanner's queries; writers killed with kill -9 at random moments; the
// engine's roles on one table manager at once with the flush thread on a fast clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/foundation/Utility.h"
#include "common/transfer_tables/TransTableMgr.h"
#include "common/transfer_tables/tests/TransTablesTestSupport.h"
#include "platform/clock/Clock.h"
#include "tools/testkit/ChildProcess.h"
#include "tools/testkit/SqliteProbe.h"
#include "tools/testkit/StressSize.h"

using tabletest::group;
using tabletest::item;

namespace {

// ---- a large group, read back whole ----

TEST(TransTablesStress, LargeGroupIsReadBackWholeByTheSchedulerAndTheScanner) {
    tabletest::TablesDrive drive;
    const int total = testkit::stressSize(100000, 10000);
    const int batchSize = 1000;
    TransDetailTable table(nullptr, drive.file(L"details\\big.db"));
    auto root = group(L"big");
    ASSERT_EQ(0, table.create(root));

    // The expected result is collected while writing: every source, the folders among them and the
    // sum of the sizes. Both read-back passes are compared with these.
    std::set<std::wstring> folders, all;
    int64_t sizes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int from = 0; from < total; from += batchSize) {
        TransDetailTable::Nodes batch;
        for (int i = from; i < from + batchSize && i < total; ++i) {
            const std::wstring source = L"C:\\tree\\d" + std::to_wstring(i / 100) + L"\\f" + std::to_wstring(i);
            // Every tenth item is a folder with its scan bit set and size 0, the rest are files
            // whose size is their index. So 1230 is a folder, while 1234 is a file of size 1234 at
            // C:\tree\d12\f1234.
            const bool folder = i % 10 == 0;
            batch.push_back(item(source, L"C:\\tree\\d" + std::to_wstring(i / 100), folder ? 0 : 1, TTS_WAITING,
                                 folder ? TTSE_SCAN : 0, folder ? 0 : i));
            all.insert(source);
            if (folder) folders.insert(source);
            sizes += folder ? 0 : i;
        }
        ASSERT_EQ(0, table.addNodes(batch));
    }
    const auto written = std::chrono::steady_clock::now();

    // The scanner takes one folder at a time and clears its scan bit.
    std::set<std::wstring> scanned;
    TransDetailTable::Node folder;
    int result;
    // Any result other than 0 ends the loop. The assertion after it accepts only -9301, the code
    // for no row left, so a real error cannot pass for the end of the scan.
    while ((result = table.getTopScanNode(folder)) == 0) {
        // The set refuses a source it already holds. This also stops the loop if clearing the scan
        // bit has no effect and the same folder keeps coming back.
        ASSERT_TRUE(scanned.insert(folder->source).second) << "folder handed out twice";
        ASSERT_EQ(0, table.removeStatusEx(folder->source, TTSE_SCAN));
        // Compares addresses, not contents: a row read back must point to the very group object
        // that was given to create().
        ASSERT_EQ(folder->root.get(), root.get());
    }
    ASSERT_EQ(result, -9301);
    EXPECT_EQ(table.getScanNodesCount(), 0);
    EXPECT_EQ(scanned, folders);

    // The scheduler takes waiting rows a page at a time; each page finishes and is deleted.
    std::set<std::wstring> scheduled;
    int64_t scheduledSizes = 0;
    for (;;) {
        TransDetailTable::Nodes page;
        // Folders are expected here as well as files, because they were also written as waiting
        // and the scan pass took only their scan bit. That is why the result is compared with all
        // sources.
        result = table.getTopNodes(page, 0, batchSize);
        if (result != 0) break;
        std::list<std::wstring> done;
        for (const auto& node : page) {
            ASSERT_TRUE(scheduled.insert(node->source).second) << "item handed out twice";
            scheduledSizes += node->size;
            done.push_back(node->source);
        }
        // Deleting the finished page is what moves the loop forward. The rows are still waiting,
        // so without it the next call could hand out the same page and the duplicate check above
        // would fail.
        ASSERT_EQ(0, table.deleteNodes(done));
    }
    ASSERT_EQ(result, -9301);
    EXPECT_EQ(scheduled, all);
    EXPECT_EQ(scheduledSizes, sizes);
    EXPECT_EQ(table.getNodesCount(-1), 0);
    const auto read = std::chrono::steady_clock::now();
    std::printf("%d items: written in %lld ms, read back in %lld ms\n", total,
                (long long)std::chrono::duration_cast<std::chrono::milliseconds>(written - start).count(),
                (long long)std::chrono::duration_cast<std::chrono::milliseconds>(read - written).count());
}

// ---- writers killed mid-way ----

struct TableRows {
    // Must be the same word that the driver prints for the table, since it is the key under which
    // the reported batches are looked up.
    const char* table;   // the driver's name of the table
    std::wstring file;   // its database
    std::string query;   // the keys of its rows
};

// The batch numbers of the keys "<letter><batch>_<row>", with the number of rows of each.
std::map<int, int> batchesIn(const std::wstring& file, const std::string& query) {
    testkit::SqliteProbe probe(file);
    EXPECT_EQ(probe.integrityCheck(), "ok") << wstringToUtf8(file);
    std::map<int, int> batches;
    // Takes the digits between the one-letter prefix and the underscore. For "r3007_12" the
    // underscore is at 5, so substr(1, 4) gives 3007 and the count of batch 3007 goes up by one.
    for (const std::string& key : probe.column(query)) ++batches[std::stoi(key.substr(1, key.find('_') - 1))];
    return batches;
}

// Each round starts a writer on the same three databases, kills it at a random moment and then
// checks two promises: a batch whose call was reported is still there, and a batch that is there
// has all its rows. The files are kept from round to round, so later writers open what a killed
// one left behind.
TEST(TransTablesStress, KilledWritersLeaveWholeBatchesOnly) {
    tabletest::TablesDrive drive;
    ASSERT_EQ(0, createDirectories(drive.folder()));
    const int rounds = testkit::stressSize(20, 4);
    const int batchSize = 1000;
    // The data table is read by source because the driver gives all its rows the group id "kill";
    // the batch number is only in the source.
    const std::vector<TableRows> tables = {
        {"root", drive.file(L"root_table.db"), "SELECT groupId FROM tb_trans_root"},
        {"detail", drive.file(L"details\\kill.db"), "SELECT source FROM tb_trans_detail"},
        {"data", drive.file(L"data_table.db"), "SELECT source FROM tb_trans_data"},
    };
    std::mt19937 random(std::random_device{}());
    // Kept over all rounds, so a batch reported in the first round must also survive every later
    // kill and reopening.
    std::map<std::string, std::set<int>> reported;
    int batches = 0;
    for (int round = 0; round < rounds; ++round) {
        // Gives each round its own batch numbers. Round 2 writes from 2000 and, with 500 batches
        // at most, ends at 2499, so its keys never meet those of round 3.
        const int first = round * 1000;
        // The estimate used when only one line is read, as one line gives no interval to measure.
        int64_t perBatchUs = 20000;
        {
            testkit::ChildProcess writer(tabletest::driverPath(), {"batches", wstringToUtf8(drive.folder()),
                                                                   std::to_string(first), std::to_string(batchSize), "500"});
            ASSERT_TRUE(writer.started());
            // The driver prints three lines per batch, one for each table, so stopping after 1 to
            // 12 lines lets the kill follow a call on any of the three tables, within the first
            // four batches.
            const int lines = std::uniform_int_distribution<int>(1, 12)(random);
            std::string line;
            auto firstLine = std::chrono::steady_clock::now();
            for (int n = 0; n < lines && writer.readLine(line, 120000); ++n) {
                ASSERT_EQ(line.find("fail"), std::string::npos) << line;
                const size_t blank = line.find(' ');
                // A line such as "detail 2001" is split at its blank: the table name becomes the
                // key and 2001 joins the set of batches whose call has returned.
                reported[line.substr(0, blank)].insert(std::stoi(line.substr(blank + 1)));
                if (n == 0) firstLine = std::chrono::steady_clock::now();
                // Averages the time of one table call since the first line, which leaves the start
                // of the process and the opening of the tables out. With 60 ms between the first
                // and the fifth line, n is 4 and the result 15000 us; the pause before the kill is
                // then drawn from 0 to 30000 us.
                if (n > 0)
                    perBatchUs = std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now() - firstLine)
                                     .count() /
                                 n;
            }
            // Somewhere into one of the next calls.
            usleep(std::uniform_int_distribution<int>(0, static_cast<int>(std::max<int64_t>(2 * perBatchUs, 1000)))(random));
            writer.kill9();
            // Lines written before the kill that were not read yet still count as returned calls.
            while (writer.readLine(line, 1000)) {
                // A line without a blank, such as "done", names no batch and is passed over.
                const size_t blank = line.find(' ');
                if (blank != std::string::npos) reported[line.substr(0, blank)].insert(std::stoi(line.substr(blank + 1)));
            }
        }
        for (const TableRows& table : tables) {
            const std::map<int, int> present = batchesIn(table.file, table.query);
            const std::set<int>& returned = reported[table.table];
            // Durability: once the driver has reported a batch, the kill must not take it away.
            for (int batch : returned) EXPECT_EQ(present.count(batch), 1u) << table.table << " lost batch " << batch;
            int unreported = 0;
            for (const auto& entry : present) {
                // Atomicity: each call adds its batch as a whole, so a batch with some but not all
                // of its 1000 rows means that the kill split it.
                EXPECT_EQ(entry.second, batchSize) << table.table << " batch " << entry.first << " was cut";
                if (!returned.count(entry.first)) ++unreported;
            }
            // The call that was cut after its commit but before its report.
            EXPECT_LE(unreported, 1) << table.table;
            // Compares pointers, not text. That is enough because table refers to an element of
            // tables, and only the first element holds that pointer.
            if (table.table == tables.front().table) batches = static_cast<int>(present.size());
        }
    }
    std::printf("%d kills, %d batches of %d rows in each table afterwards\n", rounds, batches, batchSize);
}

// ---- the engine's roles at once ----

TEST(TransTablesStress, EngineRolesShareOneManagerWithoutLosingFigures) {
    tabletest::TablesDrive drive;
    const int operations = testkit::stressSize(10000, 2000);
    const int groups = 8, backups = 3;
    zplat::setClockSpeed(1000);  // a flush every 60 ms
    // Held by pointer so that the test can destroy the manager, and with it the caches, before it
    // reads the database files.
    std::unique_ptr<TransTableMgr> mgr(new TransTableMgr(nullptr, drive.folder()));
    auto groupId = [](int n) { return L"g" + std::to_wstring(n); };
    auto backupId = [](int n) { return L"b" + std::to_wstring(n); };
    // With 10000 operations the two event threads make 1250 steps each of at most 1000 bytes, so
    // even 2.5 million bytes on one group stay far below 2^50.
    const int64_t huge = int64_t(1) << 50;  // no group reaches its size, so no progress is capped
    for (int n = 0; n < groups; ++n) {
        ASSERT_EQ(0, mgr->getRootTable(1)->addNode(group(groupId(n), 1, 0, TTS_WAITING, TTSE_SCAN, huge)));
        auto items = mgr->createDetailTable(groupId(n));
        TransDetailTable::Nodes rows;
        // The folders are k = 0, 5, 10 and 15, which gives each group 4 folders to scan and 16
        // files. f1 is one of the files, and the transfer events rely on it being there.
        for (int k = 0; k < 20; ++k)
            rows.push_back(item(L"C:\\g" + std::to_wstring(n) + L"\\f" + std::to_wstring(k), L"1", k % 5 ? 1 : 0,
                                TTS_WAITING, k % 5 ? 0 : TTSE_SCAN));
        ASSERT_EQ(0, items->addNodes(rows));
    }
    for (int n = 0; n < backups; ++n)
        ASSERT_EQ(0, mgr->getRootTable(64)->addNode(group(backupId(n), 64, 0, TTS_WAITING, 0, huge)));

    // The expected progress of each group, with the backups behind the ordinary groups: index 9
    // stands for b1. Atomic because both event threads add to the same entries.
    std::vector<std::atomic<int64_t>> added(groups + backups);
    for (auto& a : added) a = 0;
    std::atomic<int> failures{0};
    // The roles only count what went wrong; the test looks at the sum once all threads have ended.
    auto check = [&](bool ok) {
        if (!ok) ++failures;
    };
    // Each of the eight roles makes its share of the operations.
    auto role = [&](int seed, std::function<void(std::mt19937&)> step) {
        // The async policy gives every role a thread of its own. Seed and step are copied because
        // role() returns before the thread is done, while the captured locals of the test must
        // outlive the futures. Fixed seeds repeat each role's random numbers from run to run,
        // though not the way the threads interleave.
        return std::async(std::launch::async, [&, seed, step] {
            std::mt19937 random(seed);
            for (int n = 0; n < operations / 8; ++n) step(random);
        });
    };
    std::vector<std::future<void>> threads;
    // Transfer events: progress of groups, resume data, item sizes.
    for (int t = 0; t < 2; ++t)
        threads.push_back(role(t + 1, [&](std::mt19937& random) {
            const int n = random() % (groups + backups);
            const int64_t delta = 1 + random() % 1000;
            const bool backup = n >= groups;
            const std::wstring id = backup ? backupId(n - groups) : groupId(n);
            check(mgr->getRootTable(backup ? 64 : 1)->updateTransedSizeAndSize(id, delta, 0) == 0);
            // Added after the table call, so the two figures differ for a moment. They are
            // compared only when all roles have ended.
            added[n] += delta;
            TransDataTable::Node resume;
            // Nothing stores resume data beforehand, so the first request for a pair must also
            // return 0 and a node that can be used.
            check(mgr->getDataTable()->getNode(id, L"C:\\f" + std::to_wstring(random() % 5), resume) == 0);
            {
                // The other event thread may be working on the same group and source, and reading
                // mtime and writing it back is not one step. The guard ends with the block, before
                // the node goes to replaceNode.
                std::lock_guard<std::mutex> guard(resume->lock);
                resume->mtime = resume->mtime + 1;
            }
            check(mgr->getDataTable()->replaceNode(resume) == 0);
            if (!backup) {
                auto items = mgr->getDetailTable(id, true);
                check(items && items->updateSize(L"C:\\g" + std::to_wstring(n) + L"\\f1", 1) == 0);
            }
        }));
    // Scheduler: groups to run, their waiting items, running and back.
    threads.push_back(role(10, [&](std::mt19937& random) {
        std::list<std::shared_ptr<st_AsyncTransRootNode>> top;
        const int found = mgr->getRootTable(1)->getTopNodes(top, 3);
        // -9301 counts as success here, since finding no group to run is a normal outcome.
        check(found == 0 || found == -9301);
        for (const auto& g : top) {
            // The result is not checked: the manager role adds its short-lived groups to this same
            // table and may have deleted this one since it was listed. A missing detail table is
            // skipped below for the same reason.
            mgr->getRootTable(1)->updateStatus(g->groupId, TTS_RUNNING);
            auto items = mgr->getDetailTable(g->groupId, true);
            if (!items) continue;
            TransDetailTable::Nodes waiting;
            items->getTopNodes(waiting, kBatchPreUploadSizeLimit, 2);
            for (const auto& i : waiting) {
                check(items->updateStatus(i->source, TTS_RUNNING) == 0);
                // Puts the item back to waiting, so the supply of items does not run dry during
                // the test.
                check(items->updateStatus(i->source, TTS_WAITING) == 0);
            }
            mgr->getRootTable(1)->updateStatus(g->groupId, random() % 2 ? TTS_WAITING : TTS_RUNNING);
        }
        std::list<std::shared_ptr<st_AsyncTransRootNode>> backupTop;
        mgr->getRootTable(64)->getTopNodes(backupTop, 2);
        mgr->getRootTable(64)->restoreRunningTask(backupId(random() % backups));
    }));
    // Scanner: groups and folders to scan, children added, scan bits cleared and set again.
    threads.push_back(role(20, [&](std::mt19937& random) {
        std::shared_ptr<st_AsyncTransRootNode> scan;
        // With 4 folders in each of the 8 groups, 40 steps clear every scan bit: 32 for the
        // folders and 8 for the groups. From then on a step that finds nothing sets the bit on a
        // random group again, which keeps the role busy.
        if (mgr->getRootTable(1)->getTopScanNode(scan) != 0) {
            mgr->getRootTable(1)->addStatusEx(groupId(random() % groups), TTSE_SCAN);
            return;
        }
        auto items = mgr->getDetailTable(scan->groupId, true);
        if (!items) return;
        TransDetailTable::Node folder;
        if (items->getTopScanNode(folder) == 0) {
            const std::wstring child = folder->source + L"\\c" + std::to_wstring(random());
            // The child is stored before the folder's scan bit is cleared, so the folder counts as
            // unscanned until its content is recorded.
            items->addNodes({item(child, folder->source)});
            check(items->removeStatusEx(folder->source, TTSE_SCAN) == 0);
        } else {
            // The group's own bit goes only when none of its folders is left to scan.
            check(mgr->getRootTable(1)->removeStatusEx(scan->groupId, TTSE_SCAN) == 0);
        }
    }));
    // Manager: groups queued and deleted with their items, pauses and resumes by type.
    threads.push_back(role(30, [&](std::mt19937& random) {
        const std::wstring temporary = L"t" + std::to_wstring(random() % 1000000);
        if (mgr->getRootTable(1)->addNode(group(temporary, 2, 1)) == 0) {
            auto items = mgr->createDetailTable(temporary);
            check(items && items->addNode(item(L"x", L"y")) == 0);
            // Gives up this role's hold on the detail table before the table is removed.
            items.reset();
            check(mgr->getRootTable(1)->deleteNode(temporary) == 0);
            check(mgr->removeDetailTable(temporary) == 0);
        }
        // Only this role adds groups of type 2, and it has just deleted its own, so the update
        // must return 0 even when it matches no group.
        check(mgr->getRootTable(1)->updateStatus(TypeBits(2), random() % 2 ? TTS_PAUSED : TTS_WAITING) == 0);
        int status = 0;
        check(mgr->getRootTable(1)->getStatus(3, status) == 0);
    }));
    // IPC callers: listings, counts, single groups, history.
    for (int t = 0; t < 2; ++t)
        threads.push_back(role(40 + t, [&](std::mt19937& random) {
            std::list<std::shared_ptr<st_AsyncTransRootNode>> listed;
            const int found = mgr->getRootTable(1)->getNodes(TypeBits(1), listed, TransPage(0, 5));
            check(found == 0);
            // 3 joins the bits of types 1 and 2. The 8 groups of type 1 are never deleted, but a
            // temporary group of type 2 may be there as well, hence at least and not exactly.
            check(mgr->getRootTable(1)->getNodesCount(3) >= groups);
            std::shared_ptr<st_AsyncTransRootNode> one;
            // The two ids are drawn separately: the table found through one group must also hold
            // the others, as all of them were added to the same root table.
            check(mgr->getRootTable(std::wstring(groupId(random() % groups)))->getNode(groupId(random() % groups), one) == 0);
            auto finished = std::make_shared<st_AsyncTransCompleteNode>();
            finished->groupId = L"h" + std::to_wstring(random());
            finished->type = 1;
            mgr->getCompleteTable()->addNode(finished);
            std::list<std::shared_ptr<st_AsyncTransCompleteNode>> history;
            mgr->getCompleteTable()->getNodes(1, history, TransPage(0, 10));
        }));
    // Backup engine: its memory-cached groups.
    threads.push_back(role(50, [&](std::mt19937& random) {
        std::list<std::shared_ptr<st_AsyncTransRootNode>> all;
        check(mgr->getRootTable(64)->getNodes(TypeBits(64), all) == 0);
        check(mgr->getRootTable(64)->updateStatus(backupId(random() % backups), random() % 2 ? TTS_RUNNING : TTS_WAITING) ==
              0);
    }));
    // Two event threads, scheduler, scanner, manager, two IPC callers and the backup engine. The
    // number must match the division by 8 in role(), or the total of operations is no longer the
    // intended one.
    ASSERT_EQ(threads.size(), 8u);

    // One deadline for all threads together, not 600 seconds for each.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(600);
    for (auto& thread : threads) {
        if (thread.wait_until(deadline) != std::future_status::ready) {
            ADD_FAILURE() << "the roles did not finish: a deadlock";
            // _exit does not flush the standard streams, so the failure message would be lost
            // without this.
            std::fflush(stdout);
            // A normal return would destroy the futures, and a future from std::async waits in its
            // destructor for its thread. With a stuck role the test would then hang instead of
            // failing.
            _exit(1);
        }
    }
    EXPECT_EQ(failures.load(), 0);

    // The records the caches hold, then a clean stop, then the rows.
    struct Held {
        // Plain copies of the figures, so that they can still be compared after the manager and
        // its records are gone.
        std::wstring file, groupId;
        int64_t transedSize, size;
        int status, statusEx;
    };
    std::vector<Held> held;
    for (int n = 0; n < groups + backups; ++n) {
        const bool backup = n >= groups;
        const std::wstring id = backup ? backupId(n - groups) : groupId(n);
        std::shared_ptr<st_AsyncTransRootNode> record;
        ASSERT_EQ(0, mgr->getRootTable(backup ? 64 : 1)->getNode(id, record, true));
        // The sum of all deltas must have arrived: if two threads overwrote each other's progress,
        // the record would be lower.
        EXPECT_EQ(record->transedSize.load(), added[n].load()) << wstringToUtf8(id);
        held.push_back({drive.file(backup ? L"backup_root_table.db" : L"root_table.db"), id, record->transedSize,
                        record->size, record->status, record->statusEx});
    }
    // Must come before the probes: the comparison below is about what a stopped manager has left
    // in the files, including figures that were only cached until then.
    mgr.reset();
    zplat::setClockSpeed(1);
    for (const Held& h : held) {
        testkit::SqliteProbe probe(h.file);
        // Expects exactly one row, with its four columns as text in the order of the query, so a
        // missing group fails just as a stale figure does.
        EXPECT_EQ(probe.rows("SELECT transedSize, size, status, statusEx FROM tb_trans_root WHERE groupId='" +
                             wstringToUtf8(h.groupId) + "'"),
                  (std::vector<std::vector<std::string>>{{std::to_string(h.transedSize), std::to_string(h.size),
                                                          std::to_string(h.status), std::to_string(h.statusEx)}}))
            << wstringToUtf8(h.groupId);
    }
    int64_t progress = 0;
    for (auto& a : added) progress += a;
    std::printf("%d operations on 8 threads, %lld bytes of progress\n", operations, (long long)progress);
}

}  // namespace
