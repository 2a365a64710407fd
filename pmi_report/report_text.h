// The report of a part as JSON text, written from the values as they are
// read, entity by entity, without a document tree: every family's records
// go into text of their own, which is moved into the document piece by piece
// at the end. The memory it takes beyond the document is about one entity's
// values and one piece of text; a report that would pass its size limit is
// refused as soon as it does.
#ifndef KTWI_PMI_REPORT_REPORT_TEXT_H
#define KTWI_PMI_REPORT_REPORT_TEXT_H

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "reserved_block.h"

namespace pmi_report {

// The report would pass its size limit.
class ReportTooLarge : public std::length_error {
  public:
    ReportTooLarge() : std::length_error("the report passes its size limit") {}
};

// The bytes every text of one report may still take together.
class SizeBudget {
  public:
    explicit SizeBudget(std::size_t limit) : left_(limit) {}
    // Throws ReportTooLarge when `bytes` more would pass the limit.
    void Take(std::size_t bytes) {
        if (bytes > left_) {
            throw ReportTooLarge();
        }
        left_ -= bytes;
    }

  private:
    std::size_t left_;
};

// Text in one block that grows without moving (ReservedBlock: room for
// the budget's limit reserved, pages committed as the text grows), handed
// out with Release(), zero-terminated, for FreeReservedBlock.
class TextBlock {
  public:
    // Room for `largest` bytes; throws std::bad_alloc when the system has no
    // address space for them.
    TextBlock(SizeBudget& budget, std::size_t largest) : budget_(&budget), block_(largest) {}

    void Append(const char* data, std::size_t size);
    void Append(char c) { Append(&c, 1); }
    void Fill(std::size_t count, char c);
    // Text whose bytes were taken from the budget already.
    void AppendTaken(const char* data, std::size_t size);
    // Ends the text with a zero (which counts against the budget but not in
    // the text's size).
    void Terminate();

  private:
    friend class ReportText;
    char* Room(std::size_t size);  // `size` more bytes at the end

    SizeBudget* budget_;
    ReservedBlock block_;
    std::size_t size_ = 0;
};

// A finished report's text.
class ReportText {
  public:
    explicit ReportText(TextBlock&& text) : block_(std::move(text.block_)), size_(text.size_) {}

    std::string_view View() const { return {block_.Data(), size_}; }
    // The text, zero-terminated; the caller's, for FreeReservedBlock.
    char* Release() { return block_.Release(size_ + 1); }

  private:
    ReservedBlock block_;
    std::size_t size_;
};

// Text in pieces of 4 KiB, each freed once it is moved on: at most one
// piece's room is ever spare.
class TextPieces {
  public:
    explicit TextPieces(SizeBudget& budget) : budget_(&budget) {}

    void Append(const char* data, std::size_t size);
    void Append(char c) { Append(&c, 1); }
    void Fill(std::size_t count, char c);

    bool Empty() const { return pieces_.empty(); }
    // Appends the text to `out`, freeing each piece as it goes; the budget
    // was taken when the text was written here.
    template <typename Out>
    void MoveTo(Out& out) {
        for (Piece& piece : pieces_) {
            out.AppendTaken(piece.data.get(), piece.used);
            piece.data.reset();
        }
        pieces_.clear();
    }

  private:
    static constexpr std::size_t kPieceSize = 4 * 1024;

    struct Piece {
        std::unique_ptr<char[]> data;
        std::size_t used;
    };

    SizeBudget* budget_;
    std::vector<Piece> pieces_;
};

// The largest report the library gives, terminating zero included.
constexpr std::size_t kMaxReportSize = std::size_t(512) * 1024 * 1024;

// The JSON document of KTWI_ReportPart: {"report": kReportKind, "version":
// kReportVersion, "entities": ..., "families": ...}, pretty-printed, ending
// in a line feed (part_report.h describes the members). Throws
// ReportTooLarge when it would take more than `limit` bytes with its
// terminating zero (nothing is kept then), std::bad_alloc when memory runs
// out.
ReportText WriteReportJson(int part, const std::vector<int>& entities,
                           std::size_t limit = kMaxReportSize);

}  // namespace pmi_report

#endif  // KTWI_PMI_REPORT_REPORT_TEXT_H
