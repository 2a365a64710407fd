// Control of the test program's allocator: makes one later allocation of a
// given size fail with std::bad_alloc, and counts the blocks live, so that
// tests can show that an exhausted allocator leaks nothing. Library arrays of
// an unusual length have a size nothing else in a call allocates.
#ifndef KTWI_TESTS_LIBRARY_ALLOCATION_H
#define KTWI_TESTS_LIBRARY_ALLOCATION_H

#include <cstddef>

namespace library_allocation {

// The allocation of exactly `size` bytes after `skip` successful ones of that
// size throws std::bad_alloc, once.
void FailOfSize(std::size_t size, int skip = 0);
// Disarms a failure that has not happened.
void Disarm();
// Whether the armed failure has happened.
bool Failed();
// Blocks allocated with operator new and not yet deleted.
std::ptrdiff_t LiveBlocks();

}  // namespace library_allocation

#endif  // KTWI_TESTS_LIBRARY_ALLOCATION_H
