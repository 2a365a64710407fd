// Writing and skipping the kernel's text header.
#include "service/file_header.h"

#include <cstdio>
#include <cstring>

#include "platform/os_calls.h"
#include "service/file_transfer.h"
#include "service/status_codes.h"

namespace ktwi {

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

int WriteFixedLine(OpenFileRecord* record, const char* line) {
    const int status = WritePath(record, line, static_cast<int>(std::strlen(line)), true);
    return status != kStatusOk ? status : WritePath(record, "\n", 1, true);
}

int WriteLine(OpenFileRecord* record, const char* line) {
    return WriteTextLine(record, line, std::strlen(line));
}

// "<name>=<value>;" as one line.
int WriteItem(OpenFileRecord* record, const char* name, const char* value) {
    char line[3 * kMaxNameLength];
    std::snprintf(line, sizeof line, "%s=%s;", name, value);
    return WriteLine(record, line);
}

}  // namespace

int WriteHeader(OpenFileRecord* record, const char* text, std::size_t length) {
    int status = WriteFixedLine(record, kPreambleLine1);
    if (status == kStatusOk) {
        status = WriteFixedLine(record, kPreambleLine2);
    }
    if (status == kStatusOk) {
        status = WriteLine(record, "**PART1;");
    }
    for (const char* line : kMachineLines) {
        if (status == kStatusOk) {
            status = WriteLine(record, line);
        }
    }
    if (status == kStatusOk) {
        status = WriteItem(record, "FORMAT", FormatWord(record->format));
    }
    if (status == kStatusOk) {
        status = WriteItem(record, "GUISE", GuiseWord(record->guise));
    }
    if (status == kStatusOk) {
        status = WriteItem(record, "KEY", record->key);
    }
    if (status == kStatusOk) {
        status = WriteItem(record, "FILE", record->fileName);
    }
    if (status == kStatusOk) {
        status = WriteLine(record, "DATE=unknown;");
    }
    if (status == kStatusOk) {
        status = WriteLine(record, "**PART2;");
    }
    // One line per ';'-ended item, of any length; a tail without ';' is dropped.
    std::size_t start = 0;
    for (std::size_t i = 0; status == kStatusOk && text != nullptr && i < length; ++i) {
        if (text[i] == ';') {
            status = WriteTextLine(record, text + start, i + 1 - start);
            start = i + 1;
        }
    }
    if (status == kStatusOk) {
        status = WriteLine(record, "**PART3;");
    }
    if (status == kStatusOk) {
        status = WriteFixedLine(record, kEndOfHeaderLine);
    }
    return status;
}

int SkipHeader(OpenFileRecord* record) {
    std::FILE* stream = record->stream;
    for (bool first = true;; first = false) {
        if (GrowTextBuffer(kHeaderLineLimit + 1) != kStatusOk) {
            return kStatusBadCall;
        }
        char* line = gSession.textBuffer;
        if (platform::gOsCalls.readLine(line, kHeaderLineLimit + 1, stream) == nullptr) {
            return NothingRead(stream);
        }
        if (std::strncmp(line, kEndOfHeaderLine, kEndOfHeaderMark) == 0) {
            return kStatusOk;
        }
        if (first && std::strncmp(line, kPreambleLine1, kHeaderFixedLineLength) != 0) {
            platform::gOsCalls.rewind(stream);
            return kStatusOk;
        }
    }
}

}  // namespace ktwi
