// The JSON document's key table on keys chosen to collide: an object of N
// keys that all have one std::hash (the table's hash before it was keyed per
// process), against an object of N keys made alike that do not collide,
// parsed in the same run. Target: the colliding keys cost at most 1.5 times the
// ordinary ones (both linear; with the unkeyed hash the colliding object's
// parse grew with the square of N).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "json_document.h"

namespace {

// libstdc++'s std::hash of a string (its _Hash_bytes, MurmurHash64A with a
// fixed seed) for 24-byte keys is h3 = ((((s ^ 24m) ^ K(x0))m ^ K(x1))m ^
// K(x2))m with K(x) = mix(x m) m, all invertible: for any x0, x1 the block
// x2 that reaches a chosen h3 is computed, and kept when its bytes are ASCII.
constexpr std::uint64_t kMul = (std::uint64_t(0xc6a4a793) << 32) + 0x5bd1e995;
constexpr std::uint64_t kSeed = 0xc70f6907;

std::uint64_t Mix(std::uint64_t v) {
    return v ^ (v >> 47);
}

std::uint64_t Inverse(std::uint64_t a) {
    std::uint64_t x = a;
    for (int i = 0; i < 6; ++i) {
        x *= 2 - a * x;
    }
    return x;
}

std::uint64_t Block(std::uint64_t x) {
    return Mix(x * kMul) * kMul;
}

std::uint64_t Unblock(std::uint64_t y) {
    static const std::uint64_t inverse = Inverse(kMul);
    return Mix(y * inverse) * inverse;
}

std::string Bytes(std::uint64_t v) {
    std::string s(8, '\0');
    for (int i = 0; i < 8; ++i) {
        s[static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    }
    return s;
}

std::uint64_t Word(const std::string& s) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
        v = v << 8 | static_cast<unsigned char>(s[static_cast<std::size_t>(i)]);
    }
    return v;
}

// `count` distinct keys of 24 ASCII bytes with one std::hash; or, not
// `colliding`, keys made alike but with a last block of random ASCII bytes.
std::vector<std::string> Keys(std::size_t count, bool colliding) {
    static const std::uint64_t inverse = Inverse(kMul);
    std::mt19937_64 random(7);
    const std::uint64_t target = 0x0123456789abcdefull;
    std::vector<std::string> keys;
    while (keys.size() < count) {
        std::string head;
        for (int i = 0; i < 16; ++i) {
            head += static_cast<char>('a' + random() % 26);
        }
        std::uint64_t h = kSeed ^ (24 * kMul);
        h = (h ^ Block(Word(head.substr(0, 8)))) * kMul;
        h = (h ^ Block(Word(head.substr(8, 8)))) * kMul;
        const std::string last =
            Bytes(colliding ? Unblock((target * inverse) ^ h) : random() & 0x7f7f7f7f7f7f7f7full);
        bool ascii = true;
        for (const char c : last) {
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        }
        if (ascii) {
            keys.push_back(head + last);
        }
    }
    return keys;
}

std::string ObjectOf(const std::vector<std::string>& keys) {
    static const char kHex[] = "0123456789abcdef";
    std::string text = "{";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        text += i == 0 ? "\"" : ",\"";
        for (const char c : keys[i]) {
            const unsigned char u = static_cast<unsigned char>(c);
            if (u < 0x20 || c == '"' || c == '\\') {
                text += "\\u00";
                text += kHex[u >> 4];
                text += kHex[u & 15];
            } else {
                text += c;
            }
        }
        text += "\":0";
    }
    return text + "}";
}

void BM_JsonCollidingKeys(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const std::vector<std::string> colliding = Keys(n, true);
    const std::size_t first = std::hash<std::string_view>()(colliding.front());
    for (const std::string& k : colliding) {
        if (std::hash<std::string_view>()(k) != first) {
            state.SkipWithError("the keys do not all have one std::hash");
            return;
        }
    }
    const std::vector<std::string> ordinary = Keys(n, false);
    const std::string collidingText = ObjectOf(colliding), ordinaryText = ObjectOf(ordinary);
    const auto Parse = [&state, n](const std::string& text) {
        return [&state, &text, n] {
            pmi_tool::JsonDocument document;
            std::string error;
            if (!document.Parse(text, error) || document.root().size() != n) {
                state.SkipWithError(("not parsed: " + error).c_str());
            }
            benchmark::DoNotOptimize(document);
        };
    };
    bench::CompareCalls(state, "JSON keys: " + std::to_string(n) + " colliding / ordinary", 1.5,
                        Parse(ordinaryText), Parse(collidingText), 1);
    state.counters["keys"] = static_cast<double>(n);
}
BENCHMARK(BM_JsonCollidingKeys)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
