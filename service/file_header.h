// The kernel's standard text header at the head of every file it writes.
#ifndef KTWI_SERVICE_FILE_HEADER_H
#define KTWI_SERVICE_FILE_HEADER_H

#include <cstddef>

#include "service/open_file_table.h"

namespace ktwi {

// The three fixed 80-character lines, without line feed. Constants, so they
// hold from load: the wide openers may run before any session.
extern const char kPreambleLine1[];
extern const char kPreambleLine2[];
extern const char kEndOfHeaderLine[];
constexpr std::size_t kHeaderFixedLineLength = 80;

// Writes the header of `record` with the kernel's header text (items each
// ended by ';'; whatever follows the last ';' is dropped). Returns 0,
// kStatusWriteFailed or kStatusBadCall (no text buffer).
int WriteHeader(OpenFileRecord* record, const char* text, std::size_t length);

// Positions the stream just after the header, or at byte 0 of a file that
// does not begin with preamble line 1. Returns 0, kStatusEndOfFile,
// kStatusReadError or kStatusBadCall (no text buffer).
int SkipHeader(OpenFileRecord* record);

}  // namespace ktwi

#endif  // KTWI_SERVICE_FILE_HEADER_H
