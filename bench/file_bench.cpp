// File transfer through the service functions against the C library's own
// calls with the same chunk sizes: binary blocks against fwrite/fread, text
// lines against fputs/fgets, and the header written and skipped against the
// same lines written and read directly.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "exports/ps_service.h"

namespace {

constexpr int kTransmit = 4;
constexpr int kBinary = 1;
constexpr int kText = 2;
constexpr std::int64_t kFileBytes = 4 * 1024 * 1024;
constexpr char kHeaderText[] = "APPL=bench;SCHEMA=SCH_1;";

// Where scratch files go: $KTWI_BENCH_DIR, else a memory file system when
// there is one (so that the figures measure the library, not a disk), else
// /tmp.
std::string ScratchBase() {
    if (const char* chosen = std::getenv("KTWI_BENCH_DIR")) {
        return chosen;
    }
    return access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
}

// A scratch directory with a kernel session open, for one benchmark.
class Scratch {
  public:
    Scratch() {
        std::string pattern = ScratchBase() + "/ktwi_bench_XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) {
            directory_ = pattern;
        }
        int status = 0;
        FSTART(&status);
    }
    ~Scratch() {
        int status = 0;
        FSTOP(&status);
        for (const std::string& name : created_) {
            std::remove(name.c_str());
        }
        rmdir(directory_.c_str());
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    bool ok() const { return !directory_.empty(); }

    // A file name in the directory (lower case, as the writer names it).
    std::string Name(const std::string& leaf) {
        created_.push_back(directory_ + "/" + leaf);
        return created_.back();
    }

  private:
    std::string directory_;
    std::vector<std::string> created_;
};

int OpenWrite(const std::string& key, int format) {
    const int guise = kTransmit;
    const int length = static_cast<int>(key.size());
    const int headerLength = static_cast<int>(sizeof kHeaderText - 1);
    int stream = -1;
    int status = -1;
    FFOPWR(&guise, &format, key.data(), &length, kHeaderText, &headerLength, &stream, &status);
    return status == 0 ? stream : -1;
}

int OpenRead(const std::string& key, int format, int headerFlag = 1) {
    const int guise = kTransmit;
    const int length = static_cast<int>(key.size());
    int stream = -1;
    int status = -1;
    FFOPRD(&guise, &format, key.data(), &length, &headerFlag, &stream, &status);
    return status == 0 ? stream : -1;
}

void Close(int stream) {
    const int guise = kTransmit;
    const int action = 0;
    int status = 0;
    FFCLOS(&guise, &stream, &action, &status);
}

void Write(int stream, const char* data, int length) {
    const int guise = kTransmit;
    int status = 0;
    FFWRIT(&guise, &stream, &length, data, &status);
}

// Reads until the end of the file; returns the bytes read.
std::int64_t ReadAll(int stream, char* buffer, int maxLength) {
    const int guise = kTransmit;
    std::int64_t total = 0;
    for (;;) {
        int count = 0;
        int status = 0;
        FFREAD(&guise, &stream, &maxLength, buffer, &count, &status);
        if (status != 0) {
            return total;
        }
        total += count;
    }
}

// Reads the lines of a header up to and including its last line.
void SkipHeaderLines(std::FILE* f) {
    char line[1057];
    while (std::fgets(line, sizeof line, f) != nullptr &&
           std::strncmp(line, "**END_OF_HEADER", 15) != 0) {
    }
}

std::vector<char> Bytes(std::size_t n) {
    std::vector<char> bytes(n);
    for (std::size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<char>(i * 131 + 7);
    }
    return bytes;
}

// The lines of a header as the library writes it.
std::vector<std::string> HeaderLines(const std::string& name) {
    std::vector<std::string> lines;
    std::FILE* f = std::fopen(name.c_str(), "r");
    char line[1100];
    while (f != nullptr && std::fgets(line, sizeof line, f) != nullptr) {
        lines.emplace_back(line);
    }
    if (f != nullptr) {
        std::fclose(f);
    }
    return lines;
}

// Writes the lines of a header.
void WriteHeaderLines(std::FILE* f, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        std::fputs(line.c_str(), f);
    }
}

void BinaryWrite(benchmark::State& state) {
    const auto chunk = static_cast<int>(state.range(0));
    const std::vector<char> data = Bytes(kFileBytes);
    Scratch scratch;
    if (!scratch.ok()) {
        state.SkipWithError("no scratch directory");
        return;
    }
    const std::string library = scratch.Name("library_bin");
    const std::string floor = scratch.Name("floor_bin");
    Close(OpenWrite(library, kBinary));
    const std::vector<std::string> header = HeaderLines(library);
    bench::CompareThroughput(
        state, "files: binary write, chunk " + std::to_string(chunk), 0.9, kFileBytes,
        [&] {
            // The same bytes: the header, then the data.
            std::FILE* f = std::fopen(floor.c_str(), "wb");
            WriteHeaderLines(f, header);
            for (std::int64_t at = 0; at < kFileBytes; at += chunk) {
                std::fwrite(data.data() + at, 1, static_cast<std::size_t>(chunk), f);
            }
            std::fclose(f);
        },
        [&] {
            const int stream = OpenWrite(library, kBinary);
            for (std::int64_t at = 0; at < kFileBytes; at += chunk) {
                Write(stream, data.data() + at, chunk);
            }
            Close(stream);
        });
}
BENCHMARK(BinaryWrite)->Arg(64)->Arg(1024)->Arg(65536)->Unit(benchmark::kMillisecond);

void BinaryRead(benchmark::State& state) {
    const auto chunk = static_cast<int>(state.range(0));
    const std::vector<char> data = Bytes(kFileBytes);
    std::vector<char> buffer(static_cast<std::size_t>(chunk));
    Scratch scratch;
    if (!scratch.ok()) {
        state.SkipWithError("no scratch directory");
        return;
    }
    const std::string name = scratch.Name("data_bin");
    const int written = OpenWrite(name, kBinary);
    Write(written, data.data(), static_cast<int>(kFileBytes));
    Close(written);
    bench::CompareThroughput(
        state, "files: binary read, chunk " + std::to_string(chunk), 0.9, kFileBytes,
        [&] {
            // The same bytes, the data after the header, reached the same way.
            std::FILE* f = std::fopen(name.c_str(), "rb");
            SkipHeaderLines(f);
            std::int64_t total = 0;
            while (const std::size_t n =
                       std::fread(buffer.data(), 1, static_cast<std::size_t>(chunk), f)) {
                total += static_cast<std::int64_t>(n);
            }
            std::fclose(f);
            benchmark::DoNotOptimize(total);
        },
        [&] {
            const int stream = OpenRead(name, kBinary);
            benchmark::DoNotOptimize(ReadAll(stream, buffer.data(), chunk));
            Close(stream);
        });
}
BENCHMARK(BinaryRead)->Arg(64)->Arg(1024)->Arg(65536)->Unit(benchmark::kMillisecond);

// Lines of 72 characters and a line feed, as a text transmit file holds them.
std::vector<std::string> Lines(std::int64_t bytes) {
    std::vector<std::string> lines;
    for (std::int64_t total = 0; total < bytes; total += 73) {
        std::string line(72, ' ');
        for (std::size_t i = 0; i < line.size(); ++i) {
            line[i] = static_cast<char>('0' + (lines.size() + i) % 43);
        }
        lines.push_back(line + "\n");
    }
    return lines;
}

void TextWrite(benchmark::State& state) {
    const std::vector<std::string> lines = Lines(kFileBytes);
    Scratch scratch;
    if (!scratch.ok()) {
        state.SkipWithError("no scratch directory");
        return;
    }
    const std::string library = scratch.Name("library_txt");
    const std::string floor = scratch.Name("floor_txt");
    Close(OpenWrite(library, kText));
    const std::vector<std::string> header = HeaderLines(library);
    bench::CompareThroughput(
        state, "files: text lines write", 0.8, static_cast<std::int64_t>(lines.size()) * 73,
        [&] {
            std::FILE* f = std::fopen(floor.c_str(), "w");
            WriteHeaderLines(f, header);
            for (const std::string& line : lines) {
                std::fputs(line.c_str(), f);
            }
            std::fclose(f);
        },
        [&] {
            const int stream = OpenWrite(library, kText);
            for (const std::string& line : lines) {
                Write(stream, line.data(), static_cast<int>(line.size()));
            }
            Close(stream);
        });
}
BENCHMARK(TextWrite)->Unit(benchmark::kMillisecond);

void TextRead(benchmark::State& state) {
    const std::vector<std::string> lines = Lines(kFileBytes);
    std::vector<char> buffer(1025);
    Scratch scratch;
    if (!scratch.ok()) {
        state.SkipWithError("no scratch directory");
        return;
    }
    const std::string name = scratch.Name("data_txt");
    const int written = OpenWrite(name, kText);
    for (const std::string& line : lines) {
        Write(written, line.data(), static_cast<int>(line.size()));
    }
    Close(written);
    bench::CompareThroughput(
        state, "files: text lines read", 0.8, static_cast<std::int64_t>(lines.size()) * 73,
        [&] {
            std::FILE* f = std::fopen(name.c_str(), "r");
            SkipHeaderLines(f);
            std::int64_t count = 0;
            while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), f) != nullptr) {
                ++count;
            }
            std::fclose(f);
            benchmark::DoNotOptimize(count);
        },
        [&] {
            const int stream = OpenRead(name, kText);
            benchmark::DoNotOptimize(ReadAll(stream, buffer.data(), 1024));
            Close(stream);
        });
}
BENCHMARK(TextRead)->Unit(benchmark::kMillisecond);

void HeaderWrite(benchmark::State& state) {
    Scratch scratch;
    if (!scratch.ok()) {
        state.SkipWithError("no scratch directory");
        return;
    }
    const std::string library = scratch.Name("header_txt");
    const std::string floor = scratch.Name("floor_txt");
    Close(OpenWrite(library, kText));
    const std::vector<std::string> lines = HeaderLines(library);
    bench::CompareCalls(
        state, "files: header write (open, close)", 0.0,
        [&] {
            std::FILE* f = std::fopen(floor.c_str(), "w");
            WriteHeaderLines(f, lines);
            std::fclose(f);
        },
        [&] { Close(OpenWrite(library, kText)); }, 1);
}
BENCHMARK(HeaderWrite)->Unit(benchmark::kMicrosecond);

void HeaderSkip(benchmark::State& state) {
    Scratch scratch;
    if (!scratch.ok()) {
        state.SkipWithError("no scratch directory");
        return;
    }
    const std::string name = scratch.Name("header_txt");
    const int written = OpenWrite(name, kText);
    Write(written, "data\n", 5);
    Close(written);
    bench::CompareCalls(
        state, "files: header skip (open, close)", 0.0,
        [&] {
            std::FILE* f = std::fopen(name.c_str(), "r");
            SkipHeaderLines(f);
            std::fclose(f);
        },
        [&] { Close(OpenRead(name, kText)); }, 1);
}
BENCHMARK(HeaderSkip)->Unit(benchmark::kMicrosecond);

}  // namespace
