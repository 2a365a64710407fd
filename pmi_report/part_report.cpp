#include "part_report.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pk_kernel.h"
#include "ps_mi_attributes.h"
#include "text_codec.h"

namespace pmi_report {

const Family kFamilies[] = {
    {"hole", "Hole features"},
    {"thread", "Thread features"},
    {"pattern", "Pattern features"},
    {"dimension", "Dimensions and their notes"},
    {"datum", "Datums"},
    {"datumTarget", "Datum targets"},
    {"datumReferenceFrame", "Datum reference frames"},
    {"datumReference", "Datum references"},
    {"geometricTolerance", "Geometric tolerances"},
    {"display", "Display and leaders"},
    {"text", "Texts and flag notes"},
    {"roughness", "Surface roughness"},
    {"miBody", "MI body, names, tags and marks"},
    {"userProperties", "User-defined properties"},
};
const std::size_t kFamilyCount = sizeof kFamilies / sizeof kFamilies[0];

namespace {

using A = Ps_MiAttributes;

// Values that tell "written" from "left alone" where an accessor may return
// true without writing (a row or index that does not exist).
constexpr int kUnwrittenInt = INT_MIN;
constexpr std::uint64_t kUnwrittenBits = 0x7ff8dead0000beefull;

double UnwrittenReal() {
    double v;
    std::memcpy(&v, &kUnwrittenBits, sizeof v);
    return v;
}

bool IsUnwritten(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits == kUnwrittenBits;
}

std::u16string WideText(const PsWideChar* s) {
    std::u16string out;
    for (; s != nullptr && *s != 0; ++s)
        out += static_cast<char16_t>(*s);
    return out;
}

Node VectorNode(const PK_VECTOR_s& v) {
    return Node::Vector(v.x, v.y, v.z);
}

// "GetAttHoleDiameter" -> "HoleDiameter".
std::string KeyOf(const char* function) {
    for (const char* prefix : {"GetAtt", "IsAtt", "Get"}) {
        const std::size_t n = std::strlen(prefix);
        if (std::strncmp(function, prefix, n) == 0)
            return function + n;
    }
    return function;
}

// Cross-references, all shown alike: {"id": n, "entity": index}. A stored
// id (annotations, faces and other entities refer to one another by the
// KTWATTRIB_TAG id of the one they name) is resolved to the first entity
// that carries it ("entity" left out when none does).
class Context {
  public:
    Context() = default;
    explicit Context(const std::vector<int>& entities) {
        for (std::size_t i = 0; i < entities.size(); ++i) {
            int id = 0;
            if (A::GetAttTag(entities[i], id) && entityOfId_.count(id) == 0)
                entityOfId_.emplace(id, static_cast<long long>(i));
        }
    }

    Node Reference(int id) const {
        Node n = Node::Record();
        n.Set("id", Node::Integer(id));
        auto it = entityOfId_.find(id);
        if (it != entityOfId_.end())
            n.Set("entity", Node::Integer(it->second));
        return n;
    }

  private:
    std::unordered_map<int, long long> entityOfId_;
};

// The accessors of one family on one entity; what they find goes into a record.
class Probe {
  public:
    Probe(int entity, const Context& context)
        : entity_(entity), context_(context), found_(Node::Record()) {}

    Node& Found() { return found_; }
    int Entity() const { return entity_; }
    const Context& Ctx() const { return context_; }

    template <typename T>
    void Int(const char* function, bool (*fn)(int, T&), bool reference = false) {
        T v = static_cast<T>(kUnwrittenInt);
        if (fn(entity_, v) && static_cast<int>(v) != kUnwrittenInt)
            SetInt(KeyOf(function), static_cast<int>(v), reference);
    }

    void Real(const char* function, bool (*fn)(int, double&)) {
        double v = UnwrittenReal();
        if (fn(entity_, v) && !IsUnwritten(v))
            found_.Set(KeyOf(function), Node::Real(v));
    }

    // Accessors that may leave the flag alone start from false.
    void Flag(const char* function, bool (*fn)(int, bool&)) {
        bool v = false;
        if (fn(entity_, v))
            found_.Set(KeyOf(function), Node::Flag(v));
    }

    void Presence(const char* function, bool (*fn)(int)) {
        if (fn(entity_))
            found_.Set(KeyOf(function), Node::Flag(true));
    }

    void Vector(const char* function, bool (*fn)(int, PK_VECTOR_s&)) {
        PK_VECTOR_s v{UnwrittenReal(), 0.0, 0.0};
        if (fn(entity_, v) && !IsUnwritten(v.x))
            found_.Set(KeyOf(function), VectorNode(v));
    }

    // Library copies: released whenever one came back, also with false.
    void Wide(const char* function, bool (*fn)(int, PsWideChar*&)) {
        PsWideChar* s = nullptr;
        const bool ok = fn(entity_, s);
        if (ok && s != nullptr)
            found_.Set(KeyOf(function), Node::Text(Utf8FromUtf16(WideText(s))));
        A::ReleaseMemoryOf(s);
    }

    // Every output is released with ReleaseMemoryOf, whichever side
    // allocated it.
    void Narrow(const char* function, bool (*fn)(int, char*&)) {
        char* s = nullptr;
        const bool ok = fn(entity_, s);
        if (ok && s != nullptr)
            found_.Set(KeyOf(function), Node::Text(Utf8FromBytes(s)));
        A::ReleaseMemoryOf(s);
    }

    void KernelInts(const char* function, bool (*fn)(int, int&, int*&), bool references) {
        int count = 0;
        int* list = nullptr;
        const bool ok = fn(entity_, count, list);
        if (ok)
            found_.Set(KeyOf(function), IntList(count, list, references));
        A::ReleaseMemoryOf(list);
    }

    void KernelVectors(const char* function, bool (*fn)(int, int&, PK_VECTOR_s*&)) {
        int count = 0;
        PK_VECTOR_s* list = nullptr;
        if (fn(entity_, count, list)) {
            Node n = Node::List();
            for (int i = 0; list != nullptr && i < count; ++i)
                n.Push(VectorNode(list[i]));
            found_.Set(KeyOf(function), std::move(n));
        }
        A::ReleaseMemoryOf(list);
    }

    Node IntList(int count, const int* list, bool references) const {
        Node n = Node::List();
        for (int i = 0; list != nullptr && i < count; ++i)
            n.Push(references ? context_.Reference(list[i]) : Node::Integer(list[i]));
        return n;
    }

    void SetInt(const std::string& key, int v, bool reference) {
        found_.Set(key, reference ? context_.Reference(v) : Node::Integer(v));
    }

  private:
    int entity_;
    const Context& context_;
    Node found_;
};

#define KTWI_INT(p, fn) p.Int(#fn, &A::fn)
#define KTWI_REF(p, fn) p.Int(#fn, &A::fn, true)
#define KTWI_REAL(p, fn) p.Real(#fn, &A::fn)
#define KTWI_FLAG(p, fn) p.Flag(#fn, &A::fn)
#define KTWI_VECTOR(p, fn) p.Vector(#fn, &A::fn)
#define KTWI_WIDE(p, fn) p.Wide(#fn, &A::fn)
#define KTWI_NARROW(p, fn) p.Narrow(#fn, &A::fn)

// Whether the entity carries an attribute of the definition.
bool Carries(int entity, const char* definition) {
    PK_ATTDEF_t tag = 0;
    PK_ATTRIB_t attrib = 0;
    return PK_ATTDEF_find(definition, &tag) == 0 && tag != 0 &&
           PK_ENTITY_ask_first_attrib(entity, tag, &attrib) == 0 && attrib != 0;
}

}  // namespace

Node ZoneModifierCode(int type) {
    Node code = Node::Record();
    code.Set("code", Node::Integer(type));
    // The codes the library itself gives a meaning (PMIZoneModifierType).
    const char* meaning = type == PMIZoneModifierProjected      ? "projected"
                          : type == PMIZoneModifierProfileShift ? "profile shift"
                          : type == PMIZoneModifierProfileShiftUncounted
                              ? "profile shift, not counted"
                              : nullptr;
    if (meaning != nullptr)
        code.Set("meaning", Node::Text(meaning));
    return code;
}

namespace {

// The three parallel arrays of a zone-modifier list, as records.
template <typename Type>
Node ZoneModifiers(int count, const Type* types, const int* flags, const double* magnitudes) {
    Node list = Node::List();
    for (int i = 0; i < count; ++i) {
        Node z = Node::Record();
        z.Set("type", ZoneModifierCode(types != nullptr ? static_cast<int>(types[i]) : 0));
        z.Set("magnitudeFlag", Node::Integer(flags != nullptr ? flags[i] : 0));
        z.Set("magnitude", Node::Real(magnitudes != nullptr ? magnitudes[i] : 0.0));
        list.Push(std::move(z));
    }
    return list;
}

Node ZoneModifierCodes(int count, const int* list) {
    Node codes = Node::List();
    for (int i = 0; list != nullptr && i < count; ++i)
        codes.Push(ZoneModifierCode(list[i]));
    return codes;
}

// ---- Families ---------------------------------------------------------------------

void Hole(Probe& p) {
    KTWI_INT(p, GetAttCalloutFeatType);
    KTWI_INT(p, GetAttHoleBottomLimitExtentType);
    KTWI_REAL(p, GetAttHoleCBDepth);
    KTWI_REAL(p, GetAttHoleCBDiaMaxTol);
    KTWI_REAL(p, GetAttHoleCBDiaMinTol);
    KTWI_REAL(p, GetAttHoleCBDiameter);
    KTWI_REAL(p, GetAttHoleCDDepth);
    KTWI_REAL(p, GetAttHoleCDDiaMaxTol);
    KTWI_REAL(p, GetAttHoleCDDiaMinTol);
    KTWI_REAL(p, GetAttHoleCDDiameter1);
    KTWI_REAL(p, GetAttHoleCDDiameter2);
    KTWI_REAL(p, GetAttHoleCDTaperAngle);
    KTWI_REAL(p, GetAttHoleCSDiaMaxTol);
    KTWI_REAL(p, GetAttHoleCSDiaMinTol);
    KTWI_REAL(p, GetAttHoleCSDiameter);
    KTWI_REAL(p, GetAttHoleCSTaperAngle);
    KTWI_REAL(p, GetAttHoleDepth);
    KTWI_REAL(p, GetAttHoleDiaMaxTol);
    KTWI_REAL(p, GetAttHoleDiaMinTol);
    KTWI_REAL(p, GetAttHoleDiameter);
    KTWI_VECTOR(p, GetAttHoleDirection);
    KTWI_REAL(p, GetAttHoleExitCSAngMaxTol);
    KTWI_REAL(p, GetAttHoleExitCSAngMinTol);
    KTWI_REAL(p, GetAttHoleExitCSDiaMaxTol);
    KTWI_REAL(p, GetAttHoleExitCSDiaMinTol);
    KTWI_REAL(p, GetAttHoleExitCSDiameter);
    KTWI_REAL(p, GetAttHoleExitCSTaperAngle);
    KTWI_FLAG(p, GetAttHoleHasThread);
    KTWI_VECTOR(p, GetAttHolePosition);
    KTWI_REAL(p, GetAttHoleTaperAngle);
    KTWI_REAL(p, GetAttHoleThreadDepth);
    KTWI_REAL(p, GetAttHoleThreadDiameter);
    KTWI_FLAG(p, GetAttHoleThreadDirection);
    KTWI_REAL(p, GetAttHoleThreadMaxTol);
    KTWI_REAL(p, GetAttHoleThreadMinTol);
    KTWI_REAL(p, GetAttHoleThreadPitch);
    KTWI_WIDE(p, GetAttHoleThreadType);
    KTWI_REAL(p, GetAttHoleTipAngle);
    KTWI_REF(p, GetAttHoleTopFace);
}

void Thread(Probe& p) {
    KTWI_REF(p, GetAttThreadBottomLimitFaceTag);
    KTWI_INT(p, GetAttThreadBottomType);
    KTWI_REAL(p, GetAttThreadDepth);
    KTWI_REAL(p, GetAttThreadDiameter);
    KTWI_FLAG(p, GetAttThreadDirection);
    KTWI_REF(p, GetAttThreadLimitFaceTag);
    KTWI_INT(p, GetAttThreadMetricType);
    KTWI_REAL(p, GetAttThreadPitch);
    KTWI_FLAG(p, GetAttThreadPolarity);
    KTWI_WIDE(p, GetAttThreadScrewSize);
    KTWI_REAL(p, GetAttThreadSupportDiameter);
}

void Pattern(Probe& p) {
    KTWI_VECTOR(p, GetAttCircularPatternAxisOfRotation);
    KTWI_VECTOR(p, GetAttCircularPatternCenterOfRotation);
    KTWI_FLAG(p, GetAttCircularPatternInstRot);
    KTWI_NARROW(p, GetAttDeactivatedPatternInstances);
    KTWI_VECTOR(p, GetAttPatternAnchorPoint);
    KTWI_REF(p, GetAttPatternFeatureOriginalHole);
    p.KernelVectors("GetAttPatternInstanceAxes", &A::GetAttPatternInstanceAxes);
    p.KernelVectors("GetAttPatternInstancePositions", &A::GetAttPatternInstancePositions);
    p.KernelInts("GetAttPatternInstancesGroups", &A::GetAttPatternInstancesGroups, true);
    KTWI_INT(p, GetAttPatternNumberOfDuplicationsInFirstDir);
    KTWI_INT(p, GetAttPatternNumberOfDuplicationsInSecondDir);
    KTWI_INT(p, GetAttPatternOriginalPosInFirstDir);
    KTWI_INT(p, GetAttPatternPosInFirstDir);
    KTWI_INT(p, GetAttPatternOriginalPosInSecondDir);
    KTWI_INT(p, GetAttPatternPosInSecondDir);
    KTWI_REAL(p, GetAttPatternStepInFirstDir);
    KTWI_REAL(p, GetAttPatternStepInSecondDir);
    KTWI_INT(p, GetAttPatternTotalNumberOfInstances);
    KTWI_VECTOR(p, GetAttRectangularPatternFirstDir);
    KTWI_VECTOR(p, GetAttRectangularPatternSecondDir);
    KTWI_NARROW(p, GetAttVisibleInstancesInSimplifiedPattern);
    KTWI_FLAG(p, IsAttPatternSimplifiedFlag);
}

void Dimension(Probe& p) {
    KTWI_REF(p, GetAttPMIDimensionFirstEntityTag);
    KTWI_REF(p, GetAttPMIDimensionSecondEntityTag);
    KTWI_INT(p, GetAttPMIDimensionDimensionType);
    KTWI_INT(p, GetAttPMIDimensionSubDimensionType);
    KTWI_REAL(p, GetAttPMIDimensionDimensionValue);
    KTWI_REAL(p, GetAttPMIDimensionDimTolUpperLimit);
    KTWI_REAL(p, GetAttPMIDimensionDimTolLowerLimit);
    KTWI_REAL(p, GetAttPMIDimensionPrecision);
    KTWI_REAL(p, GetAttPMIDimensionTolerancePrecision);
    KTWI_WIDE(p, GetAttPMIDimensionAlphaNumTolUpperVal);
    KTWI_WIDE(p, GetAttPMIDimensionAlphaNumTolLowerVal);
    KTWI_WIDE(p, GetAttPMIDimensionNote);
    PK_VECTOR_s first{UnwrittenReal(), 0, 0};
    PK_VECTOR_s second{UnwrittenReal(), 0, 0};
    if (A::GetAttDimensionLineExtremities(p.Entity(), first, second)) {
        Node ends = Node::List();
        ends.Push(VectorNode(first));
        ends.Push(VectorNode(second));
        p.Found().Set("DimensionLineExtremities", std::move(ends));
    }
    Probe notes(p.Entity(), p.Ctx());
    KTWI_WIDE(notes, GetAttDimensionUpperNote);
    KTWI_WIDE(notes, GetAttDimensionLowerNote);
    KTWI_WIDE(notes, GetAttDimensionBeforeNote);
    KTWI_WIDE(notes, GetAttDimensionAfterNote);
    KTWI_WIDE(notes, GetAttDimensionPrefixNote);
    KTWI_WIDE(notes, GetAttDimensionSuffixNote);
    KTWI_WIDE(notes, GetAttDimensionBelowNote);
    KTWI_WIDE(notes, GetAttDimensionFakeDimAlphaNumericVal);
    KTWI_WIDE(notes, GetAttDimensionHoleCalloutAlphaNumericVal);
    if (!notes.Found().Empty())
        p.Found().Set("notes", std::move(notes.Found()));
}

void Datum(Probe& p) {
    KTWI_WIDE(p, GetAttDatumLabel);
    p.KernelInts("GetAttDatumTargets", &A::GetAttDatumTargets, true);
}

void DatumTarget(Probe& p) {
    KTWI_INT(p, GetAttDatumTargetType);
    KTWI_VECTOR(p, GetDatumTargetPostion1);
    KTWI_VECTOR(p, GetDatumTargetPostion2);
    KTWI_WIDE(p, GetAttDatumTargetName);
    KTWI_WIDE(p, GetAttDatumTargetNote);
}

void DatumReferenceFrame(Probe& p) {
    p.KernelInts("GetAttDatumRefFrameDatumReferenceTags", &A::GetAttDatumRefFrameDatumReferenceTags,
                 true);
    KTWI_WIDE(p, GetAttDatumRefFrameNote);
}

void DatumReference(Probe& p) {
    const int e = p.Entity();
    int count = kUnwrittenInt;
    if (!A::GetAttDatumRefModifiedDatumCount(e, count) || count == kUnwrittenInt) {
        // No datum reference here; the remaining accessors are still asked,
        // so that every one of them runs.
        count = 0;
    } else {
        p.Found().Set("DatumRefModifiedDatumCount", Node::Integer(count));
    }
    KTWI_WIDE(p, GetAttDatumRefLabel);

    for (auto [name, fn] :
         {std::pair{"DatumRefDatumAnnotTags", &A::GetAttDatumRefDatumAnnotTags},
          std::pair{"DatumRefDatumModifiers", &A::GetAttDatumRefDatumModifiers}}) {
        int n = kUnwrittenInt;
        int* list = nullptr;
        if (fn(e, n, list) && n != kUnwrittenInt) {
            const bool tags = std::strcmp(name, "DatumRefDatumAnnotTags") == 0;
            p.Found().Set(name, tags ? p.IntList(n, list, true) : ZoneModifierCodes(n, list));
        }
        A::ReleaseMemoryOf(list);
    }

    Node modified = Node::List();
    for (int i = 0; i < count; ++i) {
        Node m = Node::Record();
        m.Set("index", Node::Integer(i));
        int tag = kUnwrittenInt;
        if (A::GetAttDatumRefModifiedDatumTag(e, i, tag) && tag != kUnwrittenInt)
            m.Set("DatumRefModifiedDatumTag", p.Ctx().Reference(tag));
        int n = 0;
        PMIDatumModifierType* types = nullptr;
        int* flags = nullptr;
        double* magnitudes = nullptr;
        if (A::GetAttDatumRefModifiedDatumZoneModifiers(e, i, n, types, flags, magnitudes)) {
            m.Set("DatumRefModifiedDatumZoneModifiers", ZoneModifiers(n, types, flags, magnitudes));
        }
        A::ReleaseMemoryOf(types);
        A::ReleaseMemoryOf(flags);
        A::ReleaseMemoryOf(magnitudes);
        modified.Push(std::move(m));
    }
    if (!modified.Empty())
        p.Found().Set("modifiedDatums", std::move(modified));
}

// The zone modifiers of one row; their number through `count`.
Node RowZoneModifiers(int e, int row, int& count) {
    count = 0;
    PMIZoneModifierType* types = nullptr;
    int* flags = nullptr;
    double* magnitudes = nullptr;
    Node list;
    if (A::GetAttGeomTolRowZoneModifiers(e, row, count, types, flags, magnitudes))
        list = ZoneModifiers(count, types, flags, magnitudes);
    A::ReleaseMemoryOf(types);
    A::ReleaseMemoryOf(flags);
    A::ReleaseMemoryOf(magnitudes);
    return list;
}

void GeometricTolerance(Probe& p) {
    const int e = p.Entity();
    KTWI_INT(p, GetAttGeomTolTolType);
    KTWI_FLAG(p, IsAttGeomTolAllAround);
    KTWI_FLAG(p, IsAttGeomTolComposite);
    int rows = kUnwrittenInt;
    if (A::GetAttGeomTolRowCount(e, rows) && rows != kUnwrittenInt)
        p.Found().Set("GeomTolRowCount", Node::Integer(rows));
    else
        rows = 0;

    Node rowList = Node::List();
    int primaryZoneModifiers = 0;
    for (int r = 0; r < rows || r == 0; ++r) {
        Probe row(e, p.Ctx());
        row.Found().Set("row", Node::Integer(r));
        PMIDiameterModifierType type = static_cast<PMIDiameterModifierType>(kUnwrittenInt);
        if (A::GetAttGeomTolRowDiameterModifierType(e, r, type) && type != kUnwrittenInt)
            row.Found().Set("GeomTolRowDiameterModifierType", Node::Integer(type));
        for (auto [name, fn] :
             {std::pair{"GeomTolRowTolMagnitude", &A::GetAttGeomTolRowTolMagnitude},
              std::pair{"GeomTolRowRefinementTol", &A::GetAttGeomTolRowRefinementTol},
              std::pair{"GeomTolRowRateUnit1", &A::GetAttGeomTolRowRateUnit1},
              std::pair{"GeomTolRowRateUnit2", &A::GetAttGeomTolRowRateUnit2}}) {
            double v = UnwrittenReal();
            if (fn(e, r, v) && !IsUnwritten(v))
                row.Found().Set(name, Node::Real(v));
        }
        int frame = kUnwrittenInt;
        if (A::GetAttGeomTolRowDatumReferenceFrame(e, r, frame) && frame != kUnwrittenInt)
            row.SetInt("GeomTolRowDatumReferenceFrame", frame, true);
        int zoneCount = 0;
        Node zones = RowZoneModifiers(e, r, zoneCount);
        if (zones.kind() == Node::Kind::kList)
            row.Found().Set("GeomTolRowZoneModifiers", std::move(zones));
        if (r == 0)
            primaryZoneModifiers = zoneCount;
        if (r < rows)
            rowList.Push(std::move(row.Found()));
    }
    if (!rowList.Empty())
        p.Found().Set("rows", std::move(rowList));

    KTWI_INT(p, GetAttGeomTolModDiaType);
    KTWI_REAL(p, GetAttGeomTolTolMagnitude);
    KTWI_REAL(p, GetAttGeomTolRefinementTol);
    KTWI_REAL(p, GetAttGeomTolRateUnit1);
    KTWI_REAL(p, GetAttGeomTolRateUnit2);
    KTWI_REF(p, GetAttGeomTolDatumReferenceFrame);
    KTWI_INT(p, GetAttGeomTolCompositeDiaType);
    KTWI_REAL(p, GetAttGeomTolCompositeTolMagnitude);
    KTWI_REAL(p, GetAttGeomTolCompositeTolRateUnit1);
    KTWI_REAL(p, GetAttGeomTolCompositeTolRateUnit2);
    KTWI_REF(p, GetAttGeomTolCompositeDatumReferenceFrame);

    // The zone modifiers of the primary row one by one: as many as the row
    // lists (the flat layout: as many codes as it stores).
    int counted = kUnwrittenInt;
    if (A::GetAttGeomTolZoneModifierCount(e, counted) && counted != kUnwrittenInt)
        p.Found().Set("GeomTolZoneModifierCount", Node::Integer(counted));
    // The annotation is read in the layout of the newest record it carries:
    // flat unless it carries a row-layout record.
    const bool flat = !Carries(e, "KTWATTRIB_PMI_GEOM_TOL_3");
    const int listed = flat ? (counted == kUnwrittenInt ? 0 : counted) : primaryZoneModifiers;
    Node types = Node::List();
    for (int i = 0; i < listed || i == 0; ++i) {
        int type = kUnwrittenInt;
        if (A::GetAttGeomTolZoneModifierType(e, i, type) && type != kUnwrittenInt && i < listed)
            types.Push(ZoneModifierCode(type));
    }
    if (!types.Empty())
        p.Found().Set("GeomTolZoneModifierType", std::move(types));
    KTWI_REAL(p, GetAttGeomTolProjectedMagnitude);
    KTWI_REAL(p, GetAttGeomTolProfileShift);
    int composite = kUnwrittenInt;
    if (A::GetAttGeomTolCompositeZoneModifierType(e, composite) && composite != kUnwrittenInt)
        p.Found().Set("GeomTolCompositeZoneModifierType", ZoneModifierCode(composite));

    Probe notes(e, p.Ctx());
    KTWI_WIDE(notes, GetAttGeomTolNote);
    KTWI_WIDE(notes, GetAttGeomTolUpperNote);
    KTWI_WIDE(notes, GetAttGeomTolLowerNote);
    KTWI_WIDE(notes, GetAttGeomTolBeforeNote);
    KTWI_WIDE(notes, GetAttGeomTolAfterNote);
    KTWI_WIDE(notes, GetAttGeomTolPrefixNote);
    KTWI_WIDE(notes, GetAttGeomTolSuffixNote);
    if (!notes.Found().Empty())
        p.Found().Set("notes", std::move(notes.Found()));
}

void Display(Probe& p) {
    KTWI_VECTOR(p, GetAttPMIDisplayPoint);
    KTWI_VECTOR(p, GetAttPMIDisplayPlaneNormal);
    KTWI_VECTOR(p, GetAttPMIPrimaryDirection);
    p.KernelInts("GetAttPMILeaderTags", &A::GetAttPMILeaderTags, true);
    KTWI_VECTOR(p, GetAttLeaderHeadPoint);
    KTWI_VECTOR(p, GetAttLeaderTailPoint);
}

void Text(Probe& p) {
    KTWI_WIDE(p, GetAttPMITextString);
    KTWI_WIDE(p, GetAttPMIFlagNoteTextString);
}

void Roughness(Probe& p) {
    KTWI_INT(p, GetAttRoughnessObtentionType);
    KTWI_INT(p, GetAttRoughnessApplicabilityType);
    KTWI_INT(p, GetAttRoughnessFieldCount);
    Node fields = Node::Record();
    for (int i = 0; i <= 8; ++i) {
        PsWideChar* s = nullptr;
        if (A::GetAttRoughnessFieldAt(p.Entity(), i, s) && s != nullptr)
            fields.Set(std::to_string(i), Node::Text(Utf8FromUtf16(WideText(s))));
        A::ReleaseMemoryOf(s);
    }
    if (!fields.Empty())
        p.Found().Set("RoughnessFieldAt", std::move(fields));
    KTWI_REAL(p, GetAttRoughnessScaleFactor);
}

void MiBody(Probe& p) {
    KTWI_FLAG(p, GetAttMIPointBody);
    p.KernelInts("GetAttManfEntity", &A::GetAttManfEntity, true);
    KTWI_INT(p, GetAttMfgType);
    KTWI_INT(p, GetAttGroupType);
    KTWI_INT(p, GetAttTag);
    KTWI_NARROW(p, GetAttName);
    KTWI_WIDE(p, GetAttLabel);
    p.Presence("IsAssemblyCutFeature", &A::IsAssemblyCutFeature);
    p.Presence("IsAssemblyCutTool", &A::IsAssemblyCutTool);
}

// The kernel's 16-bit string of a field, or none.
bool KernelUString(PK_ATTRIB_t attrib, int field, std::string& out) {
    PK_UCHAR_t* s = nullptr;
    const bool ok = PK_ATTRIB_ask_ustring(attrib, field, &s) == 0 && s != nullptr;
    if (ok) {
        std::u16string text;
        for (const PK_UCHAR_t* c = s; *c != 0; ++c)
            text += static_cast<char16_t>(*c);
        out = Utf8FromUtf16(text);
    }
    PK_MEMORY_free(s);
    return ok;
}

// The library writes user properties but has no accessor that reads them:
// the groups of type 9 are named by GetAttLabel, and their properties are
// read from the kernel, as any application of the kernel can.
void UserProperties(Probe& p) {
    int type = 0;
    if (!A::GetAttGroupType(p.Entity(), type) || type != 9)
        return;
    KTWI_WIDE(p, GetAttLabel);
    PK_ATTDEF_t note = 0;
    if (PK_ATTDEF_find("KTWATTRIB_NOTE_2", &note) != 0 || note == 0)
        return;
    int n = 0;
    PK_ATTRIB_t* attribs = nullptr;
    Node properties = Node::List();
    if (PK_ENTITY_ask_attribs(p.Entity(), note, &n, &attribs) == 0) {
        for (int i = 0; i < n; ++i) {
            Node property = Node::Record();
            std::string text;
            if (KernelUString(attribs[i], 0, text))
                property.Set("name", Node::Text(text));
            if (KernelUString(attribs[i], 1, text))
                property.Set("value", Node::Text(text));
            int valueType = 0;
            if (PK_ATTRIB_ask_nth_int(attribs[i], 2, 0, &valueType) == 0)
                property.Set("type", Node::Integer(valueType));
            properties.Push(std::move(property));
        }
    }
    PK_MEMORY_free(attribs);
    p.Found().Set("properties", std::move(properties));
}

using FamilyProbe = void (*)(Probe&);
const FamilyProbe kProbes[] = {
    Hole,
    Thread,
    Pattern,
    Dimension,
    Datum,
    DatumTarget,
    DatumReferenceFrame,
    DatumReference,
    GeometricTolerance,
    Display,
    Text,
    Roughness,
    MiBody,
    UserProperties,
};
static_assert(sizeof kProbes / sizeof kProbes[0] == sizeof kFamilies / sizeof kFamilies[0],
              "one probe per family");

// The part's groups, in the kernel's order.
std::vector<int> GroupsOf(int part) {
    int count = 0;
    PK_GROUP_t* groups = nullptr;
    std::vector<int> out;
    if (PK_PART_ask_groups(part, &count, &groups) == 0 && groups != nullptr)
        out.assign(groups, groups + (count > 0 ? count : 0));
    PK_MEMORY_free(groups);
    return out;
}

}  // namespace

Node ReportPart(int part, const std::vector<int>& listed) {
    const std::vector<int> groups = GroupsOf(part);
    const std::unordered_set<int> isGroup(groups.begin(), groups.end());
    std::vector<int> entities{part};
    std::unordered_set<int> seen{0, part};
    for (const std::vector<int>* from : {&listed, &groups}) {
        for (int e : *from) {
            if (seen.insert(e).second)
                entities.push_back(e);
        }
    }
    const Context context(entities);

    Node inventory = Node::List();
    for (std::size_t i = 0; i < entities.size(); ++i) {
        const int e = entities[i];
        Node entry = Node::Record();
        entry.Set("index", Node::Integer(static_cast<long long>(i)));
        entry.Set("kind", Node::Text(i == 0 ? "part" : isGroup.count(e) != 0 ? "group" : "entity"));
        Probe names(e, context);
        KTWI_INT(names, GetAttTag);
        KTWI_WIDE(names, GetAttLabel);
        KTWI_NARROW(names, GetAttName);
        if (const Node* id = names.Found().Find("Tag"))
            entry.Set("id", *id);
        if (const Node* label = names.Found().Find("Label"))
            entry.Set("label", *label);
        else if (const Node* name = names.Found().Find("Name"))
            entry.Set("label", *name);
        inventory.Push(std::move(entry));
    }

    // Entity by entity, every family in turn: each entity's data is read
    // while it is at hand, which in a large part spares the memory traffic
    // of one pass over the part per family.
    std::vector<Node> found(kFamilyCount, Node::List());
    for (std::size_t i = 0; i < entities.size(); ++i) {
        for (std::size_t f = 0; f < kFamilyCount; ++f) {
            Probe probe(entities[i], context);
            kProbes[f](probe);
            if (probe.Found().Empty())
                continue;
            Node entry = Node::Record();
            entry.Set("entity", Node::Integer(static_cast<long long>(i)));
            for (const auto& [key, value] : probe.Found().members())
                entry.Set(key, value);
            found[f].Push(std::move(entry));
        }
    }
    Node families = Node::Record();
    for (std::size_t f = 0; f < kFamilyCount; ++f)
        families.Set(kFamilies[f].key, std::move(found[f]));

    Node report = Node::Record();
    report.Set("entities", std::move(inventory));
    report.Set("families", std::move(families));
    return report;
}

void DefineLibraryDefinitions() {
    const Context none;
    for (FamilyProbe probe : kProbes) {
        Probe p(0, none);
        probe(p);
    }
    int noPart = 0;
    PsWideChar empty[] = {0};
    PsWideChar* name = empty;
    PsWideChar* value = empty;
    A::AddUserProperty(noPart, empty, name, value, 0);
}

}  // namespace pmi_report
