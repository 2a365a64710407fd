/*
 * Gives the fuzz targets what they share: a check that aborts the process when a property fails, a
 * scratch directory, environment changes and a count of the service heap's live blocks.
 * CountServiceHeap puts counting functions in place of the platform's heap calls, and
 * LiveServiceBlocks reads the count they keep, which is not reset between inputs. The scratch
 * directory is made once per process, emptied for each ScratchDirectory object and removed at
 * exit.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>

#include "platform/os_calls.h"

namespace fuzz {
namespace {

long live = 0;

void* CountedAlloc(std::size_t size) {
    void* block = std::malloc(size);
    if (block != nullptr) {
        ++live;
    }
    return block;
}

void CountedFree(void* block) {
    if (block != nullptr) {
        --live;
        std::free(block);
    }
}

std::filesystem::path& Scratch() {
    static std::filesystem::path scratch;
    return scratch;
}

void RemoveScratch() {
    std::error_code ignored;
    // Leaves the directory first, since Windows does not remove a process's current directory.
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
    std::filesystem::remove_all(Scratch(), ignored);
}

}  // namespace

void Check(bool holds, const std::string& what) {
    if (!holds) {
        std::fprintf(stderr, "property violated: %s\n", what.c_str());
        std::abort();
    }
}

ScratchDirectory::ScratchDirectory() : previous_(std::filesystem::current_path().string()) {
    if (Scratch().empty()) {
        std::random_device seed;
        std::mt19937_64 random(seed());
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100 && Scratch().empty(); ++attempt) {
            const std::filesystem::path candidate =
                base / ("ktwi_fuzz_" + std::to_string(random() % 1000000000));
            std::error_code error;
            // Gives false when the name exists already, so another process's directory is not
            // taken over; the loop then tries a new name.
            if (std::filesystem::create_directory(candidate, error)) {
                Scratch() = candidate;
            }
        }
        Check(!Scratch().empty(), "a scratch directory can be made");
        std::atexit(&RemoveScratch);
    }
    std::filesystem::current_path(Scratch());
    for (const auto& entry : std::filesystem::directory_iterator(Scratch())) {
        std::filesystem::remove_all(entry.path());
    }
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

void SetEnv(const char* name, const char* value) {
#if defined(_WIN32)
    _putenv_s(name, value != nullptr ? value : "");  // "" removes it
#else
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
#endif
}

// Call it before the service allocates: a block that only one of the two functions sees would
// leave the count off zero.
void CountServiceHeap() {
    ktwi::platform::SetOsCall(&ktwi::platform::OsCalls::heapAlloc, &CountedAlloc);
    ktwi::platform::SetOsCall(&ktwi::platform::OsCalls::heapFree, &CountedFree);
}

long LiveServiceBlocks() {
    return live;
}

}  // namespace fuzz
