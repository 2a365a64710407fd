// Whole parts: the values of a part (ktwi::ReadPart) against the accessor
// calls they take, and the report of a part as KTWI_ReportPart (JSON text)
// and pmi-tool (that text read into its document) make it, every accessor of every entity read
// and every string and list released, for parts of 1,000, 10,000 and 100,000
// annotation groups. The parts repeat the entities of the
// example part with PMI in the current layouts (datum targets, datums, zone
// modifiers, modified datums, datum references, frames, rows, tolerances,
// dimensions, display, leaders, texts, flag notes, roughness), each copy
// with ids of its own, so that annotations name one another by id as the
// example's do. The cost per annotation must not grow with the part.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "allocation_meter.h"
#include "attributes/session_hooks.h"
#include "bench_support.h"
#include "fixture.h"
#include "json_document.h"
#include "part_report.h"
#include "report_text.h"
#include "simkernel.h"
// After the kernel's declarations (simkernel.h).
#include "ktwi_pmi.hpp"

namespace {

using nlohmann::json;

constexpr int kSmallestPart = 1000;

// The kernel calls of one run of `call`, by function.
template <typename Call>
std::array<int, static_cast<std::size_t>(simkernel::Fn::Count)> KernelCallsOf(Call&& call) {
    simkernel::ClearCallCounts();
    call();
    std::array<int, static_cast<std::size_t>(simkernel::Fn::Count)> counts{};
    for (std::size_t i = 0; i < counts.size(); ++i) {
        counts[i] = simkernel::CallCount(static_cast<simkernel::Fn>(i));
    }
    return counts;
}

// Fields that hold ids or tags of other entities of the part.
bool IsReferenceField(const std::string& name) {
    for (const char* field :
         {"DatumTargetTags", "DatumTag", "DatumModifierArray", "ModifiedDatumArray",
          "DatumReferenceTagArray", "ZoneModifierArray", "DatumReferenceFrame", "GDTRowArray",
          "DatumGeometryTags", "EntityTags", "DatumTargetGeometryTag", "FirstEntityTag",
          "SecondEntityTag"}) {
        if (name == field) {
            return true;
        }
    }
    return false;
}

json Moved(const json& value, long long offset) {
    if (value.is_array()) {
        json out = json::array();
        for (const json& v : value) {
            out.push_back(Moved(v, offset));
        }
        return out;
    }
    if (value.is_number_integer() && value.get<long long>() > 0) {
        return value.get<long long>() + offset;
    }
    return value;
}

// The example's entities repeated until the part holds at least `wanted`
// groups; `groups` receives how many it holds.
json LargePart(const json& example, int wanted, int& groups) {
    const json& entities = example.at("entities");
    int perCopy = 0;
    long long maxId = 0;
    for (const json& e : entities) {
        perCopy += e.value("class", "") == "group" ? 1 : 0;
        maxId = std::max(maxId, e.value("id", 0LL));
    }
    long long stride = 1;
    while (stride <= maxId) {
        stride *= 10;
    }
    const int copies = (wanted + perCopy - 1) / perCopy;
    json part = example;
    json& out = part["entities"] = json::array();
    for (int copy = 0; copy < copies; ++copy) {
        const long long offset = copy * stride;
        const std::string suffix = "_" + std::to_string(copy);
        for (json e : entities) {
            e["name"] = e.at("name").get<std::string>() + suffix;
            if (e.contains("id")) {
                e["id"] = e.at("id").get<long long>() + offset;
            }
            if (e.contains("members")) {
                for (json& m : e["members"]) {
                    m = m.get<std::string>() + suffix;
                }
            }
            if (e.contains("attributes")) {
                for (json& attribute : e["attributes"]) {
                    if (!attribute.contains("fields")) {
                        continue;
                    }
                    for (const auto& [name, value] : attribute["fields"].items()) {
                        if (IsReferenceField(name)) {
                            value = Moved(value, offset);
                        }
                    }
                }
            }
            out.push_back(std::move(e));
        }
    }
    groups = copies * perCopy;
    return part;
}

// A part of the example's entities repeated, built in a fresh session.
struct LargeSession {
    int groups = 0;
    int part = 0;
    std::vector<int> entities;
    std::string error;

    explicit LargeSession(int wanted) {
        std::ifstream in(KTWI_EXAMPLES_DIR "/pmi_current.json");
        json example;
        try {
            example = json::parse(in);
        } catch (const json::exception& e) {
            error = e.what();
            return;
        }
        const json fixture = LargePart(example, wanted, groups);
        simkernel::Reset();
        simkernel::SetFindLogEnabled(false);
        ktwi::OnKernelSessionEnd();
        pmi_report::DefineLibraryDefinitions();
        pmi_tool::JsonDocument document;
        if (!pmi_tool::ParseFixture(fixture.dump(), "large part", document, error)) {
            return;
        }
        const pmi_tool::BuiltPart built = pmi_tool::BuildFixture(document.root(), "large part");
        part = built.part;
        error = built.error;
        entities = simkernel::EntitiesOf(part);
    }
    ~LargeSession() {
        ktwi::OnKernelSessionEnd();
        simkernel::Reset();
    }
};

// ---- The floor of ReadPart: the accessor calls it makes -------------------------------

// Every accessor call of the value layer's tables, the outputs released and
// nothing kept but the counts that decide how many records follow.
namespace rows = ktwi::rows;
using A = Ps_MiAttributes;

template <typename Value>
void CallRows(int entity, int index, Value& counts, int& primaryZoneModifiers);

template <typename Value, typename Member, typename Out, bool kIndexed>
void Call(const rows::One<Value, Member, Out, kIndexed>& row, int entity, int index, Value& counts,
          int&) {
    Out out{};
    bool read;
    if constexpr (kIndexed) {
        read = row.read(entity, index, out);
    } else {
        read = row.read(entity, out);
    }
    if constexpr (std::is_pointer_v<Out>) {
        A::ReleaseMemoryOf(out);
    } else if constexpr (std::is_same_v<Member, int>) {
        counts.*row.field = read ? std::optional<int>(static_cast<int>(out)) : std::nullopt;
    }
}
template <typename Value, typename Member, typename Element>
void Call(const rows::List<Value, Member, Element>& row, int entity, int, Value&, int&) {
    int count = 0;
    Element* list = nullptr;
    row.read(entity, count, list);
    A::ReleaseMemoryOf(list);
}
template <typename Value>
void Call(const rows::Mark<Value>& row, int entity, int, Value&, int&) {
    benchmark::DoNotOptimize(row.read(entity));
}
template <typename Value>
void Call(const rows::Pair<Value>& row, int entity, int, Value&, int&) {
    PK_VECTOR_s first{}, second{};
    row.read(entity, first, second);
}
template <typename Value, typename Nested>
void Call(const rows::Record<Value, Nested>&, int entity, int index, Value&, int& primary) {
    Nested counts;
    CallRows(entity, index, counts, primary);
}
template <typename Value, typename Type>
void Call(const rows::ZoneModifiers<Value, Type>& row, int entity, int index, Value&,
          int& primary) {
    int count = 0;
    Type* types = nullptr;
    int* flags = nullptr;
    double* magnitudes = nullptr;
    const bool read = row.read(entity, index, count, types, flags, magnitudes);
    if (std::is_same_v<Type, PMIZoneModifierType> && index == 0) {
        primary = read ? count : 0;
    }
    A::ReleaseMemoryOf(types);
    A::ReleaseMemoryOf(flags);
    A::ReleaseMemoryOf(magnitudes);
}
template <typename Value>
void Call(const rows::Index<Value>&, int, int, Value&, int&) {}
template <typename Value, typename Element>
void Call(const rows::Indexed<Value, Element>& row, int entity, int, Value& counts, int& primary) {
    const int count = (counts.*row.count).value_or(0);
    for (int i = 0; i < count || (std::is_same_v<Element, ktwi::ToleranceRow> && i == 0); ++i) {
        Element element;
        CallRows(entity, i, element, primary);
    }
}
template <typename Value, std::size_t N>
void Call(const rows::Texts<Value, N>& row, int entity, int, Value&, int&) {
    for (std::size_t i = 0; i < N; ++i) {
        PsWideChar* text = nullptr;
        row.read(entity, static_cast<int>(i), text);
        A::ReleaseMemoryOf(text);
    }
}
template <typename Value>
void Call(const rows::ZoneModifierTypes<Value>& row, int entity, int, Value&, int& primary) {
    for (int i = 0; i < primary || i == 0; ++i) {
        int type = 0;
        row.read(entity, i, type);
    }
}
template <typename Value>
void Call(const rows::Properties<Value>&, int entity, int, Value&, int&) {
    PK_ATTDEF_t note = 0;
    if (PK_ATTDEF_find("KTWATTRIB_NOTE_2", &note) != 0 || note == 0) {
        return;
    }
    int n = 0;
    PK_ATTRIB_t* attribs = nullptr;
    if (PK_ENTITY_ask_attribs(entity, note, &n, &attribs) == 0) {
        for (int i = 0; i < n; ++i) {
            for (int field : {0, 1}) {
                PK_UCHAR_t* text = nullptr;
                PK_ATTRIB_ask_ustring(attribs[i], field, &text);
                PK_MEMORY_free(text);
            }
            int type = 0;
            PK_ATTRIB_ask_nth_int(attribs[i], 2, 0, &type);
        }
    }
    PK_MEMORY_free(attribs);
}

template <typename Value>
void CallRows(int entity, int index, Value& counts, int& primary) {
    ktwi::pmi_detail::ForEachRow(ktwi::Fields<Value>::Table(), [&](const auto& row) {
        Call(row, entity, index, counts, primary);
    });
}

void AccessorCallsOfReadPart(int part, const std::vector<int>& entities) {
    int count = 0;
    PK_GROUP_t* groups = nullptr;
    PK_PART_ask_groups(part, &count, &groups);
    PK_MEMORY_free(groups);
    // The benchmark's entities are the part's, each once: ReadPart reads
    // the part, then each of them.
    std::vector<int> all{part};
    all.insert(all.end(), entities.begin(), entities.end());
    for (int entity : all) {
        ktwi::pmi_detail::ForEachRow(ktwi::pmi_detail::Families(), [entity](const auto& family) {
            using Value = typename std::decay_t<decltype(*family.read(0))>;
            if constexpr (std::is_same_v<Value, ktwi::UserProperties>) {
                int type = 0;
                if (!A::GetAttGroupType(entity, type) || type != 9) {
                    return;
                }
            }
            Value counts;
            int primary = 0;
            CallRows(entity, 0, counts, primary);
        });
    }
}

constexpr double kReadPartTarget = 1.1;

void ReadPart(benchmark::State& state) {
    const LargeSession session(static_cast<int>(state.range(0)));
    if (session.part == 0) {
        state.SkipWithError(session.error.c_str());
        return;
    }
    // The entities of the part are its groups and faces, each once.
    auto floor = [&] { AccessorCallsOfReadPart(session.part, session.entities); };
    std::optional<ktwi::PartAnnotations> kept;
    auto library = [&] { kept.emplace(ktwi::ReadPart(session.part, session.entities)); };
    library();  // the group caches filled, for both alike
    kept.reset();
    const std::size_t blocks = simkernel::LiveBlockCount();
    if (KernelCallsOf(floor) != KernelCallsOf(library)) {
        state.SkipWithError("the floor does not make ReadPart's kernel calls");
        return;
    }
    kept.reset();
    if (simkernel::LiveBlockCount() != blocks) {
        state.SkipWithError("kernel memory left outstanding");
        return;
    }
    // The values are the caller's once ReadPart returns: they are released
    // between the timed calls.
    bench::Clock::duration floorTime{};
    bench::Clock::duration libraryTime{};
    bool libraryFirst = false;
    auto timed = [](auto& call, bench::Clock::duration& total) {
        const bench::Clock::time_point start = bench::Clock::now();
        call();
        total += bench::Clock::now() - start;
    };
    for (auto _ : state) {
        if (libraryFirst) {
            timed(library, libraryTime);
        }
        timed(floor, floorTime);
        if (!libraryFirst) {
            timed(library, libraryTime);
        }
        kept.reset();
        libraryFirst = !libraryFirst;
    }
    state.counters["groups"] = session.groups;
    state.counters["floor_ms"] = bench::Nanoseconds(floorTime) / state.iterations() / 1e6;
    state.counters["lib_ms"] = bench::Nanoseconds(libraryTime) / state.iterations() / 1e6;
    bench::Record(state,
                  "whole part: ktwi::ReadPart against its accessor calls, " +
                      std::to_string(state.range(0)) + " groups",
                  bench::Nanoseconds(libraryTime) / bench::Nanoseconds(floorTime), kReadPartTarget,
                  bench::Goal::kAtMost);
}
// Each in both orders: floor first, then ReadPart first.
BENCHMARK(ReadPart)->Arg(kSmallestPart)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadPart)->Arg(100000)->Iterations(4)->Unit(benchmark::kMillisecond);

// ---- The report ----------------------------------------------------------------------------

double& PerAnnotationAtSmallestPart() {
    static double ns = 0.0;
    return ns;
}

// The report of a part as JSON text (KTWI_ReportPart), or that text read
// into pmi-tool's document: its cost per annotation must not grow with the part.
template <typename Report>
void TimeReport(benchmark::State& state, const char* what, Report report,
                double& perAnnotationAtSmallest) {
    const int wanted = static_cast<int>(state.range(0));
    const LargeSession session(wanted);
    if (session.part == 0) {
        state.SkipWithError(session.error.c_str());
        return;
    }
    const std::size_t blocks = simkernel::LiveBlockCount();
    double reportNs = 0.0;
    std::int64_t reports = 0;
    for (auto _ : state) {
        const bench::Clock::time_point start = bench::Clock::now();
        ktwi::OnKernelSessionEnd();  // as in a fresh session: the group caches are filled again
        const auto result = report(session.part, session.entities);
        benchmark::DoNotOptimize(&result);
        reportNs += bench::Nanoseconds(bench::Clock::now() - start);
        ++reports;
    }
    if (simkernel::LiveBlockCount() != blocks) {
        state.SkipWithError("kernel memory left outstanding");
        return;
    }
    const double perAnnotationNs = reportNs / static_cast<double>(reports) / session.groups;
    state.counters["groups"] = session.groups;
    state.counters["report_ms"] = reportNs / static_cast<double>(reports) / 1e6;
    state.counters["ns_per_group"] = perAnnotationNs;
    const std::string size = std::to_string(wanted);
    bench::Record(state,
                  std::string("whole part: ") + what + ", ns per annotation, " + size + " groups",
                  perAnnotationNs, 0.0, bench::Goal::kReport, "ns_per_annotation");
    if (wanted == kSmallestPart) {
        perAnnotationAtSmallest = perAnnotationNs;
    } else if (perAnnotationAtSmallest > 0.0) {
        bench::Record(
            state,
            std::string("whole part: ") + what + ", cost per annotation, " + size + " / 1000",
            perAnnotationNs / perAnnotationAtSmallest, 1.5, bench::Goal::kAtMost, "growth");
    }
}

// pmi-tool's report: the report's JSON text read into a document.
pmi_tool::JsonDocument ToolReportOf(int part, const std::vector<int>& entities) {
    pmi_tool::JsonDocument document;
    std::string error;
    if (!document.Parse(pmi_report::WriteReportJson(part, entities).View(), error)) {
        std::abort();  // the report is JSON (checked by the tests)
    }
    return document;
}

void WholePart(benchmark::State& state) {
    TimeReport(state, "the report of pmi-tool", &ToolReportOf, PerAnnotationAtSmallestPart());
}
BENCHMARK(WholePart)->Arg(kSmallestPart)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

pmi_report::ReportText ReportTextOf(int part, const std::vector<int>& entities) {
    return pmi_report::WriteReportJson(part, entities);
}

void ReportText(benchmark::State& state) {
    static double perAnnotationAtSmallest = 0.0;
    TimeReport(state, "the report text of KTWI_ReportPart", &ReportTextOf, perAnnotationAtSmallest);
}
BENCHMARK(ReportText)->Arg(kSmallestPart)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

constexpr double kReportMemoryTarget = 2.0;

// The memory the report text takes on top of the part, against the text's
// own size: the text as it goes needs about one entity's values besides.
// Measured with the library's index of the part's groups in place (the
// library's own state, kept for the session, filled by the first read of a
// cross-reference); the figure of a fresh session, which fills it, is shown
// beside.
void ReportMemory(benchmark::State& state) {
    const LargeSession session(static_cast<int>(state.range(0)));
    if (session.part == 0) {
        state.SkipWithError(session.error.c_str());
        return;
    }
    if (!bench::AllocationMeterAvailable()) {
        state.SkipWithError("allocations are not counted in this build");
        return;
    }
    // The document's block commits its pages as it grows (counted as they
    // are committed).
    auto peakOfReport = [&](std::size_t& size) {
        bench::StartAllocationMeter();
        char* text = pmi_report::WriteReportJson(session.part, session.entities).Release();
        const std::size_t above = bench::StopAllocationMeter();
        size = std::strlen(text) + 1;
        pmi_report::FreeReservedBlock(text);
        return above;
    };
    std::size_t size = 0;
    ktwi::OnKernelSessionEnd();
    const std::size_t fresh = peakOfReport(size);
    std::size_t above = 0;
    for (auto _ : state) {
        above = peakOfReport(size);
    }
    state.counters["report_MB"] = static_cast<double>(size) / 1e6;
    state.counters["peak_MB"] = static_cast<double>(above) / 1e6;
    state.counters["fresh_MB"] = static_cast<double>(fresh) / 1e6;
    const std::string groups = std::to_string(state.range(0)) + " groups";
    bench::Record(state, "whole part: report text's peak memory over its size, " + groups,
                  static_cast<double>(above) / static_cast<double>(size), kReportMemoryTarget,
                  bench::Goal::kAtMost);
    bench::Record(
        state, "whole part: the same in a fresh session (the group index built), " + groups,
        static_cast<double>(fresh) / static_cast<double>(size), 0.0, bench::Goal::kReport);
}
BENCHMARK(ReportMemory)
    ->Arg(kSmallestPart)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
