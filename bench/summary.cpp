/*
 * Keeps the library's own console output and adds a closing table of times in microseconds.
 * ReportRuns stores one figure per benchmark as results arrive, and Finalize prints them after the
 * last, so the two share the order and microseconds maps.
 */
#include "summary.h"

#include <cstdio>

// About 16,667 us, so a benchmark taking 250 us shows as 1.500% in the table.
static const double frameAt60HzMicroseconds = 1e6 / 60.0;

// Converts a per-iteration time in the run's unit to microseconds.
static double toMicroseconds(double value, benchmark::TimeUnit unit) {
    switch (unit) {
    case benchmark::kNanosecond: return value / 1e3;
    case benchmark::kMicrosecond: return value;
    case benchmark::kMillisecond: return value * 1e3;
    case benchmark::kSecond: return value * 1e6;
    }
    return value;
}

// Whether a run failed or was skipped: Google Benchmark 1.8 renamed Run::error_occurred to skipped.
template <typename R>
static auto runFailed(const R& run, int) -> decltype(static_cast<bool>(run.error_occurred)) {
    return static_cast<bool>(run.error_occurred);
}
// The caller passes 0, an int, so the overload above wins while error_occurred exists; without
// that field it drops out and 0 converts to long.
template <typename R>
static auto runFailed(const R& run, long) -> decltype(static_cast<bool>(run.skipped)) {
    return static_cast<bool>(run.skipped);
}

void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // An unrepeated run has no aggregates, so its single result stands in for the median.
        bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
        bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (runFailed(run, 0) || !(single || median)) continue;
        std::string name = run.run_name.function_name;
        if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
        order[{run.family_index, run.per_family_instance_index}] = name;
        microseconds[name] = toMicroseconds(run.GetAdjustedRealTime(), run.time_unit);
    }
}

void SummaryReporter::Finalize() {
    ConsoleReporter::Finalize();
    // A command-line filter can leave the baseline out; the column is then dropped, as there is
    // nothing to divide by.
    bool haveBaseline = !baseline.empty() && microseconds.count(baseline);
    printf("\n%-44s %12s %12s%s\n", "median per frame", "us", "% of 60 Hz", haveBaseline ? "   x bare frame" : "");
    for (const auto& entry : order) {
        const std::string& name = entry.second;
        double us = microseconds[name];
        printf("%-44s %12.2f %11.3f%%", name.c_str(), us, 100.0 * us / frameAt60HzMicroseconds);
        if (haveBaseline) printf("   %8.2f", us / microseconds[baseline]);
        printf("\n");
    }
    fflush(stdout);
}

int runWithSummary(int argc, char** argv, const std::string& baseline) {
    // Initialize takes the flags it knows out of argv, so whatever is left is reported as an
    // error.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter(baseline);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
