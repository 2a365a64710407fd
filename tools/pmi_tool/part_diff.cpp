/*
 * Compares two parsed reports and writes what differs as text lines or as one JSON document.
 * DiffReports chooses the sections and gives each to DiffSection, which pairs the items by the
 * keys from ItemKeys; a Comparer then walks each pair and hands differences to a callback as it
 * finds them. DiffWriter can be that receiver: its constructor opens the document, Add writes one
 * difference, and Finish has to come last to close and flush it. Differences refer to values
 * inside the reports, so both reports must stay alive until the output is written.
 */
#include "part_diff.h"

#include <algorithm>
#include <sstream>
#include <utility>

#include "part_report.h"

namespace pmi_tool {
namespace {

using pmi_report::kFamilies;
using pmi_report::kFamilyCount;

// Also tells DiffSection that the items are the entities themselves. Difference keeps just a view
// of it, so the text has to be static.
constexpr std::string_view kEntities = "entities";

// Item keys in order, for matching by binary search: the ids are the
// reports', so no hash of them decides the cost.
bool Before(const ItemKey& a, const ItemKey& b) {
    // false sorts before true, so keys without an id come first. DiffSection sorts and searches
    // with this one order; the binary search relies on the two agreeing.
    if (a.byId != b.byId) {
        return a.byId < b.byId;
    }
    if (a.number != b.number) {
        return a.number < b.number;
    }
    return a.occurrence < b.occurrence;
}

// The id of the entity an item is on, if it has one.
JsonValue ItemId(const JsonValue& item, const Report& report, bool inventory) {
    if (inventory) {
        return item.Find("id");
    }
    // An item without an index, or with one the report does not resolve, counts as having no id
    // and is matched by order.
    const JsonValue index = item.Find("entity");
    if (!index) {
        return {};
    }
    const JsonValue entity = report.Entity(index.integer());
    return entity ? entity.Find("id") : JsonValue();
}

// The keys that pair the items of a section, in item order: the n-th item
// of an id has occurrence n.
std::vector<ItemKey> ItemKeys(const JsonValue& items, const Report& report, bool inventory) {
    std::vector<ItemKey> keys;
    keys.reserve(items.size());
    std::vector<std::pair<long long, std::size_t>> byId;  // id, place in keys
    long long unnamed = 0;
    for (const JsonValue item : items) {
        if (const JsonValue id = ItemId(item, report, inventory)) {
            byId.emplace_back(id.integer(), keys.size());
            keys.push_back({true, id.integer(), 0});
        } else {
            // Counts the items without an id alone, so an added item that has one does not shift
            // their numbers.
            keys.push_back({false, unnamed++, 0});
        }
    }
    // Pairs sort by id, then by place, which puts equal ids side by side in item order. For items
    // with ids 7, none, 7 the list is (7,0), (7,2): their keys get occurrence 0 and 1, and the
    // unnamed item gets number 0.
    std::sort(byId.begin(), byId.end());
    for (std::size_t i = 1; i < byId.size(); ++i) {
        if (byId[i].first == byId[i - 1].first) {
            keys[byId[i].second].occurrence = keys[byId[i - 1].second].occurrence + 1;
        }
    }
    return keys;
}

bool SameAtom(const JsonValue& a, const JsonValue& b) {
    if (IsReference(a) && IsReference(b)) {
        const JsonValue idA = a.Find("id");
        const JsonValue idB = b.Find("id");
        // An id on either side decides: id 11 at entity 3 equals id 11 at entity 5, but not id 11
        // without an entity, nor a reference that has no id.
        if (idA || idB) {
            return idA && idB && idA.integer() == idB.integer() &&
                   static_cast<bool>(a.Find("entity")) == static_cast<bool>(b.Find("entity"));
        }
        return a.Find("entity").integer() == b.Find("entity").integer();
    }
    if (IsCode(a) && IsCode(b)) {
        return a.Find("code").integer() == b.Find("code").integer();
    }
    // References and codes are both records, so the kind alone would not tell one from the other.
    if (a.kind() != b.kind() || IsReference(a) != IsReference(b) || IsCode(a) != IsCode(b)) {
        return false;
    }
    return SameScalar(a, b);
}

// Compares the values of one pair of items; the path of the value compared
// is kept as a list of steps and written out only for a difference.
class Comparer {
  public:
    // Holds references to the callback and to the running total that DiffReports shares among the
    // sections, so it must not outlive that call.
    Comparer(const std::function<void(const Difference&)>& found, std::size_t& count,
             std::string_view section)
        : found_(found), count_(count), section_(section) {}

    void Item(const ItemKey& key, const JsonValue& a, const JsonValue& b,
              std::string_view skipped) {
        key_ = key;
        path_.clear();
        // Matched items go straight to Records with `skipped`, which applies at this top level and
        // not in nested records. An item on one side alone goes to Values with an empty path,
        // which marks the difference as a whole item.
        if (a && b) {
            Records(a, b, skipped);
        } else {
            Values(a, b);
        }
    }

  private:
    struct Step {
        std::string_view key;  // a member; empty for an element
        std::size_t index;
    };

    void Values(const JsonValue& a, const JsonValue& b) {
        if (a && b) {
            // One atom is enough to rule out a walk into members or elements: atoms are compared
            // whole, by SameAtom.
            const bool atoms = IsAtom(a) || IsAtom(b);
            if (!atoms && a.kind() == b.kind()) {
                if (a.kind() == JsonKind::kObject) {
                    return Records(a, b, {});
                }
                if (a.kind() == JsonKind::kArray) {
                    return Lists(a, b);
                }
            }
            if (atoms && IsAtom(a) && IsAtom(b) && SameAtom(a, b)) {
                return;
            }
        }
        // Reached by unequal atoms, an atom against a record or list, a record against a list, and
        // a value missing on one side.
        Difference d;
        d.family = section_;
        d.item = key_;
        d.value = PathText();
        d.before = a;
        d.after = b;
        ++count_;
        found_(d);
    }

    // Members named `skipped` are not compared (entity indices).
    void Records(const JsonValue& a, const JsonValue& b, std::string_view skipped) {
        // The first pass finds changed members and those missing from b, for which Find yields no
        // value; the second adds those in b alone. Members in another order are thus no
        // difference.
        for (const JsonValue member : a) {
            if (!skipped.empty() && member.key() == skipped) {
                continue;
            }
            path_.push_back({member.key(), 0});
            Values(member, b.Find(member.key()));
            path_.pop_back();
        }
        for (const JsonValue member : b) {
            if ((!skipped.empty() && member.key() == skipped) || a.Find(member.key())) {
                continue;
            }
            path_.push_back({member.key(), 0});
            Values(JsonValue(), member);
            path_.pop_back();
        }
    }

    void Lists(const JsonValue& a, const JsonValue& b) {
        auto i = a.begin(), j = b.begin();
        // Elements are paired by place, so an insertion can show in those after it: A, B against
        // X, A, B gives [0] A -> X, [1] B -> A and [2] (none) -> B. The iterators step separately
        // because the lists may differ in length.
        for (std::size_t k = 0; i != a.end() || j != b.end(); ++k) {
            path_.push_back({{}, k});
            Values(i != a.end() ? *i : JsonValue(), j != b.end() ? *j : JsonValue());
            path_.pop_back();
            if (i != a.end()) {
                ++i;
            }
            if (j != b.end()) {
                ++j;
            }
        }
    }

    std::string PathText() const {
        std::string path;
        // The steps rows, 1, Name give rows[1].Name: an index attaches directly, and a member
        // takes a dot unless it comes first.
        for (const Step& s : path_) {
            if (s.key.empty()) {
                path += "[" + std::to_string(s.index) + "]";
            } else {
                if (!path.empty()) {
                    path += ".";
                }
                path += s.key;
            }
        }
        return path;
    }

    const std::function<void(const Difference&)>& found_;
    std::size_t& count_;
    std::string_view section_;
    ItemKey key_;
    std::vector<Step> path_;
};

void DiffSection(std::string_view section, const JsonValue& itemsA, const Report& a,
                 const JsonValue& itemsB, const Report& b,
                 const std::function<void(const Difference&)>& found, std::size_t& count) {
    const bool inventory = section == kEntities;
    const std::vector<ItemKey> keysA = ItemKeys(itemsA, a, inventory);
    const std::vector<ItemKey> keysB = ItemKeys(itemsB, b, inventory);
    std::vector<JsonValue> listB;
    listB.reserve(keysB.size());
    for (const JsonValue item : itemsB) {
        listB.push_back(item);
    }
    // Places are sorted instead of the keys, so keysB stays in item order for the last loop.
    std::vector<std::size_t> orderB(keysB.size());
    for (std::size_t i = 0; i < orderB.size(); ++i) {
        orderB[i] = i;
    }
    std::sort(orderB.begin(), orderB.end(),
              [&keysB](std::size_t x, std::size_t y) { return Before(keysB[x], keysB[y]); });
    // The item of `after` with a key, or keysB.size().
    const auto Find = [&](const ItemKey& key) {
        // lower_bound stops at the first key that is not before the wanted one; the two are equal
        // if the wanted one is not before it either.
        const auto at = std::lower_bound(
            orderB.begin(), orderB.end(), key,
            [&keysB](std::size_t x, const ItemKey& k) { return Before(keysB[x], k); });
        return at != orderB.end() && !Before(key, keysB[*at]) ? *at : keysB.size();
    };
    // Keys are unique within a section, so an item of b is paired at most once.
    std::vector<bool> matchedB(keysB.size(), false);
    const std::string_view skipped = inventory ? "index" : "entity";
    Comparer compare(found, count, section);
    std::size_t i = 0;
    for (const JsonValue item : itemsA) {
        // ItemKeys made one key per item in the same order, so i has to advance in both branches.
        const std::size_t match = Find(keysA[i]);
        if (match == keysB.size()) {
            compare.Item(keysA[i++], item, JsonValue(), skipped);
            continue;
        }
        matchedB[match] = true;
        compare.Item(keysA[i++], item, listB[match], skipped);
    }
    for (std::size_t k = 0; k < keysB.size(); ++k) {
        if (!matchedB[k]) {
            compare.Item(keysB[k], JsonValue(), listB[k], skipped);
        }
    }
}

std::string ItemText(const ItemKey& item) {
    if (item.byId) {
        return "id " + std::to_string(item.number);
    }
    return "item " + std::to_string(item.number) + " without an id";
}

}  // namespace

std::string DifferenceLine(const Difference& d, const std::string& beforeFile,
                           const std::string& afterFile) {
    std::string line = std::string(d.family) + " " + ItemText(d.item) + ": ";
    // An empty path means that the whole item is missing on one side, so just one of before and
    // after is set.
    if (d.value.empty()) {
        return line + "only in " + (d.before ? beforeFile : afterFile);
    }
    return line + d.value + ": " + (d.before ? Inline(d.before) : "(none)") + " -> " +
           (d.after ? Inline(d.after) : "(none)");
}

std::string_view Difference::accessor() const {
    const std::string_view path = value;
    // For DatumTargets[0] the search stops at 12 and leaves DatumTargets; with no dot or bracket
    // the whole path is kept. The result points into `value`, so it must not be used after the
    // Difference is gone.
    return path.substr(0, path.find_first_of(".["));
}

std::size_t DiffReports(const Report& before, const Report& after,
                        const std::vector<std::string>& families,
                        const std::function<void(const Difference&)>& found) {
    std::size_t count = 0;
    if (families.empty()) {
        DiffSection(kEntities, before.entities, before, after.entities, after, found, count);
    }
    for (std::size_t f = 0; f < kFamilyCount; ++f) {
        const std::string_view family = kFamilies[f].key;
        // A name that is no family key selects nothing here; on the command line AddFamilyOption
        // refuses such names beforehand.
        bool wanted = families.empty();
        for (const std::string& name : families) {
            wanted = wanted || name == family;
        }
        // A report written with --family holds only some families: the
        // others are not known, so not compared.
        const JsonValue itemsA = before.Family(family);
        const JsonValue itemsB = after.Family(family);
        if (wanted && itemsA && itemsB) {
            DiffSection(family, itemsA, before, itemsB, after, found, count);
        }
    }
    return count;
}

std::vector<Difference> DiffReports(const Report& before, const Report& after,
                                    const std::vector<std::string>& families) {
    std::vector<Difference> out;
    DiffReports(before, after, families, [&out](const Difference& d) { out.push_back(d); });
    return out;
}

DiffWriter::DiffWriter(OutputBuffer& out, bool json, const ReportSource& before,
                       const ReportSource& after)
    : out_(out), json_(out, JsonLayout::kIndented), isJson_(json), before_(before), after_(after) {
    // Text output has no opening part, so nothing is written through json_ in that mode.
    if (!isJson_) {
        return;
    }
    json_.BeginObject();
    json_.Key("diff");
    json_.String("pmi-tool part diff");
    json_.Key("version");
    json_.Integer(pmi_report::kReportVersion);
    // The sources are told apart by address, so two with the same file name still get different
    // keys.
    for (const ReportSource* source : {&before_, &after_}) {
        json_.Key(source == &before_ ? "before" : "after");
        json_.BeginObject();
        json_.Key("file");
        json_.String(source->file);
        json_.Key("format");
        json_.String(source->format);
        json_.EndObject();
    }
    // Left open for Add; Finish closes it and then the object around it.
    json_.Key("differences");
    json_.BeginArray();
}

void WriteDifferenceMembers(JsonWriter& json, const Difference& d) {
    json.Key("family");
    json.String(d.family);
    json.Key("item");
    json.BeginObject();
    json.Key(d.item.byId ? "id" : "order");
    json.Integer(d.item.number);
    json.EndObject();
    if (!d.value.empty()) {
        json.Key("value");
        json.String(d.value);
    }
    if (d.before) {
        json.Key("before");
        json.Value(d.before);
    }
    if (d.after) {
        json.Key("after");
        json.Value(d.after);
    }
}

void DiffWriter::Add(const Difference& d) {
    if (isJson_) {
        json_.BeginObject();
        WriteDifferenceMembers(json_, d);
        json_.EndObject();
        return;
    }
    out_.Append(DifferenceLine(d, before_.file, after_.file));
    out_.Append('\n');
}

void DiffWriter::Finish() {
    if (isJson_) {
        json_.EndArray();
        json_.EndObject();
        out_.Append('\n');
    }
    // Needed in both modes: Written reads its string stream right after Finish, and text still in
    // the buffer would be missing from the result.
    out_.Flush();
}

namespace {

std::string Written(const std::vector<Difference>& differences, bool json,
                    const ReportSource& before, const ReportSource& after) {
    std::ostringstream text;
    OutputBuffer out(text);
    DiffWriter writer(out, json, before, after);
    for (const Difference& d : differences) {
        writer.Add(d);
    }
    writer.Finish();
    return text.str();
}

}  // namespace

std::string DiffText(const std::vector<Difference>& differences, const ReportSource& before,
                     const ReportSource& after) {
    return Written(differences, false, before, after);
}

std::string DiffJson(const std::vector<Difference>& differences, const ReportSource& before,
                     const ReportSource& after) {
    return Written(differences, true, before, after);
}

}  // namespace pmi_tool
