// The peak of the bytes allocated and not yet freed over a stretch of work,
// counted at the C allocator (malloc, calloc, realloc, free: operator new
// allocates through it) and at mprotect (pages of a reservation made
// writable, as a block that grows in place commits them), for the memory
// targets of the benchmarks. A realloc that moves its block counts both
// blocks at that moment.
// Available with glibc outside sanitizer builds, whose allocator is theirs.
#ifndef KTWI_BENCH_ALLOCATION_METER_H
#define KTWI_BENCH_ALLOCATION_METER_H

#include <cstddef>

namespace bench {

// Whether allocations are counted in this build.
bool AllocationMeterAvailable();
// Starts a stretch.
void StartAllocationMeter();
// Ends it: the most bytes that were live at once beyond those at its start.
std::size_t StopAllocationMeter();

}  // namespace bench

#endif  // KTWI_BENCH_ALLOCATION_METER_H
