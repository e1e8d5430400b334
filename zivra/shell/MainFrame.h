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
#include "zivra/shell/AboutFrame.h"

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

    // ---- window messages: timers, the program's own messages, keys, sizing, the hit test ----
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    // The keyboard filter: Escape hides the window, F5 refreshes the current page.
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

    // ---- core notifications (WM_COPYDATA from the notify thread) ----
    // Unpacks the block and turns its number into work for the pages; always 0, handled.
    virtual LRESULT onCoreNotify(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

    // ---- control notifications ----
    void Notify(DuiLib::TNotifyUI& msg) override;
    void OnClick(DuiLib::TNotifyUI& msg) override;
    // Hands the notification to the page that owns its sender, chosen by the sender's prefix.
    virtual void dispatchNotify(DuiLib::TNotifyUI& msg);
    void showEditTooltip(const RECT& rect, const std::wstring& text);
    void showMessageCentre();
    void switchLanguage();
    void onUserMenuItem(DuiLib::TNotifyUI& msg);

    // ---- the user area and the session watch ----
    int downloadHeadPortrait();
    void loadUserPhoto();
    int switchDevices();
    // The login-status thread: runs until the window interrupts it.
    void watchLoginStatus();
    // "btn_fav": the favourites window, modeless.
    void openFavorites();
    // After the collect-logs window was confirmed: a collection and upload on a job of the tray
    // manager (joined before the tray manager goes).
    void uploadCollectedLogs();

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
    TOOLINFOW tooltipInfo{};
    int windowState = 0;  // 0 shown, 1 minimised, 3 closed to the tray
    int startPage = 0;
    bool firstRunGuidePending = false;

protected:
    DUI_DECLARE_MESSAGE_MAP()

private:
    // ---- parts of the handlers above ----
    void fillUserMenu(DuiLib::TNotifyUI& msg);
    void showStripNotice(int type, const std::wstring& key);
    void showStripNotice(int type, const std::wstring& key, const std::wstring& argument);
    void showStripNotice(int type, const std::wstring& key, const std::wstring& first, const std::wstring& second);
    // A modal OK box owned by this window; true when it was answered with OK.
    bool showModalNotice(int buttonMode, int type, const std::wstring& titleKey, const std::wstring& textKey);
    void showServerMessage(const std::wstring strings[8]);
    void selectLeftPage(int page);
    void showFirstRunGuide();
    void refreshCurrentPage();
    // The messages only this process may send: true when the message came from another one (it
    // is logged then and must be dropped).
    bool fromOtherProcess(UINT uMsg) const;

    // The log-collection window (modal) and, when confirmed, the upload on a job of the tray
    // manager; it comes with the tray (the main window's own tests record it).
    void collectLogs();

    void upgradeJob();
    // The page areas, each a skin file of its own, into the pages of "tb_listView".
    void loadPageAreas();
    bool startSession();
    // PostQuitMessage(0) unless a quit is already posted.
    void quitUnlessQuitting();
    void showMessageBadge();
    void stopLoginStatusWatch();
    // The watch's sleep on the wait clock: true when the window interrupted it.
    bool watchSleep(int milliseconds);
    bool watchStopping();

    ContactUsHolder contactUs_;
    std::wstring tooltipText_;
    std::mutex watchLock_;
    std::condition_variable watchWake_;
    bool watchInterrupted_ = false;
};

// The data folder: the local application data folder and "\Zivra".
std::wstring dataFolderPath();

}  // namespace Vessa
