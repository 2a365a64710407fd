// Allocation-failure sweeps of the accessors: for a representative call of
// every family, the 1st, 2nd, ... allocation fails in turn, until the call
// runs without meeting a failure. Two allocators are swept: the kernel's
// (PK_MEMORY_alloc and the kernel's own allocations for what it hands out),
// whose failures reach the library as kernel statuses, and the library's own
// (operator new), whose exhaustion may leave the accessor as std::bad_alloc
// and nothing else. Every run leaves no kernel memory outstanding, releases
// every library block it took (counted where the kernel allocates nothing
// itself; LeakSanitizer everywhere), and leaves the same call working. Each
// call is swept in a session prepared with data and in an empty session,
// where it first creates its definitions.
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "annotation_groups.h"
#include "attributes/group_lookup.h"
#include "attributes/session_hooks.h"
#include "features/hole_attributes.h"
#include "features/pattern_attributes.h"
#include "features/thread_attributes.h"
#include "kernel_test.h"
#include "library_allocation.h"
#include "mibody/wide_names.h"
#include "pmi/annotation_display.h"
#include "pmi/datum_reference.h"
#include "pmi/datums.h"
#include "pmi/dimension_attributes.h"
#include "pmi/geometric_tolerance.h"
#include "pmi/geometric_tolerance_notes.h"
#include "test_platform.h"

namespace {

namespace sk = simkernel;

// What a call gave back, summarised without allocating (so that the summary
// itself never meets the failure).
struct Outcome {
    // What the accessor returned. Outputs go into values, and slots a call has no use for stay 0,
    // so they compare equal.
    bool result = false;
    double values[4] = {};

    // The comparison is exact, without a tolerance, because both sides come from the same call on
    // identically prepared data.
    bool operator==(const Outcome& other) const {
        for (int i = 0; i < 4; ++i) {
            if (values[i] != other.values[i]) {
                return false;
            }
        }
        return result == other.result;
    }
};

// Lets a failed EXPECT_EQ print both outcomes in readable form.
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    return os << (o.result ? "true" : "false") << " [" << o.values[0] << ", " << o.values[1] << ", "
              << o.values[2] << ", " << o.values[3] << "]";
}

// A library string: its length and first character; released.
double Summary(PsWideChar*& text) {
    // A null text counts as 0. Otherwise the length is scaled by 1000 and the first character
    // added: "M10" gives 3 * 1000 + 77 = 3077. A lost, cut or different text therefore shows in
    // one number.
    double summary = 0.0;
    if (text != nullptr) {
        std::size_t n = 0;
        while (text[n] != 0) {
            ++n;
        }
        summary = 1000.0 * static_cast<double>(n) + static_cast<double>(text[0]);
    }
    // Released only after the first character has been read. Failed calls come through here too,
    // with a null pointer.
    Ps_MiAttributes::ReleaseMemoryOf(text);
    return summary;
}

// The entities of a session, made anew for every run.
struct Scene {
    int part = 0;
    int group = 0;      // the annotation or feature group read
    int frame = 0;      // a geometric tolerance (row layout)
    int reference = 0;  // a datum reference (current layout)
};
// Shared by the preparing functions and the calls, whose lambdas capture nothing and look the tags
// up when they run. Fresh refills it for each run, so tags must not be kept from one run to the
// next.
Scene scene;

using ktwi::RowNamed;

int Define(const ktwi::AttDefRow& row) {
    return AnnotationGroups::Definition(row);
}

// Attaches to the current scene's group, so Fresh must have created that group first.
int OnGroup(const ktwi::AttDefRow& row) {
    return sk::AttachAttribute(scene.group, Define(row));
}

// ---- The calls ---------------------------------------------------------------------

template <typename Accessor>
Outcome WideString(Accessor accessor, int entity) {
    // Starts as null, so an accessor that fails without touching its output is summarised as 0.
    PsWideChar* text = nullptr;
    Outcome o;
    o.result = accessor(entity, text);
    o.values[0] = Summary(text);
    return o;
}

template <typename Element>
Outcome KernelList(bool (*accessor)(int, int&, Element*&), int entity) {
    // A count of -1 that survives the call shows that the accessor left its outputs alone, which
    // differs from an empty list with count 0.
    int count = -1;
    Element* list = nullptr;
    Outcome o;
    o.result = accessor(entity, count, list);
    o.values[0] = count;
    o.values[1] = list != nullptr ? 1.0 : 0.0;
    // These lists are the kernel's own blocks, so they go back through PK_MEMORY_free and not
    // through ReleaseMemoryOf. A block kept here would upset the kernel balance checked after the
    // call.
    PK_MEMORY_free(list);
    return o;
}

// The three library arrays of a zone-modifier walk.
template <typename Type, typename Accessor>
Outcome ZoneModifierArrays(Accessor accessor, int entity, int index) {
    int count = -1;
    Type* types = nullptr;
    int* flags = nullptr;
    double* magnitudes = nullptr;
    Outcome o;
    o.result = accessor(entity, index, count, types, flags, magnitudes);
    o.values[0] = count;
    // Only types is tested for null, so the loop takes the three arrays as handed out together. An
    // untouched count of -1 ends it at once.
    for (int i = 0; types != nullptr && i < count; ++i) {
        // The weight by position makes the order count: types a, b give a + 2b, while b, a give b
        // + 2a.
        o.values[1] += static_cast<int>(types[i]) * (i + 1);
        o.values[2] += flags[i];
        o.values[3] += magnitudes[i];
    }
    // Each array is a separate library block and is released on its own; one left out would show
    // in the live-block count of the sweep.
    Ps_MiAttributes::ReleaseMemoryOf(types);
    Ps_MiAttributes::ReleaseMemoryOf(flags);
    Ps_MiAttributes::ReleaseMemoryOf(magnitudes);
    return o;
}

struct AccessorCase {
    const char* name;
    // Runs at the end of Fresh, when scene already holds a part and a group. It is skipped for the
    // empty session.
    std::function<void()> prepare;  // data of the prepared session
    std::function<Outcome()> call;
    // For such a case Sweep compares only the returned result and does not count library blocks,
    // since each call changes the session it runs in.
    bool writes;  // the call creates entities or attributes
};

// GoogleTest uses this to print the parameter by its name.
void PrintTo(const AccessorCase& c, std::ostream* os) {
    *os << c.name;
}

// ---- Prepared sessions ---------------------------------------------------------------

void ZoneModifierGroups(const AnnotationGroups& groups) {
    // The tags 40 and 41 are named again by the datum and row records below. Change them here and
    // there together.
    groups.ZoneModifier(40, 4, 0, 0.0);
    groups.ZoneModifier(41, 5, 1, 0.25);
}

// Builds a chain of tags: the reference lists the datums 60 and 61, datum 60 lists the zone
// modifiers 40 and 41, and datum 61 lists none. The calls read index 0, the datum that has
// modifiers.
void PrepareDatumReference() {
    const AnnotationGroups groups(scene.part);
    ZoneModifierGroups(groups);
    groups.ModifiedDatum(60, 7, {40, 41});
    groups.ModifiedDatum(61, 9, {});
    scene.reference = groups.Plain();
    const int attrib = sk::AttachAttribute(
        scene.reference, Define(RowNamed(ktwi::kDatumDefinitions, "KTWATTRIB_PMI_DREF_2")));
    sk::SetInts(attrib, 0, {60, 61});
}

// Builds the row layout: the frame names row 21, and the record attached to the group tagged 21
// names the zone modifiers. The frame also carries the note that the GeomTolNote case reads.
void PrepareRowFrame() {
    const AnnotationGroups groups(scene.part);
    ZoneModifierGroups(groups);
    const int row = groups.Tagged(21);
    const int record = sk::AttachAttribute(row, Define(ktwi::kGeomTolRowDefinition));
    // Of these entries only 40 and 41 are tags given out above. The 0 and 99 between them make the
    // walk go past entries without a zone modifier group.
    sk::SetInts(record, 5, {40, 0, 99, 41});
    scene.frame = groups.Plain();
    const int frame = sk::AttachAttribute(scene.frame, Define(ktwi::kGeomTolRowsDefinition));
    sk::SetInts(frame, 4, {21});
    // Two parts of text joined by one run of separator characters, all stored in a single field.
    const std::u16string note = u"upper\u25A0\u25BA!%^@\u25BA\u25A0main note";
    sk::SetUString(frame, 5, note);
}

// Builds the flat layout, with all data in fields of one attribute on the scene's group. The
// definition is spelled out here: 26 fields, of which 20 to 25 have the type that takes 16-bit
// strings.
void PrepareFlatFrame() {
    std::vector<int> types(26, 5901);
    for (int field = 20; field < 26; ++field) {
        types[static_cast<std::size_t>(field)] = 5910;
    }
    const int flat = sk::DefineAttDef(ktwi::kGeomTolName, 5801, {6005}, types);
    // One string holds four parts with U+25C6 between them. The case asks for the lower note, so
    // the accessor has to get past three separators to reach the last part.
    sk::SetUString(sk::AttachAttribute(scene.group, flat), 20,
                   u"upper\u25C6before\u25C6after\u25C6lower");
}

// The table of swept calls. No lambda captures anything, so the same entries serve every rebuilt
// session. The name also becomes part of the test name, so it must be unique and made of letters
// and digits.
std::vector<AccessorCase> Cases() {
    return {
        {"HoleThreadType",
         [] {
             sk::SetUString(OnGroup(RowNamed(ktwi::kHoleDefinitions, "KTWATTRIB_HLTHRDTYPE")), 0,
                            u"M8x1.25");
         },
         [] { return WideString(&Ps_MiAttributes::GetAttHoleThreadType, scene.group); }, false},
        {"ThreadScrewSize",
         [] {
             sk::SetUString(OnGroup(RowNamed(ktwi::kThreadDefinitions, "KTWATTRIB_THRDSIZE")), 0,
                            u"M10");
         },
         [] { return WideString(&Ps_MiAttributes::GetAttThreadScrewSize, scene.group); }, false},
        {"PatternInstancePositions",
         [] {
             // The positions may all be alike, because KernelList keeps only the count and whether
             // there is a list.
             sk::SetVectors(
                 OnGroup(RowNamed(ktwi::kPatternDefinitions, "KTWATTRIB_PATINSTPOSITION")), 1,
                 std::vector<PK_VECTOR_s>(4, PK_VECTOR_s{1.0, 2.0, 3.0}));
         },
         [] { return KernelList(&Ps_MiAttributes::GetAttPatternInstancePositions, scene.group); },
         false},
        {"PatternDeactivatedInstances",
         [] {
             sk::SetString(OnGroup(RowNamed(ktwi::kPatternDefinitions, "KTWATTRIB_PATINSTDEACTV")),
                           0, "2,5");
         },
         [] {
             // A plain char text from the kernel, so WideString does not fit. The first character
             // is enough to tell it from no text, and the block is freed with PK_MEMORY_free.
             char* text = nullptr;
             Outcome o;
             o.result = Ps_MiAttributes::GetAttDeactivatedPatternInstances(scene.group, text);
             o.values[0] = text != nullptr ? text[0] : 0;
             PK_MEMORY_free(text);
             return o;
         },
         false},
        {"DimensionText", [] { sk::SetUString(OnGroup(ktwi::kDimensionDefinition), 8, u"+0.1"); },
         [] {
             return WideString(&Ps_MiAttributes::GetAttPMIDimensionAlphaNumTolUpperVal,
                               scene.group);
         },
         false},
        {"DimensionNoteLegacySplit",
         [] {
             // A legacy definition with 23 fields, of which only field 10 takes a string. That
             // string packs five parts; the upper note is the fourth, and "upper note" alone would
             // be summarised as 10 * 1000 + 117 = 10117.
             std::vector<int> types(23, 5902);
             types[10] = 5910;
             const int legacy = sk::DefineAttDef(ktwi::kLegacyDimensionName, 5801, {6005}, types);
             sk::SetUString(sk::AttachAttribute(scene.group, legacy), 10,
                            u"pre\u25C6suf\u25C6bef\u25C6upper note\u25C6aft");
         },
         [] { return WideString(&Ps_MiAttributes::GetAttDimensionUpperNote, scene.group); }, false},
        {"DatumLabel",
         [] {
             sk::SetUString(OnGroup(RowNamed(ktwi::kDatumDefinitions, "KTWATTRIB_PMI_DATUM")), 2,
                            u"A");
         },
         [] { return WideString(&Ps_MiAttributes::GetAttDatumLabel, scene.group); }, false},
        {"DatumReferenceZoneModifiers", [] { PrepareDatumReference(); },
         [] {
             return ZoneModifierArrays<PMIDatumModifierType>(
                 &Ps_MiAttributes::GetAttDatumRefModifiedDatumZoneModifiers, scene.reference, 0);
         },
         false},
        {"DatumReferenceDatumTags", [] { PrepareDatumReference(); },
         [] {
             int count = -1;
             int* tags = nullptr;
             Outcome o;
             o.result = Ps_MiAttributes::GetAttDatumRefDatumAnnotTags(scene.reference, count, tags);
             o.values[0] = count;
             // Keeps the order visible: tags 60, 61 give 60 + 610 = 670, while 61, 60 would give
             // 661. Reading tags[1] relies on the two datums set in PrepareDatumReference.
             o.values[1] = tags != nullptr ? tags[0] + 10 * tags[1] : 0;
             Ps_MiAttributes::ReleaseMemoryOf(tags);
             return o;
         },
         false},
        {"DatumReferenceLegacy",
         [] {
             // The older layout keeps its data in one attribute on the group, so no tagged groups
             // are needed. The string field is left unset.
             const int legacy = sk::DefineAttDef(ktwi::kLegacyDatumReferenceName, 5801, {6005},
                                                 {5901, 5901, 5910});
             const int attrib = sk::AttachAttribute(scene.group, legacy);
             sk::SetInts(attrib, 0, {101, 102});
             sk::SetInts(attrib, 1, {3, 0});
         },
         [] {
             return ZoneModifierArrays<PMIDatumModifierType>(
                 &Ps_MiAttributes::GetAttDatumRefModifiedDatumZoneModifiers, scene.group, 0);
         },
         false},
        {"GeomTolRowZoneModifiers", [] { PrepareRowFrame(); },
         [] {
             return ZoneModifierArrays<PMIZoneModifierType>(
                 &Ps_MiAttributes::GetAttGeomTolRowZoneModifiers, scene.frame, 0);
         },
         false},
        {"GeomTolNote", [] { PrepareRowFrame(); },
         [] { return WideString(&Ps_MiAttributes::GetAttGeomTolNote, scene.frame); }, false},
        {"GeomTolFlatNoteParts", [] { PrepareFlatFrame(); },
         [] { return WideString(&Ps_MiAttributes::GetAttGeomTolLowerNote, scene.group); }, false},
        {"DisplayText",
         [] {
             sk::SetUString(
                 OnGroup(RowNamed(ktwi::kAnnotationDisplayDefinitions, "KTWATTRIB_PMI_TEXT")), 1,
                 u"see note");
         },
         [] { return WideString(&Ps_MiAttributes::GetAttPMITextString, scene.group); }, false},
        {"Label",
         [] {
             sk::SetUString(OnGroup(RowNamed(ktwi::kMiBodyDefinitions, "KTWATTRIB_UNICODENAME")), 0,
                            u"bracket");
         },
         [] { return WideString(&Ps_MiAttributes::GetAttLabel, scene.group); }, false},
        {"Tag",
         [] {
             // Two values are stored although the accessor hands back one tag; the outcome records
             // which one it gives.
             sk::SetInts(OnGroup(AnnotationGroups::kTag), 0, {17, 18});
         },
         [] {
             int tag = -1;
             Outcome o;
             o.result = Ps_MiAttributes::GetAttTag(scene.group, tag);
             o.values[0] = tag;
             return o;
         },
         false},
        {"GetOrCreateMiBody", [] {},
         [] {
             int* bodies = nullptr;
             int body = -1;
             Outcome o;
             o.result = Ps_MiAttributes::GetOrCreateMiBody(bodies, 0, body);
             // Only whether a body came back is kept, as its tag number is of no interest.
             o.values[0] = body > 0 ? 1.0 : 0.0;
             return o;
         },
         true},
        {"AddUserProperty", [] {},
         [] {
             // Static arrays, so the call itself allocates nothing. A string built here would take
             // the failure meant for the accessor. They are not const because they are passed as
             // PsWideChar pointers, and each ends with its own zero.
             static PsWideChar group[] = {u'U', u'D', u'A', 0};
             static PsWideChar name[] = {u'm', u'a', u't', 0};
             static PsWideChar value[] = {u's', u't', u'e', u'e', u'l', 0};
             int part = scene.part;
             PsWideChar* propertyName = name;
             PsWideChar* propertyValue = value;
             Outcome o;
             o.result =
                 Ps_MiAttributes::AddUserProperty(part, group, propertyName, propertyValue, 3);
             return o;
         },
         true},
    };
}

class AccessorSweepTest : public KernelTest, public ::testing::WithParamInterface<AccessorCase> {
  protected:
    void SetUp() override {
        KernelTest::SetUp();
        if (const char* old = std::getenv(ktwi::kNewSystemAttributesOnlyVariable)) {
            // Copied into a string, because the pointer from getenv need not survive the change of
            // the variable below.
            saved_ = old;
        }
        // Cleared so that a setting in the environment of the test run cannot change what the
        // accessors do.
        test_platform::SetEnv(ktwi::kNewSystemAttributesOnlyVariable, nullptr);
    }
    void TearDown() override {
        // Comes first: a fatal assertion or an unexpected exception can leave Sweep with a failure
        // still armed, which would then strike the clean-up.
        library_allocation::Disarm();
        if (!saved_.empty()) {
            test_platform::SetEnv(ktwi::kNewSystemAttributesOnlyVariable, saved_.c_str());
        }
        KernelTest::TearDown();
    }

    // A fresh kernel session: a part and a group, and the case's data when
    // `prepared`.
    static void Fresh(bool prepared) {
        sk::Reset();
        sk::SetFindLogEnabled(false);
        // Follows the reset, so that the library drops what it remembers of the old session before
        // new entities are made.
        ktwi::OnKernelSessionEnd();
        // Sets frame and reference back to 0 as well, so no case can read a tag left by an earlier
        // run.
        scene = Scene{};
        scene.part = sk::CreatePart();
        scene.group = sk::CreateGroup(scene.part);
        if (prepared) {
            GetParam().prepare();
        }
    }

    void Sweep(bool prepared);

    // The variable's value before the test, put back by TearDown; empty when there was none.
    std::string saved_;
};

// Takes one undisturbed run as the reference, then repeats the call with failure n = 0, 1, 2, ...
// first in the kernel's allocator and then in the library's. Each loop ends with the first run
// that finishes before its failure is due, after that run has been checked like the others.
void AccessorSweepTest::Sweep(bool prepared) {
    const AccessorCase& c = GetParam();
    const std::string session = prepared ? "prepared session" : "empty session";
    Fresh(prepared);
    const Outcome expected = c.call();
    ExpectKernelBalanced();

    // The kernel's memory: reported to the library as kernel statuses.
    for (int n = 0;; ++n) {
        SCOPED_TRACE(session + ", kernel allocation " + std::to_string(n) + " fails");
        // Each n needs its own session: a call that got part of the way may have created
        // definitions, and the next run would then take another path with other allocations.
        Fresh(prepared);
        // Read after Fresh, so the allocations of the preparation do not count.
        const std::size_t attempts = sk::AllocationAttempts();
        sk::FailMemoryAllocAfter(n);
        // The outcome is not compared, since a call short of memory may well answer false. What
        // counts is that nothing is thrown, nothing stays allocated and the next call works.
        EXPECT_NO_THROW(c.call());
        // The n allowed allocations and at least one more must have been tried. With 10 attempts
        // before and n = 2, a total of 13 means that the third one was reached and failed.
        const bool met = sk::AllocationAttempts() > attempts + static_cast<std::size_t>(n);
        // Must precede the second call, which has to run undisturbed.
        sk::ClearFaults();
        ExpectKernelBalanced();
        const Outcome again = c.call();
        ExpectKernelBalanced();
        if (c.writes) {
            EXPECT_EQ(again.result, expected.result) << "the call again";
        } else {
            EXPECT_EQ(again, expected) << "the call again";
        }
        if (!met) {
            break;
        }
        // A stop for a call whose allocations never run out; the assertion leaves Sweep.
        ASSERT_LT(n, 200) << "the sweep does not end";
    }

    // The library's own memory: std::bad_alloc may leave the accessor.
    for (long n = 0;; ++n) {
        SCOPED_TRACE(session + ", library allocation " + std::to_string(n) + " fails");
        Fresh(prepared);
        // Counting library blocks needs a session whose containers are grown
        // already: the call runs once before it is counted.
        const bool counted = prepared && !c.writes;
        if (counted) {
            c.call();
            // The warm-up call fills the group caches; emptying them gives the count below the
            // same starting point as the one after the failure.
            ktwi::ResetGroupCaches();
        }
        const std::ptrdiff_t live = library_allocation::LiveBlocks();
        Outcome got;
        bool threw = false;
        // Armed directly before the call, so that no allocation of the test itself uses up the
        // count.
        library_allocation::FailNth(n);
        try {
            got = c.call();
        } catch (const std::bad_alloc&) {
            // Only std::bad_alloc is caught. Any other exception leaves the test body and fails
            // the test.
            threw = true;
        }
        // Asked before Disarm, while the state of this run is still there.
        const bool met = library_allocation::FailedNth();
        // The checks below may allocate themselves, so the failure must be off before they run.
        library_allocation::Disarm();
        ExpectKernelBalanced();
        // Blocks held by the caches are not leaks; they are dropped here so that they do not count
        // as such.
        ktwi::ResetGroupCaches();
        if (counted) {
            EXPECT_EQ(library_allocation::LiveBlocks(), live) << "library blocks not released";
        }
        const Outcome again = c.call();
        ExpectKernelBalanced();
        if (c.writes) {
            EXPECT_EQ(again.result, expected.result) << "the call again";
        } else {
            EXPECT_EQ(again, expected) << "the call again";
        }
        if (!met) {
            // Without a failure there is no reason to throw, and a reading call must give exactly
            // the reference outcome. Had it thrown, got would still be the empty Outcome.
            EXPECT_FALSE(threw);
            if (!c.writes) {
                EXPECT_EQ(got, expected);
            }
            break;
        }
        ASSERT_LT(n, 500) << "the sweep does not end";
    }
}

TEST_P(AccessorSweepTest, PreparedSession) {
    Sweep(true);
}

// Here the reference run starts from an empty session too, so a reading accessor is compared with
// its answer when there is no data.
TEST_P(AccessorSweepTest, EmptySession) {
    Sweep(false);
}

INSTANTIATE_TEST_SUITE_P(Families, AccessorSweepTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<AccessorCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
