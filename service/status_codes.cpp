/*
 * Turns a status code of the file, memory or delta services into a short English text by searching
 * one constant table from the top. The texts are string literals, so a returned pointer stays
 * valid for the whole run and must not be freed.
 */
#include "service/status_codes.h"

namespace ktwi {
namespace {

struct StatusTextRow {
    int status;
    const char* text;
};

// The two groups share only 0; every other code belongs to one group.
constexpr StatusTextRow kStatusTexts[] = {
    {kStatusOk, "success"},
    {kStatusBadName, "invalid file name"},
    {kStatusNotFound, "file not found"},
    {kStatusCannotCreate, "file cannot be created"},
    {kStatusEndOfFile, "end of file"},
    {kStatusTooManyFiles, "too many open files, or the file cannot be created"},
    {kStatusWriteFailed, "write failed"},
    {kStatusReadError, "read error"},
    {kStatusCloseFailed, "close failed, or unknown stream"},
    {kStatusNoMemory, "no memory"},
    {kStatusBadCall,
     "session not started; wrong guise, access mode, stream or length; seek failed or no text "
     "buffer"},
    {kDeltaBadKey, "bad delta key, or delta in the wrong state"},
    {kDeltaNoMemory, "no memory for the delta, or delta store not set up"},
    {kDeltaPastEnd, "read past the end of the delta"},
};

}  // namespace

const char* StatusText(int status) noexcept {
    // The first match wins, so a second row for the same code would never be reached. kDeltaOk has
    // no row because it equals kStatusOk.
    for (const StatusTextRow& row : kStatusTexts) {
        if (row.status == status) {
            return row.text;
        }
    }
    return "unknown status code";
}

}  // namespace ktwi
