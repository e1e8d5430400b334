#pragma once
// Processes: start from a program path and an argument list (never through a shell), wait, exit
// codes, the own program path and the console of the logging facade.
#include <string>
#include <vector>

#include "platform/Export.h"
#include "platform/kobj/KernelObjects.h"
#include "platform/win/WinTypes.h"

namespace zplat {

struct StartOptions {
    // Folder the program starts in (Linux path); empty keeps the caller's.
    std::string workingDirectory;
    // A detached process gets a session of its own and standard input from /dev/null, so it
    // outlives the caller and its terminal. It can still be waited on while the caller lives.
    bool detach = false;
    // The program's environment (NAME=value entries) instead of the caller's, when set.
    bool replaceEnvironment = false;
    std::vector<std::string> environment;
    // Runs the program as this user with the account's groups, when set (root may name any user;
    // anybody else only the own one).
    bool asUser = false;
    unsigned userId = 0;
    unsigned groupId = 0;
    std::string userName;
    // Descriptors the program gets as its standard input, output and error (-1 keeps the
    // caller's). They stay the caller's own: the child takes copies.
    int standardInput = -1;
    int standardOutput = -1;
    int standardError = -1;
};

// Starts program (a Linux path; a name without "/" is looked up in the absolute folders of PATH)
// with the arguments (argv[1..]; argv[0] is the program as given). The program gets the standard
// streams and no other descriptor of the caller. The wide form also takes a
// Windows-form program path, mapped through the drive map. Returns a process handle (wait with
// WaitForSingleObject, read the result with GetExitCodeProcess, end with CloseHandle) and the pid, or null
// with the last error: 2 program not found, 5 not executable, 267 working folder missing, ...
ZPLAT_API HANDLE startProcess(const std::string& program, const std::vector<std::string>& arguments,
                              const StartOptions& options = StartOptions(), DWORD* pid = nullptr);
ZPLAT_API HANDLE startProcess(const std::wstring& program, const std::vector<std::wstring>& arguments,
                              const StartOptions& options = StartOptions(), DWORD* pid = nullptr);

// The pid behind a process handle (GetCurrentProcess's too); 0 with ERROR_INVALID_HANDLE otherwise.
ZPLAT_API DWORD processIdOf(HANDLE process);

// The running program's own path (Linux form).
ZPLAT_API std::string ownExecutablePath();

}  // namespace zplat

// The pseudo handle of the calling process, (HANDLE)-1 as on Windows: it needs no close and stands
// for the own process where a call takes a process handle (processIdOf, IsWow64Process).
ZPLAT_API HANDLE GetCurrentProcess();
// The pseudo handle of the calling thread, (HANDLE)-2: the calling thread wherever a call takes a
// thread handle (OpenThreadToken).
ZPLAT_API HANDLE GetCurrentThread();

// ---- anonymous pipes ----
struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
typedef HANDLE* PHANDLE;

// A pipe: what is written to *write is read from *read (ReadFile, WriteFile; CloseHandle each end).
// With bInheritHandle set in attributes, both ends may be handed to a started program as standard
// handles (CreateProcessW with STARTF_USESTDHANDLES); no other descriptor reaches a program.
// size is a hint and may be 0.
ZPLAT_API BOOL CreatePipe(PHANDLE read, PHANDLE write, LPSECURITY_ATTRIBUTES attributes, DWORD size);

// STILL_ACTIVE (259) while running; the exit status, or 128 + signal number for a process ended by
// a signal.
ZPLAT_API BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
// Ends the process (SIGKILL); its exit code becomes exitCode.
// The own process (GetCurrentProcess()) ends at once with the code, running no exit handlers.
ZPLAT_API BOOL TerminateProcess(HANDLE process, UINT exitCode);

// The own program's path in Windows form ("Z:\opt\zivra\zivra" under the default drive map; the
// Linux path when no mapped drive holds the program) when module is null; for a library the
// loader loaded, the file it was loaded from (other handles: 0 with ERROR_INVALID_HANDLE).
// Windows rules for the buffer: a path that does not fit is cut to size - 1 characters plus NUL,
// the result is size and the last error ERROR_INSUFFICIENT_BUFFER.
typedef void* HMODULE;
ZPLAT_API DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
ZPLAT_API DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
namespace zplat {
// Where GetModuleFileNameW finds the names of library handles (the loader sets it when loaded).
using ModuleFileNameSource = bool (*)(HMODULE module, std::wstring* name);
ZPLAT_API void setModuleFileNameSource(ModuleFileNameSource source);
}  // namespace zplat

// ---- console ----
struct COORD {
    short X;
    short Y;
};
struct SMALL_RECT {
    short Left;
    short Top;
    short Right;
    short Bottom;
};

#define STD_INPUT_HANDLE (static_cast<DWORD>(-10))
#define STD_OUTPUT_HANDLE (static_cast<DWORD>(-11))
#define STD_ERROR_HANDLE (static_cast<DWORD>(-12))

#define FOREGROUND_BLUE 0x0001
#define FOREGROUND_GREEN 0x0002
#define FOREGROUND_RED 0x0004
#define FOREGROUND_INTENSITY 0x0008

// The process's console is its standard output and error. AllocConsole/FreeConsole only mark
// whether the logging echo is wanted; text goes to the standard streams in either case.
ZPLAT_API BOOL AllocConsole();
ZPLAT_API BOOL FreeConsole();
ZPLAT_API BOOL SetConsoleTitleA(LPCSTR title);
ZPLAT_API BOOL SetConsoleTitleW(LPCWSTR title);
// Handles of the standard streams (entries of the shared handle table; the same handle each time,
// a new one after CloseHandle of it).
ZPLAT_API HANDLE GetStdHandle(DWORD which);
// Colours become ANSI escape sequences when the stream is a terminal and are dropped otherwise.
ZPLAT_API BOOL SetConsoleTextAttribute(HANDLE console, WORD attributes);
ZPLAT_API BOOL WriteConsoleA(HANDLE console, const void* buffer, DWORD length, LPDWORD written,
                             LPVOID reserved);
ZPLAT_API BOOL WriteConsoleW(HANDLE console, const void* buffer, DWORD length, LPDWORD written,
                             LPVOID reserved);
// The terminal's size (80 x 25 when the stream is not a terminal).
ZPLAT_API COORD GetLargestConsoleWindowSize(HANDLE console);
// Accepted and ignored: the terminal's window belongs to the user.
ZPLAT_API BOOL SetConsoleWindowInfo(HANDLE console, BOOL absolute, const SMALL_RECT* window);
