/*
 * Turns one JSON record of a pair into the pieces each output needs, and sums the rendered pairs
 * into totals. RenderPair first checks the record, naming the offending member on failure, and
 * then derives the text, JSON, JUnit and HTML from the same checked values. The counts it leaves
 * in RenderedPair are what CorpusTotals::Add accumulates; the remaining methods of CorpusTotals
 * turn the sums into an exit code, a family order, JSON and the closing line of text.
 */
#include "corpus_results.h"

#include <algorithm>

#include "json_writer.h"
#include "markup.h"
#include "pair_record.h"
#include "part_report.h"

namespace pmi_tool {
namespace {

// A word's position is the value of its PairOutcome, and the table is used both ways: OutcomeWord
// indexes it, and RenderPair casts a found position back. The order must therefore follow the
// enum.
constexpr std::string_view kOutcomeWords[kOutcomeCount] = {"same", "different", "removed", "added",
                                                           "failed"};
// A family that the table pmi_report::kFamilies is not relied on to hold, so IsKnownFamily and
// FamilyOrder handle it apart.
constexpr std::string_view kEntities = "entities";

std::string Plural(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

bool HasControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters; as unsigned values, the bytes of UTF-8 text beyond ASCII are let through.
        const unsigned char u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

// The checks of a record, each failing with the member's path.
class RecordCheck {
  public:
    explicit RecordCheck(std::string& error) : error_(error) {}

    // Returns false every time, so that a check can report and leave in one return statement. An
    // empty `where` stands for the record itself and adds no prefix.
    bool Fail(const std::string& where, const std::string& what) {
        error_ = (where.empty() ? "" : where + ": ") + what;
        return false;
    }
    // The object's members are all among `allowed`.
    bool Members(const JsonValue& object, const std::string& where,
                 std::initializer_list<std::string_view> allowed) {
        // The kind is checked before the loop, which reads the value's members by key.
        if (object.kind() != JsonKind::kObject) {
            return Fail(where, "expected an object");
        }
        for (const JsonValue member : object) {
            if (std::find(allowed.begin(), allowed.end(), member.key()) == allowed.end()) {
                return Fail(where, "unknown member \"" + std::string(member.key()) + "\"");
            }
        }
        return true;
    }
    bool String(const JsonValue& v, const std::string& where, bool required) {
        if (!v) {
            // A missing optional member passes, but one that is present must still be a string.
            return !required || Fail(where, "missing");
        }
        if (v.kind() != JsonKind::kString) {
            return Fail(where, "expected a string");
        }
        return true;
    }
    bool Integer(const JsonValue& v, const std::string& where) {
        if (!v) {
            return Fail(where, "missing");
        }
        // The kind is tested first, so integer() is read only from an integer.
        if (v.kind() != JsonKind::kInteger || v.integer() < 0) {
            return Fail(where, "expected an integer of 0 or more");
        }
        return true;
    }

  private:
    std::string& error_;
};

// The name of a pair in the text: its file, or both where they differ.
std::string ShownPair(const std::string& oldName, const std::string& newName,
                      const std::string& path) {
    // Without a name on either side, as a failed record may be, the pairing key is all there is to
    // show.
    if (oldName.empty() && newName.empty()) {
        return ShownName(path);
    }
    if (oldName.empty() || newName.empty() || oldName == newName) {
        return ShownName(oldName.empty() ? newName : oldName);
    }
    // A report paired with a part of the same stem has two names, shown as "a.json -> a.xmt_txt".
    return ShownName(oldName) + " -> " + ShownName(newName);
}

// Makes the same choice as ShownPair but leaves the names as they are, because the JUnit and HTML
// code passes the result through MarkupText. A change to the choice belongs in both.
std::string PairName(const std::string& oldName, const std::string& newName,
                     const std::string& path) {
    if (oldName.empty() && newName.empty()) {
        return path;
    }
    if (oldName.empty() || newName.empty() || oldName == newName) {
        return oldName.empty() ? newName : oldName;
    }
    return oldName + " -> " + newName;
}

}  // namespace

std::string_view OutcomeWord(PairOutcome outcome) {
    return kOutcomeWords[static_cast<std::size_t>(outcome)];
}

bool IsKnownFamily(std::string_view name) {
    if (name == kEntities) {
        return true;
    }
    for (std::size_t f = 0; f < pmi_report::kFamilyCount; ++f) {
        if (name == pmi_report::kFamilies[f].key) {
            return true;
        }
    }
    return false;
}

bool RenderPair(const JsonValue& record, const CorpusHeader& header, const WantedOutputs& wanted,
                RenderedPair& rendered, std::string& error) {
    // `rendered` is reset only once the checks of the record as a whole have passed, and a bad
    // difference further down leaves it partly filled. It is to be used only when true is
    // returned.
    RecordCheck check(error);
    if (!check.Members(record, "",
                       {"index", "path", "old", "new", "result", "error", "differences"})) {
        return false;
    }
    const JsonValue index = record.Find("index"), path = record.Find("path"),
                    oldName = record.Find("old"), newName = record.Find("new"),
                    result = record.Find("result"), failure = record.Find("error"),
                    differences = record.Find("differences");
    if (!check.Integer(index, "index") || !check.String(path, "path", true) ||
        !check.String(oldName, "old", false) || !check.String(newName, "new", false) ||
        !check.String(result, "result", true) || !check.String(failure, "error", false)) {
        return false;
    }
    const auto* const word =
        std::find(std::begin(kOutcomeWords), std::end(kOutcomeWords), result.text());
    if (word == std::end(kOutcomeWords)) {
        return check.Fail("result", "not a result: " + JsonString(result.text()));
    }
    // The distance from the start of the table is the outcome's value.
    const PairOutcome outcome = static_cast<PairOutcome>(word - std::begin(kOutcomeWords));
    const bool hasOld = oldName && !oldName.text().empty();
    const bool hasNew = newName && !newName.text().empty();
    // "error" is there exactly when the pair failed, and "differences" exactly when it is
    // different. Same, different and removed pairs need a nonempty old name; same, different and
    // added ones a nonempty new name. An added pair must not have the member "old" at all, not
    // even empty, nor a removed pair "new". A failed pair may have either name, both or none.
    const bool fits =
        (outcome == PairOutcome::kFailed) == static_cast<bool>(failure) &&
        (outcome == PairOutcome::kDifferent) == static_cast<bool>(differences) &&
        (outcome == PairOutcome::kFailed || outcome == PairOutcome::kAdded || hasOld) &&
        (outcome == PairOutcome::kFailed || outcome == PairOutcome::kRemoved || hasNew) &&
        !(outcome == PairOutcome::kAdded && oldName) &&
        !(outcome == PairOutcome::kRemoved && newName);
    if (!fits) {
        return check.Fail("result", "\"" + std::string(result.text()) +
                                        "\" does not fit the members of the pair");
    }
    // An empty list would contradict the result "different", so it is refused too.
    if (differences && (differences.kind() != JsonKind::kArray || differences.empty())) {
        return check.Fail("differences", "expected a list of at least one difference");
    }

    rendered = RenderedPair();
    rendered.index = static_cast<std::uint64_t>(index.integer());
    rendered.path = std::string(path.text());
    rendered.outcome = outcome;
    const std::string oldText(oldName ? oldName.text() : ""),
        newText(newName ? newName.text() : "");
    const std::string shown = ShownPair(oldText, newText, rendered.path);
    const std::string name = PairName(oldText, newText, rendered.path);
    std::string lines, htmlRows, families;
    std::size_t k = 0;
    if (differences) {
        for (const JsonValue d : differences) {
            // Counts up with each difference, so that errors name the element from 0, as in
            // "differences[2].family".
            const std::string where = "differences[" + std::to_string(k++) + "]";
            if (!check.Members(d, where, {"family", "item", "value", "before", "after", "line"})) {
                return false;
            }
            const JsonValue family = d.Find("family"), item = d.Find("item"),
                            value = d.Find("value"), line = d.Find("line");
            if (!check.String(family, where + ".family", true) ||
                !check.String(value, where + ".value", false) ||
                !check.String(line, where + ".line", true)) {
                return false;
            }
            if (!IsKnownFamily(family.text())) {
                return check.Fail(where + ".family", "not a family: " + JsonString(family.text()));
            }
            // Members allows both names, so the size check is what rules out an empty item and one
            // that gives both.
            if (!item || !check.Members(item, where + ".item", {"id", "order"}) ||
                item.size() != 1 || (*item.begin()).kind() != JsonKind::kInteger) {
                return check.Fail(where + ".item", "expected {\"id\": n} or {\"order\": k}");
            }
            // The line is written as one line of output, and the text below is cut at line breaks.
            // A break inside it would turn one difference into two lines.
            if (HasControl(line.text())) {
                return check.Fail(where + ".line", "a control character in the line");
            }
            FamilyTotal& total = rendered.families[std::string(family.text())];
            ++total.differences;
            // The accessor is the path up to the first "." or "[": "box.min" and "box[2]" both
            // count under "box", and a path with neither counts whole. Without a path, the
            // difference is one of the whole item.
            const std::string_view valuePath = value ? value.text() : std::string_view();
            if (valuePath.empty()) {
                ++total.wholeItems;
            } else {
                ++total.accessors[std::string(valuePath.substr(0, valuePath.find_first_of(".[")))];
            }
            ++rendered.differences;
            lines += std::string(line.text()) + "\n";
            if (wanted.html) {
                htmlRows += "<tr data-family=\"" + MarkupText(family.text(), true) + "\"><td>" +
                            MarkupText(family.text()) + "</td><td><code>" +
                            MarkupText(line.text()) + "</code></td></tr>\n";
            }
        }
    }
    // Joined by spaces for the section's data-families attribute; each family appears once,
    // however many differences it has.
    for (const auto& [family, total] : rendered.families) {
        families += (families.empty() ? "" : " ") + family;
    }

    // The text: nothing for a pair that is the same.
    const std::string detail = outcome == PairOutcome::kDifferent
                                   ? Plural(rendered.differences, "difference", "differences")
                               : outcome == PairOutcome::kRemoved ? "only in " + header.oldArgument
                               : outcome == PairOutcome::kAdded   ? "only in " + header.newArgument
                               : outcome == PairOutcome::kFailed
                                   ? "failed: " + std::string(failure.text())
                                   : "same";
    if (outcome != PairOutcome::kSame) {
        // The detail of a different pair is just a count and a word. The others hold an argument
        // or a failure message from outside, so they go through ShownName.
        rendered.text =
            shown + ": " + (outcome == PairOutcome::kDifferent ? detail : ShownName(detail)) + "\n";
        if (!lines.empty()) {
            std::size_t start = 0;
            // Indents each difference by two spaces. Every line was added with its line break, so
            // nothing is left over when no further break is found.
            for (std::size_t end; (end = lines.find('\n', start)) != std::string::npos;
                 start = end + 1) {
                rendered.text += "  " + lines.substr(start, end - start + 1);
            }
        }
    }
    if (wanted.json) {
        // Made from the record itself and not from the fields filled above, so members that are
        // only checked by name here, such as "before" and "after", need no code of their own.
        rendered.json = CompactJson(record);
    }
    if (wanted.junit) {
        std::string& x = rendered.junit;
        x = "    <testcase classname=\"pmi-tool diff\" name=\"" + MarkupText(name, true) + "\"";
        if (outcome == PairOutcome::kSame) {
            x += "/>\n";
        } else {
            // This flag hides the parameter `error` inside the block; no message can be reported
            // through that name here.
            const bool error = outcome == PairOutcome::kFailed;
            const char* element = error ? "error" : "failure";
            // The body lists the differences where there are some, while the message attribute
            // holds the short detail. For the other results the body repeats the reason or the
            // side.
            const std::string body = outcome == PairOutcome::kDifferent ? lines
                                     : error ? std::string(failure.text()) + "\n"
                                             : detail + "\n";
            x += ">\n      <" + std::string(element) + " type=\"" +
                 std::string(OutcomeWord(outcome)) + "\" message=\"" + MarkupText(detail, true) +
                 "\">" + MarkupText(body) + "</" + element + ">\n    </testcase>\n";
        }
    }
    if (wanted.html) {
        std::string& h = rendered.html;
        const std::string outcomeWord(OutcomeWord(outcome));
        // Pairs that are the same start hidden, matching the unchecked "same" box that HtmlHead
        // writes.
        h = "<section class=\"pair\" data-result=\"" + outcomeWord + "\" data-families=\"" +
            MarkupText(families, true) + "\"" + (outcome == PairOutcome::kSame ? " hidden" : "") +
            "><h3><span class=\"outcome " + outcomeWord + "\">" + outcomeWord +
            "</span> <span class=\"name\">" + MarkupText(name) + "</span>";
        if (outcome != PairOutcome::kSame) {
            h += " <span class=\"detail\">" + MarkupText(detail) + "</span>";
        }
        h += "</h3>\n";
        if (!htmlRows.empty()) {
            h += "<table>\n" + htmlRows + "</table>\n";
        }
        h += "</section>\n";
    }
    return true;
}

void CorpusTotals::Add(const RenderedPair& pair) {
    ++pairs;
    ++outcomes[static_cast<std::size_t>(pair.outcome)];
    differences += pair.differences;
    for (const auto& [name, total] : pair.families) {
        // Creates the family with zero counts the first time it is met. Accessor counts are then
        // merged by name: 2 under "box" in one pair and 3 in another make 5.
        FamilyTotal& sum = families[name];
        sum.differences += total.differences;
        sum.wholeItems += total.wholeItems;
        for (const auto& [accessor, n] : total.accessors) {
            sum.accessors[accessor] += n;
        }
    }
}

// A failed pair outweighs differences: 2 if any failed, otherwise 1 if any pair is not the same,
// otherwise 0. A corpus without pairs gives 0, as both counts are 0.
int CorpusTotals::ExitCode() const {
    if (of(PairOutcome::kFailed) != 0) {
        return 2;
    }
    return pairs == of(PairOutcome::kSame) ? 0 : 1;
}

// Lists only families that have totals: the entities first, then the order of kFamilies, whatever
// order the pairs brought them in. A name in neither place would be dropped from the outputs,
// which RenderPair prevents by refusing unknown families.
std::vector<std::string> CorpusTotals::FamilyOrder() const {
    std::vector<std::string> order;
    if (families.count(std::string(kEntities)) != 0) {
        order.emplace_back(kEntities);
    }
    for (std::size_t f = 0; f < pmi_report::kFamilyCount; ++f) {
        if (families.count(pmi_report::kFamilies[f].key) != 0) {
            order.emplace_back(pmi_report::kFamilies[f].key);
        }
    }
    return order;
}

std::string CorpusTotals::Json() const {
    // `corpusPairs` is the number for the whole corpus and `pairs` the number added here; with
    // shards the two can differ.
    std::string out = "{\"corpusPairs\": " + std::to_string(corpusPairs) +
                      ", \"pairs\": " + std::to_string(pairs);
    for (std::size_t o = 0; o < kOutcomeCount; ++o) {
        // The keys come from the table of words, so the JSON names the results as the records do.
        out += ", \"" + std::string(kOutcomeWords[o]) + "\": " + std::to_string(outcomes[o]);
    }
    out += ", \"differences\": " + std::to_string(differences) + ", \"families\": {";
    bool first = true;
    for (const std::string& name : FamilyOrder()) {
        const FamilyTotal& t = families.at(name);
        out += std::string(first ? "" : ", ") + JsonString(name) +
               ": {\"differences\": " + std::to_string(t.differences) +
               ", \"wholeItems\": " + std::to_string(t.wholeItems) + ", \"accessors\": {";
        bool firstAccessor = true;
        for (const auto& [accessor, n] : t.accessors) {
            out += std::string(firstAccessor ? "" : ", ") + JsonString(accessor) + ": " +
                   std::to_string(n);
            firstAccessor = false;
        }
        out += "}}";
        first = false;
    }
    return out + "}}";
}

std::string CorpusTotals::TextLine(const CorpusHeader& header) const {
    std::string line = Plural(pairs, "pair", "pairs");
    // Only a sharded run names its shard and the size of the corpus, as in "5 pairs of shard 2/4
    // (20 in the corpus)". CorpusOutputs::Finish therefore sets corpusPairs before it asks for
    // this line.
    if (header.shardCount > 1) {
        line += " of shard " + std::to_string(header.shardIndex) + "/" +
                std::to_string(header.shardCount) + " (" + std::to_string(corpusPairs) +
                " in the corpus)";
    }
    // Zero counts are written too, so the line keeps one shape: "3 pairs: 1 same, 1 different (2
    // differences), 0 only in old, 1 only in new, 0 failed".
    line += ": " + std::to_string(of(PairOutcome::kSame)) + " same, " +
            std::to_string(of(PairOutcome::kDifferent)) + " different (" +
            Plural(differences, "difference", "differences") + "), " +
            std::to_string(of(PairOutcome::kRemoved)) + " only in " +
            ShownName(header.oldArgument) + ", " + std::to_string(of(PairOutcome::kAdded)) +
            " only in " + ShownName(header.newArgument) + ", " +
            std::to_string(of(PairOutcome::kFailed)) + " failed\n";
    return line;
}

}  // namespace pmi_tool
