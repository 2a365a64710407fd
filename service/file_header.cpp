// Writing and skipping the kernel's text header.
#include "service/file_header.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/os_calls.h"
#include "service/file_errors.h"
#include "service/file_transfer.h"
#include "service/status_codes.h"

namespace ktwi {

// SkipHeader recognises a header by comparing a file's first line with these 80 bytes, so after a
// change of even one character, headers already written would be taken for body text.
const char kPreambleLine1[] =
    "**ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz**************************";
const char kPreambleLine2[] =
    "**PARASOLID !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~0123456789**************************";
const char kEndOfHeaderLine[] =
    "**END_OF_HEADER*****************************************************************";

static_assert(sizeof kPreambleLine1 == kHeaderFixedLineLength + 1, "80 characters");
static_assert(sizeof kPreambleLine2 == kHeaderFixedLineLength + 1, "80 characters");
static_assert(sizeof kEndOfHeaderLine == kHeaderFixedLineLength + 1, "80 characters");

namespace {

// Longest line read while skipping, the line feed included.
constexpr int kHeaderLineLimit = 1056;
constexpr std::size_t kEndOfHeaderMark = 15;  // "**END_OF_HEADER"

// Lines after "**PART1;" that are the same in every file.
constexpr const char* kMachineLines[] = {
    "MC=unknown;",
    "MC_MODEL=unknown;",
    "MC_ID=unknown;",
    "OS=unknown;",
    "OS_RELEASE=unknown;",
    "FRU=sdl_parasolid_customer_support;",
    "APPL=parasolid_acceptance_tests;",
    "SITE=unknown;",
    "USER=unknown;",
};

// Composes the header into `out` when it is not null; returns its length.
std::size_t ComposeHeader(const OpenFileRecord* record, const char* text, std::size_t length,
                          char* out) {
    // Both passes of WriteHeader run this same code, one to measure and one to fill, so the length
    // measured is exactly the length written as long as the arguments are the same.
    std::size_t at = 0;
    auto put = [&](const char* bytes, std::size_t n) {
        if (out != nullptr) {
            std::memcpy(out + at, bytes, n);
        }
        // Advances in the measuring pass too, where nothing is copied.
        at += n;
    };
    auto line = [&](const char* bytes) {
        put(bytes, std::strlen(bytes));
        put("\n", 1);
    };
    auto item = [&](const char* name, const char* value) {
        put(name, std::strlen(name));
        put("=", 1);
        put(value, std::strlen(value));
        line(";");
    };
    line(kPreambleLine1);
    line(kPreambleLine2);
    line("**PART1;");
    for (const char* fixed : kMachineLines) {
        line(fixed);
    }
    item("FORMAT", FormatWord(record->format));
    item("GUISE", GuiseWord(record->guise));
    item("KEY", record->key);
    item("FILE", record->fileName);
    line("DATE=unknown;");
    line("**PART2;");
    // One line per ';'-ended item, of any length, zero bytes included; a
    // tail without ';' is dropped.
    std::size_t start = 0;
    // With "A=1;B=2;xx", i = 3 puts "A=1;" and moves start to 4, i = 7 puts "B=2;", and "xx" is
    // never put. A null text adds no item, whatever the length.
    for (std::size_t i = 0; text != nullptr && i < length; ++i) {
        if (text[i] == ';') {
            put(text + start, i + 1 - start);
            put("\n", 1);
            start = i + 1;
        }
    }
    line("**PART3;");
    line(kEndOfHeaderLine);
    return at;
}

}  // namespace

bool HeaderTextReadsBack(const char* text, std::size_t length) {
    std::size_t column = 0;  // of the byte in its item line
    for (std::size_t i = 0; i < length && text != nullptr; ++i) {
        const char c = text[i];
        if (c == ';') {
            // ComposeHeader puts a line feed after each ';', so the next byte starts a new line at
            // column 0.
            column = 0;
            continue;
        }
        // The answer is final either way: "A\n=1;" is refused, while in "A=1;\n" the line feed
        // lies in the dropped tail and nothing after it is written.
        if (c == '\n' || c == '\r' || c == '\x1A') {
            // Only an item, ended by a later ';', is written.
            return std::memchr(text + i, ';', length - i) == nullptr;
        }
        // In an item longer than 1056 bytes, byte 1056 begins the second piece read, so the mark
        // there would end the header early. The length test keeps memcmp inside the text.
        if (column % static_cast<std::size_t>(kHeaderLineLimit) == 0 &&
            length - i >= kEndOfHeaderMark &&
            std::memcmp(text + i, kEndOfHeaderLine, kEndOfHeaderMark) == 0 &&
            std::memchr(text + i, ';', length - i) != nullptr) {
            return false;
        }
        ++column;
    }
    return true;
}

int WriteHeader(OpenFileRecord* record, const char* text, std::size_t length) {
    // Composed whole in the shared text buffer, then written in one call.
    const std::size_t size = ComposeHeader(record, text, length, nullptr);
    // Must come before the buffer pointer is taken below, so that the second pass has room for all
    // `size` bytes.
    if (GrowTextBuffer(static_cast<std::uint64_t>(size)) != kStatusOk) {
        return kStatusBadCall;
    }
    char* header = gSession.textBuffer;
    ComposeHeader(record, text, length, header);
    // With an element size of 1 the result counts bytes, so a partial write is a failure too. The
    // opener then abandons the file.
    if (platform::gOsCalls.write(header, 1, size, record->stream) != size) {
        NoteSystemError();
        return kStatusWriteFailed;
    }
    return kStatusOk;
}

// The first line decides whether there is a header. If there is, lines are read until the end
// mark; a file that ends before it returns the status of the read that failed.
int SkipHeader(OpenFileRecord* record) {
    std::FILE* stream = record->stream;
    for (bool first = true;; first = false) {
        std::size_t length = 0;
        const int read = ReadTextLine(stream, kHeaderLineLimit, &length);
        if (read != kStatusOk) {
            return read;
        }
        const char* line = gSession.textBuffer;
        // Tested before the preamble, so a file that starts with the end mark is positioned after
        // that line, not rewound.
        if (length >= kEndOfHeaderMark &&
            std::memcmp(line, kEndOfHeaderLine, kEndOfHeaderMark) == 0) {
            return kStatusOk;
        }
        // The length is tested first, since a short line has fewer than 80 bytes to compare. The
        // rewind gives the line already read back to the caller.
        if (first && (length < kHeaderFixedLineLength ||
                      std::memcmp(line, kPreambleLine1, kHeaderFixedLineLength) != 0)) {
            platform::gOsCalls.rewind(stream);
            return kStatusOk;
        }
    }
}

}  // namespace ktwi
