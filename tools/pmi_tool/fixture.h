// Parts described as JSON fixtures, built in the simulated kernel
// (examples/FIXTURES.md describes the format for users).
//
// A fixture is one part:
//   {
//     "title": "...", "description": "...",              (optional texts)
//     "definitions": [                                    (optional)
//       {"name": "KTWATTRIB_PMI_DREF", "class": 5801, "owners": [6005],
//        "fields": [5901, 5901, 5910]}                    (types, or
//        [{"type": 5901, "name": "DatumTag"}, ...] for a definition with
//        field names)
//     ],
//     "part": {"id": 1, "label": "...", "attributes": [...]},   (optional)
//     "entities": [
//       {"name": "hole", "class": "group" | "face" | <class token>,
//        "groupClass": 1000, "members": ["face"], "id": 10, "label": "Hole A",
//        "attributes": [
//          {"definition": "KTWATTRIB_HLDIA", "fields": {"0": 6.6}},
//          {"definition": "KTWATTRIB_PMI_DIMENSION_2",
//           "fields": {"DimensionValue": 25.4, "Precision": [2, 3]}}
//        ]}
//     ],
//     "userProperties": [                                 (optional)
//       {"group": "Material", "name": "Density", "value": "7.85", "type": 2}
//     ]
//   }
// Fields are named by index or by field name. Values: integers (5901), reals
// (5902), [x, y, z] or a list of them (5904 to 5906), text (5903 as bytes,
// 5910 as UTF-16); a single value or a list for the list types; a field not
// given is never set. "id" stores a KTWATTRIB_TAG list of one id, "label" a
// KTWATTRIB_UNICODENAME name; "members" name entities listed before the
// group. A definition the fixture does not describe must be one the library
// defines (see DefineLibraryDefinitions); one it describes must be new or
// agree with the library's. User properties are added with
// Ps_MiAttributes::AddUserProperty.
#ifndef KTWI_TOOLS_PMI_TOOL_FIXTURE_H
#define KTWI_TOOLS_PMI_TOOL_FIXTURE_H

#include <string>
#include <string_view>

#include "json_document.h"

namespace pmi_tool {

// Reads and parses a fixture file; the error names the file, and the line and
// column of a syntax error.
bool ReadFixture(const std::string& path, JsonDocument& fixture, std::string& error);

// Parses a fixture's text (json_document.h: linear in the text, nesting at
// most kMaxJsonDepth deep, integers exact in 64 bits, a key given twice in an
// object refused). A fault's error names the source and gives its line and
// column and the path of keys and indices to it
// ("entities[0].attributes[0].fields.0").
bool ParseFixture(std::string_view text, const std::string& source, JsonDocument& fixture,
                  std::string& error);

struct BuiltPart {
    int part = 0;  // 0 on failure
    std::string error;
    std::string title;
    std::size_t entities = 0;  // entities of the part, the part included
};

// Builds the fixture's part (the root of a parsed fixture) in the current
// kernel session, after the library's definitions are defined. Integers are
// taken only where they fit the kernel's 32 bits. On failure the error names
// the source and the place in the fixture, and no part is left.
BuiltPart BuildFixture(const JsonValue& fixture, const std::string& source);

}  // namespace pmi_tool

#endif  // KTWI_TOOLS_PMI_TOOL_FIXTURE_H
