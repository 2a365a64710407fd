// File transfer through the service functions against the C library's own
// calls with the same chunk sizes: binary blocks against fwrite/fread, text
// lines against fwrite/fgets (with the copy into the caller's buffer that the
// text read hands out), and the header written and skipped against the same
// lines written and read directly. Every floor does what the contract
// requires of a save (a staging file, the target asked whether it is written
// in place, the header handed to the file at the open, the data synced to the
// device, the staging file renamed over the target while still held and the
// directory synced at the close) and of a load (only a regular file is
// opened). The floors use the C library's ordinary, locking calls; rows marked
// "unlocked floor" report the same ratio against its unlocked calls, which the
// library itself uses, without a target.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "exports/ps_service.h"
#include "platform/os_calls.h"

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

// A directory on a disk, for what the device costs: $KTWI_BENCH_DISK_DIR,
// else /var/tmp.
std::string DiskBase() {
    if (const char* chosen = std::getenv("KTWI_BENCH_DISK_DIR")) {
        return chosen;
    }
    return "/var/tmp";
}

// A scratch directory with a kernel session open, for one benchmark.
class Scratch {
  public:
    explicit Scratch(const std::string& base = ScratchBase()) {
        std::string pattern = base + "/ktwi_bench_XXXXXX";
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

// The least a save does under the service layer's contract: the directory is
// looked through for staging files a crash left (and kept open for the sync
// at the end), the data goes to a staging file created exclusively and held
// by a lock, the target is asked whether a writer has it in place, the header
// reaches the file before the open returns, and the close syncs the data to
// the device, renames the staging file over the target while a second
// descriptor still holds it, and syncs the directory.
class Save {
  public:
    Save(const std::string& target, const char* mode, const std::vector<std::string>& header)
        : target_(target), staging_(target + ".staging") {
        const std::string directory = target.substr(0, target.rfind('/') + 1);
        directory_ = opendir(directory.c_str());
        while (readdir(directory_) != nullptr) {
        }
        const int descriptor = open(staging_.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        flock(descriptor, LOCK_EX | LOCK_NB);
        file_ = fdopen(descriptor, mode);
        const int named = open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
        struct flock inPlace = {};
        inPlace.l_type = F_WRLCK;
        inPlace.l_start = static_cast<off_t>(1) << 62;
        inPlace.l_len = 1;
        fcntl(named, F_OFD_GETLK, &inPlace);
        close(named);
        WriteHeaderLines(file_, header);
        std::fflush(file_);
    }
    ~Save() {
        std::fflush(file_);
        fsync(fileno(file_));
        const int held = dup(fileno(file_));
        std::fclose(file_);
        std::rename(staging_.c_str(), target_.c_str());
        close(held);
        fsync(dirfd(directory_));
        closedir(directory_);
    }
    Save(const Save&) = delete;
    Save& operator=(const Save&) = delete;
    std::FILE* file() const { return file_; }

  private:
    std::string target_;
    std::string staging_;
    DIR* directory_;
    std::FILE* file_;
};

// The least a load does: only a regular file is opened.
std::FILE* OpenRegular(const std::string& name, const char* mode) {
    struct stat status;
    if (stat(name.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return nullptr;
    }
    return std::fopen(name.c_str(), mode);
}

// The C library's transfer calls, locking or not.
struct Stdio {
    bool unlocked;
    std::size_t Write(const void* data, std::size_t n, std::FILE* f) const {
        return unlocked ? fwrite_unlocked(data, 1, n, f) : std::fwrite(data, 1, n, f);
    }
    std::size_t Read(void* buffer, std::size_t n, std::FILE* f) const {
        return unlocked ? fread_unlocked(buffer, 1, n, f) : std::fread(buffer, 1, n, f);
    }
    char* Line(char* buffer, int n, std::FILE* f) const {
        return unlocked ? fgets_unlocked(buffer, n, f) : std::fgets(buffer, n, f);
    }
    const char* Suffix() const { return unlocked ? " (unlocked floor)" : ""; }
};

// Binary transfer targets: 0.9 of the floor at 64-byte chunks, 0.95 from
// 1 KiB up; none against the unlocked floor.
double BinaryTarget(int chunk, const Stdio& stdio) {
    return stdio.unlocked ? 0.0 : chunk < 1024 ? 0.9 : 0.95;
}

void BinaryWrite(benchmark::State& state) {
    const auto chunk = static_cast<int>(state.range(0));
    const Stdio stdio{state.range(1) != 0};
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
        state, "files: binary write, chunk " + std::to_string(chunk) + stdio.Suffix(),
        BinaryTarget(chunk, stdio), kFileBytes,
        [&] {
            // The same bytes: the header, then the data.
            const Save save(floor, "wb", header);
            for (std::int64_t at = 0; at < kFileBytes; at += chunk) {
                stdio.Write(data.data() + at, static_cast<std::size_t>(chunk), save.file());
            }
        },
        [&] {
            const int stream = OpenWrite(library, kBinary);
            for (std::int64_t at = 0; at < kFileBytes; at += chunk) {
                Write(stream, data.data() + at, chunk);
            }
            Close(stream);
        });
}
BENCHMARK(BinaryWrite)
    ->Args({64, 0})
    ->Args({1024, 0})
    ->Args({65536, 0})
    ->Args({64, 1})
    ->Unit(benchmark::kMillisecond);

void BinaryRead(benchmark::State& state) {
    const auto chunk = static_cast<int>(state.range(0));
    const Stdio stdio{state.range(1) != 0};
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
        state, "files: binary read, chunk " + std::to_string(chunk) + stdio.Suffix(),
        BinaryTarget(chunk, stdio), kFileBytes,
        [&] {
            // The same bytes, the data after the header, reached the same way.
            std::FILE* f = OpenRegular(name, "rb");
            SkipHeaderLines(f);
            std::int64_t total = 0;
            while (const std::size_t n =
                       stdio.Read(buffer.data(), static_cast<std::size_t>(chunk), f)) {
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
BENCHMARK(BinaryRead)
    ->Args({64, 0})
    ->Args({1024, 0})
    ->Args({65536, 0})
    ->Args({64, 1})
    ->Unit(benchmark::kMillisecond);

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
    const Stdio stdio{state.range(0) != 0};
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
        state, std::string("files: text lines write") + stdio.Suffix(), stdio.unlocked ? 0.0 : 0.9,
        static_cast<std::int64_t>(lines.size()) * 73,
        [&] {
            // Each line of known length, as the kernel hands it over.
            const Save save(floor, "w", header);
            for (const std::string& line : lines) {
                stdio.Write(line.data(), line.size(), save.file());
            }
        },
        [&] {
            const int stream = OpenWrite(library, kText);
            for (const std::string& line : lines) {
                Write(stream, line.data(), static_cast<int>(line.size()));
            }
            Close(stream);
        });
}
BENCHMARK(TextWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void TextRead(benchmark::State& state) {
    const Stdio stdio{state.range(0) != 0};
    const std::vector<std::string> lines = Lines(kFileBytes);
    std::vector<char> line(1025);
    std::vector<char> buffer(1024);
    Scratch scratch;
    if (!scratch.ok()) {
        state.SkipWithError("no scratch directory");
        return;
    }
    const std::string name = scratch.Name("data_txt");
    const int written = OpenWrite(name, kText);
    for (const std::string& l : lines) {
        Write(written, l.data(), static_cast<int>(l.size()));
    }
    Close(written);
    bench::CompareThroughput(
        state, std::string("files: text lines read") + stdio.Suffix(), stdio.unlocked ? 0.0 : 0.9,
        static_cast<std::int64_t>(lines.size()) * 73,
        [&] {
            // fgets, and the line copied into the caller's buffer, which has
            // no room for a terminating zero.
            std::FILE* f = OpenRegular(name, "r");
            SkipHeaderLines(f);
            std::int64_t total = 0;
            while (stdio.Line(line.data(), static_cast<int>(line.size()), f) != nullptr) {
                const std::size_t n = std::strlen(line.data());
                std::memcpy(buffer.data(), line.data(), n);
                total += static_cast<std::int64_t>(n);
            }
            std::fclose(f);
            benchmark::DoNotOptimize(total);
            benchmark::DoNotOptimize(buffer.data());
        },
        [&] {
            const int stream = OpenRead(name, kText);
            benchmark::DoNotOptimize(ReadAll(stream, buffer.data(), 1024));
            Close(stream);
        });
}
BENCHMARK(TextRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int NoSync(std::FILE*) {
    return 0;
}
int NoEntrySync(ktwi::platform::FileHandle, ktwi::platform::FileHandle) {
    return 0;
}

// Writing a header and closing the file, which a keeping close syncs to the
// device, renames over the target and syncs the directory of, against the
// same done directly; and the library with and without the two syncs, whose
// difference is what they cost. On the memory file system and on a disk.
void HeaderWrite(benchmark::State& state) {
    const bool disk = state.range(0) != 0;
    const bool syncCost = state.range(1) != 0;
    Scratch scratch(disk ? DiskBase() : ScratchBase());
    if (!scratch.ok()) {
        state.SkipWithError("no scratch directory");
        return;
    }
    const std::string library = scratch.Name("header_txt");
    const std::string floor = scratch.Name("floor_txt");
    Close(OpenWrite(library, kText));
    const std::vector<std::string> lines = HeaderLines(library);
    const std::string where = disk ? ", disk" : "";
    using ktwi::platform::gOsCalls;
    auto librarySave = [&] { Close(OpenWrite(library, kText)); };
    if (syncCost) {
        // floor_ns: without the syncs to the device; lib_ns: with them.
        bench::CompareCalls(
            state, "files: header write, with/without device flush" + where, 0.0,
            [&] {
                gOsCalls.syncToDevice = &NoSync;
                gOsCalls.syncEntry = &NoEntrySync;
                librarySave();
                gOsCalls.syncToDevice = ktwi::platform::DefaultOsCalls().syncToDevice;
                gOsCalls.syncEntry = ktwi::platform::DefaultOsCalls().syncEntry;
            },
            librarySave, 1);
        return;
    }
    bench::CompareCalls(
        state, "files: header write (open, close)" + where, 0.0,
        [&] { const Save save(floor, "w", lines); }, librarySave, 1);
}
BENCHMARK(HeaderWrite)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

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
            std::FILE* f = OpenRegular(name, "r");
            SkipHeaderLines(f);
            std::fclose(f);
        },
        [&] { Close(OpenRead(name, kText)); }, 1);
}
BENCHMARK(HeaderSkip)->Unit(benchmark::kMicrosecond);

}  // namespace
