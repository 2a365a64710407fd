// pmi-tool: builds parts from JSON fixtures in the simulated kernel, saves and
// loads them through the service layer of KTWIParasolidKernel, and reports
// what the Ps_MiAttributes accessors find on them.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"

#ifndef KTWI_EXAMPLES_DIR
#define KTWI_EXAMPLES_DIR "examples"
#endif

namespace {

const char kUsage[] =
    "usage:\n"
    "  pmi-tool build FIXTURE.json KEY [--binary]\n"
    "      build the part the fixture describes and save it as a transmit file\n"
    "      (text, or binary with --binary) under KEY\n"
    "  pmi-tool report KEY [--json]\n"
    "      load the part saved under KEY and print every feature and PMI item\n"
    "      the accessors find (--json: as a JSON document)\n"
    "  pmi-tool demo [--examples DIR] [--output DIR]\n"
    "      build, save, load and report the example parts (default examples:\n"
    "      " KTWI_EXAMPLES_DIR ") in a fresh directory, and roll back a user property\n";

int Usage(const std::string& problem) {
    std::cerr << "pmi-tool: " << problem << "\n" << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return Usage("no command given");
    const std::string command = args[0];
    std::vector<std::string> positional;
    bool binary = false, json = false;
    std::string examples = KTWI_EXAMPLES_DIR, output;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--binary" && command == "build") {
            binary = true;
        } else if (a == "--json" && command == "report") {
            json = true;
        } else if ((a == "--examples" || a == "--output") && command == "demo") {
            if (i + 1 >= args.size())
                return Usage(a + " needs a directory");
            (a == "--examples" ? examples : output) = args[++i];
        } else if (a.rfind("--", 0) == 0) {
            return Usage("unknown option " + a + " for " + command);
        } else {
            positional.push_back(a);
        }
    }
    if (command == "-h" || command == "--help" || command == "help") {
        std::cout << kUsage;
        return 0;
    }
    if (command == "build") {
        if (positional.size() != 2)
            return Usage("build takes a fixture and a key");
        return pmi_tool::RunBuild(positional[0], positional[1], binary, std::cout, std::cerr);
    }
    if (command == "report") {
        if (positional.size() != 1)
            return Usage("report takes a key");
        return pmi_tool::RunReport(positional[0], json, std::cout, std::cerr);
    }
    if (command == "demo") {
        if (!positional.empty())
            return Usage("demo takes no arguments besides its options");
        return pmi_tool::RunDemo(examples, output, std::cout, std::cerr);
    }
    return Usage("unknown command " + command);
}
