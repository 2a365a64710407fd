// Test fixture for everything that talks to the simulated kernel.
//
// Every test starts with an empty kernel session and empty group caches, and
// ends by checking that no kernel memory is left outstanding that the library
// should have released, and that the library freed nothing it did not own.
// Tests that receive kernel memory from an accessor release it themselves
// (PK_MEMORY_free) before they end; ExpectKernelBalanced() checks the balance
// in between.
#ifndef KTWI_TESTS_KERNEL_TEST_H
#define KTWI_TESTS_KERNEL_TEST_H

#include <gtest/gtest.h>

#include <string>

#include "exports/ps_mi_attributes.h"
#include "pk_kernel.h"
#include "simkernel.h"

class KernelTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Kernel blocks live now must all be ones the test itself still holds.
    static void ExpectKernelBalanced(std::size_t heldByTest = 0);
};

// The text of a library string (empty for null), for comparisons.
std::u16string Text(const PsWideChar* s);
// The text of a kernel 16-bit string.
std::u16string Text(const PK_UCHAR_t* s);

#endif  // KTWI_TESTS_KERNEL_TEST_H
