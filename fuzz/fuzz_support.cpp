#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ktwi_fuzz_XXXXXX").string();
        Check(mkdtemp(pattern.data()) != nullptr, "a scratch directory can be made");
        Scratch() = pattern;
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

void CountServiceHeap() {
    ktwi::platform::SetOsCall(&ktwi::platform::OsCalls::heapAlloc, &CountedAlloc);
    ktwi::platform::SetOsCall(&ktwi::platform::OsCalls::heapFree, &CountedFree);
}

long LiveServiceBlocks() {
    return live;
}

}  // namespace fuzz
