#include "kernel_test.h"

#include "attributes/session_hooks.h"

void KernelTest::SetUp() {
    simkernel::Reset();
    // Empties the group caches too, so no entry from an earlier test survives.
    ktwi::OnKernelSessionEnd();
}

void KernelTest::TearDown() {
    ExpectKernelBalanced();
}

void KernelTest::ExpectKernelBalanced(std::size_t heldByTest) {
    EXPECT_EQ(simkernel::LiveBlockCount(), heldByTest) << "kernel memory left outstanding";
    EXPECT_EQ(simkernel::ForeignFreeCount(), 0u)
        << "PK_MEMORY_free of memory the kernel did not allocate";
}

std::u16string Text(const PsWideChar* s) {
    std::u16string out;
    for (; s != nullptr && *s != 0; ++s) {
        out.push_back(static_cast<char16_t>(*s));
    }
    return out;
}

std::u16string Text(const PK_UCHAR_t* s) {
    std::u16string out;
    for (; s != nullptr && *s != 0; ++s) {
        out.push_back(static_cast<char16_t>(*s));
    }
    return out;
}
