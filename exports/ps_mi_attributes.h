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

/* Datum modifier enumeration (pmi/datum_reference) */

/* The code of a datum modifier, as stored by the translator (the type of a
 * zone-modifier record, or a legacy datum modifier code). Not exhaustive:
 * every stored value is handed through unchanged, also those without an
 * enumerator. */
enum PMIDatumModifierType : int {
    PMIDatumModifierNone = 0,                  /* no modifier */
    PMIDatumModifierProjected = 8,             /* its magnitude is a projected length */
    PMIDatumModifierProfileShift = 9,          /* its magnitude is a profile shift */
    PMIDatumModifierProfileShiftAlternate = 10 /* the other code with a profile shift */
};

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
    static bool ReleaseMemoryOf(PMIDatumModifierType*& array);

    /* Release of PMIZoneModifierType arrays (pmi/geometric_tolerance) */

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

    /* Datums, datum targets and datum reference frames. Strings are library
     * copies (ReleaseMemoryOf), null on false; lists are the kernel's
     * (PK_MEMORY_free). */
    static bool GetAttDatumLabel(int entity, PsWideChar*& label);
    static bool GetAttDatumTargets(int entity, int& count, int*& targets);
    static bool GetAttDatumTargetType(int entity, int& type);
    static bool GetDatumTargetPostion1(int entity, PK_VECTOR_s& position);
    static bool GetDatumTargetPostion2(int entity, PK_VECTOR_s& position);
    static bool GetAttDatumTargetName(int entity, PsWideChar*& name);
    static bool GetAttDatumTargetNote(int entity, PsWideChar*& note);
    static bool GetAttDatumRefFrameDatumReferenceTags(int entity, int& count, int*& references);
    static bool GetAttDatumRefFrameNote(int entity, PsWideChar*& note);

    /* Datum references. The legacy layout is read when the kernel session
     * holds the definition KTWATTRIB_PMI_DREF and not KTWATTRIB_PMI_DREF_2
     * (PK_ATTDEF_find tells a caller which); otherwise the current layout,
     * whose modified datums are groups found by id among the part's groups.
     * Indices are 0-based positions in the datum reference's list. */

    /* The number of modified datums (legacy: of datum tags). */
    static bool GetAttDatumRefModifiedDatumCount(int entity, int& count);
    /* The datum tag at the index. Not written for an index outside the list or
     * a modified datum that cannot be found; the result is still true when
     * the list was read. */
    static bool GetAttDatumRefModifiedDatumTag(int entity, int index, int& datumTag);
    /* Library copy (ReleaseMemoryOf); null on false. */
    static bool GetAttDatumRefLabel(int entity, PsWideChar*& label);
    /* The datum tag of every modified datum. Legacy layout: the kernel's list
     * (PK_MEMORY_free). Current layout: a library array (ReleaseMemoryOf),
     * null for a count of 0, with 0 for every modified datum that cannot be
     * found. When the session cannot be asked for the legacy definition the
     * result is true and nothing is written. */
    static bool GetAttDatumRefDatumAnnotTags(int entity, int& count, int*& datumTags);
    /* The modifier code of every datum. Legacy layout: the kernel's list
     * (PK_MEMORY_free). Current layout: the type of the first zone modifier
     * of each modified datum, 0 where there is none, in a library array
     * (ReleaseMemoryOf), null for a count of 0. When the session cannot be
     * asked for the legacy definition the result is true and nothing is
     * written. */
    static bool GetAttDatumRefDatumModifiers(int entity, int& count, int*& modifiers);
    /* The zone modifiers of the modified datum at the index: three library
     * arrays of `count` elements (each released with ReleaseMemoryOf), not
     * written when the count is 0; elements that no zone modifier fills are
     * 0. The legacy layout ignores the index and gives the datum reference's
     * modifier codes with flags 0 and magnitudes 0.0. */
    static bool GetAttDatumRefModifiedDatumZoneModifiers(int entity, int index, int& count,
                                                         PMIDatumModifierType*& types,
                                                         int*& magnitudeFlags, double*& magnitudes);

    /* ---- Geometric tolerances (pmi/geometric_tolerance) -------------------- */

    /* ---- Geometric tolerance notes (pmi/geometric_tolerance_notes) --------- */

    /* ---- Display, leaders, texts, flag notes, roughness (pmi/annotation_display) */

    /* ---- MI body, names and marks (mibody/mi_body) ------------------------- */

    /* The entity's id: the first element of its KTWATTRIB_TAG list; false for an
     * empty list. Annotations refer to one another by this id. */
    static bool GetAttTag(int entity, int& tag);

    /* ---- User-defined properties (mibody/user_properties) ------------------ */
};

#endif /* KTWI_EXPORTS_PS_MI_ATTRIBUTES_H */
