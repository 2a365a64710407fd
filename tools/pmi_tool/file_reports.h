// The report of a part file or of a JSON report, as the commands and the
// corpus diff read them: a part is loaded in a kernel session of its own
// (the kernel keeps one session per process: callers of one process take
// turns), a JSON report is read and checked.
#ifndef KTWI_TOOLS_PMI_TOOL_FILE_REPORTS_H
#define KTWI_TOOLS_PMI_TOOL_FILE_REPORTS_H

#include <stdexcept>
#include <string>

#include "report_output.h"
#include "report_reader.h"

namespace pmi_tool {

// A fault that ends the work on a file; the message names the file.
struct ToolFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The report of the part the simulated kernel holds (every entity of the
// part, in creation order, handed to the report core); `name` names the part
// in a message.
Report ReportOfPart(int part, const std::string& name);

// Whether ReportOfFile may load a part: only where this thread is the only
// one to use the kernel.
enum class PartFiles { kLoad, kRefuse };

// Thrown by ReportOfFile with kRefuse for a part file: it is to be reported
// where a kernel session may be used.
struct PartNeedsKernel : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The report of the file at `file` (no lookup of keys): a JSON report when
// its first byte is "{" (the file is opened once and read whole), else a
// part file, loaded and reported in a fresh kernel session, which must leave
// no kernel memory outstanding (with kRefuse, a part throws PartNeedsKernel).
// `source` is set to the file and its format ("report", "text", "binary"). A
// file that is missing, not a regular file or cannot be opened or read
// throws with the system's reason: "old/p.json: cannot open: Permission
// denied".
Report ReportOfFile(const std::string& file, ReportSource& source,
                    PartFiles parts = PartFiles::kLoad);

// The report of the part file or JSON report that a command-line argument
// names (FindPartFile: a key finds the file the kernel wrote for it).
Report ReportOf(const std::string& argument, ReportSource& source);

// Whether the file starts as every file the kernel writes: its header's
// first line.
bool HasKernelHeader(const std::string& file);

}  // namespace pmi_tool

#endif  // KTWI_TOOLS_PMI_TOOL_FILE_REPORTS_H
