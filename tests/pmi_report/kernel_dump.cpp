// kernel_dump PART_FILE DUMP.json: loads a part file in a session of the
// simulated kernel and writes everything of the session a report can read
// (definitions, the part's entities and groups, every attribute's fields) as
// JSON, for the test kernel to hold the same data. Reals are given as their
// 64 bits, so that every double comes back bit for bit.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "host_client.h"
#include "session.h"
#include "simkernel.h"

namespace {

using nlohmann::json;

// Copies the bytes with memcpy, since reading a double through an integer pointer would break the
// aliasing rules. For example, 1.0 becomes 4607182418800017408. Being a whole number, that passes
// through JSON text without rounding, as do negative zero and NaN.
std::uint64_t Bits(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// Returns null for a field that is not set and an array otherwise, so a field set to nothing gives
// []. Load in test_kernel.cpp tells the two apart by this. A type not named here is read as a
// UString.
json Field(int attrib, int field, int type) {
    if (!simkernel::FieldIsSet(attrib, field)) {
        return nullptr;
    }
    json values = json::array();
    if (type == 5901) {
        for (int v : simkernel::GetInts(attrib, field)) {
            values.push_back(v);
        }
    } else if (type == 5902) {
        for (double v : simkernel::GetDoubles(attrib, field)) {
            values.push_back(Bits(v));
        }
    } else if (type == 5904 || type == 5905 || type == 5906) {
        for (const PK_VECTOR_s& v : simkernel::GetVectors(attrib, field)) {
            values.push_back({Bits(v.x), Bits(v.y), Bits(v.z)});
        }
    } else if (type == 5903) {
        // Bytes are written as numbers, not as a JSON string, because nlohmann-json throws on
        // dumping text that is not valid UTF-8.
        for (unsigned char c : simkernel::GetString(attrib, field)) {
            values.push_back(c);
        }
    } else {
        for (char16_t c : simkernel::GetUString(attrib, field)) {
            values.push_back(static_cast<int>(c));
        }
    }
    return values;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: kernel_dump PART_FILE DUMP.json\n";
        return 2;
    }
    pmi_tool::KernelSession session;
    if (!session.ok()) {
        std::cerr << session.error() << "\n";
        return 1;
    }
    const simkernel::LoadResult loaded = simkernel::LoadPart(argv[1]);
    if (!loaded.ok()) {
        std::cerr << loaded.message << "\n";
        return 1;
    }
    json dump;
    dump["part"] = loaded.part;
    dump["listed"] = simkernel::EntitiesOf(loaded.part);
    dump["groups"] = simkernel::GroupsOf(loaded.part);
    json& definitions = dump["definitions"] = json::array();
    for (const std::string& name : simkernel::AttDefNames()) {
        const simkernel::AttDefInfo& d = *simkernel::AttDefNamed(name);
        definitions.push_back({{"name", d.name},
                               {"class", d.attClass},
                               {"owners", d.owners},
                               {"types", d.fieldTypes},
                               {"names", d.fieldNames},
                               {"named", d.named}});
    }
    json& entities = dump["entities"] = json::array();
    // The part's own tag goes first, so that the attributes on the part itself are dumped in the
    // same way as those on its entities.
    std::vector<int> tags{loaded.part};
    for (int e : simkernel::EntitiesOf(loaded.part)) {
        tags.push_back(e);
    }
    for (int e : tags) {
        json entity = {{"tag", e},
                       {"class", simkernel::EntityClass(e)},
                       {"part", simkernel::EntityPart(e)},
                       {"attributes", json::array()}};
        // Attributes are asked for one definition at a time and written with its name. Their tags
        // are left out: the test kernel finds the definition by name and gives out new tags.
        for (const std::string& name : simkernel::AttDefNames()) {
            const simkernel::AttDefInfo& d = *simkernel::AttDefNamed(name);
            for (int a : simkernel::AttributesOf(e, d.tag)) {
                json fields = json::array();
                // Unset fields are pushed too, as null, so the position in this array stays equal
                // to the field number.
                for (std::size_t f = 0; f < d.fieldTypes.size(); ++f) {
                    fields.push_back(Field(a, static_cast<int>(f), d.fieldTypes[f]));
                }
                entity["attributes"].push_back({{"definition", name}, {"fields", fields}});
            }
        }
        entities.push_back(std::move(entity));
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << dump.dump() << "\n";
    // Closing before the check flushes the buffer, so a write that fails only at that point, as on
    // a full disk, still ends in exit code 1.
    out.close();
    if (!out) {
        std::cerr << argv[2] << ": cannot write the dump\n";
        return 1;
    }
    return 0;
}
