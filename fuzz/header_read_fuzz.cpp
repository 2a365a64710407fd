// The kernel header as a round trip, and both read paths on arbitrary file
// bytes.
//
// Round trip: header text of arbitrary bytes and data after it, written by
// FFOPWR or UCOPWR and read back by FFOPRD or UCOPRD with the header skipped,
// through the binary or the text path with arbitrary read sizes (up to more
// than the 16 KiB a text read takes from the file at a time). Whatever header
// text the writer takes, the reader skips exactly: the bytes read are the data
// written. Printable items without the end-of-header mark are always taken;
// text that is refused (12) leaves no file.
//
// Arbitrary bytes: any file, opened with the header flag 0, 1 or 2. Without a
// skip, or when the file begins neither with preamble line 1 nor with the
// end-of-header mark, every byte of it is read; after a skip the bytes read are a tail of the file
// whose skipped part holds the end-of-header mark, and an end of file at the skip (4) means an
// empty file or one whose lines after the first never begin with the mark.
//
// Every read of the text path returns at most one line: a line feed only at
// its end, which is a line feed, the read's maximum or the file's end. Nothing
// stays open or allocated.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "exports/ps_service.h"
#include "fuzz_support.h"
#include "service/session_state.h"

namespace {

using fuzz::Check;

constexpr int kGuise = 4;
const std::string kPreamble =
    "**ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz**************************";
const std::string kMark = "**END_OF_HEADER";
const char kKey[] = "input";
const unsigned short kWideKey[] = {'i', 'n', 'p', 'u', 't', 0};

// Header text that any writer takes: printable items, no mark.
bool PlainItems(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; }) &&
           text.find(kMark) == std::string::npos;
}

void WriteFile(const std::string& bytes) {
    std::ofstream out(kKey, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

int Open(bool wide, int format, int headerFlag, int* stream) {
    int status = -1;
    if (wide) {
        status = UCOPRD(kGuise, format, kWideKey, static_cast<unsigned char>(headerFlag), stream);
    } else {
        const int length = static_cast<int>(sizeof kKey - 1);
        FFOPRD(&kGuise, &format, kKey, &length, &headerFlag, stream, &status);
    }
    return status;
}

// Reads the stream to its end with the sizes in turn; every read as the path
// of `format` must give, the bytes read appended to *read.
void ReadAll(int stream, int format, const std::vector<int>& sizes, std::string* read) {
    std::vector<char> buffer(65537);
    for (std::size_t call = 0;; ++call) {
        const int maxLength = sizes[call % sizes.size()];
        std::memset(buffer.data(), 0x5A, buffer.size());
        int count = -1;
        int status = -1;
        FFREAD(&kGuise, &stream, &maxLength, buffer.data(), &count, &status);
        if (status == 4) {
            Check(count == 0, "read at the end: a count");
            return;
        }
        Check(status == 0, "read: status " + std::to_string(status));
        Check(count >= 1 && count <= maxLength, "read: count " + std::to_string(count));
        Check(buffer[static_cast<std::size_t>(maxLength)] == 0x5A, "read: beyond the buffer");
        const char* end = buffer.data() + count;
        if (format == 2 && maxLength > 1) {
            const char* lineFeed = std::find(static_cast<const char*>(buffer.data()), end, '\n');
            Check(lineFeed == end || lineFeed == end - 1, "read: more than one line");
        }
        read->append(buffer.data(), static_cast<std::size_t>(count));
        if (format == 2 && maxLength > 1 && count < maxLength && end[-1] != '\n') {
            // Only the last line of a file ends without a line feed.
            FFREAD(&kGuise, &stream, &maxLength, buffer.data(), &count, &status);
            Check(status == 4, "read: a line cut short before the end");
            return;
        }
    }
}

void Close(int stream) {
    const int action = 0;
    int status = -1;
    FFCLOS(&kGuise, &stream, &action, &status);
    Check(status == 0, "close: status " + std::to_string(status));
}

// Writes header text and data, then reads them back with the header skipped.
void RoundTrip(bool wide, int format, const std::string& header, const std::string& data,
               const std::vector<int>& sizes) {
    int stream = -1;
    int status = -1;
    // The 16-bit writer takes its text up to the first zero byte.
    const std::string taken = wide ? header.substr(0, header.find('\0')) : header;
    if (wide) {
        status = UCOPWR(kGuise, format, kWideKey, taken.c_str(), &stream);
    } else {
        const int keyLength = static_cast<int>(sizeof kKey - 1);
        const int headerLength = static_cast<int>(header.size());
        FFOPWR(&kGuise, &format, kKey, &keyLength, header.data(), &headerLength, &stream, &status);
    }
    Check(status == 0 || status == 12, "write: status " + std::to_string(status));
    if (status == 12) {
        Check(!PlainItems(taken), "plain header text refused");
        Check(std::filesystem::is_empty("."), "a refused header text left a file");
        return;
    }
    for (std::size_t at = 0, call = 0; at < data.size(); ++call) {
        const int length =
            static_cast<int>(std::min<std::size_t>(data.size() - at, sizes[call % sizes.size()]));
        FFWRIT(&kGuise, &stream, &length, data.data() + at, &status);
        Check(status == 0, "FFWRIT: status " + std::to_string(status));
        at += static_cast<std::size_t>(length);
    }
    Close(stream);
    Check(Open(wide, format, 1, &stream) == 0, "the file written does not open");
    std::string read;
    ReadAll(stream, format, sizes, &read);
    Close(stream);
    Check(read == data, "the bytes read after the header are not the data written (" +
                            std::to_string(read.size()) + " read, " + std::to_string(data.size()) +
                            " written)");
}

// Reads a file of arbitrary bytes.
void ReadArbitrary(bool wide, int format, int headerFlag, const std::string& bytes,
                   const std::vector<int>& sizes) {
    WriteFile(bytes);
    int stream = -1;
    const int status = Open(wide, format, headerFlag, &stream);
    // A header begins with preamble line 1; a file may also begin with the
    // end of one.
    const bool headered = headerFlag == 1 && (bytes.compare(0, kPreamble.size(), kPreamble) == 0 ||
                                              bytes.compare(0, kMark.size(), kMark) == 0);
    if (status == 4) {
        Check(headerFlag == 1 &&
                  (bytes.empty() || (headered && bytes.find("\n" + kMark) == std::string::npos)),
              "the end of the file met at a header that ends");
        return;
    }
    Check(status == 0, "open: status " + std::to_string(status));
    std::string read;
    ReadAll(stream, format, sizes, &read);
    Close(stream);
    Check(read.size() <= bytes.size() &&
              bytes.compare(bytes.size() - read.size(), read.size(), read) == 0,
          "the bytes read are not the file's tail");
    const std::string skipped = bytes.substr(0, bytes.size() - read.size());
    Check(headered ? skipped.find(kMark) != std::string::npos : skipped.empty(),
          "skipped " + std::to_string(skipped.size()) + " bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t options = in.Byte();
    const int format = (options & 1) != 0 ? 1 : 2;
    const bool roundTrip = (options & 2) != 0;
    const bool wide = (options & 4) != 0;
    const int headerFlag = (options >> 3) % 3;
    std::vector<int> sizes(1 + (options >> 5) % 8);
    for (int& s : sizes) {
        // Mostly lines and pieces; now and then more than the read-ahead.
        s = in.Bit() ? in.Between(1, 2100) : in.Between(1, 40000);
    }
    const std::string header = roundTrip ? [&in] {
        std::string text;
        for (int n = in.Between(0, 6000); n > 0 && !in.Empty(); --n) {
            text.push_back(static_cast<char>(in.Byte()));
        }
        return text;
    }()
                                         : std::string();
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
    int status = -1;
    FSTART(&status);
    if (roundTrip) {
        RoundTrip(wide, format, header, bytes, sizes);
    } else {
        ReadArbitrary(wide, format, headerFlag, bytes, sizes);
    }
    FSTOP(&status);
    Check(status == 0, "stop");
    Check(ktwi::gSession.openFiles == nullptr && ktwi::gSession.openCount == 0,
          "nothing stays open");
    Check(fuzz::LiveServiceBlocks() == 0, "the service heap is balanced");
    return 0;
}
