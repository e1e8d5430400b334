/*
 * Turns a switch and its argument into command lines for Windows tools, runs them hidden through
 * the command interpreter and collects their output. Ending processes takes one filter command,
 * built only from an argument that passed the character check. Creating the start task is a chain
 * in which each step needs the one before: remove the old task, read and check the install folder,
 * find the account, rewrite the definition, hand it to the task tool, and write the
 * automatic-start value last. A failed step ends the chain quietly, leaving the old task removed.
 */
#include "taskreaper/ProcessReaper.h"

#include <tinyxml.h>

#include <string>
#include <vector>

#include "platform/fs/FileSystem.h"
#include "platform/knownfolders/KnownFolders.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "platform/shell/Shell.h"
#include "platform/shell/Token.h"
#include "platform/text/Text.h"

namespace taskreaper {

const wchar_t kInterpreterPrefix[] = L"Cmd.exe /C ";
// The interpreter expands %SystemRoot%, so this text works only behind kInterpreterPrefix.
const wchar_t kProcessEndingHead[] = L"%SystemRoot%\\System32\\Taskkill  /F /FI ";
// Both filter heads open a double quote that processEndingCommand closes after the argument.
const wchar_t kImageNameFilterHead[] = L"\"imagename  eq ";
const wchar_t kWindowTitleFilterHead[] = L"\"WINDOWTITLE  eq ";
const wchar_t kExplorerCommand[] = L"%SystemRoot%\\explorer.exe";
// The lower-case name still finds the task created as "Vessa", since task names ignore letter
// case.
const wchar_t kTaskRemovalCommand[] = L"schtasks /delete /TN vessa /F";
// The quote opened here is closed by createTask after the definition's path.
const wchar_t kTaskCreationHead[] = L"schtasks /create /Tn Vessa /xml \"";
const wchar_t kSettingKey[] = L"SOFTWARE\\Halvern\\ZivraApp\\Zivra\\Setting";
const wchar_t kRunKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kRunValueName[] = L"Vessa";

namespace {

// Paths and the account go to the tools in buffers of this many bytes of the ANSI code page.
const size_t kPathBytes = 260;
const size_t kChunk = 4096;

// The length is compared first, because the subtraction would wrap around for a text shorter than
// the ending.
bool endsWith(const std::wstring& text, const std::wstring& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Counts converted bytes, not characters. The strict comparison keeps one byte for the closing
// zero, so at most 259 bytes fit.
bool fitsAnsiBuffer(const std::wstring& text) { return zplat::wideToAnsi(text).size() < kPathBytes; }

// Closes a handle on every path out.
class HandleHolder {
public:
    explicit HandleHolder(HANDLE handle = nullptr) : handle_(handle) {}
    ~HandleHolder() { reset(); }
    // Two holders of one handle would close it twice.
    HandleHolder(const HandleHolder&) = delete;
    HandleHolder& operator=(const HandleHolder&) = delete;
    HANDLE get() const { return handle_; }
    // For calls that fill in a handle. It does not close one already held, so use it on an empty
    // holder only.
    HANDLE* out() { return &handle_; }
    void reset() {
        // Both empty values are needed: CreateFileW reports failure with INVALID_HANDLE_VALUE, the
        // other calls leave null.
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        // Cleared so that the destructor does nothing after an early reset.
        handle_ = nullptr;
    }

private:
    HANDLE handle_;
};

// AppPath of the setting key, read whole whatever its length; false when it cannot be read.
bool readInstallFolder(std::wstring& folder) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD size = 0;
    // Asks only for type and size; the loop then reads the text into a buffer of that size.
    LONG result = RegQueryValueExW(key, L"AppPath", nullptr, &type, nullptr, &size);
    std::vector<wchar_t> text;
    // Read again while the value grows between the calls (a few times: it is the installer's).
    for (int tries = 0; tries < 8 && (result == ERROR_SUCCESS || result == ERROR_MORE_DATA); ++tries) {
        // Leaves with a successful result but the wrong type, which the check after the loop turns
        // into false.
        if (type != REG_SZ) break;
        // One character more than the value needs and than the call is told of. A registry text
        // may be stored without its closing zero, and the spare one ends it for the assignment
        // below.
        text.assign(size / sizeof(wchar_t) + 1, L'\0');
        DWORD capacity = static_cast<DWORD>((text.size() - 1) * sizeof(wchar_t));
        // In and out: the call takes the capacity here and, when the value has outgrown it,
        // returns the size for the next try.
        size = capacity;
        result =
            RegQueryValueExW(key, L"AppPath", nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &size);
        if (result == ERROR_SUCCESS) break;
    }
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_SZ) return false;
    folder.assign(text.data());  // to the first zero
    return true;
}

// The account that runs the program: the thread's own token, else the process's; "domain\name".
bool runningAccount(std::wstring& account) {
    HandleHolder token;
    // A thread has a token of its own only while it impersonates someone, so the first call
    // normally fails and the process's token is used.
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, token.out()) &&
        !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.out()))
        return false;
    DWORD needed = 0;
    // Meant to fail: it only reports how many bytes the second call needs.
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &needed);
    if (needed == 0) return false;
    std::vector<unsigned char> information(needed);
    if (!GetTokenInformation(token.get(), TokenUser, information.data(), needed, &needed)) return false;
    // The account's identifier lies inside the same buffer, so the vector must outlive the lookup.
    const TOKEN_USER* user = reinterpret_cast<const TOKEN_USER*>(information.data());
    WCHAR name[kPathBytes];
    WCHAR domain[kPathBytes];
    DWORD nameLength = kPathBytes;
    DWORD domainLength = kPathBytes;
    SID_NAME_USE use;
    if (!LookupAccountSidW(nullptr, user->User.Sid, name, &nameLength, domain, &domainLength, &use))
        return false;
    account = std::wstring(domain) + L"\\" + name;
    // The account is filled in even when it is too long; callers must go by the result.
    return fitsAnsiBuffer(account);
}

bool readFile(const std::wstring& path, std::string& content) {
    HandleHolder file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) return false;
    char chunk[kChunk];
    DWORD read = 0;
    while (ReadFile(file.get(), chunk, sizeof chunk, &read, nullptr) && read > 0) content.append(chunk, read);
    return GetLastError() == ERROR_SUCCESS;
}

// Written beside the definition and moved over it, so that the installer's file is never left
// half written.
bool replaceFile(const std::wstring& path, const std::string& content) {
    // In the same folder, hence on the same volume, so that the move can be a plain rename.
    const std::wstring temporary = path + L".new";
    {
        // The block ends the handle's life before the move: opened without sharing, the file could
        // not be renamed while it is open.
        HandleHolder file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.get() == INVALID_HANDLE_VALUE) return false;
        DWORD written = 0;
        // A short write counts as a failure, and the content is flushed before it may take the old
        // file's place.
        if (!WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr) ||
            written != content.size() || !FlushFileBuffers(file.get())) {
            // Closed first, since the open handle would block the deletion.
            file.reset();
            DeleteFileW(temporary.c_str());
            return false;
        }
    }
    if (!MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

// Sets the first child node of the element at the path below the root, when it is a text; a
// missing element or text is passed over.
void setText(TiXmlElement* root, std::initializer_list<const char*> path, const std::wstring& value) {
    TiXmlElement* element = root;
    for (const char* name : path) {
        // An earlier step of the path was missing, so there is nothing to descend into.
        if (element == nullptr) return;
        element = element->FirstChildElement(name);
    }
    // An element without content, such as <UserId/>, has no child to change. It stays empty, and
    // no text node is added.
    if (element == nullptr || element->FirstChild() == nullptr || element->FirstChild()->ToText() == nullptr)
        return;
    element->FirstChild()->SetValue(zplat::wideToAnsi(value).c_str());
}

// The definition with the account and the start program in it, saved over itself.
bool rewriteDefinition(const std::wstring& path, const std::wstring& account,
                       const std::wstring& startProgram) {
    std::string content;
    if (!readFile(path, content)) return false;
    TiXmlDocument document;
    document.Parse(content.c_str(), nullptr, TIXML_ENCODING_UTF8);
    // A damaged definition stops here, before anything is written, so the file on disk stays as it
    // was.
    if (document.Error()) return false;
    if (TiXmlElement* root = document.FirstChildElement()) {
        setText(root, {"Principals", "Principal", "UserId"}, account);
        setText(root, {"Actions", "Exec", "Command"}, startProgram);
    }
    // The whole document is printed anew, so layout may change where no value did: <UserId/> comes
    // back as <UserId />.
    TiXmlPrinter printer;
    document.Accept(&printer);
    return replaceFile(path, printer.Str());
}

void writeAutomaticStart(const std::wstring& startProgram) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    // The quotes keep a path with spaces in one piece, apart from the word autorun.
    const std::wstring data = L"\"" + startProgram + L"\" autorun";
    // The size is in bytes and includes the closing zero.
    RegSetValueExW(key, kRunValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

bool startsWith(const std::wstring& text, const wchar_t* prefix) {
    const std::wstring p = prefix;
    // A text shorter than the prefix compares unequal, so "/na" does not count as "/name" and an
    // empty selector matches nothing.
    return text.compare(0, p.size(), p) == 0;
}

}  // namespace

CommandRun runCommand(const std::wstring& command) {
    CommandRun run;
    // Inheritable handles: without this the child could not write to the pipe.
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HandleHolder readEnd;
    HandleHolder writeEnd;
    if (!CreatePipe(readEnd.out(), writeEnd.out(), &attributes, 0)) return run;
    const bool explorer = endsWith(command, kExplorerCommand);
    std::wstring line = kInterpreterPrefix + command;
    // CreateProcessW may write into its command line, so it gets a mutable, zero-ended copy.
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(L'\0');
    WCHAR windows[MAX_PATH] = L"";
    if (explorer) GetWindowsDirectoryW(windows, MAX_PATH);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdOutput = writeEnd.get();
    startup.hStdError = writeEnd.get();
    PROCESS_INFORMATION information{};
    if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        explorer ? windows : nullptr, &startup, &information))
        return run;
    run.started = true;
    HandleHolder process(information.hProcess);
    // Our copy of the write end must go before the reading starts. While it is open the pipe still
    // has a writer, and the last ReadFile would wait forever.
    writeEnd.reset();
    // Reading or waiting would last as long as the file manager runs. The caller gets started as
    // true, no output and STILL_ACTIVE.
    if (explorer) return run;
    // The output is drained before the wait below. In the other order a tool that fills the pipe
    // would block on writing while we wait for its end.
    char chunk[kChunk];
    DWORD read = 0;
    while (ReadFile(readEnd.get(), chunk, sizeof chunk, &read, nullptr)) run.output.append(chunk, read);
    readEnd.reset();
    // Every writer has ended: the interpreter is done or about to be.
    WaitForSingleObject(process.get(), INFINITE);
    GetExitCodeProcess(process.get(), &run.exitCode);
    return run;
}

bool argumentAccepted(const std::wstring& argument) {
    for (wchar_t c : argument) {
        // Signs such as & and | may pass, because the argument stands between double quotes, where
        // the interpreter takes them literally. A percent sign is expanded even there.
        if (c < 0x20 || c == 0x7f || c == L'"' || c == L'%' || c == L'!' || c == L'*' || c == L'?')
            return false;
    }
    return true;
}

std::wstring processEndingCommand(const std::wstring& filterHead, const std::wstring& argument) {
    // With the image name head and victim.exe this ends in /FI "imagename  eq victim.exe".
    return kProcessEndingHead + filterHead + argument + L"\"";
}

// The result is dropped: having no task to remove is an ordinary case.
void cancelTask() { runCommand(kTaskRemovalCommand); }

bool usableInstallFolder(const std::wstring& appPath, std::wstring& folder) {
    // The output is changed even when the path is refused, so use it only after true.
    folder = appPath;
    for (wchar_t& c : folder) {
        if (c == L'/') c = L'\\';
    }
    // The length test guards the three index reads. "C:Zivra" fails for want of the backslash, and
    // a network path for want of the drive letter.
    const bool drive =
        folder.size() >= 3 &&
        ((folder[0] >= L'A' && folder[0] <= L'Z') || (folder[0] >= L'a' && folder[0] <= L'z')) &&
        folder[1] == L':' && folder[2] == L'\\';
    if (!drive) return false;
    for (wchar_t c : folder) {
        if (c < 0x20 || c == 0x7f || c == L'"' || c == L'%' || c == L'!') return false;
    }
    while (folder.size() > 2 && folder.back() == L'\\') folder.pop_back();
    // The drive itself shrinks to two characters: "C:\" becomes "C:", and appending "\setting.xml"
    // gives a proper path again.
    return true;
}

void createTask() {
    cancelTask();
    std::wstring appPath;
    std::wstring folder;
    if (!readInstallFolder(appPath) || !usableInstallFolder(appPath, folder)) return;
    const std::wstring definition = folder + L"\\setting.xml";
    const std::wstring startProgram = folder + L"\\VessaStart.exe";
    // A path cut to fit would name another file: such an install folder is refused whole.
    if (!fitsAnsiBuffer(definition) || !fitsAnsiBuffer(startProgram)) return;
    // Without the account the task would run as nobody the user knows of.
    std::wstring account;
    if (!runningAccount(account)) return;
    // Has to come before the tool runs, which reads this very file.
    if (!rewriteDefinition(definition, account, startProgram)) return;
    const CommandRun creation = runCommand(kTaskCreationHead + definition + L"\"");
    // The tool's exit code tells, in every language its messages may come in.
    if (creation.started && creation.exitCode == 0) writeAutomaticStart(startProgram);
}

int runReaper(const std::vector<std::wstring>& arguments) {
    const std::wstring selector = arguments.size() > 1 ? arguments[1] : std::wstring();
    const std::wstring argument = arguments.size() > 2 ? arguments[2] : std::wstring();
    // Only the beginning counts, so "/names" selects this branch too. Letter case matters.
    if (startsWith(selector, L"/name")) {
        if (argumentAccepted(argument)) runCommand(processEndingCommand(kImageNameFilterHead, argument));
    } else if (startsWith(selector, L"/title")) {
        if (argumentAccepted(argument)) runCommand(processEndingCommand(kWindowTitleFilterHead, argument));
    } else if (startsWith(selector, L"/createTask")) {
        createTask();
    } else if (startsWith(selector, L"/cancelTask")) {
        cancelTask();
    }
    // Stands outside the switch chain and looks at the argument alone, in exactly this spelling.
    // After "/name" the ending command has already been waited for, so the new file manager is not
    // caught by it.
    if (argument == L"explorer.exe") runCommand(kExplorerCommand);
    return 0;
}

}  // namespace taskreaper
