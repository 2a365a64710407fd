// The report of a part of the kernel session, read with the C++ value layer
// (ktwi_pmi.hpp) over the library's accessors, as JSON text (KTWI_ReportPart;
// pmi-tool reads the same text). Runs in any kernel session: it makes no
// kernel call that the library does not make itself.
#ifndef KTWI_PMI_REPORT_PART_REPORT_H
#define KTWI_PMI_REPORT_PART_REPORT_H

#include <string>
#include <vector>

#include "report_writer.h"

namespace pmi_report {

// Version of the report's JSON documents; raised whenever their form changes.
constexpr int kReportVersion = 3;
// The document's "report" member, which names what it is.
inline constexpr char kReportKind[] = "pmi-tool part report";

// The report of a part (ReportPartJson):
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
// codes the library itself interprets. The JSON document of KTWI_ReportPart,
// in a string (WriteReportJson, report_text.h, writes it without the copy).
std::string ReportPartJson(int part, const std::vector<int>& entities);

// Makes the library define in the current kernel session every attribute
// definition it knows: runs every reader of the value layer on no entity
// (tag 0), and AddUserProperty on no part. Reads nothing, writes nothing.
void DefineLibraryDefinitions();

}  // namespace pmi_report

#endif  // KTWI_PMI_REPORT_PART_REPORT_H
