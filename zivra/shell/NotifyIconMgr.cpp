/*
 * Runs the program's icon in the notification area and packs the log files into a zip.
 * Notifications enter through handleNotify, which greys the menu, stores a reminder setting or
 * calls the method behind a menu item. Log collection gets a thread of its own, kept in jobs_
 * until the destructor joins it. CollectLogsWrapprt copies the wanted files into a temporary
 * folder, zips that under a fresh name and deletes the copy. Showing a window resets the main
 * window's windowState, which later decides how the settings window is placed.
 */
#include "zivra/shell/NotifyIconMgr.h"

#include "cloudwire/model/Configure.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/Utility.h"
#include "common/foundation/ZipUtility.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/ServerPages.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "common/session/WorkModeMgr.h"
#include "platform/clock/Clock.h"
#include "platform/dui/Desktop.h"
#include "platform/fs/FileSystem.h"
#include "platform/messages/Messages.h"
#include "platform/messages/Window.h"
#include "platform/win/LastError.h"
#include "zivra/login/LoginFrame.h"
#include "zivra/login/LoginMgr.h"
#include "zivra/shell/AboutFrame.h"
#include "zivra/shell/BalloonFrame.h"
#include "zivra/shell/FaultReportMgr.h"
#include "zivra/shell/MainFrame.h"
#include "zivra/shell/SettingFrame.h"
#include "zivra/shell/UiThreadRelay.h"
#include "zivra/ui_kit/FileUtility.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/UIRecords.h"
#include "zivra/ui_kit/UserConfig.h"

namespace Vessa {

const wchar_t* const kTrayIconPictures[6] = {
    L".\\skin\\Image\\tsk_offine.ico", L".\\skin\\Image\\tsk_online.ico", L".\\skin\\Image\\tsk_online.ico",
    L".\\skin\\Image\\tsk_online.ico", L".\\skin\\Image\\tsk_online.ico", L".\\skin\\Image\\ic_upgrade.ico"};

namespace {

const char* const kModule = "NotifyIcon";
const char* const kCopyFunction = "Vessa::NotifyIconMgr::CollectLogsWrapprt";
const DWORD kGreyText = 0xFF666666;

// The text goes in as an argument of "%s", so a percent sign in a file name is not read as a
// format. The caller passes its own __LINE__, as one taken here would be the same for every
// failure.
void logCopyFailure(int line, int code, const std::string& text) {
    CLogAssist::WriteLog(kCopyFunction, line, kModule, loglevel::kError, code, "%s", text.c_str());
}

// "Zivra_Log<local time>.zip", with "_<n>" added for a later zip of the same second (a name is
// never given twice in a run, nor one that waits in either folder).
std::wstring freshZipName(const FaultReportFolders& folders) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    wchar_t stamp[64];
    std::swprintf(stamp, 64, L"%d%02d%02d%02d%02d%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    const std::wstring base = std::wstring(L"Zivra_Log") + stamp;
    static std::mutex namesLock;
    static std::wstring lastBase;
    static int lastNumber = 1;
    // Each collection started from the menu runs on its own thread, so the lock covers the check
    // of both folders and the update of the last name together.
    std::lock_guard<std::mutex> hold(namesLock);
    // Within one second the first name has no suffix and the next gets "_2", even when the first
    // zip has already been moved away. A new second starts again at 1, and the loop below steps
    // past names found on disk.
    int number = base == lastBase ? lastNumber + 1 : 1;
    auto named = [&](int n) { return n == 1 ? base + L".zip" : base + L"_" + std::to_wstring(n) + L".zip"; };
    while (isPathExist(folders.logFolder + L"\\" + named(number)) ||
           isPathExist(folders.uploadFolder + L"\\" + named(number))) {
        ++number;
    }
    lastBase = base;
    lastNumber = number;
    return named(number);
}

}  // namespace

NotifyIconMgr::NotifyIconMgr(UserContext* context, DuiLib::CNotifyIconUI* icon,
                             DuiLib::CPaintManagerUI* manager, MainFrame* frame)
    : userContext(context),
      notifyIcon(icon),
      paintManager(manager),
      mainFrame(frame),
      settingsOpen(0),
      balloon(nullptr),
      relay(new UiThreadRelay()) {}

NotifyIconMgr::~NotifyIconMgr() {
    // The collect jobs and the upload thread use this manager, its context and paint manager.
    std::vector<std::thread> running;
    {
        // The list is emptied under the lock but joined outside it, so a long join does not hold
        // jobsLock_.
        std::lock_guard<std::mutex> hold(jobsLock_);
        running.swap(jobs_);
    }
    for (std::thread& job : running) {
        if (job.joinable()) job.join();
    }
    // The order matters: the jobs call into FaultReportMgr, so they end before it is released, and
    // the relay that workers use to reach the UI thread goes last.
    FaultReportMgr::release();
    if (balloon != nullptr && IsWindow(balloon->GetHWND())) DestroyWindow(balloon->GetHWND());
    balloon = nullptr;
    delete relay;
    relay = nullptr;
}

// ---- the icon and its bubbles ----

void NotifyIconMgr::setIconState(int state) {
    if (notifyIcon == nullptr || state < 0 || state > 5) return;
    notifyIcon->SetNotifyIcon(kTrayIconPictures[state]);
}

// Each kind has its own switch in the user's settings, on by default, and handleNotify writes
// both. Kind 0 does not use the title; kind 1 uses neither extra nor message.
void NotifyIconMgr::showBubble(int kind, const std::wstring& title, const std::wstring& text,
                               const std::wstring& extra, std::shared_ptr<MsgNode> message) {
    if (kind == 0) {
        if (!getUserConfigValue<bool>(L"SETTINGS", L"SystemBubbleRemind", true)) return;
        if (balloon == nullptr) {
            DuiLib::CControlUI* root = paintManager != nullptr ? paintManager->GetRoot() : nullptr;
            balloon = new CBalloonFrame(userContext, paintManager,
                                        root != nullptr ? root->GetNotifyIcon() : nullptr, 0, nullptr);
        }
        balloon->setMessage(message);
        const std::wstring secondLine = extra.empty() ? std::wstring() : L"\n" + extra;
        if (notifyIcon != nullptr) {
            balloon->resourceCaption = notifyIcon->GetCheckboxTitleResource();
            balloon->systemCaption = notifyIcon->GetCheckboxTitleSystem();
        }
        balloon->setContent(text.c_str(), secondLine.c_str());
        balloon->show();
        return;
    }
    if (kind == 1) {
        if (!getUserConfigValue<bool>(L"SETTINGS", L"ResourceBubbleRemind", true)) return;
        if (notifyIcon != nullptr) notifyIcon->ShowBalloon(1u, title.c_str(), text.c_str());
    }
}

// ---- notifications and the menu ----

void NotifyIconMgr::showMainWindow() {
    // Until the login has succeeded the login window is the one to show, so the tray does not open
    // the main window early. With no usable window nothing happens, and windowState keeps its
    // value.
    HWND target = nullptr;
    if (!LoginFrame::loginSucceeded_) {
        HWND login =
            mainFrame != nullptr ? LoginMgr::getInstance(mainFrame->GetHWND())->getLoginWnd() : nullptr;
        if (login != nullptr && IsWindow(login)) target = login;
    } else if (mainFrame != nullptr) {
        target = mainFrame->GetHWND();
    }
    if (target == nullptr) return;
    if (IsIconic(target)) {
        PostMessageW(target, WM_SYSCOMMAND, SC_RESTORE, 0);
    } else {
        ::ShowWindow(target, SW_SHOW);
    }
    SetForegroundWindow(target);
    // openSettings takes 0 to mean that the main window is on screen.
    if (mainFrame != nullptr) mainFrame->windowState = 0;
}

bool NotifyIconMgr::handleNotify(DuiLib::TNotifyUI& msg) {
    if (msg.pSender == nullptr || msg.pSender->GetName() != L"notify_icon") return false;
    if (msg.sType == DUI_MSGTYPE_MENUADDED) {
        WorkModeMgr* modes = userContext != nullptr ? userContext->getWorkmodeMgr() : nullptr;
        // Work mode 0 keeps the menu as it was built; another mode, or no mode manager, gets the
        // grey entries below.
        if (modes != nullptr && modes->getWorkMode() == 0) return true;
        auto* menu = reinterpret_cast<DuiLib::CMenuWnd*>(msg.wParam);
        if (menu == nullptr) return false;
        // Offline: what needs the session is grey.
        for (int id : {0, 1, 5}) {
            if (DuiLib::CMenuElementUI* item = menu->GetMenuItemById(id)) item->SetEnabled(false);
        }
        for (const wchar_t* label : {L"notifyicon_showvessa", L"notifyicon_settings", L"notifyicon_about"}) {
            if (auto* text = static_cast<DuiLib::CLabelUI*>(menu->Manager().FindControl(label))) {
                text->SetTextColor(kGreyText);
            }
        }
        return true;
    }
    if (msg.sType == DUI_MSGTYPE_NOTIFYICONEVENT) {
        switch (msg.lParam) {
            case 0:
            case 2:
                showMainWindow();
                break;
            case 4:
                setUserConfigValue(L"SETTINGS", L"SystemBubbleRemind", static_cast<int>(msg.wParam));
                break;
            case 5:
                setUserConfigValue(L"SETTINGS", L"ResourceBubbleRemind", static_cast<int>(msg.wParam));
                break;
            default:
                break;
        }
        // False lets the caller go on handling the event, unlike a menu click, which ends here
        // with true even for an unknown id.
        return false;
    }
    if (msg.sType == DUI_MSGTYPE_MENUITEMCLICK) {
        switch (msg.lParam) {
            case 0:
                showMainWindow();
                break;
            case 1:
                openSettings(static_cast<int>(msg.wParam));
                break;
            case 2:
                openWebConsole();
                break;
            case 3:
                startCollectLogsJob();
                break;
            case 4:
                openHelpCenter();
                break;
            case 5:
                openAbout();
                break;
            case 6:
                exitProgram();
                break;
            default:
                break;
        }
        return true;
    }
    return false;
}

// ShowModal runs a message loop until the window closes, so the tray menu can be clicked again
// meanwhile; settingsOpen turns such a second call away. The flag is set only after Create
// succeeds, so a failed attempt does not block the next.
void NotifyIconMgr::openSettings(int page) {
    if (mainFrame == nullptr || settingsOpen != 0) return;
    CSettingFrame settings(userContext, page);
    if (settings.Create(mainFrame->GetHWND(), L"DUI_SETTING", 0x80B, WS_EX_WINDOWEDGE) == nullptr) return;
    settingsOpen = 1;
    if (mainFrame->windowState == 0) {
        settings.CenterWindow();
    } else {
        // The main window is minimised or in the tray: the middle of the nearest work area.
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        RECT own{};
        GetWindowRect(settings.GetHWND(), &own);
        if (GetMonitorInfoW(MonitorFromWindow(settings.GetHWND(), MONITOR_DEFAULTTONEAREST), &monitor)) {
            const RECT& work = monitor.rcWork;
            const int width = own.right - own.left;
            const int height = own.bottom - own.top;
            // A window 600 wide on a work area from 1920 to 3840 gets left = 5760 / 2 - 300 =
            // 2580. Adding the two edges keeps this right on a monitor that does not start at 0.
            SetWindowPos(settings.GetHWND(), nullptr, (work.left + work.right) / 2 - width / 2,
                         (work.top + work.bottom) / 2 - height / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        }
    }
    settings.ShowModal();
    if (IsWindow(settings.GetHWND())) DestroyWindow(settings.GetHWND());
    settingsOpen = 0;
}

void NotifyIconMgr::openWebConsole() {
    if (userContext == nullptr) return;
    ConfigureMgr* settings = userContext->getConfigureMgr();
    UserInfoMgr* user = userContext->getUserInfoMgr();
    if (settings == nullptr || user == nullptr) return;
    // The root address is taken from a copy of the settings on the first use and kept in webBase;
    // openHelpCenter works it out at each call.
    if (webBase.IsEmpty()) {
        Configure copy;
        settings->copyConfigure(copy);
        webBase = serverPageRoot(copy).c_str();
    }
    // The one-time key is added by the manager and never logged here.
    user->OpenIE(std::wstring(webBase.GetData()) + L"loginFree?", 2);
}

void NotifyIconMgr::openHelpCenter() {
    if (userContext == nullptr) return;
    ConfigureMgr* settings = userContext->getConfigureMgr();
    UserInfoMgr* user = userContext->getUserInfoMgr();
    if (settings == nullptr || user == nullptr) return;
    Configure copy;
    settings->copyConfigure(copy);
    // 2052 is 0x0804, Chinese as used in mainland China; every other language id gets the English
    // page.
    const bool chinese = processLanguage().languageId == 2052;
    user->OpenIE(serverPageRoot(copy) + (chinese ? L"help/zh/helpcenter.html" : L"help/en/helpcenter.html"),
                 1);
}

void NotifyIconMgr::openAbout() {
    std::wstring version;
    // This manager is made just for the read and deleted here, so the version is copied out first.
    // It stays empty when there is no manager or record, and the about window is opened all the
    // same.
    if (ConfigureMgr* global = ConfigureMgr::create(nullptr, L"")) {
        if (Configure* record = global->getConfigure()) version = record->Version;
        delete global;
    }
    CAboutFrame::open(userContext, version);
}

void NotifyIconMgr::exitProgram() {
    LoginMgr::getInstance(mainFrame != nullptr ? mainFrame->GetHWND() : nullptr)->logout(kLogOutNormal);
}

// ---- log collection ----

void NotifyIconMgr::startCollectLogsJob() {
    // Each click adds a thread, and a finished one stays in jobs_ until the destructor joins it,
    // since destroying a joinable std::thread ends the program.
    std::lock_guard<std::mutex> hold(jobsLock_);
    jobs_.emplace_back(&NotifyIconMgr::collectLogsJob, this);
}

void NotifyIconMgr::collectLogsJob() {
    FaultReportMgr::getInstance(userContext, this, paintManager)->collectLogs();
}

int NotifyIconMgr::CollectLogsWrapprt() { return CollectLogsWrapprt(nullptr); }

// The order of the steps matters: a leftover copy is removed first so that old files do not get
// into the new zip, and once the copy folder exists each return deletes it. A file that cannot be
// copied is logged and left out without failing the collection.
int NotifyIconMgr::CollectLogsWrapprt(std::vector<std::wstring>* collectedNames) {
    const FaultReportFolders folders = faultReportFolders();
    const std::wstring copyFolder = folders.logFolder + L"\\logs";
    // Only the temporary copy goes: a zip that an earlier collection could not move stays for the
    // move after this one.
    if (isDirectory(copyFolder)) deleteDirectoryTree(copyFolder);
    zplat::clockSleep(zplat::ClockDuration(500));
    createOwnerOnlyDirectories(copyFolder);
    if (!isDirectory(copyFolder)) {
        logCopyFailure(__LINE__, -1, "failed to create the temp path.");
        return -1;
    }

    std::vector<std::wstring> collected;
    // These two come from the current directory. They go into the zip but not into the list of
    // names, which holds files of the data folder only.
    if (shellCopyFile(L".\\install.log", (copyFolder + L"\\install.log").c_str()) != 0)
        logCopyFailure(__LINE__, static_cast<int>(GetLastError()), "failed to copy install log.");
    if (shellCopyFile(L".\\cbb.log", (copyFolder + L"\\cbb.log").c_str()) != 0)
        logCopyFailure(__LINE__, static_cast<int>(GetLastError()), "failed to copy cbb log.");

    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folders.dataFolder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        logCopyFailure(__LINE__, static_cast<int>(error), "enum log directory failed.");
        deleteDirectoryTree(copyFolder);
        return static_cast<int>(error);
    }
    // 5242880 is 5 * 1024 * 1024 bytes, used when there is no user context or settings manager.
    int64_t logSize = 5242880;
    if (userContext != nullptr) {
        if (ConfigureMgr* settings = userContext->getConfigureMgr()) {
            Configure copy;
            settings->copyConfigure(copy);
            logSize = copy.LogSize;
        }
    }
    do {
        const std::wstring name = found.cFileName;
        // In a do-while loop, continue jumps to the condition, so FindNextFileW still moves on to
        // the next entry.
        if (name == L"." || name == L".." || name == L"Zivra_Log") continue;
        // Only logs, their rolled archives, dumps and the description: never the per-user data,
        // settings or databases.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !isCollectedName(name)) continue;
        const std::wstring source = folders.dataFolder + L"\\" + name;
        if (shellCopyFile(source.c_str(), (copyFolder + L"\\" + name).c_str()) == 0) {
            collected.push_back(name);
        } else {
            logCopyFailure(__LINE__, static_cast<int>(GetLastError()),
                           "copy log file of " + wstringToUtf8(source) + " failed.");
        }
        const size_t dot = name.rfind(L'.');
        const std::wstring extension = dot == std::wstring::npos ? std::wstring() : name.substr(dot + 1);
        const uint64_t size = getFileSize(source);
        // A size of UINT64_MAX is refused before the cast, which would turn it into -1 and let it
        // pass as small.
        const bool small = size != UINT64_MAX && static_cast<int64_t>(size) <= logSize;
        const std::wstring archive = name + L".01.zip";
        // With a limit of 5242880, a ZivraUI.log of 1000000 bytes also brings ZivraUI.log.01.zip
        // when that exists; one of 6000000 bytes does not bring it in this step. The extension
        // test is case-sensitive.
        if (extension == L"log" && small && isPathExist(folders.dataFolder + L"\\" + archive)) {
            if (shellCopyFile((folders.dataFolder + L"\\" + archive).c_str(),
                              (copyFolder + L"\\" + archive).c_str()) == 0) {
                collected.push_back(archive);
            } else {
                logCopyFailure(__LINE__, static_cast<int>(GetLastError()),
                               "copy log.zip file of " + wstringToUtf8(source) + " failed.");
            }
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);

    const std::wstring zipPath = folders.logFolder + L"\\" + freshZipName(folders);
    const bool zipped = createZipArchive(wstringToAnsi(copyFolder), wstringToAnsi(zipPath), false) == 1;
    // The copy goes whether the zip was made or not; after a failure the zip path is deleted too,
    // so that no partial archive is left to be moved later.
    deleteDirectoryTree(copyFolder);
    if (!zipped) {
        DeleteFileW(zipPath.c_str());
        logCopyFailure(__LINE__, -1, "failed to compress the log files.");
        return -1;
    }
    if (collectedNames != nullptr) *collectedNames = collected;
    return 0;
}

}  // namespace Vessa
