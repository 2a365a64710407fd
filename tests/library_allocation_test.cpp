// Replacement of the global allocation functions for the test program (see
// library_allocation.h), and a check of the mechanism itself.
#include "library_allocation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>

namespace library_allocation {
namespace {

bool armed = false;
std::size_t failSize = 0;
int failSkip = 0;
bool failed = false;
std::ptrdiff_t live = 0;
long nthCountdown = -1;  // allocations before the one that fails, -1 none
bool failedNth = false;

// Kept out of line so that the compiler does not pair an inlined operator new
// with the free() below and warn of a mismatch.
[[gnu::noinline]] void* Allocate(std::size_t size) {
    if (armed && size == failSize && failSkip-- == 0) {
        armed = false;
        failed = true;
        return nullptr;
    }
    if (nthCountdown >= 0 && nthCountdown-- == 0) {
        failedNth = true;
        return nullptr;
    }
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr) {
        ++live;
    }
    return block;
}

[[gnu::noinline]] void Release(void* block) noexcept {
    if (block == nullptr) {
        return;
    }
    --live;
    std::free(block);
}

}  // namespace

void FailOfSize(std::size_t size, int skip) {
    armed = true;
    failSize = size;
    failSkip = skip;
    failed = false;
}

void Disarm() {
    armed = false;
    nthCountdown = -1;
}

void FailNth(long n) {
    nthCountdown = n;
    failedNth = false;
}

bool FailedNth() {
    return failedNth;
}

bool Failed() {
    return failed;
}

std::ptrdiff_t LiveBlocks() {
    return live;
}

}  // namespace library_allocation

void* operator new(std::size_t size) {
    if (void* block = library_allocation::Allocate(size)) {
        return block;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return library_allocation::Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return library_allocation::Allocate(size);
}
void operator delete(void* block) noexcept {
    library_allocation::Release(block);
}
void operator delete[](void* block) noexcept {
    library_allocation::Release(block);
}
void operator delete(void* block, std::size_t) noexcept {
    library_allocation::Release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    library_allocation::Release(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    library_allocation::Release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    library_allocation::Release(block);
}

namespace {

TEST(LibraryAllocationTest, FailsOnceOnTheSizeAfterTheSkippedOnesAndCountsLiveBlocks) {
    // The count is compared with this start value because the rest of the program holds blocks of
    // its own.
    const std::ptrdiff_t before = library_allocation::LiveBlocks();
    library_allocation::FailOfSize(7 * sizeof(int), 1);
    // Six ints are not the armed size, so this does not use up the skip.
    auto other = std::make_unique<int[]>(6);
    auto first = std::make_unique<int[]>(7);
    EXPECT_FALSE(library_allocation::Failed());
    EXPECT_THROW(std::make_unique<int[]>(7), std::bad_alloc);
    EXPECT_TRUE(library_allocation::Failed());
    auto again = std::make_unique<int[]>(7);
    // The three are other, first and again; the failed allocation was not counted.
    EXPECT_EQ(library_allocation::LiveBlocks(), before + 3);
    other.reset();
    first.reset();
    again.reset();
    EXPECT_EQ(library_allocation::LiveBlocks(), before);
}

TEST(LibraryAllocationTest, FailsTheNthAllocationOfAnySizeOnce) {
    library_allocation::FailNth(2);
    auto first = std::make_unique<int>(1);
    auto second = std::make_unique<double>(2.0);
    EXPECT_FALSE(library_allocation::FailedNth());
    EXPECT_THROW(std::make_unique<char[]>(3), std::bad_alloc);
    EXPECT_TRUE(library_allocation::FailedNth());
    auto fourth = std::make_unique<char[]>(3);
    library_allocation::FailNth(5);
    library_allocation::Disarm();
    auto more = std::make_unique<int[]>(64);
    EXPECT_FALSE(library_allocation::FailedNth());
}

}  // namespace
