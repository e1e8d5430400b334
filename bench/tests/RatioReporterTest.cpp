/*
 * Checks that RatioReporter settles on one time per benchmark and refuses a ratio when a side has
 * none. The helpers build library runs by hand, so no benchmark executes and each expected value
 * follows from the literals. Each test gets a new reporter from the fixture and feeds it through
 * ReportRuns before asking for times or ratios.
 */
#include "bench/RatioReporter.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using BenchRun = benchmark::BenchmarkReporter::Run;

BenchRun row(const std::string& function, const std::string& args, double milliseconds) {
    BenchRun run;
    run.run_name.function_name = function;
    run.run_name.args = args;
    // With one iteration the accumulated time is also the time per iteration: 30 goes in as 0.03 s
    // and reads back as 30 ms.
    run.iterations = 1;
    run.time_unit = benchmark::kMillisecond;
    run.real_accumulated_time = milliseconds / 1000.0;  // seconds, as the library keeps them
    run.cpu_accumulated_time = run.real_accumulated_time;
    return run;
}

BenchRun aggregate(const std::string& function, const std::string& kind, double milliseconds) {
    BenchRun run = row(function, "", milliseconds);
    run.run_type = BenchRun::RT_Aggregate;
    run.aggregate_name = kind;
    return run;
}

class RatioReporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        reporter.SetOutputStream(&shown);
        reporter.SetErrorStream(&shown);
    }

    // Declared before the reporter, so it is destroyed after it; the reporter keeps a pointer to
    // this stream.
    std::ostringstream shown;
    benchsupport::RatioReporter reporter;
};

TEST_F(RatioReporterTest, RepeatedRunsCountByTheMedianOfTheirOwnRows) {
    // Three repetitions and their aggregates, as --benchmark_repetitions=3 reports them: the
    // standard deviation comes last and must not be taken for the benchmark's time.
    reporter.ReportRuns({row("BM_Top", "", 30), row("BM_Top", "", 10), row("BM_Top", "", 20),
                         aggregate("BM_Top", "mean", 20), aggregate("BM_Top", "median", 20),
                         aggregate("BM_Top", "stddev", 10)});
    // Sorted, the rows are 4, 5, 7 and 100, so the median is (5 + 7) / 2 = 6; their mean would be
    // 29.
    reporter.ReportRuns({row("BM_Bottom", "", 5), row("BM_Bottom", "", 4), row("BM_Bottom", "", 7),
                         row("BM_Bottom", "", 100), aggregate("BM_Bottom", "stddev", 45)});
    EXPECT_DOUBLE_EQ(reporter.time("BM_Top"), 20);
    EXPECT_DOUBLE_EQ(reporter.time("BM_Bottom"), 6);  // an even count: the middle two's mean
    EXPECT_TRUE(reporter.printRatio("ratio test: %.2f\n", "BM_Top", "BM_Bottom"));
}

TEST_F(RatioReporterTest, AggregatesAloneGiveNoTimeAndNoRatio) {
    // --benchmark_report_aggregates_only hands the display nothing but aggregates.
    reporter.ReportRuns({aggregate("BM_Top", "mean", 20), aggregate("BM_Top", "stddev", 1)});
    reporter.ReportRuns({row("BM_Bottom", "", 5)});
    // A negative time means that none is known.
    EXPECT_LT(reporter.time("BM_Top"), 0);
    EXPECT_FALSE(reporter.printRatio("ratio test: %.2f\n", "BM_Top", "BM_Bottom"));
}

TEST_F(RatioReporterTest, RunsAreFoundByWholeNameOrByTheirFunctionsLastBenchmark) {
    BenchRun failed = row("BM_List", "7", 1);
    failed.error_occurred = true;
    reporter.ReportRuns({row("BM_List", "1000", 2), row("BM_List", "1000", 4)});
    reporter.ReportRuns({row("BM_List", "100000", 8), failed});
    EXPECT_DOUBLE_EQ(reporter.time("BM_List/1000"), 3);
    EXPECT_DOUBLE_EQ(reporter.time("BM_List/100000"), 8);
    // The bare name gives the last benchmark with a usable row, 100000 at 8, not the median 4 of
    // all three good rows. The failed run comes later but does not displace it.
    EXPECT_DOUBLE_EQ(reporter.time("BM_List"), 8);
    EXPECT_LT(reporter.time("BM_List/7"), 0);
    EXPECT_LT(reporter.time("BM_Missing"), 0);
    EXPECT_FALSE(reporter.printRatio("ratio test: %.2f\n", "BM_List", "BM_Missing"));
}

}  // namespace
