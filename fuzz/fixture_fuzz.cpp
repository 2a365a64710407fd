// A fixture of arbitrary bytes, as pmi-tool and the test kit read one: the
// parse either gives a document or an error that says where the fault is; a
// document is then built into a part in a fresh kernel state, which either
// succeeds or reports why, and leaves no kernel memory outstanding. A part
// built is what the text says, as an independent parser (nlohmann-json)
// reads the text: the entities in their order and classes, group classes and
// members, and the id and label of the part and of each entity, read back
// from the simulated kernel. The custom mutator (json_mutator.cpp) nests
// values, repeats members and puts numbers at the edges of their ranges.
#include <climits>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fixture.h"
#include "fuzz_support.h"
#include "part_report.h"
#include "simkernel.h"
#include "text_codec.h"

using fuzz::Check;
using nlohmann::json;

namespace {

// The first attribute of a definition on an entity, or 0.
int FirstAttribute(int entity, const char* definition) {
    const std::vector<int> attributes =
        simkernel::AttributesOf(entity, simkernel::FindAttDefTag(definition));
    return attributes.empty() ? 0 : attributes.front();
}

// The text's "id" and "label" of an entity are on the entity built.
void CheckIdAndLabel(const json& described, int entity, const std::string& what) {
    if (described.contains("id")) {
        const json& id = described["id"];
        Check(id.is_number_integer() && id.get<long long>() >= INT_MIN &&
                  id.get<long long>() <= INT_MAX &&
                  !(id.is_number_unsigned() && id.get<unsigned long long>() > INT_MAX),
              what + ": a part is built only with ids that fit");
        const int attribute = FirstAttribute(entity, "KTWATTRIB_TAG");
        Check(attribute != 0 && simkernel::GetInts(attribute, 0) == std::vector<int>{id.get<int>()},
              what + ": the id built is the id of the text");
    }
    if (described.contains("label")) {
        std::u16string label;
        Check(described["label"].is_string() &&
                  pmi_report::Utf16FromUtf8(described["label"].get<std::string>(), label),
              what + ": a part is built only with labels that are texts");
        const int attribute = FirstAttribute(entity, "KTWATTRIB_UNICODENAME");
        Check(attribute != 0 && simkernel::GetUString(attribute, 0) == label,
              what + ": the label built is the label of the text");
    }
}

int ClassOf(const json& described) {
    const json& c = described["class"];
    if (c.is_string()) {
        return c == "group" ? simkernel::kClassGroup : simkernel::kClassFace;
    }
    return c.get<int>();
}

void CheckBuilt(const std::string& text, int part) {
    const json described = json::parse(text, nullptr, false);
    Check(described.is_object(), "a part is built only of a JSON object");
    if (described.contains("part")) {
        CheckIdAndLabel(described["part"], part, "part");
    }
    const std::vector<int> built = simkernel::EntitiesOf(part);
    const json entities = described.contains("entities") ? described["entities"] : json::array();
    // The entities of the text, then the groups its user properties add.
    const std::size_t properties =
        described.contains("userProperties") ? described["userProperties"].size() : 0;
    Check(entities.is_array() && entities.size() <= built.size() &&
              built.size() - entities.size() <= properties,
          "the part holds the entities of the text");
    for (std::size_t i = entities.size(); i < built.size(); ++i) {
        Check(simkernel::EntityClass(built[i]) == simkernel::kClassGroup,
              "a user property adds a group");
    }
    std::map<std::string, int> byName;
    for (std::size_t i = 0; i < entities.size(); ++i) {
        const json& e = entities[i];
        const std::string what = "entities[" + std::to_string(i) + "]";
        Check(simkernel::EntityClass(built[i]) == ClassOf(e), what + ": the class of the text");
        if (simkernel::EntityClass(built[i]) == simkernel::kClassGroup) {
            Check(simkernel::GroupClass(built[i]) == e.value("groupClass", 1000),
                  what + ": the group class of the text");
            std::vector<int> members;
            for (const json& name : e.value("members", json::array())) {
                members.push_back(byName.at(name.get<std::string>()));
            }
            Check(simkernel::GroupMembers(built[i]) == members, what + ": the members of the text");
        }
        if (e.contains("name")) {
            byName[e["name"].get<std::string>()] = built[i];
        }
        CheckIdAndLabel(e, built[i], what);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    pmi_tool::JsonDocument fixture;
    std::string error;
    if (!pmi_tool::ParseFixture(text, "fixture", fixture, error)) {
        Check(!error.empty(), "a failed parse gives an error");
        Check(error.find("line ") != std::string::npos, "a parse error names its line: " + error);
        return 0;
    }
    simkernel::Reset();
    pmi_report::DefineLibraryDefinitions();
    const pmi_tool::BuiltPart built = pmi_tool::BuildFixture(fixture.root(), "fuzz.json");
    Check(built.part != 0 || !built.error.empty(), "a failed build gives an error");
    Check(built.part == 0 || built.error.empty(), "a built part gives no error");
    Check(built.part != 0 || simkernel::Bodies().empty(), "a refused fixture leaves no part");
    if (built.part != 0) {
        CheckBuilt(text, built.part);
    }
    Check(simkernel::LiveBlockCount() == 0, "no kernel memory outstanding");
    simkernel::Reset();
    return 0;
}
