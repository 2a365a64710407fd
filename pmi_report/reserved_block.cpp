/*
 * Grows a buffer in place over address space reserved up front. Construction reserves the full
 * length and makes the first step usable, Commit extends the usable part from the front, and
 * Release hands the block to the caller. FreeReservedBlock later unmaps it from the data pointer
 * alone, because the length is stored in the header before the data; that stored length must match
 * the mapping.
 */
#include "reserved_block.h"

#include <algorithm>
#include <cstring>
#include <new>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace pmi_report {
namespace {

// The reservation's length, kept in front of the usable bytes.
constexpr std::size_t kHeader = 64;
// Pages are committed in steps of this many bytes.
constexpr std::size_t kStep = 64 * 1024;

std::size_t RoundUp(std::size_t bytes, std::size_t unit) {
    return (bytes + unit - 1) / unit * unit;
}

char* Reserve(std::size_t bytes) {
#if defined(_WIN32)
    return static_cast<char*>(VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS));
#else
    void* base =
        mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return base == MAP_FAILED ? nullptr : static_cast<char*>(base);
#endif
}

bool CommitRange(char* at, std::size_t bytes) {
#if defined(_WIN32)
    return VirtualAlloc(at, bytes, MEM_COMMIT, PAGE_READWRITE) != nullptr;
#else
    return mprotect(at, bytes, PROT_READ | PROT_WRITE) == 0;
#endif
}

void Unmap(char* at, std::size_t bytes) {
#if defined(_WIN32)
    (void)bytes;
    VirtualFree(at, 0, MEM_RELEASE);  // the whole reservation
#else
    munmap(at, bytes);
#endif
}

}  // namespace

// Rounding leaves at least one step to commit, even for 0: a `largest` of 100000 plus the header
// reserves 131072 bytes.
ReservedBlock::ReservedBlock(std::size_t largest)
    : reserved_(RoundUp(kHeader + std::max(largest, std::size_t(1)), kStep)) {
    base_ = Reserve(reserved_);
    if (base_ == nullptr || !CommitRange(base_, kStep)) {
        if (base_ != nullptr) {
            // The destructor does not run when a constructor throws, so the reservation is undone
            // here.
            Unmap(base_, reserved_);
        }
        throw std::bad_alloc();
    }
    committed_ = kStep;
    std::memcpy(base_, &reserved_, sizeof reserved_);
    data_ = base_ + kHeader;
}

ReservedBlock::ReservedBlock(ReservedBlock&& other) noexcept
    : base_(other.base_),
      data_(other.data_),
      reserved_(other.reserved_),
      committed_(other.committed_) {
    other.base_ = other.data_ = nullptr;
}

ReservedBlock::~ReservedBlock() {
    if (base_ != nullptr) {
        Unmap(base_, reserved_);
    }
}

void ReservedBlock::Commit(std::size_t bytes) {
    // The header counts too: 65472 bytes still fit the first step, 65473 need 131072.
    const std::size_t wanted = std::min(RoundUp(kHeader + bytes, kStep), reserved_);
    if (wanted <= committed_) {
        return;
    }
    if (!CommitRange(base_ + committed_, wanted - committed_)) {
        throw std::bad_alloc();
    }
    // Moved only after success, so a failed commit leaves the earlier bytes usable.
    committed_ = wanted;
}

char* ReservedBlock::Release(std::size_t used) {
#if !defined(_WIN32)
    // The address space beyond the pages used goes back at once.
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t kept = RoundUp(kHeader + used, page);
    if (kept < reserved_) {
        munmap(base_ + kept, reserved_ - kept);
        reserved_ = kept;
        // The stored length follows the cut, or FreeReservedBlock would unmap addresses already
        // given back.
        std::memcpy(base_, &reserved_, sizeof reserved_);
    }
#else
    (void)used;
#endif
    char* data = data_;
    // Ownership has passed to the caller; the destructor now does nothing.
    base_ = data_ = nullptr;
    return data;
}

void FreeReservedBlock(char* data) {
    if (data == nullptr) {
        return;
    }
    char* base = data - kHeader;
    std::size_t reserved = 0;
    std::memcpy(&reserved, base, sizeof reserved);
    Unmap(base, reserved);
}

}  // namespace pmi_report
