// The custom mutator of the JSON readers' fuzz targets (report_read,
// fixture): besides libFuzzer's own byte mutations, changes that a JSON
// reader's paths need and byte mutations seldom make:
//  - nesting: a piece of the input wrapped in up to 400 arrays or objects
//    ({"a": ... }), deeper than the readers allow;
//  - repetition: a piece repeated up to thousands of times (members of one
//    object, items of one list: huge key counts, keys given twice, long
//    lists);
//  - numbers at the edges of their ranges: 32- and 64-bit integer limits and
//    one past them, the largest and smallest reals and one past them.
// Built into the libFuzzer targets only (the replays run their corpora).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

const char* const kEdgeNumbers[] = {
    "2147483647",
    "2147483648",
    "-2147483648",
    "-2147483649",
    "9223372036854775807",
    "9223372036854775808",
    "-9223372036854775808",
    "-9223372036854775809",
    "18446744073709551615",
    "18446744073709551616",
    "1.7976931348623157e308",
    "1.8e308",
    "4.9e-324",
    "2e-324",
    "-0",
    "-0.0",
    "1e-400",
    "0.1",
};

std::size_t Put(const std::string& text, std::uint8_t* data, std::size_t maxSize) {
    const std::size_t n = text.size() < maxSize ? text.size() : maxSize;
    std::memcpy(data, text.data(), n);
    return n;
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned int seed) {
    std::minstd_rand random(seed);
    const auto Below = [&random](std::size_t n) { return n == 0 ? 0 : random() % n; };
    const unsigned choice = static_cast<unsigned>(Below(8));
    if (choice < 4 || size == 0) {
        return LLVMFuzzerMutate(data, size, maxSize);
    }
    std::string text(reinterpret_cast<const char*>(data), size);
    const std::size_t from = Below(size);
    const std::size_t to = from + Below(size - from + 1);
    if (choice == 4 || choice == 5) {
        // Wrapped n times: in arrays, or in objects of one member.
        const bool objects = choice == 5;
        const std::size_t depth = 1 + Below(400);
        const std::string open = objects ? "{\"a\":" : "[";
        const std::string close = objects ? "}" : "]";
        std::string wrapped;
        for (std::size_t i = 0; i < depth; ++i) {
            wrapped += open;
        }
        wrapped += text.substr(from, to - from);
        for (std::size_t i = 0; i < depth; ++i) {
            wrapped += close;
        }
        text.replace(from, to - from, wrapped);
    } else if (choice == 6) {
        // A piece repeated after itself.
        const std::string piece = text.substr(from, to - from);
        const std::size_t times = piece.empty() ? 0 : 1 + Below(maxSize / piece.size() + 1);
        std::string repeated;
        for (std::size_t i = 0; i < times && repeated.size() + piece.size() <= maxSize; ++i) {
            repeated += piece;
        }
        text.insert(to, repeated);
    } else {
        // A number, or what stands at a place, replaced by a number at an edge.
        std::size_t end = from;
        while (end < text.size() &&
               (std::strchr("0123456789+-.eE", text[end]) != nullptr || end == from)) {
            ++end;
        }
        text.replace(from, end - from,
                     kEdgeNumbers[Below(sizeof kEdgeNumbers / sizeof *kEdgeNumbers)]);
    }
    return Put(text, data, maxSize);
}
