#pragma once
// The console report of Google Benchmark, keeping the real time of every run that ended well, so
// that a program can print its goals at the end ("ratio <name>: <value>"). A run is found by its
// whole name ("BM_Read/iterations:5/real_time", "runActions/1000") and by its function's name
// ("BM_Read"; with arguments, the last run of that function).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace benchsupport {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.iterations <= 0 || run.error_occurred) continue;
            times_[run.benchmark_name()] = run.GetAdjustedRealTime();
            times_[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The real time of a run in its benchmark's unit, or a negative value when it did not run.
    double time(const std::string& name) const {
        const auto it = times_.find(name);
        return it == times_.end() ? -1.0 : it->second;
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
    std::map<std::string, double> times_;
};

}  // namespace benchsupport
