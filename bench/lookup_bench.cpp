// Cross-reference lookup: one id resolved among the groups of a part, as the
// part grows. The lookup answers from an index of the part's ids built when
// its groups are cached, and confirms the group with one read of its id; the
// floor makes the same kernel calls directly over an index of its own. The
// cost of a lookup does not grow with the part.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "attributes/group_lookup.h"
#include "attributes/session_hooks.h"
#include "bench_support.h"
#include "exports/ps_mi_attributes.h"
#include "pk_kernel.h"
#include "simkernel.h"

namespace {

double& LookupAtSmallestPart() {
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
    std::unordered_map<int, int> firstById;
    for (int i = 0; i < groups; ++i) {
        members.push_back(simkernel::CreateGroup(part));
        Ps_MiAttributes::GetAttTag(members.back(), tag);  // defines KTWATTRIB_TAG
        simkernel::SetInts(simkernel::AttachAttribute(members.back(), "KTWATTRIB_TAG"), 0,
                           {1000 + i});
        firstById.emplace(1000 + i, members.back());
    }
    const int annotation = members.front();
    const int lastId = 1000 + groups - 1;  // the last group of the part
    ktwi::FindGroupByTag(ktwi::GroupCache::kDatum, annotation, lastId);  // fills the cache

    const auto library = [&] {
        benchmark::DoNotOptimize(
            ktwi::FindGroupByTag(ktwi::GroupCache::kDatum, annotation, lastId));
    };
    const auto floor = [&] {
        PK_PART_t owner = 0;
        PK_GROUP_ask_part(annotation, &owner);
        PK_ATTDEF_t attdef = 0;
        PK_ATTDEF_find("KTWATTRIB_TAG", &attdef);
        const auto found = firstById.find(lastId);
        PK_ATTRIB_t attrib = 0;
        PK_ENTITY_ask_first_attrib(found->second, attdef, &attrib);
        int count = 0;
        int* values = nullptr;
        PK_ATTRIB_ask_ints(attrib, 0, &count, &values);
        benchmark::DoNotOptimize(count > 0 && values[0] == lastId ? found->second : 0);
        PK_MEMORY_free(values);
    };
    bench::Clock::duration floorTime{};
    bench::Clock::duration libraryTime{};
    const std::int64_t lookups =
        bench::TimeAlternating(state, floor, library, 64, floorTime, libraryTime);
    if (lookups == 0) {
        return;
    }
    const double lookupNs = bench::Nanoseconds(libraryTime) / static_cast<double>(lookups);
    state.counters["lookup_ns"] = lookupNs;
    state.counters["floor_ns"] = bench::Nanoseconds(floorTime) / static_cast<double>(lookups);
    const std::string size = std::to_string(groups);
    bench::Record(state, "lookup: " + size + " groups, vs floor",
                  bench::Nanoseconds(libraryTime) / bench::Nanoseconds(floorTime), 1.3,
                  bench::Goal::kAtMost);
    if (groups == kSmallestPart) {
        LookupAtSmallestPart() = lookupNs;
    } else if (LookupAtSmallestPart() > 0.0) {
        // Indexed: the cost of a lookup stays the same as the part grows.
        bench::Record(state, "lookup: cost per lookup, " + size + " / 10 groups",
                      lookupNs / LookupAtSmallestPart(), 0.0, bench::Goal::kReport, "growth");
    }
    ktwi::OnKernelSessionEnd();
    simkernel::Reset();
}
BENCHMARK(Lookup)->Arg(kSmallestPart)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);

}  // namespace
