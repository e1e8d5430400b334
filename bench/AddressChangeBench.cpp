// How soon a waiting NotifyAddrChange request ends after a network interface goes up or down: a
// dummy interface (ifb where the kernel has no dummy) in a network namespace of the benchmark's own,
// switched with ip(8). Each iteration measures from the start of the switch to the signalled event,
// so the ip program's own run is included. Needs root; prints the goal's line at the end:
//   ratio address_change_wake_vs_1s: <slowest wake / 1 s>   (at most 1 meets the goal)
#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/hostinfo/IpHelper.h"
#include "platform/kobj/KernelObjects.h"
#include "platform/process/Process.h"

namespace {

const char kInterface[] = "zivrab0";
double slowestMs = 0;
bool ready = false;

int run(const std::vector<std::string>& args) {
    HANDLE p = zplat::startProcess(std::string("ip"), args);
    if (p == nullptr) return -1;
    DWORD code = 1;
    WaitForSingleObject(p, 30000);
    GetExitCodeProcess(p, &code);
    CloseHandle(p);
    return static_cast<int>(code);
}

void BM_AddressChangeWake(benchmark::State& state) {
    if (!ready) {
        state.SkipWithError("needs root and a network namespace with a dummy or ifb interface");
        return;
    }
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    bool up = false;
    for (auto _ : state) {
        // Let the notifications of the last switch pass with a request pending.
        OVERLAPPED overlapped;
        HANDLE notifier = nullptr;
        for (;;) {
            std::memset(&overlapped, 0, sizeof overlapped);
            overlapped.hEvent = event;
            NotifyAddrChange(&notifier, &overlapped);
            if (WaitForSingleObject(event, 200) != WAIT_OBJECT_0) break;
        }
        up = !up;
        const auto start = std::chrono::steady_clock::now();
        run({"link", "set", "dev", kInterface, up ? "up" : "down"});
        const bool woken = WaitForSingleObject(event, 5000) == WAIT_OBJECT_0;
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(ms / 1000);
        slowestMs = std::max(slowestMs, woken ? ms : 5000.0);
    }
    CloseHandle(event);
}
BENCHMARK(BM_AddressChangeWake)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The benchmark's thread moves into a namespace of its own; the interface goes with the process.
    if (geteuid() == 0 && unshare(CLONE_NEWNET) == 0)
        ready = run({"link", "add", kInterface, "type", "dummy"}) == 0 ||
                run({"link", "add", kInterface, "type", "ifb"}) == 0;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (ready) std::printf("ratio address_change_wake_vs_1s: %.4f\n", slowestMs / 1000.0);
    return ready ? 0 : 1;
}
