/*
 * Ties part names to files on disk, with the text and binary extensions as the only shared data.
 * Writing goes from a key and a format to a file name. Reading goes from a command-line argument
 * through an ordered list of candidate names to the first that is a regular file.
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
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The error_code overload makes a missing path count as no file instead of throwing.
bool IsFile(const std::string& path) {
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
    // Only the requested format's extension counts: "a.xmt_bin" asked for as text becomes
    // "a.xmt_bin.xmt_txt".
    return EndsWith(key, extension) ? key : key + extension;
}

// The match is case-sensitive, and format keeps its old value when the result is false.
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
    return {argument, argument + kTextPartExtension, argument + kBinaryPartExtension};
}

bool FindPartFile(const std::string& argument, std::string& file, std::string& error) {
    const std::vector<std::string> candidates = PartFileCandidates(argument);
    for (const std::string& candidate : candidates) {
        if (IsFile(candidate)) {
            file = candidate;
            return true;
        }
    }
    // This check only picks the message; file stays unwritten on failure.
    std::error_code ec;
    if (fs::is_directory(fs::u8path(argument), ec)) {
        error = argument + ": is a directory, not a part file";
    } else {
        error = argument + ": no such part file (tried " + argument + ", " + candidates[1] +
                " and " + candidates[2] + ")";
    }
    return false;
}

}  // namespace pmi_tool
