// Console output plus a closing table: each benchmark's median as a share of a 60 Hz frame
// and as a multiple of the bare frame, the limit the picture cannot beat.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // baseline: the benchmark (function/args) the others are divided by; empty for none.
    explicit SummaryReporter(std::string baseline) : baseline(std::move(baseline)) {}
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    std::string baseline;
    std::map<std::pair<int64_t, int64_t>, std::string> order;  // registration order
    std::map<std::string, double> microseconds;  // median real (or manual) time per iteration
};

// Runs the benchmarks named on the command line through a SummaryReporter.
int runWithSummary(int argc, char** argv, const std::string& baseline);
