// Reads the version resource of each DLL named on the command line and
// checks that its fixed file and product versions are those of the exported
// version header. Exit 0 when every DLL carries them.
#include <windows.h>

#include <cstdio>
#include <vector>

#include "ktwi_version.h"

namespace {

bool HasHeaderVersion(const char* path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    if (size == 0) {
        std::printf("%s: no version resource\n", path);
        return false;
    }
    std::vector<char> data(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoA(path, 0, size, data.data()) ||
        !VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &length) ||
        length < sizeof(VS_FIXEDFILEINFO)) {
        std::printf("%s: unreadable version resource\n", path);
        return false;
    }
    const DWORD high = MAKELONG(KTWI_VERSION_MINOR, KTWI_VERSION_MAJOR);
    const DWORD low = MAKELONG(0, KTWI_VERSION_PATCH);
    const bool ok = info->dwFileVersionMS == high && info->dwFileVersionLS == low &&
                    info->dwProductVersionMS == high && info->dwProductVersionLS == low;
    std::printf("%s: version %lu.%lu.%lu (headers: %s)\n", path,
                static_cast<unsigned long>(HIWORD(info->dwFileVersionMS)),
                static_cast<unsigned long>(LOWORD(info->dwFileVersionMS)),
                static_cast<unsigned long>(HIWORD(info->dwFileVersionLS)), KTWI_VERSION_STRING);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    bool ok = argc > 1;
    for (int i = 1; i < argc; ++i) {
        ok = HasHeaderVersion(argv[i]) && ok;
    }
    return ok ? 0 : 1;
}
