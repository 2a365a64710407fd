// The commands of pmi-tool. Each writes what it has to say to `out`, its
// errors to `err` (a message that names the file and the fault), and returns
// the process's exit code: 0 success, 1 error; `diff` 0 same, 1 different,
// 2 error. No exception leaves a command.
#ifndef KTWI_TOOLS_PMI_TOOL_COMMANDS_H
#define KTWI_TOOLS_PMI_TOOL_COMMANDS_H

#include <ostream>
#include <string>
#include <vector>

namespace pmi_tool {

constexpr int kExitSuccess = 0;
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;
constexpr int kExitSame = 0;
constexpr int kExitDifferent = 1;
constexpr int kExitDiffError = 2;

// pmi-tool build FIXTURE.json KEY [--binary]
int RunBuild(const std::string& fixture, const std::string& key, bool binary, std::ostream& out,
             std::ostream& err);

struct ReportOptions {
    bool json = false;
    std::vector<std::string> families;  // all when empty
    std::string output;                 // standard output when empty
};

// pmi-tool report PART [--json] [--family NAME,...] [--output FILE]
int RunReport(const std::string& part, const ReportOptions& options, std::ostream& out,
              std::ostream& err);

// pmi-tool diff BEFORE AFTER [--json] [--family NAME,...]
int RunDiff(const std::string& before, const std::string& after, bool json,
            const std::vector<std::string>& families, std::ostream& out, std::ostream& err);

// pmi-tool demo [--examples DIR] [--output DIR]
int RunDemo(const std::string& examples, const std::string& output, std::ostream& out,
            std::ostream& err);

}  // namespace pmi_tool

#endif  // KTWI_TOOLS_PMI_TOOL_COMMANDS_H
