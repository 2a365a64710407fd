// Geometric tolerances (feature control frames): their definitions, the
// choice of the definition an annotation is read through, the two layouts a
// frame is stored in, and the resolution of a frame's rows.
//
// Row layout: KTWATTRIB_PMI_GEOM_TOL_3 on the annotation group lists its rows
// by id ("GDTRowArray"); each row is a group with one KTWATTRIB_PMI_GEOMTOLROW
// record, which lists its zone modifiers by id. Flat layout (the older
// KTWATTRIB_PMI_GEOM_TOL_2 and KTWATTRIB_PMI_GEOM_TOL, never created here):
// the primary row, the composite row and the notes in one attribute.
#ifndef KTWI_PMI_GEOMETRIC_TOLERANCE_H
#define KTWI_PMI_GEOMETRIC_TOLERANCE_H

#include "attributes/attdef.h"
#include "attributes/generations.h"
#include "attributes/readers.h"
#include "attributes/returned_memory.h"

namespace ktwi {

inline constexpr AttDefRow kGeomTolDefinitions[] = {
    {"KTWATTRIB_PMI_GEOM_TOL_3",
     5801,
     {6005},
     {{5901, "EntityTags"},
      {5901, "TolType"},
      {5901, "AllARound"},
      {5901, "Composite"},
      {5901, "GDTRowArray"},
      {5910, "Note_Field1"},
      {5910, "Note_Field2"},
      {5910, "Note_Field3"},
      {5910, "Note_Field4"},
      {5910, "Note_Field5"},
      {5910, "Note_Field6"},
      {5910, "Note_Field7"},
      {5910, "Note_Field8"},
      {5910, "Note_Field9"},
      {5910, "Note_Field10"}}},
    {"KTWATTRIB_PMI_GEOMTOLROW",
     5801,
     {6005},
     {{5901, "ModDiaType"},
      {5902, "TolMagnitude"},
      {5902, "RefinementTol"},
      {5902, "RateUnit1"},
      {5902, "RateUnit2"},
      {5901, "ZoneModifierArray"},
      {5901, "DatumReferenceFrame"}}},
};

inline constexpr const AttDefRow& kGeomTolRowsDefinition =
    RowNamed(kGeomTolDefinitions, "KTWATTRIB_PMI_GEOM_TOL_3");
inline constexpr const AttDefRow& kGeomTolRowDefinition =
    RowNamed(kGeomTolDefinitions, "KTWATTRIB_PMI_GEOMTOLROW");

// The flat-layout definitions: only looked up, never created.
inline constexpr const char kGeomTol2Name[] = "KTWATTRIB_PMI_GEOM_TOL_2";
inline constexpr const char kGeomTolName[] = "KTWATTRIB_PMI_GEOM_TOL";

// Fields of a KTWATTRIB_PMI_GEOM_TOL_3 record.
constexpr int kTolTypeField = 1;  // the same field in the flat layout
constexpr int kAllAroundField = 2;
constexpr int kCompositeField = 3;
constexpr int kRowIdsField = 4;
constexpr int kFirstNoteField = 5;

// Fields of a KTWATTRIB_PMI_GEOMTOLROW record.
constexpr int kModDiaTypeField = 0;
constexpr int kTolMagnitudeField = 1;
constexpr int kRefinementTolField = 2;
constexpr int kRateUnit1Field = 3;
constexpr int kRateUnit2Field = 4;
constexpr int kZoneModifierIdsField = 5;
constexpr int kDatumReferenceFrameField = 6;

// Fields of a flat-layout record.
constexpr int kFlatModDiaType = 2;
constexpr int kFlatTolMagnitude = 3;
constexpr int kFlatRefinementTol = 4;
constexpr int kFlatRateUnit1 = 5;
constexpr int kFlatRateUnit2 = 6;
constexpr int kFlatZoneModifierTypes = 7;
constexpr int kFlatProjectedMagnitude = 9;
constexpr int kFlatProfileShift = 10;
constexpr int kFlatAllAround = 11;
constexpr int kFlatDatumReferenceFrame = 12;
constexpr int kFlatComposite = 13;
constexpr int kFlatCompositeModDiaType = 14;
constexpr int kFlatCompositeTolMagnitude = 15;
constexpr int kFlatCompositeRateUnit1 = 16;
constexpr int kFlatCompositeRateUnit2 = 17;
constexpr int kFlatCompositeZoneModifierType = 18;
constexpr int kFlatCompositeDatumReferenceFrame = 19;
constexpr int kFlatFirstNote = 20;

// What GetAttGeomTolRowZoneModifiers hands out: library arrays, in both layouts.
inline constexpr ReturnedMemory kRowZoneModifierMemory = ReturnedMemory::kLibrary;

// The generations of the geometric-tolerance definitions, newest first; each
// also fixes the layout its records are read in. Every look-up error ends the
// read with nothing written (and, on the newest name, nothing else looked up
// or created).
enum class GeomTolDefinition {
    kRows = 0,   // KTWATTRIB_PMI_GEOM_TOL_3
    kFlat2 = 1,  // KTWATTRIB_PMI_GEOM_TOL_2
    kFlat = 2,   // KTWATTRIB_PMI_GEOM_TOL
};
inline constexpr DefinitionGenerations kGeomTolGenerations = {kGeomTolRowsDefinition,
                                                              {kGeomTol2Name, kGeomTolName},
                                                              LookupErrors::kEndTheRead,
                                                              LookupErrors::kEndTheRead};
static_assert(kGeomTolGenerations.Count() <= kMaxGenerations, "a lookup holds every generation");

// The older definition that each group of accessors looks up before it
// reads, whatever records the group carries: a lookup error of the
// definition named ends the read, with false.
enum class LayoutRule {
    kNoLookup,     // none (the tolerance type: the same field in every layout)
    kLookUpFlat2,  // KTWATTRIB_PMI_GEOM_TOL_2 (most accessors)
    kLookUpFlat,   // KTWATTRIB_PMI_GEOM_TOL (the two flags, the main note, the note parts)
};
bool LayoutLookupSucceeds(GenerationLookup& lookup, LayoutRule rule);

// The annotation's geometric-tolerance record, as the frame hands it to a
// reader.
struct GeomTolRecord {
    int annotation = 0;
    PK_ATTRIB_t attrib = 0;
    GeomTolDefinition definition = GeomTolDefinition::kRows;

    bool Rows() const { return definition == GeomTolDefinition::kRows; }
};

// The frame of every accessor of the family: selects the newest generation
// the session holds, runs the rule's look-up, runs `beforeEntity` (given the
// selected definition) and takes the annotation's record of the newest
// generation it carries; false when any of that fails, otherwise the result
// of `read(record)`.
//
// The record is read in the layout of its own definition, also in a session
// that holds several generations: a KTWATTRIB_PMI_GEOM_TOL_3 record is never
// read with flat field numbers, nor a KTWATTRIB_PMI_GEOM_TOL_2 note field
// split into parts.
template <typename BeforeEntity, typename Read>
bool RunGeomTolReader(int annotation, LayoutRule rule, BeforeEntity&& beforeEntity, Read&& read) {
    GenerationLookup lookup(kGeomTolGenerations);
    if (!lookup.Select() || !LayoutLookupSucceeds(lookup, rule)) {
        return false;
    }
    beforeEntity(static_cast<GeomTolDefinition>(lookup.Selected()));
    GenerationRecord found;
    if (lookup.FindRecordOn(annotation, found) != RecordState::kRead) {
        return false;
    }
    GeomTolRecord record;
    record.annotation = annotation;
    record.attrib = found.attrib;
    record.definition = static_cast<GeomTolDefinition>(found.generation);
    return read(static_cast<const GeomTolRecord&>(record));
}

template <typename Read>
bool RunGeomTolReader(int annotation, LayoutRule rule, Read&& read) {
    return RunGeomTolReader(
        annotation, rule, [](GeomTolDefinition) {}, read);
}

// The frame's row ids ("GDTRowArray" of a row-layout record), read once.
class RowList {
  public:
    explicit RowList(const GeomTolRecord& record);
    RowList(const RowList&) = delete;
    RowList& operator=(const RowList&) = delete;

    // Whether the read of the row ids succeeded. Without it a row-layout
    // accessor is false and writes nothing; with it the rows that are not
    // there are not errors.
    bool Read() const { return read_; }
    int Count() const { return ids_.data != nullptr ? ids_.count : 0; }

    // The group of row `index` (0 primary, 1 composite); 0 when the frame has
    // no such row or its id names no group.
    PK_GROUP_t Group(int index) const;

  private:
    int annotation_;
    KernelArray<int> ids_;  // before read_, which is read into it
    bool read_;
};

// How a row value is read: straight into the caller's variable, or through
// a local that starts at 0 (a row group without a row record gives 0). A row
// record that cannot be read gives false and writes nothing in either kind.
enum class RowValueKind {
    kStraight,
    kZeroedInRows,  // zeroed local in the row layout, straight in the flat layout
    kZeroed,        // zeroed local in both layouts
};

// A value of one row: where each layout keeps it and how it is read.
struct RowValue {
    int rowField;   // field of the KTWATTRIB_PMI_GEOMTOLROW record
    int flatField;  // field of the flat-layout record
    RowValueKind kind;
};

}  // namespace ktwi

// Accessors of one value of a row:
//   X(function, output type, row, row field, flat field, kind)
// row: Primary (row 0), Composite (row 1) or Indexed (the row index the
// caller passes before the output; the flat layout ignores it).
#define KTWI_GEOM_TOL_ROW_VALUE_ACCESSORS(X)                                                     \
    X(GetAttGeomTolModDiaType, int, Primary, kModDiaTypeField, kFlatModDiaType, kZeroedInRows)   \
    X(GetAttGeomTolTolMagnitude, double, Primary, kTolMagnitudeField, kFlatTolMagnitude,         \
      kStraight)                                                                                 \
    X(GetAttGeomTolRefinementTol, double, Primary, kRefinementTolField, kFlatRefinementTol,      \
      kStraight)                                                                                 \
    X(GetAttGeomTolRateUnit1, double, Primary, kRateUnit1Field, kFlatRateUnit1, kStraight)       \
    X(GetAttGeomTolRateUnit2, double, Primary, kRateUnit2Field, kFlatRateUnit2, kStraight)       \
    X(GetAttGeomTolDatumReferenceFrame, int, Primary, kDatumReferenceFrameField,                 \
      kFlatDatumReferenceFrame, kStraight)                                                       \
    X(GetAttGeomTolCompositeDiaType, int, Composite, kModDiaTypeField, kFlatCompositeModDiaType, \
      kZeroedInRows)                                                                             \
    X(GetAttGeomTolCompositeTolMagnitude, double, Composite, kTolMagnitudeField,                 \
      kFlatCompositeTolMagnitude, kStraight)                                                     \
    X(GetAttGeomTolCompositeTolRateUnit1, double, Composite, kRateUnit1Field,                    \
      kFlatCompositeRateUnit1, kStraight)                                                        \
    X(GetAttGeomTolCompositeTolRateUnit2, double, Composite, kRateUnit2Field,                    \
      kFlatCompositeRateUnit2, kStraight)                                                        \
    X(GetAttGeomTolCompositeDatumReferenceFrame, int, Composite, kDatumReferenceFrameField,      \
      kFlatCompositeDatumReferenceFrame, kStraight)                                              \
    X(GetAttGeomTolRowDiameterModifierType, PMIDiameterModifierType, Indexed, kModDiaTypeField,  \
      kFlatModDiaType, kZeroed)                                                                  \
    X(GetAttGeomTolRowTolMagnitude, double, Indexed, kTolMagnitudeField, kFlatTolMagnitude,      \
      kStraight)                                                                                 \
    X(GetAttGeomTolRowRefinementTol, double, Indexed, kRefinementTolField, kFlatRefinementTol,   \
      kStraight)                                                                                 \
    X(GetAttGeomTolRowRateUnit1, double, Indexed, kRateUnit1Field, kFlatRateUnit1, kStraight)    \
    X(GetAttGeomTolRowRateUnit2, double, Indexed, kRateUnit2Field, kFlatRateUnit2, kStraight)    \
    X(GetAttGeomTolRowDatumReferenceFrame, int, Indexed, kDatumReferenceFrameField,              \
      kFlatDatumReferenceFrame, kStraight)

#endif  // KTWI_PMI_GEOMETRIC_TOLERANCE_H
