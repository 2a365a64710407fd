// Accessor overhead: one accessor call against its floor, the least work its
// contract allows: the kernel calls it makes, made directly, plus for a
// 16-bit string the library copy it hands out (one allocation and copy), and
// for the legacy note split one scan of the text to the wanted piece and the
// copy of that piece. Where the floor is more than the kernel calls, the
// ratio against the kernel calls alone is shown as well. All run on the same
// simulated-kernel session, whose find log is off so that the kernel's cost
// stays constant. Before timing, each benchmark checks that its floor makes
// exactly the kernel calls the accessor makes.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "attributes/attdef.h"
#include "attributes/session_hooks.h"
#include "bench_support.h"
#include "exports/ps_mi_attributes.h"
#include "mibody/mi_body.h"
#include "pk_kernel.h"
#include "pmi/datums.h"
#include "pmi/dimension_attributes.h"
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

constexpr double kAccessorTarget = 1.15;
constexpr double kNoteSplitTarget = 1.2;

// Whether `call` makes the accessor's kernel calls and leaves no kernel
// memory behind; otherwise the benchmark is skipped with the reason.
template <typename Call, typename Library>
bool SameKernelWork(benchmark::State& state, Call&& call, Library&& library) {
    const std::size_t blocks = simkernel::LiveBlockCount();
    if (KernelCalls(call) != KernelCalls(library)) {
        state.SkipWithError("the floor does not make the accessor's kernel calls");
        return false;
    }
    if (simkernel::LiveBlockCount() != blocks) {
        state.SkipWithError("kernel memory left outstanding");
        return false;
    }
    return true;
}

// Times the accessor against its floor, which is the kernel calls it makes.
template <typename Floor, typename Library>
void Compare(benchmark::State& state, const std::string& name, Floor&& floor, Library&& library) {
    if (!SameKernelWork(state, floor, library)) {
        return;
    }
    bench::CompareCalls(state, "accessor: " + name, kAccessorTarget, floor, library);
}

// Times the accessor against its floor and against the kernel calls alone,
// the three in turn, each batch in a rotating order.
template <typename Kernel, typename Floor, typename Library>
void CompareWithKernelCalls(benchmark::State& state, const std::string& name, double target,
                            Kernel&& kernel, Floor&& floor, Library&& library) {
    if (!SameKernelWork(state, kernel, library) || !SameKernelWork(state, floor, library)) {
        return;
    }
    constexpr int kBatch = 64;
    bench::Clock::duration kernelTime{};
    bench::Clock::duration floorTime{};
    bench::Clock::duration libraryTime{};
    auto timed = [](auto& call, bench::Clock::duration& total) {
        const bench::Clock::time_point start = bench::Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            call();
        }
        total += bench::Clock::now() - start;
    };
    std::int64_t calls = 0;
    int turn = 0;
    for (auto _ : state) {
        for (int k = 0; k < 3; ++k) {
            switch ((turn + k) % 3) {
                case 0:
                    timed(kernel, kernelTime);
                    break;
                case 1:
                    timed(floor, floorTime);
                    break;
                default:
                    timed(library, libraryTime);
                    break;
            }
        }
        turn = (turn + 1) % 3;
        calls += kBatch;
    }
    if (calls == 0) {
        return;
    }
    const auto perCall = [calls](bench::Clock::duration d) {
        return bench::Nanoseconds(d) / static_cast<double>(calls);
    };
    state.counters["kernel_ns"] = perCall(kernelTime);
    state.counters["floor_ns"] = perCall(floorTime);
    state.counters["lib_ns"] = perCall(libraryTime);
    bench::Record(state, "accessor: " + name,
                  bench::Nanoseconds(libraryTime) / bench::Nanoseconds(floorTime), target,
                  bench::Goal::kAtMost);
    bench::Record(state, "accessor: " + name + ", vs kernel calls alone",
                  bench::Nanoseconds(libraryTime) / bench::Nanoseconds(kernelTime), 0.0,
                  bench::Goal::kReport, "kernel_ratio");
}

// The copy of a kernel string that a 16-bit string accessor hands out, made
// as plainly as it can be: the length, one allocation, one copy.
PsWideChar* PlainCopy(const PK_UCHAR_t* text, std::size_t length) {
    auto* copy = new PsWideChar[length + 1];
    std::memcpy(copy, text, length * sizeof(PsWideChar));
    copy[length] = 0;
    return copy;
}

std::size_t Length(const PK_UCHAR_t* text) {
    std::size_t n = 0;
    while (text[n] != 0) {
        ++n;
    }
    return n;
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

// The ids of a part's groups, indexed: the first group in the kernel's order
// for each id.
std::unordered_map<int, int> IndexOfIds(const std::vector<int>& groups) {
    std::unordered_map<int, int> firstById;
    for (int group : groups) {
        const std::vector<int> tag = Ints(First(group, Find("KTWATTRIB_TAG")), 0);
        firstById.emplace(tag.empty() ? -1 : tag[0], group);
    }
    return firstById;
}

// The group lookup made directly, with the part's ids indexed beforehand:
// the part of the annotation, the indexed group, and one read of its id to
// confirm it.
PK_GROUP_t Resolve(int annotation, int id, const std::unordered_map<int, int>& firstById) {
    PK_PART_t part = 0;
    PK_GROUP_ask_part(annotation, &part);
    const PK_ATTDEF_t tagDef = Find("KTWATTRIB_TAG");
    const auto found = firstById.find(id);
    if (found == firstById.end()) {
        return 0;
    }
    const std::vector<int> tag = Ints(First(found->second, tagDef), 0);
    return !tag.empty() && tag[0] == id ? found->second : 0;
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
    CompareWithKernelCalls(
        state, "16-bit string", kAccessorTarget,
        [&] {
            PK_UCHAR_t* text = nullptr;
            PK_ATTRIB_ask_ustring(First(group, Find("KTWATTRIB_PMI_DATUM")), 2, &text);
            benchmark::DoNotOptimize(text);
            PK_MEMORY_free(text);
        },
        [&] {
            PK_UCHAR_t* text = nullptr;
            PK_ATTRIB_ask_ustring(First(group, Find("KTWATTRIB_PMI_DATUM")), 2, &text);
            PsWideChar* copy = PlainCopy(text, Length(text));
            PK_MEMORY_free(text);
            benchmark::DoNotOptimize(copy);
            delete[] copy;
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
    const auto kernelCalls = [&](PK_UCHAR_t*& text) {
        Find("KTWATTRIB_PMI_DIMENSION_2");
        const PK_ATTDEF_t selected = Find("KTWATTRIB_PMI_DIMENSION");
        PK_ATTRIB_ask_ustring(First(group, selected), 10, &text);
    };
    CompareWithKernelCalls(
        state, "legacy dimension note split", kNoteSplitTarget,
        [&] {
            PK_UCHAR_t* text = nullptr;
            kernelCalls(text);
            benchmark::DoNotOptimize(text);
            PK_MEMORY_free(text);
        },
        [&] {
            // The upper note is the fourth piece: scan to its end, copy it.
            PK_UCHAR_t* text = nullptr;
            kernelCalls(text);
            std::size_t start = 0;
            for (int separators = 0; separators < 3; ++start) {
                separators += text[start] == 0x25C6 ? 1 : 0;
            }
            std::size_t end = start;
            while (text[end] != 0 && text[end] != 0x25C6) {
                ++end;
            }
            PsWideChar* copy = PlainCopy(text + start, end - start);
            PK_MEMORY_free(text);
            benchmark::DoNotOptimize(copy);
            delete[] copy;
        },
        [&] {
            PsWideChar* upper = nullptr;
            benchmark::DoNotOptimize(Ps_MiAttributes::GetAttDimensionUpperNote(group, upper));
            Ps_MiAttributes::ReleaseMemoryOf(upper);
        });
}
BENCHMARK(LegacyDimensionNote);

// ---- Older records in a mixed session -----------------------------------------------

// An assembly of an old and a new part: the session holds every generation of
// the family, and the group carries only the oldest record. The fall-back
// asks for each older definition by name and makes one first-attribute query
// under each; the floor makes exactly those calls.
void LegacyDimensionInMixedSession(benchmark::State& state) {
    Session s;
    Session::Define(ktwi::RowNamed(ktwi::kDimensionDefinitions, "KTWATTRIB_PMI_DIMENSION_2"));
    const int legacy =
        simkernel::DefineAttDef("KTWATTRIB_PMI_DIMENSION", 5801, {6005},
                                {5901, 5901, 5901, 5901, 5902, 5902, 5902, 5902, 5910, 5910, 5910});
    const int group = simkernel::CreateGroup(s.part);
    simkernel::SetDoubles(simkernel::AttachAttribute(group, legacy), 4, {12.5});
    Compare(
        state, "legacy dimension value, mixed session",
        [&] {
            double v = 0.0;
            First(group, Find("KTWATTRIB_PMI_DIMENSION_2"));
            PK_ATTRIB_ask_nth_double(First(group, Find("KTWATTRIB_PMI_DIMENSION")), 4, 0, &v);
            benchmark::DoNotOptimize(v);
        },
        [&] {
            double v = 0.0;
            benchmark::DoNotOptimize(Ps_MiAttributes::GetAttPMIDimensionDimensionValue(group, v));
            benchmark::DoNotOptimize(v);
        });
}
BENCHMARK(LegacyDimensionInMixedSession);

// The same for the oldest geometric-tolerance record under three generations.
void OldestGeomTolInMixedSession(benchmark::State& state) {
    Session s;
    Session::Define(ktwi::kGeomTolRowsDefinition);
    const std::vector<int> flatTypes = {5901, 5901, 5901, 5902, 5902, 5902, 5902, 5901, 5902,
                                        5902, 5902, 5901, 5901, 5901, 5901, 5902, 5902, 5902,
                                        5901, 5901, 5910, 5910, 5910, 5910, 5910, 5910};
    simkernel::DefineAttDef("KTWATTRIB_PMI_GEOM_TOL_2", 5801, {6005}, flatTypes);
    const int oldest = simkernel::DefineAttDef("KTWATTRIB_PMI_GEOM_TOL", 5801, {6005}, flatTypes);
    const int annotation = simkernel::CreateGroup(s.part);
    simkernel::SetInts(simkernel::AttachAttribute(annotation, oldest), 1, {4});
    Compare(
        state, "oldest geometric-tolerance type, mixed session",
        [&] {
            int v = 0;
            First(annotation, Find("KTWATTRIB_PMI_GEOM_TOL_3"));
            First(annotation, Find("KTWATTRIB_PMI_GEOM_TOL_2"));
            PK_ATTRIB_ask_nth_int(First(annotation, Find("KTWATTRIB_PMI_GEOM_TOL")), 1, 0, &v);
            benchmark::DoNotOptimize(v);
        },
        [&] {
            PMIToleranceType v{};
            benchmark::DoNotOptimize(Ps_MiAttributes::GetAttGeomTolTolType(annotation, v));
            benchmark::DoNotOptimize(v);
        });
}
BENCHMARK(OldestGeomTolInMixedSession);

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
    const std::unordered_map<int, int> groups = IndexOfIds(simkernel::GroupsOf(s.part));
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
    const std::unordered_map<int, int> groups = IndexOfIds(simkernel::GroupsOf(s.part));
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
