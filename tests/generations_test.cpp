// Families stored under generations of definitions (dimensions and their
// notes, datum references, geometric tolerances and their notes), as an
// assembly leaves them: a session holding any combination of generations, a
// group carrying records of any of them. Every accessor of the family gives
// the values of the newest record the group carries, read in that record's
// layout; the expected values are those the test wrote into that record.
#include <cstdio>
#include <string>
#include <vector>

#include "annotation_groups.h"
#include "kernel_test.h"
#include "pmi/datums.h"
#include "pmi/dimension_attributes.h"
#include "pmi/geometric_tolerance.h"

namespace {

namespace sk = simkernel;

// One accessor's answer: "no" when it returned false, else the value(s) it
// handed out.
using Reading = std::vector<std::pair<std::string, std::string>>;
// Cannot be mistaken for an answer: the values written below turn into numbers, true or false,
// bracketed lists, or texts that begin with other letters.
const std::string kNotRead = "no";

std::string Str(int value) {
    return std::to_string(value);
}
// Ten significant digits show the sample values in full, such as 1004.5 or 3016.25. Whole values
// lose their decimal point, so 0.0 becomes 0. Expected and read values both pass through here, so
// they are formatted alike.
std::string Str(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}
// Without this overload a bool would be promoted to int and come out as 1 or 0.
std::string Str(bool value) {
    return value ? "true" : "false";
}
// ASCII characters are kept and others become their decimal code in angle brackets, so a piece
// separator appears as <9670> and failure messages stay readable on a plain console.
std::string Str(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out += "<" + std::to_string(static_cast<int>(c)) + ">";
        }
    }
    return out;
}
// Gives for example [4,0] for two values and [] for none.
template <typename T>
std::string Str(const std::vector<T>& values) {
    std::string out = "[";
    for (const T& value : values) {
        // The text holds just the opening bracket before the first value, so a size above 1 means
        // that a comma is due.
        out += (out.size() > 1 ? "," : "") + Str(value);
    }
    return out + "]";
}

// Takes plain values and lists. The value is dropped when ok is false, so what an accessor leaves
// in its output on failure plays no part in the comparison. A PsWideChar* variable goes to the
// overload below, which is the better match.
template <typename T>
std::string Answer(bool ok, const T& value) {
    return ok ? Str(value) : kNotRead;
}

// A library string's text, released.
std::string Answer(bool ok, PsWideChar*& text) {
    // Copied first, because the release ends the life of the buffer. The release does not depend
    // on ok, so a string that came with a false answer would not upset the kernel balance check.
    const std::u16string value = Text(text);
    Ps_MiAttributes::ReleaseMemoryOf(text);
    return ok ? Str(value) : kNotRead;
}

// Widens character by character, which is correct for the ASCII texts that the tests pass in.
std::u16string U16(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// Stands between the pieces when several notes share one text field.
constexpr char16_t kPieceSeparator = u'\u25C6';
// Stands between the upper and the main note where a tolerance record keeps both in one field.
const std::u16string kNoteMarker = {u'\u25A0', u'\u25BA', u'!',      u'%',
                                    u'^',      u'@',      u'\u25BA', u'\u25A0'};

// Puts the separator between pieces and not at the ends. An empty first piece would lose its
// separator and shift the ones after it, so callers pass non-empty pieces.
std::u16string Joined(const std::vector<std::u16string>& pieces) {
    std::u16string text;
    for (const std::u16string& piece : pieces) {
        if (!text.empty()) {
            text.push_back(kPieceSeparator);
        }
        text += piece;
    }
    return text;
}

// ---- Dimensions ---------------------------------------------------------------------

// Generation 0 KTWATTRIB_PMI_DIMENSION_2, 1 KTWATTRIB_PMI_DIMENSION.
void DefineDimension(int generation) {
    // The current generation comes from the library's own row. The older one is spelled out below
    // with fields 0 to 10, so it lacks the separate note fields from 11 on that WriteDimension
    // fills for the current one.
    if (generation == 0) {
        AnnotationGroups::Definition(ktwi::kDimensionDefinition);
        return;
    }
    // As older parts define it: the current first eleven fields, no names.
    sk::DefineAttDef("KTWATTRIB_PMI_DIMENSION", 5801, {6005},
                     {5901, 5901, 5901, 5901, 5902, 5902, 5902, 5902, 5910, 5910, 5910});
}

// Names the seed and the field, for example d1000_11, so a mismatch tells which record and which
// field were read.
std::u16string DimensionText(int seed, int field) {
    return U16("d" + std::to_string(seed) + "_" + std::to_string(field));
}
// The p sets a piece of the joined note apart from the text of a field: p1000_3 is piece 3 of
// field 10, while d1000_3 would be field 3.
std::u16string DimensionPiece(int seed, int piece) {
    return U16("p" + std::to_string(seed) + "_" + std::to_string(piece));
}

// Fills one record of the given generation and returns what the accessors must answer for it. The
// entries have the names and the order of ReadDimension, because the test compares the two lists
// position by position. All values derive from the seed, so records with different seeds can be
// told apart.
Reading WriteDimension(int group, int generation, int seed) {
    const int attrib = sk::AttachAttribute(
        group, generation == 0 ? "KTWATTRIB_PMI_DIMENSION_2" : "KTWATTRIB_PMI_DIMENSION");
    // Four integers in a row: seed 1000 gives 1000 to 1003 for the two entity tags, the type and
    // the subtype.
    for (int field = 0; field <= 3; ++field) {
        sk::SetInts(attrib, field, {seed + field});
    }
    for (int field = 4; field <= 6; ++field) {
        sk::SetDoubles(attrib, field, {seed + field + 0.5});
    }
    // One field holds both precisions: element 0 is the tolerance precision and element 1 the
    // precision of the dimension, as the expectations below have it.
    sk::SetDoubles(attrib, 7, {seed + 0.25, seed + 0.75});
    sk::SetUString(attrib, 8, DimensionText(seed, 8));
    sk::SetUString(attrib, 9, DimensionText(seed, 9));
    // Both generations get the nine joined pieces. In a legacy record they are the source of the
    // single notes. In a current record just the whole text is expected from them, so a note
    // accessor that still split field 10 would answer p1000_3 where d1000_11 is due.
    std::vector<std::u16string> pieces;
    for (int piece = 0; piece < 9; ++piece) {
        pieces.push_back(DimensionPiece(seed, piece));
    }
    const std::u16string concatenated = Joined(pieces);
    sk::SetUString(attrib, 10, concatenated);
    const bool legacy = generation == 1;
    if (!legacy) {
        // Fields 18 to 20 are filled although no expectation uses them, so that reading one of
        // them by mistake gives a wrong text and not a missing one.
        for (int field = 11; field <= 22; ++field) {
            sk::SetUString(attrib, field, DimensionText(seed, field));
        }
    }
    // A legacy record's texts are its pieces: prefix, suffix, before, upper,
    // after, lower, fake-dimension value, hole-callout value, below. A
    // current record's are its fields 11 to 17, 22 and 21.
    const auto text = [&](int piece, int field) {
        // Picks the source by layout. The upper note, for instance, is piece 3 with seed 2000 in a
        // legacy record, p2000_3, and field 11 with seed 1000 in a current one, d1000_11.
        return Str(legacy ? DimensionPiece(seed, piece) : DimensionText(seed, field));
    };
    // An entry added here needs its counterpart at the same place in ReadDimension.
    return {
        {"GetAttPMIDimensionFirstEntityTag", Str(seed)},
        {"GetAttPMIDimensionSecondEntityTag", Str(seed + 1)},
        {"GetAttPMIDimensionDimensionType", Str(seed + 2)},
        {"GetAttPMIDimensionSubDimensionType", Str(seed + 3)},
        {"GetAttPMIDimensionDimensionValue", Str(seed + 4.5)},
        {"GetAttPMIDimensionDimTolUpperLimit", Str(seed + 5.5)},
        {"GetAttPMIDimensionDimTolLowerLimit", Str(seed + 6.5)},
        {"GetAttPMIDimensionPrecision", Str(seed + 0.75)},
        {"GetAttPMIDimensionTolerancePrecision", Str(seed + 0.25)},
        {"GetAttPMIDimensionAlphaNumTolUpperVal", Str(DimensionText(seed, 8))},
        {"GetAttPMIDimensionAlphaNumTolLowerVal", Str(DimensionText(seed, 9))},
        {"GetAttPMIDimensionNote", Str(concatenated)},
        {"GetAttDimensionUpperNote", text(3, 11)},
        {"GetAttDimensionLowerNote", text(5, 12)},
        {"GetAttDimensionBeforeNote", text(2, 13)},
        {"GetAttDimensionAfterNote", text(4, 14)},
        {"GetAttDimensionPrefixNote", text(0, 15)},
        {"GetAttDimensionSuffixNote", text(1, 16)},
        {"GetAttDimensionBelowNote", text(8, 17)},
        {"GetAttDimensionFakeDimAlphaNumericVal", text(6, 22)},
        {"GetAttDimensionHoleCalloutAlphaNumericVal", text(7, 21)},
    };
}

// Calls the accessors in the order in which WriteDimension lists its expectations.
Reading ReadDimension(int group) {
    Reading r;
// Each use gets its own scope and a value-initialized output, so string accessors start from null.
// The function name is turned into the entry's key, which must equal the literal in
// WriteDimension.
#define KTWI_READ(function, Out)                                 \
    {                                                            \
        Out value{};                                             \
        const bool ok = Ps_MiAttributes::function(group, value); \
        r.emplace_back(#function, Answer(ok, value));            \
    }
    KTWI_READ(GetAttPMIDimensionFirstEntityTag, int)
    KTWI_READ(GetAttPMIDimensionSecondEntityTag, int)
    KTWI_READ(GetAttPMIDimensionDimensionType, int)
    KTWI_READ(GetAttPMIDimensionSubDimensionType, int)
    KTWI_READ(GetAttPMIDimensionDimensionValue, double)
    KTWI_READ(GetAttPMIDimensionDimTolUpperLimit, double)
    KTWI_READ(GetAttPMIDimensionDimTolLowerLimit, double)
    KTWI_READ(GetAttPMIDimensionPrecision, double)
    KTWI_READ(GetAttPMIDimensionTolerancePrecision, double)
    KTWI_READ(GetAttPMIDimensionAlphaNumTolUpperVal, PsWideChar*)
    KTWI_READ(GetAttPMIDimensionAlphaNumTolLowerVal, PsWideChar*)
    KTWI_READ(GetAttPMIDimensionNote, PsWideChar*)
    KTWI_READ(GetAttDimensionUpperNote, PsWideChar*)
    KTWI_READ(GetAttDimensionLowerNote, PsWideChar*)
    KTWI_READ(GetAttDimensionBeforeNote, PsWideChar*)
    KTWI_READ(GetAttDimensionAfterNote, PsWideChar*)
    KTWI_READ(GetAttDimensionPrefixNote, PsWideChar*)
    KTWI_READ(GetAttDimensionSuffixNote, PsWideChar*)
    KTWI_READ(GetAttDimensionBelowNote, PsWideChar*)
    KTWI_READ(GetAttDimensionFakeDimAlphaNumericVal, PsWideChar*)
    KTWI_READ(GetAttDimensionHoleCalloutAlphaNumericVal, PsWideChar*)
#undef KTWI_READ
    return r;
}

// ---- Datum references -----------------------------------------------------------------

// Generation 0 KTWATTRIB_PMI_DREF_2, 1 KTWATTRIB_PMI_DREF.
void DefineDatumReference(int generation) {
    // The current definition is the library's own row. The older one, built below, has three
    // fields: datum tags, modifier codes and the label.
    if (generation == 0) {
        AnnotationGroups::Definition(
            ktwi::RowNamed(ktwi::kDatumDefinitions, "KTWATTRIB_PMI_DREF_2"));
        return;
    }
    sk::DefineAttDef("KTWATTRIB_PMI_DREF", 5801, {6005}, {5901, 5901, 5910});
}

// What GetAttDatumRefModifiedDatumZoneModifiers hands out, as one text.
std::string ZoneModifierAnswer(int count, const std::vector<int>& types,
                               const std::vector<int>& flags,
                               const std::vector<double>& magnitudes) {
    // Joins the parallel lists so that one comparison covers them all. Types 3 and 6 without
    // magnitudes give 2:[3,6]:[0,0]:[0,0].
    return Str(count) + ":" + Str(types) + ":" + Str(flags) + ":" + Str(magnitudes);
}

// Writes one datum reference and returns the expected answers in the order of ReadDatumReference.
// The two layouts differ in kind: the older one holds datum tags and modifier codes itself, the
// current one holds ids of modified datums, which in turn name their zone modifiers.
Reading WriteDatumReference(int group, int generation, int seed) {
    const std::u16string label = U16("L" + std::to_string(seed));
    if (generation == 1) {
        // Datum tags, their modifier codes and the label inline.
        const int attrib = sk::AttachAttribute(group, "KTWATTRIB_PMI_DREF");
        sk::SetInts(attrib, 0, {seed + 101, seed + 102});
        // The older layout has one code per datum and no magnitudes. Read as zone modifiers of
        // datum 0, the whole code list is expected, with flags and magnitudes of zero.
        sk::SetInts(attrib, 1, {3, 6});
        sk::SetUString(attrib, 2, label);
        return {
            {"GetAttDatumRefModifiedDatumCount", "2"},
            {"GetAttDatumRefModifiedDatumTag(0)", Str(seed + 101)},
            {"GetAttDatumRefModifiedDatumTag(1)", Str(seed + 102)},
            {"GetAttDatumRefLabel", Str(label)},
            {"GetAttDatumRefDatumAnnotTags", Str(std::vector<int>{seed + 101, seed + 102})},
            {"GetAttDatumRefDatumModifiers", Str(std::vector<int>{3, 6})},
            {"GetAttDatumRefModifiedDatumZoneModifiers(0)",
             ZoneModifierAnswer(2, {3, 6}, {0, 0}, {0.0, 0.0})},
        };
    }
    // Two modified datums: datum seed + 7 qualified by zone modifiers of types
    // 4 (no magnitude) and 5 (magnitude 0.25), datum seed + 9 by none.
    AnnotationGroups groups(sk::EntityPart(group));
    // The arguments are id, type, flag and magnitude. The offsets 41 and 42 for zone modifiers, 31
    // and 32 for modified datums and 7 and 9 for datums do not overlap, so an id returned in place
    // of a datum tag would show.
    groups.ZoneModifier(seed + 41, 4, 0, 0.0);
    groups.ZoneModifier(seed + 42, 5, 1, 0.25);
    groups.ModifiedDatum(seed + 31, seed + 7, {seed + 41, seed + 42});
    groups.ModifiedDatum(seed + 32, seed + 9, {});
    const int attrib = sk::AttachAttribute(group, "KTWATTRIB_PMI_DREF_2");
    // The record stores the ids of the modified datums. The accessors must follow them, so the
    // tags expected are seed + 7 and seed + 9, not seed + 31 and seed + 32.
    sk::SetInts(attrib, 0, {seed + 31, seed + 32});
    sk::SetUString(attrib, 1, label);
    // GetAttDatumRefDatumModifiers is expected to give one code per datum: 4, the first zone
    // modifier's type, for the first datum, and 0 for the second, which has none. The full list of
    // types 4 and 5 comes from the zone modifier accessor.
    return {
        {"GetAttDatumRefModifiedDatumCount", "2"},
        {"GetAttDatumRefModifiedDatumTag(0)", Str(seed + 7)},
        {"GetAttDatumRefModifiedDatumTag(1)", Str(seed + 9)},
        {"GetAttDatumRefLabel", Str(label)},
        {"GetAttDatumRefDatumAnnotTags", Str(std::vector<int>{seed + 7, seed + 9})},
        {"GetAttDatumRefDatumModifiers", Str(std::vector<int>{4, 0})},
        {"GetAttDatumRefModifiedDatumZoneModifiers(0)",
         ZoneModifierAnswer(2, {4, 5}, {0, 1}, {0.0, 0.25})},
    };
}

// A list an accessor handed out, released by the side that allocated it.
template <typename T>
std::vector<T> Released(int count, T*& list) {
    // The values are copied before the block is released. A null list gives an empty result
    // whatever the count says.
    std::vector<T> values;
    if (list != nullptr) {
        values.assign(list, list + count);
    }
    // Some lists come from the kernel and others from the library, and each must go back to the
    // allocator it came from. The question is decided per block, so the readers need not know
    // which accessor uses which.
    if (sk::IsKernelBlock(list)) {
        PK_MEMORY_free(list);
        // Cleared so that the library's release below does not get the block that the kernel has
        // just freed.
        list = nullptr;
    }
    Ps_MiAttributes::ReleaseMemoryOf(list);
    return values;
}

// Keeps to the order of the expectations in WriteDatumReference. Some accessors need an index or
// several outputs, so the calls are written out here instead of going through a macro.
Reading ReadDatumReference(int group) {
    Reading r;
    int count = 0;
    bool ok = Ps_MiAttributes::GetAttDatumRefModifiedDatumCount(group, count);
    r.emplace_back("GetAttDatumRefModifiedDatumCount", Answer(ok, count));
    // The index becomes part of the key, so the two answers are told apart in a failure message.
    for (int index : {0, 1}) {
        int tag = -1;
        ok = Ps_MiAttributes::GetAttDatumRefModifiedDatumTag(group, index, tag);
        r.emplace_back("GetAttDatumRefModifiedDatumTag(" + Str(index) + ")", Answer(ok, tag));
    }
    PsWideChar* label = nullptr;
    ok = Ps_MiAttributes::GetAttDatumRefLabel(group, label);
    r.emplace_back("GetAttDatumRefLabel", Answer(ok, label));
    int* list = nullptr;
    // Set to zero so that the count of an earlier call cannot be taken for that of this one.
    count = 0;
    ok = Ps_MiAttributes::GetAttDatumRefDatumAnnotTags(group, count, list);
    r.emplace_back("GetAttDatumRefDatumAnnotTags", Answer(ok, Released(count, list)));
    count = 0;
    ok = Ps_MiAttributes::GetAttDatumRefDatumModifiers(group, count, list);
    r.emplace_back("GetAttDatumRefDatumModifiers", Answer(ok, Released(count, list)));
    // Three parallel lists share one count: element i of each describes the same zone modifier.
    PMIDatumModifierType* types = nullptr;
    int* flags = nullptr;
    double* magnitudes = nullptr;
    count = 0;
    ok = Ps_MiAttributes::GetAttDatumRefModifiedDatumZoneModifiers(group, 0, count, types, flags,
                                                                   magnitudes);
    std::vector<int> typeValues;
    // The enumeration values are turned into integers, since the expected text is built from
    // integers.
    for (PMIDatumModifierType type : Released(count, types)) {
        typeValues.push_back(static_cast<int>(type));
    }
    const std::vector<int> flagValues = Released(count, flags);
    const std::vector<double> magnitudeValues = Released(count, magnitudes);
    // The lists have been released by now, whether the call succeeded or not.
    r.emplace_back(
        "GetAttDatumRefModifiedDatumZoneModifiers(0)",
        ok ? ZoneModifierAnswer(count, typeValues, flagValues, magnitudeValues) : kNotRead);
    return r;
}

// ---- Geometric tolerances -------------------------------------------------------------

// Generation 0 KTWATTRIB_PMI_GEOM_TOL_3 (rows), 1 KTWATTRIB_PMI_GEOM_TOL_2, 2
// KTWATTRIB_PMI_GEOM_TOL (flat).
const char* const kGeomTolNames[] = {"KTWATTRIB_PMI_GEOM_TOL_3", "KTWATTRIB_PMI_GEOM_TOL_2",
                                     "KTWATTRIB_PMI_GEOM_TOL"};

// A record of generation 0 spreads over three definitions: the tolerance, its rows and their zone
// modifiers. The two older generations share one layout of 26 fields and differ in name, and in
// how WriteGeomTol fills their notes.
void DefineGeomTol(int generation) {
    if (generation == 0) {
        AnnotationGroups::Definition(ktwi::kGeomTolRowsDefinition);
        AnnotationGroups::Definition(ktwi::kGeomTolRowDefinition);
        AnnotationGroups::Definition(ktwi::kZoneModifierDefinition);
        return;
    }
    // As older parts define them: 26 fields of the flat layout.
    sk::DefineAttDef(
        kGeomTolNames[generation], 5801, {6005},
        {5901, 5901, 5901, 5902, 5902, 5902, 5902, 5901, 5902, 5902, 5902, 5901, 5901,
         5901, 5901, 5902, 5902, 5902, 5901, 5901, 5910, 5910, 5910, 5910, 5910, 5910});
}

// One letter and the seed, for example U1000 for the upper note of the record with seed 1000.
std::u16string Note(const char* what, int seed) {
    return U16(what + std::to_string(seed));
}

// What every layout holds alike: the tolerance type and the values of the
// primary and the composite row. `indexed` is the row that the indexed
// accessors, asked for row 1, read: the composite row, or (flat layout, which
// ignores the index) the primary one.
void AddFrameValues(Reading& r, int seed, bool allAround, bool composite, bool flat) {
    // The entries are appended in the order in which ReadGeomTol asks, so a new value has to be
    // added at the same place in both.
    r.emplace_back("GetAttGeomTolTolType", Str(seed + 1));
    r.emplace_back("IsAttGeomTolAllAround", Str(allAround));
    r.emplace_back("IsAttGeomTolComposite", Str(composite));
    // The flat layout counts as one row even though it also holds composite values. A record with
    // row groups reports the two it names.
    r.emplace_back("GetAttGeomTolRowCount", flat ? "1" : "2");
    r.emplace_back("GetAttGeomTolModDiaType", Str(seed + 2));
    r.emplace_back("GetAttGeomTolTolMagnitude", Str(seed + 3.5));
    r.emplace_back("GetAttGeomTolRefinementTol", Str(seed + 4.5));
    r.emplace_back("GetAttGeomTolRateUnit1", Str(seed + 5.5));
    r.emplace_back("GetAttGeomTolRateUnit2", Str(seed + 6.5));
    r.emplace_back("GetAttGeomTolDatumReferenceFrame", Str(seed + 12));
    r.emplace_back("GetAttGeomTolCompositeDiaType", Str(seed + 14));
    r.emplace_back("GetAttGeomTolCompositeTolMagnitude", Str(seed + 15.5));
    r.emplace_back("GetAttGeomTolCompositeTolRateUnit1", Str(seed + 16.5));
    r.emplace_back("GetAttGeomTolCompositeTolRateUnit2", Str(seed + 17.5));
    r.emplace_back("GetAttGeomTolCompositeDatumReferenceFrame", Str(seed + 19));
    // With rows and seed 1000, row 1 gives 1014. In a flat record with seed 2000 the index is
    // ignored and the primary value 2002 comes back.
    r.emplace_back("GetAttGeomTolRowDiameterModifierType(1)", Str(seed + (flat ? 2 : 14)));
    r.emplace_back("GetAttGeomTolRowTolMagnitude(1)", Str(seed + (flat ? 3.5 : 15.5)));
    // The composite row's refinement, 16.25, is visible through this indexed accessor alone, as no
    // composite accessor read here returns it.
    r.emplace_back("GetAttGeomTolRowRefinementTol(1)", Str(seed + (flat ? 4.5 : 16.25)));
    r.emplace_back("GetAttGeomTolRowRateUnit1(1)", Str(seed + (flat ? 5.5 : 16.5)));
    r.emplace_back("GetAttGeomTolRowRateUnit2(1)", Str(seed + (flat ? 6.5 : 17.5)));
    r.emplace_back("GetAttGeomTolRowDatumReferenceFrame(1)", Str(seed + (flat ? 12 : 19)));
}

// Writes one tolerance in the layout of its generation and returns the expected answers. The flags
// differ by generation: all-around is set in 0 and 2, composite in 1 and 2. No two generations
// share the same pair, so a flag taken from the wrong record can show.
Reading WriteGeomTol(int group, int generation, int seed) {
    Reading r;
    const int attrib = sk::AttachAttribute(group, kGeomTolNames[generation]);
    const std::u16string upper = Note("U", seed);
    const std::u16string main = Note("M", seed);
    const std::u16string lower = Note("L", seed);
    const std::u16string before = Note("B", seed);
    const std::u16string after = Note("A", seed);
    const std::u16string prefix = Note("P", seed);
    const std::u16string suffix = Note("S", seed);
    // Differs from the plain main note in the oldest layout alone, where it is replaced further
    // down.
    std::u16string mainNote = main;
    if (generation == 0) {
        // Rows: row 0 with zone modifiers of types 8 (magnitude 0.5), 1, 2 and
        // 9 (magnitude 0.125); row 1 with one of type 3.
        AnnotationGroups groups(sk::EntityPart(group));
        groups.ZoneModifier(seed + 41, 8, 1, 0.5);
        groups.ZoneModifier(seed + 42, 1, 0, 0.0);
        groups.ZoneModifier(seed + 43, 2, 0, 0.0);
        groups.ZoneModifier(seed + 44, 9, 1, 0.125);
        groups.ZoneModifier(seed + 45, 3, 0, 0.0);
        // DefineGeomTol has already defined the rows for this generation; the definition is asked
        // for here to get the tag to attach with.
        const int rowDef = AnnotationGroups::Definition(ktwi::kGeomTolRowDefinition);
        // A row: diameter modifier, the four reals, zone modifiers, frame.
        const auto row = [&](int id, int modDia, const std::vector<double>& reals,
                             const std::vector<int>& zoneModifiers, int frame) {
            // A row is an attribute on a group of its own. The group carries the id under which
            // the tolerance record names the row.
            const int rowAttrib = sk::AttachAttribute(groups.Tagged(id), rowDef);
            sk::SetInts(rowAttrib, 0, {modDia});
            // Fields 1 to 4 take elements 0 to 3 of the list: magnitude, refinement and the two
            // rate units.
            for (int field = 1; field <= 4; ++field) {
                sk::SetDoubles(rowAttrib, field, {reals[static_cast<std::size_t>(field - 1)]});
            }
            sk::SetInts(rowAttrib, 5, zoneModifiers);
            sk::SetInts(rowAttrib, 6, {frame});
        };
        // Row 0 supplies the values of the primary accessors and row 1, below, those of the
        // composite ones.
        row(seed + 21, seed + 2, {seed + 3.5, seed + 4.5, seed + 5.5, seed + 6.5},
            {seed + 41, seed + 42, seed + 43, seed + 44}, seed + 12);
        row(seed + 22, seed + 14, {seed + 15.5, seed + 16.25, seed + 16.5, seed + 17.5},
            {seed + 45}, seed + 19);
        sk::SetInts(attrib, 1, {seed + 1});
        // Field 2 is the all-around flag and field 3 the composite flag, matching the true and
        // false passed to AddFrameValues.
        sk::SetInts(attrib, 2, {1});
        sk::SetInts(attrib, 3, {0});
        // The order of the ids is the order of the rows: the first is the primary row, the second
        // the composite one.
        sk::SetInts(attrib, 4, {seed + 21, seed + 22});
        // One field holds both notes. The part before the marker must come back as the upper note
        // and the part after it as the main note.
        sk::SetUString(attrib, 5, upper + kNoteMarker + main);
        sk::SetUString(attrib, 6, lower);
        sk::SetUString(attrib, 7, before);
        sk::SetUString(attrib, 8, after);
        sk::SetUString(attrib, 9, prefix);
        sk::SetUString(attrib, 10, suffix);
        // Composite is expected to be false although the record has two rows, so the answer must
        // follow the stored flag and not the row count.
        AddFrameValues(r, seed, true, false, false);
        // Eight and ten are not counted; at least two.
        r.emplace_back("GetAttGeomTolZoneModifierCount", "3");
        // The index runs over the stored list 8, 1, 2, 9, including the type left out of the
        // count, so index 1 is type 1. Skipping the 8 first would give 2.
        r.emplace_back("GetAttGeomTolZoneModifierType(1)", "1");
        // The projected magnitude is that of the type 8 modifier and the profile shift that of
        // type 9, which stand first and last in row 0.
        r.emplace_back("GetAttGeomTolProjectedMagnitude", Str(0.5));
        r.emplace_back("GetAttGeomTolProfileShift", Str(0.125));
        // The type of the one zone modifier of row 1.
        r.emplace_back("GetAttGeomTolCompositeZoneModifierType", "3");
        r.emplace_back("GetAttGeomTolRowZoneModifiers(0)",
                       ZoneModifierAnswer(4, {8, 1, 2, 9}, {1, 0, 0, 1}, {0.5, 0, 0, 0.125}));
    } else {
        // The two flat generations get different all-around values, so both answers of that
        // accessor are covered and a mix-up of the two shows.
        const bool allAround = generation == 2;
        // Pairs of field index and value. Field 13 is the composite flag, and field 18 holds the
        // composite zone modifier type, expected again as 7 below.
        const int ints[][2] = {{1, seed + 1},   {2, seed + 2},  {11, allAround ? 1 : 0},
                               {12, seed + 12}, {13, 1},        {14, seed + 14},
                               {18, 7},         {19, seed + 19}};
        for (const auto& field : ints) {
            sk::SetInts(attrib, field[0], {field[1]});
        }
        // The field index shares a double array with the value and is cast back below, which is
        // exact for such small whole numbers. Fields 9 and 10 hold the projected magnitude and the
        // profile shift.
        const double reals[][2] = {{3, seed + 3.5},   {4, seed + 4.5},   {5, seed + 5.5},
                                   {6, seed + 6.5},   {9, 0.25},         {10, 0.75},
                                   {15, seed + 15.5}, {16, seed + 16.5}, {17, seed + 17.5}};
        for (const auto& field : reals) {
            sk::SetDoubles(attrib, static_cast<int>(field[0]), {field[1]});
        }
        // The flat layout keeps its zone modifier types in one field, without groups. Two are
        // stored, so the count is 2 and index 1 is type 6.
        sk::SetInts(attrib, 7, {5, 6});
        // Both flat generations define the same fields, but the middle one has a text field per
        // note while the oldest packs them into field 20. The single notes expected at the end are
        // the same for both.
        if (generation == 1) {
            sk::SetUString(attrib, 20, upper + kNoteMarker + main);
            sk::SetUString(attrib, 21, lower);
            sk::SetUString(attrib, 22, before);
            sk::SetUString(attrib, 23, after);
            sk::SetUString(attrib, 24, prefix);
            sk::SetUString(attrib, 25, suffix);
        } else {
            // One field of parts: upper, before, after, lower, suffix, prefix;
            // without a marker the main note is the whole text.
            mainNote = Joined({upper, before, after, lower, suffix, prefix});
            // For seed 3000 the parts are U3000, B3000, A3000, L3000, S3000 and P3000. Lower,
            // suffix and prefix stand in another order than in the separate fields, so splitting
            // by field order would swap notes.
            sk::SetUString(attrib, 20, mainNote);
        }
        AddFrameValues(r, seed, allAround, true, true);
        r.emplace_back("GetAttGeomTolZoneModifierCount", "2");
        r.emplace_back("GetAttGeomTolZoneModifierType(1)", "6");
        r.emplace_back("GetAttGeomTolProjectedMagnitude", Str(0.25));
        r.emplace_back("GetAttGeomTolProfileShift", Str(0.75));
        r.emplace_back("GetAttGeomTolCompositeZoneModifierType", "7");
        // Every zone modifier carries the projected magnitude, positive.
        r.emplace_back("GetAttGeomTolRowZoneModifiers(0)",
                       ZoneModifierAnswer(2, {5, 6}, {1, 1}, {0.25, 0.25}));
    }
    // Common to the three layouts: wherever the notes were stored, the same six single texts must
    // come back.
    r.emplace_back("GetAttGeomTolNote", Str(mainNote));
    r.emplace_back("GetAttGeomTolUpperNote", Str(upper));
    r.emplace_back("GetAttGeomTolLowerNote", Str(lower));
    r.emplace_back("GetAttGeomTolBeforeNote", Str(before));
    r.emplace_back("GetAttGeomTolAfterNote", Str(after));
    r.emplace_back("GetAttGeomTolPrefixNote", Str(prefix));
    r.emplace_back("GetAttGeomTolSuffixNote", Str(suffix));
    return r;
}

// Keeps to the order in which AddFrameValues and then WriteGeomTol append their expectations.
// Accessors with an enumeration output are called by hand so that the value can be cast to int;
// the rest go through the macros.
Reading ReadGeomTol(int group) {
    Reading r;
    bool ok = false;
    {
        PMIToleranceType type{};
        ok = Ps_MiAttributes::GetAttGeomTolTolType(group, type);
        r.emplace_back("GetAttGeomTolTolType", Answer(ok, static_cast<int>(type)));
    }
// The same pattern as in ReadDimension, under a local name of its own because ok is already in use
// in this function.
#define KTWI_READ(function, Out)                                   \
    {                                                              \
        Out value{};                                               \
        const bool read = Ps_MiAttributes::function(group, value); \
        r.emplace_back(#function, Answer(read, value));            \
    }
// The variant for accessors that take an index. The index becomes part of the key, as in
// GetAttGeomTolRowTolMagnitude(1).
#define KTWI_READ_ROW(function, Out, row)                               \
    {                                                                   \
        Out value{};                                                    \
        const bool read = Ps_MiAttributes::function(group, row, value); \
        r.emplace_back(#function "(" #row ")", Answer(read, value));    \
    }
    KTWI_READ(IsAttGeomTolAllAround, bool)
    KTWI_READ(IsAttGeomTolComposite, bool)
    KTWI_READ(GetAttGeomTolRowCount, int)
    KTWI_READ(GetAttGeomTolModDiaType, int)
    KTWI_READ(GetAttGeomTolTolMagnitude, double)
    KTWI_READ(GetAttGeomTolRefinementTol, double)
    KTWI_READ(GetAttGeomTolRateUnit1, double)
    KTWI_READ(GetAttGeomTolRateUnit2, double)
    KTWI_READ(GetAttGeomTolDatumReferenceFrame, int)
    KTWI_READ(GetAttGeomTolCompositeDiaType, int)
    KTWI_READ(GetAttGeomTolCompositeTolMagnitude, double)
    KTWI_READ(GetAttGeomTolCompositeTolRateUnit1, double)
    KTWI_READ(GetAttGeomTolCompositeTolRateUnit2, double)
    KTWI_READ(GetAttGeomTolCompositeDatumReferenceFrame, int) {
        // Asked for row 1, like the other indexed accessors that follow.
        PMIDiameterModifierType type{};
        ok = Ps_MiAttributes::GetAttGeomTolRowDiameterModifierType(group, 1, type);
        r.emplace_back("GetAttGeomTolRowDiameterModifierType(1)",
                       Answer(ok, static_cast<int>(type)));
    }
    KTWI_READ_ROW(GetAttGeomTolRowTolMagnitude, double, 1)
    KTWI_READ_ROW(GetAttGeomTolRowRefinementTol, double, 1)
    KTWI_READ_ROW(GetAttGeomTolRowRateUnit1, double, 1)
    KTWI_READ_ROW(GetAttGeomTolRowRateUnit2, double, 1)
    KTWI_READ_ROW(GetAttGeomTolRowDatumReferenceFrame, int, 1)
    KTWI_READ(GetAttGeomTolZoneModifierCount, int)
    KTWI_READ_ROW(GetAttGeomTolZoneModifierType, int, 1)
    KTWI_READ(GetAttGeomTolProjectedMagnitude, double)
    KTWI_READ(GetAttGeomTolProfileShift, double)
    KTWI_READ(GetAttGeomTolCompositeZoneModifierType, int) {
        // Row 0 is asked for here, since it is the one with several zone modifiers. The three
        // lists are copied and released before ok is looked at.
        int count = 0;
        PMIZoneModifierType* types = nullptr;
        int* flags = nullptr;
        double* magnitudes = nullptr;
        ok = Ps_MiAttributes::GetAttGeomTolRowZoneModifiers(group, 0, count, types, flags,
                                                            magnitudes);
        std::vector<int> typeValues;
        for (PMIZoneModifierType type : Released(count, types)) {
            typeValues.push_back(static_cast<int>(type));
        }
        const std::vector<int> flagValues = Released(count, flags);
        const std::vector<double> magnitudeValues = Released(count, magnitudes);
        r.emplace_back(
            "GetAttGeomTolRowZoneModifiers(0)",
            ok ? ZoneModifierAnswer(count, typeValues, flagValues, magnitudeValues) : kNotRead);
    }
    KTWI_READ(GetAttGeomTolNote, PsWideChar*)
    KTWI_READ(GetAttGeomTolUpperNote, PsWideChar*)
    KTWI_READ(GetAttGeomTolLowerNote, PsWideChar*)
    KTWI_READ(GetAttGeomTolBeforeNote, PsWideChar*)
    KTWI_READ(GetAttGeomTolAfterNote, PsWideChar*)
    KTWI_READ(GetAttGeomTolPrefixNote, PsWideChar*)
    KTWI_READ(GetAttGeomTolSuffixNote, PsWideChar*)
#undef KTWI_READ_ROW
#undef KTWI_READ
    return r;
}

// ---- The table ------------------------------------------------------------------------

struct Family {
    const char* name;
    // The position in this list is the generation number, which is also the bit number in the
    // masks of GenerationCase.
    std::vector<const char*> generations;  // newest first, as named in case names
    // Must run parallel to the list above, because one index is used for both.
    std::vector<const char*> definitions;  // the definitions' names, newest first
    // Brings one generation's definitions into the session. It has to run before write is called
    // for that generation.
    void (*define)(int generation);
    // Attaches a record to the group and returns the answers expected for it, in the order of
    // read.
    Reading (*write)(int group, int generation, int seed);
    // Asks the accessors of the family and returns their answers. The number and order of entries
    // do not depend on what the group carries.
    Reading (*read)(int group);
};

// The order matters: the look-up tests and the probes below pick families by index, with
// dimensions at 0, datum references at 1 and tolerances at 2.
const Family kFamilies[] = {
    {"Dimension",
     {"Current", "Legacy"},
     {"KTWATTRIB_PMI_DIMENSION_2", "KTWATTRIB_PMI_DIMENSION"},
     &DefineDimension,
     &WriteDimension,
     &ReadDimension},
    {"DatumReference",
     {"Current", "Legacy"},
     {"KTWATTRIB_PMI_DREF_2", "KTWATTRIB_PMI_DREF"},
     &DefineDatumReference,
     &WriteDatumReference,
     &ReadDatumReference},
    {"GeomTol",
     {"Tol3", "Tol2", "Tol"},
     {kGeomTolNames[0], kGeomTolNames[1], kGeomTolNames[2]},
     &DefineGeomTol,
     &WriteGeomTol,
     &ReadGeomTol},
};

// A family, the generations the session holds and those the group carries
// (bit g: generation g).
struct GenerationCase {
    // Points into kFamilies, which lasts for the whole run, so the case can be copied freely.
    const Family* family;
    // For tolerances, 5 means that the session holds generations 0 and 2, that is Tol3 and Tol.
    unsigned session;
    // A subset of session, since a record can be attached only under a definition that the session
    // holds.
    unsigned group;
};

// Joins the names newest first: mask 5 of the tolerances gives Tol3Tol. An empty mask becomes
// None, so that the test name still says what the group carries.
std::string MaskName(const Family& family, unsigned mask) {
    std::string name;
    for (std::size_t g = 0; g < family.generations.size(); ++g) {
        if ((mask & (1u << g)) != 0) {
            name += family.generations[g];
        }
    }
    return name.empty() ? "None" : name;
}

// Each round clears the lowest set bit: 6 becomes 4 and then 0, which makes two rounds.
int BitCount(unsigned mask) {
    int n = 0;
    for (; mask != 0; mask &= mask - 1) {
        ++n;
    }
    return n;
}

// Every session composition (each generation alone, every pair, all three)
// with every group content it allows (nothing, each generation alone, two
// generations).
std::vector<GenerationCase> AllCases() {
    // Gives 8 cases for each family with two generations and 25 for the one with three, 41 in all.
    std::vector<GenerationCase> cases;
    for (const Family& family : kFamilies) {
        // A mask with one bit per generation: 3 for two generations, 7 for three.
        const unsigned all = (1u << family.generations.size()) - 1;
        // Starts at 1, so a session without a definition of the family is not among the cases.
        for (unsigned session = 1; session <= all; ++session) {
            for (unsigned group = 0; group <= all; ++group) {
                // The first condition drops records whose definition the session lacks. The second
                // drops a group with three records; two are enough to show that the newer one
                // wins.
                if ((group & ~session) == 0 && BitCount(group) <= 2) {
                    cases.push_back({&family, session, group});
                }
            }
        }
    }
    return cases;
}

class GenerationsTest : public KernelTest, public ::testing::WithParamInterface<GenerationCase> {};

TEST_P(GenerationsTest, EveryAccessorGivesTheGroupsNewestRecord) {
    const GenerationCase& c = GetParam();
    const Family& family = *c.family;
    const int generations = static_cast<int>(family.generations.size());
    // An assembly: the oldest part's definitions come into the session first.
    for (int g = generations - 1; g >= 0; --g) {
        // A definition's place in the session must not decide which record is read. Defining the
        // oldest first makes the newest the last to arrive.
        if ((c.session & (1u << g)) != 0) {
            family.define(g);
        }
    }
    const int part = sk::CreatePart();
    const int annotation = sk::CreateGroup(part);
    // Overwritten by each write. The loop runs down to generation 0, so what remains are the
    // expectations of the newest record written.
    Reading expected;
    for (int g = generations - 1; g >= 0; --g) {
        if ((c.group & (1u << g)) != 0) {
            // The seeds are 1000, 2000 and 3000, and the offsets added to them stay far below
            // 1000, so a wrong seeded value reveals the generation it was read from.
            expected = family.write(annotation, g, 1000 * (g + 1));
        }
    }
    // A second group in the same part that gets no record, so its answers must not be influenced
    // by those of the first.
    const int bare = sk::CreateGroup(part);

    const Reading read = family.read(annotation);
    // With no record there are no expectations to compare with, so every accessor has to answer
    // false.
    if (c.group == 0) {
        for (const auto& answer : read) {
            EXPECT_EQ(answer.second, kNotRead) << answer.first;
        }
    } else {
        // Fatal, because the loop below uses one index for both lists.
        ASSERT_EQ(read.size(), expected.size());
        for (std::size_t i = 0; i < read.size(); ++i) {
            // A difference in names means that the write and read functions of the family list
            // their accessors in different orders, which is a mistake in the test and not in the
            // library.
            EXPECT_EQ(read[i].first, expected[i].first);
            EXPECT_EQ(read[i].second, expected[i].second) << read[i].first;
        }
    }
    for (const auto& answer : family.read(bare)) {
        EXPECT_EQ(answer.second, kNotRead) << "a group without a record: " << answer.first;
    }
    ExpectKernelBalanced();
    // Nothing of the family is created where the session holds a generation,
    // and no older generation ever.
    for (int g = 0; g < generations; ++g) {
        // Runs after the reads, so it sees what they may have defined. With session mask 2 of the
        // dimensions, the legacy definition must still be there and KTWATTRIB_PMI_DIMENSION_2 must
        // not have been added.
        EXPECT_EQ(sk::FindAttDefTag(family.definitions[static_cast<std::size_t>(g)]) != 0,
                  (c.session & (1u << g)) != 0)
            << family.definitions[static_cast<std::size_t>(g)];
    }
}

INSTANTIATE_TEST_SUITE_P(FamiliesSessionsGroups, GenerationsTest, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<GenerationCase>& info) {
                             const Family& family = *info.param.family;
                             return std::string(family.name) + "_Session" +
                                    MaskName(family, info.param.session) + "_Group" +
                                    MaskName(family, info.param.group);
                         });

// ---- Look-up errors ----------------------------------------------------------------------

class GenerationLookupTest : public KernelTest {};

// An error of the look-up of an older definition, met while the group's record
// is looked for under the older definitions, ends a tolerance read (false,
// nothing written) rather than reading a still older record.
TEST_F(GenerationLookupTest, AnOlderLookupErrorEndsAToleranceRead) {
    const Family& tolerance = kFamilies[2];
    // Guards the fixed index above: if the table were reordered, the test would stop here and not
    // run on a family with two generations.
    ASSERT_EQ(tolerance.definitions.size(), 3u);
    for (int g = 2; g >= 0; --g) {
        tolerance.define(g);
    }
    const int annotation = sk::CreateGroup(sk::CreatePart());
    tolerance.write(annotation, 2, 3000);  // a record of the oldest layout only
    // The error strikes the middle generation. The search first misses the newest record and then
    // meets the error before it could reach the oldest one, which is the one present.
    sk::InjectFindError(tolerance.definitions[1], 21);
    // A value that the record does not hold, so that any write to the output would show.
    PMIToleranceType type = static_cast<PMIToleranceType>(-7);
    EXPECT_FALSE(Ps_MiAttributes::GetAttGeomTolTolType(annotation, type));
    EXPECT_EQ(type, static_cast<PMIToleranceType>(-7));
    // Zero takes the injected error away. The same call then succeeds, which shows that the error
    // alone had stopped the read and that the failure is not remembered.
    sk::InjectFindError(tolerance.definitions[1], 0);
    EXPECT_TRUE(Ps_MiAttributes::GetAttGeomTolTolType(annotation, type));
    ExpectKernelBalanced();
}

// A look-up that selected nothing finds no record.
TEST_F(GenerationLookupTest, NothingSelectedFindsNoRecord) {
    const Family& dimension = kFamilies[0];
    dimension.define(0);
    const int annotation = sk::CreateGroup(sk::CreatePart());
    dimension.write(annotation, 0, 1000);
    // The group does carry a readable record, so the absent answer below can come only from the
    // missing Select call. Once Select has succeeded, the same object finds the record.
    ktwi::GenerationLookup lookup(ktwi::kDimensionGenerations);
    ktwi::GenerationRecord record;
    EXPECT_EQ(lookup.FindRecordOn(annotation, record), ktwi::RecordState::kAbsent);
    ASSERT_TRUE(lookup.Select());
    EXPECT_EQ(lookup.FindRecordOn(annotation, record), ktwi::RecordState::kRead);
    ExpectKernelBalanced();
}

// ---- Cost ------------------------------------------------------------------------------

// One accessor of each family, and what one call of it asks the kernel.
struct Probe {
    // Supplies the define and write functions and the test name that go with the accessor.
    const Family* family;
    // A plain function pointer, which the lambdas below convert to because they capture nothing.
    // It returns the accessor's own success flag.
    bool (*call)(int group);
};

struct Calls {
    // Look-ups of a definition by name.
    int finds = 0;
    // Queries for an entity's first attribute.
    int firstAttributes = 0;
};

// The counters are cleared right before the call, so the numbers belong to this one call and not
// to the set-up.
Calls CallsOf(const Probe& probe, int group) {
    sk::ClearCallCounts();
    probe.call(group);
    return {sk::CallCount(sk::Fn::ATTDEF_find), sk::CallCount(sk::Fn::ENTITY_ask_first_attrib)};
}

// One cheap accessor per family. The addresses refer to kFamilies, so a change of its order has to
// be followed here.
const Probe kProbes[] = {
    {&kFamilies[0],
     [](int group) {
         double value = 0.0;
         return Ps_MiAttributes::GetAttPMIDimensionDimensionValue(group, value);
     }},
    {&kFamilies[1],
     [](int group) {
         PsWideChar* label = nullptr;
         const bool ok = Ps_MiAttributes::GetAttDatumRefLabel(group, label);
         // Released in the probe itself, so that repeated calls do not upset the kernel balance
         // check at the end of the test.
         Ps_MiAttributes::ReleaseMemoryOf(label);
         return ok;
     }},
    {&kFamilies[2],
     [](int group) {
         PMIToleranceType type{};
         return Ps_MiAttributes::GetAttGeomTolTolType(group, type);
     }},
};

class GenerationCostTest : public KernelTest, public ::testing::WithParamInterface<Probe> {};

// A group carrying the newest record costs no more in a session holding every
// generation than in one holding the newest alone; a group carrying only the
// oldest costs one first-attribute query more per older definition held.
TEST_P(GenerationCostTest, OlderRecordsCostOneFirstAttributeQueryPerOlderDefinition) {
    const Probe& probe = GetParam();
    const Family& family = *probe.family;
    const int generations = static_cast<int>(family.generations.size());
    // The baseline is a session that holds the newest generation alone.
    family.define(0);
    const int part = sk::CreatePart();
    const int alone = sk::CreateGroup(part);
    family.write(alone, 0, 1000);
    // An uncounted call comes first, so that work done only on a first read is left out of the
    // figures. It also makes sure that the probe finds the record, as a failing call might cost
    // less.
    ASSERT_TRUE(probe.call(alone));
    const Calls single = CallsOf(probe, alone);

    // The older definitions are added after the baseline was taken, and the same group is then
    // measured again, so the session's content is the only thing that has changed for it.
    for (int g = 1; g < generations; ++g) {
        family.define(g);
    }
    // Carries a record of the oldest generation alone, so the search has to pass all the newer
    // ones first.
    const int oldest = sk::CreateGroup(part);
    family.write(oldest, generations - 1, 3000);
    ASSERT_TRUE(probe.call(oldest));
    const Calls newest = CallsOf(probe, alone);
    // The newest record is found first, so the older definitions must not cost this group a single
    // additional call.
    EXPECT_EQ(newest.finds, single.finds);
    EXPECT_EQ(newest.firstAttributes, single.firstAttributes);
    const Calls legacy = CallsOf(probe, oldest);
    // One additional query for a family with two generations and two for the tolerances with
    // three.
    EXPECT_EQ(legacy.firstAttributes, single.firstAttributes + generations - 1);
    // An upper bound and not an exact figure, because a definition whose tag is already known need
    // not be looked up again.
    EXPECT_LE(legacy.finds, single.finds + generations - 1) << "each older name asked once";
    ExpectKernelBalanced();
}

INSTANTIATE_TEST_SUITE_P(Families, GenerationCostTest, ::testing::ValuesIn(kProbes),
                         [](const ::testing::TestParamInfo<Probe>& info) {
                             return std::string(info.param.family->name);
                         });

}  // namespace
