// Whole parts: the report of a part as pmi-tool and KTWI_ReportPart make it, every accessor of
// every entity read and every string and list released, for parts of 1,000,
// 10,000 and 100,000 annotation groups. The parts repeat the entities of the
// example part with PMI in the current layouts (datum targets, datums, zone
// modifiers, modified datums, datum references, frames, rows, tolerances,
// dimensions, display, leaders, texts, flag notes, roughness), each copy
// with ids of its own, so that annotations name one another by id as the
// example's do. The cost per annotation must not grow with the part.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "attributes/session_hooks.h"
#include "bench_support.h"
#include "fixture.h"
#include "part_report.h"
#include "simkernel.h"

namespace {

using nlohmann::json;

constexpr int kSmallestPart = 1000;

// Fields that hold ids or tags of other entities of the part.
bool IsReferenceField(const std::string& name) {
    for (const char* field :
         {"DatumTargetTags", "DatumTag", "DatumModifierArray", "ModifiedDatumArray",
          "DatumReferenceTagArray", "ZoneModifierArray", "DatumReferenceFrame", "GDTRowArray",
          "DatumGeometryTags", "EntityTags", "DatumTargetGeometryTag", "FirstEntityTag",
          "SecondEntityTag"}) {
        if (name == field)
            return true;
    }
    return false;
}

json Moved(const json& value, long long offset) {
    if (value.is_array()) {
        json out = json::array();
        for (const json& v : value)
            out.push_back(Moved(v, offset));
        return out;
    }
    if (value.is_number_integer() && value.get<long long>() > 0)
        return value.get<long long>() + offset;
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
    while (stride <= maxId)
        stride *= 10;
    const int copies = (wanted + perCopy - 1) / perCopy;
    json part = example;
    json& out = part["entities"] = json::array();
    for (int copy = 0; copy < copies; ++copy) {
        const long long offset = copy * stride;
        const std::string suffix = "_" + std::to_string(copy);
        for (json e : entities) {
            e["name"] = e.at("name").get<std::string>() + suffix;
            if (e.contains("id"))
                e["id"] = e.at("id").get<long long>() + offset;
            if (e.contains("members")) {
                for (json& m : e["members"])
                    m = m.get<std::string>() + suffix;
            }
            if (e.contains("attributes")) {
                for (json& attribute : e["attributes"]) {
                    if (!attribute.contains("fields"))
                        continue;
                    for (auto& [name, value] : attribute["fields"].items()) {
                        if (IsReferenceField(name))
                            value = Moved(value, offset);
                    }
                }
            }
            out.push_back(std::move(e));
        }
    }
    groups = copies * perCopy;
    return part;
}

double& PerAnnotationAtSmallestPart() {
    static double ns = 0.0;
    return ns;
}

void WholePart(benchmark::State& state) {
    const int wanted = static_cast<int>(state.range(0));
    std::ifstream in(KTWI_EXAMPLES_DIR "/pmi_current.json");
    json example;
    try {
        example = json::parse(in);
    } catch (const json::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    int groups = 0;
    const json fixture = LargePart(example, wanted, groups);
    simkernel::Reset();
    simkernel::SetFindLogEnabled(false);
    ktwi::OnKernelSessionEnd();
    pmi_report::DefineLibraryDefinitions();
    pmi_tool::JsonDocument document;
    std::string error;
    if (!pmi_tool::ParseFixture(fixture.dump(), "large part", document, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const pmi_tool::BuiltPart built = pmi_tool::BuildFixture(document.root(), "large part");
    if (built.part == 0) {
        state.SkipWithError(built.error.c_str());
        return;
    }
    const std::vector<int> entities = simkernel::EntitiesOf(built.part);
    const std::size_t blocks = simkernel::LiveBlockCount();
    double reportNs = 0.0;
    std::int64_t reports = 0;
    for (auto _ : state) {
        const bench::Clock::time_point start = bench::Clock::now();
        ktwi::OnKernelSessionEnd();  // as in a fresh session: the group caches are filled again
        const pmi_report::Node report = pmi_report::ReportPart(built.part, entities);
        benchmark::DoNotOptimize(&report);
        reportNs += bench::Nanoseconds(bench::Clock::now() - start);
        ++reports;
    }
    if (simkernel::LiveBlockCount() != blocks) {
        state.SkipWithError("kernel memory left outstanding");
        return;
    }
    const double perAnnotationNs = reportNs / static_cast<double>(reports) / groups;
    state.counters["groups"] = groups;
    state.counters["report_ms"] = reportNs / static_cast<double>(reports) / 1e6;
    state.counters["ns_per_group"] = perAnnotationNs;
    const std::string size = std::to_string(wanted);
    bench::Record(state, "whole part: ns per annotation, " + size + " groups", perAnnotationNs, 0.0,
                  bench::Goal::kReport, "ns_per_annotation");
    if (wanted == kSmallestPart) {
        PerAnnotationAtSmallestPart() = perAnnotationNs;
    } else if (PerAnnotationAtSmallestPart() > 0.0) {
        bench::Record(state, "whole part: cost per annotation, " + size + " / 1000",
                      perAnnotationNs / PerAnnotationAtSmallestPart(), 1.5, bench::Goal::kAtMost,
                      "growth");
    }
    ktwi::OnKernelSessionEnd();
    simkernel::Reset();
}
BENCHMARK(WholePart)->Arg(kSmallestPart)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
