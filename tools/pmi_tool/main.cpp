// pmi-tool: builds parts from JSON fixtures in the simulated kernel, saves and
// loads them through the service layer of KTWIParasolidKernel, reports what
// the Ps_MiAttributes accessors find on them and compares two parts.
#include <CLI/CLI.hpp>
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"
#include "ktwi_version.h"
#include "part_report.h"

#ifndef KTWI_EXAMPLES_DIR
#define KTWI_EXAMPLES_DIR "examples"
#endif

namespace {

const char kExitCodes[] =
    "Exit codes: 0 success, 1 error (a message names the file and the fault), 2 usage.";
const char kDiffExitCodes[] =
    "Exit codes: 0 the parts are the same, 1 they differ, 2 error or usage.";

const char kPartHelp[] =
    "part file: a path or a key, with or without the extension (.xmt_txt is looked for "
    "before .xmt_bin)";

std::vector<std::string> FamilyNames() {
    std::vector<std::string> names;
    for (std::size_t f = 0; f < pmi_tool::kFamilyCount; ++f)
        names.emplace_back(pmi_tool::kFamilies[f].key);
    return names;
}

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
    app.require_subcommand(1);
    // Paths such as /work/part are arguments, on Windows too (the commands
    // inherit this).
    app.allow_windows_style_options(false);
    app.footer(
        "Exit codes: 0 success, 1 error (a message names the file and the fault), 2 usage; "
        "diff: 0 the parts are the same, 1 they differ, 2 error or usage.");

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
        "accessors find, family by family");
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
        "compare two parts' reports family by family, items matched by their KTWATTRIB_TAG id "
        "(by order where they have none), and print only the differences");
    diff->add_option("BEFORE", before, kPartHelp)->required();
    diff->add_option("AFTER", after, kPartHelp)->required();
    diff->add_flag("--json", diffJson, "print the differences as a JSON document");
    AddFamilyOption(*diff, diffFamilies);
    diff->footer(kDiffExitCodes);

    std::string examples = KTWI_EXAMPLES_DIR, demoOutput;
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
        if (e.get_exit_code() == 0)
            return app.exit(e, std::cout, std::cerr);  // --help, --version
        std::cerr << "pmi-tool: " << e.what() << "\n"
                  << "Run 'pmi-tool --help' or 'pmi-tool COMMAND --help' for the usage.\n";
        return diff->parsed() ? pmi_tool::kExitDiffError : pmi_tool::kExitUsage;
    }

    try {
        if (build->parsed())
            return pmi_tool::RunBuild(fixture, key, binary, std::cout, std::cerr);
        if (reportCommand->parsed())
            return pmi_tool::RunReport(part, report, std::cout, std::cerr);
        if (diff->parsed())
            return pmi_tool::RunDiff(before, after, diffJson, diffFamilies, std::cout, std::cerr);
        return pmi_tool::RunDemo(examples, demoOutput, std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "pmi-tool: " << e.what() << "\n";
    } catch (...) {
        std::cerr << "pmi-tool: unexpected failure\n";
    }
    return diff->parsed() ? pmi_tool::kExitDiffError : pmi_tool::kExitError;
}
