#pragma once
// Fatal failures of a process: the system's unhandled-exception filter (faults the kernel raises:
// bad memory access, illegal instruction, arithmetic fault), the C run time's handlers (signals,
// failed new, pure virtual call, invalid parameter, abort behaviour) and the exception pointers a
// fault handler reads. Handlers run on the thread that failed, on an alternate signal stack where
// that thread has one (useAlternateSignalStack), so a stack overflow still reaches them.
#include <cstddef>
#include <cstdint>

#include "platform/Export.h"
#include "platform/win/WinTypes.h"

typedef void* PVOID;

#define EXCEPTION_MAXIMUM_PARAMETERS 15
#define EXCEPTION_ACCESS_VIOLATION 0xC0000005u
#define EXCEPTION_IN_PAGE_ERROR 0xC0000006u
#define EXCEPTION_ILLEGAL_INSTRUCTION 0xC000001Du
#define EXCEPTION_FLT_INVALID_OPERATION 0xC0000090u
#define EXCEPTION_INT_DIVIDE_BY_ZERO 0xC0000094u
#define EXCEPTION_INT_OVERFLOW 0xC0000095u
#define EXCEPTION_FLT_DIVIDE_BY_ZERO 0xC000008Eu

// Results of an unhandled-exception filter.
#define EXCEPTION_EXECUTE_HANDLER 1
#define EXCEPTION_CONTINUE_SEARCH 0

// The register groups a CONTEXT holds (the processor's own, x86-64).
#define CONTEXT_AMD64 0x00100000u
#define CONTEXT_CONTROL (CONTEXT_AMD64 | 0x1u)
#define CONTEXT_INTEGER (CONTEXT_AMD64 | 0x2u)
#define CONTEXT_SEGMENTS (CONTEXT_AMD64 | 0x4u)
#define CONTEXT_FULL (CONTEXT_CONTROL | CONTEXT_INTEGER)

struct EXCEPTION_RECORD {
    DWORD ExceptionCode;
    DWORD ExceptionFlags;
    EXCEPTION_RECORD* ExceptionRecord;
    PVOID ExceptionAddress;
    DWORD NumberParameters;
    ULONG_PTR ExceptionInformation[EXCEPTION_MAXIMUM_PARAMETERS];
};
typedef EXCEPTION_RECORD* PEXCEPTION_RECORD;

struct CONTEXT {
    DWORD ContextFlags;
    DWORD MxCsr;
    WORD SegCs;
    WORD SegDs;
    WORD SegEs;
    WORD SegFs;
    WORD SegGs;
    WORD SegSs;
    DWORD EFlags;
    DWORD64 Rax;
    DWORD64 Rcx;
    DWORD64 Rdx;
    DWORD64 Rbx;
    DWORD64 Rsp;
    DWORD64 Rbp;
    DWORD64 Rsi;
    DWORD64 Rdi;
    DWORD64 R8;
    DWORD64 R9;
    DWORD64 R10;
    DWORD64 R11;
    DWORD64 R12;
    DWORD64 R13;
    DWORD64 R14;
    DWORD64 R15;
    DWORD64 Rip;
};
typedef CONTEXT* PCONTEXT;

struct EXCEPTION_POINTERS {
    PEXCEPTION_RECORD ExceptionRecord;
    PCONTEXT ContextRecord;
};
typedef EXCEPTION_POINTERS* PEXCEPTION_POINTERS;

typedef LONG (*LPTOP_LEVEL_EXCEPTION_FILTER)(EXCEPTION_POINTERS* exceptionInfo);

// The filter for faults that no C run-time signal handler takes (see zplat::signal); it gets the
// fault's record (code, address; for an access violation the kind and the address touched) and
// the registers at the fault. Whatever it answers, a fault it does not end the process over ends
// it the default way afterwards (the faulting instruction cannot be resumed here). Returns the
// filter before.
ZPLAT_API LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);

// The calling thread's registers, as they are at the call (ContextFlags CONTEXT_FULL |
// CONTEXT_SEGMENTS; Rip the address the call returns to).
ZPLAT_API void RtlCaptureContext(PCONTEXT context);

// The process's error mode (SEM_* flags); returns the mode before. There are no system error
// boxes here to hold back: the mode is kept for GetErrorMode.
#define SEM_FAILCRITICALERRORS 0x0001u
#define SEM_NOGPFAULTERRORBOX 0x0002u
#define SEM_NOOPENFILEERRORBOX 0x8000u
ZPLAT_API UINT SetErrorMode(UINT mode);
ZPLAT_API UINT GetErrorMode();

// ---- the C run time's handlers ----

typedef void (*_purecall_handler)();
typedef int (*_PNH)(size_t);
typedef void (*_invalid_parameter_handler)(const wchar_t* expression, const wchar_t* function, const wchar_t* file,
                                           unsigned int line, uintptr_t reserved);
#define _WRITE_ABORT_MSG 0x1u
#define _CALL_REPORTFAULT 0x2u

// A pure virtual call ends in std::terminate here (the compiler's own path), so the terminate
// handler sees it; the handler set here is kept and given back.
ZPLAT_API _purecall_handler _set_purecall_handler(_purecall_handler handler);
// Called when new cannot allocate, with the size asked for when it is known (else 0): an answer of
// 0 lets new fail (std::bad_alloc), anything else makes it try again. Null removes it.
ZPLAT_API _PNH _set_new_handler(_PNH handler);
// Called by the checked C functions of the platform (wcscpy_s) when an argument is invalid; when
// none is set, the process ends (abort), as the run time does.
ZPLAT_API _invalid_parameter_handler _set_invalid_parameter_handler(_invalid_parameter_handler handler);
// The abort flags (_WRITE_ABORT_MSG, _CALL_REPORTFAULT); returns the flags before. abort() raises
// SIGABRT either way, so its handler sees it.
ZPLAT_API unsigned int _set_abort_behavior(unsigned int flags, unsigned int mask);

typedef int errno_t;
// Copies source with its zero into destination of size characters; a null argument, a size of 0
// or a source that does not fit calls the invalid-parameter handler, clears destination (when it
// has room) and gives EINVAL or ERANGE.
ZPLAT_API errno_t wcscpy_s(wchar_t* destination, size_t size, const wchar_t* source);

namespace zplat {

typedef void (*SignalHandler)(int signalNumber);

// The C run time's signal(): handler for signalNumber (SIGABRT, SIGINT, SIGTERM, SIGILL, SIGFPE,
// SIGSEGV, ...), or SIG_DFL / SIG_IGN. Before the handler runs it is reset to the default, as the
// run time does. For a fault the kernel raised (not a raised or sent signal) the thread's
// exception pointers (_pxcptinfoptrs) give the fault's record and registers while the handler
// runs; a handler that returns from such a fault leaves the process to end the default way.
// Returns the handler before, SIG_ERR with 87 for a number that cannot be handled.
ZPLAT_API SignalHandler signal(int signalNumber, SignalHandler handler);

// Gives the calling thread an alternate signal stack of its own (kept until the thread ends), so
// its handlers run even when its own stack is used up. True when it has one.
ZPLAT_API bool useAlternateSignalStack();

// The exception pointers of the fault being handled on this thread (null outside a fault handler,
// and for signals that were raised or sent rather than caused by the thread).
ZPLAT_API EXCEPTION_POINTERS** signalExceptionPointers();
// The signal being handled on this thread (0 when none): what a crash dump names.
ZPLAT_API int currentSignal();

}  // namespace zplat

// The run time's name for the pointers of the current fault signal.
#define _pxcptinfoptrs (*zplat::signalExceptionPointers())
