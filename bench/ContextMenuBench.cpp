// The menu extension's right-click on a folder: the file-manager host making the handler,
// initialising it and asking QueryContextMenu, with the relayhub host (the running client's part)
// signed in to the local test cloud answering the handler's calls, beside one bare
// getServiceStatus round trip from this process. The program ends with the ratio of the two
// (goal: at most 8).
//
//   ContextMenuBench [--benchmark_repetitions=N ...]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "bench/RatioReporter.h"
#include "filemenu/tests/support/FilemenuTestSupport.h"

namespace {

// The menu extension's test world, set up once for the whole program.
class Session : public filemenutest::FilemenuTest {
public:
    void TestBody() override {}
    bool start() {
        SetUp();
        if (HasFailure()) return false;
        std::filesystem::create_directories(sub("ddrive/Work/Reports"));
        if (!startHost() || !online()) return false;
        files = startFileManager();
        return files != nullptr;
    }
    void end() {
        files.reset();
        TearDown();
    }
    std::unique_ptr<filemenutest::HostSession> files;
};

Session* session = nullptr;

void BM_ContextMenuOnAFolder(benchmark::State& state) {
    for (auto _ : state) {
        const plughosts::AnswerLine menu = session->files->send(filemenutest::menuCommand({L"D:\\Work\\Reports"}));
        if (filemenutest::pluginItems(menu).size() != 2) {
            state.SkipWithError("the folder did not get both items");
            break;
        }
        state.PauseTiming();
        session->files->send("dismiss");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ContextMenuOnAFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

void BM_OneServiceStatusCall(benchmark::State& state) {
    for (auto _ : state) {
        int32_t status = -1;
        if (!relayhubtest::callPlugin([&](auto& c) { status = c.getServiceStatus(); }) || status != 0) {
            state.SkipWithError("the call failed");
            break;
        }
    }
}
BENCHMARK(BM_OneServiceStatusCall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Session world;
    if (!world.start()) {
        std::fprintf(stderr, "the test world did not start\n");
        return 1;
    }
    session = &world;
    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    session = nullptr;
    world.end();
    if (!reporter.printRatio("ratio context_menu_vs_one_call: %.2f\n", "BM_ContextMenuOnAFolder",
                             "BM_OneServiceStatusCall"))
        return 1;
    return 0;
}
