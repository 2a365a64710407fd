// The differences between two parts' reports, section by section ("entities",
// then every family) and item by item.
//
// Items are matched by the KTWATTRIB_TAG id of the entity they are on where
// it has one (the n-th item with an id with the n-th item of the same id), by
// order among the items without an id otherwise. Matched items are compared
// value by value: records member by member, lists element by element;
// cross-references by id (and whether the id resolves), by entity index
// only when they carry no id; entity indices themselves, which change with
// the creation order, are not compared.
//
// The comparison walks the two reports as they were read and holds nothing
// but its matching of items: each difference is handed over as it is found.
#ifndef KTWI_TOOLS_PMI_TOOL_PART_DIFF_H
#define KTWI_TOOLS_PMI_TOOL_PART_DIFF_H

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "json_document.h"
#include "json_writer.h"
#include "report_output.h"
#include "report_reader.h"

namespace pmi_tool {

// How an item of a section was matched.
struct ItemKey {
    bool byId = false;         // by the KTWATTRIB_TAG id of its entity, else by order
    long long number = 0;      // the id; or the item's place among the section's items
                               // without an id (from 0)
    long long occurrence = 0;  // by id: the item's place among the items of that id
};

// One difference between two reports.
//   family  "entities" or the family's key ("datum", "geometricTolerance", ...)
//   item    the item it is in: {"id": n} or {"order": k}
//   value   the path of the value in the item: "DatumLabel",
//           "DatumTargets[0]", "notes.DimensionUpperNote", "rows[1].GeomTolRowTolMagnitude";
//           "" when the whole item is only in one report
//   before, after  the two values in the reports' documents; no value on a
//           side that lacks it (an item, member or element only in the other)
// The values are handles into the reports compared: valid while they live.
struct Difference {
    std::string_view family;  // static text
    ItemKey item;
    std::string value;
    JsonValue before, after;

    // The member of the item that differs: the accessor the value was read
    // with ("DatumLabel" of "DatumLabel", "DatumTargets" of
    // "DatumTargets[0]", "notes" of "notes.DimensionUpperNote"); "" for a
    // whole item. The unit by which differences of many parts are counted.
    std::string_view accessor() const;
};

// Compares two reports and hands every difference to `found`, in the order
// of the sections (the entities, then the families in report order), of
// the items of `before` (then those only in `after`) and of their values.
// `families` restricts the families compared (all when empty; a family that
// one of the reports does not hold is not compared); the entities are
// compared only when no family is named. Returns the number of differences.
std::size_t DiffReports(const Report& before, const Report& after,
                        const std::vector<std::string>& families,
                        const std::function<void(const Difference&)>& found);

// The same, collected.
std::vector<Difference> DiffReports(const Report& before, const Report& after,
                                    const std::vector<std::string>& families);

// A difference as the text diff shows it, without its line feed: "datum id
// 11: DatumLabel: "A" -> "B"", "datumTarget id 21: only in before.xmt_txt"
// (`beforeFile` or `afterFile`, the side that holds the item).
std::string DifferenceLine(const Difference& d, const std::string& beforeFile,
                           const std::string& afterFile);

// The members of a difference's JSON object, into the object the writer has
// open: "family", "item", then "value", "before" and "after" where there is
// one (diff.schema.json).
void WriteDifferenceMembers(JsonWriter& json, const Difference& d);

// The differences as pmi-tool diff prints them, written as they come:
//   text: "datum id 11: DatumLabel: "A" -> "B"", one line per difference;
//   JSON: {"diff": "pmi-tool part diff", "version": 3, "before": source,
//          "after": source, "differences": [{"family", "item", "value",
//          "before", "after"}, ...]} (tools/pmi_tool/diff.schema.json), a
//          missing side left out.
class DiffWriter {
  public:
    DiffWriter(OutputBuffer& out, bool json, const ReportSource& before, const ReportSource& after);
    void Add(const Difference& d);
    // Ends the document (JSON) and hands the rest of the text to the stream.
    void Finish();

  private:
    OutputBuffer& out_;
    JsonWriter json_;
    bool isJson_;
    const ReportSource& before_;
    const ReportSource& after_;
};

// The differences as text or as the JSON document, whole.
std::string DiffText(const std::vector<Difference>& differences, const ReportSource& before,
                     const ReportSource& after);
std::string DiffJson(const std::vector<Difference>& differences, const ReportSource& before,
                     const ReportSource& after);

}  // namespace pmi_tool

#endif  // KTWI_TOOLS_PMI_TOOL_PART_DIFF_H
