#pragma once
// Crash dumps: the built-in system module "dbghelp.dll" (LoadLibraryW of it from the system
// folder, then GetProcAddress "MiniDumpWriteDump") writes a dump of the calling process into an
// open file, and readDump reads one back (tests, fault reports).
//
// The dump is this system's own text format, one record a line:
//   ZIVRA-DUMP 1
//   process <pid> / thread <tid> / type <dump type>
//   signal <number> <name>             the signal being handled by the writing thread (0 none)
//   exception <code> <address>         from the exception pointers given (0 0 when none)
//   parameter <i> <value>              the record's parameters
//   register <name> <value>            the registers of the exception pointers' context
//   frame <i> <address> <symbol>+<offset>   the writing thread's stack, innermost first
//   map <line>                         the process's mapped areas (as the kernel lists them)
//   end
// Numbers are hexadecimal with 0x unless said otherwise; a symbol is "?" when unknown.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Export.h"
#include "platform/crash/Crash.h"

enum MINIDUMP_TYPE { MiniDumpNormal = 0x0, MiniDumpWithDataSegs = 0x1, MiniDumpWithFullMemory = 0x2 };

struct MINIDUMP_EXCEPTION_INFORMATION {
    DWORD ThreadId;
    PEXCEPTION_POINTERS ExceptionPointers;
    BOOL ClientPointers;
};
typedef MINIDUMP_EXCEPTION_INFORMATION* PMINIDUMP_EXCEPTION_INFORMATION;

struct MINIDUMP_USER_STREAM_INFORMATION;
typedef MINIDUMP_USER_STREAM_INFORMATION* PMINIDUMP_USER_STREAM_INFORMATION;
struct MINIDUMP_CALLBACK_INFORMATION {
    PVOID CallbackRoutine;
    PVOID CallbackParam;
};
typedef MINIDUMP_CALLBACK_INFORMATION* PMINIDUMP_CALLBACK_INFORMATION;

// The export's type. Writes the dump of the calling process (another process: FALSE with 5) into
// file, a handle of CreateFileW open for writing (6 otherwise). Every write is a plain system call
// on the file's descriptor and nothing is allocated, so it works from a fault handler.
typedef BOOL (*MiniDumpWriteDumpFunction)(HANDLE process, DWORD processId, HANDLE file, MINIDUMP_TYPE type,
                                          PMINIDUMP_EXCEPTION_INFORMATION exceptionParam,
                                          PMINIDUMP_USER_STREAM_INFORMATION userStreamParam,
                                          PMINIDUMP_CALLBACK_INFORMATION callbackParam);

namespace zplat {

struct DumpFrame {
    uint64_t address = 0;
    std::string symbol;  // demangled; "?" when unknown
    uint64_t offset = 0;
};

struct DumpContents {
    int version = 0;
    uint32_t processId = 0;
    uint32_t threadId = 0;
    int signalNumber = 0;
    std::string signalName;  // "SIGSEGV", ...; "none"
    uint32_t exceptionCode = 0;
    uint64_t exceptionAddress = 0;
    std::vector<uint64_t> parameters;
    std::vector<std::pair<std::string, uint64_t>> registers;
    std::vector<DumpFrame> frames;
    std::vector<std::string> mappedAreas;
    bool complete = false;  // the closing "end" line was there
};

// Reads a dump (Linux path); false when the file is missing or is not a dump of this format.
ZPLAT_API bool readDump(const std::string& linuxPath, DumpContents& contents);

}  // namespace zplat
