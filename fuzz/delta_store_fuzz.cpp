// The rollback delta store driven by arbitrary sequences of its seven
// functions, checked call by call against a model: a map of byte vectors,
// each with its state. Every status, every key handed out and every byte
// read must agree with the model; the store's heap is balanced at the end.
// Sequences are long enough for more than 4,096 deltas at once, so that the
// slot table grows through every level of its index of taken slots.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "exports/ps_service.h"
#include "fuzz_support.h"

namespace {

using fuzz::Check;

// A delta begins in kWriting. Closing takes it from kWriting or kReading to kClosed, and only from
// kClosed can it be opened for reading or deleted. Nothing leads back to kWriting, so its bytes
// are final after the first close.
enum class State { kWriting, kClosed, kReading };

struct Delta {
    std::vector<char> bytes;
    State state = State::kWriting;
    std::size_t position = 0;  // while reading
};

struct Model {
    bool setUp = false;
    unsigned slotCount = 0;
    std::map<unsigned, Delta> deltas;  // by key
    std::vector<unsigned> keys;        // the same keys, in order, to pick from
    std::size_t bytes = 0;             // in all deltas

    Delta* Usable(unsigned key) {
        if (!setUp || key == 0 || key > slotCount) {
            return nullptr;
        }
        auto it = deltas.find(key);
        return it == deltas.end() ? nullptr : &it->second;
    }
    // The lowest key no delta has (the first gap in the ordered keys), in a
    // table twice as large when every slot is taken.
    unsigned NextKey() {
        // Keys are 1, 2, ... up to the first gap: keys[i] == i + 1 before it.
        std::size_t low = 0;
        std::size_t high = keys.size();
        while (low < high) {
            const std::size_t mid = (low + high) / 2;
            if (keys[mid] == mid + 1) {
                low = mid + 1;
            } else {
                high = mid;
            }
        }
        const auto key = static_cast<unsigned>(low) + 1;
        if (key > slotCount) {
            slotCount *= 2;
        }
        return key;
    }
    void Add(unsigned key) {
        deltas[key] = Delta{};
        keys.insert(std::lower_bound(keys.begin(), keys.end(), key), key);
    }
    void Remove(unsigned key) {
        bytes -= deltas[key].bytes.size();
        deltas.erase(key);
        keys.erase(std::lower_bound(keys.begin(), keys.end(), key));
    }
};

// Bytes 0, 1, ... 255, 0, 1, ... for the longest write from any offset below
// 256.
const char* Pattern() {
    static const std::vector<char> pattern = [] {
        std::vector<char> bytes(65535 * 5 + 256);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>(i);
        }
        return bytes;
    }();
    return pattern.data();
}

void Expect(int status, int expected, const char* call) {
    Check(status == expected, std::string(call) + ": status " + std::to_string(status) +
                                  ", expected " + std::to_string(expected));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    fuzz::CountServiceHeap();
    int status = -1;
    FSTART(&status);
    Model model;
    model.setUp = true;
    model.slotCount = 10;

    std::vector<char> buffer;
    for (int step = 0; step < 20000 && !in.Empty(); ++step) {
        const std::uint8_t op = in.Byte();
        // A key: any (high bit of the operation), or one the model knows.
        const std::uint8_t pick = in.Byte();
        unsigned key = pick % 46;
        if ((op & 0x80) == 0 && !model.keys.empty()) {
            key = model.keys[pick % model.keys.size()];
        }
        switch (op % 8) {
            case 0: {
                unsigned given = 77777;
                const int result = FRU_delta_open_for_write(in.Between(-5, 5), &given);
                if (!model.setUp) {
                    Expect(result, 901, "open for write");
                    Check(given == 77777, "open for write: key untouched without a store");
                    break;
                }
                Expect(result, 0, "open for write");
                const unsigned expected = model.NextKey();
                Check(given == expected, "open for write: key " + std::to_string(given) +
                                             ", expected " + std::to_string(expected));
                model.Add(given);
                break;
            }
            case 1:
            case 7: {
                // Most writes are small; a few large ones reach the largest
                // runs (256 KiB) of the store, while the deltas hold less
                // than 4 MiB in all.
                const bool large = op % 8 == 7 && model.bytes < (4 << 20);
                const auto count =
                    static_cast<unsigned>(large ? in.Between(0, 65535) * 5 : in.Between(0, 3000));
                // Bytes step * 31 + i, from the pattern.
                const char* bytes = Pattern() + (step * 31) % 256;
                Delta* d = model.Usable(key);
                const bool ok = d != nullptr && d->state == State::kWriting;
                Expect(FRU_delta_write(key, count, bytes), ok ? 0 : 565, "write");
                if (ok) {
                    d->bytes.insert(d->bytes.end(), bytes, bytes + count);
                    model.bytes += count;
                }
                break;
            }
            case 2: {
                Delta* d = model.Usable(key);
                const bool ok = d != nullptr && d->state != State::kClosed;
                Expect(FRU_delta_close(key), ok ? 0 : 565, "close");
                if (ok) {
                    d->state = State::kClosed;
                }
                break;
            }
            case 3: {
                Delta* d = model.Usable(key);
                const bool ok = d != nullptr && d->state == State::kClosed;
                Expect(FRU_delta_open_for_read(key), ok ? 0 : 565, "open for read");
                if (ok) {
                    d->state = State::kReading;
                    d->position = 0;
                }
                break;
            }
            case 4: {
                const auto count = static_cast<unsigned>(in.Between(0, 3000));
                const bool null = in.Between(0, 7) == 0;
                buffer.assign(count + 1, '\x5A');
                const int result = FRU_delta_read(key, count, null ? nullptr : buffer.data());
                Delta* d = model.Usable(key);
                if (d == nullptr || d->state != State::kReading) {
                    Expect(result, 565, "read");
                    break;
                }
                const std::size_t available = d->bytes.size() - d->position;
                const std::size_t n = std::min<std::size_t>(available, count);
                Expect(result, count <= available ? 0 : 1082, "read");
                if (!null) {
                    Check(
                        n == 0 || std::memcmp(buffer.data(), d->bytes.data() + d->position, n) == 0,
                        "read: the bytes");
                    Check(buffer[count] == '\x5A', "read: beyond the count");
                }
                d->position += n;
                break;
            }
            case 5: {
                Delta* d = model.Usable(key);
                const bool ok = d != nullptr && d->state == State::kClosed;
                Expect(FRU_delta_delete(key), ok ? 0 : 565, "delete");
                if (ok) {
                    model.Remove(key);
                }
                break;
            }
            case 6: {
                const int action = in.Between(0, 3);
                const int result = FRU__delta_init(action);
                if (action == 1 && !model.setUp) {
                    Expect(result, 1, "set up");
                    model.setUp = true;
                    model.slotCount = 10;
                } else if (action == 2 && model.setUp) {
                    Expect(result, 1, "tear down");
                    model.setUp = false;
                    model.deltas.clear();
                    model.keys.clear();
                    model.bytes = 0;
                } else {
                    Expect(result, 0, "set up or tear down again");
                }
                break;
            }
        }
    }
    FSTOP(&status);
    Check(fuzz::LiveServiceBlocks() == 0, "every record and block is released");
    return 0;
}
