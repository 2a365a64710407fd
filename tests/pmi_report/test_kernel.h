// A modelling kernel made for the report library's test, built as a library
// named pskernel of its own: the PK_* calls of attributes/pk_kernel.h (the
// ones the product library makes, and no others) over a small in-memory
// store, filled from a dump of another kernel's session (kernel_dump.cpp).
// It knows nothing of the simulated kernel. Attribute reads follow the
// kernel's documented rules (an unset field reads as no values; reading an
// element past the values is an error; a string never set reads as null);
// the calls that create groups and bodies are offered but refused, since the
// report never makes them.
#ifndef KTWI_TESTS_PMI_REPORT_TEST_KERNEL_H
#define KTWI_TESTS_PMI_REPORT_TEST_KERNEL_H

#include <cstddef>
#include <string>

#include "ktwi_dll.h"

#if defined(TEST_KERNEL_BUILDING)
#define TEST_KERNEL_API KTWI_DLL_EXPORT
#else
#define TEST_KERNEL_API KTWI_DLL_IMPORT
#endif

namespace test_kernel {

// Empties the store and fills it from a dump; false with a message when the
// dump cannot be read.
TEST_KERNEL_API bool Load(const std::string& dumpJson, std::string& error);
// Kernel blocks handed out and not yet released.
TEST_KERNEL_API std::size_t LiveBlocks();
// PK_* calls made since the last Load.
TEST_KERNEL_API std::size_t Calls();

}  // namespace test_kernel

#endif  // KTWI_TESTS_PMI_REPORT_TEST_KERNEL_H
