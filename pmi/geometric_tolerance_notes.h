// The free texts around a feature control frame: where each definition keeps
// them, the note marker that separates the upper from the main note, and the
// note parts of KTWATTRIB_PMI_GEOM_TOL's one note field.
#ifndef KTWI_PMI_GEOMETRIC_TOLERANCE_NOTES_H
#define KTWI_PMI_GEOMETRIC_TOLERANCE_NOTES_H

#include <vector>

#include "attributes/readers.h"

namespace ktwi {

// The eight characters that separate the upper note (before) from the main
// note (after) inside one field. Only the last occurrence counts.
inline constexpr PsWideChar kNoteMarker[] = {0x25A0, 0x25BA, 0x0021, 0x0025,
                                             0x005E, 0x0040, 0x25BA, 0x25A0};
inline constexpr std::size_t kNoteMarkerLength = sizeof(kNoteMarker) / sizeof(kNoteMarker[0]);

// The separator of the note parts of KTWATTRIB_PMI_GEOM_TOL field 20.
inline constexpr PsWideChar kNotePartSeparator = 0x25C6;
inline constexpr std::size_t kMaxNoteParts = 6;

// The note parts: the offset of their field from the layout's first note
// field (row layout and KTWATTRIB_PMI_GEOM_TOL_2).
enum NoteSelector : int {
    kUpperNote = 0,
    kLowerNote = 1,
    kBeforeNote = 2,
    kAfterNote = 3,
    kPrefixNote = 4,
    kSuffixNote = 5,
};

// KTWATTRIB_PMI_GEOM_TOL stores its parts in field 20 in the order upper,
// before, after, lower, suffix, prefix: the part (1 to 6) of each selector.
inline constexpr int kSplitPartOfSelector[] = {1, 4, 2, 3, 6, 5};

// Which side of the last note marker to keep.
enum class MarkerSide { kBefore, kAfter };

// The text on one side of the last note marker, as a library copy (null when
// empty). Without a marker: the whole text for the side after, null for the
// side before.
PsWideChar* CutAtNoteMarker(const PK_UCHAR_t* text, MarkerSide side);

// The first six non-empty parts of a text split at the note-part separator;
// runs of separators count as one.
std::vector<WideString> SplitNoteParts(const PK_UCHAR_t* text);

}  // namespace ktwi

// The note-part accessors: X(function, selector).
#define KTWI_GEOM_TOL_NOTE_PART_ACCESSORS(X) \
    X(GetAttGeomTolUpperNote, kUpperNote)    \
    X(GetAttGeomTolLowerNote, kLowerNote)    \
    X(GetAttGeomTolBeforeNote, kBeforeNote)  \
    X(GetAttGeomTolAfterNote, kAfterNote)    \
    X(GetAttGeomTolPrefixNote, kPrefixNote)  \
    X(GetAttGeomTolSuffixNote, kSuffixNote)

#endif  // KTWI_PMI_GEOMETRIC_TOLERANCE_NOTES_H
