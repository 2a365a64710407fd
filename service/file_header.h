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

// Whether a header written with this header text is skipped exactly by
// SkipHeader, on every platform and in both formats. Each item line is read
// in pieces, and a piece that begins with the end-of-header mark ends the
// header there; a line feed or carriage return inside an item ends a line,
// and a Ctrl-Z (0x1A) ends a text file on Windows. So an item may hold none
// of those three, nor the mark at the start of a piece (at its bytes 0,
// 1056, 2112, ...). Whatever follows the last ';' is not written and not
// looked at.
bool HeaderTextReadsBack(const char* text, std::size_t length);

// Positions the stream just after the header, or at byte 0 of a file that
// does not begin with preamble line 1. Returns 0, kStatusEndOfFile,
// kStatusReadError or kStatusBadCall (no text buffer).
int SkipHeader(OpenFileRecord* record);

}  // namespace ktwi

#endif  // KTWI_SERVICE_FILE_HEADER_H
