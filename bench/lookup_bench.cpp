// Cross-reference lookup: one id resolved among the groups of a part, as the
// part grows. The lookup compares the id with each group's tag in turn, one
// tag read per group examined (linear by design); the floor makes the same
// kernel calls directly.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "attributes/group_lookup.h"
#include "attributes/session_hooks.h"
#include "bench_support.h"
#include "exports/ps_mi_attributes.h"
#include "pk_kernel.h"
#include "simkernel.h"

namespace {

double& PerGroupAtSmallestPart() {
    static double ns = 0.0;
    return ns;
}

constexpr int kSmallestPart = 10;

void Lookup(benchmark::State& state) {
    const int groups = static_cast<int>(state.range(0));
    simkernel::Reset();
    simkernel::SetFindLogEnabled(false);
    ktwi::OnKernelSessionEnd();
    const int part = simkernel::CreatePart();
    int tag = 0;
    std::vector<int> members;
    for (int i = 0; i < groups; ++i) {
        members.push_back(simkernel::CreateGroup(part));
        Ps_MiAttributes::GetAttTag(members.back(), tag);  // defines KTWATTRIB_TAG
        simkernel::SetInts(simkernel::AttachAttribute(members.back(), "KTWATTRIB_TAG"), 0,
                           {1000 + i});
    }
    const int annotation = members.front();
    const int lastId = 1000 + groups - 1;  // the last group: the whole part is walked
    ktwi::FindGroupByTag(ktwi::GroupCache::kDatum, annotation, lastId);  // fills the cache

    bench::Clock::duration floorTime{};
    bench::Clock::duration libraryTime{};
    std::int64_t lookups = 0;
    for (auto _ : state) {
        bench::Clock::time_point start = bench::Clock::now();
        benchmark::DoNotOptimize(
            ktwi::FindGroupByTag(ktwi::GroupCache::kDatum, annotation, lastId));
        libraryTime += bench::Clock::now() - start;

        start = bench::Clock::now();
        PK_PART_t owner = 0;
        PK_GROUP_ask_part(annotation, &owner);
        for (int group : members) {
            PK_ATTDEF_t attdef = 0;
            PK_ATTDEF_find("KTWATTRIB_TAG", &attdef);
            PK_ATTRIB_t attrib = 0;
            PK_ENTITY_ask_first_attrib(group, attdef, &attrib);
            int count = 0;
            int* values = nullptr;
            PK_ATTRIB_ask_ints(attrib, 0, &count, &values);
            const bool match = count > 0 && values[0] == lastId;
            PK_MEMORY_free(values);
            if (match) {
                break;
            }
        }
        floorTime += bench::Clock::now() - start;
        ++lookups;
    }
    const double lookupNs = bench::Nanoseconds(libraryTime) / static_cast<double>(lookups);
    const double perGroupNs = lookupNs / groups;
    state.counters["lookup_us"] = lookupNs / 1000.0;
    state.counters["per_group_ns"] = perGroupNs;
    state.counters["floor_us"] =
        bench::Nanoseconds(floorTime) / static_cast<double>(lookups) / 1000.0;
    const std::string size = std::to_string(groups);
    bench::Record(state, "lookup: " + size + " groups, vs floor",
                  bench::Nanoseconds(libraryTime) / bench::Nanoseconds(floorTime), 1.3,
                  bench::Goal::kAtMost);
    if (groups == kSmallestPart) {
        PerGroupAtSmallestPart() = perGroupNs;
    } else if (PerGroupAtSmallestPart() > 0.0) {
        // Linear: the cost of one group examined stays the same.
        bench::Record(state, "lookup: per-group cost, " + size + " / 10 groups",
                      perGroupNs / PerGroupAtSmallestPart(), 0.0, bench::Goal::kReport,
                      "per_group_growth");
    }
    ktwi::OnKernelSessionEnd();
    simkernel::Reset();
}
BENCHMARK(Lookup)
    ->Arg(kSmallestPart)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
