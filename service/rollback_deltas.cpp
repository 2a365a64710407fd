// Rollback deltas in memory: numbered byte streams the kernel writes once,
// reads back any number of times and deletes.
#include "service/rollback_deltas.h"

#include <cstring>

#include "exports/ps_service.h"
#include "platform/compiler_hints.h"
#include "platform/os_calls.h"
#include "service/status_codes.h"

namespace ktwi {

DeltaStore gDeltaStore;

namespace {

using platform::gOsCalls;

DeltaStore& Store() {
    return gDeltaStore;
}

// ---- Index of taken slots ----------------------------------------------------
//
// Level 0 has one bit per slot, set while the slot holds a delta; each higher
// level has one bit per word of the level below, set while that word is full.
// Bits past the end of a level are set, so they are never chosen. The lowest
// empty slot is found by walking down from the single word at the top: a few
// steps whatever the number of slots.

constexpr std::uint32_t kWordBits = 64;
constexpr std::uint64_t kFull = ~std::uint64_t{0};
constexpr int kMaxLevels = 6;  // 64^6 words cover every 32-bit slot count

struct IndexShape {
    int levels = 0;
    std::uint32_t words[kMaxLevels] = {};   // words of each level
    std::uint32_t offset[kMaxLevels] = {};  // where each level starts
    std::uint32_t total = 0;                // words of all levels
};

IndexShape ShapeOf(std::uint32_t slotCount) {
    IndexShape shape;
    std::uint32_t units = slotCount;
    do {
        const std::uint32_t words = (units + kWordBits - 1) / kWordBits;
        shape.offset[shape.levels] = shape.total;
        shape.words[shape.levels] = words;
        shape.total += words;
        ++shape.levels;
        units = words;
    } while (units > 1);
    return shape;
}

// Bytes of a slot table with its index.
std::size_t TableBytes(std::uint32_t slotCount) {
    // NOLINTNEXTLINE(bugprone-sizeof-expression): the slots are links
    return static_cast<std::size_t>(slotCount) * sizeof(DeltaRecord*) +
           static_cast<std::size_t>(ShapeOf(slotCount).total) * sizeof(std::uint64_t);
}

// The index follows the slot links in the same block.
std::uint64_t* IndexOf(DeltaRecord** slots, std::uint32_t slotCount) {
    return reinterpret_cast<std::uint64_t*>(slots + slotCount);
}

// Builds the index of a table whose first `takenCount` slots hold deltas and
// whose other slots are empty.
void BuildIndex(std::uint64_t* index, std::uint32_t slotCount, std::uint32_t takenCount) {
    const IndexShape shape = ShapeOf(slotCount);
    std::uint32_t units = slotCount;
    std::uint32_t set = takenCount;  // units of this level whose bit is set
    for (int level = 0; level < shape.levels; ++level) {
        std::uint64_t* words = index + shape.offset[level];
        for (std::uint32_t w = 0; w < shape.words[level]; ++w) {
            std::uint64_t word = 0;
            for (std::uint32_t b = 0; b < kWordBits; ++b) {
                const std::uint32_t unit = w * kWordBits + b;
                if (unit < set || unit >= units) {
                    word |= std::uint64_t{1} << b;
                }
            }
            words[w] = word;
        }
        units = shape.words[level];
        set /= kWordBits;  // words of this level that are full
    }
}

// Position of the lowest clear bit of a word that is not full.
std::uint32_t LowestClearBit(std::uint64_t word) {
    std::uint64_t clear = ~word;
    std::uint32_t bit = 0;
    for (std::uint32_t width = kWordBits / 2; width > 0; width /= 2) {
        const std::uint64_t low = (std::uint64_t{1} << width) - 1;
        if ((clear & low) == 0) {
            bit += width;
            clear >>= width;
        }
    }
    return bit;
}

// Index of the lowest empty slot; false when every slot is taken.
bool LowestEmpty(const DeltaStore& store, std::uint32_t* slot) {
    const IndexShape shape = ShapeOf(store.slotCount);
    std::uint32_t at = 0;
    for (int level = shape.levels - 1; level >= 0; --level) {
        const std::uint64_t word = store.taken[shape.offset[level] + at];
        if (word == kFull) {
            return false;  // only possible at the top
        }
        at = at * kWordBits + LowestClearBit(word);
    }
    *slot = at;
    return true;
}

void MarkTaken(DeltaStore& store, std::uint32_t slot) {
    const IndexShape shape = ShapeOf(store.slotCount);
    std::uint32_t unit = slot;
    for (int level = 0; level < shape.levels; ++level) {
        std::uint64_t& word = store.taken[shape.offset[level] + unit / kWordBits];
        word |= std::uint64_t{1} << (unit % kWordBits);
        if (word != kFull) {
            return;
        }
        unit /= kWordBits;
    }
}

void MarkEmpty(DeltaStore& store, std::uint32_t slot) {
    const IndexShape shape = ShapeOf(store.slotCount);
    std::uint32_t unit = slot;
    for (int level = 0; level < shape.levels; ++level) {
        store.taken[shape.offset[level] + unit / kWordBits] &=
            ~(std::uint64_t{1} << (unit % kWordBits));
        unit /= kWordBits;
    }
}

// ---- Runs --------------------------------------------------------------------

// Index of the size of a run of `blocks` blocks (a power of two).
std::uint32_t SizeIndexOf(std::uint32_t blocks) {
    std::uint32_t size = 0;
    while ((std::uint32_t{1} << size) < blocks) {
        ++size;
    }
    return size;
}

// A run of 1 << size blocks from the heap; null when the heap has no room.
DeltaRun* AllocateRun(std::uint32_t size) {
    const std::uint32_t blocks = std::uint32_t{1} << size;
    auto* run = static_cast<DeltaRun*>(gOsCalls.heapAlloc(DeltaRunAllocation(blocks)));
    if (run == nullptr) {
        return nullptr;
    }
    run->blocks = blocks;
    run->size = size;
    return run;
}

// An empty run of 1 << size blocks, a spare one or a new one from the heap,
// its data placed for `firstByte` (the next byte the writer gives, or null)
// as DeltaRunPlacement says; null when the heap has no room.
DeltaRun* NewRun(std::uint32_t size, const char* firstByte) {
    DeltaStore& store = Store();
    DeltaRun* run = store.spareRuns[size];
    if (run != nullptr) {
        store.spareRuns[size] = run->next;
        store.spareBlocks -= run->blocks;
    } else {
        run = AllocateRun(size);
        if (run == nullptr) {
            return nullptr;
        }
    }
    char* const room = reinterpret_cast<char*>(run + 1);
    const std::uintptr_t span = DeltaRunPlacement(run->blocks);
    const std::uintptr_t apart = span == kDeltaPageSize ? kDeltaPageSize / 2 : 0;
    const std::uintptr_t wanted = (reinterpret_cast<std::uintptr_t>(firstByte) + apart) % span;
    run->start = room + (wanted + span - reinterpret_cast<std::uintptr_t>(room) % span) % span;
    run->fill = 0;
    run->next = nullptr;
    return run;
}

// Releases a delta. With `keepSpares`, each of its runs is kept whole as a
// spare while the spares have room for it, so that later deltas reuse them
// run for run.
void ReleaseDelta(DeltaRecord* delta, bool keepSpares) {
    DeltaStore& store = Store();
    DeltaRun* run = delta->first;
    while (run != nullptr) {
        DeltaRun* next = run->next;
        if (keepSpares && run->blocks <= kMaxSpareDeltaBlocks - store.spareBlocks) {
            run->next = store.spareRuns[run->size];
            store.spareRuns[run->size] = run;
            store.spareBlocks += run->blocks;
        } else {
            gOsCalls.heapFree(run);
        }
        run = next;
    }
    gOsCalls.heapFree(delta);
}

void ReleaseSpareRuns() {
    DeltaStore& store = Store();
    for (DeltaRun*& list : store.spareRuns) {
        while (list != nullptr) {
            DeltaRun* next = list->next;
            gOsCalls.heapFree(list);
            list = next;
        }
    }
    store.spareBlocks = 0;
}

// Makes the delta of a usable key the active one and returns it; null, the
// active delta unchanged, for a key that names none. The active delta's
// transfer is the store's (Active); the transfer of the one active before
// goes back into its record.
DeltaRecord* ActivateDelta(unsigned int key) {
    DeltaStore& store = Store();
    if (KTWI_LIKELY(key == store.activeKey)) {
        // Set only while the store is set up and the slot holds that delta;
        // key 0 meets a null delta.
        return store.activeDelta;
    }
    if (!store.setUp || key == 0 || key > store.slotCount) {
        return nullptr;
    }
    DeltaRecord* delta = store.slots[key - 1];
    if (delta != nullptr) {
        if (store.activeDelta != nullptr) {
            store.activeDelta->transfer = store.active;
        }
        store.active = delta->transfer;
        store.activeKey = key;
        store.activeDelta = delta;
    }
    return delta;
}

// The transfer of the active delta.
DeltaTransfer& Active() {
    return Store().active;
}

// Forgets the active delta, which goes: ActivateDelta has just made the
// deleted delta the active one, and the tear-down releases every delta.
void ForgetActiveDelta() {
    DeltaStore& store = Store();
    store.activeKey = 0;
    store.activeDelta = nullptr;
}

// A slot table of `slotCount` slots whose first `takenCount` links are taken
// from `from` (the others empty), with its index; null when it cannot be
// allocated.
DeltaRecord** NewTable(std::uint32_t slotCount, DeltaRecord* const* from,
                       std::uint32_t takenCount) {
    auto* slots = static_cast<DeltaRecord**>(gOsCalls.heapAlloc(TableBytes(slotCount)));
    if (slots == nullptr) {
        return nullptr;
    }
    for (std::uint32_t i = 0; i < slotCount; ++i) {
        slots[i] = i < takenCount ? from[i] : nullptr;
    }
    BuildIndex(IndexOf(slots, slotCount), slotCount, takenCount);
    return slots;
}

// Index of the lowest empty slot, growing the table when every slot is
// taken; false when it cannot grow.
bool TakeSlot(std::uint32_t* index) {
    DeltaStore& store = Store();
    if (LowestEmpty(store, index)) {
        return true;
    }
    if (store.slotCount > UINT32_MAX / 2) {
        return false;  // 2^31 deltas: memory runs out long before, but the count must not wrap
    }
    const std::uint32_t grown = store.slotCount * 2;
    DeltaRecord** slots = NewTable(grown, store.slots, store.slotCount);
    if (slots == nullptr) {
        return false;
    }
    gOsCalls.heapFree(store.slots);
    *index = store.slotCount;
    store.slots = slots;
    store.slotCount = grown;
    store.taken = IndexOf(slots, grown);
    return true;
}

bool SetUp() {
    DeltaStore& store = Store();
    DeltaRecord** slots = NewTable(kInitialDeltaSlots, nullptr, 0);
    if (slots == nullptr) {
        return false;
    }
    store.slots = slots;
    store.slotCount = kInitialDeltaSlots;
    store.taken = IndexOf(slots, kInitialDeltaSlots);
    store.setUp = true;
    return true;
}

void TearDown() {
    DeltaStore& store = Store();
    for (std::uint32_t i = 0; i < store.slotCount; ++i) {
        if (store.slots[i] != nullptr) {
            ReleaseDelta(store.slots[i], false);
        }
    }
    ReleaseSpareRuns();
    gOsCalls.heapFree(store.slots);
    store.slots = nullptr;
    store.taken = nullptr;
    store.setUp = false;
    ForgetActiveDelta();
}

// Makes the run current for the active delta, at its first byte, with
// `end` bytes of it usable.
void Enter(DeltaRecord* delta, DeltaRun* run, std::size_t end) {
    delta->current = run;
    Active().cursor = run->data();
    Active().limit = run->data() + end;
}

// Appends a run to the active delta, being written, for the next
// `remaining` bytes of a write from `firstByte`, and makes it current. The
// run holds as many blocks as the runs before it (rounded down to a power of
// two; one for the first), or as the write's bytes need (rounded up) when
// that is more, up to the largest run. So the room left over in it is less
// than the bytes before it or than those of the write (or one block), and a
// large write into a new delta is one copy.
bool AppendRun(DeltaRecord* delta, const char* firstByte, std::uint32_t remaining) {
    const std::uint32_t needed = remaining / kDeltaBlockSize + (remaining % kDeltaBlockSize != 0);
    std::uint32_t size = SizeIndexOf(needed);  // rounded up
    std::uint32_t before = 0;                  // rounded down
    while (before + 1 < kDeltaRunSizes && (std::uint32_t{2} << before) <= delta->blocks) {
        ++before;
    }
    if (before > size) {
        size = before;
    }
    if (size >= kDeltaRunSizes) {
        size = kDeltaRunSizes - 1;
    }
    DeltaRun* run = NewRun(size, firstByte);
    if (run == nullptr) {
        return false;
    }
    if (delta->current == nullptr) {
        delta->first = run;
    } else {
        delta->current->fill = delta->current->capacity();  // left full
        delta->current->next = run;
    }
    delta->blocks += run->blocks;
    Enter(delta, run, run->capacity());
    return true;
}

// The general write into the active delta: the first run, then as many
// runs as the bytes need. Bytes copied before a run cannot be allocated
// stay. Out of line, as is the general read, so that the calls the current
// run serves stay short.
KTWI_OUT_OF_LINE int WriteRuns(DeltaRecord* delta, std::uint32_t count, const char* bytes) {
    DeltaTransfer& t = Active();
    if (delta->first == nullptr && !AppendRun(delta, bytes, count)) {
        return kDeltaNoMemory;
    }
    std::uint32_t done = 0;
    while (done < count) {
        if (t.cursor == t.limit && !AppendRun(delta, bytes + done, count - done)) {
            return kDeltaNoMemory;
        }
        std::size_t n = static_cast<std::size_t>(t.limit - t.cursor);
        if (n > count - done) {
            n = count - done;
        }
        std::memcpy(t.cursor, bytes + done, n);
        t.cursor += n;
        done += static_cast<std::uint32_t>(n);
    }
    return kDeltaOk;
}

// The general read from the active delta, across runs. Bytes copied
// before the end of the delta is met stay in the buffer.
KTWI_OUT_OF_LINE int ReadRuns(DeltaRecord* delta, std::uint32_t count, char* buffer) {
    DeltaTransfer& t = Active();
    std::uint32_t done = 0;
    while (done < count) {
        if (t.cursor == t.limit) {
            // Only the bytes written count; every run but the last is full.
            DeltaRun* next = delta->current != nullptr ? delta->current->next : nullptr;
            if (next == nullptr) {
                return kDeltaPastEnd;
            }
            Enter(delta, next, next->fill);
            continue;
        }
        std::size_t n = static_cast<std::size_t>(t.limit - t.cursor);
        if (n > count - done) {
            n = count - done;
        }
        if (buffer != nullptr) {
            std::memcpy(buffer + done, t.cursor, n);
        }
        t.cursor += n;
        done += static_cast<std::uint32_t>(n);
    }
    return kDeltaOk;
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
    delta->transfer = DeltaTransfer{DeltaState::kWriting, nullptr, nullptr};
    delta->mark = mark;
    delta->current = nullptr;
    delta->first = nullptr;
    delta->blocks = 0;
    Store().slots[index] = delta;
    MarkTaken(Store(), index);
    *key = index + 1;
    return kDeltaOk;
}

int FRU_delta_write(unsigned int key, unsigned int count, const char* bytes) {
    DeltaRecord* delta = ActivateDelta(key);
    DeltaTransfer& t = Active();
    if (KTWI_UNLIKELY(delta == nullptr || t.state != DeltaState::kWriting ||
                      (count > 0 && bytes == nullptr))) {
        return kDeltaBadKey;
    }
    // Most writes fit in the room of the current run: one copy. (A delta
    // with no run yet has no room, and even a write of nothing gives it its
    // first run.)
    char* const cursor = t.cursor;
    if (KTWI_LIKELY(count <= static_cast<std::size_t>(t.limit - cursor) && cursor != nullptr)) {
        t.cursor = cursor + count;
        if (KTWI_LIKELY(count > 0)) {
            std::memcpy(cursor, bytes, count);
        }
        return kDeltaOk;
    }
    return WriteRuns(delta, count, bytes);
}

int FRU_delta_close(unsigned int key) {
    DeltaRecord* delta = ActivateDelta(key);
    DeltaTransfer& t = Active();
    if (delta == nullptr || t.state == DeltaState::kClosed) {
        return kDeltaBadKey;
    }
    if (t.state == DeltaState::kWriting && delta->current != nullptr) {
        // The run being filled keeps what was written into it; the delta is
        // never written again.
        delta->current->fill = static_cast<std::uint64_t>(t.cursor - delta->current->data());
    }
    t.state = DeltaState::kClosed;
    return kDeltaOk;
}

int FRU_delta_open_for_read(unsigned int key) {
    DeltaRecord* delta = ActivateDelta(key);
    DeltaTransfer& t = Active();
    if (delta == nullptr || t.state != DeltaState::kClosed) {
        return kDeltaBadKey;
    }
    if (delta->first != nullptr) {
        Enter(delta, delta->first, delta->first->fill);
    } else {
        delta->current = nullptr;
        t.cursor = t.limit = nullptr;  // no bytes
    }
    t.state = DeltaState::kReading;
    return kDeltaOk;
}

int FRU_delta_read(unsigned int key, unsigned int count, char* buffer) {
    DeltaRecord* delta = ActivateDelta(key);
    DeltaTransfer& t = Active();
    if (KTWI_UNLIKELY(delta == nullptr || t.state != DeltaState::kReading)) {
        return kDeltaBadKey;
    }
    // Most reads are served by the current run: one copy.
    char* const cursor = t.cursor;
    if (KTWI_LIKELY(count <= static_cast<std::size_t>(t.limit - cursor))) {
        t.cursor = cursor + count;
        if (KTWI_LIKELY(buffer != nullptr && count > 0)) {
            std::memcpy(buffer, cursor, count);
        }
        return kDeltaOk;
    }
    return ReadRuns(delta, count, buffer);
}

int FRU_delta_delete(unsigned int key) {
    DeltaRecord* delta = ActivateDelta(key);
    if (delta == nullptr || Active().state != DeltaState::kClosed) {
        return kDeltaBadKey;
    }
    ReleaseDelta(delta, true);
    Store().slots[key - 1] = nullptr;
    ForgetActiveDelta();
    MarkEmpty(Store(), key - 1);
    return kDeltaOk;
}
