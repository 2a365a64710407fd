// An MSVC-ABI client of the report library, linked through the MSVC import
// library KTWIPmiReport.lib: its calls reach the DLL and answer as the
// header says (no kernel session is needed for these).
#include "ktwi_pmi_report.h"

extern "C" {
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);
int _fltused = 0;
}

extern "C" void mainCRTStartup() {
    char* json = reinterpret_cast<char*>(&json);
    unsigned int failed = 0;
    if (KTWI_ReportPart(0, nullptr, 0, &json) != KTWI_REPORT_BAD_ARGUMENT || json != nullptr) {
        failed |= 1;
    }
    if (KTWI_ReportPart(1, nullptr, -1, nullptr) != KTWI_REPORT_BAD_ARGUMENT) {
        failed |= 2;
    }
    KTWI_ReleaseReport(nullptr);
    ExitProcess(failed);
}
