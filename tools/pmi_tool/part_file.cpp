/*
 * Maps keys to transmit file names and back. PartFileName gives the name to write for a key and a
 * format; FindPartFile goes the other way, asking the disk about the names PartFileCandidates
 * lists and stopping at the first regular file. WrittenName supplies the lower-case spellings in
 * that list.
 */
#include "part_file.h"

#include <filesystem>
#include <system_error>

namespace pmi_tool {
namespace fs = std::filesystem;

const char kTextPartExtension[] = ".xmt_txt";
const char kBinaryPartExtension[] = ".xmt_bin";

namespace {

bool EndsWith(const std::string& text, const std::string& end) {
    // The size test comes first because the subtraction would wrap round for a text shorter than
    // the ending.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool IsFile(const std::string& path) {
    // With an error code the query does not throw; a path that cannot be examined counts as no
    // file.
    std::error_code ec;
    return fs::is_regular_file(fs::u8path(path), ec);
}

}  // namespace

const char* FormatWord(simkernel::PartFormat format) {
    return format == simkernel::PartFormat::kText ? "text" : "binary";
}

std::string PartFileName(const std::string& key, simkernel::PartFormat format) {
    const char* extension =
        format == simkernel::PartFormat::kText ? kTextPartExtension : kBinaryPartExtension;
    // Only the extension of this format counts: "a.xmt_bin" written as text becomes
    // "a.xmt_bin.xmt_txt".
    return EndsWith(key, extension) ? key : key + extension;
}

std::string WrittenName(const std::string& name) {
    fs::path path = fs::u8path(name);
    std::string last = path.filename().u8string();
    // An empty name, or one ending in a separator, has no last component to change.
    if (last.empty()) {
        return name;
    }
    for (char& c : last) {
        // Only ASCII letters change, so the bytes of other UTF-8 characters stay intact.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    path.replace_filename(fs::u8path(last));
    return path.u8string();
}

bool FormatOfName(const std::string& name, simkernel::PartFormat& format) {
    if (EndsWith(name, kTextPartExtension)) {
        format = simkernel::PartFormat::kText;
        return true;
    }
    if (EndsWith(name, kBinaryPartExtension)) {
        format = simkernel::PartFormat::kBinary;
        return true;
    }
    return false;
}

std::vector<std::string> PartFileCandidates(const std::string& argument) {
    std::vector<std::string> candidates;
    for (const std::string& name :
         {argument, argument + kTextPartExtension, argument + kBinaryPartExtension}) {
        candidates.push_back(name);
        const std::string written = WrittenName(name);
        // "Part" gives six names, "Part", "part", "Part.xmt_txt", "part.xmt_txt" and so on; "part"
        // gives three.
        if (written != name) {
            candidates.push_back(written);
        }
    }
    return candidates;
}

bool FindPartFile(const std::string& argument, std::string& file, std::string& error) {
    const std::vector<std::string> candidates = PartFileCandidates(argument);
    for (const std::string& candidate : candidates) {
        if (IsFile(candidate)) {
            file = candidate;
            return true;
        }
    }
    std::error_code ec;
    if (fs::is_directory(fs::u8path(argument), ec)) {
        error = argument + ": is a directory, not a part file";
    } else {
        std::string tried;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            tried += i == 0 ? "" : i + 1 == candidates.size() ? " and " : ", ";
            tried += candidates[i];
        }
        error = argument + ": no such part file (tried " + tried + ")";
    }
    return false;
}

}  // namespace pmi_tool
