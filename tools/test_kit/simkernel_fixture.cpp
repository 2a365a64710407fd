/*
 * Both entry points parse a fixture into JSON, then share one build step that sets up the
 * attribute definitions, runs the tool's own fixture builder and copies its outcome into a
 * FixturePart.
 */
#include "simkernel_fixture.h"

#include <nlohmann/json.hpp>

#include "pmi_tool/fixture.h"
#include "part_report.h"

namespace simkernel {
namespace {

FixturePart Build(const nlohmann::json& fixture, const std::string& source) {
    // Must precede the build, which may attach attributes that need these definitions in the
    // session.
    DefineLibraryDefinitions();
    const pmi_tool::BuiltPart built = pmi_tool::BuildFixture(fixture, source);
    FixturePart result;
    result.part = built.part;
    result.message = built.error;
    result.title = built.title;
    return result;
}

}  // namespace

void DefineLibraryDefinitions() {
    pmi_report::DefineLibraryDefinitions();
}

FixturePart BuildFixtureFile(const std::string& path) {
    nlohmann::json fixture;
    // Takes the reader's message directly; its part stays 0, so ok() is false on the early return.
    FixturePart refused;
    if (!pmi_tool::ReadFixture(path, fixture, refused.message))
        return refused;
    return Build(fixture, path);
}

FixturePart BuildFixture(const std::string& json, const std::string& source) {
    nlohmann::json fixture;
    FixturePart refused;
    // Text that fails to parse returns here, before any definition is made in the session.
    if (!pmi_tool::ParseFixture(json, source, fixture, refused.message))
        return refused;
    return Build(fixture, source);
}

}  // namespace simkernel
