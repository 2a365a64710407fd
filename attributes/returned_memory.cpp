#include "attributes/returned_memory.h"

#include <cstdint>
#include <vector>

namespace ktwi {
namespace {

// An open-addressing set of addresses (linear probing, at most half full),
// so that recording and releasing cost the same however many arrays a caller
// holds. Slot values: 0 empty, 1 a removed entry, anything else an address
// (arrays are aligned, so no address is 1).
class AddressSet {
  public:
    void Reserve(std::size_t more) {
        if ((used_ + more) * 2 <= slots_.size()) {
            return;
        }
        // Rebuilt at most a quarter full, without the removed entries.
        std::size_t size = 64;
        while ((live_ + more) * 4 > size) {
            size *= 2;
        }
        std::vector<std::uintptr_t> grown(size, kEmpty);  // may throw; nothing changed then
        for (std::uintptr_t address : slots_) {
            if (address > kRemoved) {
                grown[FreeSlot(grown, address)] = address;
            }
        }
        slots_.swap(grown);
        used_ = live_;
    }

    void Insert(const void* pointer) noexcept {
        const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(pointer);
        slots_[FreeSlot(slots_, address)] = address;
        ++live_;
        ++used_;
    }

    bool Contains(const void* pointer) const noexcept { return Find(pointer) != kNone; }

    bool Erase(const void* pointer) noexcept {
        const std::size_t slot = Find(pointer);
        if (slot == kNone) {
            return false;
        }
        slots_[slot] = kRemoved;
        --live_;
        return true;
    }

  private:
    static constexpr std::uintptr_t kEmpty = 0;
    static constexpr std::uintptr_t kRemoved = 1;
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    static std::size_t Start(std::uintptr_t address, std::size_t size) {
        const std::uint64_t mixed =
            static_cast<std::uint64_t>(address >> 4) * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(mixed >> 32) & (size - 1);
    }

    static std::size_t FreeSlot(const std::vector<std::uintptr_t>& slots, std::uintptr_t address) {
        std::size_t slot = Start(address, slots.size());
        while (slots[slot] != kEmpty) {
            slot = (slot + 1) & (slots.size() - 1);
        }
        return slot;
    }

    std::size_t Find(const void* pointer) const noexcept {
        if (slots_.empty() || pointer == nullptr) {
            return kNone;
        }
        const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(pointer);
        for (std::size_t slot = Start(address, slots_.size());;
             slot = (slot + 1) & (slots_.size() - 1)) {
            if (slots_[slot] == address) {
                return slot;
            }
            if (slots_[slot] == kEmpty) {
                return kNone;
            }
        }
    }

    std::vector<std::uintptr_t> slots_;
    std::size_t live_ = 0;  // addresses held
    std::size_t used_ = 0;  // addresses held and removed entries
};

AddressSet& HandedOut() {
    static AddressSet set;
    return set;
}

}  // namespace

void ReserveHandedOut(std::size_t count) {
    HandedOut().Reserve(count);
}

void RecordHandedOut(const void* array) noexcept {
    HandedOut().Insert(array);
}

bool IsHandedOutLibraryArray(const void* array) noexcept {
    return HandedOut().Contains(array);
}

bool ReleaseReturned(void* memory) noexcept {
    if (memory == nullptr) {
        return true;
    }
    if (HandedOut().Erase(memory)) {
        ::operator delete(memory);
        return true;
    }
    return PK_MEMORY_free(memory) == 0;
}

}  // namespace ktwi
