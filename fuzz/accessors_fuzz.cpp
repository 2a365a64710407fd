// The accessors against arbitrary simulated-kernel states: definitions of the
// library's names with the library's layout or any other (any class, owners,
// field types and field names), attributes on groups, faces and parts with
// any values (ids that resolve and ids that do not, texts with and without
// separators), injected kernel errors, strings that do not come back and
// exhausted kernel memory. Every accessor of Ps_MiAttributes is called on
// entities good and bad. No call may crash or throw (the library's allocator
// does not fail here), every returned pointer is released by its owner, and
// afterwards no kernel memory is outstanding and nothing was released that the
// kernel did not hand out. Library memory: the sanitizer's leak check.
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "attributes/attdef.h"
#include "attributes/session_hooks.h"
#include "exports/ps_mi_attributes.h"
#include "features/hole_attributes.h"
#include "features/pattern_attributes.h"
#include "features/thread_attributes.h"
#include "fuzz_support.h"
#include "mibody/mi_body.h"
#include "mibody/user_properties.h"
#include "mibody/wide_names.h"
#include "pk_kernel.h"
#include "pmi/annotation_display.h"
#include "pmi/datum_reference.h"
#include "pmi/datums.h"
#include "pmi/dimension_attributes.h"
#include "pmi/geometric_tolerance.h"
#include "pmi/modified_datums.h"
#include "pmi/zone_modifiers.h"
#include "simkernel.h"

namespace {

using fuzz::Check;

// Every exported accessor.
#define KTWI_FUZZ_ACCESSORS(X)                      \
    X(GetAttCalloutFeatType)                        \
    X(GetAttHoleBottomLimitExtentType)              \
    X(GetAttHoleCBDepth)                            \
    X(GetAttHoleCBDiaMaxTol)                        \
    X(GetAttHoleCBDiaMinTol)                        \
    X(GetAttHoleCBDiameter)                         \
    X(GetAttHoleCDDepth)                            \
    X(GetAttHoleCDDiaMaxTol)                        \
    X(GetAttHoleCDDiaMinTol)                        \
    X(GetAttHoleCDDiameter1)                        \
    X(GetAttHoleCDDiameter2)                        \
    X(GetAttHoleCDTaperAngle)                       \
    X(GetAttHoleCSDiaMaxTol)                        \
    X(GetAttHoleCSDiaMinTol)                        \
    X(GetAttHoleCSDiameter)                         \
    X(GetAttHoleCSTaperAngle)                       \
    X(GetAttHoleDepth)                              \
    X(GetAttHoleDiaMaxTol)                          \
    X(GetAttHoleDiaMinTol)                          \
    X(GetAttHoleDiameter)                           \
    X(GetAttHoleDirection)                          \
    X(GetAttHoleExitCSAngMaxTol)                    \
    X(GetAttHoleExitCSAngMinTol)                    \
    X(GetAttHoleExitCSDiaMaxTol)                    \
    X(GetAttHoleExitCSDiaMinTol)                    \
    X(GetAttHoleExitCSDiameter)                     \
    X(GetAttHoleExitCSTaperAngle)                   \
    X(GetAttHoleHasThread)                          \
    X(GetAttHolePosition)                           \
    X(GetAttHoleTaperAngle)                         \
    X(GetAttHoleThreadDepth)                        \
    X(GetAttHoleThreadDiameter)                     \
    X(GetAttHoleThreadDirection)                    \
    X(GetAttHoleThreadMaxTol)                       \
    X(GetAttHoleThreadMinTol)                       \
    X(GetAttHoleThreadPitch)                        \
    X(GetAttHoleThreadType)                         \
    X(GetAttHoleTipAngle)                           \
    X(GetAttHoleTopFace)                            \
    X(GetAttThreadBottomLimitFaceTag)               \
    X(GetAttThreadBottomType)                       \
    X(GetAttThreadDepth)                            \
    X(GetAttThreadDiameter)                         \
    X(GetAttThreadDirection)                        \
    X(GetAttThreadLimitFaceTag)                     \
    X(GetAttThreadMetricType)                       \
    X(GetAttThreadPitch)                            \
    X(GetAttThreadPolarity)                         \
    X(GetAttThreadScrewSize)                        \
    X(GetAttThreadSupportDiameter)                  \
    X(GetAttCircularPatternAxisOfRotation)          \
    X(GetAttCircularPatternCenterOfRotation)        \
    X(GetAttCircularPatternInstRot)                 \
    X(GetAttDeactivatedPatternInstances)            \
    X(GetAttPatternAnchorPoint)                     \
    X(GetAttPatternFeatureOriginalHole)             \
    X(GetAttPatternInstanceAxes)                    \
    X(GetAttPatternInstancePositions)               \
    X(GetAttPatternInstancesGroups)                 \
    X(GetAttPatternNumberOfDuplicationsInFirstDir)  \
    X(GetAttPatternNumberOfDuplicationsInSecondDir) \
    X(GetAttPatternOriginalPosInFirstDir)           \
    X(GetAttPatternPosInFirstDir)                   \
    X(GetAttPatternOriginalPosInSecondDir)          \
    X(GetAttPatternPosInSecondDir)                  \
    X(GetAttPatternStepInFirstDir)                  \
    X(GetAttPatternStepInSecondDir)                 \
    X(GetAttPatternTotalNumberOfInstances)          \
    X(GetAttRectangularPatternFirstDir)             \
    X(GetAttRectangularPatternSecondDir)            \
    X(GetAttVisibleInstancesInSimplifiedPattern)    \
    X(IsAttPatternSimplifiedFlag)                   \
    X(GetAttPMIDimensionFirstEntityTag)             \
    X(GetAttPMIDimensionSecondEntityTag)            \
    X(GetAttPMIDimensionDimensionType)              \
    X(GetAttPMIDimensionSubDimensionType)           \
    X(GetAttPMIDimensionDimensionValue)             \
    X(GetAttPMIDimensionDimTolUpperLimit)           \
    X(GetAttPMIDimensionDimTolLowerLimit)           \
    X(GetAttPMIDimensionPrecision)                  \
    X(GetAttPMIDimensionTolerancePrecision)         \
    X(GetAttPMIDimensionAlphaNumTolUpperVal)        \
    X(GetAttPMIDimensionAlphaNumTolLowerVal)        \
    X(GetAttPMIDimensionNote)                       \
    X(GetAttDimensionLineExtremities)               \
    X(GetAttDimensionUpperNote)                     \
    X(GetAttDimensionLowerNote)                     \
    X(GetAttDimensionBeforeNote)                    \
    X(GetAttDimensionAfterNote)                     \
    X(GetAttDimensionPrefixNote)                    \
    X(GetAttDimensionSuffixNote)                    \
    X(GetAttDimensionBelowNote)                     \
    X(GetAttDimensionFakeDimAlphaNumericVal)        \
    X(GetAttDimensionHoleCalloutAlphaNumericVal)    \
    X(GetAttDatumLabel)                             \
    X(GetAttDatumTargets)                           \
    X(GetAttDatumTargetType)                        \
    X(GetDatumTargetPostion1)                       \
    X(GetDatumTargetPostion2)                       \
    X(GetAttDatumTargetName)                        \
    X(GetAttDatumTargetNote)                        \
    X(GetAttDatumRefFrameDatumReferenceTags)        \
    X(GetAttDatumRefFrameNote)                      \
    X(GetAttDatumRefModifiedDatumCount)             \
    X(GetAttDatumRefModifiedDatumTag)               \
    X(GetAttDatumRefLabel)                          \
    X(GetAttDatumRefDatumAnnotTags)                 \
    X(GetAttDatumRefDatumModifiers)                 \
    X(GetAttDatumRefModifiedDatumZoneModifiers)     \
    X(GetAttGeomTolTolType)                         \
    X(IsAttGeomTolAllAround)                        \
    X(IsAttGeomTolComposite)                        \
    X(GetAttGeomTolRowCount)                        \
    X(GetAttGeomTolModDiaType)                      \
    X(GetAttGeomTolTolMagnitude)                    \
    X(GetAttGeomTolRefinementTol)                   \
    X(GetAttGeomTolRateUnit1)                       \
    X(GetAttGeomTolRateUnit2)                       \
    X(GetAttGeomTolDatumReferenceFrame)             \
    X(GetAttGeomTolCompositeDiaType)                \
    X(GetAttGeomTolCompositeTolMagnitude)           \
    X(GetAttGeomTolCompositeTolRateUnit1)           \
    X(GetAttGeomTolCompositeTolRateUnit2)           \
    X(GetAttGeomTolCompositeDatumReferenceFrame)    \
    X(GetAttGeomTolRowDiameterModifierType)         \
    X(GetAttGeomTolRowTolMagnitude)                 \
    X(GetAttGeomTolRowRefinementTol)                \
    X(GetAttGeomTolRowRateUnit1)                    \
    X(GetAttGeomTolRowRateUnit2)                    \
    X(GetAttGeomTolRowDatumReferenceFrame)          \
    X(GetAttGeomTolZoneModifierCount)               \
    X(GetAttGeomTolZoneModifierType)                \
    X(GetAttGeomTolProjectedMagnitude)              \
    X(GetAttGeomTolProfileShift)                    \
    X(GetAttGeomTolCompositeZoneModifierType)       \
    X(GetAttGeomTolRowZoneModifiers)                \
    X(GetAttGeomTolNote)                            \
    X(GetAttGeomTolUpperNote)                       \
    X(GetAttGeomTolLowerNote)                       \
    X(GetAttGeomTolBeforeNote)                      \
    X(GetAttGeomTolAfterNote)                       \
    X(GetAttGeomTolPrefixNote)                      \
    X(GetAttGeomTolSuffixNote)                      \
    X(GetAttPMIDisplayPoint)                        \
    X(GetAttPMIDisplayPlaneNormal)                  \
    X(GetAttPMIPrimaryDirection)                    \
    X(GetAttPMILeaderTags)                          \
    X(GetAttLeaderHeadPoint)                        \
    X(GetAttLeaderTailPoint)                        \
    X(GetAttPMITextString)                          \
    X(GetAttPMIFlagNoteTextString)                  \
    X(GetAttRoughnessObtentionType)                 \
    X(GetAttRoughnessApplicabilityType)             \
    X(GetAttRoughnessFieldCount)                    \
    X(GetAttRoughnessFieldAt)                       \
    X(GetAttRoughnessScaleFactor)                   \
    X(GetAttMIPointBody)                            \
    X(GetAttManfEntity)                             \
    X(GetAttMfgType)                                \
    X(GetAttGroupType)                              \
    X(GetAttTag)                                    \
    X(GetAttName)                                   \
    X(GetAttLabel)                                  \
    X(IsAssemblyCutFeature)                         \
    X(IsAssemblyCutTool)                            \
    X(GetOrCreateMiBody)                            \
    X(AddUserProperty)                              \
    X(AddUDAValues)

// ---- The kernel session ----------------------------------------------------------

// Every definition row of the library, and the names it only looks up.
std::vector<const ktwi::AttDefRow*> LibraryRows() {
    // The result holds addresses of rows, not copies. That works because the tables are
    // namespace-scope constants that outlive every session.
    std::vector<const ktwi::AttDefRow*> rows;
    // Takes the table by reference to array, so the length survives and the range-for can walk it.
    // The loop variable has to be a reference too: with a copy, each stored pointer would name a
    // loop local that is gone by the next row.
    auto add = [&rows](const auto& table) {
        for (const ktwi::AttDefRow& row : table) {
            rows.push_back(&row);
        }
    };
    add(ktwi::kHoleDefinitions);
    add(ktwi::kThreadDefinitions);
    add(ktwi::kPatternDefinitions);
    add(ktwi::kDimensionDefinitions);
    add(ktwi::kDatumDefinitions);
    add(ktwi::kGeomTolDefinitions);
    add(ktwi::kAnnotationDisplayDefinitions);
    add(ktwi::kMiBodyDefinitions);
    add(ktwi::kUserPropertyDefinitions);
    // These two definitions are single rows rather than tables, so their addresses go in directly.
    rows.push_back(&ktwi::kModifiedDatumDefinition);
    rows.push_back(&ktwi::kZoneModifierDefinition);
    return rows;
}

// Define uses these names as they stand, without MapAttDefName. They have no row to draw a layout
// from, so they get arbitrary layouts only.
const char* const kLookedUpNames[] = {
    ktwi::kLegacyDimensionName, ktwi::kLegacyDatumReferenceName, ktwi::kGeomTol2Name,
    ktwi::kGeomTolName,         ktwi::kSystemWideNameDefinition, "SDL/TYSA_NAME",
};

// Attach switches on these types when it fills an attribute. A type added here without a case
// there would fall to the default branch and be filled with vectors.
const int kFieldTypes[] = {5901, 5902, 5903, 5904, 5905, 5906, 5910};
const int kOwnerClasses[] = {6005, 5008, 5006, 2002, 5004};
const int kStatuses[] = {1, 9, 20, 21, 22, 23, 25, 28, 1000};

// Build always adds at least one group, a face, the part and a foreign group, so entities holds 4
// to 15 tags. Attach relies on it not being empty when it draws an index up to size - 1.
struct Session {
    int part = 0;
    std::vector<int> entities;  // groups, a face, the part, a second part's group
};

// A definition of a library name: the library's own layout, or any other.
void Define(fuzz::Input& in, const std::vector<const ktwi::AttDefRow*>& rows) {
    // One draw in five takes a looked-up name, the other four a row of the library. The row below
    // is drawn in both cases, but its name and layout are used only when lookedUp is false.
    const bool lookedUp = in.Between(0, 4) == 0;
    const ktwi::AttDefRow& row =
        *rows[static_cast<std::size_t>(in.Between(0, static_cast<int>(rows.size()) - 1))];
    // A row's name goes through the library's own mapping, so that a definition with a foreign
    // layout sits under the same name the mapping yields for the row.
    const std::string name = lookedUp ? in.Pick(kLookedUpNames) : ktwi::MapAttDefName(row.name);
    // The first definition of a name stays for the whole session; a later draw of the same name
    // adds nothing. The number of definitions can therefore be lower than the number of rounds in
    // Build.
    if (simkernel::FindAttDefTag(name) != 0) {
        return;
    }
    // Half of the row draws let the library create the definition itself, which gives the
    // accessors a layout they expect. The handle is only needed for the call. The other half, and
    // every looked-up name, continue to the arbitrary layout below.
    if (!lookedUp && in.Bit()) {
        ktwi::AttDefHandle handle;
        ktwi::EnsureAttDef(row, handle);
        return;
    }
    // Zero to three owner classes, with repeats possible, so a definition may also have no owner
    // at all.
    std::vector<int> owners;
    for (int i = in.Between(0, 3); i > 0; --i) {
        owners.push_back(in.Pick(kOwnerClasses));
    }
    std::vector<int> types;
    std::vector<std::string> fieldNames;
    // Decided once for the whole definition: either every field gets a name or fieldNames stays
    // empty. Since i counts down, three fields are named F3, F2, F1 in that order. A draw of zero
    // gives a definition without fields.
    const bool named = in.Bit();
    for (int i = in.Between(0, 26); i > 0; --i) {
        types.push_back(in.Pick(kFieldTypes));
        if (named) {
            fieldNames.push_back("F" + std::to_string(i));
        }
    }
    // The class is drawn as well: 5801 is the one the hole, pattern and thread tables use, 5806 is
    // a different one that those rows never ask for.
    simkernel::DefineAttDef(name, in.Bit() ? 5801 : 5806, owners, types, fieldNames);
}

std::vector<int> Ints(fuzz::Input& in) {
    // Holds zero to six values. An empty result still gets written by the callers, which gives a
    // field that was set but has no entries, as opposed to one that was never set.
    std::vector<int> values;
    for (int i = in.Between(0, 6); i > 0; --i) {
        // Mostly small values, which are also the ids the groups carry.
        values.push_back(in.Bit() ? in.Between(-1, 20) : static_cast<int>(in.Word()) - 100);
    }
    return values;
}

std::u16string Text16(fuzz::Input& in) {
    // The alphabet has no zero unit, so the text cannot end early at a terminator inside it.
    // 0xD800 is a high surrogate and no low surrogate is on offer, so it always stays unpaired and
    // the readers meet malformed UTF-16. A draw of zero units gives an empty text.
    static const char16_t kUnits[] = {u'A', u'b', u' ', 0x25C6, 0x25A0, 0x25BA,
                                      u'!', u'%', u'^', u'@',   0xD800, 0x00E9};
    std::u16string text;
    for (int i = in.Between(0, 24); i > 0; --i) {
        text.push_back(in.Pick(kUnits));
    }
    return text;
}

// An attribute of a session definition on an entity, its fields set or not.
void Attach(fuzz::Input& in, const Session& s) {
    const std::vector<std::string> names = simkernel::AttDefNames();
    // Without this check the draw below would run over the range 0 to -1 and index an empty
    // vector.
    if (names.empty()) {
        return;
    }
    const std::string& name =
        names[static_cast<std::size_t>(in.Between(0, static_cast<int>(names.size()) - 1))];
    // The entity is drawn without regard to the owner classes of the definition, so the two need
    // not fit together.
    const int entity = s.entities[static_cast<std::size_t>(
        in.Between(0, static_cast<int>(s.entities.size()) - 1))];
    int attrib = 0;
    try {
        attrib = simkernel::AttachAttribute(entity, name);
    } catch (const std::logic_error&) {
        return;  // a second attribute of a single-attribute class
    }
    // The pointer is dereferenced unchecked: name came from AttDefNames just above, so the
    // definition exists. The values follow the definition's actual field types, not those of the
    // library's row, and so fit whichever layout Define chose.
    const std::vector<int>& types = simkernel::AttDefNamed(name)->fieldTypes;
    for (std::size_t field = 0; field < types.size(); ++field) {
        if (in.Between(0, 3) == 0) {
            continue;  // never set
        }
        const int f = static_cast<int>(field);
        switch (types[field]) {
            case 5901:
                simkernel::SetInts(attrib, f, Ints(in));
                break;
            case 5902:
                // The first value runs from -1.0 to 1.0 in quarter steps, for example 3 * 0.25 =
                // 0.75, and includes zero. All of these are exact in binary. The second value
                // gives the field more than one entry.
                simkernel::SetDoubles(attrib, f, {in.Between(-4, 4) * 0.25, 1.5});
                break;
            case 5903:
                simkernel::SetString(attrib, f, in.Bit() ? "" : "instances 1,3");
                break;
            case 5910:
                simkernel::SetUString(attrib, f, Text16(in));
                break;
            default:
                // Types 5904, 5905 and 5906 all end up here and take zero to three equal vectors.
                // With zero the field is set but empty.
                simkernel::SetVectors(
                    attrib, f,
                    std::vector<PK_VECTOR_s>(static_cast<std::size_t>(in.Between(0, 3)),
                                             PK_VECTOR_s{1.0, 0.0, -1.0}));
                break;
        }
    }
}

Session Build(fuzz::Input& in) {
    Session s;
    s.part = simkernel::CreatePart();
    // The tag definition is created before any group, because the loop below attaches it. The
    // lambda keeps the handle local and hands on only the definition's tag. This relies on the
    // library call succeeding, which is one reason faults are injected only after Build.
    const int tagDef = [] {
        ktwi::AttDefHandle handle;
        ktwi::EnsureAttDef(ktwi::RowNamed(ktwi::kMiBodyDefinitions, "KTWATTRIB_TAG"), handle);
        return handle.tag;
    }();
    for (int i = in.Between(1, 12); i > 0; --i) {
        const int group = simkernel::CreateGroup(s.part, in.Between(1000, 1003));
        s.entities.push_back(group);
        // Three groups in four get a tag attribute. Its values come from the same Ints as the
        // other integer fields, so small numbers stored elsewhere often match an id some group
        // carries, while others match none.
        if (in.Between(0, 3) != 0) {
            simkernel::SetInts(simkernel::AttachAttribute(group, tagDef), 0, Ints(in));
        }
    }
    s.entities.push_back(simkernel::CreateEntity(simkernel::kClassFace, s.part));
    s.entities.push_back(s.part);
    // This group belongs to a part of its own, so accessors also meet an entity outside s.part.
    // The second part itself is not added to the list.
    s.entities.push_back(simkernel::CreateGroup(simkernel::CreatePart()));
    const std::vector<const ktwi::AttDefRow*> rows = LibraryRows();
    // All definitions come before all attributes, since Attach picks from the names that exist at
    // that moment. The counts may be zero, which leaves a session with little beyond the tag
    // definition.
    for (int i = in.Between(0, 24); i > 0; --i) {
        Define(in, rows);
    }
    for (int i = in.Between(0, 40); i > 0; --i) {
        Attach(in, s);
    }
    return s;
}

void InjectFaults(fuzz::Input& in) {
    for (int i = in.Between(0, 3); i > 0; --i) {
        // Fn::Count closes the enumeration, so Count - 1 is the last real function and a new one
        // placed before it is picked up without a change here.
        const auto fn =
            static_cast<simkernel::Fn>(in.Between(0, static_cast<int>(simkernel::Fn::Count) - 1));
        // Status, skip and times are drawn before the function is tested, so a draw of MEMORY_free
        // uses up the same input as any other and simply injects nothing. Up to three faults can
        // be active, fewer if that happens.
        const int status = in.Pick(kStatuses);
        const int skip = in.Between(0, 30);
        const int times = in.Between(-1, 3);
        // A release that fails keeps its block: nothing a caller can mend.
        if (fn != simkernel::Fn::MEMORY_free) {
            simkernel::InjectError(fn, status, skip, times);
        }
    }
    // One input in four also ties an error to the lookup of a single definition name. Other
    // definitions are unaffected by it, so an accessor that consults several can see one fail and
    // the next succeed.
    if (in.Between(0, 3) == 0) {
        const std::vector<std::string> names = simkernel::AttDefNames();
        if (!names.empty()) {
            simkernel::InjectFindError(
                names[static_cast<std::size_t>(in.Between(0, static_cast<int>(names.size()) - 1))],
                in.Pick(kStatuses));
        }
    }
    // Set on every input, to true in one case out of six, rather than only when wanted.
    simkernel::InjectNoString(in.Between(0, 5) == 0);
    // This limits the kernel's allocator only. C++ allocations of the library still succeed, which
    // is why the main loop may treat std::bad_alloc as a failure.
    if (in.Between(0, 3) == 0) {
        simkernel::FailMemoryAllocAfter(in.Between(0, 40));
    }
}

// ---- Calls and what they hand back ----------------------------------------------

// A returned 16-bit string: readable to its terminator, the library's.
void Release(PsWideChar*& text) {
    // Walks the text before releasing it, so that a missing terminator or a stale pointer shows as
    // a bad read under the address sanitizer. A null pointer leaves n at 0 and passes; a non-null
    // one needs at least one unit before the terminator.
    std::size_t n = 0;
    while (text != nullptr && text[n] != 0) {
        ++n;
    }
    Check(text == nullptr || n > 0, "a returned string is never empty");
    Ps_MiAttributes::ReleaseMemoryOf(text);
}

// A returned 8-bit string: the kernel's.
void Release(char*& text) {
    // Ownership is checked before the release, so a string from another allocator is reported here
    // by name and not as a foreign free later on.
    Check(text == nullptr || simkernel::IsKernelBlock(text), "an 8-bit string is the kernel's");
    PK_MEMORY_free(text);
    text = nullptr;
}

// A returned list: the kernel's list, or an array of the library's.
template <typename T>
void Release(T*& list) {
    // Strings never get here: for PsWideChar and char the plain overloads above match equally well
    // and a non-template wins over a template.
    if (list == nullptr) {
        return;
    }
    // The pointer's type does not tell who owns an integer or similar list, so the kernel is
    // asked. Releasing through the wrong side would either count as a foreign free or leave kernel
    // memory outstanding.
    if (simkernel::IsKernelBlock(list)) {
        PK_MEMORY_free(list);
        list = nullptr;
    } else if constexpr (std::is_same_v<T, PK_VECTOR_s>) {
        // Vector lists may come from the kernel alone. The constexpr test also discards the branch
        // below for PK_VECTOR_s, so ReleaseMemoryOf need not accept a vector pointer.
        Check(false, "a vector list that is not the kernel's");
    } else {
        Ps_MiAttributes::ReleaseMemoryOf(list);
    }
}

struct Caller {
    // One Run overload exists per accessor signature, and the type of the function pointer selects
    // it. Each draws the arguments, makes the call and releases what came back. An accessor with a
    // new signature needs an overload here before it can join the list, or kCalls will not
    // compile.
    fuzz::Input& in;
    const Session& s;

    int Entity() {
        // The range goes two past the last index. With four entities, 0 to 3 pick one of them, 4
        // gives the null tag and 5 gives an arbitrary number.
        const int pick = in.Between(0, static_cast<int>(s.entities.size()) + 1);
        if (pick == static_cast<int>(s.entities.size())) {
            return 0;
        }
        if (pick > static_cast<int>(s.entities.size())) {
            return in.Between(-1, 300);  // any tag: attributes, definitions, nothing
        }
        return s.entities[static_cast<std::size_t>(pick)];
    }
    // Covers negative indices and, as Ints makes at most six values, one past the end of the
    // longest list it can build.
    int Index() { return in.Between(-2, 6); }

    template <typename T>
    void Run(bool (*f)(int, T&)) {
        // Serves the accessors with a single plain output, whatever its type. Neither the result
        // nor the value is checked, as the session is arbitrary; the call only has to return and
        // keep the memory balance.
        T value{};
        f(Entity(), value);
    }
    // A string is handed out exactly when the result is true; only the main
    // note of a tolerance may be true without one (a field holding no main
    // note).
    static void CheckStringResult(bool ok, const void* text, bool mayBeTrueWithout) {
        // The conditional binds last: a true result needs a text unless mayBeTrueWithout is set,
        // and a false result needs null in every case.
        Check(ok ? text != nullptr || mayBeTrueWithout : text == nullptr,
              "a string is handed out exactly when the result is true");
    }
    void Run(bool (*f)(int, PsWideChar*&)) {
        PsWideChar* text = nullptr;
        const bool ok = f(Entity(), text);
        // Comparing the function pointer singles out the one accessor allowed to return true
        // without a text.
        CheckStringResult(ok, text, f == &Ps_MiAttributes::GetAttGeomTolNote);
        Release(text);
    }
    void Run(bool (*f)(int, char*&)) {
        char* text = nullptr;
        const bool ok = f(Entity(), text);
        CheckStringResult(ok, text, false);
        Release(text);
    }
    template <typename T>
    void Run(bool (*f)(int, int&, T*&)) {
        // The count starts at a value no list length can have and is not checked afterwards. Only
        // the list matters here, and Release finds out who owns it.
        int count = -7;
        T* list = nullptr;
        f(Entity(), count, list);
        Release(list);
    }
    template <typename T>
    void Run(bool (*f)(int, int, T&)) {
        // Entity and Index are drawn in separate statements because C++ does not fix the order in
        // which function arguments are evaluated. Inside the call, the same input could turn into
        // different arguments with another compiler and a saved failure would not replay.
        const int entity = Entity();
        const int index = Index();
        T value{};
        f(entity, index, value);
    }
    void Run(bool (*f)(int, int, PsWideChar*&)) {
        const int entity = Entity();
        const int index = Index();
        PsWideChar* text = nullptr;
        CheckStringResult(f(entity, index, text), text, false);
        Release(text);
    }
    void Run(bool (*f)(int, PK_VECTOR_s&, PK_VECTOR_s&)) {
        PK_VECTOR_s first{};
        PK_VECTOR_s second{};
        f(Entity(), first, second);
    }
    template <typename Type>
    void Run(bool (*f)(int, int, int&, Type*&, int*&, double*&)) {
        int count = -7;
        Type* types = nullptr;
        int* flags = nullptr;
        double* magnitudes = nullptr;
        const int entity = Entity();
        const int index = Index();
        f(entity, index, count, types, flags, magnitudes);
        // Each array is released on its own, whatever the call returned. A call that stops halfway
        // may have filled only some of them, and each release asks anew who owns the block.
        Release(types);
        Release(flags);
        Release(magnitudes);
    }
    void Run(bool (*f)(int)) { f(Entity()); }
    void Run(bool (*f)(int*&, int, int&)) {
        // Passes a prefix of the session's bodies: with three bodies and a draw of 2, the first
        // two. An empty prefix goes in as a null pointer with count 0.
        std::vector<int> bodies = simkernel::Bodies();
        bodies.resize(static_cast<std::size_t>(in.Between(0, static_cast<int>(bodies.size()))));
        // The parameter is a reference to a pointer, so the call gets this separate variable. The
        // vector keeps its storage even if the pointer is changed.
        int* list = bodies.empty() ? nullptr : bodies.data();
        int body = -7;
        f(list, static_cast<int>(bodies.size()), body);
    }
    void Run(bool (*f)(int&, PsWideChar*, PsWideChar*&, PsWideChar*&, int)) {
        // The texts are local, writable arrays with their own terminators, because the parameters
        // are pointers to non-const characters and a literal would not bind to them.
        PsWideChar group[] = {u'U', u'D', u'A', 0};
        PsWideChar name[] = {u'm', u'a', u't', 0};
        PsWideChar value[] = {u's', u't', u'e', u'e', u'l', 0};
        // Name and value go in by reference to pointer, which needs pointer variables and not the
        // arrays themselves. Each is null in half of the draws, independently of the other and of
        // the group name.
        PsWideChar* nameOut = in.Bit() ? name : nullptr;
        PsWideChar* valueOut = in.Bit() ? value : nullptr;
        // A copy, since the parameter is a non-const reference and the session is const. Whatever
        // the call writes to it does not change the part later calls use.
        int part = in.Bit() ? s.part : Entity();
        PsWideChar* groupName = in.Bit() ? group : nullptr;
        const int valueType = in.Between(-1, 3);
        f(part, groupName, nameOut, valueOut, valueType);
    }
};

// The name is kept for failure messages. A plain function pointer is enough for run, as the
// lambdas in the table capture nothing.
struct Call {
    const char* name;
    void (*run)(Caller&);
};

#define KTWI_FUZZ_CALL(name) {#name, [](Caller& c) { c.Run(&Ps_MiAttributes::name); }},
// The input picks an entry by its position. Adding, removing or moving an accessor in the list can
// therefore change which calls a saved input makes.
const Call kCalls[] = {KTWI_FUZZ_ACCESSORS(KTWI_FUZZ_CALL)};
#undef KTWI_FUZZ_CALL

// One of these is chosen per input and set before Build, so the definitions made there and the
// accessors called afterwards run under the same setting.
const char* const kWideNameSettings[] = {nullptr, "False", "True", ""};

}  // namespace

// The libFuzzer entry point, run many times in one process, so each input first clears what the
// last one left. Then come the setting, the session, the faults and up to 40 calls. All calls
// share one session and its remaining faults, so a later call sees whatever state the earlier ones
// left behind.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    simkernel::Reset();
    simkernel::SetFindLogEnabled(false);
    // Reset has replaced the simulated kernel, so tags the library may still hold from the
    // previous input mean nothing now. Ending its session as well keeps one input from depending
    // on another.
    ktwi::OnKernelSessionEnd();
    fuzz::SetEnv(ktwi::kNewSystemAttributesOnlyVariable, in.Pick(kWideNameSettings));
    const Session session = Build(in);
    // Has to follow Build, which itself creates definitions through the library; a fault placed
    // earlier could strike the setup instead of the accessor under test.
    InjectFaults(in);

    Caller caller{in, session};
    for (int i = in.Between(1, 40); i > 0; --i) {
        const int which = in.Between(0, static_cast<int>(sizeof kCalls / sizeof kCalls[0]) - 1);
        const Call& call = kCalls[which];
        // Only std::bad_alloc is caught, to name the accessor in the message. Any other exception
        // leaves the function uncaught and ends the run.
        try {
            call.run(caller);
        } catch (const std::bad_alloc&) {
            Check(false,
                  std::string(call.name) + ": std::bad_alloc while the library's memory lasts");
        }
        // Both balances are checked after every call and not once at the end, so the message names
        // the accessor that upset them. They hold only because Run has already released everything
        // the call handed out.
        Check(simkernel::ForeignFreeCount() == 0,
              std::string(call.name) + ": released only what the kernel handed out");
        Check(simkernel::LiveBlockCount() == 0,
              std::string(call.name) + ": no kernel memory outstanding");
    }
    // Faults are lifted before the session ends, so that the library's own cleanup does not run
    // into an injected error.
    simkernel::ClearFaults();
    ktwi::OnKernelSessionEnd();
    return 0;
}
