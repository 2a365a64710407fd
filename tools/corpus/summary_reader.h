// Summaries of corpus diffs (--json FILE) read back, for `pmi-tool merge`:
// a reader that takes the document as it comes, in pieces, and hands out one
// pair's record at a time, so that shards of any size are merged in memory
// of one record each.
//
// The document is read strictly as JSON (json_document.h): each member of
// the top object and each record of "pairs" is parsed on its own, and what
// lies between them is checked as the grammar requires (white space, ":",
// ",", the brackets, nothing after the document). Members may come in any
// order; a key given twice at the top is refused.
#ifndef KTWI_TOOLS_CORPUS_SUMMARY_READER_H
#define KTWI_TOOLS_CORPUS_SUMMARY_READER_H

#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "json_document.h"
#include "manifest.h"

namespace pmi_tool {

class SummaryReader {
  public:
    // Reads the document from `source` (the same kind of source as a
    // manifest's) in pieces of `pieceBytes`; `name` names it in messages.
    SummaryReader(ManifestSource source, std::size_t pieceBytes, std::string name);

    // The next record of "pairs", parsed. False at the end of the document
    // (done() then true and every other member read) or on a fault, with
    // `error`: "s.json: line 12: pairs[3]: parse error at line 1, column 9:
    // ...", "s.json: line 1: expected '{'".
    bool Next(JsonDocument& record, std::string& error);
    bool done() const { return done_; }

    // The members of the top object other than "pairs" (after done()).
    const std::map<std::string, JsonDocument>& members() const { return members_; }
    // Records handed out.
    std::size_t records() const { return records_; }

  private:
    int Peek();
    int Get();
    void SkipSpace();
    bool Fail(const std::string& what, std::string& error);
    // The text of the JSON value that starts here (not yet checked).
    bool Capture(std::string& text, std::string& error);
    bool CaptureString(std::string& text, std::string& error);
    // Reads members until the next record of "pairs" or the end.
    bool Advance(std::string& error);

    ManifestSource source_;
    std::string name_;
    std::string piece_;
    std::size_t at_ = 0, size_ = 0;
    bool ended_ = false;
    std::size_t line_ = 1;
    std::string readError_;  // why the source failed
    enum class State { kStart, kMembers, kPairsFirst, kPairs, kPairsAfter, kDone };
    State state_ = State::kStart;
    bool done_ = false;
    std::size_t records_ = 0;
    std::map<std::string, JsonDocument> members_;
    bool memberWritten_ = false;  // a member read: a "," or "}" follows
    bool afterComma_ = false;     // a "," read: a member follows
    bool pairsSeen_ = false;
};

// A summary file read in pieces of 64 KiB; false when it cannot be opened
// (`error` with the system's reason).
bool OpenSummaryFile(const std::string& path, std::unique_ptr<SummaryReader>& reader,
                     std::string& error);

}  // namespace pmi_tool

#endif  // KTWI_TOOLS_CORPUS_SUMMARY_READER_H
