// The stand-in of the command interpreter cmd.exe. It runs only the command lines the system hands
// to the interpreter: ending processes by image name or window title, removing and creating a
// scheduled task, and starting the file manager. Such a line is split by the Windows command-line
// rules into the argument list of the one tool of ours it names; anything else is answered with
// the interpreter's error text and exit code 1. No text ever reaches a shell.
//
// Its one argument is the whole command line, "Cmd.exe /C <command>", as the interpreter reads its
// own command line. ZIVRA_CMD_RECORD names a file that gets one line per run: the command line
// and, after a tab, the folder the interpreter ran in (control characters written as \xHH).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fs/DriveMap.h"
#include "platform/knownfolders/KnownFolders.h"
#include "platform/kobj/KernelObjects.h"
#include "platform/process/Process.h"
#include "platform/shell/Shell.h"
#include "platform/text/Text.h"

namespace {

const int kRefused = 1;

bool isBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

std::wstring lowerAscii(std::wstring text) {
    for (wchar_t& c : text) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return text;
}

bool sameNoCase(const std::wstring& a, const std::wstring& b) { return lowerAscii(a) == lowerAscii(b); }

void record(const std::string& line) {
    const char* path = std::getenv("ZIVRA_CMD_RECORD");
    if (path == nullptr || *path == '\0') return;
    std::string entry;
    for (unsigned char c : line) {
        if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            entry += escaped;
        } else {
            entry += static_cast<char>(c);
        }
    }
    char current[4096];
    const std::string folder = getcwd(current, sizeof current) != nullptr ? current : "";
    const std::wstring windowsFolder = zplat::linuxToWindowsPath(folder);
    entry += "\t" + (windowsFolder.empty() ? folder : zplat::wideToUtf8(windowsFolder)) + "\n";
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // One write per record, so that records of interpreters running side by side never mix.
    const ssize_t written = ::write(fd, entry.data(), entry.size());
    (void)written;
    ::close(fd);
}

int notRecognized(const std::wstring& program) {
    std::fprintf(
        stderr,
        "'%s' is not recognized as an internal or external command,\noperable program or batch file.\n",
        zplat::wideToUtf8(program).c_str());
    return kRefused;
}

int syntaxError() {
    std::fprintf(stderr, "The syntax of the command is incorrect.\n");
    return kRefused;
}

// The command after "/C": the interpreter's own name (to its closing quote or first blank) and the
// switch are passed over. False when the line has no /C.
bool commandOf(const std::wstring& line, std::wstring& command) {
    size_t i = 0;
    if (i < line.size() && line[i] == L'"') {
        i = line.find(L'"', 1);
        if (i == std::wstring::npos) return false;
        ++i;
    } else {
        while (i < line.size() && !isBlank(line[i])) ++i;
    }
    while (i < line.size() && isBlank(line[i])) ++i;
    if (line.size() < i + 2 || line[i] != L'/' || (line[i + 1] != L'C' && line[i + 1] != L'c')) return false;
    i += 2;
    if (i < line.size() && !isBlank(line[i])) return false;
    while (i < line.size() && isBlank(line[i])) ++i;
    command = line.substr(i);
    return true;
}

// %SystemRoot% becomes the Windows folder; any other use of % is no command this interpreter runs,
// nor are control characters or the operators that would join, pipe or redirect commands.
bool expand(const std::wstring& command, std::wstring& expanded) {
    WCHAR windows[MAX_PATH];
    const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    const std::wstring variable = L"%systemroot%";
    bool quoted = false;
    for (size_t i = 0; i < command.size(); ++i) {
        const wchar_t c = command[i];
        if (c < 0x20 || c == 0x7f) return false;
        if (c == L'"') quoted = !quoted;
        if (c == L'%') {
            if (!sameNoCase(command.substr(i, variable.size()), variable)) return false;
            expanded += windows;
            i += variable.size() - 1;
            continue;
        }
        if (!quoted && std::wstring(L"&|<>^()").find(c) != std::wstring::npos) return false;
        expanded += c;
    }
    return true;
}

// The tool a program of the command names: a bare name or one in the Windows or system folder.
std::wstring toolOf(const std::wstring& program) {
    const size_t cut = program.find_last_of(L'\\');
    const std::wstring folder = cut == std::wstring::npos ? std::wstring() : program.substr(0, cut);
    std::wstring name = lowerAscii(cut == std::wstring::npos ? program : program.substr(cut + 1));
    if (name.size() > 4 && name.compare(name.size() - 4, 4, L".exe") == 0) name.resize(name.size() - 4);
    if (!folder.empty()) {
        WCHAR windows[MAX_PATH];
        WCHAR system[MAX_PATH];
        const bool inWindows = GetWindowsDirectoryW(windows, MAX_PATH) > 0 && sameNoCase(folder, windows);
        const bool inSystem = GetSystemDirectoryW(system, MAX_PATH) > 0 && sameNoCase(folder, system);
        if (!inWindows && !inSystem) return std::wstring();
    }
    for (const wchar_t* tool : {L"taskkill", L"schtasks", L"explorer"}) {
        if (name == tool) return name;
    }
    return std::wstring();
}

bool switchIs(const std::wstring& argument, const wchar_t* name) { return sameNoCase(argument, name); }

// The argument lists of the forms the system runs.
bool knownForm(const std::wstring& tool, const std::vector<std::wstring>& a) {
    if (tool == L"taskkill") return a.size() == 3 && switchIs(a[0], L"/F") && switchIs(a[1], L"/FI");
    if (tool == L"schtasks") {
        if (a.size() == 4 && switchIs(a[0], L"/delete") && switchIs(a[1], L"/TN") && switchIs(a[3], L"/F"))
            return true;
        return a.size() == 5 && switchIs(a[0], L"/create") && switchIs(a[1], L"/TN") &&
               switchIs(a[3], L"/XML");
    }
    return tool == L"explorer" && a.empty();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return syntaxError();
    const std::string given = argv[1];
    record(given);
    std::wstring command;
    if (!commandOf(zplat::utf8ToWide(given), command)) return syntaxError();
    std::wstring expanded;
    if (!expand(command, expanded)) return syntaxError();
    std::vector<std::wstring> parts = zplat::splitCommandLine(expanded, true);
    if (parts.empty() || parts[0].empty()) return syntaxError();
    const std::wstring tool = toolOf(parts[0]);
    if (tool.empty()) return notRecognized(parts[0]);
    const std::vector<std::wstring> arguments(parts.begin() + 1, parts.end());
    if (!knownForm(tool, arguments)) return syntaxError();

    std::vector<std::string> utf8;
    for (const std::wstring& a : arguments) utf8.push_back(zplat::wideToUtf8(a));
    HANDLE process = zplat::startProcess(zplat::standInToolPath(tool), utf8);
    if (process == nullptr) return notRecognized(parts[0]);
    WaitForSingleObject(process, INFINITE);
    DWORD code = kRefused;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return static_cast<int>(code);
}
