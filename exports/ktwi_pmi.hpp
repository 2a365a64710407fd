/*
 * Whole annotations as C++ values: one call reads a dimension, a geometric
 * tolerance, a datum, ... with nothing to release.
 *
 * A header-only C++17 layer over the exported Ps_MiAttributes accessors,
 * compiled in the application: nothing of it crosses the library's
 * interface, so it serves with either compiler's import library.
 *
 *   #include "pk_kernel.h"   // the kernel's PK_* declarations first (the
 *   #include "ktwi_pmi.hpp"  // kernel's own header, or the test kit's pk_kernel.h)
 *
 *   if (std::optional<ktwi::GeometricTolerance> tolerance =
 *           ktwi::ReadGeometricTolerance(group)) {
 *       for (const ktwi::ToleranceRow& row : tolerance->rows)
 *           use(row.tolMagnitude, row.zoneModifiers, row.datumReferenceFrame);
 *   }
 *
 * Contract
 * - One value type per family, holding every field the family's accessors
 *   read. A field the accessor did not find is an empty std::optional, never
 *   a default that looks like data; 16-bit strings are std::u16string, the
 *   kernel's 8-bit strings std::string (bytes as stored), lists std::vector.
 *   Stored ids (the KTWATTRIB_TAG id of another entity) are StoredId, kernel
 *   tags int: ktwi::Resolve turns a stored id of a group into its tag.
 * - ktwi::ReadX(entity) for each value type X: empty when none of the
 *   family's accessors finds anything on the entity. ktwi::ReadPart reads
 *   every family of every entity of a part.
 * - Every string and list an accessor hands out is released before the
 *   reader returns, also when an exception passes. The only exception is
 *   std::bad_alloc (the accessors' own, or of the values built here); kernel
 *   memory is balanced after every call.
 * - Each value is read exactly as the accessors read it (the same calls, in
 *   the same order); the accessors' contracts (ps_mi_attributes.h) say what
 *   each field holds.
 * - Call from one thread at a time, as the accessors.
 *
 * The tables below (ktwi::Fields<X>::Table()) name, for each field, the
 * accessor that fills it; docs/accessors.md is generated from them.
 */
#ifndef KTWI_EXPORTS_KTWI_PMI_HPP
#define KTWI_EXPORTS_KTWI_PMI_HPP

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "ktwi.h"
#include "ps_mi_attributes.h"

namespace ktwi {

// ---- Values shared by the families ------------------------------------------------

// A stored id: the KTWATTRIB_TAG id of another entity (GetAttTag), as the
// translator stored it. No kernel tag: ktwi::Resolve gives the group.
struct StoredId {
    int value = 0;

    friend bool operator==(StoredId a, StoredId b) { return a.value == b.value; }
    friend bool operator!=(StoredId a, StoredId b) { return a.value != b.value; }
};

// Three doubles: a point or a direction.
struct Vector {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    friend bool operator==(const Vector& a, const Vector& b) {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    }
    friend bool operator!=(const Vector& a, const Vector& b) { return !(a == b); }
};

// One zone modifier of a tolerance row or a modified datum.
template <typename Type>
struct ZoneModifier {
    Type type{};
    int magnitudeFlag = 0;
    double magnitude = 0.0;  // 0.0 where the flag is 0

    friend bool operator==(const ZoneModifier& a, const ZoneModifier& b) {
        return a.type == b.type && a.magnitudeFlag == b.magnitudeFlag && a.magnitude == b.magnitude;
    }
};

// The zone modifiers of a tolerance row and of a modified datum.
using RowZoneModifiers = std::vector<ZoneModifier<PMIZoneModifierType>>;
using DatumZoneModifiers = std::vector<ZoneModifier<PMIDatumModifierType>>;

// ---- One value type per family ------------------------------------------------------

struct HoleFeature {
    std::optional<int> calloutFeatType;
    std::optional<int> bottomLimitExtentType;
    std::optional<double> cbDepth;
    std::optional<double> cbDiaMaxTol;
    std::optional<double> cbDiaMinTol;
    std::optional<double> cbDiameter;
    std::optional<double> cdDepth;
    std::optional<double> cdDiaMaxTol;
    std::optional<double> cdDiaMinTol;
    std::optional<double> cdDiameter1;
    std::optional<double> cdDiameter2;
    std::optional<double> cdTaperAngle;
    std::optional<double> csDiaMaxTol;
    std::optional<double> csDiaMinTol;
    std::optional<double> csDiameter;
    std::optional<double> csTaperAngle;
    std::optional<double> depth;
    std::optional<double> diaMaxTol;
    std::optional<double> diaMinTol;
    std::optional<double> diameter;
    std::optional<Vector> direction;
    std::optional<double> exitCsAngMaxTol;
    std::optional<double> exitCsAngMinTol;
    std::optional<double> exitCsDiaMaxTol;
    std::optional<double> exitCsDiaMinTol;
    std::optional<double> exitCsDiameter;
    std::optional<double> exitCsTaperAngle;
    std::optional<bool> hasThread;
    std::optional<Vector> position;
    std::optional<double> taperAngle;
    std::optional<double> threadDepth;
    std::optional<double> threadDiameter;
    std::optional<bool> threadRightHanded;
    std::optional<double> threadMaxTol;
    std::optional<double> threadMinTol;
    std::optional<double> threadPitch;
    std::optional<std::u16string> threadType;
    std::optional<double> tipAngle;
    std::optional<StoredId> topFace;
};

struct ThreadFeature {
    std::optional<StoredId> bottomLimitFace;
    std::optional<int> bottomType;
    std::optional<double> depth;
    std::optional<double> diameter;
    std::optional<bool> direction;
    std::optional<StoredId> limitFace;
    std::optional<int> metricType;
    std::optional<double> pitch;
    std::optional<bool> polarity;
    std::optional<std::u16string> screwSize;
    std::optional<double> supportDiameter;
};

struct PatternFeature {
    std::optional<Vector> axisOfRotation;
    std::optional<Vector> centerOfRotation;
    std::optional<bool> instancesRotated;
    std::optional<std::string> deactivatedInstances;
    std::optional<Vector> anchorPoint;
    std::optional<StoredId> originalHole;
    std::optional<std::vector<Vector>> instanceAxes;
    std::optional<std::vector<Vector>> instancePositions;
    std::optional<std::vector<StoredId>> instanceGroups;
    std::optional<int> duplicationsInFirstDir;
    std::optional<int> duplicationsInSecondDir;
    std::optional<int> positionInFirstDir;
    std::optional<int> positionInSecondDir;
    std::optional<double> stepInFirstDir;
    std::optional<double> stepInSecondDir;
    std::optional<int> totalInstances;
    std::optional<Vector> firstDirection;
    std::optional<Vector> secondDirection;
    std::optional<std::string> visibleInstancesInSimplified;
    std::optional<bool> simplified;
};

// The nine texts around a dimension.
struct DimensionNotes {
    std::optional<std::u16string> upper;
    std::optional<std::u16string> lower;
    std::optional<std::u16string> before;
    std::optional<std::u16string> after;
    std::optional<std::u16string> prefix;
    std::optional<std::u16string> suffix;
    std::optional<std::u16string> below;
    std::optional<std::u16string> fakeDimAlphaNumericVal;
    std::optional<std::u16string> holeCalloutAlphaNumericVal;
};

struct Dimension {
    std::optional<StoredId> firstEntity;
    std::optional<StoredId> secondEntity;
    std::optional<int> type;
    std::optional<int> subType;
    std::optional<double> value;
    std::optional<double> upperLimit;
    std::optional<double> lowerLimit;
    std::optional<double> precision;
    std::optional<double> tolerancePrecision;
    std::optional<std::u16string> alphaNumTolUpper;
    std::optional<std::u16string> alphaNumTolLower;
    std::optional<std::u16string> note;  // every note text, U+25C6 between them
    std::optional<std::array<Vector, 2>> lineExtremities;
    DimensionNotes notes;
};

struct Datum {
    std::optional<std::u16string> label;
    std::optional<std::vector<StoredId>> targets;
};

struct DatumTarget {
    std::optional<int> type;
    std::optional<Vector> position1;
    std::optional<Vector> position2;
    std::optional<std::u16string> name;
    std::optional<std::u16string> note;
};

struct DatumReferenceFrame {
    std::optional<std::vector<StoredId>> references;
    std::optional<std::u16string> note;
};

// The modified datum at `index` of a datum reference's list.
struct ModifiedDatum {
    int index = 0;
    std::optional<StoredId> datum;
    std::optional<DatumZoneModifiers> zoneModifiers;
};

struct DatumReference {
    std::optional<int> modifiedDatumCount;
    std::optional<std::u16string> label;
    std::optional<std::vector<StoredId>> datums;
    std::optional<std::vector<PMIDatumModifierType>> modifiers;
    std::vector<ModifiedDatum> modifiedDatums;  // one per counted modified datum
};

// Row `row` of a feature control frame (0 primary, 1 composite).
struct ToleranceRow {
    int row = 0;
    std::optional<PMIDiameterModifierType> diameterModifier;
    std::optional<double> tolMagnitude;
    std::optional<double> refinementTol;
    std::optional<double> rateUnit1;
    std::optional<double> rateUnit2;
    std::optional<StoredId> datumReferenceFrame;
    std::optional<RowZoneModifiers> zoneModifiers;
};

// The free texts around a feature control frame.
struct ToleranceNotes {
    std::optional<std::u16string> note;
    std::optional<std::u16string> upper;
    std::optional<std::u16string> lower;
    std::optional<std::u16string> before;
    std::optional<std::u16string> after;
    std::optional<std::u16string> prefix;
    std::optional<std::u16string> suffix;
};

struct GeometricTolerance {
    std::optional<PMIToleranceType> toleranceType;
    std::optional<bool> allAround;
    std::optional<bool> composite;
    std::optional<int> rowCount;
    std::vector<ToleranceRow> rows;  // one per counted row
    // Row 0 and row 1 as the single-row accessors read them.
    std::optional<PMIDiameterModifierType> diameterModifier;
    std::optional<double> tolMagnitude;
    std::optional<double> refinementTol;
    std::optional<double> rateUnit1;
    std::optional<double> rateUnit2;
    std::optional<StoredId> datumReferenceFrame;
    std::optional<PMIDiameterModifierType> compositeDiameterModifier;
    std::optional<double> compositeTolMagnitude;
    std::optional<double> compositeRateUnit1;
    std::optional<double> compositeRateUnit2;
    std::optional<StoredId> compositeDatumReferenceFrame;
    std::optional<int> zoneModifierCount;
    // The type of each of row 0's zone modifiers (8 and 10 included).
    std::vector<PMIZoneModifierType> zoneModifierTypes;
    std::optional<double> projectedMagnitude;
    std::optional<double> profileShift;
    std::optional<PMIZoneModifierType> compositeZoneModifierType;
    ToleranceNotes notes;
};

struct Display {
    std::optional<Vector> point;
    std::optional<Vector> planeNormal;
    std::optional<Vector> primaryDirection;
    std::optional<std::vector<StoredId>> leaders;  // each leader's points: ReadDisplay of it
    std::optional<Vector> leaderHeadPoint;         // of a leader
    std::optional<Vector> leaderTailPoint;
};

struct Text {
    std::optional<std::u16string> text;
};

struct FlagNote {
    std::optional<std::u16string> text;
};

struct Roughness {
    std::optional<int> obtentionType;
    std::optional<int> applicabilityType;
    std::optional<int> fieldCount;
    std::array<std::optional<std::u16string>, 9> texts;
    std::optional<double> scaleFactor;
};

// Names, tags and marks of an entity.
struct MiNames {
    std::optional<bool> miBody;
    std::optional<std::vector<StoredId>> manufacturingEntities;
    std::optional<int> mfgType;
    std::optional<int> groupType;
    std::optional<StoredId> id;  // the entity's own id, which stored ids name
    std::optional<std::string> name;
    std::optional<std::u16string> label;
    bool assemblyCutFeature = false;
    bool assemblyCutTool = false;
};

// One user-defined property (AddUserProperty): what of it the kernel reads.
struct UserProperty {
    std::optional<std::u16string> name;
    std::optional<std::u16string> value;
    std::optional<int> type;
};

// A group of user-defined properties (group type 9).
struct UserProperties {
    std::optional<std::u16string> label;
    std::optional<std::vector<UserProperty>> properties;
};

// ---- The tables: each field and the accessor that fills it ---------------------------

// The rows of a value type's table, in the order the fields are read.
namespace rows {

// One output of `read(entity, out)` (of `read(entity, index, out)` for an
// indexed record: a tolerance row, a modified datum).
template <typename Value, typename Member, typename Out, bool kIndexed = false>
struct One {
    using Read = std::conditional_t<kIndexed, bool (*)(int, int, Out&), bool (*)(int, Out&)>;
    const char* accessor;
    const char* member;
    std::optional<Member> Value::*field;
    Read read;
    bool reference = false;      // a stored id of another entity (not the entity's own)
    const char* also = nullptr;  // a second exported name of the same function
};

// A count and a list: `read(entity, count, list)`.
template <typename Value, typename Member, typename Element>
struct List {
    const char* accessor;
    const char* member;
    std::optional<std::vector<Member>> Value::*field;
    bool (*read)(int, int&, Element*&);
    bool reference = false;
};

// A mark: `read(entity)` says whether the entity carries it.
template <typename Value>
struct Mark {
    const char* accessor;
    const char* member;
    bool Value::*field;
    bool (*read)(int);
};

// The two end points of a dimension line.
template <typename Value>
struct Pair {
    const char* accessor;
    const char* member;
    std::optional<std::array<Vector, 2>> Value::*field;
    bool (*read)(int, PK_VECTOR_s&, PK_VECTOR_s&);
};

// A record of its own table, read from the same entity.
template <typename Value, typename Nested>
struct Record {
    const char* member;
    Nested Value::*field;
};

// The zone modifiers of the indexed record: `read(entity, index, count,
// types, flags, magnitudes)`.
template <typename Value, typename Type>
struct ZoneModifiers {
    const char* accessor;
    const char* member;
    std::optional<std::vector<ZoneModifier<Type>>> Value::*field;
    bool (*read)(int, int, int&, Type*&, int*&, double*&);
};

// The index of an indexed record.
template <typename Value>
struct Index {
    const char* member;
    int Value::*field;
};

// Indexed records, one per index below the count the `count` member holds.
// A GeometricTolerance reads its rows so, a DatumReference its modified
// datums.
template <typename Value, typename Element>
struct Indexed {
    const char* member;
    std::vector<Element> Value::*field;
    std::optional<int> Value::*count;
};

// Texts at the indices 0 to N - 1: `read(entity, index, text)`.
template <typename Value, std::size_t N>
struct Texts {
    const char* accessor;
    const char* member;
    std::array<std::optional<std::u16string>, N> Value::*field;
    bool (*read)(int, int, PsWideChar*&);
};

// The type of each zone modifier of row 0: `read(entity, index, type)` for
// every index of the zone modifiers that ReadRows found on row 0.
template <typename Value>
struct ZoneModifierTypes {
    const char* accessor;
    const char* member;
    std::vector<PMIZoneModifierType> Value::*field;
    bool (*read)(int, int, int&);
};

// The properties of a user-property group, read from the kernel (no accessor
// reads them): every KTWATTRIB_NOTE_2 attribute, its fields 0 (name), 1
// (value) and 2 (type).
template <typename Value>
struct Properties {
    const char* member;
    std::optional<std::vector<UserProperty>> Value::*field;
};

}  // namespace rows

// The table of a value type: Fields<X>::Table() is a tuple of rows.
template <typename Value>
struct Fields;

namespace pmi_detail {

using A = Ps_MiAttributes;

template <typename Value, typename Member, typename Out>
constexpr rows::One<Value, Member, Out> One(const char* accessor, const char* member,
                                            std::optional<Member> Value::*field,
                                            bool (*read)(int, Out&), bool reference = false,
                                            const char* also = nullptr) {
    return {accessor, member, field, read, reference, also};
}

template <typename Value, typename Member, typename Out>
constexpr rows::One<Value, Member, Out, true> OneAt(const char* accessor, const char* member,
                                                    std::optional<Member> Value::*field,
                                                    bool (*read)(int, int, Out&),
                                                    bool reference = false) {
    return {accessor, member, field, read, reference, nullptr};
}

template <typename Value, typename Member, typename Element>
constexpr rows::List<Value, Member, Element> List(const char* accessor, const char* member,
                                                  std::optional<std::vector<Member>> Value::*field,
                                                  bool (*read)(int, int&, Element*&),
                                                  bool reference = false) {
    return {accessor, member, field, read, reference};
}

}  // namespace pmi_detail

// Rows name their accessor and member once; the macros spell both from one
// token each, so a row's name and its pointer cannot disagree.
#define KTWI_PMI_ONE(Value, member, accessor) \
    pmi_detail::One(#accessor, #member, &Value::member, &pmi_detail::A::accessor)
#define KTWI_PMI_REF(Value, member, accessor) \
    pmi_detail::One(#accessor, #member, &Value::member, &pmi_detail::A::accessor, true)
#define KTWI_PMI_ONE_AT(Value, member, accessor) \
    pmi_detail::OneAt(#accessor, #member, &Value::member, &pmi_detail::A::accessor)
#define KTWI_PMI_REF_AT(Value, member, accessor) \
    pmi_detail::OneAt(#accessor, #member, &Value::member, &pmi_detail::A::accessor, true)
#define KTWI_PMI_LIST(Value, member, accessor) \
    pmi_detail::List(#accessor, #member, &Value::member, &pmi_detail::A::accessor)
#define KTWI_PMI_REFS(Value, member, accessor) \
    pmi_detail::List(#accessor, #member, &Value::member, &pmi_detail::A::accessor, true)
#define KTWI_PMI_MARK(Value, member, accessor)                       \
    rows::Mark<Value> {                                              \
#accessor, #member, &Value::member, &pmi_detail::A::accessor \
    }
#define KTWI_PMI_RECORD(Value, member)             \
    rows::Record<Value, decltype(Value::member)> { \
#member, &Value::member                    \
    }

template <>
struct Fields<HoleFeature> {
    static constexpr const char* kName = "HoleFeature";
    static const auto& Table() {
        using V = HoleFeature;
        static const auto table =
            std::make_tuple(KTWI_PMI_ONE(V, calloutFeatType, GetAttCalloutFeatType),
                            KTWI_PMI_ONE(V, bottomLimitExtentType, GetAttHoleBottomLimitExtentType),
                            KTWI_PMI_ONE(V, cbDepth, GetAttHoleCBDepth),
                            KTWI_PMI_ONE(V, cbDiaMaxTol, GetAttHoleCBDiaMaxTol),
                            KTWI_PMI_ONE(V, cbDiaMinTol, GetAttHoleCBDiaMinTol),
                            KTWI_PMI_ONE(V, cbDiameter, GetAttHoleCBDiameter),
                            KTWI_PMI_ONE(V, cdDepth, GetAttHoleCDDepth),
                            KTWI_PMI_ONE(V, cdDiaMaxTol, GetAttHoleCDDiaMaxTol),
                            KTWI_PMI_ONE(V, cdDiaMinTol, GetAttHoleCDDiaMinTol),
                            KTWI_PMI_ONE(V, cdDiameter1, GetAttHoleCDDiameter1),
                            KTWI_PMI_ONE(V, cdDiameter2, GetAttHoleCDDiameter2),
                            KTWI_PMI_ONE(V, cdTaperAngle, GetAttHoleCDTaperAngle),
                            KTWI_PMI_ONE(V, csDiaMaxTol, GetAttHoleCSDiaMaxTol),
                            KTWI_PMI_ONE(V, csDiaMinTol, GetAttHoleCSDiaMinTol),
                            KTWI_PMI_ONE(V, csDiameter, GetAttHoleCSDiameter),
                            KTWI_PMI_ONE(V, csTaperAngle, GetAttHoleCSTaperAngle),
                            KTWI_PMI_ONE(V, depth, GetAttHoleDepth),
                            KTWI_PMI_ONE(V, diaMaxTol, GetAttHoleDiaMaxTol),
                            KTWI_PMI_ONE(V, diaMinTol, GetAttHoleDiaMinTol),
                            KTWI_PMI_ONE(V, diameter, GetAttHoleDiameter),
                            KTWI_PMI_ONE(V, direction, GetAttHoleDirection),
                            KTWI_PMI_ONE(V, exitCsAngMaxTol, GetAttHoleExitCSAngMaxTol),
                            KTWI_PMI_ONE(V, exitCsAngMinTol, GetAttHoleExitCSAngMinTol),
                            KTWI_PMI_ONE(V, exitCsDiaMaxTol, GetAttHoleExitCSDiaMaxTol),
                            KTWI_PMI_ONE(V, exitCsDiaMinTol, GetAttHoleExitCSDiaMinTol),
                            KTWI_PMI_ONE(V, exitCsDiameter, GetAttHoleExitCSDiameter),
                            KTWI_PMI_ONE(V, exitCsTaperAngle, GetAttHoleExitCSTaperAngle),
                            KTWI_PMI_ONE(V, hasThread, GetAttHoleHasThread),
                            KTWI_PMI_ONE(V, position, GetAttHolePosition),
                            KTWI_PMI_ONE(V, taperAngle, GetAttHoleTaperAngle),
                            KTWI_PMI_ONE(V, threadDepth, GetAttHoleThreadDepth),
                            KTWI_PMI_ONE(V, threadDiameter, GetAttHoleThreadDiameter),
                            KTWI_PMI_ONE(V, threadRightHanded, GetAttHoleThreadDirection),
                            KTWI_PMI_ONE(V, threadMaxTol, GetAttHoleThreadMaxTol),
                            KTWI_PMI_ONE(V, threadMinTol, GetAttHoleThreadMinTol),
                            KTWI_PMI_ONE(V, threadPitch, GetAttHoleThreadPitch),
                            KTWI_PMI_ONE(V, threadType, GetAttHoleThreadType),
                            KTWI_PMI_ONE(V, tipAngle, GetAttHoleTipAngle),
                            KTWI_PMI_REF(V, topFace, GetAttHoleTopFace));
        return table;
    }
};

template <>
struct Fields<ThreadFeature> {
    static constexpr const char* kName = "ThreadFeature";
    static const auto& Table() {
        using V = ThreadFeature;
        static const auto table =
            std::make_tuple(KTWI_PMI_REF(V, bottomLimitFace, GetAttThreadBottomLimitFaceTag),
                            KTWI_PMI_ONE(V, bottomType, GetAttThreadBottomType),
                            KTWI_PMI_ONE(V, depth, GetAttThreadDepth),
                            KTWI_PMI_ONE(V, diameter, GetAttThreadDiameter),
                            KTWI_PMI_ONE(V, direction, GetAttThreadDirection),
                            KTWI_PMI_REF(V, limitFace, GetAttThreadLimitFaceTag),
                            KTWI_PMI_ONE(V, metricType, GetAttThreadMetricType),
                            KTWI_PMI_ONE(V, pitch, GetAttThreadPitch),
                            KTWI_PMI_ONE(V, polarity, GetAttThreadPolarity),
                            KTWI_PMI_ONE(V, screwSize, GetAttThreadScrewSize),
                            KTWI_PMI_ONE(V, supportDiameter, GetAttThreadSupportDiameter));
        return table;
    }
};

template <>
struct Fields<PatternFeature> {
    static constexpr const char* kName = "PatternFeature";
    static const auto& Table() {
        using V = PatternFeature;
        using pmi_detail::A;
        static const auto table = std::make_tuple(
            KTWI_PMI_ONE(V, axisOfRotation, GetAttCircularPatternAxisOfRotation),
            KTWI_PMI_ONE(V, centerOfRotation, GetAttCircularPatternCenterOfRotation),
            KTWI_PMI_ONE(V, instancesRotated, GetAttCircularPatternInstRot),
            KTWI_PMI_ONE(V, deactivatedInstances, GetAttDeactivatedPatternInstances),
            KTWI_PMI_ONE(V, anchorPoint, GetAttPatternAnchorPoint),
            KTWI_PMI_REF(V, originalHole, GetAttPatternFeatureOriginalHole),
            KTWI_PMI_LIST(V, instanceAxes, GetAttPatternInstanceAxes),
            KTWI_PMI_LIST(V, instancePositions, GetAttPatternInstancePositions),
            KTWI_PMI_REFS(V, instanceGroups, GetAttPatternInstancesGroups),
            KTWI_PMI_ONE(V, duplicationsInFirstDir, GetAttPatternNumberOfDuplicationsInFirstDir),
            KTWI_PMI_ONE(V, duplicationsInSecondDir, GetAttPatternNumberOfDuplicationsInSecondDir),
            pmi_detail::One("GetAttPatternOriginalPosInFirstDir", "positionInFirstDir",
                            &V::positionInFirstDir, &A::GetAttPatternOriginalPosInFirstDir, false,
                            "GetAttPatternPosInFirstDir"),
            pmi_detail::One("GetAttPatternOriginalPosInSecondDir", "positionInSecondDir",
                            &V::positionInSecondDir, &A::GetAttPatternOriginalPosInSecondDir, false,
                            "GetAttPatternPosInSecondDir"),
            KTWI_PMI_ONE(V, stepInFirstDir, GetAttPatternStepInFirstDir),
            KTWI_PMI_ONE(V, stepInSecondDir, GetAttPatternStepInSecondDir),
            KTWI_PMI_ONE(V, totalInstances, GetAttPatternTotalNumberOfInstances),
            KTWI_PMI_ONE(V, firstDirection, GetAttRectangularPatternFirstDir),
            KTWI_PMI_ONE(V, secondDirection, GetAttRectangularPatternSecondDir),
            KTWI_PMI_ONE(V, visibleInstancesInSimplified,
                         GetAttVisibleInstancesInSimplifiedPattern),
            KTWI_PMI_ONE(V, simplified, IsAttPatternSimplifiedFlag));
        return table;
    }
};

template <>
struct Fields<DimensionNotes> {
    static constexpr const char* kName = "DimensionNotes";
    static const auto& Table() {
        using V = DimensionNotes;
        static const auto table = std::make_tuple(
            KTWI_PMI_ONE(V, upper, GetAttDimensionUpperNote),
            KTWI_PMI_ONE(V, lower, GetAttDimensionLowerNote),
            KTWI_PMI_ONE(V, before, GetAttDimensionBeforeNote),
            KTWI_PMI_ONE(V, after, GetAttDimensionAfterNote),
            KTWI_PMI_ONE(V, prefix, GetAttDimensionPrefixNote),
            KTWI_PMI_ONE(V, suffix, GetAttDimensionSuffixNote),
            KTWI_PMI_ONE(V, below, GetAttDimensionBelowNote),
            KTWI_PMI_ONE(V, fakeDimAlphaNumericVal, GetAttDimensionFakeDimAlphaNumericVal),
            KTWI_PMI_ONE(V, holeCalloutAlphaNumericVal, GetAttDimensionHoleCalloutAlphaNumericVal));
        return table;
    }
};

template <>
struct Fields<Dimension> {
    static constexpr const char* kName = "Dimension";
    static const auto& Table() {
        using V = Dimension;
        static const auto table = std::make_tuple(
            KTWI_PMI_REF(V, firstEntity, GetAttPMIDimensionFirstEntityTag),
            KTWI_PMI_REF(V, secondEntity, GetAttPMIDimensionSecondEntityTag),
            KTWI_PMI_ONE(V, type, GetAttPMIDimensionDimensionType),
            KTWI_PMI_ONE(V, subType, GetAttPMIDimensionSubDimensionType),
            KTWI_PMI_ONE(V, value, GetAttPMIDimensionDimensionValue),
            KTWI_PMI_ONE(V, upperLimit, GetAttPMIDimensionDimTolUpperLimit),
            KTWI_PMI_ONE(V, lowerLimit, GetAttPMIDimensionDimTolLowerLimit),
            KTWI_PMI_ONE(V, precision, GetAttPMIDimensionPrecision),
            KTWI_PMI_ONE(V, tolerancePrecision, GetAttPMIDimensionTolerancePrecision),
            KTWI_PMI_ONE(V, alphaNumTolUpper, GetAttPMIDimensionAlphaNumTolUpperVal),
            KTWI_PMI_ONE(V, alphaNumTolLower, GetAttPMIDimensionAlphaNumTolLowerVal),
            KTWI_PMI_ONE(V, note, GetAttPMIDimensionNote),
            rows::Pair<V>{"GetAttDimensionLineExtremities", "lineExtremities", &V::lineExtremities,
                          &pmi_detail::A::GetAttDimensionLineExtremities},
            KTWI_PMI_RECORD(V, notes));
        return table;
    }
};

template <>
struct Fields<Datum> {
    static constexpr const char* kName = "Datum";
    static const auto& Table() {
        using V = Datum;
        static const auto table = std::make_tuple(KTWI_PMI_ONE(V, label, GetAttDatumLabel),
                                                  KTWI_PMI_REFS(V, targets, GetAttDatumTargets));
        return table;
    }
};

template <>
struct Fields<DatumTarget> {
    static constexpr const char* kName = "DatumTarget";
    static const auto& Table() {
        using V = DatumTarget;
        static const auto table =
            std::make_tuple(KTWI_PMI_ONE(V, type, GetAttDatumTargetType),
                            KTWI_PMI_ONE(V, position1, GetDatumTargetPostion1),
                            KTWI_PMI_ONE(V, position2, GetDatumTargetPostion2),
                            KTWI_PMI_ONE(V, name, GetAttDatumTargetName),
                            KTWI_PMI_ONE(V, note, GetAttDatumTargetNote));
        return table;
    }
};

template <>
struct Fields<DatumReferenceFrame> {
    static constexpr const char* kName = "DatumReferenceFrame";
    static const auto& Table() {
        using V = DatumReferenceFrame;
        static const auto table =
            std::make_tuple(KTWI_PMI_REFS(V, references, GetAttDatumRefFrameDatumReferenceTags),
                            KTWI_PMI_ONE(V, note, GetAttDatumRefFrameNote));
        return table;
    }
};

template <>
struct Fields<ModifiedDatum> {
    static constexpr const char* kName = "ModifiedDatum";
    static const auto& Table() {
        using V = ModifiedDatum;
        static const auto table = std::make_tuple(
            rows::Index<V>{"index", &V::index},
            KTWI_PMI_REF_AT(V, datum, GetAttDatumRefModifiedDatumTag),
            rows::ZoneModifiers<V, PMIDatumModifierType>{
                "GetAttDatumRefModifiedDatumZoneModifiers", "zoneModifiers", &V::zoneModifiers,
                &pmi_detail::A::GetAttDatumRefModifiedDatumZoneModifiers});
        return table;
    }
};

template <>
struct Fields<DatumReference> {
    static constexpr const char* kName = "DatumReference";
    static const auto& Table() {
        using V = DatumReference;
        static const auto table =
            std::make_tuple(KTWI_PMI_ONE(V, modifiedDatumCount, GetAttDatumRefModifiedDatumCount),
                            KTWI_PMI_ONE(V, label, GetAttDatumRefLabel),
                            KTWI_PMI_REFS(V, datums, GetAttDatumRefDatumAnnotTags),
                            KTWI_PMI_LIST(V, modifiers, GetAttDatumRefDatumModifiers),
                            rows::Indexed<V, ModifiedDatum>{"modifiedDatums", &V::modifiedDatums,
                                                            &V::modifiedDatumCount});
        return table;
    }
};

template <>
struct Fields<ToleranceRow> {
    static constexpr const char* kName = "ToleranceRow";
    static const auto& Table() {
        using V = ToleranceRow;
        static const auto table = std::make_tuple(
            rows::Index<V>{"row", &V::row},
            KTWI_PMI_ONE_AT(V, diameterModifier, GetAttGeomTolRowDiameterModifierType),
            KTWI_PMI_ONE_AT(V, tolMagnitude, GetAttGeomTolRowTolMagnitude),
            KTWI_PMI_ONE_AT(V, refinementTol, GetAttGeomTolRowRefinementTol),
            KTWI_PMI_ONE_AT(V, rateUnit1, GetAttGeomTolRowRateUnit1),
            KTWI_PMI_ONE_AT(V, rateUnit2, GetAttGeomTolRowRateUnit2),
            KTWI_PMI_REF_AT(V, datumReferenceFrame, GetAttGeomTolRowDatumReferenceFrame),
            rows::ZoneModifiers<V, PMIZoneModifierType>{
                "GetAttGeomTolRowZoneModifiers", "zoneModifiers", &V::zoneModifiers,
                &pmi_detail::A::GetAttGeomTolRowZoneModifiers});
        return table;
    }
};

template <>
struct Fields<ToleranceNotes> {
    static constexpr const char* kName = "ToleranceNotes";
    static const auto& Table() {
        using V = ToleranceNotes;
        static const auto table = std::make_tuple(KTWI_PMI_ONE(V, note, GetAttGeomTolNote),
                                                  KTWI_PMI_ONE(V, upper, GetAttGeomTolUpperNote),
                                                  KTWI_PMI_ONE(V, lower, GetAttGeomTolLowerNote),
                                                  KTWI_PMI_ONE(V, before, GetAttGeomTolBeforeNote),
                                                  KTWI_PMI_ONE(V, after, GetAttGeomTolAfterNote),
                                                  KTWI_PMI_ONE(V, prefix, GetAttGeomTolPrefixNote),
                                                  KTWI_PMI_ONE(V, suffix, GetAttGeomTolSuffixNote));
        return table;
    }
};

template <>
struct Fields<GeometricTolerance> {
    static constexpr const char* kName = "GeometricTolerance";
    static const auto& Table() {
        using V = GeometricTolerance;
        static const auto table = std::make_tuple(
            KTWI_PMI_ONE(V, toleranceType, GetAttGeomTolTolType),
            KTWI_PMI_ONE(V, allAround, IsAttGeomTolAllAround),
            KTWI_PMI_ONE(V, composite, IsAttGeomTolComposite),
            KTWI_PMI_ONE(V, rowCount, GetAttGeomTolRowCount),
            rows::Indexed<V, ToleranceRow>{"rows", &V::rows, &V::rowCount},
            KTWI_PMI_ONE(V, diameterModifier, GetAttGeomTolModDiaType),
            KTWI_PMI_ONE(V, tolMagnitude, GetAttGeomTolTolMagnitude),
            KTWI_PMI_ONE(V, refinementTol, GetAttGeomTolRefinementTol),
            KTWI_PMI_ONE(V, rateUnit1, GetAttGeomTolRateUnit1),
            KTWI_PMI_ONE(V, rateUnit2, GetAttGeomTolRateUnit2),
            KTWI_PMI_REF(V, datumReferenceFrame, GetAttGeomTolDatumReferenceFrame),
            KTWI_PMI_ONE(V, compositeDiameterModifier, GetAttGeomTolCompositeDiaType),
            KTWI_PMI_ONE(V, compositeTolMagnitude, GetAttGeomTolCompositeTolMagnitude),
            KTWI_PMI_ONE(V, compositeRateUnit1, GetAttGeomTolCompositeTolRateUnit1),
            KTWI_PMI_ONE(V, compositeRateUnit2, GetAttGeomTolCompositeTolRateUnit2),
            KTWI_PMI_REF(V, compositeDatumReferenceFrame,
                         GetAttGeomTolCompositeDatumReferenceFrame),
            KTWI_PMI_ONE(V, zoneModifierCount, GetAttGeomTolZoneModifierCount),
            rows::ZoneModifierTypes<V>{"GetAttGeomTolZoneModifierType", "zoneModifierTypes",
                                       &V::zoneModifierTypes,
                                       &pmi_detail::A::GetAttGeomTolZoneModifierType},
            KTWI_PMI_ONE(V, projectedMagnitude, GetAttGeomTolProjectedMagnitude),
            KTWI_PMI_ONE(V, profileShift, GetAttGeomTolProfileShift),
            KTWI_PMI_ONE(V, compositeZoneModifierType, GetAttGeomTolCompositeZoneModifierType),
            KTWI_PMI_RECORD(V, notes));
        return table;
    }
};

template <>
struct Fields<Display> {
    static constexpr const char* kName = "Display";
    static const auto& Table() {
        using V = Display;
        static const auto table =
            std::make_tuple(KTWI_PMI_ONE(V, point, GetAttPMIDisplayPoint),
                            KTWI_PMI_ONE(V, planeNormal, GetAttPMIDisplayPlaneNormal),
                            KTWI_PMI_ONE(V, primaryDirection, GetAttPMIPrimaryDirection),
                            KTWI_PMI_REFS(V, leaders, GetAttPMILeaderTags),
                            KTWI_PMI_ONE(V, leaderHeadPoint, GetAttLeaderHeadPoint),
                            KTWI_PMI_ONE(V, leaderTailPoint, GetAttLeaderTailPoint));
        return table;
    }
};

template <>
struct Fields<Text> {
    static constexpr const char* kName = "Text";
    static const auto& Table() {
        static const auto table = std::make_tuple(KTWI_PMI_ONE(Text, text, GetAttPMITextString));
        return table;
    }
};

template <>
struct Fields<FlagNote> {
    static constexpr const char* kName = "FlagNote";
    static const auto& Table() {
        static const auto table =
            std::make_tuple(KTWI_PMI_ONE(FlagNote, text, GetAttPMIFlagNoteTextString));
        return table;
    }
};

template <>
struct Fields<Roughness> {
    static constexpr const char* kName = "Roughness";
    static const auto& Table() {
        using V = Roughness;
        static const auto table =
            std::make_tuple(KTWI_PMI_ONE(V, obtentionType, GetAttRoughnessObtentionType),
                            KTWI_PMI_ONE(V, applicabilityType, GetAttRoughnessApplicabilityType),
                            KTWI_PMI_ONE(V, fieldCount, GetAttRoughnessFieldCount),
                            rows::Texts<V, 9>{"GetAttRoughnessFieldAt", "texts", &V::texts,
                                              &pmi_detail::A::GetAttRoughnessFieldAt},
                            KTWI_PMI_ONE(V, scaleFactor, GetAttRoughnessScaleFactor));
        return table;
    }
};

template <>
struct Fields<MiNames> {
    static constexpr const char* kName = "MiNames";
    static const auto& Table() {
        using V = MiNames;
        static const auto table = std::make_tuple(
            KTWI_PMI_ONE(V, miBody, GetAttMIPointBody),
            KTWI_PMI_REFS(V, manufacturingEntities, GetAttManfEntity),
            KTWI_PMI_ONE(V, mfgType, GetAttMfgType), KTWI_PMI_ONE(V, groupType, GetAttGroupType),
            KTWI_PMI_ONE(V, id, GetAttTag), KTWI_PMI_ONE(V, name, GetAttName),
            KTWI_PMI_ONE(V, label, GetAttLabel),
            KTWI_PMI_MARK(V, assemblyCutFeature, IsAssemblyCutFeature),
            KTWI_PMI_MARK(V, assemblyCutTool, IsAssemblyCutTool));
        return table;
    }
};

template <>
struct Fields<UserProperties> {
    static constexpr const char* kName = "UserProperties";
    static const auto& Table() {
        using V = UserProperties;
        static const auto table = std::make_tuple(
            KTWI_PMI_ONE(V, label, GetAttLabel), rows::Properties<V>{"properties", &V::properties});
        return table;
    }
};

#undef KTWI_PMI_ONE
#undef KTWI_PMI_REF
#undef KTWI_PMI_ONE_AT
#undef KTWI_PMI_REF_AT
#undef KTWI_PMI_LIST
#undef KTWI_PMI_REFS
#undef KTWI_PMI_MARK
#undef KTWI_PMI_RECORD

// ---- The one mechanism that reads every table ----------------------------------------

namespace pmi_detail {

// Presets that tell "written" from "left alone": an accessor may answer
// true without writing (a row or an index that does not exist).
constexpr int kUnwrittenInt = INT_MIN;
constexpr std::uint64_t kUnwrittenBits = 0x7ff8dead0000beefull;

inline double UnwrittenReal() {
    double v;
    std::memcpy(&v, &kUnwrittenBits, sizeof v);
    return v;
}

inline bool IsUnwrittenReal(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits == kUnwrittenBits;
}

template <typename Out>
Out Unwritten() {
    if constexpr (std::is_same_v<Out, double>) {
        return UnwrittenReal();
    } else if constexpr (std::is_same_v<Out, PK_VECTOR_s>) {
        return PK_VECTOR_s{UnwrittenReal(), 0.0, 0.0};
    } else if constexpr (std::is_same_v<Out, bool>) {
        return false;  // a flag is taken whenever the accessor answers true
    } else {
        return static_cast<Out>(kUnwrittenInt);
    }
}

template <typename Out>
bool Written(const Out& v) {
    if constexpr (std::is_same_v<Out, double>) {
        return !IsUnwrittenReal(v);
    } else if constexpr (std::is_same_v<Out, PK_VECTOR_s>) {
        return !IsUnwrittenReal(v.x);
    } else if constexpr (std::is_same_v<Out, bool>) {
        return true;
    } else {
        return static_cast<int>(v) != kUnwrittenInt;
    }
}

template <typename Member, typename Out>
Member Convert(const Out& v) {
    if constexpr (std::is_same_v<Member, Vector>) {
        return Vector{v.x, v.y, v.z};
    } else if constexpr (std::is_same_v<Member, StoredId>) {
        return StoredId{static_cast<int>(v)};
    } else {
        return static_cast<Member>(v);
    }
}

// What an accessor handed out, released when it goes out of scope (also when
// an exception passes), whichever side allocated it.
template <typename T>
struct Handed {
    T* pointer = nullptr;

    Handed() = default;
    Handed(const Handed&) = delete;
    Handed& operator=(const Handed&) = delete;
    ~Handed() { Ps_MiAttributes::ReleaseMemoryOf(pointer); }
};

// A kernel list this layer asks for itself, released with PK_MEMORY_free.
template <typename T>
struct KernelList {
    int count = 0;
    T* data = nullptr;

    KernelList() = default;
    KernelList(const KernelList&) = delete;
    KernelList& operator=(const KernelList&) = delete;
    ~KernelList() {
        if (data != nullptr) {
            PK_MEMORY_free(data);
        }
    }
    int Size() const { return data != nullptr && count > 0 ? count : 0; }
};

// A zero-terminated string handed out as a standard string: 8-bit text as
// it is, 16-bit text of any 16-bit unit type as std::u16string.
template <typename Char>
std::basic_string<std::conditional_t<std::is_same_v<Char, char>, char, char16_t>> TextOf(
    const Char* text) {
    using Unit = std::conditional_t<std::is_same_v<Char, char>, char, char16_t>;
    std::size_t length = 0;
    while (text[length] != 0) {
        ++length;
    }
    if constexpr (std::is_same_v<Char, Unit>) {
        return std::basic_string<Unit>(text, length);
    } else {
        std::basic_string<Unit> out(length, Unit());
        for (std::size_t i = 0; i < length; ++i) {
            out[i] = static_cast<Unit>(text[i]);
        }
        return out;
    }
}

// Calls `f(row)` for every row of a table, in order.
template <typename Table, typename F>
void ForEachRow(const Table& table, F&& f) {
    std::apply([&f](const auto&... row) { (f(row), ...); }, table);
}

// What a read keeps between the rows of one value: the number of row 0's
// zone modifiers, which the zone-modifier types are listed by.
struct ReadState {
    int primaryZoneModifiers = 0;
};

template <typename Value>
void ReadValue(int entity, int index, Value& value, ReadState& state);

template <typename Value, typename Member, typename Out, bool kIndexed>
void ReadRow(const rows::One<Value, Member, Out, kIndexed>& row, int entity, int index,
             Value& value, ReadState&) {
    auto call = [&](Out& out) {
        if constexpr (kIndexed) {
            return row.read(entity, index, out);
        } else {
            return row.read(entity, out);
        }
    };
    if constexpr (std::is_pointer_v<Out>) {
        Handed<std::remove_pointer_t<Out>> text;
        if (call(text.pointer) && text.pointer != nullptr) {
            value.*row.field = TextOf(text.pointer);
        }
    } else {
        Out out = Unwritten<Out>();
        if (call(out) && Written(out)) {
            value.*row.field = Convert<Member>(out);
        }
    }
}

template <typename Value, typename Member, typename Element>
void ReadRow(const rows::List<Value, Member, Element>& row, int entity, int, Value& value,
             ReadState&) {
    int count = kUnwrittenInt;
    Handed<Element> list;
    if (!row.read(entity, count, list.pointer) || count == kUnwrittenInt) {
        return;
    }
    std::vector<Member> items;
    if (list.pointer != nullptr && count > 0) {
        items.reserve(static_cast<std::size_t>(count));
    }
    for (int i = 0; list.pointer != nullptr && i < count; ++i) {
        items.push_back(Convert<Member>(list.pointer[i]));
    }
    value.*row.field = std::move(items);
}

template <typename Value>
void ReadRow(const rows::Mark<Value>& row, int entity, int, Value& value, ReadState&) {
    value.*row.field = row.read(entity);
}

template <typename Value>
void ReadRow(const rows::Pair<Value>& row, int entity, int, Value& value, ReadState&) {
    PK_VECTOR_s first = Unwritten<PK_VECTOR_s>();
    PK_VECTOR_s second = Unwritten<PK_VECTOR_s>();
    if (row.read(entity, first, second)) {
        value.*row.field = std::array<Vector, 2>{Convert<Vector>(first), Convert<Vector>(second)};
    }
}

template <typename Value, typename Nested>
void ReadRow(const rows::Record<Value, Nested>& row, int entity, int index, Value& value,
             ReadState& state) {
    ReadValue(entity, index, value.*row.field, state);
}

template <typename Value, typename Type>
void ReadRow(const rows::ZoneModifiers<Value, Type>& row, int entity, int index, Value& value,
             ReadState& state) {
    int count = 0;
    Handed<Type> types;
    Handed<int> flags;
    Handed<double> magnitudes;
    const bool read =
        row.read(entity, index, count, types.pointer, flags.pointer, magnitudes.pointer);
    if (std::is_same_v<Type, PMIZoneModifierType> && index == 0) {
        state.primaryZoneModifiers = read ? count : 0;
    }
    if (!read) {
        return;
    }
    std::vector<ZoneModifier<Type>> list;
    list.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
    for (int i = 0; i < count; ++i) {
        ZoneModifier<Type> z;
        z.type = types.pointer != nullptr ? types.pointer[i] : Type{};
        z.magnitudeFlag = flags.pointer != nullptr ? flags.pointer[i] : 0;
        z.magnitude = magnitudes.pointer != nullptr ? magnitudes.pointer[i] : 0.0;
        list.push_back(z);
    }
    value.*row.field = std::move(list);
}

template <typename Value>
void ReadRow(const rows::Index<Value>& row, int, int index, Value& value, ReadState&) {
    value.*row.field = index;
}

// The indexed records below the count. A frame's row 0 is read also without
// a count, for the number of its zone modifiers (and so that every accessor
// of the family runs), but kept only when counted.
template <typename Value, typename Element>
void ReadRow(const rows::Indexed<Value, Element>& row, int entity, int, Value& value,
             ReadState& state) {
    const int count = (value.*row.count).value_or(0);
    constexpr bool kRows = std::is_same_v<Element, ToleranceRow>;
    for (int i = 0; i < count || (kRows && i == 0); ++i) {
        Element element;
        ReadValue(entity, i, element, state);
        if (i < count) {
            (value.*row.field).push_back(std::move(element));
        }
    }
}

template <typename Value, std::size_t N>
void ReadRow(const rows::Texts<Value, N>& row, int entity, int, Value& value, ReadState&) {
    for (std::size_t i = 0; i < N; ++i) {
        Handed<PsWideChar> text;
        if (row.read(entity, static_cast<int>(i), text.pointer) && text.pointer != nullptr) {
            (value.*row.field)[i] = TextOf(text.pointer);
        }
    }
}

// As many types as row 0 has zone modifiers; index 0 is asked also when it
// has none.
template <typename Value>
void ReadRow(const rows::ZoneModifierTypes<Value>& row, int entity, int, Value& value,
             ReadState& state) {
    const int listed = state.primaryZoneModifiers;
    for (int i = 0; i < listed || i == 0; ++i) {
        int type = kUnwrittenInt;
        if (row.read(entity, i, type) && type != kUnwrittenInt && i < listed) {
            (value.*row.field).push_back(static_cast<PMIZoneModifierType>(type));
        }
    }
}

// The kernel's 16-bit string of a field, or none.
inline std::optional<std::u16string> KernelText(PK_ATTRIB_t attrib, int field) {
    struct KernelString {
        PK_UCHAR_t* text = nullptr;
        ~KernelString() {
            if (text != nullptr) {
                PK_MEMORY_free(text);
            }
        }
    } kernel;
    if (PK_ATTRIB_ask_ustring(attrib, field, &kernel.text) != 0 || kernel.text == nullptr) {
        return std::nullopt;
    }
    return TextOf(kernel.text);
}

template <typename Value>
void ReadRow(const rows::Properties<Value>& row, int entity, int, Value& value, ReadState&) {
    PK_ATTDEF_t note = 0;
    if (PK_ATTDEF_find("KTWATTRIB_NOTE_2", &note) != 0 || note == 0) {
        return;
    }
    KernelList<PK_ATTRIB_t> attribs;
    std::vector<UserProperty> properties;
    if (PK_ENTITY_ask_attribs(entity, note, &attribs.count, &attribs.data) == 0) {
        for (int i = 0; i < attribs.Size(); ++i) {
            UserProperty property;
            property.name = KernelText(attribs.data[i], 0);
            property.value = KernelText(attribs.data[i], 1);
            int type = 0;
            if (PK_ATTRIB_ask_nth_int(attribs.data[i], 2, 0, &type) == 0) {
                property.type = type;
            }
            properties.push_back(std::move(property));
        }
    }
    value.*row.field = std::move(properties);
}

template <typename Value>
void ReadValue(int entity, int index, Value& value, ReadState& state) {
    ForEachRow(Fields<Value>::Table(),
               [&](const auto& row) { ReadRow(row, entity, index, value, state); });
}

// ---- Whether a value holds anything ---------------------------------------------------

template <typename Value>
bool IsEmpty(const Value& value);

template <typename T>
bool HoldsNothing(const std::optional<T>& member) {
    return !member.has_value();
}
inline bool HoldsNothing(bool mark) {
    return !mark;
}
inline bool HoldsNothing(int) {
    return true;  // an index says nothing by itself
}
template <typename T>
bool HoldsNothing(const std::vector<T>& list) {
    return list.empty();
}
template <typename T, std::size_t N>
bool HoldsNothing(const std::array<std::optional<T>, N>& texts) {
    for (const std::optional<T>& text : texts) {
        if (text.has_value()) {
            return false;
        }
    }
    return true;
}
template <typename T, typename = decltype(Fields<T>::Table())>
bool HoldsNothing(const T& record) {
    return IsEmpty(record);
}

template <typename Value>
bool IsEmpty(const Value& value) {
    bool empty = true;
    ForEachRow(Fields<Value>::Table(),
               [&](const auto& row) { empty = empty && HoldsNothing(value.*row.field); });
    return empty;
}

// Reads the family's value on the entity into `value` (empty as
// constructed); false when there is none.
template <typename Value>
bool ReadInto(int entity, Value& value) {
    ReadState state;
    ReadValue(entity, 0, value, state);
    return !IsEmpty(value);
}

// Only a group of user-property type (9, GetAttGroupType) has user
// properties; any other entity has none.
constexpr int kUserPropertyGroupType = 9;

template <>
inline bool ReadInto<UserProperties>(int group, UserProperties& value) {
    int type = 0;
    if (!Ps_MiAttributes::GetAttGroupType(group, type) || type != kUserPropertyGroupType) {
        return false;
    }
    ReadState state;
    ReadValue(group, 0, value, state);
    return !IsEmpty(value);
}

template <typename Value>
std::optional<Value> ReadFamily(int entity) {
    std::optional<Value> value(std::in_place);
    if (!ReadInto(entity, *value)) {
        value.reset();
    }
    return value;
}

}  // namespace pmi_detail

// ---- Readers ------------------------------------------------------------------------

// The family's value on the entity (a kernel tag), empty when the family's
// accessors find nothing there.
inline std::optional<HoleFeature> ReadHoleFeature(int entity) {
    return pmi_detail::ReadFamily<HoleFeature>(entity);
}
inline std::optional<ThreadFeature> ReadThreadFeature(int entity) {
    return pmi_detail::ReadFamily<ThreadFeature>(entity);
}
inline std::optional<PatternFeature> ReadPatternFeature(int entity) {
    return pmi_detail::ReadFamily<PatternFeature>(entity);
}
inline std::optional<Dimension> ReadDimension(int group) {
    return pmi_detail::ReadFamily<Dimension>(group);
}
inline std::optional<Datum> ReadDatum(int group) {
    return pmi_detail::ReadFamily<Datum>(group);
}
inline std::optional<DatumTarget> ReadDatumTarget(int group) {
    return pmi_detail::ReadFamily<DatumTarget>(group);
}
inline std::optional<DatumReferenceFrame> ReadDatumReferenceFrame(int group) {
    return pmi_detail::ReadFamily<DatumReferenceFrame>(group);
}
inline std::optional<DatumReference> ReadDatumReference(int group) {
    return pmi_detail::ReadFamily<DatumReference>(group);
}
inline std::optional<GeometricTolerance> ReadGeometricTolerance(int group) {
    return pmi_detail::ReadFamily<GeometricTolerance>(group);
}
inline std::optional<Display> ReadDisplay(int group) {
    return pmi_detail::ReadFamily<Display>(group);
}
inline std::optional<Text> ReadText(int group) {
    return pmi_detail::ReadFamily<Text>(group);
}
inline std::optional<FlagNote> ReadFlagNote(int group) {
    return pmi_detail::ReadFamily<FlagNote>(group);
}
inline std::optional<Roughness> ReadRoughness(int group) {
    return pmi_detail::ReadFamily<Roughness>(group);
}
inline std::optional<MiNames> ReadMiNames(int entity) {
    return pmi_detail::ReadFamily<MiNames>(entity);
}
// Only a group of user-property type (9, GetAttGroupType) has user
// properties; any other entity gives none.
inline std::optional<UserProperties> ReadUserProperties(int group) {
    return pmi_detail::ReadFamily<UserProperties>(group);
}

// The group of the part whose id is `id` (through KTWI_FindGroupById, as the
// accessors resolve ids); empty when no group of the part carries it.
// `part` is the part's kernel tag.
inline std::optional<int> Resolve(int part, StoredId id) {
    pmi_detail::KernelList<PK_GROUP_t> groups;
    if (PK_PART_ask_groups(part, &groups.count, &groups.data) != 0 || groups.Size() == 0) {
        return std::nullopt;
    }
    const int group = KTWI_FindGroupById(groups.data[0], id.value);
    if (group <= 0) {
        return std::nullopt;
    }
    return group;
}

// ---- A whole part -------------------------------------------------------------------

enum class EntityKind { kPart, kGroup, kEntity };

// An entity of ReadPart: its kernel tag and its names.
struct PartEntity {
    int tag = 0;
    EntityKind kind = EntityKind::kEntity;
    std::optional<StoredId> id;           // MiNames::id
    std::optional<std::u16string> label;  // MiNames::label
    std::optional<std::string> name;      // MiNames::name
};

// A value found on the entity at `entity` of PartAnnotations::entities.
template <typename Value>
struct Annotation {
    std::size_t entity = 0;
    Value value;
};

struct PartAnnotations {
    int part = 0;
    // The part (index 0), the entities given in their order (0, the part and
    // repeats left out), then the part's groups not given (PK_PART_ask_groups
    // order).
    std::vector<PartEntity> entities;
    // Per family, in the order of the entities that carry one.
    std::vector<Annotation<HoleFeature>> holeFeatures;
    std::vector<Annotation<ThreadFeature>> threadFeatures;
    std::vector<Annotation<PatternFeature>> patternFeatures;
    std::vector<Annotation<Dimension>> dimensions;
    std::vector<Annotation<Datum>> datums;
    std::vector<Annotation<DatumTarget>> datumTargets;
    std::vector<Annotation<DatumReferenceFrame>> datumReferenceFrames;
    std::vector<Annotation<DatumReference>> datumReferences;
    std::vector<Annotation<GeometricTolerance>> geometricTolerances;
    std::vector<Annotation<Display>> displays;
    std::vector<Annotation<Text>> texts;
    std::vector<Annotation<FlagNote>> flagNotes;
    std::vector<Annotation<Roughness>> roughnesses;
    std::vector<Annotation<MiNames>> miNames;
    std::vector<Annotation<UserProperties>> userProperties;
};

namespace pmi_detail {

// Every family of PartAnnotations and its reader, in the report's order.
template <typename Value>
struct Family {
    std::vector<Annotation<Value>> PartAnnotations::*list;
    std::optional<Value> (*read)(int);
};

inline const auto& Families() {
    static const auto families = std::make_tuple(
        Family<HoleFeature>{&PartAnnotations::holeFeatures, &ReadHoleFeature},
        Family<ThreadFeature>{&PartAnnotations::threadFeatures, &ReadThreadFeature},
        Family<PatternFeature>{&PartAnnotations::patternFeatures, &ReadPatternFeature},
        Family<Dimension>{&PartAnnotations::dimensions, &ReadDimension},
        Family<Datum>{&PartAnnotations::datums, &ReadDatum},
        Family<DatumTarget>{&PartAnnotations::datumTargets, &ReadDatumTarget},
        Family<DatumReferenceFrame>{&PartAnnotations::datumReferenceFrames,
                                    &ReadDatumReferenceFrame},
        Family<DatumReference>{&PartAnnotations::datumReferences, &ReadDatumReference},
        Family<GeometricTolerance>{&PartAnnotations::geometricTolerances, &ReadGeometricTolerance},
        Family<Display>{&PartAnnotations::displays, &ReadDisplay},
        Family<Text>{&PartAnnotations::texts, &ReadText},
        Family<FlagNote>{&PartAnnotations::flagNotes, &ReadFlagNote},
        Family<Roughness>{&PartAnnotations::roughnesses, &ReadRoughness},
        Family<MiNames>{&PartAnnotations::miNames, &ReadMiNames},
        Family<UserProperties>{&PartAnnotations::userProperties, &ReadUserProperties});
    return families;
}

}  // namespace pmi_detail

// The entities ReadPart reads, in its order: the part, the entities given
// (0, the part and repeats left out), then the part's groups not given.
inline std::vector<PartEntity> PartEntities(int part, const std::vector<int>& entities = {}) {
    pmi_detail::KernelList<PK_GROUP_t> groups;
    if (PK_PART_ask_groups(part, &groups.count, &groups.data) != 0) {
        groups.count = 0;
    }
    std::vector<int> order;
    order.reserve(1 + entities.size() + static_cast<std::size_t>(groups.Size()));
    order.push_back(part);
    order.insert(order.end(), entities.begin(), entities.end());
    const std::size_t firstGroup = order.size();
    order.insert(order.end(), groups.data, groups.data + groups.Size());
    // Each tag's first place (0 names nothing), found by sorting the places
    // by tag: no hash nodes for a part of many entities.
    std::vector<std::size_t> byTag(order.size());
    for (std::size_t i = 0; i < byTag.size(); ++i) {
        byTag[i] = i;
    }
    std::stable_sort(byTag.begin(), byTag.end(),
                     [&order](std::size_t a, std::size_t b) { return order[a] < order[b]; });
    std::vector<bool> first(order.size(), false);
    for (std::size_t k = 0; k < byTag.size(); ++k) {
        const int tag = order[byTag[k]];
        first[byTag[k]] = tag != 0 && (k == 0 || tag != order[byTag[k - 1]]);
    }
    first[0] = true;  // the part, whatever its tag
    std::vector<int> sortedGroups(order.begin() + static_cast<std::ptrdiff_t>(firstGroup),
                                  order.end());
    std::sort(sortedGroups.begin(), sortedGroups.end());
    std::vector<PartEntity> out;
    out.reserve(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (!first[i]) {
            continue;
        }
        PartEntity entity;
        entity.tag = order[i];
        entity.kind = i == 0 ? EntityKind::kPart
                      : i >= firstGroup || std::binary_search(sortedGroups.begin(),
                                                              sortedGroups.end(), entity.tag)
                          ? EntityKind::kGroup
                          : EntityKind::kEntity;
        out.push_back(std::move(entity));
    }
    return out;
}

namespace pmi_detail {

template <typename Row>
bool IsNameRow(const Row&) {
    return false;
}
template <typename Member, typename Out>
bool IsNameRow(const rows::One<MiNames, Member, Out>& row) {
    if constexpr (std::is_same_v<Member, StoredId>) {
        return row.field == &MiNames::id;
    } else if constexpr (std::is_same_v<Member, std::string>) {
        return row.field == &MiNames::name;
    } else if constexpr (std::is_same_v<Member, std::u16string>) {
        return row.field == &MiNames::label;
    } else {
        return false;
    }
}

}  // namespace pmi_detail

// The entity's id, label and name alone (MiNames::id, label and name), read
// as ReadMiNames reads them.
inline void ReadNames(PartEntity& entity) {
    MiNames names;
    pmi_detail::ReadState state;
    pmi_detail::ForEachRow(Fields<MiNames>::Table(), [&](const auto& row) {
        if (pmi_detail::IsNameRow(row)) {
            pmi_detail::ReadRow(row, entity.tag, 0, names, state);
        }
    });
    entity.id = names.id;
    entity.label = names.label;
    entity.name = names.name;
}

// Every family's value of the entity at `index` of annotations.entities,
// appended to the family lists, and the entity's names taken from its
// MiNames. ReadPart reads a part so, entity by entity; a caller that uses
// each entity's values as they come may empty the lists in between.
inline void ReadEntity(PartAnnotations& annotations, std::size_t index) {
    PartEntity& entity = annotations.entities[index];
    pmi_detail::ForEachRow(pmi_detail::Families(), [&](const auto& family) {
        // Read in place: a value is never moved once read.
        auto& list = annotations.*family.list;
        list.emplace_back().entity = index;
        if (!pmi_detail::ReadInto(entity.tag, list.back().value)) {
            list.pop_back();
        }
    });
    const bool named = !annotations.miNames.empty() && annotations.miNames.back().entity == index;
    const MiNames none;
    const MiNames& names = named ? annotations.miNames.back().value : none;
    entity.id = names.id;
    entity.label = names.label;
    entity.name = names.name;
}

// Every family's value of every entity of the part (a kernel tag) and of the
// entities given, entity by entity.
inline PartAnnotations ReadPart(int part, const std::vector<int>& entities = {}) {
    PartAnnotations annotations;
    annotations.part = part;
    annotations.entities = PartEntities(part, entities);
    for (std::size_t i = 0; i < annotations.entities.size(); ++i) {
        ReadEntity(annotations, i);
    }
    return annotations;
}

}  // namespace ktwi

#endif  // KTWI_EXPORTS_KTWI_PMI_HPP
