// Reading a manifest of arbitrary bytes as pmi-tool diff reads one:
//  - the paths are those an independent split gives (std::getline, a CR
//    before the line feed dropped, empty lines and a whole byte-order mark at
//    the start passed over), whatever the size of the pieces the text comes
//    in (the first byte chooses one, from 1 byte to past the 64 KiB piece of
//    a file and the 32 KiB limit of a line);
//  - a refusal names the first line that holds a zero byte or is longer than
//    the limit, and only such a line;
//  - the paths written one a line, each line ended by CR LF (a path may end
//    in a CR of its own) after an empty first line (the first may start with
//    a byte-order mark of its own), read back the same.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "manifest.h"

using fuzz::Check;

namespace {

struct Read {
    bool ok;
    std::vector<std::string> paths;
    std::string error;
    bool operator==(const Read& o) const {
        return ok == o.ok && paths == o.paths && error == o.error;
    }
};

Read ReadIn(const std::string& text, std::size_t piece) {
    Read r;
    r.ok = pmi_tool::ReadManifest(pmi_tool::TextSource(text), piece, r.paths, r.error);
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    if (input.Empty()) {
        return 0;
    }
    const std::size_t piece = input.Pick(fuzz::kReadPieceSizes);
    const std::string text = input.Rest();
    const Read read = ReadIn(text, piece);
    Check(read == ReadIn(text, 65536), "the pieces' size changes nothing");

    // The independent split.
    std::string body = text;
    if (body.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        body.erase(0, 3);
    }
    std::istringstream lines(body);
    std::vector<std::string> expected;
    std::size_t number = 0, bad = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.find('\0') != std::string::npos || line.size() > pmi_tool::kMaxManifestLine) {
            bad = number;
            break;
        }
        if (!line.empty()) {
            expected.push_back(line);
        }
    }
    if (bad == 0) {
        Check(read.ok, "a manifest without a bad line is read: " + read.error);
        Check(read.paths == expected, "the paths are the lines");
    } else {
        Check(!read.ok, "a manifest with a bad line is refused");
        Check(read.error.rfind("line " + std::to_string(bad) + ": ", 0) == 0,
              "the refusal names the first bad line: " + read.error + " (line " +
                  std::to_string(bad) + ")");
        return 0;
    }
    std::string written = "\r\n";
    for (const std::string& p : read.paths) {
        written += p + "\r\n";
    }
    Check(ReadIn(written, piece).paths == read.paths, "the paths written read back");
    return 0;
}
