// pmi-tool: builds parts from JSON fixtures in the simulated kernel, saves and
// loads them through the service layer of KTWIParasolidKernel, reports what
// the Ps_MiAttributes accessors find on them (or re-prints a JSON report) and
// compares two parts or reports.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "commands.h"
#include "ktwi_version.h"
#include "part_report.h"

#ifndef KTWI_EXAMPLES_DIR
// A relative fallback like this one is resolved against the current directory, because
// DefaultExamples returns it unchanged.
#define KTWI_EXAMPLES_DIR "examples"
#endif
#ifndef KTWI_INSTALLED_EXAMPLES
// Joined to the directory of the executable, not to the current directory. With this default, a
// tool in /opt/k/bin finds its examples in /opt/k/share/KTWIParasolidKernel/examples.
#define KTWI_INSTALLED_EXAMPLES "../share/KTWIParasolidKernel/examples"
#endif

namespace {

namespace fs = std::filesystem;

// The example parts: those installed with the tool (KTWI_INSTALLED_EXAMPLES
// from the directory of the executable) when it runs from its installation,
// else the source tree's.
std::string DefaultExamples() {
    // The error code overloads keep the lookups below from throwing. When the executable can't be
    // located, program stays empty and the source tree's examples are used.
    std::error_code ec;
    fs::path program;
#ifdef _WIN32
    std::wstring buffer(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // GetModuleFileNameW returns 0 on failure and the full buffer size when it had to cut the
    // path, so only a count strictly between the two is a whole path. The count leaves out the
    // terminating null, which makes it the right length for substr.
    if (n > 0 && n < buffer.size())
        program = fs::path(buffer.substr(0, n));
#else
    program = fs::read_symlink("/proc/self/exe", ec);
#endif
    if (!program.empty()) {
        const fs::path installed = program.parent_path() / fs::u8path(KTWI_INSTALLED_EXAMPLES);
        // A missing directory and a failed query both give false here, and both lead to the source
        // tree's examples.
        if (fs::is_directory(installed, ec))
            return installed.lexically_normal().u8string();
    }
    return KTWI_EXAMPLES_DIR;
}

// A command's exit code, or `failed` with a message when what it wrote to
// standard output did not all reach it (a full disk, a closed pipe).
int Finished(int code, int failed) {
    // Cleared so that a value found after the flush comes from the flush and not from some earlier
    // call. It is saved in flushError before the C level flush, which may overwrite errno.
    errno = 0;
    // Stream errors stay set, so this also reports a write that failed earlier while the command
    // was running.
    const bool flushed = static_cast<bool>(std::cout.flush());
    const int flushError = errno;
    // std::cout normally hands its text to stdout's own buffer, so that buffer has to be flushed
    // too. ferror catches an error stdout recorded before this flush.
    const bool written = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    if (flushed && written)
        return code;
    // Both values can be 0, for instance when an earlier write failed and errno has been cleared
    // since. The message then gives no reason.
    const int why = flushError != 0 ? flushError : errno;
    std::cerr << "pmi-tool: cannot write to standard output"
              << (why != 0 ? std::string(": ") + std::strerror(why) : std::string()) << "\n";
    return failed;
}

const char kExitCodes[] =
    "Exit codes: 0 success, 1 error (a message names the file and the fault), 2 usage.";
// The diff command needs its own text because its 1 is a result, not an error.
const char kDiffExitCodes[] =
    "Exit codes: 0 the parts are the same, 1 they differ, 2 error or usage.";

const char kPartHelp[] =
    "part file: a path or a key, with or without the extension (.xmt_txt is looked for "
    "before .xmt_bin); or a JSON report (report --json, KTWI_ReportPart)";

// The names come from the table the reports are built on, so a family added there is accepted by
// --family without a change here.
std::vector<std::string> FamilyNames() {
    std::vector<std::string> names;
    for (std::size_t f = 0; f < pmi_report::kFamilyCount; ++f)
        names.emplace_back(pmi_report::kFamilies[f].key);
    return names;
}

// CLI11 keeps a reference to families, so the vector must outlive the parse. Each name between
// commas is checked by itself, and an unknown one is a usage error. Without the option the vector
// stays empty, which DiffReports takes as all families.
void AddFamilyOption(CLI::App& command, std::vector<std::string>& families) {
    command.add_option("--family", families, "only these families, separated by commas")
        ->delimiter(',')
        ->type_name("NAME[,NAME...]")
        ->check(CLI::IsMember(FamilyNames()));
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "pmi-tool: builds parts from JSON fixtures in the simulated kernel, saves them as "
        "transmit files through the service layer of KTWIParasolidKernel, and reports and "
        "compares what the Ps_MiAttributes accessors find on them.",
        "pmi-tool"};
    app.set_version_flag("--version",
                         std::string("pmi-tool ") + KTWI_VERSION_STRING + " (KTWIParasolidKernel " +
                             KTWI_VERSION_STRING + ")",
                         "print the version and exit");
    // Exactly one command must be given. The last else of the dispatch below relies on this when
    // it runs demo without a test.
    app.require_subcommand(1);
    // Paths such as /work/part are arguments, on Windows too (the commands
    // inherit this).
    app.allow_windows_style_options(false);
    app.footer(
        "Exit codes: 0 success, 1 error (a message names the file and the fault), 2 usage; "
        "diff: 0 the parts are the same, 1 they differ, 2 error or usage.");

    // These variables, and those of the other commands below, are bound to options by reference.
    // They hold the user's values only after app.parse and must live until the command has run.
    std::string fixture, key;
    bool binary = false;
    CLI::App* build = app.add_subcommand(
        "build", "build the part a fixture describes and save it as KEY.xmt_txt (KEY.xmt_bin)");
    build->add_option("FIXTURE", fixture, "the JSON fixture (examples/FIXTURES.md)")->required();
    build->add_option("KEY", key, "the file to write, the extension added unless given")
        ->required();
    build->add_flag("--binary", binary, "save as a binary transmit file");
    build->footer(kExitCodes);

    std::string part;
    pmi_tool::ReportOptions report;
    CLI::App* reportCommand = app.add_subcommand(
        "report",
        "load a part in a fresh kernel session and print every feature and PMI item the "
        "accessors find, family by family; or print a JSON report again");
    reportCommand->add_option("PART", part, kPartHelp)->required();
    reportCommand->add_flag("--json", report.json,
                            "print a JSON document (tools/pmi_tool/report.schema.json)");
    AddFamilyOption(*reportCommand, report.families);
    reportCommand->add_option("--output", report.output, "write the report to FILE")
        ->type_name("FILE");
    reportCommand->footer(kExitCodes);

    std::string before, after;
    bool diffJson = false;
    std::vector<std::string> diffFamilies;
    CLI::App* diff = app.add_subcommand(
        "diff",
        "compare two parts' reports (or JSON reports) family by family, items matched by their "
        "KTWATTRIB_TAG id (by order where they have none), and print only the differences");
    diff->add_option("BEFORE", before, kPartHelp)->required();
    diff->add_option("AFTER", after, kPartHelp)->required();
    diff->add_flag("--json", diffJson, "print the differences as a JSON document");
    AddFamilyOption(*diff, diffFamilies);
    diff->footer(kDiffExitCodes);

    // Set before the option is added, because capture_default_str copies the value at that moment
    // into the help text.
    std::string examples = DefaultExamples(), demoOutput;
    CLI::App* demo = app.add_subcommand(
        "demo",
        "build, save, load and report the example parts in a fresh directory, and roll back a "
        "user property");
    demo->add_option("--examples", examples, "the example parts")
        ->type_name("DIR")
        ->capture_default_str();
    demo->add_option("--output", demoOutput, "the directory for the transmit files (new or empty)")
        ->type_name("DIR");
    demo->footer(kExitCodes);

    // A first word that is neither an option nor a command is named as such
    // (CLI11 would only say that a command is required).
    if (argc > 1 && argv[1][0] != '-') {
        bool known = false;
        // An empty filter selects the registered commands; the overload without an argument would
        // give only those already parsed, and nothing has been parsed yet.
        for (const CLI::App* command : app.get_subcommands({}))
            known = known || command->check_name(argv[1]);
        if (!known) {
            std::cerr << "pmi-tool: unknown command " << argv[1]
                      << " (the commands: build, report, diff, demo)\n"
                      << "Run 'pmi-tool --help' for the usage.\n";
            return pmi_tool::kExitUsage;
        }
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports a request for help or the version as an exception with exit code 0. The
        // text still passes through Finished, so help that could not be written ends with an
        // error.
        if (e.get_exit_code() == 0)  // --help, --version
            return Finished(app.exit(e, std::cout, std::cerr), pmi_tool::kExitError);
        std::cerr << "pmi-tool: " << e.what() << "\n"
                  << "Run 'pmi-tool --help' or 'pmi-tool COMMAND --help' for the usage.\n";
        // CLI11's own error numbers are not passed on, since they do not match the documented
        // codes. diff counts as parsed once its name has been read, even if its arguments are at
        // fault.
        return diff->parsed() ? pmi_tool::kExitDiffError : pmi_tool::kExitUsage;
    }

    // For diff this must differ from 1, or a script would take a failure for parts that differ. It
    // serves both exceptions and output that could not be written.
    const int failed = diff->parsed() ? pmi_tool::kExitDiffError : pmi_tool::kExitError;
    try {
        int code = 0;
        if (build->parsed())
            code = pmi_tool::RunBuild(fixture, key, binary, std::cout, std::cerr);
        else if (reportCommand->parsed())
            code = pmi_tool::RunReport(part, report, std::cout, std::cerr);
        else if (diff->parsed())
            code = pmi_tool::RunDiff(before, after, diffJson, diffFamilies, std::cout, std::cerr);
        else
            code = pmi_tool::RunDemo(examples, demoOutput, std::cout, std::cerr);
        return Finished(code, failed);
    } catch (const std::exception& e) {
        std::cerr << "pmi-tool: " << e.what() << "\n";
    } catch (...) {
        std::cerr << "pmi-tool: unexpected failure\n";
    }
    return failed;
}
