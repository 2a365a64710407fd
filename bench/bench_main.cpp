// The benchmark program: runs the benchmarks, then prints every ratio against
// its target.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"

namespace bench {
namespace {

struct Result {
    benchmark::IterationCount iterations = 0;  // of the runs kept
    std::vector<double> ratios;                // one per run kept
    double target = 0.0;
    Goal goal = Goal::kAtMost;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

std::map<std::string, Result>& Results() {
    static std::map<std::string, Result> results;
    return results;
}

// Benchmarks that stopped with an error, with the error: they measured
// nothing, so the summary names them instead of leaving them out.
std::map<std::string, std::string>& Failures() {
    static std::map<std::string, std::string> failures;
    return failures;
}

// The console output, noting every run that ended in an error.
// Counters are shown as a table, as scripts/bench.sh asks.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    SummaryReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                Failures().emplace(run.benchmark_name(), run.error_message);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

bool Met(const Result& r, double ratio) {
    switch (r.goal) {
        case Goal::kAtMost:
            return ratio <= r.target;
        case Goal::kAtLeast:
            return ratio >= r.target;
        case Goal::kReport:
            break;
    }
    return true;
}

// Prints the summary; false when a benchmark failed.
bool PrintSummary() {
    for (const auto& [name, error] : Failures()) {
        std::printf("%-48s FAILED: %s\n", name.c_str(), error.c_str());
    }
    if (Results().empty()) {
        return Failures().empty();
    }
    std::printf("\n%-48s %9s %10s  %s\n", "Ratio against the floor (median of runs)", "measured",
                "target", "result");
    int targets = 0;
    int missed = 0;
    for (const auto& [name, r] : Results()) {
        const double ratio = Median(r.ratios);
        if (r.goal == Goal::kReport) {
            std::printf("%-48s %9.3f %10s\n", name.c_str(), ratio, "-");
            continue;
        }
        const bool met = Met(r, ratio);
        ++targets;
        missed += met ? 0 : 1;
        std::printf("%-48s %9.3f %3s %6.2f  %s\n", name.c_str(), ratio,
                    r.goal == Goal::kAtMost ? "<=" : ">=", r.target, met ? "met" : "MISSED");
    }
    std::printf("%d of %d targets met\n", targets - missed, targets);
    if (!Failures().empty()) {
        std::printf("%zu benchmarks failed\n", Failures().size());
    }
    return Failures().empty();
}

}  // namespace

void Record(benchmark::State& state, const std::string& name, double ratio, double target,
            Goal goal, const char* counter) {
    state.counters[counter] = ratio;
    // Only the runs that Google Benchmark reports count: those with the most
    // iterations (the shorter ones were its trials to size the run).
    Result& r = Results()[name];
    if (state.iterations() > r.iterations) {
        r.iterations = state.iterations();
        r.ratios.clear();
    }
    if (state.iterations() == r.iterations) {
        r.ratios.push_back(ratio);
    }
    r.target = target;
    r.goal = goal;
}

}  // namespace bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return bench::PrintSummary() ? 0 : 1;
}
