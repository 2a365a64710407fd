/*
 * Compares two part reports, held as Node trees, and renders the differences as text or JSON.
 * DiffReports takes the entity list and then each wanted family; DiffSection pairs the items of
 * both sides by key, and a Comparer walks each pair and appends what differs to one shared list.
 * Items are paired by entity id where there is one, so a changed position in the report is no
 * difference in itself. An empty value path in a Difference means that the whole item exists on
 * one side only, and both renderers depend on that.
 */
#include "part_diff.h"

#include <cmath>
#include <map>
#include <utility>

#include "part_report.h"

namespace pmi_tool {
namespace {

// The id of the entity an item is on, if it has one.
const Node* ItemId(const Node& item, const Node& entities, bool inventory) {
    // Inventory items are the entities themselves and carry their id directly. Items of a family
    // only hold an index into the entity list of their own report, so the two reports' lists must
    // not be mixed up.
    if (inventory)
        return item.Find("id");
    const Node* index = item.Find("entity");
    // The sign is tested before the cast, which would turn -1 into a huge index. An item whose
    // index is missing or out of range counts as one without an id and is paired by order.
    if (index == nullptr || index->integer() < 0 ||
        static_cast<std::size_t>(index->integer()) >= entities.items().size()) {
        return nullptr;
    }
    return entities.items()[static_cast<std::size_t>(index->integer())].Find("id");
}

// Keys that pair the items of a section: ("id", id, occurrence) or
// ("order", k, 0).
using ItemKey = std::pair<std::string, std::pair<long long, long long>>;

// Returns one key per item in the same order, so keys[i] belongs to items[i]. Items on ids 10,
// none, 10 get ("id", 10, 0), ("order", 0, 0) and ("id", 10, 1). The occurrence keeps keys unique
// within a section when several items are on one entity.
std::vector<ItemKey> ItemKeys(const Node& items, const Node& entities, bool inventory) {
    std::vector<ItemKey> keys;
    std::map<long long, long long> seen;
    long long unnamed = 0;
    for (const Node& item : items.items()) {
        if (const Node* id = ItemId(item, entities, inventory))
            keys.push_back({"id", {id->integer(), seen[id->integer()]++}});
        else
            keys.push_back({"order", {unnamed++, 0}});
    }
    return keys;
}

// Gives {"id": 10} or {"order": 0}, the two forms ItemText expects. The occurrence is left out, so
// two items on the same id are labelled alike.
Node KeyNode(const ItemKey& key) {
    Node n = Node::Record();
    n.Set(key.first, Node::Integer(key.second.first));
    return n;
}

bool SameAtom(const Node& a, const Node& b) {
    if (IsReference(a) && IsReference(b)) {
        const Node* idA = a.Find("id");
        const Node* idB = b.Find("id");
        // An id on either side decides, because entity indices can change from one report to the
        // other. An id on one side only is a difference, and so is an entity index that only one
        // of the references has.
        if (idA != nullptr || idB != nullptr) {
            return idA != nullptr && idB != nullptr && idA->integer() == idB->integer() &&
                   (a.Find("entity") != nullptr) == (b.Find("entity") != nullptr);
        }
        // Reached only when neither side has an id; both references must then have an entity
        // index, as it is read without a check.
        return a.Find("entity")->integer() == b.Find("entity")->integer();
    }
    // Only the number counts, so a difference in the other members of a code is not reported.
    if (IsCode(a) && IsCode(b))
        return a.Find("code")->integer() == b.Find("code")->integer();
    // Kinds are not converted: the integer 2 and the real 2.0 differ.
    if (a.kind() != b.kind() || IsReference(a) != IsReference(b) || IsCode(a) != IsCode(b))
        return false;
    switch (a.kind()) {
        case Node::Kind::kFlag:
            return a.flag() == b.flag();
        case Node::Kind::kInteger:
            return a.integer() == b.integer();
        case Node::Kind::kReal:
            // NaN is unequal to itself, so without the second test an unchanged NaN would be
            // reported. Other reals are compared exactly, with no tolerance.
            return a.real() == b.real() || (std::isnan(a.real()) && std::isnan(b.real()));
        case Node::Kind::kText:
            return a.text() == b.text();
        default:
            return true;
    }
}

// Compares one pair of items. Values, Records and Lists call each other down the tree, and each
// difference found gets the same section and item. The output list is held by reference and must
// outlive the object.
class Comparer {
  public:
    Comparer(std::vector<Difference>& out, std::string section, Node item)
        : out_(out), section_(std::move(section)), item_(std::move(item)) {}

    // A null pointer means that the side lacks the value; callers pass at least one that is not
    // null. Containers of the same kind are descended into and equal atoms are dropped. Whatever
    // is left, such as a list against a record, becomes a single difference holding both values
    // whole.
    void Values(const std::string& path, const Node* a, const Node* b) {
        if (a != nullptr && b != nullptr) {
            // An atom on either side stops the descent, so a record that IsAtom accepts is
            // compared as a unit by SameAtom, not member by member.
            const bool atoms = IsAtom(*a) || IsAtom(*b);
            if (!atoms && a->kind() == b->kind()) {
                if (a->kind() == Node::Kind::kRecord)
                    return Records(path, *a, *b, {});
                if (a->kind() == Node::Kind::kList)
                    return Lists(path, *a, *b);
            }
            if (atoms && IsAtom(*a) && IsAtom(*b) && SameAtom(*a, *b))
                return;
        }
        Difference d;
        d.section = section_;
        d.item = item_;
        d.value = path;
        if (a != nullptr)
            d.before = {true, *a};
        if (b != nullptr)
            d.after = {true, *b};
        out_.push_back(std::move(d));
    }

    // Members of `skip` are not compared (entity indices).
    void Records(const std::string& path, const Node& a, const Node& b,
                 const std::vector<std::string>& skip) {
        // Applies to this level only: the nested calls from Values pass an empty skip list.
        auto Skipped = [&skip](const std::string& key) {
            for (const std::string& s : skip) {
                if (s == key)
                    return true;
            }
            return false;
        };
        const std::string prefix = path.empty() ? "" : path + ".";
        for (const auto& [key, value] : a.members()) {
            if (!Skipped(key))
                Values(prefix + key, &value, b.Find(key));
        }
        // The first loop has already handled members found in both or only in a, so this one adds
        // just those only in b.
        for (const auto& [key, value] : b.members()) {
            if (!Skipped(key) && a.Find(key) == nullptr)
                Values(prefix + key, nullptr, &value);
        }
    }

  private:
    void Lists(const std::string& path, const Node& a, const Node& b) {
        // Elements are paired by position. Comparing [2, 3] with [2, 3, 4] at path p gives one
        // difference, p[2], with no value before.
        const std::size_t n = std::max(a.items().size(), b.items().size());
        for (std::size_t i = 0; i < n; ++i) {
            Values(path + "[" + std::to_string(i) + "]",
                   i < a.items().size() ? &a.items()[i] : nullptr,
                   i < b.items().size() ? &b.items()[i] : nullptr);
        }
    }

    std::vector<Difference>& out_;
    std::string section_;
    Node item_;
};

// Lives as long as the program, so Section can return a reference to it.
const Node kEmptyList = Node::List();

void DiffSection(const std::string& section, const Node& itemsA, const Node& entitiesA,
                 const Node& itemsB, const Node& entitiesB, std::vector<Difference>& out) {
    const bool inventory = section == "entities";
    const std::vector<ItemKey> keysA = ItemKeys(itemsA, entitiesA, inventory);
    const std::vector<ItemKey> keysB = ItemKeys(itemsB, entitiesB, inventory);
    std::map<ItemKey, std::size_t> indexB;
    for (std::size_t i = 0; i < keysB.size(); ++i)
        indexB.emplace(keysB[i], i);
    std::vector<bool> matchedB(keysB.size(), false);
    // The position in the inventory is not part of what an item says, and pairing has already used
    // it to find the id.
    const std::vector<std::string> skip{inventory ? "index" : "entity"};
    for (std::size_t i = 0; i < keysA.size(); ++i) {
        Comparer compare(out, section, KeyNode(keysA[i]));
        auto it = indexB.find(keysA[i]);
        if (it == indexB.end()) {
            // The empty path marks the item as present on one side only.
            compare.Values("", &itemsA.items()[i], nullptr);
            continue;
        }
        matchedB[it->second] = true;
        compare.Records("", itemsA.items()[i], itemsB.items()[it->second], skip);
    }
    for (std::size_t i = 0; i < keysB.size(); ++i) {
        if (!matchedB[i])
            Comparer(out, section, KeyNode(keysB[i])).Values("", nullptr, &itemsB.items()[i]);
    }
}

const Node& Section(const Node& report, const std::string& family) {
    const Node* families = report.Find("families");
    const Node* items = families != nullptr ? families->Find(family) : nullptr;
    return items != nullptr ? *items : kEmptyList;
}

// A family that is present but empty is known to have no items and is compared; an absent one is
// unknown. Section returns an empty list for both, hence this separate test.
bool HasFamily(const Node& report, const std::string& family) {
    const Node* families = report.Find("families");
    return families != nullptr && families->Find(family) != nullptr;
}

std::string ItemText(const Node& item) {
    if (const Node* id = item.Find("id"))
        return "id " + std::to_string(id->integer());
    return "item " + std::to_string(item.Find("order")->integer()) + " without an id";
}

}  // namespace

std::vector<Difference> DiffReports(const Node& before, const Node& after,
                                    const std::vector<std::string>& families) {
    std::vector<Difference> out;
    const Node* entitiesA = before.Find("entities");
    const Node* entitiesB = after.Find("entities");
    const Node& inventoryA = entitiesA != nullptr ? *entitiesA : kEmptyList;
    const Node& inventoryB = entitiesB != nullptr ? *entitiesB : kEmptyList;
    // The inventory belongs to no family, so it is compared only when no families were asked for.
    if (families.empty())
        DiffSection("entities", inventoryA, inventoryA, inventoryB, inventoryB, out);
    // Differences follow the order of kFamilies, whatever order the names were given in.
    for (std::size_t f = 0; f < kFamilyCount; ++f) {
        const std::string family = kFamilies[f].key;
        bool wanted = families.empty();
        for (const std::string& name : families)
            wanted = wanted || name == family;
        // A report written with --family holds only some families: the
        // others are not known, so not compared.
        if (wanted && HasFamily(before, family) && HasFamily(after, family)) {
            DiffSection(family, Section(before, family), inventoryA, Section(after, family),
                        inventoryB, out);
        }
    }
    return out;
}

std::string DiffText(const std::vector<Difference>& differences, const ReportSource& before,
                     const ReportSource& after) {
    std::string out;
    for (const Difference& d : differences) {
        out += d.section + " " + ItemText(d.item) + ": ";
        // Exactly one side is present here, and its file is the one named.
        if (d.value.empty()) {
            out += "only in " + (d.before.present ? before.file : after.file) + "\n";
            continue;
        }
        out += d.value + ": " + (d.before.present ? Inline(d.before.value) : "(none)") + " -> " +
               (d.after.present ? Inline(d.after.value) : "(none)") + "\n";
    }
    return out;
}

nlohmann::ordered_json DiffJson(const std::vector<Difference>& differences,
                                const ReportSource& before, const ReportSource& after) {
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    doc["diff"] = "pmi-tool part diff";
    doc["version"] = kReportVersion;
    doc["before"] = {{"file", before.file}, {"format", before.format}};
    doc["after"] = {{"file", after.file}, {"format", after.format}};
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Difference& d : differences) {
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        entry["family"] = d.section;
        entry["item"] = ToJson(d.item);
        // Absent members carry meaning: no "value" means the whole item, and no "before" or
        // "after" means that side lacks it.
        if (!d.value.empty())
            entry["value"] = d.value;
        if (d.before.present)
            entry["before"] = ToJson(d.before.value);
        if (d.after.present)
            entry["after"] = ToJson(d.after.value);
        list.push_back(std::move(entry));
    }
    doc["differences"] = std::move(list);
    return doc;
}

}  // namespace pmi_tool
