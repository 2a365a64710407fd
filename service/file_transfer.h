// Transfer by stream number: the binary path (bytes as they are) and the
// text path (line by line), and the shared text buffer that text reads use.
#ifndef KTWI_SERVICE_FILE_TRANSFER_H
#define KTWI_SERVICE_FILE_TRANSFER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "service/open_file_table.h"

namespace ktwi {

// Makes the shared text buffer at least `size` bytes. A smaller buffer is
// replaced, not copied. Returns 0, or kStatusBadCall with no buffer left.
int GrowTextBuffer(std::uint64_t size);

// Releases the shared text buffer.
void ReleaseTextBuffer();

// Status of a read that got nothing: kStatusEndOfFile at the end of the
// stream, kStatusReadError otherwise (also when it reports an error).
int NothingRead(std::FILE* stream);

// Reads one line of at most `maxLength` bytes (2 or more, below INT_MAX),
// stopping after a line feed, with fgets into the shared text buffer (grown
// to maxLength + 1 bytes). Zero bytes are data: *length is the number of
// bytes read, whatever they are; the line stays at the start of the buffer.
// Returns 0 (at least one byte read), kStatusEndOfFile, kStatusReadError or
// kStatusBadCall (no buffer). The header reader reads lines so: the stream has
// nothing read ahead.
int ReadTextLine(std::FILE* stream, int maxLength, std::size_t* length);

}  // namespace ktwi

#endif  // KTWI_SERVICE_FILE_TRANSFER_H
