// The simulated kernel's fixture builder, for an application's own tests:
// parts described as JSON fixtures (the format: examples/FIXTURES.md,
// installed with this header as share/doc/KTWIParasolidKernel/examples/FIXTURES.md)
// built in the current session of the simulated kernel. Installed with the
// simulated kernel (component SimulatedKernel) as the static library
// KTWIParasolidKernel::simkernel_fixture (pkg-config module
// KTWIParasolidKernel-SimulatedKernel).
//
// A C++ interface like simkernel.h: for programs built with the compiler the
// kit was built with (GCC or Clang on Linux, MinGW-w64 on Windows).
#ifndef KTWI_TOOLS_TEST_KIT_SIMKERNEL_FIXTURE_H
#define KTWI_TOOLS_TEST_KIT_SIMKERNEL_FIXTURE_H

#include <string>

namespace simkernel {

// Makes the library define in the current kernel session every attribute
// definition it knows, exactly as a translator's calls would: every read
// accessor runs once on no entity (tag 0), and AddUserProperty on no part.
// Reads and writes no attribute. A test that attaches attributes by hand
// calls it first (SetDoubles and the like need the definition).
void DefineLibraryDefinitions();

struct FixturePart {
    int part = 0;         // the part built; 0 when the fixture was refused
    std::string message;  // why: the source, the place in the fixture and the fault
    std::string title;    // the fixture's "title", if it has one
    bool ok() const { return part != 0; }
};

// Builds the part the fixture file describes in the current session, after
// DefineLibraryDefinitions(). Messages name the file, and the line and
// column of a syntax error, for example
//   "hole.json: entities[0] (hole).attributes[0] (KTWATTRIB_HLDIA).fields.0:
//    expected a number, found a string".
// A refused fixture leaves no part behind.
FixturePart BuildFixtureFile(const std::string& path);

// The same for a fixture's JSON text; `source` names it in the messages.
FixturePart BuildFixture(const std::string& json, const std::string& source);

}  // namespace simkernel

#endif  // KTWI_TOOLS_TEST_KIT_SIMKERNEL_FIXTURE_H
