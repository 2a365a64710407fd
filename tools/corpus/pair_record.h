// The comparison of one pair of a corpus and its record: one line of compact
// JSON that every output of the corpus diff is rendered from, whether the
// pair was compared in a thread, in a worker process or by another shard:
//   {"index": 4, "path": "sub/p", "old": "sub/p.json", "new": "sub/p.xmt_txt",
//    "result": "different",
//    "differences": [{"family": "datum", "item": {"id": 11}, "value": "DatumLabel",
//                     "before": "A", "after": "B",
//                     "line": "datum id 11: DatumLabel: \"A\" -> \"B\""}, ...]}
// "result" is "same", "different" (with "differences"), "removed" (only
// "old"), "added" (only "new") or "failed" (with "error", the message that
// names the file and the fault). "line" is the difference as the text diff
// shows it; "before" and "after" as the JSON diff has them
// (tools/pmi_tool/summary.schema.json).
#ifndef KTWI_TOOLS_CORPUS_PAIR_RECORD_H
#define KTWI_TOOLS_CORPUS_PAIR_RECORD_H

#include <string>
#include <string_view>
#include <vector>

#include "corpus_listing.h"
#include "file_reports.h"

namespace pmi_tool {

// Compares the pair and sets `record` to its record. `families` restricts
// the families compared, as pmi-tool diff --family does; `parts` says whether
// this thread may load a part into a kernel session (file_reports.h): with
// kRefuse, a pair with a part file is left alone and false returned (the
// kernel keeps one session per process, so such a pair is compared in a
// process of its own). Never throws but std::bad_alloc.
bool PairRecord(const PairJob& job, const std::vector<std::string>& families, PartFiles parts,
                std::string& record);

// The record of a pair that could not be compared.
std::string FailedRecord(const PairJob& job, const std::string& error);

// A name on one line: as it is when it is UTF-8 without control characters,
// else quoted and escaped as in JSON.
std::string ShownName(std::string_view name);

}  // namespace pmi_tool

#endif  // KTWI_TOOLS_CORPUS_PAIR_RECORD_H
