// Rollback deltas: write and read throughput against copying the same bytes
// into and out of vector storage, the fixed cost of one call at small
// chunks, and the cost of creating one more delta as the store grows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "exports/ps_service.h"
#include "service/rollback_deltas.h"
#include "service/session_state.h"

namespace {

constexpr std::int64_t kDeltaBytes = 256 * 1024;
constexpr std::int64_t kSmallestStore = 1000;

// A session of the service layer for the life of one benchmark.
struct ServiceSession {
    ServiceSession() {
        int status = 0;
        FSTART(&status);
    }
    ~ServiceSession() {
        int status = 0;
        FSTOP(&status);
    }
    ServiceSession(const ServiceSession&) = delete;
    ServiceSession& operator=(const ServiceSession&) = delete;
};

// Vector storage for n bytes that starts half a page away from `other`
// modulo the page size. glibc copies large blocks with "rep movsb", which on
// some processors runs at a tenth of its speed when the destination lies just
// above the source modulo 4096; the floor must measure the copy, not that.
class ApartFrom {
  public:
    ApartFrom(std::size_t n, const void* other) : storage_(n + kPage) {
        const auto base = reinterpret_cast<std::uintptr_t>(storage_.data());
        const auto wanted = (reinterpret_cast<std::uintptr_t>(other) + kPage / 2) % kPage;
        data_ = storage_.data() + (wanted + kPage - base % kPage) % kPage;
    }
    char* data() { return data_; }

  private:
    static constexpr std::uintptr_t kPage = 4096;
    std::vector<char> storage_;
    char* data_ = nullptr;
};

std::vector<char> Bytes(std::size_t n) {
    std::vector<char> bytes(n);
    for (std::size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<char>(i * 131 + 7);
    }
    return bytes;
}

// Throughput of the library against its floor, for 256 KiB deltas moved in
// chunks of `chunk` bytes: from 1 KiB up, the ratio against the floor's
// throughput (targets 0.85 at 1 KiB, 0.9 from 16 KiB); at smaller chunks,
// where a copy takes a few nanoseconds, the fixed cost of one delta call over
// the floor's copy, in nanoseconds (target 5), with the ratio shown beside
// it. Shown as well from 1 KiB up: the ratio against the same bytes copied,
// with no call, out of or into the runs the store keeps a delta in (one copy
// for each run a chunk meets: the copies its layout needs).
constexpr unsigned kSmallestRatedChunk = 1024;

double ThroughputTarget(unsigned chunk) {
    return chunk < 16384 ? 0.85 : 0.9;
}

template <typename Floor, typename RunCopies, typename Library>
void CompareDeltaCalls(benchmark::State& state, const std::string& name, unsigned chunk,
                       Floor&& floor, RunCopies&& runCopies, Library&& library) {
    bench::Clock::duration floorTime{};
    bench::Clock::duration runTime{};
    bench::Clock::duration libraryTime{};
    auto timed = [](auto& call, bench::Clock::duration& total) {
        const bench::Clock::time_point start = bench::Clock::now();
        call();
        total += bench::Clock::now() - start;
    };
    std::int64_t deltas = 0;
    int turn = 0;
    for (auto _ : state) {
        for (int k = 0; k < 3; ++k) {
            const int which = (turn + k) % 3;
            if (which == 0) {
                timed(floor, floorTime);
            } else if (which == 1) {
                timed(runCopies, runTime);
            } else {
                timed(library, libraryTime);
            }
        }
        turn = (turn + 1) % 3;
        ++deltas;
    }
    if (deltas == 0) {
        return;
    }
    const double bytes = static_cast<double>(kDeltaBytes) * static_cast<double>(deltas);
    const double calls = bytes / chunk;
    state.counters["floor_MBps"] = bytes / bench::Nanoseconds(floorTime) * 1e3;
    state.counters["runs_MBps"] = bytes / bench::Nanoseconds(runTime) * 1e3;
    state.counters["lib_MBps"] = bytes / bench::Nanoseconds(libraryTime) * 1e3;
    const double ratio = bench::Nanoseconds(floorTime) / bench::Nanoseconds(libraryTime);
    const std::string title = "deltas: " + name + ", chunk " + std::to_string(chunk);
    if (chunk >= kSmallestRatedChunk) {
        bench::Record(state, title, ratio, ThroughputTarget(chunk), bench::Goal::kAtLeast);
        bench::Record(state, title + ", vs run copies",
                      bench::Nanoseconds(runTime) / bench::Nanoseconds(libraryTime), 0.0,
                      bench::Goal::kReport, "run_ratio");
        return;
    }
    const double fixedNs =
        (bench::Nanoseconds(libraryTime) - bench::Nanoseconds(floorTime)) / calls;
    bench::Record(state, title + ", throughput", ratio, 0.0, bench::Goal::kReport);
    bench::Record(state, title + ", ns per call over the copy", fixedNs, 5.0, bench::Goal::kAtMost,
                  "fixed_ns");
}

// One piece of a chunk that lies in one run: where it is in the run, in the
// delta and in the chunk, and its length.
struct Piece {
    char* data;
    unsigned offset;
    unsigned inChunk;
    unsigned length;
};

// The pieces of the chunks of `chunk` bytes of a closed delta, in order, in
// one flat list: the copies that moving the chunks through the store's runs
// needs.
std::vector<Piece> PiecesOf(unsigned key, unsigned chunk) {
    std::vector<Piece> pieces;
    unsigned offset = 0;  // of the run in the delta
    for (ktwi::DeltaRun* run = ktwi::gDeltaStore.slots[key - 1]->first; run != nullptr;
         run = run->next) {
        const auto end = offset + static_cast<unsigned>(run->fill);
        for (unsigned at = offset; at < end;) {
            const unsigned chunkEnd = (at / chunk + 1) * chunk;
            const unsigned stop = chunkEnd < end ? chunkEnd : end;
            pieces.push_back({run->data() + (at - offset), at, at % chunk, stop - at});
            at = stop;
        }
        offset = end;
    }
    return pieces;
}

void DeltaWrite(benchmark::State& state) {
    const auto chunk = static_cast<unsigned>(state.range(0));
    const std::vector<char> source = Bytes(kDeltaBytes);
    ServiceSession session;
    // The floor copies into vector storage allocated once, so it is the copy
    // alone.
    ApartFrom copy(kDeltaBytes, source.data());
    // Runs of a delta of its own, written again by the run copies.
    unsigned kept = 0;
    FRU_delta_open_for_write(0, &kept);
    FRU_delta_write(kept, static_cast<unsigned>(kDeltaBytes), source.data());
    FRU_delta_close(kept);
    const std::vector<Piece> pieces = PiecesOf(kept, chunk);
    CompareDeltaCalls(
        state, "write", chunk,
        [&] {
            for (std::int64_t at = 0; at < kDeltaBytes; at += chunk) {
                std::memcpy(copy.data() + at, source.data() + at, chunk);
                benchmark::ClobberMemory();
            }
        },
        [&] {
            for (const Piece& p : pieces) {
                std::memcpy(p.data, source.data() + p.offset, p.length);
                benchmark::ClobberMemory();
            }
        },
        [&] {
            unsigned key = 0;
            FRU_delta_open_for_write(0, &key);
            for (std::int64_t at = 0; at < kDeltaBytes; at += chunk) {
                FRU_delta_write(key, chunk, source.data() + at);
            }
            FRU_delta_close(key);
            FRU_delta_delete(key);
        });
}
BENCHMARK(DeltaWrite)->Arg(64)->Arg(1024)->Arg(16384)->Arg(65536);

void DeltaRead(benchmark::State& state) {
    const auto chunk = static_cast<unsigned>(state.range(0));
    const std::vector<char> source = Bytes(kDeltaBytes);
    ApartFrom buffer(chunk, source.data());
    ServiceSession session;
    unsigned key = 0;
    FRU_delta_open_for_write(0, &key);
    FRU_delta_write(key, static_cast<unsigned>(kDeltaBytes), source.data());
    FRU_delta_close(key);
    const std::vector<Piece> pieces = PiecesOf(key, chunk);
    CompareDeltaCalls(
        state, "read", chunk,
        [&] {
            for (std::int64_t at = 0; at < kDeltaBytes; at += chunk) {
                std::memcpy(buffer.data(), source.data() + at, chunk);
                benchmark::ClobberMemory();
            }
        },
        [&] {
            for (const Piece& p : pieces) {
                std::memcpy(buffer.data() + p.inChunk, p.data, p.length);
                benchmark::ClobberMemory();
            }
        },
        [&] {
            FRU_delta_open_for_read(key);
            for (std::int64_t at = 0; at < kDeltaBytes; at += chunk) {
                FRU_delta_read(key, chunk, buffer.data());
                benchmark::ClobberMemory();
            }
            FRU_delta_close(key);
        });
}
BENCHMARK(DeltaRead)->Arg(64)->Arg(1024)->Arg(16384)->Arg(65536);

// Creating deltas until the store holds N of them: the time of one creation
// (open for write and close), table growth included, against keeping a
// record of the same size in a growing std::vector (the floor, amortised
// constant by construction, with the same use of memory). The creation cost
// is amortised constant when its ratio to the floor does not grow with N.
double& RatioAtSmallestStore() {
    static double ratio = 0.0;
    return ratio;
}

void DeltaCreate(benchmark::State& state) {
    const auto count = static_cast<std::int64_t>(state.range(0));
    double libraryNs = 0.0;
    double floorNs = 0.0;
    std::int64_t rounds = 0;
    for (auto _ : state) {
        {
            ServiceSession session;
            const bench::Clock::time_point start = bench::Clock::now();
            for (std::int64_t i = 0; i < count; ++i) {
                unsigned key = 0;
                FRU_delta_open_for_write(static_cast<int>(i), &key);
                FRU_delta_close(key);
            }
            libraryNs += bench::Nanoseconds(bench::Clock::now() - start);
            state.PauseTiming();
        }
        {
            std::vector<void*> records;
            const bench::Clock::time_point start = bench::Clock::now();
            for (std::int64_t i = 0; i < count; ++i) {
                records.push_back(std::malloc(sizeof(ktwi::DeltaRecord)));
            }
            floorNs += bench::Nanoseconds(bench::Clock::now() - start);
            for (void* r : records) {
                std::free(r);
            }
        }
        state.ResumeTiming();
        ++rounds;
    }
    const double creations = static_cast<double>(count) * static_cast<double>(rounds);
    state.counters["lib_ns"] = libraryNs / creations;
    state.counters["floor_ns"] = floorNs / creations;
    const double ratio = libraryNs / floorNs;
    const std::string stored = std::to_string(count);
    bench::Record(state, "deltas: create, " + stored + " in the store", ratio, 0.0,
                  bench::Goal::kReport);
    if (count == kSmallestStore) {
        RatioAtSmallestStore() = ratio;
    } else if (RatioAtSmallestStore() > 0.0) {
        bench::Record(state,
                      "deltas: create, growth " + std::to_string(kSmallestStore) + " to " + stored,
                      ratio / RatioAtSmallestStore(), 2.0, bench::Goal::kAtMost, "growth");
    }
}
BENCHMARK(DeltaCreate)
    ->Arg(kSmallestStore)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
