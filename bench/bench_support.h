// What every benchmark shares: the ratio of the library's cost against its
// floor measured in the same run, and the summary of all ratios that the
// benchmark program prints when it ends.
#ifndef KTWI_BENCH_BENCH_SUPPORT_H
#define KTWI_BENCH_BENCH_SUPPORT_H

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace bench {

// How a ratio is held against its target.
enum class Goal {
    kAtMost,   // library time / floor time, at most the target
    kAtLeast,  // library throughput / floor throughput, at least the target
    kReport,   // shown without a target
};

// Records a ratio for the summary, which shows the median of the reported
// runs recorded under the name (one per repetition), and sets the counter.
void Record(benchmark::State& state, const std::string& name, double ratio, double target,
            Goal goal, const char* counter = "ratio");

using Clock = std::chrono::steady_clock;

inline double Nanoseconds(Clock::duration d) {
    return std::chrono::duration<double, std::nano>(d).count();
}

// Runs `batch` calls of the floor and `batch` calls of the library in each
// iteration, alternating which goes first, so that both meet the same machine
// state. Adds their times to the totals and returns the calls of each.
template <typename Floor, typename Library>
std::int64_t TimeAlternating(benchmark::State& state, Floor& floor, Library& library, int batch,
                             Clock::duration& floorTime, Clock::duration& libraryTime) {
    std::int64_t calls = 0;
    bool libraryFirst = false;
    auto timed = [batch](auto& call, Clock::duration& total) {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < batch; ++i) {
            call();
        }
        total += Clock::now() - start;
    };
    for (auto _ : state) {
        if (libraryFirst) {
            timed(library, libraryTime);
            timed(floor, floorTime);
        } else {
            timed(floor, floorTime);
            timed(library, libraryTime);
        }
        libraryFirst = !libraryFirst;
        calls += batch;
    }
    return calls;
}

// Times the floor and the library (TimeAlternating) and reports the time of
// one call of each and their ratio.
// A target of 0 reports the ratio without one.
template <typename Floor, typename Library>
void CompareCalls(benchmark::State& state, const std::string& name, double target, Floor&& floor,
                  Library&& library, int batch = 64) {
    Clock::duration floorTime{};
    Clock::duration libraryTime{};
    const std::int64_t calls =
        TimeAlternating(state, floor, library, batch, floorTime, libraryTime);
    if (calls == 0) {
        return;
    }
    state.counters["floor_ns"] = Nanoseconds(floorTime) / static_cast<double>(calls);
    state.counters["lib_ns"] = Nanoseconds(libraryTime) / static_cast<double>(calls);
    Record(state, name, Nanoseconds(libraryTime) / Nanoseconds(floorTime), target,
           target > 0.0 ? Goal::kAtMost : Goal::kReport);
}

// As CompareCalls for calls that each move `bytes` bytes: reports the
// throughput of each and the library's throughput over the floor's.
// A target of 0 reports the ratio without one.
template <typename Floor, typename Library>
void CompareThroughput(benchmark::State& state, const std::string& name, double target,
                       std::int64_t bytes, Floor&& floor, Library&& library, int batch = 1) {
    Clock::duration floorTime{};
    Clock::duration libraryTime{};
    const std::int64_t calls =
        TimeAlternating(state, floor, library, batch, floorTime, libraryTime);
    if (calls == 0) {
        return;
    }
    const double total = static_cast<double>(bytes) * static_cast<double>(calls);
    state.counters["floor_MBps"] = total / Nanoseconds(floorTime) * 1e3;
    state.counters["lib_MBps"] = total / Nanoseconds(libraryTime) * 1e3;
    Record(state, name, Nanoseconds(floorTime) / Nanoseconds(libraryTime), target,
           target > 0.0 ? Goal::kAtLeast : Goal::kReport);
}

}  // namespace bench

#endif  // KTWI_BENCH_BENCH_SUPPORT_H
