/*
 * Takes the main window from creation to a signed-in session and tears both down again. InitWindow
 * builds the page areas, user context and tray icon, offers a pending update and then calls
 * startSession, which signs in, upgrades local data, starts the services, makes the page managers
 * and shows the window. When startSession returns false, the program quits. The data upgrade and
 * the login status watch run on threads that share members with the window, so the destructor
 * joins both before it deletes anything.
 */
#include "zivra/shell/MainFrame.h"

#include <chrono>
#include <cstdio>
#include <list>

#include "cloudwire/model/LoginInfo.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/Utility.h"
#include "common/session/UserContext.h"
#include "common/session/UserContextMgr.h"
#include "common/session/UserInfoMgr.h"
#include "common/session/WorkModeMgr.h"
#include "common/transfer/AsyncTaskMgr.h"
#include "hostprobe/CCHostprobeMgr.h"
#include "metastore/MsgListener.h"
#include "metastore/ProxyMgr.h"
#include "platform/fs/FileSystem.h"
#include "platform/process/Process.h"
#include "platform/shell/Shell.h"
#include "platform/text/Text.h"
#include "relayhub/Relayhub.h"
#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/login/LoginFrame.h"
#include "zivra/login/LoginInfo.h"
#include "zivra/pages/backup/FullBackUpMgr.h"
#include "zivra/pages/myfiles/MyFileMgr.h"
#include "zivra/pages/mylinks/MyLinkMgr.h"
#include "zivra/pages/myshares/MyShareMgr.h"
#include "zivra/pages/sharedwithme/Share2MeMgr.h"
#include "zivra/pages/teamspaces/TeamSpaceMgr.h"
#include "zivra/pages/transfers/TransTaskMgr.h"
#include "zivra/pages/trash/TrashFrame.h"
#include "zivra/patchstore/PatchstoreMgr.h"
#include "zivra/shell/LeftRegionMgr.h"
#include "zivra/shell/LoginStatusWatch.h"
#include "zivra/shell/MsgFrame.h"
#include "zivra/shell/NotifyIconMgr.h"
#include "zivra/shell/ProgramEntry.h"
#include "zivra/shell/UpgradeMgr.h"
#include "zivra/ui_kit/ClientVersion.h"
#include "zivra/ui_kit/InstallPath.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/RegistryAccess.h"
#include "zivra/ui_kit/UserConfig.h"

namespace Vessa {

namespace {

// The timer's id, not its period: InitWindow starts it with 5000 ms.
const int kTrayTimer = 1000;

// The page areas of the tab layout, in page order, each a skin file of its own.
const wchar_t* const kPageAreas[] = {
    L"mainFrame_myFile.xml",  L"mainFrame_myLink.xml",     L"mainFrame_share2Me.xml",
    L"mainFrame_myShare.xml", L"mainFrame_teamSpace.xml",  L"mainFrame_transTask.xml",
    L"mainFrame_trash.xml",   L"mainFrame_fullBackup.xml", L"mainFrame_other.xml",
};

// Starts the program again with "restore" (its standard streams on a pipe of its own).
void restartProgram() {
    // The quotes keep an install path with spaces in one piece; the path has to end with a
    // backslash, as the program name follows it directly.
    std::wstring line = L"\"" + getInstallPath() + L"zivra.exe\" restore";
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    // TRUE makes the pipe ends inheritable; together with the TRUE passed to CreateProcessW it
    // lets the new process use writeEnd as its output and error stream.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return;
    STARTUPINFOW startup;
    // Copying this process's own startup data fills the whole structure, its size field included,
    // so only the fields set below differ.
    GetStartupInfoW(&startup);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION information{};
    // CreateProcessW may write into its command line, so it gets a writable copy that ends with a
    // null character.
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(0);
    if (CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &information)) {
        // Closing these handles does not end the new process; it only gives up this process's hold
        // on it.
        CloseHandle(information.hProcess);
        if (information.hThread != nullptr && information.hThread != information.hProcess)
            CloseHandle(information.hThread);
    }
    CloseHandle(readEnd);
    CloseHandle(writeEnd);
}

}  // namespace

std::wstring dataFolderPath() { return getLocalAppDataPath() + L"\\Zivra"; }

MainFrame::MainFrame() = default;

// The returned CDuiString holds its own copy of the characters, so it does not depend on how long
// the string behind c_str() lives.
DuiLib::CDuiString MainFrame::GetSkinFolder() { return processLanguage().getSkinFolder().c_str(); }

DuiLib::CControlUI* MainFrame::CreateControl(LPCTSTR pstrClass) {
    return DialogBuilderCallbackImpl::getInstance()->CreateControl(pstrClass);
}

// Fills the tabs by position: entry n of kPageAreas goes into child n of tb_listView, so the two
// orders must change together. Page numbers elsewhere, such as the start page, follow the same
// order.
void MainFrame::loadPageAreas() {
    auto* pages = static_cast<DuiLib::CContainerUI*>(m_PaintManager.FindControl(L"tb_listView"));
    if (pages == nullptr) return;
    for (int page = 0; page < static_cast<int>(sizeof kPageAreas / sizeof kPageAreas[0]); ++page) {
        auto* area = static_cast<DuiLib::CContainerUI*>(pages->GetItemAt(page));
        // The cast checks nothing at run time; asking for the Container interface does, and a
        // child that cannot hold others is skipped.
        if (area == nullptr || area->GetInterface(L"Container") == nullptr) continue;
        DuiLib::CDialogBuilder builder;
        builder.Create(kPageAreas[page], nullptr, this, &m_PaintManager, area);
    }
}

// Prepares what is needed before a session, then tries to start one. The window is hidden first
// and appears only near the end of startSession, so a failed sign-in never shows it.
void MainFrame::InitWindow() {
    ShowWindow(false, true);
    SetIcon(127);
    loadPageAreas();

    const std::wstring logoFolder = dataFolderPath() + L"\\Companylogo";
    createOwnerOnlyDirectories(logoFolder);  // an earlier build's folder is narrowed as well
    // With the logo of an earlier run gone, the check for this file near the end of startSession
    // finds only one written since.
    DeleteFileW((logoFolder + L"\\ic_top_logo_self.png").c_str());

    userContext = UserContextMgr::getInstance()->createUserContext(
        static_cast<int64_t>(reinterpret_cast<uintptr_t>(GetHWND())));

    // The tray manager is made only in this branch, along with its icon: the skin must supply
    // NotifyIcon defaults and the root must not have an icon yet.
    DuiLib::CControlUI* root = m_PaintManager.GetRoot();
    if (root != nullptr && root->GetNotifyIcon() == nullptr &&
        m_PaintManager.GetDefaultAttributeList(L"NotifyIcon") != nullptr) {
        auto* icon = new DuiLib::CNotifyIconUI();
        root->SetNotifyIcon(icon);
        icon->ApplyAttributeList(m_PaintManager.GetDefaultAttributeList(L"NotifyIcon"));
        icon->SetManager(&m_PaintManager, root, true);
        notifyIconMgr = new NotifyIconMgr(userContext, icon, &m_PaintManager, this);
        SetTimer(GetHWND(), kTrayTimer, 5000, nullptr);
    }
    if (userContext == nullptr) {
        PostQuitMessage(0);
        return;
    }

    UpdateInfoNew updateInfo;
    updateInfo.forceUpdate = -1;
    UserInfoMgr* userInfo = userContext->getUserInfoMgr();
    if (userInfo != nullptr && userInfo->getUpdateInfoNew(updateInfo) == 0) {
        setUserConfigValue(L"SETTINGS", L"UpdateType", static_cast<int64_t>(updateInfo.forceUpdate));
        if (getMainVersion(updateInfo.version)) {
            updateInfo.checkWithService = 1;
            // This prompt comes before the sign-in. Answer 0 quits at once, 1 quits after a
            // failure notice, and any other value goes on to the sign-in.
            const int answer = UpgradeMgr::getInstance(userContext, GetHWND(), &updateInfo)->showPrompt();
            if (answer == 0) {
                PostQuitMessage(0);
                return;
            }
            if (answer == 1) {
                SetForegroundWindow(GetHWND());
                // SWP_HIDEWINDOW keeps the main window out of sight while it is made topmost and
                // centred for the notice that gets its handle.
                SetWindowPos(GetHWND(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_HIDEWINDOW);
                CenterWindow();
                auto* owner = new NoticeMgr(GetHWND(), userContext);
                owner->showNotice(0, 4, 1, false, false, false, L"msg_updatefailure_title",
                                  L"msg_update_filed");
                delete owner;
                PostQuitMessage(0);
                return;
            }
        }
    }

    if (notifyIconMgr == nullptr) return;  // no tray: no sign-in, the window stays hidden
    // State 0 stays until startSession sets state 1, just before the window is shown.
    notifyIconMgr->setIconState(0);

    if (!startSession()) quitUnlessQuitting();
}

void MainFrame::quitUnlessQuitting() {
    // A quit already on its way (the login window's close posts one with 1) keeps its code.
    MSG pending;
    // PM_NOREMOVE leaves a quit that is found in the queue, so the message loop still receives it
    // and ends with its code.
    if (PeekMessageW(&pending, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) return;
    PostQuitMessage(0);
}

// Runs the steps from sign-in to the visible window in a fixed order: data upgrade before the
// service, services before the page managers, managers before the first page is selected, and the
// status watch last. False means the session cannot go on; whatever was started by then is left
// for the destructor.
bool MainFrame::startSession() {
    UserInfoMgr* userInfo = userContext->getUserInfoMgr();
    const bool signedIn = LoginMgr::getInstance(GetHWND())->login(userContext, &m_PaintManager);
    // Sharing is allowed when allowShare returns 0, and counts as forbidden without a user info
    // manager. The result goes to MyFileMgr and MyLinkMgr below.
    const bool shareAllowed = userInfo != nullptr && userInfo->allowShare() == 0;
    if (!signedIn) return false;

    const int language = processLanguage().languageId;
    setUserConfigValue(L"SETTINGS", L"Language", language);
    // Only a starting value: the switch read from the user record further down replaces it.
    setUserConfigValue(L"SETTINGS", L"PersonalOnOff", 1);

    LoginInfo::getInstance(userContext)->show();

    UpdateInfoNew updateInfo;
    updateInfo.forceUpdate = -1;
    if (UpgradeMgr::getInstance(userContext, GetHWND(), &updateInfo)->checkAndShow() == 0) return false;

    PatchstoreMgr* patchstore = PatchstoreMgr::getInstance(userContext);
    if (patchstore != nullptr && patchstore->needsUpgrade()) {
        // Set before the thread starts. Set afterwards, it could overwrite the false of a job that
        // had already ended, and the loop below would wait its full length for nothing.
        upgrading = true;
        upgradeThread = std::thread(&MainFrame::upgradeJob, this);
        // Waits up to 100 times 10 ms, about a second. An upgrade that takes 300 ms ends the loop
        // after some 30 rounds and shows nothing; a longer one gets the tray icon and bubble
        // below.
        for (int wait = 0; wait < 100 && upgrading; ++wait) Sleep(10);
        if (upgrading) {
            const std::wstring tip = processLanguage().getMsgDesc(L"msg_system_updating");
            if (notifyIconMgr->notifyIcon != nullptr)
                notifyIconMgr->notifyIcon->SetNotifyIcon(L".\\skin\\Image\\ic_upgrade.ico", tip.c_str());
            notifyIconMgr->showBubble(0, processLanguage().getMsgTitle(L"msg_share_system_update_title"), tip,
                                      L"", nullptr);
        }
        // The result counts however long the upgrade took: a failed one that ended within the
        // wait must not let the session start on data of the old version.
        upgradeThread.join();
        if (!upgradeSucceeded) {
            NoticeMgr notices(GetHWND(), userContext);
            notices.showNotice(0, 4, 1, false, false, false, L"msg_message_title",
                               L"msg_system_update_data_transfer_filed");
            return false;
        }
    }

    // Each of these three starts reports success with 0, and the first failure ends the session.
    // The destructor later stops the service and the listener.
    if (startService() != 0) return false;
    AsyncTaskMgr* transfers = userContext->getAsyncTaskMgr();
    if (transfers == nullptr || transfers->init() != 0) return false;
    MsgListener* listener = MsgListener::getInstance(userContext);
    if (listener == nullptr || listener->start() != 0) return false;

    myFileMgr = MyFileMgr::getInstance(userContext, &m_PaintManager, shareAllowed);
    if (myFileMgr != nullptr) myFileMgr->setMainWindow(GetHWND());
    leftRegionMgr = LeftRegionMgr::getInstance(userContext, &m_PaintManager);
    share2MeMgr = Share2MeMgr::getInstance(userContext, &m_PaintManager);
    myShareMgr = MyShareMgr::getInstance(userContext, &m_PaintManager);
    myLinkMgr = MyLinkMgr::getInstance(userContext, &m_PaintManager, shareAllowed);
    teamSpaceMgr = TeamSpaceMgr::getInstance(userContext, &m_PaintManager);
    msgFrame = MsgFrame::getInstance(userContext, &m_PaintManager);
    fullBackUpMgr = FullBackUpMgr::getInstance(userContext, &m_PaintManager);
    transTaskMgr = TransTaskMgr::getInstance(userContext, &m_PaintManager);
    TransTaskMgr::setStarterHost(transTaskMgr, &m_PaintManager);
    trashFrame = TrashFrame::getInstance(userContext, &m_PaintManager);
    if (trashFrame != nullptr) {
        // The trash page is set up for the signed-in user's own id and the type "myfile".
        TrashParam trash;
        trash.ownerId = userContext->id.id;
        trash.type = "myfile";
        trash.operationsAllowed = true;
        trashFrame->initPage(trash);
    }

    WorkModeMgr* workMode = userContext->getWorkmodeMgr();
    if (workMode == nullptr || workMode->changeWorkMode(0) != 0) return false;

    loadUserPhoto();

    if (userInfo != nullptr) {
        userInfo->updateVipInfo();
        setUserConfigValue(L"SETTINGS", L"SecretOnOff", userInfo->getVipSecretLevel() ? 1 : 0);
        setUserConfigValue(L"SETTINGS", L"OnlineEditOnOff", userInfo->getVipOnlineEdit() ? 1 : 0);
    }

    // Without the record the personal space counts as on.
    StorageUserInfo user;
    if (userInfo == nullptr || userInfo->getCurUserInfo(userInfo->getUserId(), user) != 0) {
        // A failed read may have filled part of the record, so it is reset as a whole before the
        // default switch goes in.
        user = StorageUserInfo();
        user.perSpaceSwitch = 1;
    }
    const std::wstring name = zplat::utf8ToWide(user.name);
    if (DuiLib::CControlUI* userName = m_PaintManager.FindControl(L"btn_userName")) {
        userName->SetText(name.c_str());
        userName->SetToolTip(name.c_str());
    }
    CLogAssist::WriteLog("Vessa::MainFrame::InitWindow", __LINE__, "MainFrame", 500, 0, "userName %s",
                         user.name.c_str());

    setUserConfigValue(L"SETTINGS", L"Language", language);
    setUserConfigValue(L"SETTINGS", L"PersonalOnOff", static_cast<int>(user.perSpaceSwitch));
    writeRegistryString(HKEY_CURRENT_USER, kSettingKey, L"PersonalOnOff",
                        static_cast<DWORD>(user.perSpaceSwitch));
    // With the personal space off, page 0 must not be the first one shown: its entry in the left
    // region is hidden and the start moves to page 4, the team spaces in kPageAreas.
    if (user.perSpaceSwitch == 0) {
        startPage = 4;
        if (DuiLib::CControlUI* myFile = m_PaintManager.FindControl(L"leftRegion_myFile"))
            myFile->SetVisible(false);
    }
    if (leftRegionMgr != nullptr) leftRegionMgr->selectPage(startPage);

    showMessageBadge();
    notifyIconMgr->setIconState(1);
    CCHostprobeMgr::getInstance();
    CenterWindow();
    ShowWindow(true, true);

    // A missing IsFirstRun counts as true. The guide is only noted as pending here, and only for
    // an administrator.
    if (getUserInfoConfig(L"IsFirstRun", true) && userInfo != nullptr && userInfo->isAdministratorUser())
        firstRunGuidePending = true;

    const std::wstring logo = dataFolderPath() + L"\\Companylogo\\ic_top_logo_self.png";
    if (DuiLib::CControlUI* logoControl = m_PaintManager.FindControl(L"mainframe_logo")) {
        if (isPathExist(logo) && !isDirectory(logo)) logoControl->SetBkImage(logo.c_str());
    }

    // The record is filled completely before the watch thread starts below, so that thread never
    // meets a half-filled one.
    loginStatusWatch = LoginStatusWatch::getInstance();
    loginStatusWatch->userContext = userContext;
    loginStatusWatch->mainWnd = GetHWND();
    loginStatusWatch->loginMgr = LoginMgr::getInstance(GetHWND());
    // 2052 is the Windows language id of Simplified Chinese; every other language is recorded as
    // "en".
    loginStatusWatch->language = language == 2052 ? "zh" : "en";
    if (userInfo != nullptr) {
        LoginStatusWatch& w = *loginStatusWatch;
        userInfo->getTerminalInfo(w.deviceSerial, w.deviceType, w.deviceOs, w.deviceName, w.clientVersion,
                                  w.lastDeviceType, w.lastDeviceText2, w.lastDeviceText3, w.lastDeviceText4,
                                  w.loginName, w.domain, w.loginStatus);
    }
    switchDevices();
    // From here on the thread runs beside the window, and stopLoginStatusWatch has to end it
    // before the record or the context goes.
    loginStatusThread = std::thread(&MainFrame::watchLoginStatus, this);
    return true;
}

// Fits the badge to the number of unread messages: 7 gives "7" at 16 pixels wide, 42 gives "42" at
// 23, and 120 gives "99+" at 30. Zero, a negative count or a missing proxy hides it.
void MainFrame::showMessageBadge() {
    DuiLib::CControlUI* badge = m_PaintManager.FindControl(L"msgTip");
    if (badge == nullptr) return;
    ProxyMgr* proxy = ProxyMgr::getInstance(userContext);
    std::list<int32_t> types;
    const int64_t unread = proxy != nullptr ? proxy->hasUnRead(types) : 0;
    if (unread <= 0) {
        badge->SetVisible(false);
        return;
    }
    badge->SetFixedHeight(16);
    wchar_t text[16];
    if (unread > 99) {
        badge->SetText(L"99+");
        badge->SetFixedWidth(30);
        // The source rectangle has to match the badge size: 0,52,30,68 is 30 wide and 16 high,
        // like the fixed width and height set here.
        badge->SetBkImage(L"file='..\\Image\\ic_top_sys_number.png' source='0,52,30,68'");
    } else {
        // The count is between 1 and 99 here, so neither the cast nor the 16-character buffer can
        // overflow.
        std::swprintf(text, 16, L"%d", static_cast<int>(unread));
        badge->SetText(text);
        const bool twoDigits = unread >= 10;
        badge->SetFixedWidth(twoDigits ? 23 : 16);
        badge->SetBkImage(twoDigits ? L"file='..\\Image\\ic_top_sys_number.png' source='0,26,23,42'"
                                    : L"file='..\\Image\\ic_top_sys_number.png' source='0,0,16,16'");
    }
    badge->SetVisible(true);
}

// Runs on upgradeThread while startSession waits, and reports through two members:
// upgradeSucceeded holds the result and upgrading tells that the job is still busy.
void MainFrame::upgradeJob() {
    PatchstoreMgr* patchstore = PatchstoreMgr::getInstance(userContext);
    if (patchstore != nullptr && patchstore->runUpgrade()) {
        upgradeSucceeded = true;
    } else {
        Sleep(1000);
        // The destructor restarts the program for the values 1 to 3, so 0 lets it end after a
        // failed upgrade.
        setUserInfoConfig(L"IsLogOut", 0);
        upgradeSucceeded = false;
    }
    // Released after success and failure alike, so startSession must not use its own pointer to
    // the manager once the job has started.
    PatchstoreMgr::release();
    // Cleared last, when the result is already written and the manager released.
    upgrading = false;
}

int MainFrame::downloadHeadPortrait() {
    UserInfoMgr* userInfo = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
    if (userInfo == nullptr) return -1;
    const std::wstring folder = dataFolderPath() + L"\\Companylogo\\userHeadPortrail\\" +
                                std::to_wstring(userInfo->getCloudUserId()) + L"\\" +
                                std::to_wstring(userInfo->getUserId());
    if (!isDirectory(folder)) createOwnerOnlyDirectories(folder);
    return userInfo->getUserHeadPortrail(userInfo->getUserId(), folder + L"\\userHeadPortrail.png");
}

void MainFrame::stopLoginStatusWatch() {
    {
        // Changing the flag under the lock means that a thread testing it under the same lock
        // cannot miss the wake-up between its test and its wait.
        std::lock_guard<std::mutex> hold(watchLock_);
        watchInterrupted_ = true;
    }
    watchWake_.notify_all();
    // Not joinable when the session never got as far as starting the watch, or when an earlier
    // call has already joined it.
    if (loginStatusThread.joinable()) loginStatusThread.join();
}

MainFrame::~MainFrame() {
    // The workers end before what they use goes.
    stopLoginStatusWatch();
    if (upgradeThread.joinable()) upgradeThread.join();

    // The order from here on matters: tray and page managers first, then the message centre, the
    // service, the listener and the contexts. Deleting a null pointer does nothing, so managers
    // that were never made need no test.
    delete notifyIconMgr;
    notifyIconMgr = nullptr;
    delete myLinkMgr;
    delete share2MeMgr;
    delete leftRegionMgr;
    delete myFileMgr;
    delete myShareMgr;
    // Taken back before the delete, so the host registered in startSession does not outlive its
    // manager.
    TransTaskMgr::setStarterHost(nullptr, nullptr);
    delete transTaskMgr;
    delete teamSpaceMgr;
    delete trashFrame;
    myLinkMgr = nullptr;
    share2MeMgr = nullptr;
    leftRegionMgr = nullptr;
    myFileMgr = nullptr;
    myShareMgr = nullptr;
    transTaskMgr = nullptr;
    teamSpaceMgr = nullptr;
    trashFrame = nullptr;
    // Has to come after the join at the top, as the record was filled for that thread.
    LoginStatusWatch::release();
    loginStatusWatch = nullptr;
    // Backups are stopped while the service and the contexts still exist; the object itself is
    // deleted after both.
    if (fullBackUpMgr != nullptr) fullBackUpMgr->stopAll();
    // The message centre's read-update workers use the data facade and the contexts: it goes
    // (and joins them) before those do.
    delete msgFrame;
    msgFrame = nullptr;
    // The context is null when InitWindow could not create one, and the steps that need it are
    // skipped.
    if (userContext != nullptr) {
        delete ProxyMgr::getInstance(userContext);
    }
    CCHostprobeMgr::releaseInstance();
    stopService();
    if (userContext != nullptr) {
        // The listener was obtained with this context, so it stops before the contexts are
        // released.
        if (MsgListener* listener = MsgListener::getInstance(userContext)) listener->stop();
        UserContextMgr::releaseInstance();
    }
    delete fullBackUpMgr;
    fullBackUpMgr = nullptr;

    // IsLogOut is final here: a password the user did not ask to remember goes, unless the
    // restart below signs in with it.
    forgetUnrememberedPassword();
    const int64_t reason = getUserInfoConfig<int64_t>(L"IsLogOut", 0);
    // A missing value reads as 0 and starts nothing. The new process is launched only now, after
    // the service and the listener of this one have been stopped.
    if (reason >= 1 && reason <= 3) restartProgram();
    userContext = nullptr;
    // The window may already be destroyed by the time the destructor runs, so the handle is tested
    // first.
    if (GetHWND() != nullptr && IsWindow(GetHWND())) DestroyWindow(GetHWND());
}

}  // namespace Vessa
