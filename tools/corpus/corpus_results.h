// The results of a corpus diff as its outputs show them: each pair's record
// (pair_record.h) checked and rendered into the pieces of the text, JSON,
// JUnit and HTML outputs, and the totals of all pairs. A run and a merge of
// shards render the same records through the same code, so that they write
// the same bytes.
#ifndef KTWI_TOOLS_CORPUS_CORPUS_RESULTS_H
#define KTWI_TOOLS_CORPUS_CORPUS_RESULTS_H

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "json_document.h"

namespace pmi_tool {

// What a pair came to, in the order the totals list them.
enum class PairOutcome { kSame, kDifferent, kRemoved, kAdded, kFailed };
constexpr std::size_t kOutcomeCount = 5;
// "same", "different", "removed", "added", "failed".
std::string_view OutcomeWord(PairOutcome outcome);

// What every output of one corpus diff (or of every shard of one) shares.
struct CorpusHeader {
    std::string oldArgument, newArgument;  // OLD and NEW as given
    std::vector<std::string> families;     // --family: the families compared (all when empty)
    unsigned shardIndex = 1, shardCount = 1;
};

// The differences of one family.
struct FamilyTotal {
    std::uint64_t differences = 0;
    std::uint64_t wholeItems = 0;                    // items only in one report
    std::map<std::string, std::uint64_t> accessors;  // by accessor (Difference::accessor)
};

// The outputs asked for: the text is always rendered.
struct WantedOutputs {
    bool json = false, junit = false, html = false;
};

// One pair, rendered.
struct RenderedPair {
    std::uint64_t index = 0;
    std::string path;
    PairOutcome outcome = PairOutcome::kSame;
    std::uint64_t differences = 0;
    std::map<std::string, FamilyTotal> families;
    std::string text, json, junit, html;  // the pieces of each output
};

// Checks a pair's record and renders the outputs wanted. False, with
// `error` naming the member and the fault, for a record that pmi-tool does
// not write ("differences[2].family: not a family: \"holes\"").
bool RenderPair(const JsonValue& record, const CorpusHeader& header, const WantedOutputs& wanted,
                RenderedPair& rendered, std::string& error);

// The totals of the pairs rendered.
struct CorpusTotals {
    std::uint64_t corpusPairs = 0;  // pairs of the whole corpus, every shard
    std::uint64_t pairs = 0;        // pairs counted here
    std::array<std::uint64_t, kOutcomeCount> outcomes{};
    std::uint64_t differences = 0;
    std::map<std::string, FamilyTotal> families;

    void Add(const RenderedPair& pair);
    std::uint64_t of(PairOutcome o) const { return outcomes[static_cast<std::size_t>(o)]; }
    // The exit code of the diff: 2 when a pair failed, else 1 when a pair
    // differs or is only on one side, else 0.
    int ExitCode() const;
    // The families with differences, in report order ("entities" first).
    std::vector<std::string> FamilyOrder() const;
    // As the JSON summary's "totals" (compact, on one line).
    std::string Json() const;
    // The closing line of the text output, with its line feed.
    std::string TextLine(const CorpusHeader& header) const;
};

// The family names a record may name: "entities" and every report family.
bool IsKnownFamily(std::string_view name);

}  // namespace pmi_tool

#endif  // KTWI_TOOLS_CORPUS_CORPUS_RESULTS_H
