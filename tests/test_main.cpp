// Entry point of the test executable.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>

namespace {

// A crash ends the process at once with the exception code, which is never 0.
// Left to the system, it would start a debugger, and under Wine the process
// can then exit with 0 as if every test had passed.
LONG WINAPI TerminateOnCrash(EXCEPTION_POINTERS* info) {
    UINT code = 3;
    if (info != nullptr && info->ExceptionRecord != nullptr &&
        info->ExceptionRecord->ExceptionCode != 0) {
        code = static_cast<UINT>(info->ExceptionRecord->ExceptionCode);
    }
    TerminateProcess(GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace
#endif

int main(int argc, char** argv) {
#if defined(_WIN32)
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(&TerminateOnCrash);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
