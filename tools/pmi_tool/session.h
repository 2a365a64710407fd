// A kernel session as the application runs it: the simulated kernel emptied,
// the product library's service functions registered, the session started;
// stopped again at the end of the scope.
#ifndef KTWI_TOOLS_PMI_TOOL_SESSION_H
#define KTWI_TOOLS_PMI_TOOL_SESSION_H

#include <string>

namespace pmi_tool {

class KernelSession {
  public:
    KernelSession();
    KernelSession(const KernelSession&) = delete;
    KernelSession& operator=(const KernelSession&) = delete;
    ~KernelSession();

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

  private:
    std::string error_;
};

// Kernel memory blocks not given back (the library must leave none).
std::size_t OutstandingKernelBlocks();

}  // namespace pmi_tool

#endif  // KTWI_TOOLS_PMI_TOOL_SESSION_H
