/*
 * Reads a JSON report into a Report, or refuses it with a message that names the place of the
 * fault. ReadReportFile loads the text; ReportFromText parses it, tests its kind and version, and
 * runs a Checker over it with the rules that Schema compiled from kReportSchema. Only when the
 * check has passed are the texts that stand for reals replaced, the entities listed and
 * CheckIndices run, which reads members without testing for them. The compiled schema is built on
 * first use and shared by later reads, while a Checker serves one document.
 */
#include "report_reader.h"

#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <regex>
#include <stdexcept>
#include <unordered_map>

#include "json_writer.h"
#include "part_report.h"
#include "report_schema.h"

namespace pmi_tool {
namespace {

// ---- The schema, compiled ------------------------------------------------------------

// The keywords of one schema of report.schema.json that a report is checked
// against; the others (titles, descriptions) say nothing to the reader.
struct Rule {
    int ref = -1;           // "$ref": the rule it names (the others then do not apply)
    bool realText = false;  // "$ref": "#/$defs/real": "nan", "inf", "-inf" stand for reals
    // Indices of the branches, exactly one of which must accept a value; empty when the schema has
    // no "oneOf".
    std::vector<int> oneOf;
    JsonValue constant;  // "const"
    JsonValue enumeration;
    std::string type;  // "" when the schema gives none
    // Each of these is empty, and so false in a condition, when the schema does not give the
    // keyword; its check is then skipped.
    JsonValue minimum, minLength, minItems, maxItems, minProperties;
    JsonValue required;
    // The keys are views of property names, not copies, so what they point into has to outlive the
    // rules.
    std::unordered_map<std::string_view, int> properties;
    std::vector<std::pair<std::regex, int>> patterns;  // "patternProperties"
    bool closed = false;                               // "additionalProperties": false
    int items = -1;                                    // -1: any items
    JsonValue schema;                                  // the schema itself
};

// Turns the tree of the schema into a flat vector of rules that name each other by index. An index
// stays valid while the vector grows, and several references can share one rule. The constructor
// does all the compiling; afterwards the object is only read.
class Schema {
  public:
    Schema() {
        std::string error;
        // The schema is part of the program and not input, so a fault in it is a logic_error.
        // ReportFromText catches only Invalid, which lets this one through to its caller.
        if (!document_.Parse(kReportSchema, error)) {
            throw std::logic_error("the report schema: " + error);
        }
        root_ = Compile(document_.root());
        // The index is taken before the rule is appended, so any_ names that last, empty rule. It
        // accepts every kind but null, and the items and members of a value checked against it are
        // checked against it again.
        any_ = static_cast<int>(rules_.size());
        rules_.emplace_back();
    }

    // The caller has to test for -1 first: the cast would turn it into a huge position.
    const Rule& rule(int index) const { return rules_[static_cast<std::size_t>(index)]; }
    int root() const { return root_; }
    int any() const { return any_; }

    // The schema's own words for what it wants, for messages.
    std::string Wanted(int index) const {
        // The keywords are tried in the order in which Checker::Check tries them, and the first
        // one present supplies the words.
        const Rule& r = rule(index);
        if (r.ref >= 0) {
            return Wanted(r.ref);
        }
        if (!r.oneOf.empty()) {
            std::string out;
            for (const int branch : r.oneOf) {
                out += (out.empty() ? "" : " or ") + Wanted(branch);
            }
            return out;
        }
        if (r.constant) {
            return CompactJson(r.constant);
        }
        if (r.enumeration) {
            std::string out = "one of ";
            bool first = true;
            for (const JsonValue allowed : r.enumeration) {
                out += (first ? "" : ", ") + CompactJson(allowed);
                first = false;
            }
            return out;
        }
        if (!r.type.empty()) {
            std::string out = TypeWord(r.type);
            // With both limits at 3 an array is "an array of 3 items"; when they differ or one is
            // missing it is only "an array".
            if (r.minItems && r.maxItems &&
                SameJson(r.minItems, r.maxItems, JsonNumbers::kByValue)) {
                out += " of " + CompactJson(r.minItems) + " items";
            }
            return out;
        }
        return "a value";
    }

  private:
    static std::string TypeWord(const std::string& type) {
        const bool vowel = type == "object" || type == "array" || type == "integer";
        return (vowel ? "an " : "a ") + type;
    }

    int Compile(JsonValue schema) {
        // The slot is claimed before any nested schema is compiled, which fixes the index. The
        // rule itself is built in a local and moved in at the end, because nested calls append to
        // rules_ and may move its storage, leaving a reference into it dangling.
        const int index = static_cast<int>(rules_.size());
        rules_.emplace_back();
        Rule r;
        r.schema = schema;
        if (const JsonValue ref = schema.Find("$ref")) {
            r.realText = ref.text() == "#/$defs/real";
            // Each "$ref" has a rule of its own that points to the shared rule of the definition,
            // so the mark for reals belongs to the reference.
            r.ref = Named(ref.text());
            rules_[static_cast<std::size_t>(index)] = std::move(r);
            return index;
        }
        if (const JsonValue branches = schema.Find("oneOf")) {
            for (const JsonValue branch : branches) {
                r.oneOf.push_back(Compile(branch));
            }
        }
        r.constant = schema.Find("const");
        r.enumeration = schema.Find("enum");
        if (const JsonValue type = schema.Find("type")) {
            r.type = std::string(type.text());
        }
        r.minimum = schema.Find("minimum");
        r.minLength = schema.Find("minLength");
        r.minItems = schema.Find("minItems");
        r.maxItems = schema.Find("maxItems");
        r.minProperties = schema.Find("minProperties");
        r.required = schema.Find("required");
        if (const JsonValue properties = schema.Find("properties")) {
            for (const JsonValue property : properties) {
                r.properties.emplace(property.key(), Compile(property));
            }
        }
        if (const JsonValue patterns = schema.Find("patternProperties")) {
            for (const JsonValue pattern : patterns) {
                // The expressions are built once here and not for each member checked, since
                // building one costs far more than using it. A malformed pattern throws
                // std::regex_error.
                r.patterns.emplace_back(std::regex(std::string(pattern.key())), Compile(pattern));
            }
        }
        const JsonValue additional = schema.Find("additionalProperties");
        // Only a literal false closes the record. When the keyword is absent, true or a schema,
        // unknown members are let in and checked against the empty rule.
        r.closed = additional && additional.kind() == JsonKind::kBoolean && !additional.boolean();
        if (const JsonValue items = schema.Find("items")) {
            r.items = Compile(items);
        }
        rules_[static_cast<std::size_t>(index)] = std::move(r);
        return index;
    }

    // The rule of "#/$defs/NAME", compiled once.
    int Named(std::string_view ref) {
        static const std::string_view prefix = "#/$defs/";
        const JsonValue defs = document_.root().Find("$defs");
        // Only references into "$defs" are understood; one such as "#/properties/x" ends in the
        // exception below.
        const JsonValue target = ref.substr(0, prefix.size()) == prefix
                                     ? defs.Find(ref.substr(prefix.size()))
                                     : JsonValue();
        if (!target) {
            throw std::logic_error("schema reference " + std::string(ref));
        }
        const auto known = named_.find(std::string(ref));
        if (known != named_.end()) {
            return known->second;
        }
        const int index = Compile(target);
        // The name is recorded only once Compile has returned, so a definition must not refer back
        // to itself, directly or through others: the recursion would find no entry to stop at.
        named_.emplace(std::string(ref), index);
        return index;
    }

    // Declared before rules_, whose values refer to it, so that it is destroyed after them.
    JsonDocument document_;
    std::vector<Rule> rules_;
    std::map<std::string, int> named_;
    int root_ = -1;
    int any_ = -1;  // a rule with no keywords, for members and items the schema leaves open
};

const Schema& ReportSchema() {
    // Built by the first call; other threads that arrive meanwhile wait for it, and later calls
    // share the same constant object.
    static const Schema schema;
    return schema;
}

// ---- Checking a report -----------------------------------------------------------------

// Where a value is, as a chain from the value up to the document: rendered
// only for a message.
struct Place {
    // Null only for the document itself. Places live on the stack of the nested checks, each
    // pointing to the one of its caller, so none may be kept after its check has returned.
    const Place* parent;
    std::string_view key;  // a member
    std::size_t index;     // an item, when key is empty and parent is not null
    bool item;

    std::string Text() const {
        if (parent == nullptr) {
            return "";
        }
        // The path is put together from the top down: "entities", then "entities[2]", then
        // "entities[2].index". A member of the document itself gets no leading dot.
        std::string path = parent->Text();
        if (item) {
            return path + "[" + std::to_string(index) + "]";
        }
        return path.empty() ? std::string(key) : path + "." + std::string(key);
    }
    std::string Named() const {
        const std::string path = Text();
        return path.empty() ? "the report" : path;
    }
};

const char* KindWord(const JsonValue& v) {
    switch (v.kind()) {
        case JsonKind::kObject:
            return "an object";
        case JsonKind::kArray:
            return "an array";
        case JsonKind::kString:
            return "a string";
        case JsonKind::kBoolean:
            return "a boolean";
        case JsonKind::kInteger:
            return "an integer";
        case JsonKind::kReal:
            return "a number";
        default:
            return "null";
    }
}

// Goes by the kind of the value: an integer satisfies both "integer" and "number", a real only
// "number". A type name not listed here, "null" among them, matches nothing.
bool HasType(const JsonValue& v, const std::string& type) {
    const JsonKind k = v.kind();
    if (type == "object") {
        return k == JsonKind::kObject;
    }
    if (type == "array") {
        return k == JsonKind::kArray;
    }
    if (type == "string") {
        return k == JsonKind::kString;
    }
    if (type == "boolean") {
        return k == JsonKind::kBoolean;
    }
    if (type == "integer") {
        return k == JsonKind::kInteger;
    }
    if (type == "number") {
        return v.IsNumber();
    }
    return false;
}

// Meant only for texts the schema has accepted as reals: whatever is neither "nan" nor "inf" comes
// back as minus infinity.
double RealOfText(std::string_view text) {
    if (text == "nan") {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return text == "inf" ? std::numeric_limits<double>::infinity()
                         : -std::numeric_limits<double>::infinity();
}

// Checks the values of a document against the schema's rules. A fault is
// described only when it is the answer (not while a branch of "oneOf" is
// tried); texts that stand for reals are turned into reals once the whole
// document is checked.
class Checker {
  public:
    explicit Checker(const Schema& schema) : schema_(schema) {}

    // Stops at the first fault and returns false; quiet holds back the message, not the result. A
    // reference or a "oneOf" decides alone. Otherwise constant, enumeration, type and bounds are
    // tested before List or Record goes into the value.
    bool Check(int index, const JsonValue& v, const Place& place, bool quiet) {
        const Rule& r = schema_.rule(index);
        if (r.ref >= 0) {
            if (!Check(r.ref, v, place, quiet)) {
                return false;
            }
            // The text is noted only after the rule referred to has accepted it, so RealOfText is
            // not given arbitrary strings.
            if (r.realText && v.kind() == JsonKind::kString) {
                reals_.push_back(v);
            }
            return true;
        }
        // All branches are tried even after one has matched, because a second match makes the
        // value ambiguous and it is refused. The branches run quietly, so the message names what
        // the branches want and not the fault inside one of them.
        if (!r.oneOf.empty()) {
            int matches = 0;
            for (const int branch : r.oneOf) {
                const std::size_t reals = reals_.size();
                if (Check(branch, v, place, true)) {
                    ++matches;
                } else {
                    // A branch can note some texts before it fails. If four were noted before and
                    // the branch added two, the list goes back to four; otherwise texts would
                    // become reals on the word of a branch that did not apply.
                    reals_.resize(reals);
                }
            }
            return matches == 1 || Fail(index, v, place, quiet);
        }
        if (r.constant && !SameJson(v, r.constant, JsonNumbers::kByValue)) {
            return Fail(index, v, place, quiet);
        }
        if (r.enumeration) {
            bool listed = false;
            for (const JsonValue allowed : r.enumeration) {
                listed = listed || SameJson(v, allowed, JsonNumbers::kByValue);
            }
            if (!listed) {
                return Fail(index, v, place, quiet);
            }
        }
        if (!r.type.empty() && !HasType(v, r.type)) {
            return Fail(index, v, place, quiet);
        }
        // A bound concerns one kind of value only; under a rule without a type, other kinds pass
        // it untested.
        if (r.minimum && v.IsNumber() && v.number() < r.minimum.number()) {
            return Say(quiet, place.Named() + ": " + CompactJson(v) + " is less than " +
                                  CompactJson(r.minimum));
        }
        if (r.minLength && v.kind() == JsonKind::kString &&
            static_cast<double>(v.text().size()) < r.minLength.number()) {
            return Say(quiet, place.Named() + ": is shorter than " + CompactJson(r.minLength));
        }
        switch (v.kind()) {
            case JsonKind::kArray:
                return List(index, v, place, quiet);
            case JsonKind::kObject:
                return Record(index, v, place, quiet);
            case JsonKind::kNull:
                // Null is refused wherever it gets this far, including in members and items the
                // schema leaves open.
                return Say(quiet, place.Named() + ": unexpected null");
            default:
                return true;
        }
    }

    const std::string& error() const { return error_; }
    const std::vector<JsonValue>& reals() const { return reals_; }

  private:
    // The result is always false, so that a check can give its message and refuse in one
    // statement.
    bool Say(bool quiet, std::string message) {
        if (!quiet) {
            error_ = std::move(message);
        }
        return false;
    }

    bool Fail(int index, const JsonValue& v, const Place& place, bool quiet) {
        // Leaving early spares the branches of a "oneOf" the work of putting together a text
        // nobody will see.
        if (quiet) {
            return false;
        }
        std::string found = KindWord(v);
        const JsonKind k = v.kind();
        // Objects and arrays are named by kind alone; the value is quoted only for strings,
        // booleans and numbers.
        if (k == JsonKind::kString || k == JsonKind::kBoolean || v.IsNumber()) {
            std::string text = CompactJson(v);
            // A text of 41 bytes or more is cut to 37, and the dots bring it back to 40.
            if (text.size() > 40) {
                text = text.substr(0, 37) + "...";
            }
            found += " " + text;
        }
        return Say(false,
                   place.Named() + ": expected " + schema_.Wanted(index) + ", found " + found);
    }

    bool List(int index, const JsonValue& v, const Place& place, bool quiet) {
        const Rule& r = schema_.rule(index);
        const double n = static_cast<double>(v.size());
        // Both limits are inclusive. Two items where the schema wants exactly three give "expected
        // an array of 3 items, found an array".
        if ((r.minItems && n < r.minItems.number()) || (r.maxItems && n > r.maxItems.number())) {
            return Fail(index, v, place, quiet);
        }
        const int items = r.items >= 0 ? r.items : schema_.any();
        std::size_t i = 0;
        for (const JsonValue item : v) {
            const Place at{&place, {}, i++, true};
            if (!Check(items, item, at, quiet)) {
                return false;
            }
        }
        return true;
    }

    bool Record(int index, const JsonValue& v, const Place& place, bool quiet) {
        const Rule& r = schema_.rule(index);
        if (r.minProperties && static_cast<double>(v.size()) < r.minProperties.number()) {
            return Say(quiet, place.Named() + ": expected at least " +
                                  CompactJson(r.minProperties) + " members");
        }
        // Missing members are looked for before the present ones are checked, so a missing member
        // is reported ahead of a wrong value.
        if (r.required) {
            for (const JsonValue key : r.required) {
                if (!v.Find(key.text())) {
                    return Say(quiet,
                               place.Named() + ": the member " + CompactJson(key) + " is missing");
                }
            }
        }
        for (const JsonValue member : v) {
            const std::string_view key = member.key();
            int rule = -1;
            const auto property = r.properties.find(key);
            // A member listed by name is checked against that rule alone; the patterns are for the
            // other names.
            if (property != r.properties.end()) {
                rule = property->second;
            }
            if (rule < 0) {
                for (const auto& [pattern, sub] : r.patterns) {
                    // The search accepts a match anywhere in the key, so a pattern meant for the
                    // whole key needs its own "^" and "$". The loop does not stop at a match: if
                    // several patterns fit, the last one decides.
                    if (std::regex_search(key.begin(), key.end(), pattern)) {
                        rule = sub;
                    }
                }
            }
            if (rule < 0) {
                if (r.closed) {
                    return Say(quiet,
                               place.Named() + ": unknown member \"" + std::string(key) + "\"");
                }
                rule = schema_.any();
            }
            const Place at{&place, key, 0, false};
            if (!Check(rule, member, at, quiet)) {
                return false;
            }
        }
        return true;
    }

    // Held by reference: the schema has to outlive the checker.
    const Schema& schema_;
    std::string error_;
    // Values that hold a text in place of a real. The list is meaningful only once the outermost
    // Check has returned true.
    std::vector<JsonValue> reals_;
};

// A fault of the report past its schema; the message names the place.
struct Invalid : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The entities are listed at their own index, and every entity index in the
// families names a listed entity (the first fault in document order).
void CheckIndices(const Report& report) {
    std::size_t i = 0;
    for (const JsonValue entity : report.entities) {
        const long long index = entity.Find("index").integer();
        // An index has to equal the position, which is what lets Report::Entity use it directly.
        // An entity in place 2 with index 5 gives "entities[2].index: 5, not its place 2".
        if (index != static_cast<long long>(i)) {
            throw Invalid("entities[" + std::to_string(i) + "].index: " + std::to_string(index) +
                          ", not its place " + std::to_string(i));
        }
        ++i;
    }
    // Taken from entityList, which therefore has to be filled before this call. With three
    // entities the highest index allowed is 2.
    const long long count = static_cast<long long>(report.entityList.size());
    // Every value inside "families", in document order.
    struct Walk {
        const Report& report;
        long long count;
        void Values(const JsonValue& container) const {
            for (const JsonValue v : container) {
                // Each value is tested before its contents are entered, which keeps the document
                // order. An integer member named "entity" counts as an index at any depth.
                if (v.kind() == JsonKind::kInteger && v.key() == "entity" && v.integer() >= count) {
                    throw Invalid(
                        report.document.PathOf(v) + ": entity " + std::to_string(v.integer()) +
                        " is not listed (the report lists " + std::to_string(count) + " entities)");
                }
                if (v.IsContainer()) {
                    Values(v);
                }
            }
        }
    };
    Walk{report, count}.Values(report.families);
}

}  // namespace

JsonValue Report::Entity(long long index) const {
    // Negative indices are ruled out before the cast, which would make them large positive
    // numbers. An index out of range gives an empty value, not an exception.
    if (index < 0 || static_cast<unsigned long long>(index) >= entityList.size()) {
        return {};
    }
    return entityList[static_cast<std::size_t>(index)];
}

// Decides by the first byte that is neither white space nor part of a byte order mark: EF BB BF, a
// space and "{" give true. An empty file, or one that cannot be opened, gives false. Nothing after
// that byte is read, so true does not mean that the file is valid JSON.
bool IsJsonFile(const std::string& path) {
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    char c = 0;
    int skipped = 0;
    while (in.get(c)) {
        const unsigned char u = static_cast<unsigned char>(c);
        // The bytes of the mark are passed over only among the first three of the file; further on
        // they count as content.
        const bool bom = skipped < 3 && (u == 0xEF || u == 0xBB || u == 0xBF);
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && !bom) {
            return c == '{';
        }
        ++skipped;
    }
    return false;
}

bool ReportFromText(std::string_view text, const std::string& name, Report& report,
                    std::string& error) {
    // Emptied first, so that nothing of an earlier report is mixed with this one.
    report = Report();
    std::string fault;
    if (!report.document.Parse(text, fault)) {
        error = name + ": " + fault;
        return false;
    }
    try {
        // What it is and its version first: the clearest message for another
        // document or a report of another form.
        const JsonValue doc = report.document.root();
        const JsonValue kind = doc.Find("report");
        // The schema has not been applied yet, so the presence and kind of a member are tested by
        // hand before its text is read.
        if (!kind || kind.kind() != JsonKind::kString || kind.text() != pmi_report::kReportKind) {
            throw Invalid(std::string("not a JSON report (no \"report\": \"") +
                          pmi_report::kReportKind + "\")");
        }
        const JsonValue version = doc.Find("version");
        if (!version || !version.IsNumber() ||
            version.number() != static_cast<double>(pmi_report::kReportVersion)) {
            throw Invalid("a report of version " + (version ? CompactJson(version) : "(none)") +
                          "; this pmi-tool reads version " +
                          std::to_string(pmi_report::kReportVersion));
        }
        const Schema& schema = ReportSchema();
        Checker checker(schema);
        const Place top{nullptr, {}, 0, false};
        if (!checker.Check(schema.root(), doc, top, false)) {
            throw Invalid(checker.error());
        }
        // This waits for the end of the check because a "oneOf" may still take back noted texts,
        // and because a refused document need not be changed. Each text is read before its value
        // is overwritten.
        for (const JsonValue real : checker.reals()) {
            report.document.SetReal(real, RealOfText(real.text()));
        }
        report.entities = doc.Find("entities");
        report.families = doc.Find("families");
        report.source = doc.Find("source");
        report.entityList.reserve(report.entities.size());
        for (const JsonValue entity : report.entities) {
            // The list gives access by position, for Report::Entity and for the count in
            // CheckIndices.
            report.entityList.push_back(entity);
        }
        CheckIndices(report);
        return true;
    } catch (const Invalid& e) {
        error = name + ": " + e.what();
        // Emptied again, so that a caller who ignores the result does not find a report that
        // passed only some of the checks.
        report = Report();
        return false;
    }
}

// When the file cannot be opened or read, the report keeps what it held before; once the text is
// there, ReportFromText replaces it in any case.
bool ReadReportFile(const std::string& path, Report& report, std::string& error) {
    std::string text, why;
    switch (ReadTextFile(path, text, why)) {
        case TextFileRead::kCannotOpen:
            error = path + ": cannot open the report" + (why.empty() ? "" : ": " + why);
            return false;
        case TextFileRead::kCannotRead:
            error = path + ": cannot read the report" + (why.empty() ? "" : ": " + why);
            return false;
        default:
            return ReportFromText(text, path, report, error);
    }
}

}  // namespace pmi_tool
