#include "session.h"

#include "host_registration.h"
#include "simkernel.h"

namespace pmi_tool {

KernelSession::KernelSession() {
    simkernel::Reset();
    // The kernel's find log keeps a name per definition look-up: a whole
    // part's report would hold millions of them.
    simkernel::SetFindLogEnabled(false);
    const simkernel::HostResult started = simkernel::StartSessionWithServiceLayer();
    if (!started.ok()) {
        error_ = "cannot start a kernel session: " + started.message;
    }
}

KernelSession::~KernelSession() {
    if (simkernel::SessionStarted()) {
        simkernel::StopSession();
    }
}

std::size_t OutstandingKernelBlocks() {
    return simkernel::LiveBlockCount();
}

}  // namespace pmi_tool
