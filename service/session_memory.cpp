// Session start and stop, kernel memory, and the entry points that are
// accepted and answered with success.
#include <cerrno>
#include <cstddef>

#include "attributes/session_hooks.h"
#include "exports/ps_service.h"
#include "platform/os_calls.h"
#include "service/file_commit.h"
#include "service/file_errors.h"
#include "service/file_transfer.h"
#include "service/open_file_table.h"
#include "service/session_state.h"
#include "service/status_codes.h"

namespace ktwi {

SessionState gSession;

}  // namespace ktwi

using ktwi::gSession;

void FSTART(int* status) {
    FRU__delta_init(1);
    if (gSession.startCount == 0) {
        // Files opened by name outside a session keep their numbers.
        ktwi::ResetStreamNumbers();
    }
    ++gSession.startCount;
    *status = ktwi::kStatusOk;
}

void FSTOP(int* status) {
    *status = ktwi::kStatusBadCall;
    const ktwi::FileCall call("FSTOP", status);
    if (!ktwi::SessionStarted()) {
        return;
    }
    --gSession.startCount;
    ktwi::ReleaseTextBuffer();
    int closed = ktwi::kStatusOk;
    if (gSession.startCount == 0) {
        // Files left open are kept; one that cannot be is reported, and the
        // session ends all the same.
        closed = ktwi::CloseAllOpenFiles();
        ktwi::OnKernelSessionEnd();
        // Deltas live as long as the session, not beyond a nested stop.
        FRU__delta_init(2);
    }
    *status = closed;
}

void FMALLO(int* size, char** block, int* status) {
    *block = nullptr;
    *status = ktwi::kStatusBadCall;
    const ktwi::FileCall call("FMALLO", status);
    if (!ktwi::SessionStarted()) {
        return;
    }
    // At least one byte, so that a request of 0 gets a block on every heap.
    const std::size_t bytes = *size > 0 ? static_cast<std::size_t>(*size) : 1;
    *block = *size >= 0 ? static_cast<char*>(ktwi::platform::gOsCalls.heapAlloc(bytes)) : nullptr;
    if (*block == nullptr) {
        ktwi::NoteReason(ktwi::platform::ErrnoReason(ENOMEM));
    }
    *status = *block != nullptr ? ktwi::kStatusOk : ktwi::kStatusNoMemory;
}

void FMFREE(int* /*size*/, char** block, int* status) {
    *status = ktwi::kStatusBadCall;
    const ktwi::FileCall call("FMFREE", status);
    if (!ktwi::SessionStarted()) {
        *status = ktwi::kStatusBadCall;
        return;
    }
    ktwi::platform::gOsCalls.heapFree(*block);
    *status = ktwi::kStatusOk;
}

void FABORT(int* status) {
    *status = ktwi::kStatusOk;
}

namespace {

void SegmentOutput(const int*, const int*, const int*, const int*, const double*, const int*,
                   const int*, int* status) {
    *status = ktwi::kStatusOk;
}

void PixelOutput(const int*, const double*, const int*, const int*, int* status) {
    *status = ktwi::kStatusOk;
}

}  // namespace

void GOOPSG(const int* segment, const int* tag, const int* type, const int* count,
            const double* geometry, const int* lineCount, const int* lineType, int* status) {
    SegmentOutput(segment, tag, type, count, geometry, lineCount, lineType, status);
}

void GOSGMT(const int* segment, const int* tag, const int* type, const int* count,
            const double* geometry, const int* lineCount, const int* lineType, int* status) {
    SegmentOutput(segment, tag, type, count, geometry, lineCount, lineType, status);
}

void GOCLSG(const int* segment, const int* tag, const int* type, const int* count,
            const double* geometry, const int* lineCount, const int* lineType, int* status) {
    SegmentOutput(segment, tag, type, count, geometry, lineCount, lineType, status);
}

void GOOPPX(const int* count, const double* pixels, const int* type, const int* index,
            int* status) {
    PixelOutput(count, pixels, type, index, status);
}

void GOPIXL(const int* count, const double* pixels, const int* type, const int* index,
            int* status) {
    PixelOutput(count, pixels, type, index, status);
}

void GOCLPX(const int* count, const double* pixels, const int* type, const int* index,
            int* status) {
    PixelOutput(count, pixels, type, index, status);
}

extern "C" int ORVELLE_QOR2_INTERNAL_KTWIParasolidKernel(void) {
    return 1;
}
