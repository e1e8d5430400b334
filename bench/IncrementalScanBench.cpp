// The backup's incremental pass beside the full write of a volume's rows. A tree of 200 000
// entries (10 000 folders) on a mapped drive has its rows written into a local table as the full
// scan writes them (addNodes batches of 500): that write is a lower bound of a full scan. Then 100
// files change and the incremental pass runs: the journal read from the change-journal service
// (a second process, as in production) and the records applied to the same table. The program
// ends with the ratio of the two times (goal: at most 1/100), and with the ratio of the pass to a
// real first full scan (backupDisk) of the same tree. ZIVRA_BENCH_TREE sets the entries.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <list>
#include <set>
#include <string>

#include "bench/FullScanBenchSupport.h"
#include "bench/RatioReporter.h"
#include "fullsave/db/FullsaveLocalDbImpl.h"
#include "fullsave/engine/FullsaveIncScanImpl.h"
#include "fullsave/engine/MFTReader.h"
#include "platform/fs/FileSystem.h"
#include "usnwatch/tests/UsnwatchTestKit.h"

namespace {

using namespace usnwatchtest;

int entries() {
    const char* value = std::getenv("ZIVRA_BENCH_TREE");
    const int n = value ? std::atoi(value) : 200000;
    return n >= 100 ? n : 200000;
}

// A machine of its own with the service running on it, and the tree on C:.
struct Machine {
    testkit::TempDir machine;
    testkit::ScopedEnv registry{"ZIVRA_REGISTRY_DIR", machine.sub("registry")};
    testkit::ScopedEnv journals{"ZIVRA_USNJOURNAL_DIR", machine.sub("journals")};
    int port = freePort();
    testkit::ScopedEnv portEnv{"ZIVRA_USNWATCH_PORT", std::to_string(port)};
    testkit::TempDrives drives{"C,D"};
    std::string c = drives.root('C');
    testkit::ScopedEnv appData{"ZIVRA_LOCALAPPDATA", drives.path('D', "appdata")};
    std::list<FullsaveLocalNode> rows;
    std::vector<std::string> files;
    bool ready = false;

    Machine() {
        const int total = entries();
        const int folders = total / 20;
        const int perFolder = total / folders - 1;
        FullsaveLocalNode root;
        for (int f = 0; f < folders; ++f) {
            const std::string folder = "f" + std::to_string(f);
            if (mkdir((c + "/" + folder).c_str(), 0755) != 0) return;
            FullsaveLocalNode row;
            row.local_id = static_cast<int64_t>(zplat::fileIdOfLinuxPath(c + "/" + folder));
            row.local_parent = 0x0005000000000005LL;
            row.type = 0;
            row.path = L"C:\\" + std::wstring(folder.begin(), folder.end());
            rows.push_back(row);
            const int64_t parent = row.local_id;
            for (int i = 0; i < perFolder; ++i) {
                const std::string name = "file" + std::to_string(i) + ".dat";
                const std::string path = c + "/" + folder + "/" + name;
                if (!testkit::writeFile(path, "x")) return;
                FullsaveLocalNode file;
                file.local_id = static_cast<int64_t>(zplat::fileIdOfLinuxPath(path));
                file.local_parent = parent;
                file.type = 1;
                file.path = std::wstring(name.begin(), name.end());
                file.size = 1;
                rows.push_back(file);
                if (files.size() < 100 && i == 0) files.push_back(path);
            }
        }
        mkdir(drives.path('D', "appdata").c_str(), 0755);
        if (runProgram({"install"}).lines != std::vector<std::string>{"ok"}) return;
        if (runProgram({"start"}).lines != std::vector<std::string>{"start ok"}) return;
        ready = waitUntil([&] { return Client(port).open(); }, 600000);
    }
    ~Machine() {
        runProgram({"stop"});
        runProgram({"uninstall"});
    }
    static Machine& get() {
        static Machine m;
        return m;
    }
};

// Writes every row in batches of 500 into a fresh table; the table of the last run stays.
std::unique_ptr<FullsaveLocalDbImpl> table;
int64_t position = -1;

void BM_FullWrite(benchmark::State& state) {
    Machine& m = Machine::get();
    if (!m.ready) {
        state.SkipWithError("the tree or the service could not be set up");
        return;
    }
    for (auto _ : state) {
        table.reset();
        unlink(m.drives.path('D', "local_C.db").c_str());
        table.reset(new FullsaveLocalDbImpl(L"D:\\local_C.db", 10080));
        std::list<FullsaveLocalNode> batch;
        for (const FullsaveLocalNode& row : m.rows) {
            batch.push_back(row);
            if (batch.size() == 500) {
                table->addNodes(batch, std::set<int64_t>());
                batch.clear();
            }
        }
        if (!batch.empty()) table->addNodes(batch, std::set<int64_t>());
    }
    // The journal position the next incremental pass starts from, then 100 changes.
    std::unique_ptr<MFTReader> reader = MFTReader::create(nullptr, L"C:\\");
    reader->getNextUsn(position);
    for (const std::string& path : m.files) testkit::writeFile(path, "changed");
}

void BM_IncrementalPass(benchmark::State& state) {
    Machine& m = Machine::get();
    if (!m.ready || !table || position < 0) {
        state.SkipWithError("the full write did not run");
        return;
    }
    for (auto _ : state) {
        FullsaveIncScanImpl scan(nullptr);
        scan.prepare(L"C:\\", table.get(), nullptr, {L"C:\\"}, {});
        std::unique_ptr<MFTReader> reader = MFTReader::create(nullptr, L"C:\\");
        int64_t next = -1;
        reader->getNextUsn(next);
        const int result = reader->readUsnJournal(
            [&scan](std::list<FullsaveBaseNode>& nodes, std::set<int64_t>& created) {
                return scan.addIncNodes(nodes, created);
            },
            position);
        if (result != 0) state.SkipWithError("the incremental pass failed");
    }
}

// The real first full scan of the same tree, before the changes are made.
void BM_FullScan(benchmark::State& state) {
    Machine& m = Machine::get();
    if (!m.ready) {
        state.SkipWithError("the tree or the service could not be set up");
        return;
    }
    std::unique_ptr<FullsaveDbMgrImpl> databases;
    int run = 0;
    for (auto _ : state) {
        if (fullscanbench::firstFullScan(m.drives, ++run, databases) < static_cast<int>(m.rows.size())) {
            state.SkipWithError("the scan left entries out");
        }
    }
}

BENCHMARK(BM_FullScan)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_FullWrite)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_IncrementalPass)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return benchsupport::runWithRatios(argc, argv, [&](const benchsupport::RatioReporter& reporter) {
        reporter.printRatio("ratio incremental_pass_vs_full_write: %.4f\n", "BM_IncrementalPass", "BM_FullWrite");
        reporter.printRatio("ratio incremental_pass_vs_full_scan: %.4f\n", "BM_IncrementalPass", "BM_FullScan");
    });
}
