// The entries a save finds in its target's directory: entries of arbitrary
// names (many of them close to a staging name of the target) and kinds
// (regular files; directories, links to a file and to a directory outside,
// and pipes where the system has them) are laid out, up to more than one
// read of the directory takes, then the target is saved, in the current
// directory or deep below it. Exactly the regular files whose names are
// staging names of the target ("part", ".~ktwi", 16 lower-case hexadecimal
// digits, 0x7F; "part" in any letter case where names ignore it) are gone
// afterwards, every other entry is as it was, nothing outside is touched, and
// nothing stays allocated.
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "exports/ps_service.h"
#include "fuzz_support.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;
using fuzz::Check;

const char* const kStarts[] = {"part.~ktwi",
                               "part.~ktw",
                               "Part.~ktwi",
                               "other.~ktwi",
                               ".~ktwi",
                               "part",
                               "part.~ktwi0123456789abcde",
                               ""};

enum class Kind { kFile, kDirectory, kLinkToFile, kLinkToDirectory, kPipe };

// Windows file systems ignore the letter case of names.
#if defined(_WIN32)
constexpr bool kNamesIgnoreCase = true;
#else
constexpr bool kNamesIgnoreCase = false;
#endif

bool IsLeftoverOfPart(const std::string& name) {
    const std::string start = "part.~ktwi";
    if (name.size() != start.size() + 17 || name.back() != '\x7f') {
        return false;
    }
    for (std::size_t i = 0; i < start.size(); ++i) {
        // Only the target's part of the name follows the case rule.
        const bool foldCase = kNamesIgnoreCase && i < 4;
        const char c = foldCase ? static_cast<char>(std::tolower(name[i])) : name[i];
        if (c != start[i]) {
            return false;
        }
    }
    for (std::size_t i = start.size(); i + 1 < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// Lays an entry of the kind; false when the system cannot make it.
bool Lay(const fs::path& path, Kind kind, const fs::path& outside) {
    std::error_code failed;
    switch (kind) {
        case Kind::kFile:
            std::ofstream(path, std::ios::binary) << path.filename().string();
            return fs::is_regular_file(path, failed);
        case Kind::kDirectory:
            return fs::create_directory(path, failed) &&
                   (std::ofstream(path / "inside") << "inside").good();
        case Kind::kLinkToFile:
            fs::create_symlink(outside / "kept", path, failed);
            return !failed;
        case Kind::kLinkToDirectory:
            fs::create_directory_symlink(outside, path, failed);
            return !failed;
        case Kind::kPipe:
#if defined(_WIN32)
            return false;
#else
            return mkfifo(path.c_str(), 0600) == 0;
#endif
    }
    return false;
}

// Whether the entry is still what was laid.
bool Intact(const fs::path& path, Kind kind, const fs::path& outside) {
    std::error_code failed;
    const fs::file_status status = fs::symlink_status(path, failed);
    switch (kind) {
        case Kind::kFile: {
            std::ifstream in(path, std::ios::binary);
            const std::string content((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
            return fs::is_regular_file(status) && content == path.filename().string();
        }
        case Kind::kDirectory:
            return fs::is_directory(status) && fs::exists(path / "inside");
        case Kind::kLinkToFile:
            return fs::is_symlink(status) && fs::read_symlink(path, failed) == outside / "kept";
        case Kind::kLinkToDirectory:
            return fs::is_symlink(status) && fs::read_symlink(path, failed) == outside;
        case Kind::kPipe:
            return fs::is_fifo(status);
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const fuzz::ScratchDirectory scratch;
    fuzz::CountServiceHeap();
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(".")) {
        fs::remove_all(entry.path(), ignored);
    }
    // Outside the directories searched: a file and a directory that links
    // point to.
    const fs::path outside = fs::current_path() / "outside";
    fs::create_directory(outside);
    std::ofstream(outside / "kept") << "outside file";
    // The target's directory: this one, or (where paths may be long) one deep
    // below it, by key (at most 1024 characters) or by a 16-bit name whose
    // path, with a staging file's name, is longer than the room names get on
    // the stack.
    fs::path where = ".";
    std::string key = "part";
    bool wide = false;
#if !defined(_WIN32)
    if (const int depth = in.Between(0, 2); depth > 0) {
        where = "d";
        for (int level = 0; level < 3 + 2 * depth; ++level) {
            where /= std::string(200, static_cast<char>('a' + level));
        }
        fs::create_directories(where);
        key = (where / "part").string();
        wide = depth == 2;
    }
#endif
    std::map<std::string, Kind> laid;
    const int count = in.Between(0, 150);
    for (int file = 0; file < count && !in.Empty(); ++file) {
        const std::uint8_t kindByte = in.Byte();
        const Kind kind = kindByte < 200   ? Kind::kFile
                          : kindByte < 215 ? Kind::kDirectory
                          : kindByte < 230 ? Kind::kLinkToFile
                          : kindByte < 245 ? Kind::kLinkToDirectory
                                           : Kind::kPipe;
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
        // Long names, so that the entries pass one read of the directory.
        if (in.Between(0, 3) == 0) {
            name += std::string(static_cast<std::size_t>(in.Between(0, 200)), 'x');
        }
        // A name already laid is passed over (also in another letter case, where
        // names ignore it: the same entry).
        const fs::path path = where / name;
        if (name.empty() || name == "part" || name == "." || name == ".." || name.size() > 250 ||
            fs::exists(fs::symlink_status(path, ignored)) || !Lay(path, kind, outside)) {
            continue;
        }
        laid[name] = kind;
    }
    int status = -1;
    FSTART(&status);
    const int guise = 4;
    const int format = 1;
    const int length = static_cast<int>(key.size());
    const int headerLength = 0;
    int stream = -1;
    if (wide) {
        std::vector<unsigned short> name(key.begin(), key.end());
        name.push_back(0);
        status = UCOPWR(guise, format, name.data(), "", &stream);
    } else {
        FFOPWR(&guise, &format, key.c_str(), &length, "", &headerLength, &stream, &status);
    }
    Check(status == 0, "saving part: status " + std::to_string(status));
    const int action = 0;
    FFCLOS(&guise, &stream, &action, &status);
    Check(status == 0, "FFCLOS of part: status " + std::to_string(status));
    FSTOP(&status);
    for (const auto& [name, kind] : laid) {
        const fs::path path = where / name;
        const bool there = fs::exists(fs::symlink_status(path, ignored));
        const bool leftover = kind == Kind::kFile && IsLeftoverOfPart(name);
        Check(there != leftover,
              "after the save, " + name + (there ? " is still there" : " is gone"));
        Check(!there || Intact(path, kind, outside), name + " changed");
    }
    std::ifstream kept(outside / "kept");
    const std::string content((std::istreambuf_iterator<char>(kept)),
                              std::istreambuf_iterator<char>());
    Check(content == "outside file" && fs::is_directory(outside), "something outside changed");
    Check(fs::exists(where / "part"), "the part was not saved");
    Check(fuzz::LiveServiceBlocks() == 0, "heap blocks left");
    return 0;
}
