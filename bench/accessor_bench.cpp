// Accessor overhead: one accessor call against the kernel calls it makes,
// made directly (the floor). Both run on the same simulated-kernel session,
// whose find log is off so that the kernel's cost stays constant. Before
// timing, each benchmark checks that its floor makes exactly the kernel calls
// the accessor makes.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "attributes/attdef.h"
#include "attributes/session_hooks.h"
#include "bench_support.h"
#include "exports/ps_mi_attributes.h"
#include "mibody/mi_body.h"
#include "pk_kernel.h"
#include "pmi/datums.h"
#include "pmi/geometric_tolerance.h"
#include "pmi/modified_datums.h"
#include "pmi/zone_modifiers.h"
#include "simkernel.h"

namespace {

using simkernel::Fn;

// A kernel session with one part, for one benchmark.
struct Session {
    Session() {
        simkernel::Reset();
        simkernel::SetFindLogEnabled(false);
        ktwi::OnKernelSessionEnd();
        part = simkernel::CreatePart();
        tagDef = Define(ktwi::RowNamed(ktwi::kMiBodyDefinitions, "KTWATTRIB_TAG"));
    }
    ~Session() {
        ktwi::OnKernelSessionEnd();
        simkernel::Reset();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // A definition as the library creates it.
    static int Define(const ktwi::AttDefRow& row) {
        ktwi::AttDefHandle handle;
        ktwi::EnsureAttDef(row, handle);
        return handle.tag;
    }

    // A group of the part carrying the id.
    int Tagged(int id) {
        const int group = simkernel::CreateGroup(part);
        simkernel::SetInts(simkernel::AttachAttribute(group, tagDef), 0, {id});
        return group;
    }

    int part = 0;
    int tagDef = 0;
};

// The kernel calls of one run of `call`, by function.
template <typename Call>
std::array<int, static_cast<std::size_t>(Fn::Count)> KernelCalls(Call&& call) {
    simkernel::ClearCallCounts();
    call();
    std::array<int, static_cast<std::size_t>(Fn::Count)> counts{};
    for (std::size_t i = 0; i < counts.size(); ++i) {
        counts[i] = simkernel::CallCount(static_cast<Fn>(i));
    }
    return counts;
}

// Times the accessor against its floor, after checking that both make the
// same kernel calls and leave no kernel memory behind.
template <typename Floor, typename Library>
void Compare(benchmark::State& state, const std::string& name, Floor&& floor, Library&& library) {
    const std::size_t blocks = simkernel::LiveBlockCount();
    if (KernelCalls(floor) != KernelCalls(library)) {
        state.SkipWithError("the floor does not make the accessor's kernel calls");
        return;
    }
    if (simkernel::LiveBlockCount() != blocks) {
        state.SkipWithError("kernel memory left outstanding");
        return;
    }
    bench::CompareCalls(state, "accessor: " + name, 1.3, floor, library);
}

// ---- Kernel calls made directly -------------------------------------------------

PK_ATTDEF_t Find(const char* name) {
    PK_ATTDEF_t attdef = 0;
    PK_ATTDEF_find(name, &attdef);
    return attdef;
}

PK_ATTRIB_t First(int entity, PK_ATTDEF_t attdef) {
    PK_ATTRIB_t attrib = 0;
    PK_ENTITY_ask_first_attrib(entity, attdef, &attrib);
    return attrib;
}

int FirstInt(PK_ATTRIB_t attrib, int field) {
    int value = 0;
    PK_ATTRIB_ask_nth_int(attrib, field, 0, &value);
    return value;
}

// An integer list, released at once; its elements are returned.
std::vector<int> Ints(PK_ATTRIB_t attrib, int field) {
    int count = 0;
    int* values = nullptr;
    PK_ATTRIB_ask_ints(attrib, field, &count, &values);
    std::vector<int> copy(values, values + (values != nullptr ? count : 0));
    PK_MEMORY_free(values);
    return copy;
}

// The group lookup made directly: the part of the annotation, then the tag
// of each group of the part, in the kernel's order, until one matches.
PK_GROUP_t Resolve(int annotation, int id, const std::vector<int>& groups) {
    PK_PART_t part = 0;
    PK_GROUP_ask_part(annotation, &part);
    for (int group : groups) {
        const std::vector<int> tag = Ints(First(group, Find("KTWATTRIB_TAG")), 0);
        if (!tag.empty() && tag[0] == id) {
            return group;
        }
    }
    return 0;
}

// ---- Single values and lists ---------------------------------------------------

void Real(benchmark::State& state) {
    Session s;
    const int group = simkernel::CreateGroup(s.part);
    double value = 0.0;
    Ps_MiAttributes::GetAttHoleDiameter(group, value);
    simkernel::SetDoubles(simkernel::AttachAttribute(group, "KTWATTRIB_HLDIA"), 0, {12.5});
    Compare(
        state, "real",
        [&] {
            double v = 0.0;
            PK_ATTRIB_ask_nth_double(First(group, Find("KTWATTRIB_HLDIA")), 0, 0, &v);
            benchmark::DoNotOptimize(v);
        },
        [&] {
            double v = 0.0;
            benchmark::DoNotOptimize(Ps_MiAttributes::GetAttHoleDiameter(group, v));
            benchmark::DoNotOptimize(v);
        });
}
BENCHMARK(Real);

void WideString(benchmark::State& state) {
    Session s;
    const int group = simkernel::CreateGroup(s.part);
    simkernel::SetUString(
        simkernel::AttachAttribute(
            group, Session::Define(ktwi::RowNamed(ktwi::kDatumDefinitions, "KTWATTRIB_PMI_DATUM"))),
        2, u"Datum A, primary face");
    Compare(
        state, "16-bit string",
        [&] {
            PK_UCHAR_t* text = nullptr;
            PK_ATTRIB_ask_ustring(First(group, Find("KTWATTRIB_PMI_DATUM")), 2, &text);
            benchmark::DoNotOptimize(text);
            PK_MEMORY_free(text);
        },
        [&] {
            PsWideChar* label = nullptr;
            benchmark::DoNotOptimize(Ps_MiAttributes::GetAttDatumLabel(group, label));
            Ps_MiAttributes::ReleaseMemoryOf(label);
        });
}
BENCHMARK(WideString);

void List(benchmark::State& state) {
    Session s;
    const int group = simkernel::CreateGroup(s.part);
    int count = 0;
    PK_VECTOR_s* positions = nullptr;
    Ps_MiAttributes::GetAttPatternInstancePositions(group, count, positions);
    simkernel::SetVectors(simkernel::AttachAttribute(group, "KTWATTRIB_PATINSTPOSITION"), 1,
                          std::vector<PK_VECTOR_s>(16, PK_VECTOR_s{1.0, 2.0, 3.0}));
    Compare(
        state, "list",
        [&] {
            int n = 0;
            PK_VECTOR_s* list = nullptr;
            PK_ATTRIB_ask_vectors(First(group, Find("KTWATTRIB_PATINSTPOSITION")), 1, &n, &list);
            benchmark::DoNotOptimize(list);
            PK_MEMORY_free(list);
        },
        [&] {
            int n = 0;
            PK_VECTOR_s* list = nullptr;
            benchmark::DoNotOptimize(
                Ps_MiAttributes::GetAttPatternInstancePositions(group, n, list));
            PK_MEMORY_free(list);
        });
}
BENCHMARK(List);

// ---- Legacy dimension note split ---------------------------------------------------

void LegacyDimensionNote(benchmark::State& state) {
    Session s;
    const int group = simkernel::CreateGroup(s.part);
    std::vector<int> types(23, 5902);
    types[10] = 5910;
    const int legacy = simkernel::DefineAttDef("KTWATTRIB_PMI_DIMENSION", 5801, {6005}, types);
    std::u16string note;
    for (const char16_t* piece : {u"prefix", u"suffix", u"before", u"upper note text", u"after",
                                  u"lower", u"fake", u"callout", u"below"}) {
        note += note.empty() ? u"" : u"\u25C6";
        note += piece;
    }
    simkernel::SetUString(simkernel::AttachAttribute(group, legacy), 10, note);
    Compare(
        state, "legacy dimension note split",
        [&] {
            Find("KTWATTRIB_PMI_DIMENSION_2");
            const PK_ATTDEF_t selected = Find("KTWATTRIB_PMI_DIMENSION");
            Find("KTWATTRIB_PMI_DIMENSION");
            PK_UCHAR_t* text = nullptr;
            PK_ATTRIB_ask_ustring(First(group, selected), 10, &text);
            benchmark::DoNotOptimize(text);
            PK_MEMORY_free(text);
        },
        [&] {
            PsWideChar* upper = nullptr;
            benchmark::DoNotOptimize(Ps_MiAttributes::GetAttDimensionUpperNote(group, upper));
            Ps_MiAttributes::ReleaseMemoryOf(upper);
        });
}
BENCHMARK(LegacyDimensionNote);

// ---- Walks -----------------------------------------------------------------------

void ZoneModifierWalk(benchmark::State& state) {
    Session s;
    const int rowsDef = Session::Define(ktwi::kGeomTolRowsDefinition);
    const int rowDef = Session::Define(ktwi::kGeomTolRowDefinition);
    const int zoneModifierDef = Session::Define(ktwi::kZoneModifierDefinition);
    const std::vector<int> zoneModifierIds = {40, 41, 42};
    for (int id : zoneModifierIds) {
        const int record = simkernel::AttachAttribute(s.Tagged(id), zoneModifierDef);
        simkernel::SetInts(record, 0, {id - 38});
        simkernel::SetInts(record, 1, {id % 2});
        simkernel::SetDoubles(record, 2, {0.25});
    }
    const int row = simkernel::AttachAttribute(s.Tagged(21), rowDef);
    simkernel::SetInts(row, 5, zoneModifierIds);
    const int annotation = simkernel::CreateGroup(s.part);
    simkernel::SetInts(simkernel::AttachAttribute(annotation, rowsDef), 4, {21});
    const std::vector<int> groups = simkernel::GroupsOf(s.part);
    auto release = [](PMIZoneModifierType*& types, int*& flags, double*& magnitudes) {
        Ps_MiAttributes::ReleaseMemoryOf(types);
        Ps_MiAttributes::ReleaseMemoryOf(flags);
        Ps_MiAttributes::ReleaseMemoryOf(magnitudes);
    };
    int count = 0;
    PMIZoneModifierType* types = nullptr;
    int* flags = nullptr;
    double* magnitudes = nullptr;
    Ps_MiAttributes::GetAttGeomTolRowZoneModifiers(annotation, 0, count, types, flags,
                                                   magnitudes);  // fills the group cache
    release(types, flags, magnitudes);
    Compare(
        state, "geometric-tolerance zone-modifier walk",
        [&] {
            const PK_ATTDEF_t frameDef = Find("KTWATTRIB_PMI_GEOM_TOL_3");
            Find("KTWATTRIB_PMI_GEOM_TOL_2");
            const PK_ATTDEF_t rowDefinition = Find("KTWATTRIB_PMI_GEOMTOLROW");
            const PK_ATTDEF_t zoneModifierDefinition = Find("KTWATTRIB_PMI_ZONEMODIFIER");
            const std::vector<int> rows = Ints(First(annotation, frameDef), 4);
            const PK_GROUP_t rowGroup = Resolve(annotation, rows[0], groups);
            const std::vector<int> ids = Ints(First(rowGroup, rowDefinition), 5);
            std::array<int, 3> typeOut{};
            std::array<int, 3> flagOut{};
            std::array<double, 3> magnitudeOut{};
            for (std::size_t i = 0; i < ids.size(); ++i) {
                const PK_GROUP_t group = Resolve(annotation, ids[i], groups);
                typeOut[i] = FirstInt(First(group, zoneModifierDefinition), 0);
                const PK_ATTRIB_t record = First(group, zoneModifierDefinition);
                flagOut[i] = FirstInt(record, 1);
                if (flagOut[i] != 0) {
                    PK_ATTRIB_ask_nth_double(record, 2, 0, &magnitudeOut[i]);
                }
            }
            benchmark::DoNotOptimize(typeOut);
            benchmark::DoNotOptimize(magnitudeOut);
        },
        [&] {
            int n = 0;
            PMIZoneModifierType* t = nullptr;
            int* f = nullptr;
            double* m = nullptr;
            benchmark::DoNotOptimize(
                Ps_MiAttributes::GetAttGeomTolRowZoneModifiers(annotation, 0, n, t, f, m));
            release(t, f, m);
        });
}
BENCHMARK(ZoneModifierWalk);

void DatumReferenceWalk(benchmark::State& state) {
    Session s;
    const int referenceDef =
        Session::Define(ktwi::RowNamed(ktwi::kDatumDefinitions, "KTWATTRIB_PMI_DREF_2"));
    const int modifiedDatumDef = Session::Define(ktwi::kModifiedDatumDefinition);
    const std::vector<int> modifiedDatumIds = {60, 61, 62};
    for (int id : modifiedDatumIds) {
        simkernel::SetInts(simkernel::AttachAttribute(s.Tagged(id), modifiedDatumDef), 0,
                           {id + 100});
    }
    const int reference = simkernel::CreateGroup(s.part);
    simkernel::SetInts(simkernel::AttachAttribute(reference, referenceDef), 0, modifiedDatumIds);
    const std::vector<int> groups = simkernel::GroupsOf(s.part);
    int count = 0;
    int* tags = nullptr;
    Ps_MiAttributes::GetAttDatumRefDatumAnnotTags(reference, count, tags);  // fills the cache
    Ps_MiAttributes::ReleaseMemoryOf(tags);
    Compare(
        state, "datum-reference walk",
        [&] {
            const PK_ATTDEF_t referenceDefinition = Find("KTWATTRIB_PMI_DREF_2");
            Find("KTWATTRIB_PMI_DREF");
            const std::vector<int> ids = Ints(First(reference, referenceDefinition), 0);
            const PK_ATTDEF_t modifiedDatums = Find("KTWATTRIB_PMI_MODIFIEDDATUM");
            std::array<int, 3> tagOut{};
            for (std::size_t i = 0; i < ids.size(); ++i) {
                tagOut[i] = FirstInt(First(Resolve(reference, ids[i], groups), modifiedDatums), 0);
            }
            benchmark::DoNotOptimize(tagOut);
        },
        [&] {
            int n = 0;
            int* t = nullptr;
            benchmark::DoNotOptimize(
                Ps_MiAttributes::GetAttDatumRefDatumAnnotTags(reference, n, t));
            Ps_MiAttributes::ReleaseMemoryOf(t);
        });
}
BENCHMARK(DatumReferenceWalk);

}  // namespace
