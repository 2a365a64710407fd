// Accessor overhead: one accessor call against the kernel calls it makes,
// made directly (the floor). Both run on the same simulated-kernel session,
// whose find log is off so that the kernel's cost stays constant.
#include <benchmark/benchmark.h>

#include "attributes/session_hooks.h"
#include "bench_support.h"
#include "exports/ps_mi_attributes.h"
#include "pk_kernel.h"
#include "simkernel.h"

namespace {

// An empty kernel session with one part and a group on it.
struct Session {
    Session() {
        simkernel::Reset();
        simkernel::SetFindLogEnabled(false);
        ktwi::OnKernelSessionEnd();
        part = simkernel::CreatePart();
        group = simkernel::CreateGroup(part);
    }
    ~Session() {
        ktwi::OnKernelSessionEnd();
        simkernel::Reset();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // An attribute of the definition on the group; the definition is made by
    // the accessor's own find-or-create, so the layout is the library's.
    int Attach(const char* definition, int entity = 0) {
        return simkernel::AttachAttribute(entity != 0 ? entity : group, definition);
    }

    int part = 0;
    int group = 0;
};

PK_ATTRIB_t FirstAttrib(const char* definition, int entity) {
    PK_ATTDEF_t attdef = 0;
    PK_ATTDEF_find(definition, &attdef);
    PK_ATTRIB_t attrib = 0;
    PK_ENTITY_ask_first_attrib(entity, attdef, &attrib);
    return attrib;
}

void Real(benchmark::State& state) {
    Session s;
    double value = 0.0;
    Ps_MiAttributes::GetAttHoleDiameter(s.group, value);
    simkernel::SetDoubles(s.Attach("KTWATTRIB_HLDIA"), 0, {12.5});
    bench::CompareCalls(
        state, "accessor: real", 1.3,
        [&] {
            double v = 0.0;
            PK_ATTRIB_ask_nth_double(FirstAttrib("KTWATTRIB_HLDIA", s.group), 0, 0, &v);
            benchmark::DoNotOptimize(v);
        },
        [&] {
            double v = 0.0;
            benchmark::DoNotOptimize(Ps_MiAttributes::GetAttHoleDiameter(s.group, v));
            benchmark::DoNotOptimize(v);
        });
}
BENCHMARK(Real);

}  // namespace
