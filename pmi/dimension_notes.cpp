#include "pmi/dimension_notes.h"

#include <memory>

#include "attributes/accessor_table.h"
#include "pmi/dimension_attributes.h"

namespace ktwi {
namespace {

constexpr bool TextRowsInEnumOrder() {
    int index = 0;
    for (const DimensionTextRow& row : kDimensionTexts) {
        if (static_cast<int>(row.text) != index++)
            return false;
    }
    return true;
}
static_assert(TextRowsInEnumOrder(), "kDimensionTexts is indexed by DimensionText");

struct WideStringDeleter {
    void operator()(PsWideChar* text) const noexcept { FreeWideString(text); }
};
using WideCopy = std::unique_ptr<PsWideChar[], WideStringDeleter>;

// The library copy of a string field of the attribute; null when the kernel
// gives no string or an empty one. The read's status is not consulted.
PsWideChar* CopyOfField(PK_ATTRIB_t attrib, int field) {
    KernelArray<PK_UCHAR_t> kernelText;
    PK_ATTRIB_ask_ustring(attrib, field, &kernelText.data);
    return DupWideString(kernelText.data);
}

// The pieces of "NoteOldConcatenated" of the attribute; none without an
// attribute or a text.
std::vector<WideString> NotePiecesOf(PK_ATTRIB_t attrib) {
    if (attrib == 0)
        return {};
    const WideCopy text(CopyOfField(attrib, kDimensionNoteOldConcatenated));
    if (!text)
        return {};
    return SplitConcatenatedNote(WideString(text.get()));
}

// The row's piece as a library copy; null when the text has too few pieces or
// the piece is empty.
PsWideChar* PieceOf(const std::vector<WideString>& pieces, const DimensionTextRow& row) {
    if (pieces.size() < static_cast<std::size_t>(row.piecesNeeded))
        return nullptr;
    return DupWideStringOf(pieces[static_cast<std::size_t>(row.piece)]);
}

}  // namespace

std::vector<WideString> SplitConcatenatedNote(const WideString& text) {
    std::vector<WideString> pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t separator = text.find(kNotePieceSeparator, start);
        if (separator == WideString::npos) {
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, separator - start));
        start = separator + 1;
    }
    return pieces;
}

bool ReadDimensionNote(int group, DimensionText which, PsWideChar*& text) {
    text = nullptr;
    const DimensionTextRow& row = DimensionTextRowOf(which);
    AttDefHandle dimension;
    SelectDimensionDef(dimension);
    if (!dimension)
        return false;
    AttDefHandle legacy;
    const bool legacyLayout = FindLegacyDimensionDef(legacy);
    const PK_ATTRIB_t attrib = FirstAttribute(dimension, group);
    if (attrib == 0)
        return false;
    // The legacy layout takes the piece or nothing, whatever the separate
    // fields of a current attribute hold.
    text =
        legacyLayout ? PieceOf(NotePiecesOf(attrib), row) : CopyOfField(attrib, row.currentField);
    return text != nullptr;
}

bool ReadDimensionAlphaNumeric(int group, DimensionText which, PsWideChar*& text) {
    text = nullptr;
    const DimensionTextRow& row = DimensionTextRowOf(which);
    AttDefHandle dimension;
    SelectDimensionDef(dimension);
    if (!dimension)
        return false;
    AttDefHandle legacy;
    if (FindLegacyDimensionDef(legacy)) {
        // The legacy attribute itself, even when the current definition is
        // the one selected.
        text = PieceOf(NotePiecesOf(FirstAttribute(legacy, group)), row);
        return text != nullptr;
    }
    return ReadAttUString(dimension, group, row.currentField, text);
}

}  // namespace ktwi

#define KTWI_DIMENSION_TEXT(function, which, reader)                      \
    bool Ps_MiAttributes::function(int group, PsWideChar*& text) {        \
        return ::ktwi::reader(group, ::ktwi::DimensionText::which, text); \
    }
KTWI_DIMENSION_TEXT_ACCESSORS(KTWI_DIMENSION_TEXT)
#undef KTWI_DIMENSION_TEXT
