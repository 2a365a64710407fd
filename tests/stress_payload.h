// The data each save of the stress runs writes, and the check that what a
// reader found is one save's data whole: a first line naming the writer, the
// save, the length and a checksum of what follows, then that many bytes.
#ifndef KTWI_TESTS_STRESS_PAYLOAD_H
#define KTWI_TESTS_STRESS_PAYLOAD_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace stress {

inline std::uint64_t Mix(std::uint64_t x) {
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

inline std::uint64_t Checksum(const char* bytes, std::size_t count) {
    std::uint64_t sum = 0xCBF29CE484222325ull;  // FNV-1a
    for (std::size_t i = 0; i < count; ++i) {
        sum = (sum ^ static_cast<unsigned char>(bytes[i])) * 0x100000001B3ull;
    }
    return sum;
}

// The length of save `save` of writer `writer`: 1 to maxBytes.
inline std::size_t PayloadLength(int writer, int save, std::size_t maxBytes) {
    const std::uint64_t x = Mix((static_cast<std::uint64_t>(writer) << 32) ^
                                static_cast<std::uint64_t>(save) ^ 0x5DEECE66Dull);
    return 1 + static_cast<std::size_t>(x % maxBytes);
}

inline std::string Payload(int writer, int save, std::size_t maxBytes) {
    const std::size_t length = PayloadLength(writer, save, maxBytes);
    std::string data(length, '\0');
    std::uint64_t x =
        Mix(static_cast<std::uint64_t>(writer) * 1000003u + static_cast<std::uint64_t>(save));
    for (std::size_t i = 0; i < length; ++i) {
        if (i % 8 == 0) {
            x = Mix(x + i);
        }
        data[i] = static_cast<char>(x >> (8 * (i % 8)));
    }
    char line[96];
    std::snprintf(line, sizeof line, "KTWI-STRESS %d %d %zu %016llx\n", writer, save, length,
                  static_cast<unsigned long long>(Checksum(data.data(), data.size())));
    return line + data;
}

// Whether `data` is one save's data, whole.
inline bool WholePayload(const std::string& data) {
    const std::size_t end = data.find('\n');
    int writer = 0;
    int save = 0;
    std::size_t length = 0;
    unsigned long long sum = 0;
    if (end == std::string::npos || std::sscanf(data.c_str(), "KTWI-STRESS %d %d %zu %llx", &writer,
                                                &save, &length, &sum) != 4) {
        return false;
    }
    return data.size() - end - 1 == length && Checksum(data.data() + end + 1, length) == sum;
}

}  // namespace stress

#endif  // KTWI_TESTS_STRESS_PAYLOAD_H
