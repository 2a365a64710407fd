// The C front end of the report: the document as one block of the library's
// own memory, every failure a result code.
#include "ktwi_pmi_report.h"

#include <cstring>
#include <new>
#include <vector>

#include "part_report.h"

int KTWI_ReportPart(int part, const int* entities, int entityCount, char** json) {
    if (json == nullptr)
        return KTWI_REPORT_BAD_ARGUMENT;
    *json = nullptr;
    if (part == 0 || entityCount < 0 || (entities == nullptr && entityCount > 0))
        return KTWI_REPORT_BAD_ARGUMENT;
    try {
        const std::vector<int> listed(entities, entities + entityCount);
        const std::string text = pmi_report::ReportPartJson(part, listed);
        char* out = new char[text.size() + 1];
        std::memcpy(out, text.c_str(), text.size() + 1);
        *json = out;
        return KTWI_REPORT_OK;
    } catch (const std::bad_alloc&) {
        return KTWI_REPORT_NO_MEMORY;
    } catch (...) {
        return KTWI_REPORT_FAILED;
    }
}

void KTWI_ReleaseReport(char* json) {
    delete[] json;
}
