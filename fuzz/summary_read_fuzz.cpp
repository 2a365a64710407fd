// Reading a summary of arbitrary bytes as pmi-tool merge reads a shard's:
//  - the reader agrees with an independent parser (nlohmann-json) of the
//    whole text: a summary read is JSON to it, an object, with the same
//    members, and the records handed out are the items of its "pairs", each
//    written compact as it writes them; a text it refuses (or one with a
//    fault the reader refuses on purpose: nesting past 256 levels, a key
//    given twice, an integer past 64 bits, a zero byte), and one whose
//    "pairs" is not a list or that is no object, is refused;
//  - the result is the same whatever the size of the pieces the text comes
//    in (the first byte chooses one, from 1 byte to past the 64 KiB piece);
//  - a record that the checks of merge take renders as text of one line
//    per difference and as HTML and JUnit pieces made of the tags those
//    outputs use and nothing else: no text of a record becomes markup.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "corpus_results.h"
#include "fuzz_support.h"
#include "json_faults.h"
#include "json_writer.h"
#include "summary_reader.h"

using fuzz::Check;

namespace {

struct Read {
    bool done = false;
    std::vector<std::string> records;
    std::vector<std::string> members;  // key=value
    std::string error;
    bool operator==(const Read& o) const {
        return done == o.done && records == o.records && members == o.members && error == o.error;
    }
};

Read ReadIn(const std::string& text, std::size_t piece) {
    pmi_tool::SummaryReader reader(pmi_tool::TextSource(text), piece, "s.json");
    Read r;
    pmi_tool::JsonDocument record;
    while (reader.Next(record, r.error)) {
        r.records.push_back(pmi_tool::CompactJson(record.root()));
    }
    r.done = reader.done();
    for (const auto& [key, value] : reader.members()) {
        r.members.push_back(key + "=" + pmi_tool::CompactJson(value.root()));
    }
    return r;
}

// Whether every tag of a piece of markup is one of `tags` ("<name" or
// "</name>").
bool OnlyTags(const std::string& markup, std::initializer_list<const char*> tags) {
    for (std::size_t at = markup.find('<'); at != std::string::npos;
         at = markup.find('<', at + 1)) {
        bool known = false;
        for (const char* tag : tags) {
            const std::string t(tag);
            known =
                known || (markup.compare(at, t.size(), t) == 0 && at + t.size() < markup.size() &&
                          (t.back() == '>' || markup[at + t.size()] == ' ' ||
                           markup[at + t.size()] == '>' || markup[at + t.size()] == '/'));
        }
        if (!known) {
            return false;
        }
    }
    return true;
}

void CheckRendering(const pmi_tool::JsonValue& record) {
    pmi_tool::RenderedPair rendered;
    std::string error;
    if (!pmi_tool::RenderPair(record, {"old", "new", {}, 1, 1}, {true, true, true}, rendered,
                              error)) {
        return;
    }
    std::size_t lines = 0;
    for (const char c : rendered.text) {
        Check(static_cast<unsigned char>(c) >= 0x20 || c == '\n',
              "the text has no control character");
        lines += c == '\n' ? 1 : 0;
    }
    Check(rendered.text.empty() || lines == rendered.differences + 1,
          "the text is a line for the pair and one per difference");
    Check(OnlyTags(rendered.html,
                   {"<section", "</section>", "<h3", "</h3>", "<span", "</span>", "<table",
                    "</table>", "<tr", "</tr>", "<td", "</td>", "<code", "</code>"}),
          "the HTML piece holds only the page's tags: " + rendered.html);
    Check(OnlyTags(rendered.junit,
                   {"<testcase", "</testcase>", "<failure", "</failure>", "<error", "</error>"}),
          "the JUnit piece holds only its tags: " + rendered.junit);
    for (const std::string* markup : {&rendered.html, &rendered.junit, &rendered.text}) {
        try {
            (void)nlohmann::json(*markup).dump();
        } catch (const nlohmann::json::exception&) {
            Check(false, "the outputs are UTF-8");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    if (input.Empty()) {
        return 0;
    }
    const std::size_t piece = input.Pick(fuzz::kReadPieceSizes);
    const std::string text = input.Rest();
    const Read read = ReadIn(text, piece);
    Check(read == ReadIn(text, 65536), "the pieces' size changes nothing");

    // A record is a document of its own: its nesting counts from the
    // summary's pairs, two levels in.
    fuzz::FirstFault refused(pmi_tool::kMaxJsonDepth + 2);
    nlohmann::json::sax_parse(text, &refused);
    const nlohmann::ordered_json independent = nlohmann::ordered_json::parse(text, nullptr, false);
    const bool shaped = !independent.is_discarded() && independent.is_object() &&
                        (!independent.contains("pairs") || independent["pairs"].is_array());
    const bool takes =
        shaped && refused.fault == fuzz::Fault::kNone && text.find('\0') == std::string::npos;
    if (!read.done) {
        Check(!takes, "a summary the other parser takes is read: " + read.error);
        Check(read.error.rfind("s.json: ", 0) == 0, "a refusal names the document: " + read.error);
        return 0;
    }
    Check(shaped && text.find('\0') == std::string::npos,
          "a summary read is an object to the other parser");
    const nlohmann::ordered_json empty = nlohmann::ordered_json::array();
    const nlohmann::ordered_json& pairs =
        independent.contains("pairs") ? independent["pairs"] : empty;
    Check(read.records.size() == pairs.size(), "every record is read");
    for (std::size_t i = 0; i < pairs.size() && i < read.records.size(); ++i) {
        Check(read.records[i] == pairs[i].dump(), "a record reads as it is written");
    }
    std::vector<std::string> members;
    for (const auto& [key, value] : independent.items()) {
        if (key != "pairs") {
            members.push_back(key + "=" + value.dump());
        }
    }
    std::sort(members.begin(), members.end());
    std::vector<std::string> readMembers = read.members;
    std::sort(readMembers.begin(), readMembers.end());
    Check(readMembers == members, "the other members are read");

    pmi_tool::JsonDocument record;
    for (const std::string& r : read.records) {
        std::string error;
        if (record.Parse(r, error)) {
            CheckRendering(record.root());
        }
    }
    return 0;
}
