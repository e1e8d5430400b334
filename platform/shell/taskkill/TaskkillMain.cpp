// The stand-in of the process-ending tool taskkill.exe: "/F /FI <filter>" ends, forcibly, every
// process of the caller's own user that the filter names, where the filter is
// "IMAGENAME eq <name>" (the program's file name, as a process snapshot gives it) or
// "WINDOWTITLE eq <title>" (a top-level window of the process, from the window table); names,
// operator and values are compared without regard to letter case. Values with the wildcards * or
// ? are refused, so only exact names end anything, and processes of other users are never touched.
//
// Output and exit code: one "SUCCESS" line per ended process and 0; "INFO: No tasks running with
// the specified criteria." and 0 when nothing matched; "ERROR" lines and 1 for bad arguments or a
// process that could not be ended.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/messages/Window.h"
#include "platform/shell/Shell.h"
#include "platform/text/Text.h"
#include "platform/win/Handle.h"

namespace {

const int kFailed = 1;

bool sameNoCase(const std::wstring& a, const std::wstring& b) { return StrCmpIW(a.c_str(), b.c_str()) == 0; }

int usage(const std::string& what) {
    std::fprintf(stderr, "ERROR: %s\nType \"TASKKILL /?\" for usage.\n", what.c_str());
    return kFailed;
}

int unrecognisedFilter() {
    std::fprintf(stderr, "ERROR: The search filter cannot be recognized.\n");
    return kFailed;
}

struct Filter {
    bool byTitle = false;
    std::wstring value;
};

// "<name> eq <value>", blanks of any number between the parts; the value runs to the end (blanks
// at its end dropped).
bool parseFilter(const std::wstring& text, Filter& filter) {
    const std::wstring blanks = L" \t";
    size_t i = text.find_first_not_of(blanks);
    if (i == std::wstring::npos) return false;
    size_t end = text.find_first_of(blanks, i);
    if (end == std::wstring::npos) return false;
    const std::wstring name = text.substr(i, end - i);
    i = text.find_first_not_of(blanks, end);
    if (i == std::wstring::npos) return false;
    end = text.find_first_of(blanks, i);
    if (end == std::wstring::npos) return false;
    if (!sameNoCase(text.substr(i, end - i), L"eq")) return false;
    i = text.find_first_not_of(blanks, end);
    if (i == std::wstring::npos) return false;
    std::wstring value = text.substr(i);
    value.erase(value.find_last_not_of(blanks) + 1);
    for (wchar_t c : value) {
        if (c < 0x20 || c == 0x7f || c == L'*' || c == L'?') return false;
    }
    if (sameNoCase(name, L"IMAGENAME")) {
        filter.byTitle = false;
    } else if (sameNoCase(name, L"WINDOWTITLE")) {
        filter.byTitle = true;
    } else {
        return false;
    }
    filter.value = value;
    return true;
}

// Every uid of the process (real, effective, saved, file system) is the caller's.
bool ownedByCaller(DWORD pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 4, "Uid:") != 0) continue;
        unsigned long ids[4];
        if (std::sscanf(line.c_str() + 4, "%lu %lu %lu %lu", &ids[0], &ids[1], &ids[2], &ids[3]) != 4)
            return false;
        const unsigned long own = static_cast<unsigned long>(geteuid());
        return ids[0] == own && ids[1] == own && ids[2] == own && ids[3] == own;
    }
    return false;
}

enum class Outcome { Ended, Gone, NotOurs, Failed };

// Ends the process through a descriptor of it, so that a process that ended and whose id went to
// another one meanwhile is never hit: the checks run after the descriptor was taken, while the
// process is seen to live on.
Outcome endProcess(DWORD pid, const std::function<bool()>& stillTheOne) {
    const int descriptor = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (descriptor < 0) return errno == ESRCH ? Outcome::Gone : Outcome::Failed;
    Outcome outcome = Outcome::Ended;
    struct pollfd ended = {descriptor, POLLIN, 0};
    if (!ownedByCaller(pid)) {
        outcome = Outcome::NotOurs;
    } else if (!stillTheOne() || ::poll(&ended, 1, 0) > 0) {
        outcome = Outcome::Gone;
    } else if (syscall(SYS_pidfd_send_signal, descriptor, SIGKILL, nullptr, 0) != 0) {
        outcome = errno == ESRCH ? Outcome::Gone : Outcome::Failed;
    }
    ::close(descriptor);
    return outcome;
}

struct Candidate {
    DWORD pid = 0;
    HWND window = nullptr;  // the matching window, for a title filter
};

std::vector<Candidate> byImageName(const std::wstring& name) {
    std::vector<Candidate> out;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return out;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (sameNoCase(entry.szExeFile, name)) out.push_back({entry.th32ProcessID, nullptr});
    }
    CloseHandle(snapshot);
    return out;
}

struct TitleSearch {
    std::wstring title;
    std::vector<Candidate> found;
};

BOOL collectTitled(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<TitleSearch*>(context);
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, &text[0], length + 1)));
    DWORD pid = 0;
    if (sameNoCase(text, search->title) && GetWindowThreadProcessId(window, &pid) != 0)
        search->found.push_back({pid, window});
    return TRUE;
}

std::vector<Candidate> byWindowTitle(const std::wstring& title) {
    TitleSearch search;
    search.title = title;
    EnumWindows(collectTitled, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

int main(int argc, char** argv) {
    bool force = false;
    bool haveFilter = false;
    std::wstring filterText;
    for (int i = 1; i < argc; ++i) {
        const std::wstring argument = zplat::utf8ToWide(argv[i]);
        if (sameNoCase(argument, L"/F")) {
            force = true;
        } else if (sameNoCase(argument, L"/FI") && i + 1 < argc && !haveFilter) {
            filterText = zplat::utf8ToWide(argv[++i]);
            haveFilter = true;
        } else {
            return usage("Invalid argument/option - '" + zplat::wideToUtf8(argument) + "'.");
        }
    }
    // Only forced ending is offered: asking a process's windows to close has no form here.
    if (!force || !haveFilter) return usage("Invalid syntax.");
    Filter filter;
    if (!parseFilter(filterText, filter)) return unrecognisedFilter();

    std::vector<Candidate> candidates =
        filter.byTitle ? byWindowTitle(filter.value) : byImageName(filter.value);
    const DWORD self = static_cast<DWORD>(getpid());
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.pid < b.pid; });
    candidates.erase(std::unique(candidates.begin(), candidates.end(),
                                 [](const Candidate& a, const Candidate& b) { return a.pid == b.pid; }),
                     candidates.end());
    int ended = 0;
    int failed = 0;
    for (const Candidate& c : candidates) {
        if (c.pid == self) continue;
        const std::wstring value = filter.value;
        const Outcome outcome = endProcess(c.pid, [&]() {
            if (!filter.byTitle) return sameNoCase(zplat::processImageName(c.pid), value);
            DWORD owner = 0;
            return IsWindow(c.window) && GetWindowThreadProcessId(c.window, &owner) != 0 && owner == c.pid;
        });
        if (outcome == Outcome::Ended) {
            std::printf("SUCCESS: The process with PID %u has been terminated.\n",
                        static_cast<unsigned>(c.pid));
            ++ended;
        } else if (outcome == Outcome::Failed) {
            std::fprintf(
                stderr,
                "ERROR: The process with PID %u could not be terminated.\nReason: Access is denied.\n",
                static_cast<unsigned>(c.pid));
            ++failed;
        }
    }
    if (ended == 0 && failed == 0) std::printf("INFO: No tasks running with the specified criteria.\n");
    return failed > 0 ? kFailed : 0;
}
