// The commands of pmi-tool. Each writes what it has to say to `out`, its
// errors to `err`, and returns the process's exit code.
#ifndef KTWI_TOOLS_PMI_TOOL_COMMANDS_H
#define KTWI_TOOLS_PMI_TOOL_COMMANDS_H

#include <ostream>
#include <string>

namespace pmi_tool {

// pmi-tool build FIXTURE.json KEY [--binary]
int RunBuild(const std::string& fixture, const std::string& key, bool binary, std::ostream& out,
             std::ostream& err);

// pmi-tool report KEY [--json]
int RunReport(const std::string& key, bool json, std::ostream& out, std::ostream& err);

// pmi-tool demo [--examples DIR] [--output DIR]
int RunDemo(const std::string& examples, const std::string& output, std::ostream& out,
            std::ostream& err);

}  // namespace pmi_tool

#endif  // KTWI_TOOLS_PMI_TOOL_COMMANDS_H
