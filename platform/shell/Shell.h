#pragma once
// The launcher: pages, files and folders handed to the user's opener, programs started from a
// Windows command line, and programs started in the session of the user at the machine.
#include <string>
#include <vector>

#include "platform/Export.h"
#include "platform/messages/WindowTypes.h"
#include "platform/win/WinTypes.h"

typedef int INT;
typedef HANDLE* PHANDLE;

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5

// Results of ShellExecuteW at or below 32 are errors.
#define SE_ERR_FNF 2
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_NOASSOC 31

#define ERROR_PRIVILEGE_NOT_HELD 1314

#define STARTF_USESHOWWINDOW 0x00000001
#define STARTF_USESTDHANDLES 0x00000100
#define CREATE_NEW_CONSOLE 0x00000010
#define NORMAL_PRIORITY_CLASS 0x00000020
#define CREATE_UNICODE_ENVIRONMENT 0x00000400

struct STARTUPINFOW {
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    BYTE* lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
typedef STARTUPINFOW* LPSTARTUPINFOW;

struct PROCESS_INFORMATION {
    HANDLE hProcess;  // waitable; CloseHandle when done
    HANDLE hThread;   // the process handle once more (Linux has no separate main-thread object)
    DWORD dwProcessId;
    DWORD dwThreadId;
};
typedef PROCESS_INFORMATION* LPPROCESS_INFORMATION;

// The start-up information the process was given: cb set, no window fields, the standard streams
// as handles.
ZPLAT_API void GetStartupInfoW(LPSTARTUPINFOW startup);

// Opens a page, file or folder with the user's opener (xdg-open; ZIVRA_OPENER names another
// program), never through a shell. file is "explorer.exe" (any folder) with the target as its
// parameters, or the target itself with no parameters. The parameters are split by the Windows
// command-line rules and must give exactly one argument; the target must be an http or https
// address or an existing file or folder (Windows form, through the drive map). Anything else
// starts nothing: SE_ERR_NOASSOC with last error 87 (several arguments, another scheme such as
// "javascript:", an unsupported verb), SE_ERR_FNF with last error 2 (no such file). The one
// argument "/select,<item>" (as explorer.exe takes it) shows an existing item in its folder: the
// opener gets the item's folder; the item must be a file or folder, never an address. Only the verb
// "open" (or none) is known. A result above 32 means the opener was started.
ZPLAT_API HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                                  INT showCommand);

// Starts a program: application names it when given (the command line then holds its arguments
// after the program's own name), else the command line's first part does. The command line is
// split by the Windows rules; a Windows-form program path goes through the drive map. The Windows
// tools "cmd", "explorer", "schtasks" and "taskkill" (any folder, with or without ".exe") are our
// stand-in tools (zplat::standInToolPath); the interpreter gets the whole command line as its one
// argument, since it reads its command line itself. environment, with CREATE_UNICODE_ENVIRONMENT,
// is a block of NAME=value texts each ended by a zero, the block by a second zero. With
// STARTF_USESTDHANDLES the program's standard streams are the start-up information's handles:
// pipe ends and standard streams that are inheritable, when inheritHandles is TRUE; any other
// handle gives it /dev/null. No other handle reaches it. The window fields change nothing.
ZPLAT_API BOOL CreateProcessW(LPCWSTR application, LPWSTR commandLine, LPVOID processAttributes,
                              LPVOID threadAttributes, BOOL inheritHandles, DWORD creationFlags, LPVOID environment,
                              LPCWSTR currentDirectory, LPSTARTUPINFOW startup, LPPROCESS_INFORMATION information);

// The session of the user at the machine: the owner of the active session of seat0 (logind's
// records under /run/systemd), or the user that ZIVRA_SEAT_USER names (a name or a uid; tests).
// 0xFFFFFFFF when nobody is signed in there.
ZPLAT_API DWORD WTSGetActiveConsoleSessionId();
// A token of the session's user (CloseHandle when done); 2 (no such session) or 1008 (no user).
ZPLAT_API BOOL WTSQueryUserToken(ULONG sessionId, PHANDLE token);
// CreateProcessW as the token's user, with the display environment of the token's session
// (DISPLAY, WAYLAND_DISPLAY, XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS, HOME, USER, LOGNAME,
// PATH) unless an environment is given. Another user than the caller's needs root (1314).
ZPLAT_API BOOL CreateProcessAsUserW(HANDLE token, LPCWSTR application, LPWSTR commandLine,
                                    LPVOID processAttributes, LPVOID threadAttributes, BOOL inheritHandles,
                                    DWORD creationFlags, LPVOID environment, LPCWSTR currentDirectory,
                                    LPSTARTUPINFOW startup, LPPROCESS_INFORMATION information);

// ---- the program's own command line ----

// The command line the program was started with, in the Windows form: each argument of the
// process (the program first) quoted by the Windows rules where it holds blanks, tabs or quotes or
// is empty, so that CommandLineToArgvW gives the arguments back as they were. Valid for the
// process's life.
ZPLAT_API LPWSTR GetCommandLineW();
// Splits a command line by the Windows rules (its first part the program, to its closing quote or
// first blank); an empty line gives the running program's path alone. The vector and its texts are
// one block, freed with LocalFree (crypt module); *count gets the number of arguments. Null with 87
// for a null count.
ZPLAT_API LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* count);

// ---- the processes of the machine (what a service looks at before it starts a program) ----

#define TH32CS_SNAPPROCESS 0x00000002
#define ERROR_BAD_LENGTH 24

struct PROCESSENTRY32W {
    DWORD dwSize;  // sizeof(PROCESSENTRY32W), set by the caller
    DWORD cntUsage;
    DWORD th32ProcessID;
    uintptr_t th32DefaultHeapID;
    DWORD th32ModuleID;
    DWORD cntThreads;
    DWORD th32ParentProcessID;
    LONG pcPriClassBase;
    DWORD dwFlags;
    WCHAR szExeFile[MAX_PATH];  // the image's file name, without its folder
};
typedef PROCESSENTRY32W* LPPROCESSENTRY32W;

// A snapshot of the processes now running (TH32CS_SNAPPROCESS only, 87 otherwise); CloseHandle
// when done. The image name is the file name of the program the process runs (of its first
// argument when the program cannot be read, as for other users' processes without root).
ZPLAT_API HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
// The first and the next process of a snapshot; FALSE with 18 after the last one.
ZPLAT_API BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry);
ZPLAT_API BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry);

namespace zplat {

// Splits a command line by the Windows rules: blanks and tabs separate; a double quote starts or
// ends a quoted part; 2n backslashes before a quote give n backslashes, 2n + 1 give n and a
// literal quote; "" inside a quoted part is a literal quote; other backslashes are literal. With
// firstIsProgram the first part runs to its closing quote or first blank, backslashes literal.
ZPLAT_API std::vector<std::wstring> splitCommandLine(const std::wstring& commandLine, bool firstIsProgram = false);
// The text as one quoted part of a command line, which splitCommandLine gives back unchanged:
// backslashes before a quote or the closing quote are doubled, a quote gets one of its own.
ZPLAT_API std::wstring quoteCommandLineArgument(const std::wstring& text);

// What the launcher does with one target (the explorer stand-in tool does the same): 0 when the
// opener was started, else 87 (not one argument, not an http/https address or an existing path)
// or 2 (no such file or folder).
ZPLAT_API DWORD openWithUserOpener(const std::vector<std::wstring>& arguments);

// Where a stand-in tool of ours is ("cmd.exe", "explorer.exe", "schtasks.exe", "taskkill.exe";
// ".exe" may be left out): the variable ZIVRA_<NAME> (ZIVRA_CMD, ZIVRA_EXPLORER, ...) when set,
// else the file of that name in the install folder. A Linux path.
ZPLAT_API std::string standInToolPath(const std::wstring& tool);

// The image name of a running process, as a snapshot gives it; empty once it has ended.
ZPLAT_API std::wstring processImageName(DWORD pid);

// The user name of a token of WTSQueryUserToken; empty for anything else.
ZPLAT_API std::wstring tokenUserName(HANDLE token);

}  // namespace zplat
