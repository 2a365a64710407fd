// The two transfer paths behind FFREAD and FFWRIT (binary: bytes as they
// are; text: line by line through the shared text buffer).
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

// Reads up to maxLength bytes (binary path) or one line of at most maxLength
// characters (text path, format 2) into buffer. Returns 0 with the count, or
// kStatusEndOfFile, kStatusReadError or kStatusBadCall.
int ReadPath(OpenFileRecord* record, char* buffer, int maxLength, int* count);

// Writes length bytes: as text when asText or the format is 2, as bytes
// otherwise. Returns 0, kStatusWriteFailed or kStatusBadCall.
int WritePath(OpenFileRecord* record, const char* data, int length, bool asText);

// Status of a read that got nothing: kStatusReadError when the stream
// reports an error, kStatusEndOfFile at its end, kStatusReadError otherwise.
int NothingRead(std::FILE* stream);

// Writes `length` characters followed by a line feed as one text line.
// Returns 0, kStatusWriteFailed or kStatusBadCall.
int WriteTextLine(OpenFileRecord* record, const char* data, std::size_t length);

}  // namespace ktwi

#endif  // KTWI_SERVICE_FILE_TRANSFER_H
