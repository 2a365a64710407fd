// Rollback deltas kept in memory: a slot table of deltas, each a chain of
// 1024-byte blocks held in runs, one heap allocation per run.
//
// A run holds a power of two of blocks that lie one after the other, so that
// a transfer within one run is a single copy. A new run holds as many blocks
// as all the runs before it (rounded down to a power of two; one for the
// first), so that written a little at a time a delta takes runs of 1, 1, 2,
// 4, ... blocks; or, when a write needs more, as many as the rest of that
// write needs (rounded up), so that a large write is one copy; at most
// kMaxDeltaRunBlocks. The blocks of a delta are the blocks of its runs in
// order; every run but the last is full, so every block but the last is
// full. Written bytes are never moved.
//
// Memory bound: the room left over in the runs of a delta with b bytes is at
// most max(1 KiB, min(b, 256 KiB)) (less than the bytes before the last run,
// or than those of the write that opened it, or one block, and at most one
// largest run). Each run costs at most 95 bytes more (its header and the
// placement of its data; 4127 from 64 blocks up), less than 1/8 of the
// run's data. So a delta takes at most 9/8 * (b + max(1 KiB, min(b, 256
// KiB))) from the heap, besides its record. Deleting a delta releases its runs, or keeps them whole
// as spares for later deltas (at most kMaxSpareDeltaBlocks blocks in all); the tear-down releases
// everything.
#ifndef KTWI_SERVICE_ROLLBACK_DELTAS_H
#define KTWI_SERVICE_ROLLBACK_DELTAS_H

#include <cstddef>
#include <cstdint>

namespace ktwi {

struct DeltaRecord;
struct DeltaRun;

// Sizes of delta runs: 1, 2, 4, ... 256 blocks.
constexpr int kDeltaRunSizes = 9;

// What a delta is open for, if anything. A delta is written only while it
// is open for writing, before its first close.
enum class DeltaState : std::uint32_t { kWriting, kClosed, kReading };

// Where a delta's transfer stands: its state, the next byte to write or read
// in its current run, and the end of the room (writing) or of the bytes
// written (reading) there.
struct DeltaTransfer {
    DeltaState state;
    char* cursor;
    char* limit;
};

// The store's state, kept for the life of the process: FRU__delta_init sets
// it up (the first FSTART) and tears it down (the last FSTOP).
struct DeltaStore {
    DeltaRecord** slots;      // slotCount links, null for an empty slot
    std::uint32_t slotCount;  // 10 at set-up, doubled when full; kept by a tear-down
    bool setUp;
    // Which slots are taken, as a tree of 64-bit words kept in the slot
    // table's block, so that the lowest empty slot is found without a scan.
    std::uint64_t* taken;
    // Runs of deleted deltas kept whole for the next writes, one list for
    // each run size linked through the runs' next links, with the blocks
    // they hold in all (at most kMaxSpareDeltaBlocks).
    DeltaRun* spareRuns[kDeltaRunSizes];
    std::uint32_t spareBlocks;
    // The key of the active delta and the delta (key 0: none), so that the
    // calls of one transfer reach their delta without the slot table; and
    // that delta's transfer, kept here while it is the active one (its
    // record holds it otherwise), so that a call served by its current run
    // reads the store alone.
    std::uint32_t activeKey;
    DeltaTransfer active;
    DeltaRecord* activeDelta;
};

// One instance, statically allocated and zero at load.
extern DeltaStore gDeltaStore;

constexpr std::uint32_t kDeltaBlockSize = 1024;
constexpr std::uint32_t kInitialDeltaSlots = 10;
// Blocks in the largest run: a delta's storage exceeds its bytes by at most
// one run of this size (and by at most its bytes, or one block).
constexpr std::uint32_t kMaxDeltaRunBlocks = 256;
static_assert(kMaxDeltaRunBlocks == std::uint32_t{1} << (kDeltaRunSizes - 1),
              "one list of spare runs for each run size");
// Blocks of deleted deltas that the store keeps for reuse (256 KiB of data),
// in whole runs, so that a store in steady use seldom goes to the heap.
constexpr std::uint32_t kMaxSpareDeltaBlocks = 256;

// Where a run's data starts, relative to the caller's bytes first written
// into it. In a run of kDeltaPageApartBlocks blocks or more, half a page
// (2048 bytes, modulo 4096) above them: a copy whose destination lies up to
// a few hundred bytes above its source modulo the page size runs slower (the
// processor takes the loads for ones of the stores just made), and for the
// bytes of one run that offset holds for every write. In a smaller run, at
// their offset from a cache line (64 bytes), so that the copies in and out
// move between co-aligned addresses, which copy faster. The run's allocation
// keeps the room for it. (What each costs: CONTRIBUTING.md, Benchmarks.)
constexpr std::size_t kDeltaLineSize = 64;
constexpr std::size_t kDeltaPageSize = 4096;
constexpr std::uint32_t kDeltaPageApartBlocks = 64;

// A run: its header, then the room for its data, in one allocation.
struct DeltaRun {
    DeltaRun* next;        // null for the last run
    char* start;           // where its data starts, within its allocation
    std::uint64_t fill;    // bytes written into the run; set when the writer leaves it
    std::uint32_t blocks;  // blocks the run holds, a power of two
    std::uint32_t size;    // index of its size: blocks == 1 << size

    char* data() { return start; }
    const char* data() const { return start; }
    std::size_t capacity() const { return std::size_t{blocks} * kDeltaBlockSize; }
};

// The room a run of `blocks` blocks keeps for the placement of its data.
constexpr std::size_t DeltaRunPlacement(std::uint32_t blocks) {
    return blocks >= kDeltaPageApartBlocks ? kDeltaPageSize : kDeltaLineSize;
}

// What a run of `blocks` blocks takes from the heap.
constexpr std::size_t DeltaRunAllocation(std::uint32_t blocks) {
    return sizeof(DeltaRun) + DeltaRunPlacement(blocks) - 1 + std::size_t{blocks} * kDeltaBlockSize;
}
static_assert(DeltaRunAllocation(1) - kDeltaBlockSize <= kDeltaBlockSize / 8 &&
                  DeltaRunAllocation(kDeltaPageApartBlocks) -
                          kDeltaPageApartBlocks * kDeltaBlockSize <=
                      kDeltaPageApartBlocks * kDeltaBlockSize / 8,
              "a run costs at most 1/8 of its data besides it");

struct DeltaRecord {
    // The delta's transfer while it is not the active one (the store
    // holds it while it is).
    DeltaTransfer transfer;
    std::int32_t mark;  // as given to FRU_delta_open_for_write; kept, not used
    DeltaRun* current;  // run being filled or read
    DeltaRun* first;    // null until the first write
    // Blocks of all runs so far, which is the size of the next run (up to
    // the largest).
    std::uint32_t blocks;
};

}  // namespace ktwi

#endif  // KTWI_SERVICE_ROLLBACK_DELTAS_H
