// The dump writer behind "dbghelp.dll"'s MiniDumpWriteDump and its reader. The writer runs inside
// fault handlers: it formats into buffers on its own stack and writes with plain system calls, and
// walks the stack with libunwind's local unwinder, which steps through the signal frame into the
// function that failed.
#include "platform/crash/MiniDump.h"

#define UNW_LOCAL_ONLY
#include <cxxabi.h>
#include <fcntl.h>
#include <libunwind.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/fs/FsLinux.h"
#include "platform/loader/Loader.h"
#include "platform/win/LastError.h"

namespace {

// A line being built on the stack.
class Line {
public:
    // Text past 1023 characters is dropped without notice: the last byte of the buffer is left for
    // the newline that writeTo appends. Returning the line lets a record be chained together in
    // one statement.
    Line& text(const char* s) {
        while (*s != 0 && used_ < sizeof buffer_ - 1) buffer_[used_++] = *s++;
        return *this;
    }
    // Digits come out lowest first and are turned round behind the "0x": 0x2a gives 'a', '2', then
    // "0x2a". The do loop runs at least once, so 0 becomes "0x0". The 19 bytes are the prefix, 16
    // digits for the largest value and the closing zero.
    Line& hex(uint64_t value) {
        char digits[19] = "0x";
        char reversed[16];
        int n = 0;
        do {
            reversed[n++] = "0123456789abcdef"[value & 0xF];
            value >>= 4;
        } while (value != 0);
        int at = 2;
        while (n > 0) digits[at++] = reversed[--n];
        digits[at] = 0;
        return text(digits);
    }
    // Twenty digits are the most a 64-bit value needs, so 21 bytes hold them with the closing
    // zero.
    Line& decimal(uint64_t value) {
        char reversed[21];
        int n = 0;
        do {
            reversed[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        char digits[21];
        int at = 0;
        while (n > 0) digits[at++] = reversed[--n];
        digits[at] = 0;
        return text(digits);
    }
    // Ends the record with its newline and sends it, going on after a short write from where the
    // kernel stopped. The buffer is emptied at the end, so the same Line can build the next
    // record.
    bool writeTo(int fd) {
        buffer_[used_++] = '\n';
        size_t done = 0;
        while (done < used_) {
            const ssize_t n = write(fd, buffer_ + done, used_ - done);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        used_ = 0;
        return true;
    }

private:
    char buffer_[1024];
    size_t used_ = 0;
};

// Gives string literals, so naming a signal needs no memory inside a fault handler. A signal not
// listed is "other"; the dump's signal record has the number beside the name.
const char* signalName(int s) {
    switch (s) {
    case 0: return "none";
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGQUIT: return "SIGQUIT";
    case SIGHUP: return "SIGHUP";
    case SIGPIPE: return "SIGPIPE";
    case SIGTRAP: return "SIGTRAP";
    default: return "other";
    }
}

// The narrower registers (eflags and the segments) are widened to 64 bits so that one table and
// one loop serve them all. MxCsr, ds, es and ss are left out of the dump.
void writeRegisters(int fd, const CONTEXT& c) {
    const struct {
        const char* name;
        uint64_t value;
    } registers[] = {
        {"rip", c.Rip}, {"rsp", c.Rsp}, {"rbp", c.Rbp}, {"rax", c.Rax}, {"rbx", c.Rbx}, {"rcx", c.Rcx},
        {"rdx", c.Rdx}, {"rsi", c.Rsi}, {"rdi", c.Rdi}, {"r8", c.R8},   {"r9", c.R9},   {"r10", c.R10},
        {"r11", c.R11}, {"r12", c.R12}, {"r13", c.R13}, {"r14", c.R14}, {"r15", c.R15}, {"eflags", c.EFlags},
        {"cs", c.SegCs}, {"fs", c.SegFs}, {"gs", c.SegGs},
    };
    for (const auto& r : registers) {
        Line line;
        line.text("register ").text(r.name).text(" ").hex(r.value).writeTo(fd);
    }
}

// Walks the calling thread's own stack from this function outwards, so the first frames are the
// dump writer and the handler, and the function that failed comes after them.
void writeFrames(int fd) {
    unw_context_t context;
    unw_cursor_t cursor;
    if (unw_getcontext(&context) != 0 || unw_init_local(&cursor, &context) != 0) return;
    // The limit keeps the dump of a runaway recursion short: the innermost 128 frames are written
    // and the outer ones left out.
    for (int i = 0; i < 128; ++i) {
        unw_word_t ip = 0;
        unw_get_reg(&cursor, UNW_REG_IP, &ip);
        char name[512];
        unw_word_t offset = 0;
        Line line;
        line.text("frame ").decimal(static_cast<uint64_t>(i)).text(" ").hex(ip).text(" ");
        // The name is written as the linker knows it, still mangled; readDump demangles it later,
        // because demangling allocates. A name that is unknown or too long for the buffer takes
        // the "?" branch, and the frame still has its address.
        if (unw_get_proc_name(&cursor, name, sizeof name, &offset) == 0) {
            line.text(name).text("+").hex(offset);
        } else {
            line.text("?+0x0");
        }
        line.writeTo(fd);
        if (unw_step(&cursor) <= 0) break;
    }
}

// Copies the kernel's list line by line with "map " in front. The line and atStart live outside
// the read loop because a 4096-byte chunk can end in the middle of a line, which the next chunk
// then continues.
void writeMappedAreas(int fd) {
    const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0) return;
    char chunk[4096];
    Line line;
    bool atStart = true;
    for (;;) {
        const ssize_t n = read(maps, chunk, sizeof chunk);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            if (atStart) {
                line.text("map ");
                atStart = false;
            }
            if (chunk[i] == '\n') {
                line.writeTo(fd);
                atStart = true;
            } else {
                const char one[2] = {chunk[i], 0};
                line.text(one);
            }
        }
    }
    close(maps);
}

BOOL WINAPI_MiniDumpWriteDump(HANDLE process, DWORD processId, HANDLE file, MINIDUMP_TYPE type,
                              PMINIDUMP_EXCEPTION_INFORMATION exceptionParam, PMINIDUMP_USER_STREAM_INFORMATION,
                              PMINIDUMP_CALLBACK_INFORMATION) {
    (void)process;
    // The registers, stack and mapped areas that follow are read from the calling process itself,
    // so the id of another one is refused before anything is written.
    if (processId != static_cast<DWORD>(getpid())) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    int fd = -1;
    if (!zplat::fileDescriptorOf(file, fd)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A dump holds what the process held: its owner's alone.
    fchmod(fd, S_IRUSR | S_IWUSR);
    Line line;
    line.text("ZIVRA-DUMP 1").writeTo(fd);
    line.text("process ").decimal(processId).writeTo(fd);
    // Without exception information the caller's thread is named. The id is only recorded: the
    // frames below are those of the calling thread whatever id is given.
    const DWORD thread = exceptionParam != nullptr ? exceptionParam->ThreadId : static_cast<DWORD>(gettid());
    line.text("thread ").decimal(thread).writeTo(fd);
    line.text("type ").hex(static_cast<uint64_t>(type)).writeTo(fd);
    const int signalNumber = zplat::currentSignal();
    line.text("signal ").decimal(static_cast<uint64_t>(signalNumber)).text(" ").text(signalName(signalNumber)).writeTo(fd);
    // Each level of the pointers may be null. The exception record is then still written, with
    // zeros for code and address, while the parameter and register records are left out.
    const EXCEPTION_POINTERS* pointers = exceptionParam != nullptr ? exceptionParam->ExceptionPointers : nullptr;
    const EXCEPTION_RECORD* record = pointers != nullptr ? pointers->ExceptionRecord : nullptr;
    line.text("exception ")
        .hex(record != nullptr ? record->ExceptionCode : 0)
        .text(" ")
        .hex(record != nullptr ? reinterpret_cast<uint64_t>(record->ExceptionAddress) : 0)
        .writeTo(fd);
    if (record != nullptr) {
        // The count comes from the record, so it is also held to the size of the array it indexes.
        for (DWORD i = 0; i < record->NumberParameters && i < EXCEPTION_MAXIMUM_PARAMETERS; ++i) {
            line.text("parameter ").decimal(i).text(" ").hex(record->ExceptionInformation[i]).writeTo(fd);
        }
    }
    if (pointers != nullptr && pointers->ContextRecord != nullptr) writeRegisters(fd, *pointers->ContextRecord);
    writeFrames(fd);
    writeMappedAreas(fd);
    // Comes after all other records, so a dump whose writer died on the way lacks it and readDump
    // leaves complete false.
    line.text("end").writeTo(fd);
    fsync(fd);
    return TRUE;
}

// The constructor of the object below runs during static initialisation, which puts the export in
// place without anyone calling into this code.
struct RegisterAtLoad {
    RegisterAtLoad() {
        zplat::registerSystemExport(L"dbghelp.dll", "MiniDumpWriteDump",
                                    reinterpret_cast<void*>(&WINAPI_MiniDumpWriteDump));
    }
} registerAtLoad;

// Base 0 lets the prefix decide: "0x1a" is 26 and "26" is 26 too. Text that is no number gives 0.
uint64_t number(const std::string& text) { return std::strtoull(text.c_str(), nullptr, 0); }

// A name that is not a mangled one, such as "?", comes back as it was. The demangler's result is
// allocated with malloc and has to be freed here.
std::string demangled(const std::string& name) {
    int status = 0;
    char* plain = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    if (status != 0 || plain == nullptr) return name;
    std::string result(plain);
    std::free(plain);
    return result;
}

}  // namespace

namespace zplat {

// Clears contents first, so nothing of an earlier dump remains even when the answer is false. Only
// the first line decides whether the file is a dump; records of a kind not handled below, such as
// "type", are passed over, and a missing field reads as 0 or empty text.
bool readDump(const std::string& linuxPath, DumpContents& contents) {
    contents = DumpContents();
    std::ifstream in(linuxPath);
    std::string line;
    if (!in || !std::getline(in, line) || line.rfind("ZIVRA-DUMP ", 0) != 0) return false;
    // The prefix is 11 characters with its space, so the version starts at index 11.
    contents.version = static_cast<int>(number(line.substr(11)));
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "process") {
            std::string v;
            fields >> v;
            contents.processId = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
        } else if (kind == "thread") {
            std::string v;
            fields >> v;
            contents.threadId = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
        } else if (kind == "signal") {
            std::string v;
            fields >> v >> contents.signalName;
            contents.signalNumber = static_cast<int>(std::strtol(v.c_str(), nullptr, 10));
        } else if (kind == "exception") {
            std::string code, address;
            fields >> code >> address;
            contents.exceptionCode = static_cast<uint32_t>(number(code));
            contents.exceptionAddress = number(address);
        } else if (kind == "parameter") {
            std::string index, value;
            fields >> index >> value;
            contents.parameters.push_back(number(value));
        } else if (kind == "register") {
            std::string name, value;
            fields >> name >> value;
            contents.registers.emplace_back(name, number(value));
        } else if (kind == "frame") {
            std::string index, address, symbol;
            fields >> index >> address >> symbol;
            DumpFrame frame;
            frame.address = number(address);
            // The offset follows the last plus: "_Z3foov+0x1a" gives the symbol "foo()" and the
            // offset 26. Without a plus the whole field is the symbol and the offset stays 0.
            const size_t plus = symbol.rfind('+');
            frame.symbol = demangled(plus == std::string::npos ? symbol : symbol.substr(0, plus));
            if (plus != std::string::npos) frame.offset = number(symbol.substr(plus + 1));
            contents.frames.push_back(frame);
        } else if (kind == "map") {
            contents.mappedAreas.push_back(line.size() > 4 ? line.substr(4) : std::string());
        } else if (kind == "end") {
            contents.complete = true;
        }
    }
    // True means that the header was right, not that the dump is whole; callers look at complete
    // for that.
    return true;
}

}  // namespace zplat
