/*
 * Starts the program: wWinMain takes the first argument as a verb, and handleVerb runs the
 * application, stops the running one or works on the scheduled start tasks. The verbs that start
 * it must first create a named event, whose handle stays open for the whole run and so marks the
 * running instance for other processes. That instance also stores its window handle in the
 * registry, where later starts find the window to bring forward or to stop. runApplication sets up
 * crash handlers, folders and log, makes the main window and stays in the message loop until the
 * program ends.
 */
#include "zivra/shell/ProgramEntry.h"

#include <cwchar>
#include <exception>
#include <memory>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/Utility.h"
#include "platform/clock/Clock.h"
#include "platform/crash/Crash.h"
#include "platform/crypt/ProtectedData.h"
#include "platform/dui/Dui.h"
#include "platform/dui/MessageLoopEnd.h"
#include "platform/fs/FileSystem.h"
#include "platform/kobj/KernelObjects.h"
#include "platform/messages/Messages.h"
#include "platform/messages/Window.h"
#include "platform/process/Process.h"
#include "platform/shell/Shell.h"
#include "platform/text/Text.h"
#include "zivra/shell/CrashHandler.h"
#include "zivra/login/LoginFrame.h"
#include "zivra/shell/MainFrame.h"
#include "zivra/ui_kit/FileUtility.h"
#include "zivra/ui_kit/InstallPath.h"
#include "zivra/ui_kit/RegistryAccess.h"

// Creating and opening the event must use the same name; under another name a new build would run
// beside an old one.
const wchar_t* const kSingleInstanceEventName = L"A1CCCA3C-64DA-4BF7-8153-ADAEF7E163D7";
const wchar_t* const kStartTaskNames[2] = {L"VessaCloud", L"{B5882A3E-A410-474E-98E0-16BA7FAF86E1}"};

namespace programentry {

namespace {
Vessa::MainFrame* mainFrame = nullptr;
}  // namespace

Vessa::MainFrame* createdMainFrame() { return mainFrame; }

// The handle comes from the registry and can outlive its window, and Windows gives old handle
// values to new windows. So the owning process must also be found as zivra.exe, in any letter
// case, before the window is shown or told to quit.
bool isRunningProgramWindow(HWND window) {
    if (window == nullptr || !IsWindow(window)) return false;
    DWORD processId = 0;
    if (GetWindowThreadProcessId(window, &processId) == 0 || processId == 0) return false;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE || snapshot == nullptr) return false;
    bool found = false;
    PROCESSENTRY32W entry;
    std::memset(&entry, 0, sizeof entry);
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == processId) {
            found = StrCmpIW(entry.szExeFile, L"zivra.exe") == 0;
            break;
        }
    }
    CloseHandle(snapshot);
    return found;
}

}  // namespace programentry

namespace {

// The task tool of the system folder, started by its path with its arguments: no command
// interpreter reads the line, and the tool inherits no handle of ours.
bool runTaskTool(const std::wstring& arguments) {
    const std::wstring tool = getSystemDirectoryPath() + L"schtasks.exe";
    std::wstring line = L"schtasks.exe " + arguments;
    // CreateProcessW may write to the command line, so it gets a buffer of its own; a line of 1024
    // characters or more leaves no room for the ending zero and is refused.
    wchar_t buffer[1024];
    if (line.size() >= 1024) return false;
    std::wmemcpy(buffer, line.c_str(), line.size() + 1);
    STARTUPINFOW startup;
    std::memset(&startup, 0, sizeof startup);
    GetStartupInfoW(&startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION information;
    std::memset(&information, 0, sizeof information);
    if (!CreateProcessW(tool.c_str(), buffer, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &information))
        return false;
    // The wait has no limit, and success needs an exit code of 0; queryScheduledTask relies on the
    // tool's failing code for a missing task.
    WaitForSingleObject(information.hProcess, INFINITE);
    DWORD exitCode = 1;
    const BOOL read = GetExitCodeProcess(information.hProcess, &exitCode);
    CloseHandle(information.hProcess);
    if (information.hThread != nullptr && information.hThread != information.hProcess)
        CloseHandle(information.hThread);
    return read && exitCode == 0;
}

std::wstring quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// Brings the running instance's window forward: restored when minimised, else shown.
void showRunningInstance(HWND window) {
    if (!programentry::isRunningProgramWindow(window)) return;
    if (IsIconic(window)) {
        SendMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    } else {
        ShowWindow(window, SW_SHOW);
    }
}

// Creates the single-instance event; false (with the error in error) when it cannot be made or is
// held already: a create that finds it counts as a running instance, so two instances never
// share one user's data.
bool createSingleInstanceEvent(HANDLE& event, DWORD& error) {
    // Only the event's existence counts here, not its state. CreateEventW also succeeds when the
    // name is taken and tells so only through the last error, which is read before another call
    // can change it.
    event = CreateEventW(nullptr, TRUE, FALSE, kSingleInstanceEventName);
    error = GetLastError();
    if (event == nullptr) return false;
    if (error == ERROR_ALREADY_EXISTS) {
        // This second handle would keep the name alive after the first instance has ended; null
        // tells wWinMain that there is nothing to close.
        CloseHandle(event);
        event = nullptr;
        return false;
    }
    return true;
}

bool instanceRuns() {
    HANDLE existing = OpenEventW(EVENT_ALL_ACCESS, FALSE, kSingleInstanceEventName);
    if (existing == nullptr) return false;
    CloseHandle(existing);
    return true;
}

// The old instance of a restart ends within 60 checks a second apart; whether it did.
bool waitForOldInstance() {
    // Sixty pauses of 1000 ms give about a minute, with one more check after the last pause.
    for (int check = 0; check < 60; ++check) {
        if (!instanceRuns()) return true;
        Sleep(1000);
    }
    return !instanceRuns();
}

int handleVerb(const std::wstring& verb, HWND storedWindow, HINSTANCE instance, HANDLE& event) {
    struct Start {
        const wchar_t* verb;
        bool show;
        int startPage;
        bool bringForward;
    };
    // Verbs are compared exactly, letter case included. autostart stays hidden, backuppage opens
    // at page 7, and only start brings a running instance forward.
    static const Start starts[] = {
        {L"start", true, 0, true},
        {L"restore", true, 0, false},
        {L"autostart", false, 0, false},
        {L"backuppage", true, 7, false},
    };
    for (const Start& start : starts) {
        if (verb != start.verb) continue;
        if (verb == L"restore") {
            if (!waitForOldInstance()) return ERROR_ALREADY_EXISTS;
        } else if (instanceRuns()) {
            if (start.bringForward) showRunningInstance(storedWindow);
            return static_cast<int>(GetLastError());
        }
        DWORD error = 0;
        // instanceRuns alone is not enough: another process can create the event after that check,
        // and then this create reports it.
        if (!createSingleInstanceEvent(event, error)) {
            if (error == ERROR_ALREADY_EXISTS && start.bringForward) showRunningInstance(storedWindow);
            return static_cast<int>(error);
        }
        return runApplication(instance, start.show, start.startPage);
    }
    if (verb == L"stop") {
        HANDLE existing = OpenEventW(EVENT_ALL_ACCESS, FALSE, kSingleInstanceEventName);
        if (existing == nullptr) return static_cast<int>(GetLastError());
        CloseHandle(existing);
        // 0 is returned without waiting for the instance to end; a restore that follows does the
        // waiting.
        if (programentry::isRunningProgramWindow(storedWindow))
            PostMessageW(storedWindow, WM_QUIT, reinterpret_cast<WPARAM>(storedWindow), 0);
        return 0;
    }
    if (verb == L"addTask" || verb == L"deleteTask") {
        for (const wchar_t* task : kStartTaskNames) deleteScheduledTask(task);
        return 0;
    }
    if (verb == L"queryTask") {
        if (queryScheduledTask(kStartTaskNames[0]) || queryScheduledTask(kStartTaskNames[1]))
            writeRegistryString(HKEY_CURRENT_USER, Vessa::kSettingKey, L"AutoStart", 1);
        return 0;
    }
    return -1000;
}

}  // namespace

bool deleteScheduledTask(const std::wstring& taskName) {
    return runTaskTool(L"/delete /TN " + quoted(taskName) + L" /F");
}

bool queryScheduledTask(const std::wstring& taskName) { return runTaskTool(L"/query /tn " + quoted(taskName)); }

// The number is stored as decimal text: a window handle 0x10A2C becomes "68140".
LONG writeRegistryString(HKEY root, const std::wstring& subKey, const std::wstring& valueName, DWORD number) {
    return Vessa::writeRegistryText(root, subKey, valueName, std::to_wstring(number));
}

int runApplication(HINSTANCE instance, bool show, int startPage) {
    ULONG_PTR gdiplusToken = 0;
    Gdiplus::GdiplusStartupInput gdiplusInput;
    Gdiplus::GdiplusStartup(&gdiplusToken, &gdiplusInput, nullptr);
    // Declared before the crash handler and the frame, so it is destroyed after them on each
    // return below and GDI+ stays up while the frame goes.
    struct GdiplusEnd {
        ULONG_PTR token;
        ~GdiplusEnd() { Gdiplus::GdiplusShutdown(token); }
    } gdiplusEnd{gdiplusToken};

    CCrashHandler crashHandler;
    crashhandler::installProcessHandlers();
    crashhandler::installThreadHandlers();

    const std::wstring installFolder = Vessa::getInstallPath();
    if (installFolder.empty()) return 0;
    // Relative paths such as those of the tray pictures and install.log start from here. File
    // names are added straight to installFolder below, so it has to end with a backslash.
    SetCurrentDirectoryW(installFolder.c_str());

    // The user's data (settings, tables, logs) are the owner's alone; a folder an earlier build
    // left open to others is narrowed.
    const std::wstring dataFolder = getLocalAppDataPath() + L"\\Zivra";
    createOwnerOnlyDirectories(dataFolder);
    if (!isDirectory(dataFolder)) return 0;

    if (Vessa::copyFile(installFolder + L"log4cpp.conf", dataFolder + L"\\log4cpp.conf") == 0)
        zplat::restrictToOwner(dataFolder + L"\\log4cpp.conf");
    CLogAssist::InitFileLog(zplat::wideToUtf8(dataFolder + L"\\log4cpp.conf"), CLogAssist::OUTPUT_FILE,
                            zplat::wideToUtf8(dataFolder + L"\\ZivraUI.log"));

    DuiLib::CPaintManagerUI::SetInstance(instance);
    DuiLib::CPaintManagerUI::SetResourcePath(DuiLib::CPaintManagerUI::GetInstancePath());

    std::unique_ptr<Vessa::MainFrame> frame(new Vessa::MainFrame());
    // Set before Create, which runs the window's creation handlers before it returns; the start
    // page has to be there by then too.
    programentry::mainFrame = frame.get();
    frame->startPage = startPage;
    frame->Create(nullptr, L"Zivra", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_APPWINDOW | WS_EX_STATICEDGE, 0, 0, 0, 0);

    // The window's number alone reaches it from every process of the user, so the value keeps
    // the 32 bits that the readers parse.
    writeRegistryString(HKEY_CURRENT_USER, Vessa::kSettingKey, L"hWnd",
                        static_cast<DWORD>(reinterpret_cast<uintptr_t>(frame->GetHWND())));
    frame->CenterWindow();
    if (!show || !Vessa::LoginFrame::loginSucceeded_) frame->ShowWindow(false, true);

    DuiLib::CPaintManagerUI::MessageLoop();
    // The login window's close (and every sign-out with IsLogOut 0) quits with 1, which the
    // program's exit code carries; every other quit ends with 0.
    const int exitCode = dui::lastMessageLoopQuitCode() == 1 ? 1 : 0;

    // The log is closed last so that it is still open while the frame is destroyed; after that
    // createdMainFrame gives null.
    DuiLib::CPaintManagerUI::Term();
    frame.reset();
    programentry::mainFrame = nullptr;
    CLogAssist::UnInitFileLog();
    return exitCode;
}

int wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr || count == 0) {
        if (arguments != nullptr) LocalFree(arguments);
        return -1000;
    }
    // The handle stays open until the application has returned, and is closed after an exception
    // too; its closing is what a waiting restore looks for.
    HANDLE event = nullptr;
    int result = -1;
    try {
        const std::wstring verb = count > 1 ? arguments[1] : L"start";
        // 0 gives a null handle, which isRunningProgramWindow refuses, so without a stored value
        // there is no window to bring forward.
        DWORD storedWindow = 0;
        Vessa::readRegistryDword(HKEY_CURRENT_USER, Vessa::kSettingKey, L"hWnd", storedWindow);
        result = handleVerb(verb, reinterpret_cast<HWND>(static_cast<uintptr_t>(storedWindow)), instance, event);
    } catch (...) {
        result = -1;
    }
    if (event != nullptr) CloseHandle(event);
    LocalFree(arguments);
    return result;
}
