// Reads a hole diameter through Ps_MiAttributes from a part built in the
// simulated kernel.
#include <cstdio>

#include "ps_mi_attributes.h"
#include "simkernel.h"

int main() {
    simkernel::Reset();
    const int part = simkernel::CreatePart();
    const int hole = simkernel::CreateGroup(part);

    double diameter = 0.0;
    // The first read defines KTWATTRIB_HLDIA in the session; the hole has no value yet.
    const bool before = Ps_MiAttributes::GetAttHoleDiameter(hole, diameter);
    const int attrib = simkernel::AttachAttribute(hole, "KTWATTRIB_HLDIA");
    simkernel::SetDoubles(attrib, 0, {6.6});
    const bool after = Ps_MiAttributes::GetAttHoleDiameter(hole, diameter);

    std::printf("hole %d before the value was stored: %s\n", hole, before ? "found" : "not found");
    std::printf("hole %d diameter: %s %.3f\n", hole, after ? "found" : "not found", diameter);
    std::printf("kernel memory blocks outstanding: %zu\n", simkernel::LiveBlockCount());
    return after && !before && simkernel::LiveBlockCount() == 0 ? 0 : 1;
}
