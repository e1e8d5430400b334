// The owner's calls to a local server while another user floods it: 10 000 connections of uid
// nobody, each closed at once, from four threads, against a server of two pool threads behind the
// peer check, while the owner calls one call after another. Each iteration is one flood; its time
// is the slowest owner call of that flood, beside the slowest of as many calls with no flood.
// Needs root (sockets of another user). Prints the goal's line at the end:
//   ratio owner_call_under_flood_vs_100ms: <slowest owner call under the flood / 100 ms>
//   (at most 1 meets the goal)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/sockets/tests/OwnerUnderFlood.h"
#include "platform/sockets/tests/WhoAmIServer.h"

namespace {

constexpr int kConnections = 10000;
double slowestUnderFloodMs = 0;

void BM_OwnerCallUnderFlood(benchmark::State& state) {
    if (geteuid() != 0) {
        state.SkipWithError("sockets of another user can only be made by root");
        return;
    }
    sockets_test::WhoAmIServer server("127.0.0.1", true, 2);
    for (auto _ : state) {
        const sockets_test::FloodRun run = sockets_test::ownerCallsUnderFlood(server, kConnections, 10000);
        if (run.wrong > 0 || run.delaysMs.empty()) {
            state.SkipWithError("an owner's call was not served during the flood");
            return;
        }
        slowestUnderFloodMs = std::max(slowestUnderFloodMs, run.slowestMs());
        state.SetIterationTime(run.slowestMs() / 1000);
        state.counters["owner_calls"] = static_cast<double>(run.delaysMs.size());
        state.counters["median_ms"] = run.medianMs();
    }
}
BENCHMARK(BM_OwnerCallUnderFlood)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The slowest of 2 000 owner calls with nobody else connecting.
void BM_OwnerCallQuiet(benchmark::State& state) {
    sockets_test::WhoAmIServer server("127.0.0.1", true, 2);
    for (auto _ : state) {
        double slowest = 0;
        for (int i = 0; i < 2000; ++i) {
            const auto start = std::chrono::steady_clock::now();
            sockets_test::callOnce("127.0.0.1", server.port(), 10000);
            slowest = std::max(
                slowest,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        state.SetIterationTime(slowest / 1000);
    }
}
BENCHMARK(BM_OwnerCallQuiet)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (slowestUnderFloodMs <= 0) return 1;
    std::printf("ratio owner_call_under_flood_vs_100ms: %.4f\n", slowestUnderFloodMs / 100.0);
    return 0;
}
