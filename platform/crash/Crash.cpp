// Fatal-failure handlers over sigaction: one dispatcher for every signal the run time's signal()
// took, running on the thread's alternate stack, which resets the entry, fills the thread's
// exception pointers for faults the kernel raised and calls the handler (or the unhandled-exception
// filter for faults no handler takes).
#include "platform/crash/Crash.h"

#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "platform/win/LastError.h"

namespace {

// Linux numbers its signals 1 to 64, so arrays of 65 can be indexed by the number itself; entry 0
// stays unused.
constexpr int kSignalCount = 65;

// The handler signal() was given for each signal. Static storage starts as null, which is SIG_DFL,
// so an untouched entry means nobody takes the signal.
std::atomic<zplat::SignalHandler> handlers[kSignalCount];
std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> unhandledFilter{nullptr};
// True while the kernel's action for the signal is dispatch. It changes together with sigaction
// and can differ from the handlers table, since the filter needs dispatchers without any handler.
std::atomic<bool> installed[kSignalCount];
std::atomic<_purecall_handler> purecallHandler{nullptr};
std::atomic<_PNH> newHandler{nullptr};
std::atomic<_invalid_parameter_handler> invalidParameterHandler{nullptr};
std::atomic<unsigned int> abortFlags{_WRITE_ABORT_MSG | _CALL_REPORTFAULT};

// Null unless this thread is handling a fault the kernel raised.
thread_local EXCEPTION_POINTERS* faultPointers = nullptr;
thread_local int signalInHand = 0;
// The record, context and pair are thread storage, so filling them in a signal handler needs no
// allocation and threads that fault together do not mix their data.
thread_local EXCEPTION_RECORD faultRecord;
thread_local CONTEXT faultContext;
thread_local EXCEPTION_POINTERS faultPair;

bool isFault(int signalNumber) {
    return signalNumber == SIGSEGV || signalNumber == SIGBUS || signalNumber == SIGFPE || signalNumber == SIGILL;
}

// Only SIGFPE needs info, because one signal stands for several arithmetic faults there.
DWORD exceptionCodeOf(int signalNumber, const siginfo_t* info) {
    switch (signalNumber) {
    case SIGSEGV:
        return EXCEPTION_ACCESS_VIOLATION;
    case SIGBUS:
        return EXCEPTION_IN_PAGE_ERROR;
    case SIGILL:
        return EXCEPTION_ILLEGAL_INSTRUCTION;
    case SIGFPE:
        switch (info->si_code) {
        case FPE_INTDIV:
            return EXCEPTION_INT_DIVIDE_BY_ZERO;
        case FPE_INTOVF:
            return EXCEPTION_INT_OVERFLOW;
        case FPE_FLTDIV:
            return EXCEPTION_FLT_DIVIDE_BY_ZERO;
        // Codes without a case of their own, such as FPE_FLTOVF, are also reported as an invalid
        // operation.
        default:
            return EXCEPTION_FLT_INVALID_OPERATION;
        }
    default:
        return 0;
    }
}

// Shared by dispatch and RtlCaptureContext. The structure is cleared first, so fields not copied
// here read as zero.
void contextFromMachine(const mcontext_t& m, CONTEXT& c) {
    std::memset(&c, 0, sizeof c);
    c.ContextFlags = CONTEXT_FULL | CONTEXT_SEGMENTS;
    c.Rax = static_cast<DWORD64>(m.gregs[REG_RAX]);
    c.Rcx = static_cast<DWORD64>(m.gregs[REG_RCX]);
    c.Rdx = static_cast<DWORD64>(m.gregs[REG_RDX]);
    c.Rbx = static_cast<DWORD64>(m.gregs[REG_RBX]);
    c.Rsp = static_cast<DWORD64>(m.gregs[REG_RSP]);
    c.Rbp = static_cast<DWORD64>(m.gregs[REG_RBP]);
    c.Rsi = static_cast<DWORD64>(m.gregs[REG_RSI]);
    c.Rdi = static_cast<DWORD64>(m.gregs[REG_RDI]);
    c.R8 = static_cast<DWORD64>(m.gregs[REG_R8]);
    c.R9 = static_cast<DWORD64>(m.gregs[REG_R9]);
    c.R10 = static_cast<DWORD64>(m.gregs[REG_R10]);
    c.R11 = static_cast<DWORD64>(m.gregs[REG_R11]);
    c.R12 = static_cast<DWORD64>(m.gregs[REG_R12]);
    c.R13 = static_cast<DWORD64>(m.gregs[REG_R13]);
    c.R14 = static_cast<DWORD64>(m.gregs[REG_R14]);
    c.R15 = static_cast<DWORD64>(m.gregs[REG_R15]);
    c.Rip = static_cast<DWORD64>(m.gregs[REG_RIP]);
    c.EFlags = static_cast<DWORD>(m.gregs[REG_EFL]);
    // One 64-bit slot packs the selectors, sixteen bits each, with CS lowest, then GS, then FS.
    // From 0x002B000000000033 come CS 0x33, GS 0 and FS 0; the top sixteen bits are not read.
    const auto segments = static_cast<uint64_t>(m.gregs[REG_CSGSFS]);
    c.SegCs = static_cast<WORD>(segments & 0xFFFF);
    c.SegGs = static_cast<WORD>((segments >> 16) & 0xFFFF);
    c.SegFs = static_cast<WORD>((segments >> 32) & 0xFFFF);
}

// Resets the kernel's action and the installed flag but not the handlers entry; dispatch has
// already emptied that one by exchange.
void restoreDefault(int signalNumber) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
    installed[signalNumber].store(false);
}

void dispatch(int signalNumber, siginfo_t* info, void* machine) {
    // The signal may interrupt code between a failed call and its look at errno, so the value is
    // put back at the end.
    const int savedErrno = errno;
    // A positive si_code means the kernel raised the signal. One sent by raise or kill has zero or
    // less, and its machine state says nothing about a fault, so it gets no exception pointers.
    const bool kernelFault = isFault(signalNumber) && info != nullptr && info->si_code > 0;
    // A signal can arrive while another is being handled on this thread, so the outer values are
    // kept and restored on the way out.
    EXCEPTION_POINTERS* const outer = faultPointers;
    const int outerSignal = signalInHand;
    if (kernelFault) {
        std::memset(&faultRecord, 0, sizeof faultRecord);
        faultRecord.ExceptionCode = exceptionCodeOf(signalNumber, info);
        const auto* context = static_cast<const ucontext_t*>(machine);
        contextFromMachine(context->uc_mcontext, faultContext);
        faultRecord.ExceptionAddress = reinterpret_cast<PVOID>(faultContext.Rip);
        if (signalNumber == SIGSEGV || signalNumber == SIGBUS) {
            // The kind of access (0 read, 1 write) from the page-fault error code, and the address.
            const auto error = static_cast<uint64_t>(context->uc_mcontext.gregs[REG_ERR]);
            faultRecord.NumberParameters = 2;
            // Bit 1 of the x86 page-fault error code marks a write: error 6 gives 1, error 4 gives
            // 0.
            faultRecord.ExceptionInformation[0] = (error & 0x2) != 0 ? 1 : 0;
            faultRecord.ExceptionInformation[1] = reinterpret_cast<ULONG_PTR>(info->si_addr);
        }
        faultPair.ExceptionRecord = &faultRecord;
        faultPair.ContextRecord = &faultContext;
        faultPointers = &faultPair;
    } else {
        // Cleared so that a handler for a sent signal does not see the pointers of a fault it
        // interrupted.
        faultPointers = nullptr;
    }
    signalInHand = signalNumber;

    // Taking the handler and resetting the entry is one atomic step, so when two threads get the
    // same signal only one of them receives this handler. A handler that wants the next signal
    // must register again.
    zplat::SignalHandler handler = handlers[signalNumber].exchange(SIG_DFL);
    if (handler != SIG_DFL && handler != SIG_IGN && handler != SIG_ERR) {
        // The run time resets the entry before calling; the kernel's action follows it.
        restoreDefault(signalNumber);
        // The default action is already in place, so the handler may call signal() again and have
        // that last. If it returns from a kernel fault without doing so, the instruction runs
        // again and the default action ends the process.
        handler(signalNumber);
    } else if (kernelFault && unhandledFilter.load() != nullptr) {
        restoreDefault(signalNumber);
        // The filter's result is not used. When it returns, the faulting instruction runs again
        // under the default action.
        unhandledFilter.load()(faultPointers);
    } else {
        // Nobody takes it: the default action, as if no handler had been there.
        restoreDefault(signalNumber);
        // The signal is blocked while dispatch runs, so this one waits and takes the default
        // action once dispatch returns. A kernel fault needs no raise, since its instruction
        // faults again by itself.
        if (!kernelFault) raise(signalNumber);
    }
    faultPointers = outer;
    signalInHand = outerSignal;
    errno = savedErrno;
}

// SA_ONSTACK uses the alternate stack where the thread has one and its ordinary stack otherwise.
// Without SA_RESTART, a blocking system call interrupted by the signal can fail with EINTR.
bool installDispatcher(int signalNumber) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = &dispatch;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    if (sigaction(signalNumber, &action, nullptr) != 0) return false;
    installed[signalNumber].store(true);
    return true;
}

// The faults the unhandled-exception filter sees when no signal handler takes them.
void installFaultDispatchers() {
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
        if (!installed[s].load()) installDispatcher(s);
    }
}

// Keeps the stack a thread was given until the thread ends.
struct AlternateStack {
    void* memory = nullptr;
    size_t size = 0;
    // Runs at thread end. The kernel must let go of the stack before it is unmapped, or a late
    // signal would be delivered onto memory that is gone.
    ~AlternateStack() {
        if (memory == nullptr) return;
        stack_t none;
        std::memset(&none, 0, sizeof none);
        none.ss_flags = SS_DISABLE;
        sigaltstack(&none, nullptr);
        munmap(memory, size);
    }
};
thread_local AlternateStack alternateStack;

// Adapts the _PNH convention to std::set_new_handler. Returning makes operator new try again, so a
// nonzero result means retry; zero or no handler ends in bad_alloc. The handler is passed 0, not
// the size asked for.
void newHandlerTrampoline() {
    _PNH handler = newHandler.load();
    if (handler == nullptr || handler(0) == 0) {
        // Let new fail: without a handler it throws std::bad_alloc.
        std::set_new_handler(nullptr);
        throw std::bad_alloc();
    }
}

}  // namespace

namespace {
std::atomic<UINT> errorMode{0};
}  // namespace

UINT SetErrorMode(UINT mode) { return errorMode.exchange(mode); }

UINT GetErrorMode() { return errorMode.load(); }

// The filter is stored before the dispatchers go in, so a fault right after that already finds it.
// Passing null leaves the dispatchers installed, and dispatch then falls through to the default
// action.
LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter) {
    LPTOP_LEVEL_EXCEPTION_FILTER before = unhandledFilter.exchange(filter);
    if (filter != nullptr) installFaultDispatchers();
    return before;
}

void RtlCaptureContext(PCONTEXT context) {
    if (context == nullptr) return;
    ucontext_t here;
    getcontext(&here);
    contextFromMachine(here.uc_mcontext, *context);
    // getcontext reports a place inside this function, so the instruction pointer is replaced with
    // the return address, which lies in the caller.
    context->Rip = reinterpret_cast<DWORD64>(__builtin_return_address(0));
}

_purecall_handler _set_purecall_handler(_purecall_handler handler) { return purecallHandler.exchange(handler); }

_PNH _set_new_handler(_PNH handler) {
    _PNH before = newHandler.exchange(handler);
    // The trampoline reads newHandler, so that is set first. A null handler also removes the
    // trampoline, and new throws at once again.
    std::set_new_handler(handler != nullptr ? &newHandlerTrampoline : nullptr);
    return before;
}

_invalid_parameter_handler _set_invalid_parameter_handler(_invalid_parameter_handler handler) {
    return invalidParameterHandler.exchange(handler);
}

unsigned int _set_abort_behavior(unsigned int flags, unsigned int mask) {
    unsigned int before = abortFlags.load();
    // Only bits in mask change: with 3 before, flags 0 and mask 1, the result is 2.
    abortFlags.store((before & ~mask) | (flags & mask));
    return before;
}

errno_t wcscpy_s(wchar_t* destination, size_t size, const wchar_t* source) {
    // Without a handler a bad argument ends the process; with one that returns, the caller gets
    // the error code.
    auto invalid = [](const wchar_t* expression) {
        _invalid_parameter_handler handler = invalidParameterHandler.load();
        if (handler == nullptr) std::abort();
        handler(expression, L"wcscpy_s", nullptr, 0, 0);
    };
    // There is no place for even a terminator here, so the destination stays untouched, unlike in
    // the two cases below.
    if (destination == nullptr || size == 0) {
        invalid(L"destination != nullptr && size > 0");
        return EINVAL;
    }
    if (source == nullptr) {
        // Emptied before the handler is called, so the destination already holds a valid string
        // while the handler runs.
        destination[0] = 0;
        invalid(L"source != nullptr");
        return EINVAL;
    }
    const size_t length = std::wcslen(source);
    // The terminator needs a place too: a buffer of 4 takes 3 characters, and a source of 4 is
    // refused.
    if (length >= size) {
        destination[0] = 0;
        invalid(L"the buffer is too small");
        return ERANGE;
    }
    std::wmemcpy(destination, source, length + 1);
    return 0;
}

namespace zplat {

// Returns the handler that was set before, or SIG_ERR with the last error set.
SignalHandler signal(int signalNumber, SignalHandler handler) {
    // The range check keeps the table index valid. SIGKILL and SIGSTOP cannot be caught or ignored
    // on any POSIX system.
    if (signalNumber <= 0 || signalNumber >= kSignalCount || signalNumber == SIGKILL || signalNumber == SIGSTOP) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SIG_ERR;
    }
    // The table is filled before the dispatcher is installed, so a signal arriving in between
    // finds its handler.
    SignalHandler before = handlers[signalNumber].exchange(handler);
    if (handler == SIG_IGN || handler == SIG_DFL) {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        // A fault the filter waits for keeps the dispatcher.
        const bool keep = handler == SIG_DFL && isFault(signalNumber) && unhandledFilter.load() != nullptr;
        if (!keep) {
            sigaction(signalNumber, &action, nullptr);
            installed[signalNumber].store(false);
        }
    } else if (!installDispatcher(signalNumber)) {
        // The kernel refused the action, so the table goes back to the entry it had.
        handlers[signalNumber].store(before);
        zplat::setLastErrorFromErrno();
        return SIG_ERR;
    }
    return before;
}

// Lets handlers run even when a thread has used up its ordinary stack. The setting belongs to the
// calling thread, so each thread that wants it must call this itself; a second call changes
// nothing.
bool useAlternateSignalStack() {
    if (alternateStack.memory != nullptr) return true;
    const size_t size = 256 * 1024;
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED) return false;
    stack_t stack;
    std::memset(&stack, 0, sizeof stack);
    stack.ss_sp = memory;
    stack.ss_size = size;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(memory, size);
        return false;
    }
    // Recorded only after sigaltstack succeeded, so the destructor never releases a stack that was
    // not in use.
    alternateStack.memory = memory;
    alternateStack.size = size;
    return true;
}

// Gives the address of the calling thread's own pointer, so another thread must ask for itself.
// The pointer behind it is null outside a kernel fault.
EXCEPTION_POINTERS** signalExceptionPointers() { return &faultPointers; }

// Zero when this thread is not inside dispatch.
int currentSignal() { return signalInHand; }

}  // namespace zplat
