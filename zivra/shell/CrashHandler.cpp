/*
 * Writes a minidump when the process fails and then ends it. installProcessHandlers() has to run
 * first, because it also stores the paths without which writeMiniDump() returns at once;
 * installThreadHandlers() adds the terminate and fault handlers. The handlers obtain exception
 * pointers, from the system or made up by captureExceptionPointers(), and pass them to
 * dumpAndEnd(), which does not return.
 */
#include "zivra/shell/CrashHandler.h"

#include <csignal>
#include <cstring>
#include <cwchar>
#include <exception>

#include "common/foundation/Utility.h"
#include "platform/clock/Clock.h"
#include "platform/crash/MiniDump.h"
#include "platform/fs/FileSystem.h"
#include "platform/loader/Loader.h"
#include "platform/process/Process.h"

namespace crashhandler {

namespace {

// Paths worked out while the process is sound, so the dump needs no allocation to find its place.
wchar_t dumpFolder[MAX_PATH] = {};
wchar_t debugLibrary[MAX_PATH] = {};

// One set per thread, so two threads failing together do not overwrite each other, and the
// pointers stay valid after captureExceptionPointers() has returned.
thread_local EXCEPTION_RECORD capturedRecord;
thread_local CONTEXT capturedContext;
thread_local EXCEPTION_POINTERS capturedPointers;

// The target must hold MAX_PATH characters; longer text is cut to leave room for the closing null.
void copyInto(wchar_t* target, const std::wstring& text) {
    const size_t n = text.size() < MAX_PATH - 1 ? text.size() : MAX_PATH - 1;
    std::wmemcpy(target, text.c_str(), n);
    target[n] = 0;
}

void rememberPaths() {
    copyInto(dumpFolder, getLocalAppDataPath() + L"\\Zivra");
    // A full path, so the loader does not search other folders for a library of this name.
    copyInto(debugLibrary, getSystemDirectoryPath() + L"dbghelp.dll");
}

// "<data folder>\<tick count>.dmp", formatted by hand into the caller's buffer.
void dumpPath(wchar_t* path) {
    size_t at = std::wcslen(dumpFolder);
    std::wmemcpy(path, dumpFolder, at);
    path[at++] = L'\\';
    wchar_t digits[12];
    int n = 0;
    DWORD tick = GetTickCount();
    // The digits come out last first: 1234 is collected as 4, 3, 2, 1 and copied backwards.
    // Testing at the end gives a tick of 0 its one digit.
    do {
        digits[n++] = static_cast<wchar_t>(L'0' + tick % 10);
        tick /= 10;
    } while (tick != 0);
    while (n > 0 && at < MAX_PATH - 6) path[at++] = digits[--n];
    std::wmemcpy(path + at, L".dmp", 5);
}

[[noreturn]] void endProcess() {
    // Ends the process without running destructors or exit handlers, which might rely on damaged
    // state.
    TerminateProcess(GetCurrentProcess(), 1);
    for (;;) {
    }
}

[[noreturn]] void dumpAndEnd(EXCEPTION_POINTERS* pointers) {
    writeMiniDump(pointers);
    endProcess();
}

}  // namespace

// Gives up silently at each step that fails, as the process is about to end anyway.
void writeMiniDump(EXCEPTION_POINTERS* exceptionPointers) {
    if (debugLibrary[0] == 0 || dumpFolder[0] == 0) return;
    HMODULE library = LoadLibraryW(debugLibrary);
    if (library == nullptr) return;
    auto write = reinterpret_cast<MiniDumpWriteDumpFunction>(GetProcAddress(library, "MiniDumpWriteDump"));
    if (write == nullptr) {
        FreeLibrary(library);
        return;
    }
    wchar_t path[MAX_PATH];
    dumpPath(path);
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        // FALSE says that the pointers belong to this process's own address space.
        MINIDUMP_EXCEPTION_INFORMATION exception{GetCurrentThreadId(), exceptionPointers, FALSE};
        MINIDUMP_CALLBACK_INFORMATION callback{nullptr, nullptr};
        write(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal, &exception, nullptr, &callback);
        CloseHandle(file);
    }
    FreeLibrary(library);
}

// Must stay a real call: inlined, it would have no return address and frame of its own to read.
__attribute__((noinline)) EXCEPTION_POINTERS* captureExceptionPointers() {
    std::memset(&capturedRecord, 0, sizeof capturedRecord);
    RtlCaptureContext(&capturedContext);
    void* const returnAddress = __builtin_return_address(0);
    // The caller's frame pointer is stored here with the return address above it: for a frame at
    // 0x1000 they lie at 0x1000 and 0x1008, so the caller's stack starts at 0x1010.
    char* const frame = static_cast<char*>(__builtin_frame_address(0));
    capturedContext.ContextFlags = CONTEXT_CONTROL;
    capturedRecord.ExceptionAddress = returnAddress;
    capturedContext.Rip = reinterpret_cast<DWORD64>(returnAddress);
    // Just above the return address, and the frame pointer the caller had.
    capturedContext.Rsp = reinterpret_cast<DWORD64>(frame + 2 * sizeof(void*));
    capturedContext.Rbp = *reinterpret_cast<DWORD64*>(frame);
    capturedPointers.ExceptionRecord = &capturedRecord;
    capturedPointers.ContextRecord = &capturedContext;
    return &capturedPointers;
}

LONG unhandledExceptionFilter(EXCEPTION_POINTERS* exceptionPointers) {
    if (exceptionPointers == nullptr) return EXCEPTION_EXECUTE_HANDLER;
    dumpAndEnd(exceptionPointers);
}

void onFatalCallback() { dumpAndEnd(captureExceptionPointers()); }

// Never goes back to the allocator, so a failed new ends the process instead of throwing.
int onNewFailure(size_t) {
    EXCEPTION_POINTERS* pointers = captureExceptionPointers();
    if (pointers == nullptr) return 0;
    dumpAndEnd(pointers);
}

void onInvalidParameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned int, uintptr_t) {
    onFatalCallback();
}

void onSignal(int) { dumpAndEnd(captureExceptionPointers()); }

void onFaultSignal(int) {
    // The system's own pointers describe the place of the fault; a captured context would describe
    // this handler.
    EXCEPTION_POINTERS* pointers = _pxcptinfoptrs;
    if (pointers == nullptr) return;
    dumpAndEnd(pointers);
}

void installProcessHandlers() {
    // Before the hooks, so that a failure right after them already finds the paths.
    rememberPaths();
    SetUnhandledExceptionFilter(&unhandledExceptionFilter);
    _set_purecall_handler(&onFatalCallback);
    _set_new_handler(&onNewFailure);
    _set_invalid_parameter_handler(&onInvalidParameter);
    _set_abort_behavior(_CALL_REPORTFAULT, _CALL_REPORTFAULT);
    zplat::signal(SIGABRT, &onSignal);
    zplat::signal(SIGINT, &onSignal);
    zplat::signal(SIGTERM, &onSignal);
}

void installThreadHandlers() {
    // Throw lists such as throw(int), and with them the unexpected handler, are gone from the
    // language, so the terminate handler covers both.
    std::set_terminate(&onFatalCallback);
    // Set up before the fault handlers, since after a stack overflow the normal stack has no room
    // to run one.
    zplat::useAlternateSignalStack();
    zplat::signal(SIGFPE, &onFaultSignal);
    zplat::signal(SIGILL, &onSignal);
    zplat::signal(SIGSEGV, &onFaultSignal);
}

}  // namespace crashhandler
