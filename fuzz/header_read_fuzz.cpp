// Opening and reading a file of arbitrary bytes: the header skip, then the
// binary or the text read path with arbitrary read sizes. Every status is
// one the functions document, every byte read is the file's byte at that
// place (a model of the header skip and of both read paths says which), and
// nothing stays open or allocated.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "exports/ps_service.h"
#include "fuzz_support.h"
#include "service/session_state.h"

namespace {

using fuzz::Check;

constexpr int kGuise = 4;
constexpr std::size_t kHeaderLineLimit = 1056;
const std::string kPreamble =
    "**ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz**************************";
const std::string kEndOfHeader = "**END_OF_HEADER";

// One line as the header reader takes it: up to and including a line feed,
// at most `limit` characters.
std::size_t LineLength(const std::string& bytes, std::size_t at, std::size_t limit) {
    std::size_t n = 0;
    while (at + n < bytes.size() && n < limit) {
        if (bytes[at + n++] == '\n') {
            break;
        }
    }
    return n;
}

bool Begins(const std::string& bytes, std::size_t at, std::size_t length,
            const std::string& prefix) {
    return length >= prefix.size() && bytes.compare(at, prefix.size(), prefix) == 0;
}

// Where reading starts after the header skip, or false when the skip meets
// the end of the file.
bool DataStart(const std::string& bytes, std::size_t* start) {
    std::size_t at = 0;
    for (bool first = true;; first = false) {
        const std::size_t n = LineLength(bytes, at, kHeaderLineLimit);
        if (n == 0) {
            return false;
        }
        if (Begins(bytes, at, n, kEndOfHeader)) {
            *start = at + n;
            return true;
        }
        if (first && !Begins(bytes, at, n, kPreamble)) {
            *start = 0;
            return true;
        }
        at += n;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t options = in.Byte();
    const int format = (options & 1) != 0 ? 1 : 2;
    const int headerFlag = (options & 2) != 0 ? 1 : (options & 4) != 0 ? 0 : 2;
    const bool wide = (options & 8) != 0;
    std::vector<int> sizes(1 + (options >> 4) % 8);
    for (int& s : sizes) {
        s = in.Between(1, 2100);
    }
    std::string bytes = in.Rest();
#if defined(_WIN32)
    // Text streams there turn CR LF into LF and end at Ctrl-Z; text files are
    // written without those bytes, so that the bytes read are those written.
    if (format == 2) {
        bytes.erase(std::remove_if(bytes.begin(), bytes.end(),
                                   [](char c) { return c == '\r' || c == '\x1a'; }),
                    bytes.end());
    }
#endif

    const fuzz::ScratchDirectory scratch;
    fuzz::CountServiceHeap();
    {
        std::ofstream out("input", std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    int status = -1;
    FSTART(&status);

    std::size_t at = 0;
    const bool opens = headerFlag != 1 || DataStart(bytes, &at);
    int stream = -1;
    if (wide) {
        const unsigned short name[] = {'i', 'n', 'p', 'u', 't', 0};
        status = UCOPRD(kGuise, format, name, static_cast<unsigned char>(headerFlag), &stream);
    } else {
        const int length = 5;
        FFOPRD(&kGuise, &format, "input", &length, &headerFlag, &stream, &status);
    }
    Check(status == (opens ? 0 : 4), "open: status " + std::to_string(status));
    Check((stream >= 1 && stream <= 32) == opens, "open: stream number");

    std::vector<char> buffer(2101);
    for (std::size_t call = 0; opens; ++call) {
        const int maxLength = sizes[call % sizes.size()];
        // What the read path must hand out from here.
        const std::size_t remaining = bytes.size() - at;
        std::size_t consumed =
            std::min<std::size_t>(remaining, static_cast<std::size_t>(maxLength));
        std::size_t expected = consumed;
        if (format == 2 && maxLength > 1) {
            // A line, zero bytes included.
            consumed = LineLength(bytes, at, static_cast<std::size_t>(maxLength));
            expected = consumed;
        }
        std::memset(buffer.data(), 0x5A, buffer.size());
        int count = -1;
        FFREAD(&kGuise, &stream, &maxLength, buffer.data(), &count, &status);
        if (remaining == 0) {
            Check(status == 4 && count == 0, "read at the end: status " + std::to_string(status));
            break;
        }
        Check(status == 0, "read: status " + std::to_string(status));
        Check(count == static_cast<int>(expected),
              "read: count " + std::to_string(count) + ", expected " + std::to_string(expected));
        Check(std::memcmp(buffer.data(), bytes.data() + at, expected) == 0, "read: the bytes");
        Check(buffer[static_cast<std::size_t>(maxLength)] == 0x5A, "read: beyond the buffer");
        at += consumed;
    }

    if (opens) {
        const int action = 0;
        FFCLOS(&kGuise, &stream, &action, &status);
        Check(status == 0, "close: status " + std::to_string(status));
    }
    FSTOP(&status);
    Check(status == 0, "stop");
    Check(ktwi::gSession.openFiles == nullptr && ktwi::gSession.openCount == 0,
          "nothing stays open");
    Check(fuzz::LiveServiceBlocks() == 0, "the service heap is balanced");
    return 0;
}
