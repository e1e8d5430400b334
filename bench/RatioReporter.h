#pragma once
// The console report of Google Benchmark, keeping the real time of every run that ended well, so
// that a program can print its goals at the end ("ratio <name>: <value>"). A run is found by its
// whole name ("BM_Read/iterations:5/real_time", "runActions/1000") and by its function's name
// ("BM_Read"; with arguments, the last benchmark of that function).
//
// With --benchmark_repetitions a benchmark reports one row per repetition and then its aggregates
// (mean, median, standard deviation, ...), all under the same names. Only the repetitions' own
// rows count: a benchmark's time is their median. A report of aggregates alone gives no time, so
// no ratio is printed rather than a ratio of deviations.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace benchsupport {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations <= 0 || run.error_occurred) continue;
            const std::string name = run.benchmark_name();
            times_[name].push_back(run.GetAdjustedRealTime());
            lastOfFunction_[run.run_name.function_name] = name;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The real time of a benchmark in its unit (the median of its repetitions), or a negative
    // value when no run of it ended well.
    double time(const std::string& name) const {
        auto it = times_.find(name);
        if (it == times_.end()) {
            const auto last = lastOfFunction_.find(name);
            if (last == lastOfFunction_.end()) return -1.0;
            it = times_.find(last->second);
        }
        std::vector<double> sorted = it->second;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }

    // Prints the time of top over the time of bottom through the program's own line (each program
    // spells out its goal's line, "ratio <name>: %.2f\n") when both ran and the bottom one took any
    // time; says whether it printed.
    [[gnu::format(printf, 2, 0)]] bool printRatio(const char* line, const std::string& top,
                                                  const std::string& bottom) const {
        const double a = time(top);
        const double b = time(bottom);
        if (a < 0 || b <= 0) return false;
        std::printf(line, a / b);
        return true;
    }

private:
    std::map<std::string, std::vector<double>> times_;     // whole name: each repetition's time
    std::map<std::string, std::string> lastOfFunction_;  // function name: its last whole name
};

// Runs the program's benchmarks, with the command line's options, through a ratio reporter, then
// lets the program print its goals' lines from it.
template <class PrintGoals>
int runWithRatios(int argc, char** argv, PrintGoals printGoals) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printGoals(reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace benchsupport
