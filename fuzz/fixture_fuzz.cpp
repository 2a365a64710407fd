// A fixture of arbitrary bytes, as pmi-tool reads one: the parse never
// throws and either gives a document or an error that says where the fault
// is; a document is then built into a part in a fresh kernel state, which
// either succeeds or reports why, and leaves no kernel memory outstanding.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "fixture.h"
#include "fuzz_support.h"
#include "part_report.h"
#include "simkernel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    nlohmann::json fixture;
    std::string error;
    if (!pmi_tool::ParseFixture(text, "fixture", fixture, error)) {
        fuzz::Check(!error.empty(), "a failed parse gives an error");
        fuzz::Check(error.find("line ") != std::string::npos,
                    "a parse error names its line: " + error);
        return 0;
    }
    simkernel::Reset();
    pmi_report::DefineLibraryDefinitions();
    const pmi_tool::BuiltPart built = pmi_tool::BuildFixture(fixture, "fuzz.json");
    fuzz::Check(built.part != 0 || !built.error.empty(), "a failed build gives an error");
    fuzz::Check(built.part == 0 || built.error.empty(), "a built part gives no error");
    fuzz::Check(simkernel::LiveBlockCount() == 0, "no kernel memory outstanding");
    simkernel::Reset();
    return 0;
}
