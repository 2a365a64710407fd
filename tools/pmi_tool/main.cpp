// pmi-tool: builds parts from JSON fixtures in the simulated kernel, saves and
// loads them through the service layer of KTWIParasolidKernel, reports what
// the Ps_MiAttributes accessors find on them (or re-prints a JSON report) and
// compares two parts or reports.
#include <CLI/CLI.hpp>
#include <algorithm>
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
#include "corpus_listing.h"
#include "corpus_run.h"
#include "ktwi_version.h"
#include "part_report.h"

#ifndef KTWI_EXAMPLES_DIR
#define KTWI_EXAMPLES_DIR "examples"
#endif
#ifndef KTWI_INSTALLED_EXAMPLES
// Taken from the directory of the executable, not the current one: with the tool in /opt/k/bin,
// DefaultExamples looks in /opt/k/share/KTWIParasolidKernel/examples.
#define KTWI_INSTALLED_EXAMPLES "../share/KTWIParasolidKernel/examples"
#endif

namespace {

namespace fs = std::filesystem;

// The example parts: those installed with the tool (KTWI_INSTALLED_EXAMPLES
// from the directory of the executable) when it runs from its installation,
// else the source tree's.
std::string DefaultExamples() {
    // With an error_code the filesystem queries below report failure by their result instead of
    // throwing, which matters because main calls this outside its try blocks.
    std::error_code ec;
    fs::path program;
#ifdef _WIN32
    // 32768 wide characters hold the longest path Windows supports. A name that does not fit is
    // cut and the buffer's size returned, so n < size refuses a truncated path and n > 0 a failed
    // call.
    std::wstring buffer(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n > 0 && n < buffer.size()) {
        program = fs::path(buffer.substr(0, n));
    }
#else
    // Gives an empty path where the link cannot be read, as on a system without /proc;
    // KTWI_EXAMPLES_DIR is then returned.
    program = fs::read_symlink("/proc/self/exe", ec);
#endif
    if (!program.empty()) {
        const fs::path installed = program.parent_path() / fs::u8path(KTWI_INSTALLED_EXAMPLES);
        if (fs::is_directory(installed, ec)) {
            // Folds a part such as bin/.. away, as the help of demo shows this path as its
            // default.
            return installed.lexically_normal().u8string();
        }
    }
    return KTWI_EXAMPLES_DIR;
}

// A command's exit code, or `failed` with a message when what it wrote to
// standard output did not all reach it (a full disk, a closed pipe).
int Finished(int code, int failed) {
    // Cleared so that a value left by an earlier, unrelated call is not printed as the reason.
    errno = 0;
    // cout goes first because its flush may pass text on to stdio's buffer, which the fflush below
    // then empties. A write that failed earlier has left cout in a failed state, so it is noticed
    // here too.
    const bool flushed = static_cast<bool>(std::cout.flush());
    // Kept apart since fflush may change errno.
    const int flushError = errno;
    // The error flag of stdout is sticky: it still tells of an earlier failed write when this
    // fflush has nothing left to write and succeeds.
    const bool written = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    if (flushed && written) {
        return code;
    }
    // The first failure names the reason. If the fault happened before this call, both values can
    // be 0 and the message ends without one.
    const int why = flushError != 0 ? flushError : errno;
    std::cerr << "pmi-tool: cannot write to standard output"
              << (why != 0 ? std::string(": ") + std::strerror(why) : std::string()) << "\n";
    return failed;
}

const char kExitCodes[] =
    "Exit codes: 0 success, 1 error (a message names the file and the fault), 2 usage.";
// diff and merge use 1 for a result, not a fault, so their errors share 2 with wrong usage; Usage
// and `failed` in main keep to this.
const char kDiffExitCodes[] =
    "Exit codes: 0 the parts are the same, 1 they differ, 2 error or usage.";

const char kPartHelp[] =
    "part file: a path or a key, with or without the extension (.xmt_txt is looked for "
    "before .xmt_bin); or a JSON report (report --json, KTWI_ReportPart)";

std::vector<std::string> FamilyNames() {
    std::vector<std::string> names;
    for (std::size_t f = 0; f < pmi_report::kFamilyCount; ++f) {
        names.emplace_back(pmi_report::kFamilies[f].key);
    }
    return names;
}

// The delimiter splits the text before the check runs, so datum,datumTarget is tested as two
// names. An unknown name becomes a parse error, which main reports as wrong usage. `families` is
// filled during parsing and has to outlive it.
void AddFamilyOption(CLI::App& command, std::vector<std::string>& families) {
    command.add_option("--family", families, "only these families, separated by commas")
        ->delimiter(',')
        ->type_name("NAME[,NAME...]")
        ->check(CLI::IsMember(FamilyNames()));
}

// Shared by diff and merge. --json is not added here because the two define it differently: its
// FILE may be left out for diff but not for merge.
void AddOutputOptions(CLI::App& command, pmi_tool::OutputFiles& files) {
    command.add_option("--junit", files.junit, "write JUnit XML: a test case per pair")
        ->type_name("FILE");
    command
        .add_option("--html", files.html,
                    "write one self-contained page: totals, a chart by family, every pair, "
                    "filtered by family and by result")
        ->type_name("FILE");
}

// `diff --json` is a flag for two files and takes a FILE for two
// directories or manifests: a word after it is its FILE when the command
// line has two arguments without it, else the word is one of them (and
// --json is moved to the end, where it takes nothing).
void PlaceJsonFlag(std::vector<std::string>& args) {
    if (args.size() < 2 || args[1] != "diff") {
        return;
    }
    // Options whose value is the next word, which must not be counted as a file. A value joined to
    // its option, as in --jobs=4, is one word and matches none of these. An option added to diff
    // that takes a value belongs here too.
    static const char* const kWithValue[] = {"-j",     "--jobs",  "--family", "--junit",
                                             "--html", "--shard", "--json"};
    std::size_t json = 0, positionals = 0;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--json" && json == 0) {
            json = i;
            if (i + 1 < args.size() && args[i + 1].rfind('-', 0) != 0) {
                ++i;  // its word, counted apart
            }
            continue;
        }
        if (!a.empty() && a[0] == '-') {
            if (std::find(std::begin(kWithValue), std::end(kWithValue), a) !=
                std::end(kWithValue)) {
                ++i;
            }
            continue;
        }
        ++positionals;
    }
    // `diff a --json b` counts one argument (a) with b set apart, so b is the second file and the
    // line becomes `diff a b --json`. `diff a b --json d.json` counts two and stays, d.json being
    // the FILE. A --json with no word after it stays as well.
    if (json == 0 || json + 1 >= args.size() || args[json + 1].rfind('-', 0) == 0 ||
        positionals != 1) {
        return;
    }
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(json));
    args.push_back("--json");
}

}  // namespace

// Declares the commands, parses the arguments, checks which diff options fit the kind of its two
// arguments, then runs the chosen command and turns lost output or an exception into an error
// code. The options write into the local variables declared beside them, so those hold the user's
// values only after app.parse.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    PlaceJsonFlag(args);
    CLI::App app{
        "pmi-tool: builds parts from JSON fixtures in the simulated kernel, saves them as "
        "transmit files through the service layer of KTWIParasolidKernel, and reports and "
        "compares what the Ps_MiAttributes accessors find on them.",
        "pmi-tool"};
    app.set_version_flag("--version",
                         std::string("pmi-tool ") + KTWI_VERSION_STRING + " (KTWIParasolidKernel " +
                             KTWI_VERSION_STRING + ")",
                         "print the version and exit");
    // Exactly one command, so at most one of the commands tested below is parsed and the last
    // branch of the dispatch can only be demo.
    app.require_subcommand(1);
    // Paths such as /work/part are arguments, on Windows too (the commands
    // inherit this).
    app.allow_windows_style_options(false);
    app.footer(
        "Exit codes: 0 success, 1 error (a message names the file and the fault), 2 usage; "
        "diff and merge: 0 the parts are the same, 1 they differ, 2 error or usage.");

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
    std::vector<std::string> diffFamilies;
    pmi_tool::CorpusOptions corpus;
    std::string diffJsonFile, shard;
    CLI::App* diff = app.add_subcommand(
        "diff",
        "compare two parts' reports (or JSON reports) family by family, items matched by their "
        "KTWATTRIB_TAG id (by order where they have none), and print only the differences; or "
        "two directories (searched recursively) or manifests (one path a line) pair by pair");
    diff->add_option("BEFORE", before, std::string(kPartHelp) + "; or a directory or manifest")
        ->required();
    diff->add_option("AFTER", after, "the same of the other side")->required();
    // With expected(0, 1), count() tells whether --json was given and an empty diffJsonFile that
    // no FILE came with it; the checks after parsing need both. The optional value is also why
    // PlaceJsonFlag exists: a part's name after the flag could be taken for its FILE.
    CLI::Option* diffJson = diff->add_option("--json", diffJsonFile,
                                             "two files: print the differences as a JSON "
                                             "document; directories or manifests: write the "
                                             "summary to FILE (tools/pmi_tool/summary.schema.json)")
                                ->expected(0, 1)
                                ->type_name("[FILE]");
    AddFamilyOption(*diff, diffFamilies);
    CLI::Option* jobs = diff->add_option("-j,--jobs", corpus.jobs,
                                         "pairs compared at once (default: the number of cores)")
                            ->check(CLI::Range(1u, 4096u))
                            ->type_name("N");
    CLI::Option* quiet =
        diff->add_flag("--quiet", corpus.quiet, "no progress line on a terminal's standard error");
    AddOutputOptions(*diff, corpus.files);
    CLI::Option* shardOption =
        diff->add_option("--shard", shard,
                         "compare only the K-th of N parts of the pairs, chosen by a hash of "
                         "their relative paths (pmi-tool merge joins the shards' --json)")
            ->type_name("K/N");
    diff->footer(std::string(kDiffExitCodes) +
                 " Directories and manifests: 0 every pair is the same, 1 one differs or is "
                 "only on one side, 2 one failed (the others are still compared) or error.");

    std::vector<std::string> summaries;
    pmi_tool::OutputFiles merged;
    CLI::App* merge = app.add_subcommand(
        "merge",
        "join the summaries (diff --shard K/N --json FILE) of every shard of a corpus diff "
        "into the outputs of one unsharded run");
    merge->add_option("SUMMARY", summaries, "the summaries of shards 1/N to N/N")->required();
    merge->add_option("--json", merged.json, "write the summary to FILE")->type_name("FILE");
    AddOutputOptions(*merge, merged);
    merge->footer(kDiffExitCodes);

    CLI::App* worker = app.add_subcommand("diff-worker", "");
    // An empty group keeps the command out of the help. It still has its name, so the check for
    // unknown words below lets it through.
    worker->group("");  // started by diff itself

    // Evaluated whatever command is run, so that capture_default_str can show the directory in the
    // help.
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
        // The empty filter lists the commands declared; without an argument the call would list
        // those parsed, none at this point.
        for (const CLI::App* command : app.get_subcommands({})) {
            known = known || command->check_name(argv[1]);
        }
        if (!known) {
            std::cerr << "pmi-tool: unknown command " << argv[1]
                      << " (the commands: build, report, diff, merge, demo)\n"
                      << "Run 'pmi-tool --help' for the usage.\n";
            return pmi_tool::kExitUsage;
        }
    }
    // The code depends on the command parsed so far: a wrong option of diff must not return 1,
    // which a script would read as a difference.
    const auto Usage = [&](const std::string& what) {
        std::cerr << "pmi-tool: " << what << "\n"
                  << "Run 'pmi-tool --help' or 'pmi-tool COMMAND --help' for the usage.\n";
        return diff->parsed() || merge->parsed() ? pmi_tool::kExitDiffError : pmi_tool::kExitUsage;
    };
    try {
        // This overload of parse takes the words last first and without the program's name, hence
        // the reverse range that stops short of args[0]. It reads args, not argv, to include what
        // PlaceJsonFlag moved.
        std::vector<std::string> reversed(args.rbegin(), args.rend() - 1);
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports these as exceptions with code 0. Their text goes through Finished, since
        // help that cannot be written is an error too.
        if (e.get_exit_code() == 0) {  // --help, --version
            return Finished(app.exit(e, std::cout, std::cerr), pmi_tool::kExitError);
        }
        return Usage(e.what());
    }

    // Two directories or manifests, or two files (parts or reports).
    bool corpusDiff = false;
    if (diff->parsed()) {
        const auto IsCorpus = [](const std::string& argument) {
            return pmi_tool::KindOfArgument(argument) != pmi_tool::CorpusArgument::kPairFile;
        };
        // Both have to be a directory or manifest; with one of each the command is handled as a
        // diff of two files.
        corpusDiff = IsCorpus(before) && IsCorpus(after);
        if (corpusDiff) {
            if (diffJson->count() > 0 && diffJsonFile.empty()) {
                return Usage(
                    "diff of directories or manifests: --json takes the FILE to write the summary "
                    "to");
            }
            corpus.files.json = diffJsonFile;
            corpus.families = diffFamilies;
            if (shardOption->count() > 0) {
                unsigned k = 0, n = 0;
                char end = 0;
                // The trailing %c catches leftovers: 2/4 converts two fields and passes, while
                // 2/4x converts three and a lone 2 just one, so both are refused. 0/4 and 5/4 fail
                // the range tests.
                if (std::sscanf(shard.c_str(), "%u/%u%c", &k, &n, &end) != 2 || k < 1 || k > n ||
                    n > 1000000) {
                    return Usage("--shard " + shard + ": expected K/N with 1 <= K <= N");
                }
                corpus.shardIndex = k;
                corpus.shardCount = n;
            }
        } else {
            // Refused rather than silently ignored. --junit and --html are looked up by name
            // because AddOutputOptions hands back no pointers; get_option throws for an unknown
            // name and no try surrounds it, so a renamed option must be renamed here too.
            for (const CLI::Option* option : {jobs, quiet, shardOption, diff->get_option("--junit"),
                                              diff->get_option("--html")}) {
                if (option->count() > 0) {
                    return Usage(option->get_name() +
                                 " is for directories or manifests, not for two files");
                }
            }
            if (!diffJsonFile.empty()) {
                return Usage("--json " + diffJsonFile +
                             ": a FILE is for directories or manifests; for two files --json "
                             "prints the differences as JSON");
            }
        }
    }

    // Worked out before the command runs, so that an exception or lost output ends in the code the
    // command documents for errors.
    const int failed =
        diff->parsed() || merge->parsed() ? pmi_tool::kExitDiffError : pmi_tool::kExitError;
    try {
        int code = 0;
        if (build->parsed()) {
            code = pmi_tool::RunBuild(fixture, key, binary, std::cout, std::cerr);
        } else if (reportCommand->parsed()) {
            code = pmi_tool::RunReport(part, report, std::cout, std::cerr);
        } else if (diff->parsed() && corpusDiff) {
            code = pmi_tool::RunCorpusDiff(before, after, corpus, true, std::cout, std::cerr);
        } else if (diff->parsed()) {
            code = pmi_tool::RunDiff(before, after, diffJson->count() > 0, diffFamilies, std::cout,
                                     std::cerr);
        } else if (merge->parsed()) {
            code = pmi_tool::RunMerge(summaries, merged, std::cout, std::cerr);
        } else if (worker->parsed()) {
            // The worker is handed neither stream, and its code is returned as it is, without the
            // flush check of Finished.
            return pmi_tool::RunDiffWorker();
        } else {
            code = pmi_tool::RunDemo(examples, demoOutput, std::cout, std::cerr);
        }
        return Finished(code, failed);
    } catch (const std::exception& e) {
        std::cerr << "pmi-tool: " << e.what() << "\n";
    } catch (...) {
        std::cerr << "pmi-tool: unexpected failure\n";
    }
    return failed;
}
