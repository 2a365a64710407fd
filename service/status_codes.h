// Status codes that the service functions report to the kernel.
#ifndef KTWI_SERVICE_STATUS_CODES_H
#define KTWI_SERVICE_STATUS_CODES_H

namespace ktwi {

// File and memory services.
constexpr int kStatusOk = 0;
constexpr int kStatusBadName = 1;        // name too long, leading space, unprintable character
constexpr int kStatusNotFound = 2;       // no file under any name tried
constexpr int kStatusCannotCreate = 3;   // narrow-key file cannot be created
constexpr int kStatusEndOfFile = 4;      // end of file with nothing read
constexpr int kStatusTooManyFiles = 10;  // 32 open, rollback/wide file not created, no record
constexpr int kStatusWriteFailed = 12;   // fewer bytes written than asked
constexpr int kStatusReadError = 13;     // read error with nothing read
constexpr int kStatusCloseFailed = 14;   // close or delete failed, unknown stream at close
constexpr int kStatusNoMemory = 15;      // FMALLO got no block
constexpr int kStatusBadCall = 99;       // no session, wrong guise/mode/stream, no text buffer

// Rollback delta store.
constexpr int kDeltaOk = 0;
constexpr int kDeltaBadKey = 565;    // bad key, store not set up, delta in the wrong state
constexpr int kDeltaNoMemory = 901;  // no memory, or store not set up (open for write)
constexpr int kDeltaPastEnd = 1082;  // read beyond the bytes written

// A short English text of a status code of either group, for messages; an
// unknown code has a text too. Never null; the texts are static.
const char* StatusText(int status) noexcept;

}  // namespace ktwi

#endif  // KTWI_SERVICE_STATUS_CODES_H
