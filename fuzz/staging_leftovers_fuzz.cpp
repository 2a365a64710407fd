// The names a save finds in its target's directory: files of arbitrary names
// (many of them close to a staging name of the target) are laid out, then the
// target is saved. Exactly the files whose names are staging names of the
// target ("part", ".~ktwi", 16 lower-case hexadecimal digits, 0x7F) are gone
// afterwards, every other file is as it was, and nothing stays allocated.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "exports/ps_service.h"
#include "fuzz_support.h"

namespace {

using fuzz::Check;

const char* const kStarts[] = {"part.~ktwi",
                               "part.~ktw",
                               "Part.~ktwi",
                               "other.~ktwi",
                               ".~ktwi",
                               "part",
                               "part.~ktwi0123456789abcde",
                               ""};

bool IsLeftoverOfPart(const std::string& name) {
    const std::string start = "part.~ktwi";
    if (name.size() != start.size() + 17 || name.compare(0, start.size(), start) != 0 ||
        name.back() != '\x7f') {
        return false;
    }
    for (std::size_t i = start.size(); i + 1 < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const fuzz::ScratchDirectory scratch;
    fuzz::CountServiceHeap();
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        std::filesystem::remove_all(entry.path(), ignored);
    }
    std::set<std::string> laid;
    for (int file = 0; file < 12 && !in.Empty(); ++file) {
        std::string name = in.Pick(kStarts);
        const int extra = in.Between(0, 20);
        for (int i = 0; i < extra; ++i) {
            // Mostly hexadecimal digits and 0x7F, the characters of the suffix.
            const char* const kChars = "0123456789abcdefABCDEFg\x7f.~ -";
            const std::uint8_t b = in.Byte();
            const char c = b < 200 ? kChars[b % 28] : static_cast<char>(b);
            if (c != '/' && c != '\0') {
                name += c;
            }
        }
        // A name already laid is passed over (also in another letter case, where
        // names ignore it: the same file).
        if (name.empty() || name == "part" || name == "." || name == ".." || name.size() > 200 ||
            std::filesystem::exists(name, ignored)) {
            continue;
        }
        std::ofstream(name, std::ios::binary) << name;
        if (std::filesystem::exists(name)) {
            laid.insert(name);
        }
    }
    int status = -1;
    FSTART(&status);
    const int guise = 4;
    const int format = 1;
    const int length = 4;
    const int headerLength = 0;
    int stream = -1;
    FFOPWR(&guise, &format, "part", &length, "", &headerLength, &stream, &status);
    Check(status == 0, "FFOPWR of part: status " + std::to_string(status));
    const int action = 0;
    FFCLOS(&guise, &stream, &action, &status);
    Check(status == 0, "FFCLOS of part: status " + std::to_string(status));
    FSTOP(&status);
    for (const std::string& name : laid) {
        const bool there = std::filesystem::exists(name);
        Check(there != IsLeftoverOfPart(name),
              "after the save, " + name + (there ? " is still there" : " is gone"));
        if (there) {
            std::ifstream in(name, std::ios::binary);
            const std::string content((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
            Check(content == name, name + " changed");
        }
    }
    Check(std::filesystem::exists("part"), "the part was not saved");
    Check(fuzz::LiveServiceBlocks() == 0, "heap blocks left");
    return 0;
}
