// What the fuzz targets share: reading operations and values out of the
// fuzzer's bytes, failing loudly when a property does not hold, a scratch
// directory to work in, and a counted heap for the service layer.
#ifndef KTWI_FUZZ_FUZZ_SUPPORT_H
#define KTWI_FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// The fuzzer's bytes, consumed from the front. Once they run out every read
// gives 0, so a target always ends.
class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool Empty() const { return at_ >= size_; }
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() | (Byte() << 8)); }
    bool Bit() { return (Byte() & 1) != 0; }
    // A value in [low, high].
    int Between(int low, int high) {
        const auto span = static_cast<std::uint32_t>(high - low) + 1;
        const std::uint32_t raw = span > 256 ? Word() : Byte();
        return low + static_cast<int>(raw % span);
    }
    // One of the n choices.
    template <typename T, std::size_t N>
    const T& Pick(const T (&choices)[N]) {
        return choices[static_cast<std::size_t>(Between(0, static_cast<int>(N) - 1))];
    }
    // The rest of the bytes.
    std::string Rest() {
        std::string rest(reinterpret_cast<const char*>(data_ + at_), size_ - at_);
        at_ = size_;
        return rest;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The sizes of the pieces a reader that takes its input in pieces is given,
// the first byte choosing one (Input::Pick); the largest reads most inputs
// whole.
inline constexpr std::size_t kReadPieceSizes[] = {1, 2, 3, 5, 64, 4096, 65536};

// Aborts with the message when the property does not hold (the fuzzer, or
// the replay, reports the input).
void Check(bool holds, const std::string& what);

// While it lives, the current directory is a scratch directory, empty at the
// start (made on first use, removed when the process ends); the directory
// before it is restored afterwards.
class ScratchDirectory {
  public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  private:
    std::string previous_;
};

// Sets an environment variable of this process; a null value removes it.
void SetEnv(const char* name, const char* value);

// Routes the service layer's heap through a counter; Live() is the number of
// blocks taken and not given back.
void CountServiceHeap();
long LiveServiceBlocks();

}  // namespace fuzz

#endif  // KTWI_FUZZ_FUZZ_SUPPORT_H
