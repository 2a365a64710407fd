// Rollback deltas kept in memory: a slot table of deltas, each a chain of
// 1024-byte blocks.
#ifndef KTWI_SERVICE_ROLLBACK_DELTAS_H
#define KTWI_SERVICE_ROLLBACK_DELTAS_H

#include <cstddef>
#include <cstdint>

#include "service/session_state.h"

namespace ktwi {

constexpr std::uint32_t kDeltaBlockSize = 1024;
constexpr std::uint32_t kInitialDeltaSlots = 10;
// Blocks of deleted deltas that the store keeps for reuse (256 KiB of data),
// so that a store in steady use seldom goes to the heap.
constexpr std::uint32_t kMaxSpareDeltaBlocks = 256;

// A block's data starts on a 64-byte boundary (a cache line), so that the
// copies in and out of it run at the speed of aligned copies. The heap gives
// less alignment: a block is placed at the first such boundary of the
// allocation it keeps.
constexpr std::size_t kDeltaBlockAlignment = 64;

struct alignas(kDeltaBlockAlignment) DeltaBlock {
    std::uint64_t fill;  // bytes written into data, 0 to 1024
    DeltaBlock* next;    // null for the last block
    void* allocation;    // what the heap handed out, which holds the block
    alignas(kDeltaBlockAlignment) char data[kDeltaBlockSize];
};

struct DeltaRecord {
    std::int32_t mark;       // as given to FRU_delta_open_for_write; kept, not used
    std::uint32_t open;      // 1 while open
    std::uint32_t reading;   // 1 when last opened for reading
    DeltaBlock* first;       // null until the first write
    DeltaBlock* current;     // block being filled or read
    std::uint32_t position;  // while reading: next byte in current, 0 to 1024
    // The fill of the current block, kept beside the position so that a
    // transfer within the block reads the record alone: while writing it is
    // updated with the block's, while reading the block's does not change.
    std::uint32_t currentFill;
};

}  // namespace ktwi

#endif  // KTWI_SERVICE_ROLLBACK_DELTAS_H
