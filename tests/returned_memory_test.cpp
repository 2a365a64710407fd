// ReleaseMemoryOf: one release for whatever an accessor handed out. The
// library's arrays are recorded while they are out and freed by the library;
// the kernel's blocks go back to the kernel; what neither handed out is
// refused. (Every accessor's outputs, released both ways in every layout:
// tests/values/returned_memory_test.cpp.)
#include "attributes/returned_memory.h"

#include <new>
#include <vector>

#include "kernel_test.h"
#include "library_allocation.h"

namespace {

class ReturnedMemoryTest : public KernelTest {};

int* KernelInts(int count) {
    void* block = nullptr;
    EXPECT_EQ(PK_MEMORY_alloc(sizeof(int) * static_cast<std::size_t>(count), &block), 0);
    return static_cast<int*>(block);
}

int* HandedOut(int count) {
    ktwi::LibraryArray<int> array(count);
    int* out = nullptr;
    ktwi::HandOut(array, out);
    return out;
}

TEST_F(ReturnedMemoryTest, EachSideGetsBackWhatItAllocated) {
    int* library = HandedOut(4);
    int* kernel = KernelInts(4);
    ASSERT_TRUE(ktwi::IsHandedOutLibraryArray(library));
    EXPECT_FALSE(ktwi::IsHandedOutLibraryArray(kernel));
    EXPECT_TRUE(Ps_MiAttributes::ReleaseMemoryOf(library));
    EXPECT_TRUE(Ps_MiAttributes::ReleaseMemoryOf(kernel));
    EXPECT_EQ(library, nullptr);
    EXPECT_EQ(kernel, nullptr);
    EXPECT_TRUE(Ps_MiAttributes::ReleaseMemoryOf(library)) << "null is left alone";
    ExpectKernelBalanced();
    EXPECT_FALSE(ktwi::IsHandedOutLibraryArray(nullptr));
}

TEST_F(ReturnedMemoryTest, EveryOverloadReleasesTheKernelsBlocks) {
    void* blocks[4] = {};
    for (void*& block : blocks) {
        ASSERT_EQ(PK_MEMORY_alloc(24, &block), 0);
    }
    char* text = static_cast<char*>(blocks[0]);
    PK_VECTOR_s* vectors = static_cast<PK_VECTOR_s*>(blocks[1]);
    double* reals = static_cast<double*>(blocks[2]);
    PMIZoneModifierType* types = static_cast<PMIZoneModifierType*>(blocks[3]);
    EXPECT_TRUE(Ps_MiAttributes::ReleaseMemoryOf(text));
    EXPECT_TRUE(Ps_MiAttributes::ReleaseMemoryOf(vectors));
    EXPECT_TRUE(Ps_MiAttributes::ReleaseMemoryOf(reals));
    EXPECT_TRUE(Ps_MiAttributes::ReleaseMemoryOf(types));
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(vectors, nullptr);
    ExpectKernelBalanced();
}

// A pointer no side handed out, or one released already, is refused: false,
// the pointer left as it was, nothing freed.
TEST_F(ReturnedMemoryTest, WhatNeitherSideHandsOutIsRefused) {
    int local[2] = {};
    int* foreign = local;
    EXPECT_FALSE(Ps_MiAttributes::ReleaseMemoryOf(foreign));
    EXPECT_EQ(foreign, local);
    int* library = HandedOut(2);
    int* stale = library;
    ASSERT_TRUE(Ps_MiAttributes::ReleaseMemoryOf(library));
    EXPECT_FALSE(ktwi::IsHandedOutLibraryArray(stale)) << "no longer recorded once released";
    EXPECT_EQ(simkernel::ForeignFreeCount(), 1u);
    simkernel::Reset();  // forgets the refused frees
}

// Recording and releasing stay right however many arrays are out, released
// in any order, and the record is rebuilt as it fills.
TEST_F(ReturnedMemoryTest, ManyArraysOutAtOnce) {
    std::vector<int*> arrays;
    for (int i = 0; i < 5000; ++i) {
        arrays.push_back(i % 3 == 0 ? KernelInts(1) : HandedOut(1 + i % 5));
    }
    for (std::size_t i = 0; i < arrays.size(); i += 2) {
        ASSERT_TRUE(Ps_MiAttributes::ReleaseMemoryOf(arrays[i])) << i;
    }
    for (int i = 0; i < 5000; ++i) {
        arrays.push_back(HandedOut(1));
    }
    for (std::size_t i = 0; i < arrays.size(); ++i) {
        if (arrays[i] != nullptr) {
            EXPECT_EQ(ktwi::IsHandedOutLibraryArray(arrays[i]),
                      !simkernel::IsKernelBlock(arrays[i]))
                << i;
            ASSERT_TRUE(Ps_MiAttributes::ReleaseMemoryOf(arrays[i])) << i;
        }
    }
    ExpectKernelBalanced();
}

// Three arrays are handed out together or not at all: when the record cannot
// grow, std::bad_alloc leaves the outputs untouched and the arrays with
// their owners, which free them.
TEST_F(ReturnedMemoryTest, ArraysAreHandedOutTogetherOrNotAtAll) {
    std::vector<int*> held;  // fills the record, so that the next hand-out must grow it
    int* a = nullptr;
    double* b = nullptr;
    PMIZoneModifierType* c = nullptr;
    bool threw = false;
    for (int i = 0; i < 100000 && !threw; ++i) {
        ktwi::LibraryArray<int> ints(2);
        ktwi::LibraryArray<double> reals(2);
        ktwi::LibraryArray<PMIZoneModifierType> types(2);
        const std::ptrdiff_t live = library_allocation::LiveBlocks();
        library_allocation::FailNth(0);
        try {
            ktwi::HandOut(ints, a, reals, b, types, c);
        } catch (const std::bad_alloc&) {
            threw = true;
            EXPECT_TRUE(a == nullptr && b == nullptr && c == nullptr);
            EXPECT_FALSE(ktwi::IsHandedOutLibraryArray(ints.Get()));
            EXPECT_EQ(library_allocation::LiveBlocks(), live);
        }
        library_allocation::Disarm();
        if (a != nullptr) {
            held.push_back(a);
        }
        Ps_MiAttributes::ReleaseMemoryOf(b);
        Ps_MiAttributes::ReleaseMemoryOf(c);
        a = nullptr;
    }
    EXPECT_TRUE(threw) << "the record never grew";
    for (int*& array : held) {
        EXPECT_TRUE(Ps_MiAttributes::ReleaseMemoryOf(array));
    }
}

}  // namespace
