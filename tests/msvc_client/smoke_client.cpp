// A client of the DLL built for the MSVC ABI, as an application built with
// Microsoft's compiler is: compiled by clang for x86_64-pc-windows-msvc and
// linked by lld-link against KTWIParasolidKernel.lib. It has no C runtime:
// its own entry point, Win32 calls declared here, the result as exit code.
//
// It starts a session, writes a file and reads it back, reads an accessor's
// value and a 16-bit string through the simulated kernel, and calls the C
// extras of ktwi.h.
// Exit code 0 when every step worked, else the number of the first step
// that failed.
#include "ktwi.h"
#include "ktwi_version.h"
#include "ps_mi_attributes.h"
#include "ps_service.h"
#include "simkernel_c.h"

extern "C" {
// The kernel's call that stores an id list (the simulated kernel exports it).
__declspec(dllimport) int PK_ATTRIB_set_ints(int attrib, int field, int n, const int* ints);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long handle);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
// Tells the linker that floating point is used; the C runtime would define it.
int _fltused = 0;
}

namespace {

int Length(const char* text) {
    int n = 0;
    while (text[n] != '\0') {
        ++n;
    }
    return n;
}

void Report(const char* text) {
    unsigned long written = 0;
    WriteFile(GetStdHandle(static_cast<unsigned long>(-12)), text,
              static_cast<unsigned long>(Length(text)), &written, nullptr);
}

bool SameBytes(const char* a, const char* b, int n) {
    for (int i = 0; i < n; ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

bool SameWide(const PsWideChar* a, const unsigned short* b) {
    int i = 0;
    for (; a[i] != 0 && b[i] != 0; ++i) {
        if (static_cast<unsigned short>(a[i]) != b[i]) {
            return false;
        }
    }
    return a[i] == 0 && b[i] == 0;
}

// A text transmit file, written with the kernel's header and read back.
int FileRoundTrip() {
    int status = -1;
    FSTART(&status);
    if (status != 0) {
        return 1;
    }
    const int guise = 4;
    const int format = 2;
    const char key[] = "smoke_part";
    const int keyLength = sizeof key - 1;
    const char header[] = "APPL=smoke_client;";
    const int headerLength = sizeof header - 1;
    const char line[] = "T51 : TRANSMIT FILE\n";
    int lineLength = sizeof line - 1;
    const int keep = 0;
    int stream = -1;
    FFOPWR(&guise, &format, key, &keyLength, header, &headerLength, &stream, &status);
    if (status != 0 || stream < 1) {
        return 2;
    }
    FFWRIT(&guise, &stream, &lineLength, line, &status);
    if (status != 0) {
        return 3;
    }
    FFCLOS(&guise, &stream, &keep, &status);
    if (status != 0) {
        return 4;
    }

    const int skipHeader = 1;
    FFOPRD(&guise, &format, key, &keyLength, &skipHeader, &stream, &status);
    if (status != 0) {
        return 5;
    }
    char buffer[128];
    const int capacity = sizeof buffer;
    int count = 0;
    FFREAD(&guise, &stream, &capacity, buffer, &count, &status);
    if (status != 0 || count != lineLength || !SameBytes(buffer, line, count)) {
        return 6;
    }
    FFCLOS(&guise, &stream, &keep, &status);
    if (status != 0) {
        return 7;
    }
    FSTOP(&status);
    return status == 0 ? 0 : 8;
}

// A hole diameter and a wide name read from a group of a part.
int Accessors() {
    SimKernelReset();
    const int part = SimKernelCreatePart();
    const int hole = SimKernelCreateGroup(part);
    if (hole == 0) {
        return 9;
    }
    double diameter = -1.0;
    // None yet; the read defines the attribute definition in the session.
    if (Ps_MiAttributes::GetAttHoleDiameter(hole, diameter) || diameter != -1.0) {
        return 10;
    }
    const int holeAttribute = SimKernelAttachAttribute(hole, "KTWATTRIB_HLDIA");
    if (holeAttribute == 0 || SimKernelSetDouble(holeAttribute, 0, 12.5) == 0) {
        return 11;
    }
    if (!Ps_MiAttributes::GetAttHoleDiameter(hole, diameter) || diameter != 12.5) {
        return 12;
    }

    PsWideChar* label = nullptr;
    if (Ps_MiAttributes::GetAttLabel(hole, label) || label != nullptr) {
        return 13;
    }
    static const unsigned short kName[] = {'B', 'r', 'a', 'c', 'k', 'e', 't', ' ', 0xE9, 0};
    const int nameAttribute = SimKernelAttachAttribute(hole, "KTWATTRIB_UNICODENAME");
    if (nameAttribute == 0 || SimKernelSetUString(nameAttribute, 0, kName) == 0) {
        return 14;
    }
    if (!Ps_MiAttributes::GetAttLabel(hole, label) || label == nullptr || !SameWide(label, kName)) {
        return 15;
    }
    if (!Ps_MiAttributes::ReleaseMemoryOf(label) || label != nullptr) {
        return 16;
    }
    return SimKernelLiveBlockCount() == 0 ? 0 : 17;
}

bool SameText(const char* a, const char* b) {
    const int n = Length(a);
    return n == Length(b) && SameBytes(a, b, n);
}

// The version, a status text, the reason of a failed call and a stored id
// resolved to its group.
int Extras() {
    if (!SameText(KTWI_Version(), KTWI_VERSION_STRING)) {
        return 18;
    }
    // The file round trip's calls all succeeded.
    if (KTWI_LastFileError() == nullptr || Length(KTWI_LastFileError()) != 0) {
        return 23;
    }
    if (!SameText(KTWI_StatusText(565), "bad delta key, or delta in the wrong state") ||
        !SameText(KTWI_StatusText(-7), "unknown status code")) {
        return 19;
    }
    SimKernelReset();
    const int part = SimKernelCreatePart();
    const int annotation = SimKernelCreateGroup(part);
    const int target = SimKernelCreateGroup(part);
    int id = 0;
    Ps_MiAttributes::GetAttTag(0, id);  // defines KTWATTRIB_TAG
    const int ids[] = {21};
    const int tag = SimKernelAttachAttribute(target, "KTWATTRIB_TAG");
    if (tag == 0 || PK_ATTRIB_set_ints(tag, 0, 1, ids) != 0) {
        return 20;
    }
    if (KTWI_FindGroupById(annotation, 21) != target || KTWI_FindGroupById(annotation, 22) != 0 ||
        KTWI_FindGroupById(0, 21) != -1) {
        return 21;
    }
    return SimKernelLiveBlockCount() == 0 ? 0 : 22;
}

}  // namespace

extern "C" void mainCRTStartup() {
    int failed = FileRoundTrip();
    if (failed == 0) {
        failed = Accessors();
    }
    if (failed == 0) {
        failed = Extras();
    }
    Report(failed == 0 ? "smoke client: every step passed\n" : "smoke client: a step failed\n");
    ExitProcess(static_cast<unsigned int>(failed));
}
