#pragma once
// The crash handler: every fatal failure of the program writes one dump of the process into the
// data folder ("<tick count>.dmp", owner-only) and ends the process with exit code 1. The start-up
// body installs the process handlers and then the thread's own; the object itself only marks the
// run.
#include "platform/crash/Crash.h"

class CCrashHandler {
public:
    CCrashHandler() = default;
    virtual ~CCrashHandler() = default;
    CCrashHandler(const CCrashHandler&) = delete;
    CCrashHandler& operator=(const CCrashHandler&) = delete;
};

namespace crashhandler {

// The unhandled-exception filter, the pure-call, new and invalid-parameter handlers, the abort
// behaviour, and the signal handler for SIGABRT, SIGINT and SIGTERM.
void installProcessHandlers();
// The terminate handler, SIGFPE, SIGILL and SIGSEGV; the calling thread gets an alternate signal
// stack, so a stack overflow on it is caught too.
void installThreadHandlers();

// Writes one dump with the exception pointers (may be null) into the data folder.
void writeMiniDump(EXCEPTION_POINTERS* exceptionPointers);
// The pointers of a failure that the system gave none for: the caller's return address as the
// exception address and the registers at the call. Never null here: the blocks are reserved
// beforehand, since a failure may come when no memory can be had or while the heap is locked.
EXCEPTION_POINTERS* captureExceptionPointers();

// The handlers (each ends the process after its dump).
LONG unhandledExceptionFilter(EXCEPTION_POINTERS* exceptionPointers);
void onFatalCallback();
int onNewFailure(size_t size);
void onInvalidParameter(const wchar_t* expression, const wchar_t* function, const wchar_t* file, unsigned int line,
                        uintptr_t reserved);
void onSignal(int signalNumber);
void onFaultSignal(int signalNumber);

}  // namespace crashhandler
