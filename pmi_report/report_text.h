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
#include <vector>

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
        if (bytes > left_)
            throw ReportTooLarge();
        left_ -= bytes;
    }

  private:
    std::size_t left_;
};

// Text in one block of the C allocator, grown with realloc (in place where
// the system can: large blocks are remapped, not copied) and handed out
// with Release(), zero-terminated, for std::free.
class TextBlock {
  public:
    explicit TextBlock(SizeBudget& budget) : budget_(&budget) {}
    TextBlock(TextBlock&& other) noexcept;
    TextBlock& operator=(TextBlock&&) = delete;
    TextBlock(const TextBlock&) = delete;
    ~TextBlock();

    void Append(const char* data, std::size_t size);
    void Append(char c) { Append(&c, 1); }
    void Fill(std::size_t count, char c);
    // Text whose bytes were taken from the budget already.
    void AppendTaken(const char* data, std::size_t size);

    // Ends the text with a zero (which counts against the budget but not in
    // the text's size).
    void Terminate();

    std::string_view View() const { return {data_, size_}; }
    // The text, terminated and trimmed; the caller's, for std::free.
    char* Release();

  private:
    char* Room(std::size_t size);  // `size` more bytes at the end

    SizeBudget* budget_;
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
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
TextBlock WriteReportJson(int part, const std::vector<int>& entities,
                          std::size_t limit = kMaxReportSize);

}  // namespace pmi_report

#endif  // KTWI_PMI_REPORT_REPORT_TEXT_H
