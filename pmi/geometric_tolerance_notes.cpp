/*
 * Reads the texts around a feature control frame and hands them out as library copies. Each
 * accessor goes through RunGeomTolReader, whose record fixes the field layout. The main and upper
 * notes share the first note field, divided at the last marker; the other parts have a field each,
 * except in a KTWATTRIB_PMI_GEOM_TOL record, where one field is split at separators.
 */
#include "pmi/geometric_tolerance_notes.h"

#include "exports/ps_mi_attributes.h"
#include "pmi/geometric_tolerance.h"

namespace ktwi {

PsWideChar* CutAtNoteMarker(const PK_UCHAR_t* text, MarkerSide side) {
    WideString work;
    for (const PK_UCHAR_t* c = text; c != nullptr && *c != 0; ++c) {
        work.push_back(static_cast<PsWideChar>(*c));
    }
    // The length is passed because kNoteMarker has no terminating zero; earlier markers stay in
    // the text before the last one.
    const std::size_t at = work.rfind(kNoteMarker, WideString::npos, kNoteMarkerLength);
    if (at == WideString::npos) {
        return side == MarkerSide::kAfter ? DupWideString(text) : nullptr;
    }
    return DupWideStringOf(side == MarkerSide::kAfter ? work.substr(at + kNoteMarkerLength)
                                                      : work.substr(0, at));
}

std::vector<WideString> SplitNoteParts(const PK_UCHAR_t* text) {
    std::vector<WideString> parts;
    WideString part;
    for (const PK_UCHAR_t* c = text; c != nullptr; ++c) {
        if (*c != 0 && *c != kNotePartSeparator) {
            part.push_back(static_cast<PsWideChar>(*c));
            continue;
        }
        // Empty parts get no number: with S as separator, "aSSb" gives a as part 1 and b as part
        // 2. The terminating zero also comes through here, which stores the last part.
        if (!part.empty()) {
            parts.push_back(part);
            part.clear();
            if (parts.size() == kMaxNoteParts) {
                break;
            }
        }
        if (*c == 0) {
            break;
        }
    }
    return parts;
}

namespace {

// The kernel's string in `field` of the record; false when it gives none.
bool ReadNoteField(PK_ATTRIB_t attrib, int field, KernelArray<PK_UCHAR_t>& text) {
    if (PK_ATTRIB_ask_ustring(attrib, field, &text.data) != 0) {
        text.Release();
    }
    return text.data != nullptr;
}

// The layout's first note field.
int FirstNoteField(const GeomTolRecord& record) {
    return record.Rows() ? kFirstNoteField : kFlatFirstNote;
}

bool ReadNotePart(int entity, NoteSelector selector, PsWideChar*& note) {
    note = nullptr;
    return RunGeomTolReader(entity, LayoutRule::kLookUpFlat, [&](const GeomTolRecord& record) {
        KernelArray<PK_UCHAR_t> text;
        if (record.definition == GeomTolDefinition::kFlat) {
            ReadNoteField(record.attrib, kFlatFirstNote, text);
            const std::vector<WideString> parts = SplitNoteParts(text.data);
            // Parts count from 1: kLowerNote maps to part 4, element 3. With fewer than four parts
            // the note stays null and the result is false.
            const std::size_t part = static_cast<std::size_t>(kSplitPartOfSelector[selector]);
            if (part <= parts.size()) {
                note = DupWideStringOf(parts[part - 1]);
            }
            return note != nullptr;
        }
        // The selector is the offset: kLowerNote reads field 5 + 1 = 6 in the row layout and 20 +
        // 1 = 21 in KTWATTRIB_PMI_GEOM_TOL_2.
        if (!ReadNoteField(record.attrib, FirstNoteField(record) + selector, text)) {
            return false;
        }
        // Without a marker the upper note is null, so the result is false, unlike in
        // GetAttGeomTolNote.
        note = selector == kUpperNote ? CutAtNoteMarker(text.data, MarkerSide::kBefore)
                                      : DupWideString(text.data);
        return note != nullptr;
    });
}

}  // namespace
}  // namespace ktwi

bool Ps_MiAttributes::GetAttGeomTolNote(int entity, PsWideChar*& note) {
    note = nullptr;
    return ktwi::RunGeomTolReader(
        entity, ktwi::LayoutRule::kLookUpFlat, [&](const ktwi::GeomTolRecord& record) {
            ktwi::KernelArray<PK_UCHAR_t> text;
            if (!ktwi::ReadNoteField(record.attrib, ktwi::FirstNoteField(record), text)) {
                return false;
            }
            // True also when the result is null: the field was read, and holds no
            // main note.
            note = ktwi::CutAtNoteMarker(text.data, ktwi::MarkerSide::kAfter);
            return true;
        });
}

#define KTWI_GEOM_TOL_NOTE_PART(function, selector)                  \
    bool Ps_MiAttributes::function(int entity, PsWideChar*& note) {  \
        return ::ktwi::ReadNotePart(entity, ::ktwi::selector, note); \
    }
KTWI_GEOM_TOL_NOTE_PART_ACCESSORS(KTWI_GEOM_TOL_NOTE_PART)
#undef KTWI_GEOM_TOL_NOTE_PART
