/*
 * Turns a JSON fixture, from a file or from text, into a part: both entry points parse first and
 * share one build step, which a fixture that fails to parse never reaches.
 */
#include "simkernel_fixture.h"

#include "part_report.h"
#include "pmi_tool/fixture.h"

namespace simkernel {
namespace {

FixturePart Build(const pmi_tool::JsonDocument& fixture, const std::string& source) {
    // Must precede the build, as attaching attributes needs their definitions in the session.
    DefineLibraryDefinitions();
    const pmi_tool::BuiltPart built = pmi_tool::BuildFixture(fixture.root(), source);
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
    pmi_tool::JsonDocument fixture;
    FixturePart refused;
    // The parser writes its error straight into refused, whose part stays 0, so ok() is false.
    if (!pmi_tool::ReadFixture(path, fixture, refused.message)) {
        return refused;
    }
    return Build(fixture, path);
}

FixturePart BuildFixture(const std::string& json, const std::string& source) {
    pmi_tool::JsonDocument fixture;
    FixturePart refused;
    if (!pmi_tool::ParseFixture(json, source, fixture, refused.message)) {
        return refused;
    }
    return Build(fixture, source);
}

}  // namespace simkernel
