#include "allocation_meter.h"

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define KTWI_ALLOCATION_METER 1
#endif

#if defined(KTWI_ALLOCATION_METER)
#include <malloc.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
}

namespace {

bool counting = false;
long long live = 0;  // bytes, from the start of the stretch (may go below 0)
long long peak = 0;

void Count(long long bytes) {
    live += bytes;
    if (live > peak) {
        peak = live;
    }
}

std::size_t Usable(void* block) {
    return block != nullptr ? malloc_usable_size(block) : 0;
}

// Whether glibc gave the block mapped memory of its own (the IS_MMAPPED bit
// of its chunk header): such a block grows by remapping, its pages moved,
// not copied, wherever it ends up.
bool Mapped(void* block) {
    return (reinterpret_cast<const std::size_t*>(block)[-1] & 2) != 0;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
    void* block = __libc_malloc(size);
    if (counting) {
        Count(static_cast<long long>(Usable(block)));
    }
    return block;
}

void* calloc(std::size_t count, std::size_t size) {
    void* block = __libc_calloc(count, size);
    if (counting) {
        Count(static_cast<long long>(Usable(block)));
    }
    return block;
}

void* realloc(void* old, std::size_t size) {
    const std::size_t before = counting ? Usable(old) : 0;
    const bool wasMapped = counting && old != nullptr && Mapped(old);
    void* block = __libc_realloc(old, size);
    if (counting && block != nullptr) {
        const long long after = static_cast<long long>(Usable(block));
        if (block != old && old != nullptr && !(wasMapped && Mapped(block))) {
            Count(after);  // both blocks at once
            live -= static_cast<long long>(before);
        } else {
            Count(after - static_cast<long long>(before));
        }
    }
    return block;
}

void free(void* block) {
    if (counting && block != nullptr) {
        live -= static_cast<long long>(Usable(block));
    }
    __libc_free(block);
}

// Pages committed for writing (the main arena grows by brk, so in this
// single-threaded program these are reservations being committed).
int mprotect(void* at, std::size_t bytes, int protection) {
    const long result = syscall(SYS_mprotect, at, bytes, protection);
    if (result == 0 && counting && (protection & PROT_WRITE) != 0) {
        Count(static_cast<long long>(bytes));
    }
    return static_cast<int>(result);
}

}  // extern "C"
#endif

namespace bench {

bool AllocationMeterAvailable() {
#if defined(KTWI_ALLOCATION_METER)
    return true;
#else
    return false;
#endif
}

void StartAllocationMeter() {
#if defined(KTWI_ALLOCATION_METER)
    live = 0;
    peak = 0;
    counting = true;
#endif
}

std::size_t StopAllocationMeter() {
#if defined(KTWI_ALLOCATION_METER)
    counting = false;
    return static_cast<std::size_t>(peak);
#else
    return 0;
#endif
}

}  // namespace bench
