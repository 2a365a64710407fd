// Rollback deltas in memory: numbered byte streams the kernel writes once,
// reads back any number of times and deletes.
#include "service/rollback_deltas.h"

#include <cstring>

#include "exports/ps_service.h"
#include "platform/os_calls.h"
#include "service/status_codes.h"

namespace ktwi {

namespace {

using platform::gOsCalls;

DeltaStore& Store() {
    return gSession.deltas;
}

void ReleaseDelta(DeltaRecord* delta) {
    DeltaBlock* block = delta->first;
    while (block != nullptr) {
        DeltaBlock* next = block->next;
        gOsCalls.heapFree(block);
        block = next;
    }
    gOsCalls.heapFree(delta);
}

// The delta of a usable key, or null.
DeltaRecord* Find(unsigned int key) {
    const DeltaStore& store = Store();
    if (!store.setUp || key == 0 || key > store.slotCount) {
        return nullptr;
    }
    return store.slots[key - 1];
}

DeltaBlock* NewBlock() {
    auto* block = static_cast<DeltaBlock*>(gOsCalls.heapAlloc(sizeof(DeltaBlock)));
    if (block != nullptr) {
        block->fill = 0;
        block->next = nullptr;
    }
    return block;
}

// Index of the lowest empty slot, growing the table when every slot is
// taken; false when it cannot grow.
bool TakeSlot(std::uint32_t* index) {
    DeltaStore& store = Store();
    for (std::uint32_t i = 0; i < store.slotCount; ++i) {
        if (store.slots[i] == nullptr) {
            *index = i;
            return true;
        }
    }
    if (store.slotCount > UINT32_MAX / 2) {
        return false;
    }
    const std::uint32_t grown = store.slotCount * 2;
    auto* slots = static_cast<DeltaRecord**>(gOsCalls.heapAlloc(grown * sizeof(DeltaRecord*)));
    if (slots == nullptr) {
        return false;
    }
    for (std::uint32_t i = 0; i < grown; ++i) {
        slots[i] = i < store.slotCount ? store.slots[i] : nullptr;
    }
    gOsCalls.heapFree(store.slots);
    *index = store.slotCount;
    store.slots = slots;
    store.slotCount = grown;
    return true;
}

bool SetUp() {
    DeltaStore& store = Store();
    auto* slots =
        static_cast<DeltaRecord**>(gOsCalls.heapAlloc(kInitialDeltaSlots * sizeof(DeltaRecord*)));
    if (slots == nullptr) {
        return false;
    }
    for (std::uint32_t i = 0; i < kInitialDeltaSlots; ++i) {
        slots[i] = nullptr;
    }
    store.slots = slots;
    store.slotCount = kInitialDeltaSlots;
    store.setUp = true;
    return true;
}

void TearDown() {
    DeltaStore& store = Store();
    for (std::uint32_t i = 0; i < store.slotCount; ++i) {
        if (store.slots[i] != nullptr) {
            ReleaseDelta(store.slots[i]);
        }
    }
    gOsCalls.heapFree(store.slots);
    store.slots = nullptr;
    store.setUp = false;
}

}  // namespace

}  // namespace ktwi

using namespace ktwi;

int FRU__delta_init(int action) {
    if (action == 1 && !Store().setUp) {
        return SetUp() ? 1 : 0;
    }
    if (action == 2 && Store().setUp) {
        TearDown();
        return 1;
    }
    return 0;
}

int FRU_delta_open_for_write(int mark, unsigned int* key) {
    if (!Store().setUp || key == nullptr) {
        return kDeltaNoMemory;
    }
    *key = 0;
    std::uint32_t index = 0;
    if (!TakeSlot(&index)) {
        return kDeltaNoMemory;
    }
    auto* delta = static_cast<DeltaRecord*>(gOsCalls.heapAlloc(sizeof(DeltaRecord)));
    if (delta == nullptr) {
        return kDeltaNoMemory;
    }
    delta->mark = mark;
    delta->open = 1;
    delta->reading = 0;
    delta->first = nullptr;
    delta->current = nullptr;
    delta->position = 0;
    Store().slots[index] = delta;
    *key = index + 1;
    return kDeltaOk;
}

int FRU_delta_write(unsigned int key, unsigned int count, const char* bytes) {
    DeltaRecord* delta = Find(key);
    if (delta == nullptr || delta->open == 0 || delta->reading != 0 ||
        (bytes == nullptr && count > 0)) {
        return kDeltaBadKey;
    }
    if (delta->first == nullptr) {
        delta->first = delta->current = NewBlock();
        if (delta->first == nullptr) {
            return kDeltaNoMemory;
        }
    }
    std::uint32_t done = 0;
    while (done < count) {
        DeltaBlock* block = delta->current;
        if (block->fill == kDeltaBlockSize) {
            block->next = NewBlock();
            if (block->next == nullptr) {
                return kDeltaNoMemory;
            }
            block = delta->current = block->next;
        }
        std::uint32_t n = kDeltaBlockSize - static_cast<std::uint32_t>(block->fill);
        if (n > count - done) {
            n = count - done;
        }
        std::memcpy(block->data + block->fill, bytes + done, n);
        block->fill += n;
        done += n;
    }
    return kDeltaOk;
}

int FRU_delta_close(unsigned int key) {
    DeltaRecord* delta = Find(key);
    if (delta == nullptr || delta->open == 0) {
        return kDeltaBadKey;
    }
    delta->open = 0;
    return kDeltaOk;
}

int FRU_delta_open_for_read(unsigned int key) {
    DeltaRecord* delta = Find(key);
    if (delta == nullptr || delta->open != 0) {
        return kDeltaBadKey;
    }
    delta->current = delta->first;
    delta->position = 0;
    delta->open = 1;
    delta->reading = 1;
    return kDeltaOk;
}

int FRU_delta_read(unsigned int key, unsigned int count, char* buffer) {
    DeltaRecord* delta = Find(key);
    if (delta == nullptr || delta->open == 0 || delta->reading == 0) {
        return kDeltaBadKey;
    }
    std::uint32_t done = 0;
    while (done < count) {
        DeltaBlock* block = delta->current;
        // Only the bytes written count; every block but the last is full.
        if (block == nullptr || delta->position >= block->fill) {
            if (block == nullptr || block->next == nullptr) {
                return kDeltaPastEnd;
            }
            block = delta->current = block->next;
            delta->position = 0;
            continue;
        }
        std::uint32_t n = static_cast<std::uint32_t>(block->fill) - delta->position;
        if (n > count - done) {
            n = count - done;
        }
        if (buffer != nullptr) {
            std::memcpy(buffer + done, block->data + delta->position, n);
        }
        delta->position += n;
        done += n;
    }
    return kDeltaOk;
}

int FRU_delta_delete(unsigned int key) {
    DeltaRecord* delta = Find(key);
    if (delta == nullptr || delta->open != 0) {
        return kDeltaBadKey;
    }
    ReleaseDelta(delta);
    Store().slots[key - 1] = nullptr;
    return kDeltaOk;
}
