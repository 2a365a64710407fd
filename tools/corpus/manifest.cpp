/*
 * Turns the bytes of a path list into strings one byte at a time, so that a line, a CR LF or a
 * byte-order mark may be cut anywhere between two pieces. ReadManifest pulls pieces from a
 * ManifestSource until one comes back empty, and its Add lambda gathers a line and decides at the
 * LF whether it is a path. The source is a string in memory or, in ReadManifestFile, a file
 * stream. Paths are appended as they are found, so after a failure the vector still holds those of
 * the earlier lines.
 */
#include "manifest.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

namespace pmi_tool {

namespace {
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
}

ManifestSource TextSource(std::string text) {
    // The position is shared, not held in the lambda: the lambda's call operator is const, and
    // copies of the std::function must go on from the same place.
    auto at = std::make_shared<std::size_t>(0);
    return [text = std::move(text), at](char* buffer, std::size_t size, std::size_t& got,
                                        std::string&) {
        got = text.copy(buffer, size, *at);
        *at += got;
        return true;
    };
}

bool ReadManifest(const ManifestSource& source, std::size_t pieceBytes,
                  std::vector<std::string>& paths, std::string& error) {
    // A piece of no bytes would make the source report 0, which reads as the end of the text.
    std::vector<char> piece(pieceBytes == 0 ? 1 : pieceBytes);
    std::string line;
    std::size_t number = 1;
    std::size_t offset = 0;  // bytes of the text seen before this piece
    std::size_t mark = 0;    // bytes of a byte-order mark matched at the start
    const auto TooLong = [&] {
        error = "line " + std::to_string(number) + ": longer than " +
                std::to_string(kMaxManifestLine) + " bytes";
        return false;
    };
    const auto Add = [&](char c) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            // With the CR gone the limit holds for the path alone: 32768 bytes and CR LF grow the
            // line to 32769, then back to 32768, which passes.
            if (line.size() > kMaxManifestLine) {
                return TooLong();
            }
            if (!line.empty()) {
                paths.push_back(line);
            }
            line.clear();
            ++number;
            return true;
        }
        if (c == '\0') {
            error = "line " + std::to_string(number) + ": a zero byte (not a text file)";
            return false;
        }
        // One byte more than a line may hold: the carriage return of a line
        // end, or the first byte too many.
        if (line.size() > kMaxManifestLine) {
            return TooLong();
        }
        line += c;
        return true;
    };
    for (;;) {
        std::size_t got = 0;
        std::string why;
        if (!source(piece.data(), piece.size(), got, why)) {
            error = "cannot read the manifest" + (why.empty() ? "" : ": " + why);
            return false;
        }
        if (got == 0) {
            break;
        }
        for (std::size_t i = 0; i < got; ++i, ++offset) {
            // The mark is passed over only whole and only at the start; a
            // partial one is the line's bytes.
            if (offset == mark && mark < 3 && piece[i] == kByteOrderMark[mark]) {
                ++mark;
                continue;
            }
            if (mark > 0 && mark < 3) {
                for (std::size_t k = 0; k < mark; ++k) {
                    line += kByteOrderMark[k];
                }
                mark = 3;
            }
            // The first byte that is no part of a mark ends the search for one, so EF BB BF later
            // in the text stays in its line.
            mark = 3;
            if (!Add(piece[i])) {
                return false;
            }
        }
    }
    if (mark > 0 && mark < 3) {
        for (std::size_t k = 0; k < mark; ++k) {
            line += kByteOrderMark[k];
        }
    }
    // Ends a last line that has no LF; after a text that ends in LF the line is empty and nothing
    // is added.
    return Add('\n');
}

bool ReadManifestFile(const std::string& path, std::vector<std::string>& paths,
                      std::string& error) {
    errno = 0;
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in) {
        const int why = errno;
        error = path + ": cannot open the manifest" +
                (why != 0 ? ": " + std::generic_category().message(why) : std::string());
        return false;
    }
    const ManifestSource source = [&in](char* buffer, std::size_t size, std::size_t& got,
                                        std::string& why) {
        errno = 0;
        in.read(buffer, static_cast<std::streamsize>(size));
        got = static_cast<std::size_t>(in.gcount());
        // A short read at the end of the file sets eofbit and failbit but not badbit, so the last
        // piece is still delivered and the next call gets 0.
        if (in.bad()) {
            why = errno != 0 ? std::generic_category().message(errno) : "read error";
            return false;
        }
        return true;
    };
    std::string why;
    if (!ReadManifest(source, 64 * 1024, paths, why)) {
        error = path + ": " + why;
        return false;
    }
    return true;
}

}  // namespace pmi_tool
