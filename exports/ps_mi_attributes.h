/*
 * Ps_MiAttributes: typed access to the feature and PMI data that the
 * translator stores on kernel entities as kernel attributes.
 *
 * Contract common to every accessor
 * ---------------------------------
 * - The first parameter is the entity tag (a kernel tag; 0 names nothing).
 * - The result is true when the value was read. No kernel status reaches the
 *   caller. On false, an out-parameter keeps the caller's value unless its
 *   declaration below says otherwise; string results are set to null first.
 * - A read may define the attribute definition it needs in the kernel session
 *   (once per session), even when the entity carries no such attribute.
 * - Only exhaustion of the library's own memory escapes an accessor, as
 *   std::bad_alloc.
 * - Call from one thread at a time (the kernel's thread).
 *
 * Who releases what
 * -----------------
 * - PsWideChar* strings: copies made by the library; release them with
 *   Ps_MiAttributes::ReleaseMemoryOf.
 * - char* strings and the kernel lists (int*, PK_VECTOR_s*) marked
 *   "kernel's": handed over unchanged from the kernel; release them with
 *   PK_MEMORY_free.
 * - Arrays marked "library's": allocated by the library; release them with
 *   the ReleaseMemoryOf overload of their type.
 * Memory is always released by the side that allocated it.
 */
#ifndef KTWI_EXPORTS_PS_MI_ATTRIBUTES_H
#define KTWI_EXPORTS_PS_MI_ATTRIBUTES_H

#include "ps_export.h"

/* Three doubles x, y, z (defined by the kernel interface header). */
struct PK_VECTOR_s;

/* ---- PMI enumerations ------------------------------------------------------
 * 32-bit enumerations with int as underlying type: they carry every stored
 * value, also those without an enumerator. */

/* Geometric tolerance enumerations (pmi/geometric_tolerance) */

/* Tolerance type code of a feature control frame, handed through as stored.
 * The enumerators are not exhaustive: any stored code may be returned. */
enum PMIToleranceType : int { PMIToleranceTypeNone = 0 };

/* Diameter modifier code of a frame row, handed through as stored. The
 * enumerators are not exhaustive: any stored code may be returned. */
enum PMIDiameterModifierType : int { PMIDiameterModifierNone = 0 };

/* Zone modifier type code, handed through as stored. Only the codes the
 * library itself interprets are named; any other stored code may be
 * returned. Codes 1 to 3 are the ones GetAttGeomTolCompositeZoneModifierType
 * takes from the primary row when the composite row's cannot be resolved. */
enum PMIZoneModifierType : int {
    PMIZoneModifierNone = 0,
    /* Its magnitude is the projected magnitude; not counted by
     * GetAttGeomTolZoneModifierCount. */
    PMIZoneModifierProjected = 8,
    /* Its magnitude is the profile shift; counted. */
    PMIZoneModifierProfileShift = 9,
    /* Its magnitude is the profile shift; not counted. */
    PMIZoneModifierProfileShiftUncounted = 10
};

/* Datum modifier enumeration (pmi/datum_reference) */

class KTWI_API Ps_MiAttributes {
  public:
    Ps_MiAttributes& operator=(const Ps_MiAttributes& other);
    Ps_MiAttributes& operator=(Ps_MiAttributes&& other);

    /* ---- Returned memory --------------------------------------------------- */

    /* Releases a string returned by an accessor and sets the pointer to null.
     * A null pointer is left null. Always returns true. */
    static bool ReleaseMemoryOf(PsWideChar*& string);

    /* Release a library array returned by an accessor and set the pointer to
     * null; a null pointer is left null. Always return true. */
    static bool ReleaseMemoryOf(int*& array);
    static bool ReleaseMemoryOf(double*& array);

    /* Release of PMIDatumModifierType arrays (pmi/datum_reference) */

    /* Release of PMIZoneModifierType arrays (pmi/geometric_tolerance) */
    static bool ReleaseMemoryOf(PMIZoneModifierType*& array);

    /* ---- Hole features (features/hole_attributes) -------------------------- */

    static bool GetAttCalloutFeatType(int entity, int& type);
    static bool GetAttHoleBottomLimitExtentType(int entity, int& type);
    static bool GetAttHoleCBDepth(int entity, double& value);
    static bool GetAttHoleCBDiaMaxTol(int entity, double& value);
    static bool GetAttHoleCBDiaMinTol(int entity, double& value);
    static bool GetAttHoleCBDiameter(int entity, double& value);
    static bool GetAttHoleCDDepth(int entity, double& value);
    static bool GetAttHoleCDDiaMaxTol(int entity, double& value);
    static bool GetAttHoleCDDiaMinTol(int entity, double& value);
    static bool GetAttHoleCDDiameter1(int entity, double& value);
    static bool GetAttHoleCDDiameter2(int entity, double& value);
    static bool GetAttHoleCDTaperAngle(int entity, double& value);
    static bool GetAttHoleCSDiaMaxTol(int entity, double& value);
    static bool GetAttHoleCSDiaMinTol(int entity, double& value);
    static bool GetAttHoleCSDiameter(int entity, double& value);
    static bool GetAttHoleCSTaperAngle(int entity, double& value);
    static bool GetAttHoleDepth(int entity, double& value);
    static bool GetAttHoleDiaMaxTol(int entity, double& value);
    static bool GetAttHoleDiaMinTol(int entity, double& value);
    static bool GetAttHoleDiameter(int entity, double& value);
    static bool GetAttHoleDirection(int entity, PK_VECTOR_s& direction);
    static bool GetAttHoleExitCSAngMaxTol(int entity, double& value);
    static bool GetAttHoleExitCSAngMinTol(int entity, double& value);
    static bool GetAttHoleExitCSDiaMaxTol(int entity, double& value);
    static bool GetAttHoleExitCSDiaMinTol(int entity, double& value);
    static bool GetAttHoleExitCSDiameter(int entity, double& value);
    static bool GetAttHoleExitCSTaperAngle(int entity, double& value);
    /* Writes true when the stored flag is 1; otherwise the caller's value stays. */
    static bool GetAttHoleHasThread(int entity, bool& hasThread);
    static bool GetAttHolePosition(int entity, PK_VECTOR_s& position);
    static bool GetAttHoleTaperAngle(int entity, double& value);
    static bool GetAttHoleThreadDepth(int entity, double& value);
    static bool GetAttHoleThreadDiameter(int entity, double& value);
    /* Always writes: true when the stored flag is 1, and true when there is none. */
    static bool GetAttHoleThreadDirection(int entity, bool& rightHanded);
    static bool GetAttHoleThreadMaxTol(int entity, double& value);
    static bool GetAttHoleThreadMinTol(int entity, double& value);
    static bool GetAttHoleThreadPitch(int entity, double& value);
    /* Library copy (ReleaseMemoryOf); null on false. */
    static bool GetAttHoleThreadType(int entity, PsWideChar*& type);
    static bool GetAttHoleTipAngle(int entity, double& value);
    static bool GetAttHoleTopFace(int entity, int& face);

    /* ---- Thread features (features/thread_attributes) ---------------------- */

    static bool GetAttThreadBottomLimitFaceTag(int entity, int& face);
    static bool GetAttThreadBottomType(int entity, int& type);
    static bool GetAttThreadDepth(int entity, double& value);
    static bool GetAttThreadDiameter(int entity, double& value);
    /* Writes (stored value != 0) when the attribute is present. */
    static bool GetAttThreadDirection(int entity, bool& direction);
    static bool GetAttThreadLimitFaceTag(int entity, int& face);
    static bool GetAttThreadMetricType(int entity, int& type);
    static bool GetAttThreadPitch(int entity, double& value);
    /* Writes (stored value == 0) when the attribute is present. */
    static bool GetAttThreadPolarity(int entity, bool& polarity);
    /* Library copy (ReleaseMemoryOf); null unless a non-empty string was read. */
    static bool GetAttThreadScrewSize(int entity, PsWideChar*& size);
    static bool GetAttThreadSupportDiameter(int entity, double& value);

    /* ---- Pattern features (features/pattern_attributes) -------------------- */

    static bool GetAttCircularPatternAxisOfRotation(int entity, PK_VECTOR_s& axis);
    static bool GetAttCircularPatternCenterOfRotation(int entity, PK_VECTOR_s& centre);
    /* Always writes: true exactly when the stored flag is 1. */
    static bool GetAttCircularPatternInstRot(int entity, bool& rotated);
    /* Kernel's string (PK_MEMORY_free); set to null first. */
    static bool GetAttDeactivatedPatternInstances(int entity, char*& instances);
    static bool GetAttPatternAnchorPoint(int entity, PK_VECTOR_s& point);
    static bool GetAttPatternFeatureOriginalHole(int entity, int& hole);
    /* Kernel's list (PK_MEMORY_free). */
    static bool GetAttPatternInstanceAxes(int entity, int& count, PK_VECTOR_s*& axes);
    /* Kernel's list (PK_MEMORY_free). */
    static bool GetAttPatternInstancePositions(int entity, int& count, PK_VECTOR_s*& positions);
    /* Kernel's list (PK_MEMORY_free). */
    static bool GetAttPatternInstancesGroups(int entity, int& count, int*& groups);
    static bool GetAttPatternNumberOfDuplicationsInFirstDir(int entity, int& count);
    static bool GetAttPatternNumberOfDuplicationsInSecondDir(int entity, int& count);
    /* GetAttPatternOriginalPosInFirstDir and GetAttPatternPosInFirstDir are one function. */
    static bool GetAttPatternOriginalPosInFirstDir(int entity, int& position);
    static bool GetAttPatternPosInFirstDir(int entity, int& position);
    /* GetAttPatternOriginalPosInSecondDir and GetAttPatternPosInSecondDir are one function. */
    static bool GetAttPatternOriginalPosInSecondDir(int entity, int& position);
    static bool GetAttPatternPosInSecondDir(int entity, int& position);
    static bool GetAttPatternStepInFirstDir(int entity, double& step);
    static bool GetAttPatternStepInSecondDir(int entity, double& step);
    static bool GetAttPatternTotalNumberOfInstances(int entity, int& count);
    static bool GetAttRectangularPatternFirstDir(int entity, PK_VECTOR_s& direction);
    static bool GetAttRectangularPatternSecondDir(int entity, PK_VECTOR_s& direction);
    /* Kernel's string (PK_MEMORY_free); set to null first. */
    static bool GetAttVisibleInstancesInSimplifiedPattern(int entity, char*& instances);
    /* Always writes: true exactly when the stored flag is 1. */
    static bool IsAttPatternSimplifiedFlag(int entity, bool& simplified);

    /* ---- Dimensions (pmi/dimension_attributes) ----------------------------- */

    /* ---- Dimension notes (pmi/dimension_notes) ----------------------------- */

    /* ---- Datums and datum references (pmi/datum_reference) ----------------- */

    /* ---- Geometric tolerances (pmi/geometric_tolerance) -------------------- */

    /* An annotation group carries its feature control frame in one of two
     * layouts, read alike: rows (row 0 primary, row 1 composite), each row a
     * group of its own; or one flat record holding a primary and a composite
     * row. In the row layout an accessor whose row does not exist (an index
     * below 0 or past the last row, a frame without a composite row, a row
     * id naming no group) returns true and writes nothing, unless its comment
     * says otherwise. False (nothing written) when the annotation carries no
     * geometric tolerance or a definition look-up reports an error. */

    /* Always writes when the annotation carries a tolerance: 0 on a failed
     * read. */
    static bool GetAttGeomTolTolType(int entity, PMIToleranceType& type);
    /* Writes true exactly when the stored flag is 1 (false on a failed read). */
    static bool IsAttGeomTolAllAround(int entity, bool& allAround);
    static bool IsAttGeomTolComposite(int entity, bool& composite);
    /* The number of rows; 1 for the flat layout. */
    static bool GetAttGeomTolRowCount(int entity, int& count);

    /* Row 0 (primary). The diameter modifier is 0 when the row has no record. */
    static bool GetAttGeomTolModDiaType(int entity, int& type);
    static bool GetAttGeomTolTolMagnitude(int entity, double& value);
    static bool GetAttGeomTolRefinementTol(int entity, double& value);
    static bool GetAttGeomTolRateUnit1(int entity, double& value);
    static bool GetAttGeomTolRateUnit2(int entity, double& value);
    static bool GetAttGeomTolDatumReferenceFrame(int entity, int& frame);

    /* Row 1 (composite). The diameter modifier is 0 when the row has no record. */
    static bool GetAttGeomTolCompositeDiaType(int entity, int& type);
    static bool GetAttGeomTolCompositeTolMagnitude(int entity, double& value);
    static bool GetAttGeomTolCompositeTolRateUnit1(int entity, double& value);
    static bool GetAttGeomTolCompositeTolRateUnit2(int entity, double& value);
    static bool GetAttGeomTolCompositeDatumReferenceFrame(int entity, int& frame);

    /* Row `row` of the frame (0 primary); the flat layout ignores the index
     * and reads its primary row. The diameter modifier is written whenever
     * the row exists (0 without a row record or on a failed read). */
    static bool GetAttGeomTolRowDiameterModifierType(int entity, int row,
                                                     PMIDiameterModifierType& type);
    static bool GetAttGeomTolRowTolMagnitude(int entity, int row, double& value);
    static bool GetAttGeomTolRowRefinementTol(int entity, int row, double& value);
    static bool GetAttGeomTolRowRateUnit1(int entity, int row, double& value);
    static bool GetAttGeomTolRowRateUnit2(int entity, int row, double& value);
    static bool GetAttGeomTolRowDatumReferenceFrame(int entity, int row, int& frame);

    /* Zone modifiers of row 0, without the projected (8) and uncounted
     * profile-shift (10) ones; the row layout never reports fewer than 2.
     * Flat layout: the number of stored zone-modifier codes. */
    static bool GetAttGeomTolZoneModifierCount(int entity, int& count);
    /* The type of row 0's zone modifier at `index`, counting every zone
     * modifier (8 and 10 included); 0 for an index outside the list (flat
     * layout: false, nothing written). */
    static bool GetAttGeomTolZoneModifierType(int entity, int index, int& type);
    /* The magnitude of row 0's first type-8 zone modifier that has one;
     * 0.0 when none has. */
    static bool GetAttGeomTolProjectedMagnitude(int entity, double& magnitude);
    /* The magnitude of row 0's first type-9 or type-10 zone modifier that has
     * one; 0.0 when none has. */
    static bool GetAttGeomTolProfileShift(int entity, double& shift);
    /* The type of row 1's first zone modifier (0 without row 1 or without a
     * zone modifier); when that zone modifier cannot be resolved, the first
     * type 1, 2 or 3 zone modifier of row 0 (nothing written when none). */
    static bool GetAttGeomTolCompositeZoneModifierType(int entity, int& type);
    /* The zone modifiers of row `row`: their count and three library arrays
     * of that many elements (types, magnitude flags, magnitudes; 0.0 where the
     * flag is 0), each released with ReleaseMemoryOf. Elements whose zone
     * modifier cannot be resolved are 0. With a count of 0 no arrays are
     * allocated and the array pointers are left as they were. The flat
     * layout ignores the index; every element carries the frame's one
     * magnitude (the projected magnitude when positive, otherwise the
     * profile shift, flag 1 when positive). */
    static bool GetAttGeomTolRowZoneModifiers(int entity, int row, int& count,
                                              PMIZoneModifierType*& types, int*& flags,
                                              double*& magnitudes);

    /* ---- Geometric tolerance notes (pmi/geometric_tolerance_notes) --------- */

    /* The free texts around a feature control frame. Each result is a library
     * copy released with ReleaseMemoryOf; it is set to null first, and an
     * empty text is never returned (null instead). */

    /* The main note: the text after the last note marker of the first note
     * field, or the whole field when it has no marker. True with a null
     * result when the field is empty or nothing follows its last marker. */
    static bool GetAttGeomTolNote(int entity, PsWideChar*& note);
    /* The note parts: true exactly when a non-empty text is returned. The
     * upper note is the text before the last note marker (null without a
     * marker). */
    static bool GetAttGeomTolUpperNote(int entity, PsWideChar*& note);
    static bool GetAttGeomTolLowerNote(int entity, PsWideChar*& note);
    static bool GetAttGeomTolBeforeNote(int entity, PsWideChar*& note);
    static bool GetAttGeomTolAfterNote(int entity, PsWideChar*& note);
    static bool GetAttGeomTolPrefixNote(int entity, PsWideChar*& note);
    static bool GetAttGeomTolSuffixNote(int entity, PsWideChar*& note);

    /* ---- Display, leaders, texts, flag notes, roughness (pmi/annotation_display) */

    /* ---- MI body, names and marks (mibody/mi_body) ------------------------- */

    /* The entity's id: the first element of its KTWATTRIB_TAG list; false for an
     * empty list. Annotations refer to one another by this id. */
    static bool GetAttTag(int entity, int& tag);

    /* ---- User-defined properties (mibody/user_properties) ------------------ */
};

#endif /* KTWI_EXPORTS_PS_MI_ATTRIBUTES_H */
