/*
 * Runs the fixture's set-up and tear-down around an empty test body.
 */
#include "kernel_test.h"

TEST_F(KernelTest, EmptySessionIsBalanced) {}
