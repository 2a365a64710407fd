// Hints to the compiler on the hot paths: which outcome of a test is the
// common one, and which functions stay out of line so that the calls that
// take the common path stay short. Without GCC or clang they are nothing.
#ifndef KTWI_PLATFORM_COMPILER_HINTS_H
#define KTWI_PLATFORM_COMPILER_HINTS_H

#if defined(__GNUC__)
#define KTWI_OUT_OF_LINE __attribute__((noinline))
#define KTWI_UNLIKELY(condition) __builtin_expect(!!(condition), 0)
#define KTWI_LIKELY(condition) __builtin_expect(!!(condition), 1)
#else
#define KTWI_OUT_OF_LINE
#define KTWI_UNLIKELY(condition) (condition)
#define KTWI_LIKELY(condition) (condition)
#endif

#endif  // KTWI_PLATFORM_COMPILER_HINTS_H
