#pragma once
// Vessa::NotifyIconMgr: the main window's manager of its icon in the notification area (the
// tray control of the window's root), its pictures, reminder bubbles and menu, and the gathering
// of the log files into a zip for a fault report. Everything runs on the UI thread but the
// collect-logs jobs; they and the other workers of the window reach the UI thread through the
// manager's relay.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dui/Dui.h"

class UserContext;
struct MsgNode;

namespace Vessa {

class MainFrame;
class CBalloonFrame;
class UiThreadRelay;

// Pictures of the icon states 0 to 5.
extern const wchar_t* const kTrayIconPictures[6];

class NotifyIconMgr {
public:
    NotifyIconMgr(UserContext* userContext, DuiLib::CNotifyIconUI* notifyIcon,
                  DuiLib::CPaintManagerUI* paintManager, MainFrame* mainFrame);
    // Joins the collect-logs jobs and stops the fault-report upload before what they use goes.
    ~NotifyIconMgr();
    NotifyIconMgr(const NotifyIconMgr&) = delete;
    NotifyIconMgr& operator=(const NotifyIconMgr&) = delete;

    // ---- the icon and its bubbles ----
    // 0 offline, 1 online, 2 to 4 (online picture), 5 upgrading; other values change nothing.
    void setIconState(int state);
    // Kind 0 system (the balloon window), 1 resource (the icon's own balloon).
    void showBubble(int kind, const std::wstring& title, const std::wstring& text, const std::wstring& extra,
                    std::shared_ptr<MsgNode> message);

    // ---- the icon's notifications and its menu ----
    // True when the notification was the tray's and needs no further handling.
    bool handleNotify(DuiLib::TNotifyUI& msg);
    void showMainWindow();
    // One settings window at a time; page 1 opens the advanced page.
    void openSettings(int page);
    void openWebConsole();
    void openHelpCenter();
    void openAbout();
    void exitProgram();

    // ---- log collection ----
    // Menu item 3: runs collectLogsJob on a job thread of its own (joined by the destructor).
    void startCollectLogsJob();
    void collectLogsJob();
    // Copies the wanted files of the data folder into a temporary folder and zips it: 0 when the
    // zip was made, -1 when not, or the error of listing the data folder.
    int CollectLogsWrapprt();
    // The same, giving the names of the data folder that went into the zip.
    int CollectLogsWrapprt(std::vector<std::wstring>* collectedNames);

    UserContext* userContext;
    DuiLib::CNotifyIconUI* notifyIcon;
    DuiLib::CPaintManagerUI* paintManager;
    DuiLib::CDuiString webBase;
    MainFrame* mainFrame;
    uint8_t settingsOpen;
    CBalloonFrame* balloon;
    // Runs workers' work on the UI thread (made with the manager, on that thread).
    UiThreadRelay* relay = nullptr;

private:
    std::mutex jobsLock_;
    std::vector<std::thread> jobs_;
};

}  // namespace Vessa
