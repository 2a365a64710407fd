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
 * - No value is taken from a read that failed: a preset or default of the
 *   library never stands in for a stored value. Accessors that write a
 *   default on false say so below.
 * - A string result is non-null exactly when the result is true (unless its
 *   declaration says otherwise): a read that reports an error gives no
 *   string, whatever the kernel handed out, and an empty stored string none.
 * - Records that refer to other records by id (tolerance rows, modified
 *   datums, zone modifiers): a reference to nothing (an id naming no group,
 *   a group without a record, a row the frame does not list) is no error;
 *   each declaration says what it gives then. A record that is there but
 *   cannot be read, or a definition look-up that reports an error, makes the
 *   accessor false with nothing written.
 * - A read may define the attribute definition it needs in the kernel session
 *   (once per session), even when the entity carries no such attribute.
 * - Only exhaustion of the library's own memory escapes an accessor, as
 *   std::bad_alloc.
 * - Call from one thread at a time (the kernel's thread).
 *
 * Releasing what accessors hand out
 * ---------------------------------
 * Release every output with Ps_MiAttributes::ReleaseMemoryOf: it releases
 * every string and array an accessor hands out, whichever side allocated it
 * (the library's copies and arrays by the library, the kernel's strings and
 * lists through PK_MEMORY_free), and sets the pointer to null; a null pointer
 * is left alone. Each declaration says whose an output is:
 * - PsWideChar* strings: copies made by the library ("library copy").
 * - char* strings and the lists marked "kernel's": handed over unchanged
 *   from the kernel. A list is handed over only by a read that succeeds;
 *   what the kernel hands back with an error is released by the library.
 *   The older rule still holds and stays allowed: these may be released
 *   with PK_MEMORY_free instead.
 * - Arrays marked "library's": allocated by the library.
 * Memory is always released by the side that allocated it.
 *
 * Stored ids and kernel tags
 * --------------------------
 * - Kernel tags name entities of the running kernel session (and change when
 *   a part is loaded again): the entity parameter of every accessor, the
 *   bodies and the MI body of GetOrCreateMiBody, the part of AddUserProperty.
 * - Outputs marked "Stored id" are no kernel tags: each is the id of the
 *   entity it refers to (the first element of that entity's KTWATTRIB_TAG
 *   list, what GetAttTag reads), as the translator stored it; ids survive a
 *   save and a load. An id of a group (an annotation, a feature, a row) is
 *   resolved to the group by KTWI_FindGroupById (ktwi.h), through the
 *   library's own index, as the accessors resolve the rows, modified datums
 *   and zone modifiers they walk; an id of a face or another entity is
 *   matched with GetAttTag of the entities the application has.
 * - Every other integer output is a value (a code, a count, a number).
 * docs/accessors.md (installed as share/doc/KTWIParasolidKernel/docs/accessors.md)
 * lists every accessor with the definitions and fields it reads, what it hands
 * out and how that is released.
 */
#ifndef KTWI_EXPORTS_PS_MI_ATTRIBUTES_H
#define KTWI_EXPORTS_PS_MI_ATTRIBUTES_H

#include "ps_export.h"

/* Three doubles x, y, z (defined by the kernel interface header). */
struct PK_VECTOR_s;

/* ---- PMI enumerations ------------------------------------------------------
 * 32-bit enumerations with int as underlying type: they carry every stored
 * value, also those without an enumerator. */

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

    /* Release what an accessor handed out and set the pointer to null; a null
     * pointer is left null (true). A library copy or array is freed by the
     * library, anything else goes to PK_MEMORY_free: one release for every
     * output, whichever side allocated it. True when released; false, the
     * pointer unchanged, when the kernel refuses the release (a pointer that
     * no accessor handed out, or one released already). */
    static bool ReleaseMemoryOf(PsWideChar*& string);
    static bool ReleaseMemoryOf(char*& string);
    static bool ReleaseMemoryOf(int*& array);
    static bool ReleaseMemoryOf(double*& array);
    static bool ReleaseMemoryOf(PK_VECTOR_s*& array);
    static bool ReleaseMemoryOf(PMIDatumModifierType*& array);
    static bool ReleaseMemoryOf(PMIZoneModifierType*& array);

    /* ---- Hole features (features/hole_attributes) -------------------------- */

    /* One hole parameter each, read from the feature's entity. Reals are
     * passed through unconverted (lengths and angles as stored). */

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
    /* Writes true when the stored flag is read and is 1; otherwise (no
     * attribute, a value that cannot be read, any other value) the caller's
     * value stays. */
    static bool GetAttHoleHasThread(int entity, bool& hasThread);
    static bool GetAttHolePosition(int entity, PK_VECTOR_s& position);
    static bool GetAttHoleTaperAngle(int entity, double& value);
    static bool GetAttHoleThreadDepth(int entity, double& value);
    static bool GetAttHoleThreadDiameter(int entity, double& value);
    /* Always writes, also on false: true when the stored flag is 1; on false
     * (no attribute, or a value that cannot be read) the default true; false
     * for any other stored value. */
    static bool GetAttHoleThreadDirection(int entity, bool& rightHanded);
    static bool GetAttHoleThreadMaxTol(int entity, double& value);
    static bool GetAttHoleThreadMinTol(int entity, double& value);
    static bool GetAttHoleThreadPitch(int entity, double& value);
    /* Library copy; null on false. */
    static bool GetAttHoleThreadType(int entity, PsWideChar*& type);
    static bool GetAttHoleTipAngle(int entity, double& value);
    /* Stored id (of the top face): the first element of the stored list;
     * false for an empty list. */
    static bool GetAttHoleTopFace(int entity, int& face);

    /* ---- Thread features (features/thread_attributes) ---------------------- */

    /* One thread parameter each, read from the feature's entity. The face and
     * metric accessors return the first element of the stored list (false for
     * an empty list). */
    /* Stored id (of the limiting face). */
    static bool GetAttThreadBottomLimitFaceTag(int entity, int& face);
    static bool GetAttThreadBottomType(int entity, int& type);
    static bool GetAttThreadDepth(int entity, double& value);
    static bool GetAttThreadDiameter(int entity, double& value);
    /* Writes (stored value != 0) when the value is read; otherwise the
     * caller's value stays. */
    static bool GetAttThreadDirection(int entity, bool& direction);
    /* Stored id (of the limiting face). */
    static bool GetAttThreadLimitFaceTag(int entity, int& face);
    static bool GetAttThreadMetricType(int entity, int& type);
    static bool GetAttThreadPitch(int entity, double& value);
    /* Writes (stored value == 0) when the value is read; otherwise the
     * caller's value stays. */
    static bool GetAttThreadPolarity(int entity, bool& polarity);
    /* Library copy; set to null first; null on false (also for an empty
     * stored string, or a read that reports an error). */
    static bool GetAttThreadScrewSize(int entity, PsWideChar*& size);
    static bool GetAttThreadSupportDiameter(int entity, double& value);

    /* ---- Pattern features (features/pattern_attributes) -------------------- */

    /* One pattern parameter each, read from the feature's entity. The lists
     * are the kernel's; without the attribute the count and pointer keep the
     * caller's values, after a failed kernel read they hold what the kernel
     * left. The strings are the kernel's, handed over uninterpreted; they are
     * set to null first and are returned when a read that succeeds hands one
     * back (a string handed out with an error is released by the library,
     * the result false). */

    static bool GetAttCircularPatternAxisOfRotation(int entity, PK_VECTOR_s& axis);
    static bool GetAttCircularPatternCenterOfRotation(int entity, PK_VECTOR_s& centre);
    /* Always writes, also on false: true exactly when the stored flag is read
     * and is 1; on false the default false. */
    static bool GetAttCircularPatternInstRot(int entity, bool& rotated);
    /* Kernel's string; null when none came back. */
    static bool GetAttDeactivatedPatternInstances(int entity, char*& instances);
    static bool GetAttPatternAnchorPoint(int entity, PK_VECTOR_s& point);
    /* Stored id (of the original hole's group; KTWI_FindGroupById). */
    static bool GetAttPatternFeatureOriginalHole(int entity, int& hole);
    /* Kernel's list. */
    static bool GetAttPatternInstanceAxes(int entity, int& count, PK_VECTOR_s*& axes);
    /* Kernel's list. */
    static bool GetAttPatternInstancePositions(int entity, int& count, PK_VECTOR_s*& positions);
    /* Stored ids (of the instances' groups; KTWI_FindGroupById). Kernel's
     * list. */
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
    /* Kernel's string; null when none came back. */
    static bool GetAttVisibleInstancesInSimplifiedPattern(int entity, char*& instances);
    /* Always writes, also on false: true exactly when the stored flag is read
     * and is 1; on false the default false. */
    static bool IsAttPatternSimplifiedFlag(int entity, bool& simplified);

    /* ---- Dimensions (pmi/dimension_attributes) ----------------------------- */

    /* The entity is the dimension's group. Dimensions are stored under two
     * generations of definitions, KTWATTRIB_PMI_DIMENSION_2 and the legacy
     * KTWATTRIB_PMI_DIMENSION (fields 0 to 10 of the current one). Each group
     * is read in the layout of the newest record it carries, whichever
     * generations the session holds (an assembly of older and newer parts
     * holds both). Strings: library copies, set to null first; an empty
     * stored string gives null and false. */
    /* Stored ids (of the two entities the dimension measures, faces or
     * groups), not kernel tags: KTWI_FindGroupById resolves those of groups. */
    static bool GetAttPMIDimensionFirstEntityTag(int group, int& entity);
    static bool GetAttPMIDimensionSecondEntityTag(int group, int& entity);
    static bool GetAttPMIDimensionDimensionType(int group, int& type);
    static bool GetAttPMIDimensionSubDimensionType(int group, int& type);
    static bool GetAttPMIDimensionDimensionValue(int group, double& value);
    static bool GetAttPMIDimensionDimTolUpperLimit(int group, double& limit);
    static bool GetAttPMIDimensionDimTolLowerLimit(int group, double& limit);
    /* Precision of the dimension value; -1.0 is written first and stays when
     * none is stored. */
    static bool GetAttPMIDimensionPrecision(int group, double& precision);
    /* Precision of the tolerance; -1.0 is written first and stays when none is
     * stored. */
    static bool GetAttPMIDimensionTolerancePrecision(int group, double& precision);
    static bool GetAttPMIDimensionAlphaNumTolUpperVal(int group, PsWideChar*& value);
    static bool GetAttPMIDimensionAlphaNumTolLowerVal(int group, PsWideChar*& value);
    /* All note texts in one string, U+25C6 between them, as stored. */
    static bool GetAttPMIDimensionNote(int group, PsWideChar*& note);
    /* The dimension line's two end points. True when both were stored. With
     * only one stored, false with the first end point written and the second
     * kept; otherwise (a read that reports an error included) false with
     * both kept. */
    static bool GetAttDimensionLineExtremities(int group, PK_VECTOR_s& first, PK_VECTOR_s& second);

    /* ---- Dimension notes (pmi/dimension_notes) ----------------------------- */

    /* The entity is the dimension's group. Library copies; the pointer is
     * set to null first (a pointer passed in is overwritten,
     * not released). False with null when the text is missing or empty, or
     * its read reports an error. Each group is read in the layout of the
     * newest record it carries: a legacy record gives all nine texts as
     * pieces of its concatenated note (too few pieces: none), a current
     * record each from its own field. */
    static bool GetAttDimensionUpperNote(int group, PsWideChar*& note);
    static bool GetAttDimensionLowerNote(int group, PsWideChar*& note);
    static bool GetAttDimensionBeforeNote(int group, PsWideChar*& note);
    static bool GetAttDimensionAfterNote(int group, PsWideChar*& note);
    static bool GetAttDimensionPrefixNote(int group, PsWideChar*& note);
    static bool GetAttDimensionSuffixNote(int group, PsWideChar*& note);
    static bool GetAttDimensionBelowNote(int group, PsWideChar*& note);
    static bool GetAttDimensionFakeDimAlphaNumericVal(int group, PsWideChar*& value);
    static bool GetAttDimensionHoleCalloutAlphaNumericVal(int group, PsWideChar*& value);

    /* Cross-references. A datum reference names its modified datums, and a
     * tolerance row or a modified datum its zone modifiers, by id (GetAttTag);
     * the id is resolved among the groups of the annotation's part. What a
     * caller may rely on:
     * - the group found is the first, in the kernel's order of the part's
     *   groups, whose id equals the one stored; several groups with one id
     *   give the first; an id no group carries finds none;
     * - the part's groups, and their ids, are read once, when the first
     *   datum-reference (respectively tolerance) accessor resolves an id of
     *   that part, and kept until an annotation of another part is resolved
     *   or the kernel session ends; a group created in the meantime is not
     *   found;
     * - an id the kernel could not read (it reported an error) counts as -1,
     *   as for a group without one, and is read again at the next resolution;
     * - the cost of a resolution does not grow with the number of groups.
     * When an id is changed after it was read, the changed group is no longer
     * found by its old id; by its new id only once the ids are read again
     * (which a resolution that meets a changed id also does). KTWI_FindGroupById
     * (ktwi.h) resolves an id in the same way, with a cache of its own. */

    /* ---- Datums and datum references (pmi/datum_reference) ----------------- */

    /* Datums, datum targets and datum reference frames. Strings are library
     * copies, null on false; lists are the kernel's. */
    static bool GetAttDatumLabel(int entity, PsWideChar*& label);
    /* Stored ids (of the datum target groups; KTWI_FindGroupById). */
    static bool GetAttDatumTargets(int entity, int& count, int*& targets);
    static bool GetAttDatumTargetType(int entity, int& type);
    static bool GetDatumTargetPostion1(int entity, PK_VECTOR_s& position);
    static bool GetDatumTargetPostion2(int entity, PK_VECTOR_s& position);
    static bool GetAttDatumTargetName(int entity, PsWideChar*& name);
    static bool GetAttDatumTargetNote(int entity, PsWideChar*& note);
    /* Stored ids (of the datum reference groups; KTWI_FindGroupById). */
    static bool GetAttDatumRefFrameDatumReferenceTags(int entity, int& count, int*& references);
    static bool GetAttDatumRefFrameNote(int entity, PsWideChar*& note);

    /* Datum references are stored under two generations of definitions:
     * the legacy KTWATTRIB_PMI_DREF (datum tags, modifier codes and label
     * inline) and KTWATTRIB_PMI_DREF_2, whose modified datums are groups
     * found by id among the part's groups. Each group is read in the layout
     * of the newest record it carries, whichever generations the session
     * holds. The two lists below are, for a legacy record, the kernel's list
     * as stored, and for a current record library arrays; ReleaseMemoryOf
     * releases either.
     * Indices are 0-based positions in the datum reference's list. When the
     * session cannot be asked for the legacy definition every accessor but
     * the count is false and writes nothing; so it is when the datum
     * reference's list, or a modified-datum or zone-modifier record an
     * accessor needs, is there but cannot be read. */

    /* The number of modified datums (legacy: of datum tags). */
    static bool GetAttDatumRefModifiedDatumCount(int entity, int& count);
    /* Stored id (of the datum's group; KTWI_FindGroupById): the datum at the
     * index. Not written for an index outside the list, a
     * modified-datum id naming no group or a group without a record; the
     * result is still true when the list was read. */
    static bool GetAttDatumRefModifiedDatumTag(int entity, int index, int& datumTag);
    /* Library copy; null on false. */
    static bool GetAttDatumRefLabel(int entity, PsWideChar*& label);
    /* Stored ids (of the datums' groups; KTWI_FindGroupById): the datum of
     * every modified datum (legacy record: the datum ids stored). Library
     * arrays are null for a count of 0; a current record gives 0 for every id
     * naming no group or a group without a record. */
    static bool GetAttDatumRefDatumAnnotTags(int entity, int& count, int*& datumTags);
    /* The modifier code of every datum. Legacy record: the codes stored.
     * Current record: the type of the first zone modifier of each modified
     * datum, 0 where there is none (no list, a first id of 0, which is never
     * looked up, an id naming no group or a group without a record). Library
     * arrays are null for a count of 0. */
    static bool GetAttDatumRefDatumModifiers(int entity, int& count, int*& modifiers);
    /* The zone modifiers of the modified datum at the index: three library
     * arrays of `count` elements, not written when the count is 0; elements that no zone modifier
     * fills are 0 (an id of 0 is never looked up). The legacy layout ignores the index and gives
     * the datum reference's modifier codes with flags 0 and magnitudes 0.0. */
    static bool GetAttDatumRefModifiedDatumZoneModifiers(int entity, int index, int& count,
                                                         PMIDatumModifierType*& types,
                                                         int*& magnitudeFlags, double*& magnitudes);

    /* ---- Geometric tolerances (pmi/geometric_tolerance) -------------------- */

    /* An annotation group carries its feature control frame in one of three
     * generations of definitions, in two layouts read alike: rows
     * (KTWATTRIB_PMI_GEOM_TOL_3; row 0 primary, row 1 composite), each row a
     * group of its own; or one flat record holding a primary and a composite
     * row (KTWATTRIB_PMI_GEOM_TOL_2, KTWATTRIB_PMI_GEOM_TOL). Each group is
     * read in the layout of the newest record it carries, whichever generations
     * the session holds. In the row layout an accessor whose row does not exist
     * (an index below 0 or past the last row, a frame without a composite row,
     * a row id naming no group) returns true and writes nothing, unless its
     * comment says otherwise. A row the frame does not list is never looked up,
     * so no group (not even one whose id is 0) stands in for it; a
     * zone-modifier id of 0 names no zone modifier and is never looked up either.
     * False (nothing written) when the annotation carries no geometric
     * tolerance, a definition look-up reports an error, or the row list, a row
     * record or a zone-modifier record the accessor needs is there but cannot
     * be read. */

    /* Always writes when the annotation carries a tolerance: the default 0 on
     * a failed read (result false). */
    static bool GetAttGeomTolTolType(int entity, PMIToleranceType& type);
    /* Writes true exactly when the stored flag is read and is 1 (the default
     * false on a failed read, result false). */
    static bool IsAttGeomTolAllAround(int entity, bool& allAround);
    static bool IsAttGeomTolComposite(int entity, bool& composite);
    /* The number of rows; 1 for the flat layout. */
    static bool GetAttGeomTolRowCount(int entity, int& count);

    /* Row 0 (primary). The diameter modifier is 0 when the row group has no
     * row record. */
    static bool GetAttGeomTolModDiaType(int entity, int& type);
    static bool GetAttGeomTolTolMagnitude(int entity, double& value);
    static bool GetAttGeomTolRefinementTol(int entity, double& value);
    static bool GetAttGeomTolRateUnit1(int entity, double& value);
    static bool GetAttGeomTolRateUnit2(int entity, double& value);
    /* Stored id (of the datum reference frame's group; KTWI_FindGroupById). */
    static bool GetAttGeomTolDatumReferenceFrame(int entity, int& frame);

    /* Row 1 (composite). The diameter modifier is 0 when the row group has no
     * row record. */
    static bool GetAttGeomTolCompositeDiaType(int entity, int& type);
    static bool GetAttGeomTolCompositeTolMagnitude(int entity, double& value);
    static bool GetAttGeomTolCompositeTolRateUnit1(int entity, double& value);
    static bool GetAttGeomTolCompositeTolRateUnit2(int entity, double& value);
    /* Stored id (of the datum reference frame's group; KTWI_FindGroupById). */
    static bool GetAttGeomTolCompositeDatumReferenceFrame(int entity, int& frame);

    /* Row `row` of the frame (0 primary); the flat layout ignores the index
     * and reads its primary row. The diameter modifier is written whenever
     * the row exists (0 without a row record); in the flat layout a failed
     * read writes the default 0 (result false). */
    static bool GetAttGeomTolRowDiameterModifierType(int entity, int row,
                                                     PMIDiameterModifierType& type);
    static bool GetAttGeomTolRowTolMagnitude(int entity, int row, double& value);
    static bool GetAttGeomTolRowRefinementTol(int entity, int row, double& value);
    static bool GetAttGeomTolRowRateUnit1(int entity, int row, double& value);
    static bool GetAttGeomTolRowRateUnit2(int entity, int row, double& value);
    /* Stored id (of the datum reference frame's group; KTWI_FindGroupById). */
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
     * flag is 0). Elements whose zone
     * modifier cannot be resolved are 0. With a count of 0 no arrays are
     * allocated and the array pointers are left as they were. The flat
     * layout ignores the index; every element carries the frame's one
     * magnitude (the projected magnitude when positive, otherwise the
     * profile shift, flag 1 when positive); a magnitude that cannot be read
     * gives false, nothing written. */
    static bool GetAttGeomTolRowZoneModifiers(int entity, int row, int& count,
                                              PMIZoneModifierType*& types, int*& flags,
                                              double*& magnitudes);

    /* ---- Geometric tolerance notes (pmi/geometric_tolerance_notes) --------- */

    /* The free texts around a feature control frame, read as the values are:
     * each group in the layout of the newest record it carries (the oldest
     * generation keeps them as parts of one field). Each result is a library
     * copy; it is set to null first, and an empty text is never
     * returned (null instead). A note field whose read reports an error holds
     * no text, whatever string the kernel handed out. */

    /* The main note: the text after the last note marker of the first note
     * field, or the whole field when it has no marker. True with a null
     * result when the field is empty or nothing follows its last marker;
     * false with null when the field holds no string or its read reports an
     * error. */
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

    static bool GetAttPMIDisplayPoint(int entity, PK_VECTOR_s& point);
    static bool GetAttPMIDisplayPlaneNormal(int entity, PK_VECTOR_s& normal);
    static bool GetAttPMIPrimaryDirection(int entity, PK_VECTOR_s& direction);
    /* Stored ids (of the leaders' groups; KTWI_FindGroupById). Kernel's
     * list; an empty list gives count 0 and true. */
    static bool GetAttPMILeaderTags(int entity, int& count, int*& leaders);
    static bool GetAttLeaderHeadPoint(int entity, PK_VECTOR_s& point);
    static bool GetAttLeaderTailPoint(int entity, PK_VECTOR_s& point);
    /* Library copy; set to null first, null unless a non-empty text was
     * read. */
    static bool GetAttPMITextString(int entity, PsWideChar*& text);
    /* Library copy; as GetAttPMITextString. */
    static bool GetAttPMIFlagNoteTextString(int entity, PsWideChar*& text);
    static bool GetAttRoughnessObtentionType(int entity, int& type);
    static bool GetAttRoughnessApplicabilityType(int entity, int& type);
    static bool GetAttRoughnessFieldCount(int entity, int& count);
    /* Roughness text `index` (0 to 8). Library copy; set to null first.
     * The index is not compared with the stored count; another
     * index reads whatever field index + 4 is, which is no roughness text. */
    static bool GetAttRoughnessFieldAt(int entity, int index, PsWideChar*& text);
    static bool GetAttRoughnessScaleFactor(int entity, double& factor);

    /* ---- MI body, names and marks (mibody/mi_body) ------------------------- */

    /* Writes true when the entity's MI-body mark is read and is 1; otherwise
     * (no mark, a mark whose value cannot be read, any other value) the
     * caller's value stays. */
    static bool GetAttMIPointBody(int entity, bool& isMiBody);
    /* Stored ids (of the manufacturing entities; KTWI_FindGroupById resolves
     * those of groups). Kernel's list. */
    static bool GetAttManfEntity(int entity, int& count, int*& entities);
    static bool GetAttMfgType(int entity, int& type);
    /* Writes 0 when the attribute is present but its value cannot be read
     * (result false). */
    static bool GetAttGroupType(int entity, int& type);
    /* The entity's id: the first element of its KTWATTRIB_TAG list; false,
     * nothing written, for an empty list or a read that reports an error.
     * Annotations refer to one another by this id: it is what the outputs
     * marked "Stored id" hold. */
    static bool GetAttTag(int entity, int& tag);
    /* Kernel's string; set to null first; null on false (a string handed
     * out with an error is released by the library). */
    static bool GetAttName(int entity, char*& name);
    /* The entity's wide name: the kernel's system name first, else the
     * library's own (only the library's own when the environment variable
     * XRN_PARASOLID_NEW_SYS_ATTRIBS_ONLY is exactly "False"). Library copy;
     * null on false (also for an empty name, or a read that reports an
     * error). */
    static bool GetAttLabel(int entity, PsWideChar*& label);
    /* True when the entity carries the mark, whatever its value. */
    static bool IsAssemblyCutFeature(int entity);
    static bool IsAssemblyCutTool(int entity);
    /* The MI body among `count` bodies (bodies may be null when count is 0):
     * false with the last marked body when one carries the mark (a mark
     * counts only when it is read and is 1); otherwise
     * creates and marks a new body and returns true with it. When no body can
     * be created: false with miBody 0. Nothing is handed over to release.
     * The bodies and miBody are kernel tags. */
    static bool GetOrCreateMiBody(int*& bodies, int count, int& miBody);

    /* ---- User-defined properties (mibody/user_properties) ------------------ */

    /* Adds one property (name, value, value type) to the part's user-property
     * group named groupName, creating and naming the group when the part has
     * none of that name (exact, case-sensitive). A null or empty name or value
     * is not stored. True when the property was added; false for part 0, a
     * null group name, or when the kernel refuses the property or the new
     * group's type. Nothing is handed over to release; the strings stay the
     * caller's. The part is a kernel tag. AddUDAValues is the same function. */
    static bool AddUserProperty(int& part, PsWideChar* groupName, PsWideChar*& propertyName,
                                PsWideChar*& propertyValue, int valueType);
    static bool AddUDAValues(int& part, PsWideChar* groupName, PsWideChar*& propertyName,
                             PsWideChar*& propertyValue, int valueType);
};

#endif /* KTWI_EXPORTS_PS_MI_ATTRIBUTES_H */
