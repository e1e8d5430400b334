// The menu extension's right-click on a folder: the file-manager host making the handler,
// initialising it and asking QueryContextMenu, with the relayhub host (the running client's part)
// signed in to the local test cloud answering the handler's calls, beside one bare
// getServiceStatus round trip from this process. The program ends with the ratio of the two
// (goal: at most 8).
//
// Each side's time is the median of its repetitions (five unless told otherwise), and the
// repetitions of the two sides are run interleaved in random order, so that a change in the load
// of this shared machine falls on both sides alike instead of on whichever ran second.
//
//   ContextMenuBench [--benchmark_repetitions=N] [--benchmark_enable_random_interleaving=false ...]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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

// The program's arguments with the defaults above added where the caller gave none of its own.
std::vector<char*> withDefaults(int argc, char** argv) {
    static char repetitions[] = "--benchmark_repetitions=5";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    const auto given = [&](const char* flag) {
        for (int i = 1; i < argc; ++i)
            if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) return true;
        return false;
    };
    std::vector<char*> args(argv, argv + argc);
    if (!given("--benchmark_repetitions")) args.push_back(repetitions);
    if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleaving);
    args.push_back(nullptr);
    return args;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args = withDefaults(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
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
