// The version of the system and whether a process is a 32-bit one on a 64-bit system.
#include "platform/hostinfo/SystemInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/hostinfo/ScriptedHost.h"
#include "platform/process/Process.h"
#include "platform/win/LastError.h"

namespace {

// Lets a check record its error and return FALSE in one statement.
BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Goes by the machine name: "x86_64" and "aarch64" contain 64, while s390x is 64-bit without
// saying so. If uname fails, the pointer size of this program decides.
bool systemIs64Bit() {
    utsname u;
    if (uname(&u) != 0) return sizeof(void*) == 8;
    const std::string machine = u.machine;
    return machine.find("64") != std::string::npos || machine == "s390x";
}

}  // namespace

BOOL IsWow64Process(HANDLE process, PBOOL wow64) {
    if (wow64 == nullptr) return fail(ERROR_INVALID_PARAMETER);
    // The pseudo handle of the calling process is told apart first and answered with getpid; other
    // handles are looked up, and a pid of 0 means the handle is not a process.
    DWORD pid = process == GetCurrentProcess() ? static_cast<DWORD>(getpid()) : zplat::processIdOf(process);
    if (pid == 0) return fail(ERROR_INVALID_HANDLE);
    // The class byte of the program's ELF header: 1 for a 32-bit program.
    std::ifstream in("/proc/" + std::to_string(pid) + "/exe", std::ios::binary);
    // Four magic bytes plus the class byte that follows them.
    char header[5] = {};
    // Set by the header if it can be read. Failing that, the calling process is judged by its own
    // pointer size, but another process gives an access error, as nothing else tells its kind.
    // *wow64 is written only on success.
    bool is32;
    if (in.read(header, sizeof header) && std::memcmp(header,
                                                      "\x7f"
                                                      "ELF",
                                                      4) == 0)
        is32 = header[4] == 1;
    else if (pid == static_cast<DWORD>(getpid()))
        is32 = sizeof(void*) == 4;
    else
        return fail(ERROR_ACCESS_DENIED);
    *wow64 = is32 && systemIs64Bit() ? TRUE : FALSE;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL GetVersionExW(LPOSVERSIONINFOW info) {
    if (info == nullptr) return fail(ERROR_INVALID_PARAMETER);
    // The caller's size tells which of the two structures it passed, and any other size is
    // refused. It must be read before the copy below overwrites the structure.
    const DWORD size = info->dwOSVersionInfoSize;
    if (size != sizeof(OSVERSIONINFOW) && size != sizeof(OSVERSIONINFOEXW))
        return fail(ERROR_INSUFFICIENT_BUFFER);
    zplat::hostinfo::ScriptedHost script;
    OSVERSIONINFOEXW v = zplat::hostinfo::ScriptedHost::load(script) && script.hasVersion
                             ? script.version
                             : zplat::hostinfo::defaultVersion();
    // The full structure is always built, then cut to the caller's size; the shorter one receives
    // just the shared first fields. Putting the caller's size in first keeps that field unchanged
    // by the copy.
    v.dwOSVersionInfoSize = size;
    std::memcpy(info, &v, size);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
