#pragma once
// Vessa::MainFrame: the main window and the owner of the signed-in session. Its creation runs the
// whole session start-up (user context, tray icon, update check, the modal sign-in, the patch
// data upgrade, the IPC server, the transfer engine, the message listener, the page managers, the
// work mode, the host information and the session watch); its destructor stops everything in
// reverse order and, after a sign-out, starts the program again with "restore".
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/dui/Dui.h"

class UserContext;
struct UpdateInfoNew;
struct LoginStatusWatch;

namespace Vessa {

class MyFileMgr;
class LeftRegionMgr;
class Share2MeMgr;
class MyShareMgr;
class MyLinkMgr;
class TransTaskMgr;
class TeamSpaceMgr;
class MsgFrame;
class NotifyIconMgr;
class FullBackUpMgr;
class TrashFrame;

class MainFrame : public DuiLib::WindowImplBase {
public:
    MainFrame();
    ~MainFrame() override;

    // ---- the window ----
    LPCTSTR GetWindowClassName() const override { return L"VessaUIFrame"; }
    void InitWindow() override;
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CDuiString GetSkinFile() override { return L"mainFrame.xml"; }
    DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
    void OnClick(DuiLib::TNotifyUI& msg) override;

    // ---- the user area's windows ----
    // A new favourites window over this one, centred and shown modeless (it deletes itself).
    void openFavorites();

    // ---- the user area and the session watch ----
    int downloadHeadPortrait();
    void loadUserPhoto();
    int switchDevices();
    // The login-status thread: runs until the window interrupts it.
    void watchLoginStatus();

    // ---- members ----
    UserContext* userContext = nullptr;
    MyLinkMgr* myLinkMgr = nullptr;
    Share2MeMgr* share2MeMgr = nullptr;
    LeftRegionMgr* leftRegionMgr = nullptr;
    MyFileMgr* myFileMgr = nullptr;
    MyShareMgr* myShareMgr = nullptr;
    TransTaskMgr* transTaskMgr = nullptr;
    TeamSpaceMgr* teamSpaceMgr = nullptr;
    MsgFrame* msgFrame = nullptr;
    NotifyIconMgr* notifyIconMgr = nullptr;
    FullBackUpMgr* fullBackUpMgr = nullptr;
    TrashFrame* trashFrame = nullptr;
    LoginStatusWatch* loginStatusWatch = nullptr;
    // Written by the upgrade job, read by the UI thread while it waits.
    std::atomic<bool> upgrading{false};
    std::atomic<bool> upgradeSucceeded{false};
    std::thread upgradeThread;
    std::thread loginStatusThread;
    HWND tooltipWindow = nullptr;
    int windowState = 0;  // 0 shown, 1 minimised, 3 closed to the tray
    int startPage = 0;
    bool firstRunGuidePending = false;

private:
    void upgradeJob();
    // The page areas, each a skin file of its own, into the pages of "tb_listView".
    void loadPageAreas();
    bool startSession();
    // PostQuitMessage(0) unless a quit is already posted.
    void quitUnlessQuitting();
    void showMessageBadge();
    void stopLoginStatusWatch();

    std::mutex watchLock_;
    std::condition_variable watchWake_;
    bool watchInterrupted_ = false;
};

// The data folder: the local application data folder and "\Zivra".
std::wstring dataFolderPath();

}  // namespace Vessa
