// The outputs of a corpus diff, written in path order as the pairs are
// rendered (corpus_results.h), whether they come from a run or from a merge
// of shards:
//   - the text, on standard output: a line per pair that is not the same,
//     its differences below it, and a closing line of totals;
//   - --json FILE, the summary (tools/pmi_tool/summary.schema.json): the
//     corpus, the shard, a record per pair (one line each), the totals;
//   - --junit FILE: JUnit XML, a test case per pair, its differences as the
//     failure's text; a pair that failed is an error;
//   - --html FILE: one page that needs nothing else (no network, no other
//     file; a content security policy lets only its own style and script
//     run): the totals, a chart of the differences by family, and each pair
//     with its differences, filtered by family and by result.
// The totals head the JUnit and HTML documents, so their pairs are kept in a
// file beside the output (FILE.~pmi-tool-<random>) until the end; nothing
// is held in memory but the pair being written. An output that cannot be
// written completely is removed (a regular file only, never a device).
#ifndef KTWI_TOOLS_CORPUS_CORPUS_OUTPUTS_H
#define KTWI_TOOLS_CORPUS_CORPUS_OUTPUTS_H

#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "corpus_results.h"
#include "json_writer.h"

namespace pmi_tool {

// The files asked for; "" for none.
struct OutputFiles {
    std::string json, junit, html;
};

class CorpusOutputs {
  public:
    CorpusOutputs(const CorpusHeader& header, const OutputFiles& files, std::ostream& text);
    CorpusOutputs(const CorpusOutputs&) = delete;
    CorpusOutputs& operator=(const CorpusOutputs&) = delete;
    // Removes what an unfinished run left.
    ~CorpusOutputs();

    const CorpusHeader& header() const { return header_; }
    WantedOutputs wanted() const;

    // Creates the files; false, with `error` naming the file and the
    // system's reason, when one cannot be.
    bool Begin(std::string& error);
    // Writes the next pair (in path order) and counts it.
    bool Add(const RenderedPair& pair, std::string& error);
    // Writes the totals and closes the files.
    bool Finish(std::uint64_t corpusPairs, std::string& error);

    const CorpusTotals& totals() const { return totals_; }

  private:
    struct File;
    bool Write(File& file, const std::string& text, std::string& error);
    bool Assemble(File& file, const std::string& head, const std::string& tail, std::string& error);
    std::string HtmlHead() const;
    std::string JunitHead() const;

    CorpusHeader header_;
    OutputFiles names_;
    OutputBuffer text_;
    CorpusTotals totals_;
    std::unique_ptr<File> json_, junit_, html_;
    bool finished_ = false;
};

}  // namespace pmi_tool

#endif  // KTWI_TOOLS_CORPUS_CORPUS_OUTPUTS_H
