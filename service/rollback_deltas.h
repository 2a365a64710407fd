// Rollback deltas kept in memory: a slot table of deltas, each a chain of
// 1024-byte blocks held in runs, one heap allocation per run.
//
// A run holds a power of two of blocks that lie one after the other, so that
// a transfer within one run is a single copy. A delta's first run holds one
// block; each further run holds as many blocks as all the runs before it
// (1, 1, 2, 4, ... blocks), up to kMaxDeltaRunBlocks. The blocks of a delta
// are the blocks of its runs in order; every run but the last is full, so
// every block but the last is full. Written bytes are never moved.
//
// Memory bound: the runs of a delta with b bytes hold at most b bytes plus
// its last run, which holds at most max(1 KiB, min(b, 256 KiB)) of data;
// each run costs at most 127 bytes more (its header and the alignment of its
// data), at most 1/8 of the run's data. So a delta takes at most
// 9/8 * (b + one run) from the heap, besides its record. Deleting a delta
// releases its runs, or keeps them whole as spares for later deltas (at most
// kMaxSpareDeltaBlocks blocks in all); the tear-down releases everything.
#ifndef KTWI_SERVICE_ROLLBACK_DELTAS_H
#define KTWI_SERVICE_ROLLBACK_DELTAS_H

#include <cstddef>
#include <cstdint>

#include "service/session_state.h"

namespace ktwi {

constexpr std::uint32_t kDeltaBlockSize = 1024;
constexpr std::uint32_t kInitialDeltaSlots = 10;
// Blocks in the largest run: a delta's storage exceeds its bytes by at most
// one run of this size.
constexpr std::uint32_t kMaxDeltaRunBlocks = 256;
static_assert(kMaxDeltaRunBlocks == std::uint32_t{1} << (kDeltaRunSizes - 1),
              "one list of spare runs for each run size");
// Blocks of deleted deltas that the store keeps for reuse (256 KiB of data),
// in whole runs, so that a store in steady use seldom goes to the heap.
constexpr std::uint32_t kMaxSpareDeltaBlocks = 256;

// A run's data starts on a 64-byte boundary (a cache line), right after its
// header, so that the copies in and out of it run at the speed of aligned
// copies. The heap gives less alignment: a run is placed at the first such
// boundary of the allocation it keeps.
constexpr std::size_t kDeltaRunAlignment = 64;

struct alignas(kDeltaRunAlignment) DeltaRun {
    DeltaRun* next;        // null for the last run
    void* allocation;      // what the heap handed out, which holds the run
    std::uint64_t fill;    // bytes written into the run; set when the writer leaves it
    std::uint32_t blocks;  // blocks the run holds, a power of two
    std::uint32_t size;    // index of its size: blocks == 1 << size

    char* data() { return reinterpret_cast<char*>(this + 1); }
    const char* data() const { return reinterpret_cast<const char*>(this + 1); }
    std::size_t capacity() const { return std::size_t{blocks} * kDeltaBlockSize; }
};
static_assert(sizeof(DeltaRun) == kDeltaRunAlignment, "a run's data follows its header");

// What a delta is open for, if anything. A delta is written only while it
// is open for writing, before its first close.
enum class DeltaState : std::uint32_t { kWriting, kClosed, kReading };

// The fields that a transfer within the current run reads come first.
struct DeltaRecord {
    DeltaState state;
    std::int32_t mark;  // as given to FRU_delta_open_for_write; kept, not used
    // Next byte to write or read in the current run, and the end of the room
    // (writing) or of the bytes written (reading) there.
    char* cursor;
    char* limit;
    DeltaRun* current;  // run being filled or read
    DeltaRun* first;    // null until the first write
    // Blocks of all runs so far, which is the size of the next run (up to
    // the largest).
    std::uint32_t blocks;
};

}  // namespace ktwi

#endif  // KTWI_SERVICE_ROLLBACK_DELTAS_H
