#include "pmi/dimension_notes.h"

#include <cstring>

#include "attributes/accessor_table.h"
#include "pmi/dimension_attributes.h"

namespace ktwi {
namespace {

constexpr bool TextRowsInEnumOrder() {
    int index = 0;
    for (const DimensionTextRow& row : kDimensionTexts) {
        if (static_cast<int>(row.text) != index++) {
            return false;
        }
    }
    return true;
}
static_assert(TextRowsInEnumOrder(), "kDimensionTexts is indexed by DimensionText");

constexpr bool EveryPieceIsAmongThoseNeeded() {
    for (const DimensionTextRow& row : kDimensionTexts) {
        if (row.piece < 0 || row.piece >= row.piecesNeeded) {
            return false;
        }
    }
    return true;
}
static_assert(EveryPieceIsAmongThoseNeeded(), "the piece search stops at the pieces needed");

// The kernel's string in a string field of the attribute; none when the
// kernel gives none or its read reports an error (a string handed out with
// an error is released, never taken for the stored text).
void ReadStringField(PK_ATTRIB_t attrib, int field, KernelArray<PK_UCHAR_t>& text) {
    if (PK_ATTRIB_ask_ustring(attrib, field, &text.data) != 0) {
        text.Release();
    }
}

// The library copy of a string field of the attribute; null when the kernel
// gives no string, an empty one, or an error.
PsWideChar* CopyOfField(PK_ATTRIB_t attrib, int field) {
    KernelArray<PK_UCHAR_t> kernelText;
    ReadStringField(attrib, field, kernelText);
    return DupWideString(kernelText.data);
}

// The row's piece of "NoteOldConcatenated" of the attribute, as a library
// copy: null without an attribute or a text (an error included), when the text has fewer pieces
// than the row needs, or when the piece is empty. The piece is taken straight
// from the kernel's text, cut as SplitConcatenatedNote cuts it.
PsWideChar* NotePieceOf(PK_ATTRIB_t attrib, const DimensionTextRow& row) {
    if (attrib == 0) {
        return nullptr;
    }
    KernelArray<PK_UCHAR_t> kernelText;
    ReadStringField(attrib, kDimensionNoteOldConcatenated, kernelText);
    const PK_UCHAR_t* text = kernelText.data;
    if (text == nullptr) {
        return nullptr;
    }
    // Only as far into the text as the pieces needed reach.
    int pieces = 0;
    std::size_t start = 0;
    std::size_t size = 0;
    const auto atEnd = [text](std::size_t i) { return text[i] == 0; };
    ForEachNotePiece(text, atEnd, [&](std::size_t pieceStart, std::size_t pieceSize) {
        if (pieces == row.piece) {
            start = pieceStart;
            size = pieceSize;
        }
        return ++pieces < row.piecesNeeded;
    });
    if (pieces < row.piecesNeeded || size == 0) {
        return nullptr;
    }
    PsWideChar* copy = new PsWideChar[size + 1];
    static_assert(sizeof(PK_UCHAR_t) == sizeof(PsWideChar), "16-bit characters on both sides");
    std::memcpy(copy, text + start, size * sizeof(PsWideChar));
    copy[size] = 0;
    return copy;
}

}  // namespace

std::vector<WideString> SplitConcatenatedNote(const WideString& text) {
    std::vector<WideString> pieces;
    const auto atEnd = [&text](std::size_t i) { return i >= text.size(); };
    ForEachNotePiece(text.data(), atEnd, [&](std::size_t start, std::size_t size) {
        pieces.push_back(text.substr(start, size));
        return true;
    });
    return pieces;
}

bool ReadDimensionText(int group, DimensionText which, PsWideChar*& text) {
    text = nullptr;
    const DimensionTextRow& row = DimensionTextRowOf(which);
    GenerationRecord record;
    if (!FindNewestRecord(kDimensionGenerations, group, record)) {
        return false;
    }
    text = record.generation == kLegacyDimension ? NotePieceOf(record.attrib, row)
                                                 : CopyOfField(record.attrib, row.currentField);
    return text != nullptr;
}

}  // namespace ktwi

#define KTWI_DIMENSION_TEXT(function, which)                                         \
    bool Ps_MiAttributes::function(int group, PsWideChar*& text) {                   \
        return ::ktwi::ReadDimensionText(group, ::ktwi::DimensionText::which, text); \
    }
KTWI_DIMENSION_TEXT_ACCESSORS(KTWI_DIMENSION_TEXT)
#undef KTWI_DIMENSION_TEXT
