// The memory that accessors hand out, and the one release that is right for
// all of it.
//
// An accessor hands out either memory of the kernel's (a string or list
// handed over unchanged) or an array the library built. Every array the
// library builds for a caller is recorded, from the moment it is handed out
// until it is released, in a process-wide set; Ps_MiAttributes::
// ReleaseMemoryOf looks a pointer up there: the library's own arrays are
// freed by the library, anything else goes to PK_MEMORY_free. 16-bit strings
// are always the library's copies and are not recorded.
//
// Which memory each accessor hands out is stated once, as a ReturnedMemory
// value: table-driven accessors by their output type, the others next to
// their definitions. docs/accessors.md and the release tests read the same
// values.
#ifndef KTWI_ATTRIBUTES_RETURNED_MEMORY_H
#define KTWI_ATTRIBUTES_RETURNED_MEMORY_H

#include <cstddef>
#include <initializer_list>
#include <new>
#include <type_traits>

#include "exports/ps_export.h"
#include "kernel/pk_kernel.h"

namespace ktwi {

// What an accessor's pointer outputs are.
enum class ReturnedMemory {
    kNone,             // no pointer output
    kLibraryCopy,      // a 16-bit string copied by the library
    kKernel,           // the kernel's string or list, handed over unchanged
    kLibrary,          // arrays the library built
    kKernelForLegacy,  // a legacy record's list: the kernel's; a current record's: the library's
};

// How a caller releases outputs of that kind: ReleaseMemoryOf always, and
// what the older rules still allow.
constexpr const char* ReleaseRuleText(ReturnedMemory memory) {
    switch (memory) {
        case ReturnedMemory::kNone:
            return "";
        case ReturnedMemory::kLibraryCopy:
            return "`ReleaseMemoryOf` (a library copy)";
        case ReturnedMemory::kKernel:
            return "`ReleaseMemoryOf` (the kernel's; `PK_MEMORY_free` is right too)";
        case ReturnedMemory::kLibrary:
            return "`ReleaseMemoryOf` (library arrays)";
        case ReturnedMemory::kKernelForLegacy:
            return "`ReleaseMemoryOf` (a legacy record's list is the kernel's, for which "
                   "`PK_MEMORY_free` is right too; a current record's is the library's)";
    }
    return "";
}

// What a table-driven accessor with a pointer output of type T* hands out:
// a 16-bit string is a library copy; the generic readers hand over the
// kernel's strings and lists unchanged.
template <typename T>
constexpr ReturnedMemory ReturnedMemoryOfReader() {
    return std::is_same_v<T, PsWideChar> ? ReturnedMemory::kLibraryCopy : ReturnedMemory::kKernel;
}

// ---- The set of library arrays handed out -------------------------------------------

// Makes room for `count` more arrays in the set. Throws std::bad_alloc (the
// set unchanged) when the library's memory is exhausted; afterwards that
// many RecordHandedOut calls cannot fail.
void ReserveHandedOut(std::size_t count);
// Records an array as handed out; room must have been reserved.
void RecordHandedOut(const void* array) noexcept;
// Whether the array is one the library handed out and that is not yet
// released.
bool IsHandedOutLibraryArray(const void* array) noexcept;

// Releases what an accessor handed out: a library array is freed by the
// library; anything else goes to PK_MEMORY_free. Null is left alone (true).
// False when the kernel refuses the release (nothing was released).
bool ReleaseReturned(void* memory) noexcept;

// An array the library builds for a caller, owned here until it is handed
// out (freed when it goes out of scope before). Elements start at 0.
template <typename T>
class LibraryArray {
    static_assert(std::is_trivially_copyable_v<T>, "plain elements");

  public:
    // No array for a count of 0 or less.
    explicit LibraryArray(int count)
        : data_(count > 0
                    ? static_cast<T*>(::operator new(sizeof(T) * static_cast<std::size_t>(count)))
                    : nullptr) {
        for (int i = 0; i < count; ++i) {
            new (data_ + i) T();
        }
    }
    LibraryArray(const LibraryArray&) = delete;
    LibraryArray& operator=(const LibraryArray&) = delete;
    ~LibraryArray() { ::operator delete(data_); }

    T& operator[](int i) { return data_[i]; }
    T* Get() const { return data_; }

    // Gives up ownership; the array must be recorded (RecordHandedOut).
    T* Release() noexcept {
        T* out = data_;
        data_ = nullptr;
        return out;
    }

  private:
    T* data_;
};

// Hands library arrays out into the caller's pointers: all are recorded, or,
// when the library's memory runs out, none is and std::bad_alloc leaves with
// the outputs untouched (the arrays freed with their owners).
template <typename T>
void HandOut(LibraryArray<T>& array, T*& output) {
    ReserveHandedOut(1);
    if (array.Get() != nullptr) {
        RecordHandedOut(array.Get());
    }
    output = array.Release();
}

template <typename A, typename B, typename C>
void HandOut(LibraryArray<A>& a, A*& outA, LibraryArray<B>& b, B*& outB, LibraryArray<C>& c,
             C*& outC) {
    ReserveHandedOut(3);
    for (const void* array : {static_cast<const void*>(a.Get()), static_cast<const void*>(b.Get()),
                              static_cast<const void*>(c.Get())}) {
        if (array != nullptr) {
            RecordHandedOut(array);
        }
    }
    outA = a.Release();
    outB = b.Release();
    outC = c.Release();
}

}  // namespace ktwi

#endif  // KTWI_ATTRIBUTES_RETURNED_MEMORY_H
