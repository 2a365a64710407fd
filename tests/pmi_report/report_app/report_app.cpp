// The report of a part with one group that carries an id: printed, and
// checked for the group.
#include <cstdio>
#include <cstring>

#include "host_registration.h"
#include "ktwi_pmi_report.h"
#include "ps_mi_attributes.h"
#include "simkernel.h"

int main() {
    const simkernel::HostResult started = simkernel::StartSessionWithServiceLayer();
    if (!started.ok()) {
        std::fprintf(stderr, "no kernel session: %s\n", started.message.c_str());
        return 1;
    }
    const int part = simkernel::CreatePart();
    const int group = simkernel::CreateGroup(part);
    int id = 0;
    // Must come before AttachAttribute, which finds the definition by its name. The value put in
    // id is not used.
    Ps_MiAttributes::GetAttTag(group, id);  // defines KTWATTRIB_TAG
    simkernel::SetInts(simkernel::AttachAttribute(group, "KTWATTRIB_TAG"), 0, {42});
    char* json = nullptr;
    const int status = KTWI_ReportPart(part, nullptr, 0, &json);
    // Status and pointer are tested first, so strstr is not handed a null pointer.
    const bool found = status == KTWI_REPORT_OK && json != nullptr &&
                       std::strstr(json, "\"kind\": \"group\",\n      \"id\": 42") != nullptr;
    if (json != nullptr) {
        std::printf("%s", json);
    }
    KTWI_ReleaseReport(json);
    simkernel::StopSession();
    // Blocks are counted after the release and the end of the session; one still live then makes
    // the exit code 1.
    return found && simkernel::LiveBlockCount() == 0 ? 0 : 1;
}
