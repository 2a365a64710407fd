// An application of the installed package: reads a hole diameter through
// Ps_MiAttributes from a part built in the simulated kernel.
#include <cstdio>

#include "ps_mi_attributes.h"
#include "ps_service.h"
#include "simkernel.h"

int main() {
    int status = -1;
    FSTART(&status);
    simkernel::Reset();
    const int hole = simkernel::CreateGroup(simkernel::CreatePart());
    double diameter = 0.0;
    // The first read defines KTWATTRIB_HLDIA in the session.
    const bool before = Ps_MiAttributes::GetAttHoleDiameter(hole, diameter);
    simkernel::SetDoubles(simkernel::AttachAttribute(hole, "KTWATTRIB_HLDIA"), 0, {6.6});
    const bool after = Ps_MiAttributes::GetAttHoleDiameter(hole, diameter);
    FSTOP(&status);
    std::printf("hole diameter: %s %.3f\n", after ? "found" : "not found", diameter);
    return status == 0 && !before && after && diameter == 6.6 && simkernel::LiveBlockCount() == 0
               ? 0
               : 1;
}
