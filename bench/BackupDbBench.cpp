// Backup databases: a change of the backup selection and a batch of scanned rows each cost one
// commit, whatever their size. Each is timed beside the same rows written one commit at a time,
// on the system's temporary folder (a disk, so commits cost what they cost there).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <list>
#include <memory>
#include <string>

#include "bench/RatioReporter.h"
#include "common/foundation/CppSQLite3DB.h"
#include "common/foundation/Utility.h"
#include "fullsave/db/FullsaveLocalDbImpl.h"
#include "fullsave/db/FullsaveTaskDbImpl.h"
#include "platform/fs/DriveMap.h"
#include "tools/testkit/TempDir.h"

namespace {

// Both selection benchmarks write kPaths paths per iteration and both scan benchmarks kRows rows,
// so the times in each pair compare directly.
const int kPaths = 1000;
const int kRows = 500;

std::wstring windowsPath(const testkit::TempDir& dir, const std::string& name) {
    return zplat::linuxToWindowsPath(dir.sub(name));
}

// The round is part of every path, so no iteration repeats an earlier one's paths: round 0 gives
// C:\r0\p0 to C:\r0\p999, round 1 starts at C:\r1\p0.
std::list<std::wstring> selection(int round) {
    std::list<std::wstring> paths;
    for (int i = 0; i < kPaths; ++i)
        paths.push_back(L"C:\\r" + std::to_wstring(round) + L"\\p" + std::to_wstring(i));
    return paths;
}

void BM_SelectionInOneCommit(benchmark::State& state) {
    testkit::TempDir dir;
    FullsaveTaskDbImpl db(zplat::linuxToWindowsPath(dir.path()));
    int round = 0;
    for (auto _ : state)
        if (db.updatePathInfo(selection(round++), {}, {}, {}) != 0)
            state.SkipWithError("updatePathInfo failed");
}

void BM_SelectionCommitPerPath(benchmark::State& state) {
    testkit::TempDir dir;
    { FullsaveTaskDbImpl create(zplat::linuxToWindowsPath(dir.path())); }
    // The object in the braces above has created the database and is destroyed again before this
    // plain connection opens the same file; the inserts below rely on its table being there.
    CppSQLite3DB db;
    db.open(wstringToUtf8(windowsPath(dir, "fullsaveTaskInfo.db")).c_str());
    int round = 0;
    // No transaction is opened here, so SQLite commits after every insert: 1000 commits per
    // iteration. The list is built inside the timed loop, as on the other side.
    for (auto _ : state)
        for (const std::wstring& path : selection(round++))
            db.execDML(
                ("INSERT INTO tb_fullsavePath(local_path,type) VALUES('" + wstringToUtf8(path) + "',0)")
                    .c_str());
}

// Advances the caller's id, so ids and paths stay unique across batches: starting from 1000, the
// first call yields 1000 to 1499 and the next begins at 1500.
std::list<FullsaveLocalNode> scanned(int64_t& id) {
    std::list<FullsaveLocalNode> rows;
    for (int i = 0; i < kRows; ++i) {
        FullsaveLocalNode n;
        n.local_id = id++;
        n.local_parent = 5;
        n.type = 1;
        n.path = L"f" + std::to_wstring(n.local_id);
        rows.push_back(n);
    }
    return rows;
}

void BM_ScanBatchInOneCommit(benchmark::State& state) {
    testkit::TempDir dir;
    FullsaveLocalDbImpl db(windowsPath(dir, "local_C.db"), 10080);
    int64_t id = 1000;
    for (auto _ : state) {
        std::list<FullsaveLocalNode> rows = scanned(id);
        // The 5 is the number scanned() puts in local_parent of every row.
        if (db.addNodes(rows, {5}) != 0) state.SkipWithError("addNodes failed");
    }
}

void BM_ScanRowsCommitPerRow(benchmark::State& state) {
    testkit::TempDir dir;
    FullsaveLocalDbImpl db(windowsPath(dir, "local_C.db"), 10080);
    int64_t id = 1000;
    for (auto _ : state)
        for (const FullsaveLocalNode& n : scanned(id))
            if (db.addNode(n) != 0) state.SkipWithError("addNode failed");
}

// Real time is used because waiting for the disk in a commit takes no CPU time. The fixed five
// iterations let both sides' databases grow by the same number of rows.
BENCHMARK(BM_SelectionInOneCommit)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_SelectionCommitPerPath)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ScanBatchInOneCommit)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ScanRowsCommitPerRow)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return benchsupport::runWithRatios(argc, argv, [&](const benchsupport::RatioReporter& reporter) {
        // Speed-up of one commit over a commit per row: the time of the second over the first.
        reporter.printRatio("ratio selection_one_commit_speedup: %.2f\n",
                            "BM_SelectionCommitPerPath", "BM_SelectionInOneCommit");
        // With 500 ms for the row-by-row run and 10 ms for the batch this prints 50.00. The names
        // must match the registered benchmarks.
        reporter.printRatio("ratio scan_batch_one_commit_speedup: %.2f\n",
                            "BM_ScanRowsCommitPerRow", "BM_ScanBatchInOneCommit");
    });
}
