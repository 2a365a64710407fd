// What the library's Ps_MiAttributes accessors find on a part of the kernel
// session, collected family by family into a document tree. Runs in any
// kernel session: it makes no kernel call that the library does not make
// itself.
#ifndef KTWI_PMI_REPORT_PART_REPORT_H
#define KTWI_PMI_REPORT_PART_REPORT_H

#include <cstddef>
#include <vector>

#include "report_node.h"

namespace pmi_report {

// The families of the report, in the order they are shown.
struct Family {
    const char* key;    // member of the report's "families" record
    const char* title;  // heading of the text report
};
extern const Family kFamilies[];
extern const std::size_t kFamilyCount;

// The report of a part:
//   "entities": the part (index 0), then the entities given, in their order
//     (0, the part and repeats left out), then the part's groups
//     (PK_PART_ask_groups) not given, in the kernel's order; each with its
//     kind ("part", "group" or "entity"), its id and its label where it has
//     them;
//   "families": per family, one record per entity on which the family's
//     accessors found something ("entity": its index, then what they found).
// Every cross-reference is given as {"id": n, "entity": index}: stored ids of
// annotations, faces and other entities (datum references, frames, leaders,
// top faces, dimensioned entities ...) resolved to the entity whose
// KTWATTRIB_TAG id is n (no "entity" when none is). Zone-modifier type codes
// are given as {"code": n, "meaning": "..."}, the meaning present for the
// codes the library itself interprets (ZoneModifierCode).
// Every string and array an accessor hands over is released as its contract
// says.
Node ReportPart(int part, const std::vector<int>& entities);

// A zone-modifier type code as the report gives it.
Node ZoneModifierCode(int type);

// Makes the library define in the current kernel session every attribute
// definition it knows: runs every read accessor of the report on no entity
// (tag 0), and AddUserProperty on no part. Reads nothing, writes nothing.
void DefineLibraryDefinitions();

}  // namespace pmi_report

#endif  // KTWI_PMI_REPORT_PART_REPORT_H
