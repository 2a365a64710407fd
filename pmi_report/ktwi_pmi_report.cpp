// The C front end of the report: the document as one block of the library's
// own memory, every failure a result code.
#include "ktwi_pmi_report.h"

#include <new>
#include <vector>

#include "report_text.h"

static_assert(KTWI_REPORT_MAX_SIZE == pmi_report::kMaxReportSize, "the limit the header states");

int KTWI_ReportPart(int part, const int* entities, int entityCount, char** json) {
    if (json == nullptr) {
        return KTWI_REPORT_BAD_ARGUMENT;
    }
    *json = nullptr;
    if (part == 0 || entityCount < 0 || (entities == nullptr && entityCount > 0)) {
        return KTWI_REPORT_BAD_ARGUMENT;
    }
    try {
        const std::vector<int> listed(entities, entities + entityCount);
        *json = pmi_report::WriteReportJson(part, listed).Release();
        return KTWI_REPORT_OK;
    } catch (const pmi_report::ReportTooLarge&) {
        return KTWI_REPORT_TOO_LARGE;
    } catch (const std::bad_alloc&) {
        return KTWI_REPORT_NO_MEMORY;
    } catch (...) {
        return KTWI_REPORT_FAILED;
    }
}

void KTWI_ReleaseReport(char* json) {
    pmi_report::FreeReservedBlock(json);
}
