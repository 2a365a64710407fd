/*
 * Copies the finished report into a string, and runs the readers of the value layer on tag 0.
 */
#include "part_report.h"

#include "report_text.h"

namespace pmi_report {

std::string ReportPartJson(int part, const std::vector<int>& entities) {
    // The string takes its copy before the temporary block behind the view is released.
    return std::string(WriteReportJson(part, entities).View());
}

void DefineLibraryDefinitions() {
    ktwi::pmi_detail::ForEachRow(ktwi::pmi_detail::Families(),
                                 [](const auto& family) { family.read(0); });
    int noPart = 0;
    PsWideChar empty[] = {0};
    PsWideChar* name = empty;
    PsWideChar* value = empty;
    Ps_MiAttributes::AddUserProperty(noPart, empty, name, value, 0);
}

}  // namespace pmi_report
