/*
 * Carries Win32 calls for starting programs, opening documents, listing processes, finding the
 * seat's user and handling command lines over to Linux. CreateProcessW and CreateProcessAsUserW
 * meet in startProgram, which turns the Windows arguments into StartOptions and hands them to
 * startProcess. A user token comes from a fixed order of calls: WTSGetActiveConsoleSessionId gives
 * a number, WTSQueryUserToken turns it into a token, and CreateProcessAsUserW runs a program with
 * it. Process lists are read from /proc once, kept behind a handle and walked by Process32FirstW
 * and Process32NextW. The splitting and quoting of command lines follow the same backslash rules,
 * so each undoes the other.
 */
#include "platform/shell/Shell.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/fs/DriveMap.h"
#include "platform/loader/Loader.h"
#include "platform/process/Process.h"
#include "platform/shell/ShellInternal.h"
#include "platform/text/Text.h"
#include "platform/win/Handle.h"
#include "platform/win/LastError.h"

namespace {

// Returned when nobody is at the machine. WTSQueryUserToken refuses it before it looks at the
// seat.
const DWORD kNoSession = 0xFFFFFFFFu;

bool isBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Changes A to Z alone and leaves other letters as they are, so comparisons don't depend on the
// locale.
std::wstring lowerAscii(std::wstring text) {
    for (wchar_t& c : text) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return text;
}

// Cuts at the last separator of either kind, so Windows and Linux paths both work. A path that
// ends in a separator gives an empty name.
std::wstring fileNameOf(const std::wstring& path) {
    const size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

// The prefix must be given in lower case, because only the text is lowered before the comparison.
bool startsWithNoCase(const std::wstring& text, const std::wstring& prefix) {
    return text.size() >= prefix.size() && lowerAscii(text.substr(0, prefix.size())) == prefix;
}

// An http or https address with a host, free of blanks and control characters, which an opener
// could otherwise take as several words or options.
bool isWebAddress(const std::wstring& text) {
    size_t hostStart;
    if (startsWithNoCase(text, L"http://")) {
        // Index of the first character after "//"; the host is measured from here.
        hostStart = 7;
    } else if (startsWithNoCase(text, L"https://")) {
        hostStart = 8;
    } else {
        return false;
    }
    for (wchar_t c : text) {
        if (c <= 0x20 || c == 0x7f) return false;
    }
    const size_t hostEnd = text.find_first_of(L"/?#", hostStart);
    return (hostEnd == std::wstring::npos ? text.size() : hostEnd) > hostStart;
}

// "mailto:" and one plain address, local@domain: no blanks, controls, options, query ("?",
// which could add recipients, a subject, a body or an attachment), several recipients or
// escapes; a domain of letters, digits and hyphens in dot-separated labels.
bool isMailAddressLink(const std::wstring& text) {
    if (!startsWithNoCase(text, L"mailto:")) return false;
    const std::wstring address = text.substr(7);
    const size_t at = address.find(L'@');
    // Exactly one "@" is accepted, with at least one character before it.
    if (at == std::wstring::npos || at == 0 || address.find(L'@', at + 1) != std::wstring::npos) return false;
    const std::wstring local = address.substr(0, at), domain = address.substr(at + 1);
    // 64 and 253 are the usual length limits for the local part of a mail address and for a domain
    // name.
    if (local.size() > 64 || domain.empty() || domain.size() > 253) return false;
    auto alnum = [](wchar_t c) {
        return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
    };
    // front() and back() need a nonempty local part, which the refusal of an "@" at position 0 has
    // ensured.
    if (local.front() == L'.' || local.back() == L'.' || local.find(L"..") != std::wstring::npos) return false;
    for (wchar_t c : local) {
        // "%" is missing from this list, which is what keeps escapes out; "?", quotes, commas and
        // blanks fall out the same way.
        if (!alnum(c) && std::wstring(L".!#$&'*+/=^_`{|}~-").find(c) == std::wstring::npos) return false;
    }
    size_t labelStart = 0;
    // The test is <= so that a domain ending in a dot gets one more pass, finds an empty label and
    // is refused. For "a.b" the labels start at 0 and 2, then labelStart becomes 4 and the loop
    // ends.
    while (labelStart <= domain.size()) {
        size_t dot = domain.find(L'.', labelStart);
        if (dot == std::wstring::npos) dot = domain.size();
        const std::wstring label = domain.substr(labelStart, dot - labelStart);
        if (label.empty() || label.size() > 63 || label.front() == L'-' || label.back() == L'-') return false;
        for (wchar_t c : label) {
            if (!alnum(c) && c != L'-') return false;
        }
        labelStart = dot + 1;
    }
    return true;
}

// "javascript:", "file:", custom handlers: a scheme of more than one letter (one letter is a drive).
bool hasOtherScheme(const std::wstring& text) {
    const size_t colon = text.find(L':');
    // A colon at index 1, as in "C:\x", belongs to a drive, and one at index 0 has no scheme
    // before it.
    if (colon == std::wstring::npos || colon < 2) return false;
    for (size_t i = 0; i < colon; ++i) {
        const wchar_t c = text[i];
        // Digits, "+", "-" and "." count from the second character on, since a scheme must begin
        // with a letter.
        const bool schemeCharacter = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') ||
                                     (i > 0 && ((c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.'));
        if (!schemeCharacter) return false;
    }
    return true;
}

// Reads a Windows environment block: "NAME=value" strings laid end to end, each closed by a NUL,
// with an empty string as the end mark. The block carries no length, so the caller must supply
// that mark. Wide entries become UTF-8, while narrow ones are taken byte for byte.
std::vector<std::string> environmentBlock(LPVOID block, bool wide) {
    std::vector<std::string> out;
    if (wide) {
        const wchar_t* p = static_cast<const wchar_t*>(block);
        while (*p != L'\0') {
            const std::wstring entry(p);
            out.push_back(zplat::wideToUtf8(entry));
            p += entry.size() + 1;
        }
    } else {
        const char* p = static_cast<const char*>(block);
        while (*p != '\0') {
            const std::string entry(p);
            out.push_back(entry);
            p += entry.size() + 1;
        }
    }
    return out;
}

// ---- the session of the user at the machine ----

using zplat::shelldetail::SeatSession;
using zplat::shelldetail::UserToken;

// Splits each line at its first "=", so a value may hold more of them; lines without one are
// skipped and a repeated key keeps its last value. A file that can't be opened gives an empty map,
// which callers notice by the key they miss.
std::map<std::string, std::string> keyValues(const std::string& path) {
    std::map<std::string, std::string> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos) out[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return out;
}

// Takes a string of digits as a user id and anything else as a login name; both must exist in the
// user database. With an unknown number uid has already been overwritten when false is returned,
// so callers must not use it then.
bool userOf(const std::string& nameOrId, uid_t& uid) {
    struct passwd entry;
    struct passwd* found = nullptr;
    // The strings that entry points to live in this buffer, so it must last as long as the entry
    // is read.
    std::vector<char> buffer(16384);
    if (!nameOrId.empty() && nameOrId.find_first_not_of("0123456789") == std::string::npos) {
        uid = static_cast<uid_t>(std::strtoul(nameOrId.c_str(), nullptr, 10));
        return getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr;
    }
    if (getpwnam_r(nameOrId.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return false;
    uid = found->pw_uid;
    return true;
}

// Finds who is at the machine, first from the environment override, then from the state files of
// systemd-logind. On false the session may be partly filled and must not be used.
bool activeSeatSession(SeatSession& session) {
    const char* forced = std::getenv("ZIVRA_SEAT_USER");
    if (forced != nullptr) {
        // The variable set but empty means that nobody is at the machine, and an unknown user
        // means the same. The state files are not consulted in either case.
        if (*forced == '\0' || !userOf(forced, session.uid)) return false;
        session.name = "override";
        const char* display = std::getenv("ZIVRA_SEAT_DISPLAY");
        session.display = display != nullptr ? display : ":0";
        session.type = "x11";
        return true;
    }
    std::map<std::string, std::string> seat = keyValues("/run/systemd/seats/seat0");
    const std::string active = seat["ACTIVE"];
    // The session name becomes part of a path below, so a slash or a leading dot, which could lead
    // out of the sessions folder, is refused.
    if (active.empty() || active.find('/') != std::string::npos || active[0] == '.') return false;
    std::map<std::string, std::string> record = keyValues("/run/systemd/sessions/" + active);
    // The session's own record is preferred; the seat file's ACTIVE_UID serves when that record
    // has no UID or can't be read. In the latter case display and type stay empty.
    const std::string uid = record.count("UID") ? record["UID"] : seat["ACTIVE_UID"];
    if (uid.empty() || !userOf(uid, session.uid)) return false;
    session.name = active;
    session.display = record["DISPLAY"];
    session.type = record["TYPE"];
    return true;
}

// Session numbers stand for logind's session names within this process.
struct SessionNumbers {
    // Guards both maps, which numberOf changes together.
    std::mutex lock;
    std::map<std::string, DWORD> byName;
    std::map<DWORD, std::string> byNumber;
};

SessionNumbers& sessionNumbers() {
    // Allocated on first use and not freed, so the table still exists for code that runs while
    // static objects are being destroyed at exit.
    static SessionNumbers* numbers = new SessionNumbers;
    return *numbers;
}

DWORD numberOf(const std::string& name) {
    SessionNumbers& n = sessionNumbers();
    std::lock_guard<std::mutex> hold(n.lock);
    auto found = n.byName.find(name);
    if (found != n.byName.end()) return found->second;
    // Entries are not removed, so the size grows with each new name and no number is given twice:
    // the first session gets 1, the second 2. A session that becomes active again finds its old
    // number.
    const DWORD number = static_cast<DWORD>(n.byName.size() + 1);
    n.byName[name] = number;
    n.byNumber[number] = name;
    return number;
}

// The stand-in tool a program of a command line stands for, by its file name in any folder, with
// or without ".exe" ("Cmd.exe", "C:\Windows\System32\Taskkill"); empty for any other program.
std::wstring standInToolOf(const std::wstring& program) {
    std::wstring name = lowerAscii(fileNameOf(program));
    // The length test keeps a name that is just ".exe" from being cut to nothing. "Cmd.exe"
    // becomes "cmd", matches the list and is returned as "cmd.exe".
    if (name.size() > 4 && name.compare(name.size() - 4, 4, L".exe") == 0) name.resize(name.size() - 4);
    for (const wchar_t* tool : {L"cmd", L"explorer", L"schtasks", L"taskkill"}) {
        if (name == tool) return name + L".exe";
    }
    return std::wstring();
}

// The standard streams of the start-up information: each a stream handle the program may take
// (inheritable, and handles inherited at all), else /dev/null, as an unusable handle gives the
// program nothing on Windows. What is held here stays open until the program has started.
struct StandardStreams {
    // All three stay -1 when the start-up information doesn't set STARTF_USESTDHANDLES.
    int descriptors[3] = {-1, -1, -1};
    // Shared ownership keeps each stream object alive even if its handle is closed elsewhere while
    // the program is being started.
    std::vector<std::shared_ptr<zplat::StreamHandle>> held;
    std::vector<int> nullDescriptors;
    // Closes just the /dev/null descriptors opened for this start; the others belong to their
    // stream handles. A copy of this struct would close them a second time, so it is passed by
    // reference.
    ~StandardStreams() {
        for (int fd : nullDescriptors) ::close(fd);
    }
};

void takeStandardStreams(LPSTARTUPINFOW startup, BOOL inheritHandles, StandardStreams& streams) {
    if (startup == nullptr || (startup->dwFlags & STARTF_USESTDHANDLES) == 0) return;
    const HANDLE given[3] = {startup->hStdInput, startup->hStdOutput, startup->hStdError};
    for (int i = 0; i < 3; ++i) {
        std::shared_ptr<zplat::StreamHandle> stream = zplat::lookupHandleAs<zplat::StreamHandle>(given[i]);
        if (stream && inheritHandles && stream->inheritable()) {
            streams.descriptors[i] = stream->descriptor();
            streams.held.push_back(stream);
            continue;
        }
        // O_CLOEXEC closes this descriptor number when a program is executed, so it isn't left
        // open there as an extra one.
        const int nul = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (nul >= 0) streams.nullDescriptors.push_back(nul);
        streams.descriptors[i] = nul;
    }
}

// Does the work of both CreateProcess calls: a null token starts the program as the current user,
// any other as the token's user. The steps that can refuse the request come before any stream is
// opened or process started.
BOOL startProgram(const UserToken* token, LPCWSTR application, LPWSTR commandLine, BOOL inheritHandles,
                  DWORD creationFlags, LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startup,
                  LPPROCESS_INFORMATION information) {
    // Cleared before the first check, so that a caller sees null handles after any failure.
    if (information != nullptr) *information = PROCESS_INFORMATION{nullptr, nullptr, 0, 0};
    const std::wstring line = commandLine != nullptr ? commandLine : L"";
    std::vector<std::wstring> parts = zplat::splitCommandLine(line, true);
    std::wstring program;
    if (application != nullptr && *application != L'\0') {
        program = application;
    } else if (!parts.empty()) {
        program = parts[0];
    }
    // An empty command line still splits into one empty program name, so this test, not an empty
    // list, catches it.
    if (program.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::wstring> arguments;
    // The first word counts as the program's name even when application names the program itself:
    // application "a.exe" with the line "x y z" passes "y" and "z".
    if (parts.size() > 1) arguments.assign(parts.begin() + 1, parts.end());

    zplat::StartOptions options;
    options.detach = (creationFlags & (CREATE_NEW_CONSOLE | 0x00000008 /* DETACHED_PROCESS */)) != 0;
    if (currentDirectory != nullptr && *currentDirectory != L'\0') {
        std::string folder;
        // A nonzero result means that the folder has no Linux path, which is reported as a bad
        // directory.
        if (zplat::windowsToLinuxPath(currentDirectory, folder) != 0) {
            SetLastError(ERROR_DIRECTORY);
            return FALSE;
        }
        options.workingDirectory = folder;
    }
    if (environment != nullptr) {
        options.replaceEnvironment = true;
        options.environment = environmentBlock(environment, (creationFlags & CREATE_UNICODE_ENVIRONMENT) != 0);
    }
    if (token != nullptr) {
        options.asUser = true;
        options.userId = token->uid;
        options.groupId = token->gid;
        options.userName = token->user;
        // A block given by the caller wins. Without one the user gets an environment made for the
        // session, so that the variables of the starting process, such as its own HOME, don't
        // carry over.
        if (!options.replaceEnvironment) {
            options.replaceEnvironment = true;
            options.environment = token->sessionEnvironment();
        }
        if (options.workingDirectory.empty()) options.workingDirectory = token->home;
        struct stat info;
        // A missing folder, such as a home directory that hasn't been created, is replaced by the
        // root folder so that it doesn't stop the start. With a token this covers a folder named
        // by the caller too.
        if (stat(options.workingDirectory.c_str(), &info) != 0) options.workingDirectory = "/";
    }
    StandardStreams streams;
    takeStandardStreams(startup, inheritHandles, streams);
    options.standardInput = streams.descriptors[0];
    options.standardOutput = streams.descriptors[1];
    options.standardError = streams.descriptors[2];

    DWORD pid = 0;
    HANDLE process;
    // Tools known by name run from their configured path; their arguments go over as UTF-8, while
    // other programs keep the wide strings.
    const std::wstring tool = standInToolOf(program);
    if (tool == L"cmd.exe") {
        // The interpreter reads its own command line, as Windows' does: it gets the whole line.
        process = zplat::startProcess(zplat::standInToolPath(tool), {zplat::wideToUtf8(line)}, options, &pid);
    } else if (!tool.empty()) {
        std::vector<std::string> utf8;
        for (const std::wstring& a : arguments) utf8.push_back(zplat::wideToUtf8(a));
        process = zplat::startProcess(zplat::standInToolPath(tool), utf8, options, &pid);
    } else {
        process = zplat::startProcess(program, arguments, options, &pid);
    }
    // No error is set here, so the caller sees the one that startProcess left.
    if (process == nullptr) return FALSE;
    if (information != nullptr) {
        information->hProcess = process;
        information->dwProcessId = pid;
        // On Linux the first thread of a process has the process id as its own id. hThread stays
        // null from the reset at the top.
        information->dwThreadId = pid;
    } else {
        // Nobody receives this handle, so it has to be closed here or it would leak. The program
        // goes on running.
        CloseHandle(process);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// ---- process snapshots ----

struct ProcessRecord {
    DWORD pid = 0;
    DWORD parent = 0;
    DWORD threads = 0;
    std::wstring image;
};

// The records are complete before the handle is registered and don't change afterwards. What moves
// is the reading position, so two threads walking one snapshot share it.
class ProcessSnapshot : public zplat::HandleObject {
public:
    std::vector<ProcessRecord> records;
    // Index of the record to hand out next; Process32FirstW sets it back to 0.
    size_t next = 0;
    std::mutex lock;
};

std::string fileNamePart(const std::string& path) {
    const size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Values keep the blanks after the colon: "Name:\tbash" is stored as "\tbash". Number parsing
// skips them, but a name has to be trimmed. An empty map means that the process is gone or its
// file can't be read.
std::map<std::string, std::string> processStatus(const std::string& folder) {
    std::map<std::string, std::string> status;
    std::ifstream in(folder + "/status");
    std::string line;
    while (std::getline(in, line)) {
        const size_t colon = line.find(':');
        if (colon != std::string::npos) status[line.substr(0, colon)] = line.substr(colon + 1);
    }
    return status;
}

// The image name: the file name of the program (without " (deleted)"), else of the first argument,
// else the kernel's short name. Empty when the process has ended.
std::string imageOf(const std::string& folder, std::map<std::string, std::string>& status) {
    std::string image;
    char target[4096];
    // readlink adds no NUL, so the returned length is what bounds the text. It fails for kernel
    // threads and for processes this user may not inspect, and the command line is tried next.
    const ssize_t length = readlink((folder + "/exe").c_str(), target, sizeof(target) - 1);
    if (length > 0) {
        image = fileNamePart(std::string(target, static_cast<size_t>(length)));
        const std::string deleted = " (deleted)";
        if (image.size() > deleted.size() && image.compare(image.size() - deleted.size(), deleted.size(), deleted) == 0)
            image.resize(image.size() - deleted.size());
    }
    if (image.empty()) {
        std::ifstream arguments(folder + "/cmdline", std::ios::binary);
        std::string first;
        // The arguments are separated by NUL bytes, so reading up to the first one yields the
        // program argument.
        std::getline(arguments, first, '\0');
        image = fileNamePart(first);
    }
    // Read after the other two sources on purpose: a process that ended during the lookup shows up
    // here as an empty status, and a name already found is dropped.
    status = processStatus(folder);
    if (status.empty()) return std::string();  // ended meanwhile
    if (image.empty()) {
        const size_t first = status["Name"].find_first_not_of(" \t");
        image = first == std::string::npos ? std::string() : status["Name"].substr(first);
    }
    return image;
}

bool readProcess(DWORD pid, ProcessRecord& record) {
    const std::string folder = "/proc/" + std::to_string(pid);
    std::map<std::string, std::string> status;
    const std::string image = imageOf(folder, status);
    // imageOf has filled the status as a side result, and an empty one is the sign that there is
    // no such process to record.
    if (status.empty()) return false;
    record.pid = pid;
    record.parent = static_cast<DWORD>(std::strtoul(status["PPid"].c_str(), nullptr, 10));
    record.threads = static_cast<DWORD>(std::strtoul(status["Threads"].c_str(), nullptr, 10));
    record.image = zplat::utf8ToWide(image);
    return true;
}

// Serves both the first and the next call; they differ just in whether the position is reset. The
// checks come before the lock and leave the position alone.
BOOL fillEntry(HANDLE snapshot, LPPROCESSENTRY32W entry, bool first) {
    std::shared_ptr<ProcessSnapshot> s = zplat::lookupHandleAs<ProcessSnapshot>(snapshot);
    if (!s) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (entry == nullptr || entry->dwSize < sizeof(PROCESSENTRY32W)) {
        SetLastError(ERROR_BAD_LENGTH);
        return FALSE;
    }
    std::lock_guard<std::mutex> hold(s->lock);
    if (first) s->next = 0;
    if (s->next >= s->records.size()) {
        // The usual end of the caller's loop. The position isn't advanced, so further calls give
        // the same answer.
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    const ProcessRecord& r = s->records[s->next++];
    // Kept across the clearing, so the caller can pass the same entry to the next call without
    // setting its size again.
    const DWORD size = entry->dwSize;
    std::memset(entry, 0, sizeof(PROCESSENTRY32W));
    entry->dwSize = size;
    entry->cntUsage = 0;
    entry->th32ProcessID = r.pid;
    entry->cntThreads = r.threads;
    entry->th32ParentProcessID = r.parent;
    entry->pcPriClassBase = 8;  // normal
    // Longer names are cut to leave room for the closing NUL in the fixed array.
    const size_t units = std::min<size_t>(r.image.size(), MAX_PATH - 1);
    std::wmemcpy(entry->szExeFile, r.image.c_str(), units);
    entry->szExeFile[units] = L'\0';
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

}  // namespace

// Supports the process list alone; other flags set beside TH32CS_SNAPPROCESS have no effect and
// the process id argument is ignored. Failure is INVALID_HANDLE_VALUE, not null, as on Windows.
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD) {
    if ((flags & TH32CS_SNAPPROCESS) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto snapshot = std::make_shared<ProcessSnapshot>();
    DIR* folder = opendir("/proc");
    if (folder == nullptr) {
        zplat::setLastErrorFromErrno();
        return INVALID_HANDLE_VALUE;
    }
    while (struct dirent* entry = readdir(folder)) {
        const char* name = entry->d_name;
        // In /proc the folders of processes have names made of digits; entries such as "self" and
        // "meminfo" are passed over.
        if (*name == '\0' || std::strspn(name, "0123456789") != std::strlen(name)) continue;
        ProcessRecord record;
        // A process that ends between the listing and this read is left out without failing the
        // snapshot.
        if (readProcess(static_cast<DWORD>(std::strtoul(name, nullptr, 10)), record))
            snapshot->records.push_back(record);
    }
    closedir(folder);
    HANDLE handle = zplat::registerHandle(snapshot);
    SetLastError(ERROR_SUCCESS);
    return handle;
}

BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry) { return fillEntry(snapshot, entry, true); }

BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry) { return fillEntry(snapshot, entry, false); }

namespace zplat {

namespace shelldetail {

// Builds a small environment from the token alone, taking nothing from the current process. For
// uid 1000 the runtime folder is /run/user/1000 and the bus address is
// unix:path=/run/user/1000/bus, where desktop programs look for the session bus.
std::vector<std::string> UserToken::sessionEnvironment() const {
    const std::string runtime = "/run/user/" + std::to_string(uid);
    std::vector<std::string> out = {"HOME=" + home,
                                    "USER=" + user,
                                    "LOGNAME=" + user,
                                    "PATH=/usr/local/bin:/usr/bin:/bin",
                                    "XDG_RUNTIME_DIR=" + runtime,
                                    "DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime + "/bus"};
    if (!shell.empty()) out.push_back("SHELL=" + shell);
    if (!session.display.empty()) out.push_back("DISPLAY=" + session.display);
    if (session.type == "wayland") out.push_back("WAYLAND_DISPLAY=wayland-0");
    return out;
}

// Fills the account fields from the user database. The session part is left unset, so
// WTSQueryUserToken has to add it before sessionEnvironment can name a display.
std::shared_ptr<UserToken> tokenOfUid(uid_t uid) {
    struct passwd entry;
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        SetLastError(1332);  // ERROR_NONE_MAPPED
        return nullptr;
    }
    auto token = std::make_shared<UserToken>();
    token->uid = found->pw_uid;
    token->gid = found->pw_gid;
    token->user = found->pw_name;
    token->home = found->pw_dir != nullptr ? found->pw_dir : "/";
    token->shell = found->pw_shell != nullptr ? found->pw_shell : "";
    return token;
}

}  // namespace shelldetail

// Splits by the Windows rules. With firstIsProgram the result has at least one element, possibly
// empty, and the first word follows simpler rules than the rest.
std::vector<std::wstring> splitCommandLine(const std::wstring& text, bool firstIsProgram) {
    std::vector<std::wstring> out;
    size_t i = 0;
    const size_t n = text.size();
    if (firstIsProgram) {
        // The program's name: to the closing quote, or to the first blank (empty when the line
        // begins with one); backslashes are part of the path.
        std::wstring program;
        if (i < n && text[i] == L'"') {
            ++i;
            while (i < n && text[i] != L'"') program += text[i++];
            // Steps over the closing quote. No blank is needed after it: text that follows
            // directly starts the next argument.
            if (i < n) ++i;
        } else {
            while (i < n && !isBlank(text[i])) program += text[i++];
        }
        out.push_back(program);
    }
    while (true) {
        while (i < n && isBlank(text[i])) ++i;
        if (i >= n) break;
        std::wstring argument;
        // Starts afresh for each argument. A pair of quotes with nothing between them still yields
        // an empty argument, and a quote left open runs to the end of the text.
        bool quoted = false;
        while (i < n) {
            const wchar_t c = text[i];
            if (!quoted && isBlank(c)) break;
            if (c == L'\\') {
                size_t count = 0;
                while (i < n && text[i] == L'\\') {
                    ++count;
                    ++i;
                }
                // Backslashes are special only before a quote, where each pair gives one. An odd
                // one left over makes the quote literal: three backslashes and a quote give one
                // backslash and a quote. After an even count the quote stays unread, and the next
                // pass takes it as a delimiter.
                if (i < n && text[i] == L'"') {
                    argument.append(count / 2, L'\\');
                    if (count % 2 == 1) {
                        argument += L'"';
                        ++i;
                    }
                } else {
                    argument.append(count, L'\\');
                }
                continue;
            }
            if (c == L'"') {
                // Inside quotes a doubled quote stands for one literal quote and the quoting goes
                // on, so "a""b" gives a"b as one argument.
                if (quoted && i + 1 < n && text[i + 1] == L'"') {
                    argument += L'"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            argument += c;
            ++i;
        }
        out.push_back(argument);
    }
    return out;
}

// Returns an error code instead of setting the last error; ShellExecuteW does that. Exactly one
// target is accepted, either an address that passes the checks or an existing file or folder.
DWORD openWithUserOpener(const std::vector<std::wstring>& arguments) {
    if (arguments.size() != 1 || arguments[0].empty()) return ERROR_INVALID_PARAMETER;
    std::wstring target = arguments[0];
    // "/select,<item>" shows the item in its folder: the folder is what the opener gets, and the
    // item itself must exist.
    const bool selectItem = startsWithNoCase(target, L"/select,");
    if (selectItem) {
        // Drops the eight characters of "/select,".
        target = target.substr(8);
        if (target.empty()) return ERROR_INVALID_PARAMETER;
    }
    std::string handed;
    if (!selectItem && (isWebAddress(target) || isMailAddressLink(target))) {
        handed = wideToUtf8(target);
    } else {
        // An address that failed the checks above must not be tried as a file name, so whatever
        // still carries a scheme ends here. A drive letter passes.
        if (hasOtherScheme(target) || startsWithNoCase(target, L"http:") || startsWithNoCase(target, L"https:"))
            return ERROR_INVALID_PARAMETER;
        for (wchar_t c : target) {
            if (c < 0x20) return ERROR_INVALID_PARAMETER;
        }
        std::string path;
        // An absolute path is required; as it begins with a slash, the opener can't take it for an
        // option.
        if (windowsToLinuxPath(target, path) != 0 || path.empty() || path[0] != '/') return ERROR_FILE_NOT_FOUND;
        struct stat info;
        if (stat(path.c_str(), &info) != 0) return ERROR_FILE_NOT_FOUND;
        // Trailing slashes go first, so that "/a/b/" gives "/a" and not "/a/b". For "/a" the slash
        // is at 0 and the folder is the root.
        if (selectItem) {
            while (path.size() > 1 && path.back() == '/') path.pop_back();
            const size_t slash = path.find_last_of('/');
            path = slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
        }
        handed = path;
    }
    const char* forced = std::getenv("ZIVRA_OPENER");
    const std::string opener = forced != nullptr && *forced != '\0' ? forced : "xdg-open";
    StartOptions options;
    options.detach = true;
    HANDLE process = startProcess(opener, {handed}, options);
    if (process == nullptr) return GetLastError();
    // Nobody waits for the opener. Success means that it was started, not that it could show the
    // target.
    CloseHandle(process);
    return ERROR_SUCCESS;
}

// Gives an empty name when the process has ended. The status is needed just as an output of
// imageOf.
std::wstring processImageName(DWORD pid) {
    std::map<std::string, std::string> status;
    return utf8ToWide(imageOf("/proc/" + std::to_string(pid), status));
}

// Accepts the name with or without ".exe" and in any case. "TaskKill" becomes "taskkill.exe", the
// variable ZIVRA_TASKKILL is asked first, and the install folder is used if it is unset or empty.
std::string standInToolPath(const std::wstring& tool) {
    std::string name = wideToUtf8(lowerAscii(tool));
    if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".exe") != 0) name += ".exe";
    std::string variable = "ZIVRA_" + name.substr(0, name.size() - 4);
    for (char& c : variable) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    const char* forced = std::getenv(variable.c_str());
    if (forced != nullptr && *forced != '\0') return forced;
    return installFolder() + "/" + name;
}

// An empty result also covers a handle that isn't a user token.
std::wstring tokenUserName(HANDLE token) {
    std::shared_ptr<UserToken> user = lookupHandleAs<UserToken>(token);
    return user ? utf8ToWide(user->user) : std::wstring();
}

}  // namespace zplat

// Opens things but starts no program. The window, folder and show arguments are ignored, and an
// absent or empty verb counts as "open".
HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR, INT) {
    auto refused = [](DWORD error) {
        SetLastError(error);
        // Callers of this function compare the result with 32, so failures return one of the small
        // SE_ERR codes and the exact error goes to the last error.
        return reinterpret_cast<HINSTANCE>(
            static_cast<intptr_t>(error == ERROR_FILE_NOT_FOUND ? SE_ERR_FNF : SE_ERR_NOASSOC));
    };
    if (verb != nullptr && *verb != L'\0' && lowerAscii(verb) != L"open") return refused(ERROR_INVALID_PARAMETER);
    if (file == nullptr || *file == L'\0') return refused(ERROR_INVALID_PARAMETER);
    const std::wstring extra = parameters != nullptr ? parameters : L"";
    std::vector<std::wstring> targets;
    if (lowerAscii(fileNameOf(file)) == L"explorer.exe") {
        // The parameters hold just arguments here, since the program's name came in file; they are
        // therefore split without a program word.
        targets = zplat::splitCommandLine(extra);
    } else {
        // A document or page given directly; programs are not started from here.
        if (!zplat::splitCommandLine(extra).empty()) return refused(ERROR_INVALID_PARAMETER);
        targets.push_back(file);
    }
    const DWORD result = zplat::openWithUserOpener(targets);
    if (result != ERROR_SUCCESS) return refused(result);
    SetLastError(ERROR_SUCCESS);
    // Any value above 32 means success; it is no real handle.
    return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(42));
}

// The two security attribute arguments are ignored. The null token makes the program run as the
// current user.
BOOL CreateProcessW(LPCWSTR application, LPWSTR commandLine, LPVOID, LPVOID, BOOL inheritHandles,
                    DWORD creationFlags, LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startup,
                    LPPROCESS_INFORMATION information) {
    return startProgram(nullptr, application, commandLine, inheritHandles, creationFlags, environment,
                        currentDirectory, startup, information);
}

// The number is this process's own and not logind's session name: session "c2" may well be number
// 1. It stays the same for that session while the process runs.
DWORD WTSGetActiveConsoleSessionId() {
    SeatSession session;
    if (!activeSeatSession(session)) return kNoSession;
    return numberOf(session.name);
}

BOOL WTSQueryUserToken(ULONG sessionId, PHANDLE token) {
    if (token == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *token = nullptr;
    SeatSession session;
    // The seat is read again, so a number obtained before a switch of users no longer matches and
    // is refused.
    if (sessionId == kNoSession || !activeSeatSession(session) || numberOf(session.name) != sessionId) {
        SetLastError(ERROR_FILE_NOT_FOUND);  // no such session at the machine now
        return FALSE;
    }
    std::shared_ptr<UserToken> user = zplat::shelldetail::tokenOfUid(session.uid);
    if (!user) {
        // Replaces the error that tokenOfUid has set.
        SetLastError(1008);  // ERROR_NO_TOKEN
        return FALSE;
    }
    // Gives the token the display and session type, from which sessionEnvironment builds its
    // variables.
    user->session = session;
    *token = zplat::registerHandle(user);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL CreateProcessAsUserW(HANDLE token, LPCWSTR application, LPWSTR commandLine, LPVOID, LPVOID,
                          BOOL inheritHandles, DWORD creationFlags, LPVOID environment,
                          LPCWSTR currentDirectory, LPSTARTUPINFOW startup,
                          LPPROCESS_INFORMATION information) {
    std::shared_ptr<UserToken> user = zplat::lookupHandleAs<UserToken>(token);
    if (!user) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Root may start programs as any user; everyone else just as themselves.
    if (geteuid() != 0 && geteuid() != user->uid) {
        SetLastError(ERROR_PRIVILEGE_NOT_HELD);
        return FALSE;
    }
    return startProgram(user.get(), application, commandLine, inheritHandles, creationFlags, environment,
                        currentDirectory, startup, information);
}

// Writes an argument so that splitCommandLine reads the same text back. Backslashes are held back
// and counted, because how many must be written depends on the character after them.
std::wstring zplat::quoteCommandLineArgument(const std::wstring& text) {
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : text) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            // Doubles the held backslashes and adds one for the quote itself: one backslash before
            // a quote becomes three, which split back into one and a literal quote.
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        backslashes = 0;
        out += c;
    }
    // The closing quote follows, so trailing backslashes are doubled; otherwise a folder ending in
    // a backslash would turn that quote into text.
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

namespace {

// An argument quoted by the Windows rules where it needs it.
std::wstring quotedArgument(const std::wstring& argument, bool program) {
    // Backslashes alone need no quoting, as they are literal unless a quote follows. An empty
    // argument has to be quoted or it would vanish from the line.
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
    // Backslashes aren't doubled here, because the program word is read plainly up to its closing
    // quote.
    if (program) return L"\"" + argument + L"\"";  // a program path holds no quote on Windows
    return zplat::quoteCommandLineArgument(argument);
}

// Rebuilds one Windows line from the NUL-separated arguments of this process, with the first
// quoted as a program path.
std::wstring ownCommandLine() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::wstring line;
    size_t start = 0;
    bool first = true;
    while (start < all.size()) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        if (!first) line += L' ';
        line += quotedArgument(zplat::utf8ToWide(all.substr(start, end - start)), first);
        first = false;
        // Steps over the NUL. Two in a row give an empty argument, which is written as a pair of
        // quotes and so keeps its place.
        start = end + 1;
    }
    return line;
}

}  // namespace

LPWSTR GetCommandLineW() {
    // Built once, on the first call. Every caller gets the same writable buffer, so a change made
    // through the pointer is seen by later callers.
    static std::wstring line = ownCommandLine();
    return &line[0];
}

// Returns one malloc block with the pointers in front and their strings behind, so a single
// release frees it all. The count is written just on success.
LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* count) {
    if (count == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<std::wstring> parts;
    if (commandLine == nullptr || *commandLine == L'\0') {
        wchar_t program[4096];
        const DWORD n = GetModuleFileNameW(nullptr, program, 4096);
        // A null or empty line yields the path of the running program as the only element, as
        // Windows does.
        parts.emplace_back(program, n);
    } else {
        parts = zplat::splitCommandLine(commandLine, true);
    }
    // One extra pointer for the closing null and one extra character for each NUL. With 8-byte
    // pointers and 4-byte characters, "a" and "bc" take 3 * 8 + 5 * 4 = 44 bytes.
    size_t bytes = (parts.size() + 1) * sizeof(LPWSTR);
    for (const std::wstring& p : parts) bytes += (p.size() + 1) * sizeof(wchar_t);
    auto* block = static_cast<LPWSTR*>(std::malloc(bytes));
    if (block == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* text = reinterpret_cast<wchar_t*>(block + parts.size() + 1);
    for (size_t i = 0; i < parts.size(); ++i) {
        block[i] = text;
        std::wmemcpy(text, parts[i].c_str(), parts[i].size() + 1);
        text += parts[i].size() + 1;
    }
    block[parts.size()] = nullptr;
    *count = static_cast<int>(parts.size());
    return block;
}

// Sets just the size and the three handles and leaves dwFlags at 0. Passed on unchanged to
// CreateProcessW, the handles have no effect until the caller sets STARTF_USESTDHANDLES.
void GetStartupInfoW(LPSTARTUPINFOW startup) {
    if (startup == nullptr) return;
    std::memset(startup, 0, sizeof *startup);
    startup->cb = sizeof *startup;
    startup->hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup->hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup->hStdError = GetStdHandle(STD_ERROR_HANDLE);
}
