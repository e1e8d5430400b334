// Fails as its first argument says, with the handlers a program installs: each handler writes a
// dump through "dbghelp.dll" into the folder of the second argument and ends the process with 1.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "platform/clock/Clock.h"
#include "platform/crash/MiniDump.h"
#include "platform/fs/DriveMap.h"
#include "platform/fs/FileSystem.h"
#include "platform/loader/Loader.h"
#include "platform/process/Process.h"
#include "platform/text/Text.h"

namespace {

// Handlers take no argument of the caller's, so the folder is kept here; main sets it before it
// installs the first handler.
std::wstring dumpFolder;
// Static storage, because capture hands out pointers to these three that are used after it has
// returned.
CONTEXT capturedContext;
EXCEPTION_RECORD capturedRecord;
EXCEPTION_POINTERS capturedPointers;

// Looks the writer up by module and export name, as a program on the platform would, instead of
// calling it directly. CREATE_ALWAYS means that a second dump in the same folder would replace the
// first.
void writeDump(EXCEPTION_POINTERS* pointers) {
    HMODULE module = LoadLibraryW(L"C:\\Windows\\System32\\dbghelp.dll");
    if (module == nullptr) return;
    auto write = reinterpret_cast<MiniDumpWriteDumpFunction>(GetProcAddress(module, "MiniDumpWriteDump"));
    const std::wstring path = dumpFolder + L"\\crash.dmp";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (write != nullptr && file != INVALID_HANDLE_VALUE) {
        MINIDUMP_EXCEPTION_INFORMATION information{GetCurrentThreadId(), pointers, FALSE};
        MINIDUMP_CALLBACK_INFORMATION callback{nullptr, nullptr};
        write(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal, &information, nullptr, &callback);
        CloseHandle(file);
    }
    FreeLibrary(module);
}

// Builds exception pointers for failures that have no fault of their own. The record is never
// filled in, so its zeros appear in the dump as code 0 without parameters, while the registers are
// those of this call.
EXCEPTION_POINTERS* capture() {
    RtlCaptureContext(&capturedContext);
    capturedPointers.ExceptionRecord = &capturedRecord;
    capturedPointers.ContextRecord = &capturedContext;
    return &capturedPointers;
}

// Ends the process itself: as the terminate handler it must not return, and as the new handler it
// leaves no second attempt to be made.
void onCaptured() {
    writeDump(capture());
    TerminateProcess(GetCurrentProcess(), 1);
}
void onSignal(int) { onCaptured(); }
// Uses the pointers of the fault instead of captured ones, so the dump has the registers at the
// failing instruction. With no pointers it returns, and a raised signal then lets the program
// carry on after raise.
void onFaultSignal(int) {
    if (_pxcptinfoptrs == nullptr) return;
    writeDump(_pxcptinfoptrs);
    TerminateProcess(GetCurrentProcess(), 1);
}
LONG onUnhandled(EXCEPTION_POINTERS* pointers) {
    writeDump(pointers);
    TerminateProcess(GetCurrentProcess(), 1);
    return EXCEPTION_EXECUTE_HANDLER;
}
int onNewFailure(size_t) {
    onCaptured();
    return 0;
}
void onInvalidParameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned int, uintptr_t) { onCaptured(); }

// The functions that fail, by name in the dumps.
volatile int* volatile nothing = nullptr;
// Kept out of line, like the other failing functions, so that it has a frame of its own to be
// found by name. The volatile pointer above stops the compiler from working out that the write
// goes to null.
__attribute__((noinline)) void crashHelperNullWrite() { *nothing = 1; }
__attribute__((noinline)) void crashHelperAbort() { std::abort(); }
__attribute__((noinline)) void crashHelperInterrupt() {
    std::raise(SIGINT);
    std::puts("the interrupt did not end the process");
}
__attribute__((noinline)) void crashHelperTerminate() { std::terminate(); }
// Asks for 70368744177664 bytes (2 to the 46th, 64 TiB) unless the environment gives another
// decimal size.
__attribute__((noinline)) void crashHelperHugeNew() {
    const char* size = std::getenv("CRASH_HELPER_NEW_SIZE");
    volatile char* block = new char[std::strtoull(size != nullptr ? size : "70368744177664", nullptr, 10)];
    block[0] = 1;
    delete[] block;
}
// The volatile operands keep the division for run time, where the processor faults on it.
__attribute__((noinline)) void crashHelperDivide() {
    volatile int zero = 0;
    volatile int one = 1;
    std::printf("%d\n", one / zero);
}
// The text is 16 characters and its zero, 17 in all, against room for 4.
__attribute__((noinline)) void crashHelperLongCopy() {
    wchar_t small[4];
    wcscpy_s(small, 4, L"longer than four");
}
// Depth counts up from 0, so the first test does not end the recursion. Each call holds a
// 4096-byte block and reads it again after the inner call, which keeps the compiler from turning
// the recursion into a loop.
__attribute__((noinline)) int crashHelperRecurse(int depth) {
    if (depth < 0) return 0;
    volatile char block[4096];
    block[0] = static_cast<char>(depth);
    return crashHelperRecurse(depth + 1) + block[0];
}

}  // namespace

int main(int argc, char** argv) {
    // Exit code 2 means missing arguments and 3, at the end, an unknown mode or a failure that
    // came back; 1 is left to the handlers.
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    dumpFolder = zplat::linuxToWindowsPath(argv[2]);
    zplat::useAlternateSignalStack();
    if (mode != "nohandlers") {
        SetUnhandledExceptionFilter(&onUnhandled);
        _set_new_handler(&onNewFailure);
        _set_invalid_parameter_handler(&onInvalidParameter);
        std::set_terminate(&onCaptured);
    }
    // "filteronly" leaves the signals alone, so its null write has to reach the
    // unhandled-exception filter; "nohandlers" has neither.
    if (mode != "filteronly" && mode != "nohandlers") {
        zplat::signal(SIGABRT, &onSignal);
        zplat::signal(SIGINT, &onSignal);
        zplat::signal(SIGTERM, &onSignal);
        zplat::signal(SIGFPE, &onFaultSignal);
        zplat::signal(SIGILL, &onSignal);
        zplat::signal(SIGSEGV, &onFaultSignal);
    }
    if (mode == "null" || mode == "filteronly" || mode == "nohandlers") crashHelperNullWrite();
    if (mode == "abort") crashHelperAbort();
    if (mode == "sigint") crashHelperInterrupt();
    if (mode == "terminate") crashHelperTerminate();
    if (mode == "new") crashHelperHugeNew();
    if (mode == "divide") crashHelperDivide();
    if (mode == "wcscpy") crashHelperLongCopy();
    if (mode == "overflow") return crashHelperRecurse(0);
    if (mode == "raisedsegv") {
        // A sent fault signal carries no fault: the handler finds no pointers and returns.
        std::raise(SIGSEGV);
        std::puts("survived");
        return 0;
    }
    return 3;
}
