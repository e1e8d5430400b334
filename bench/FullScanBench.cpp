// The backup's first full scan of a volume beside find reading the same facts. A tree of 200 000
// entries (10 000 folders) on a mapped drive is walked by backupDisk into a fresh local table
// (handle listings, batches of 500 through the writer thread, the change-journal service as a
// second process, as in production); find DIR -printf '%i %s %T@\n' lists ids, sizes and times of
// the same tree. The program ends with find's time over the scan's (goal: at least 0.5).
// ZIVRA_BENCH_TREE sets the entries.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/FullScanBenchSupport.h"
#include "bench/RatioReporter.h"

namespace {

using namespace fullscanbench;

void BM_Find(benchmark::State& state) {
    Machine& m = Machine::get();
    if (!m.ready) {
        state.SkipWithError("the tree or the service could not be set up");
        return;
    }
    for (auto _ : state) {
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            execlp("find", "find", m.c.c_str(), "-printf", "%i %s %T@\\n", static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("find failed");
    }
}

void BM_BackupDisk(benchmark::State& state) {
    Machine& m = Machine::get();
    if (!m.ready) {
        state.SkipWithError("the tree or the service could not be set up");
        return;
    }
    int run = 0;
    for (auto _ : state) {
        const int rows = m.fullScan(++run);
        if (rows < m.total) state.SkipWithError("the scan left entries out");
    }
}

BENCHMARK(BM_Find)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_BackupDisk)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return benchsupport::runWithRatios(argc, argv, [&](const benchsupport::RatioReporter& reporter) {
        reporter.printRatio("ratio backup_disk_vs_find: %.4f\n", "BM_Find", "BM_BackupDisk");
    });
}
