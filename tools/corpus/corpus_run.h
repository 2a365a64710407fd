// pmi-tool diff OLD NEW of two directories or manifests, pmi-tool merge of
// shards' summaries, and the worker behind both.
//
// A run compares -j pairs at once: each of -j threads takes the next pair
// in path order, compares it and renders its record (corpus_results.h);
// the main thread writes the rendered pairs in path order as they complete,
// and a thread waits while the pairs ahead of the oldest unwritten one
// number 2 * -j, so that at most -j pairs are being compared and at most
// 2 * -j rendered pairs wait to be written, whatever the corpus's size. A
// pair of two JSON reports is compared in its thread (the reading, checking
// and diff of reports keep no state of their own); a pair that loads a part
// goes to the thread's worker process (worker_process.h), which loads the
// part in a kernel session of its own: the kernel and the library's service
// layer keep process-wide state, used from one thread at a time.
#ifndef KTWI_TOOLS_CORPUS_CORPUS_RUN_H
#define KTWI_TOOLS_CORPUS_CORPUS_RUN_H

#include <ostream>
#include <string>
#include <vector>

#include "corpus_outputs.h"

namespace pmi_tool {

struct CorpusOptions {
    std::vector<std::string> families;        // --family: all when empty
    unsigned jobs = 0;                        // -j: 0 for the number of cores
    bool quiet = false;                       // no progress line
    OutputFiles files;                        // --json, --junit, --html
    unsigned shardIndex = 1, shardCount = 1;  // --shard K/N
};

// The cores this process may run on.
unsigned DefaultJobs();

// pmi-tool diff OLD NEW for directories and manifests: the text on `out`,
// messages and the progress line (when `progress` and not quiet) on `err`.
// Returns 0 when every pair is the same, 1 when one differs or is only on
// one side, 2 when one failed or the run could not be made.
int RunCorpusDiff(const std::string& oldArgument, const std::string& newArgument,
                  const CorpusOptions& options, bool progress, std::ostream& out,
                  std::ostream& err);

// pmi-tool merge SHARD.json...: the outputs of the unsharded run from the
// summaries of every shard 1/N ... N/N of one corpus diff, checked whole
// before anything is written (the same corpus and options, each shard once,
// every pair of the corpus in exactly one, each record as pmi-tool writes
// it, the totals those of the records). Exit codes as the diff's.
int RunMerge(const std::vector<std::string>& summaries, const OutputFiles& files, std::ostream& out,
             std::ostream& err);

// pmi-tool diff-worker: compares the pairs sent on standard input, one at a
// time, and writes their records to standard output.
int RunDiffWorker();

}  // namespace pmi_tool

#endif  // KTWI_TOOLS_CORPUS_CORPUS_RUN_H
