// Dimension notes: seven note texts and two alpha-numeric values of a
// dimension. Legacy records (KTWATTRIB_PMI_DIMENSION) keep all nine in
// "NoteOldConcatenated", separated by U+25C6; current records keep each in a
// field of its own. Each group is read in the layout of the newest record it
// carries, whatever else the session holds.
#ifndef KTWI_PMI_DIMENSION_NOTES_H
#define KTWI_PMI_DIMENSION_NOTES_H

#include <cstddef>
#include <vector>

#include "attributes/readers.h"

namespace ktwi {

// Separator of the pieces of "NoteOldConcatenated".
constexpr PsWideChar kNotePieceSeparator = static_cast<PsWideChar>(0x25C6);

// The nine texts; the first seven are the note kinds 0 to 6.
enum class DimensionText : int {
    kUpper,
    kLower,
    kBefore,
    kAfter,
    kPrefix,
    kSuffix,
    kBelow,
    kFakeDimAlphaNumeric,
    kHoleCalloutAlphaNumeric,
};

// Where each text lives: its piece in the legacy layout, the number of pieces
// the text must have for that piece to count, and its field in the current one.
struct DimensionTextRow {
    DimensionText text;
    int piece;
    int piecesNeeded;
    int currentField;
};

inline constexpr DimensionTextRow kDimensionTexts[] = {
    {DimensionText::kUpper, 3, 4, 11},
    {DimensionText::kLower, 5, 6, 12},
    {DimensionText::kBefore, 2, 3, 13},
    {DimensionText::kAfter, 4, 5, 14},
    {DimensionText::kPrefix, 0, 1, 15},
    {DimensionText::kSuffix, 1, 2, 16},
    {DimensionText::kBelow, 8, 9, 17},
    {DimensionText::kFakeDimAlphaNumeric, 6, 7, 22},
    {DimensionText::kHoleCalloutAlphaNumeric, 7, 8, 21},
};

constexpr const DimensionTextRow& DimensionTextRowOf(DimensionText text) {
    return kDimensionTexts[static_cast<int>(text)];
}

// The pieces of a concatenated note. Each piece runs up to the next separator
// or the end; the separator is dropped. Empty pieces between separators are
// kept; an extraction that reaches the end having taken nothing adds no piece
// (so one trailing separator adds nothing, two add one empty piece).
std::vector<WideString> SplitConcatenatedNote(const WideString& text);

// The cutting rule of SplitConcatenatedNote over any 16-bit text whose end
// `atEnd(i)` tells (true for the first index past the text): calls
// visit(start, size) for each piece in order while it returns true.
template <typename Char, typename AtEnd, typename Visit>
void ForEachNotePiece(const Char* text, AtEnd&& atEnd, Visit&& visit) {
    std::size_t start = 0;
    while (!atEnd(start)) {
        std::size_t end = start;
        while (!atEnd(end) && static_cast<PsWideChar>(text[end]) != kNotePieceSeparator) {
            ++end;
        }
        if (!visit(start, end - start) || atEnd(end)) {
            return;
        }
        start = end + 1;
    }
}

// The text of the newest dimension record the group carries, in that
// record's layout: a legacy record gives its piece of the concatenated note
// (too few pieces, or an empty piece: none, whatever else the group
// carries), a current record the text's own field. `text` is set to null
// first; a non-null text is a library copy.
bool ReadDimensionText(int group, DimensionText which, PsWideChar*& text);

}  // namespace ktwi

//   X(function, text)
#define KTWI_DIMENSION_TEXT_ACCESSORS(X)                           \
    X(GetAttDimensionUpperNote, kUpper)                            \
    X(GetAttDimensionLowerNote, kLower)                            \
    X(GetAttDimensionBeforeNote, kBefore)                          \
    X(GetAttDimensionAfterNote, kAfter)                            \
    X(GetAttDimensionPrefixNote, kPrefix)                          \
    X(GetAttDimensionSuffixNote, kSuffix)                          \
    X(GetAttDimensionBelowNote, kBelow)                            \
    X(GetAttDimensionFakeDimAlphaNumericVal, kFakeDimAlphaNumeric) \
    X(GetAttDimensionHoleCalloutAlphaNumericVal, kHoleCalloutAlphaNumeric)

#endif  // KTWI_PMI_DIMENSION_NOTES_H
