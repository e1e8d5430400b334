// The main window's session watch and user area: the take-over of the sign-in from another
// device, the watch thread that asks the server whether this client still holds the sign-in, the
// user's picture, the favourites window and the upload of collected logs.
#include <chrono>

#include "cloudwire/client/RestClient.h"
#include "common/session/ConnectionGuarder.h"
#include "common/session/NetworkMgr.h"
#include "common/session/NotifyMgr.h"
#include "common/session/NotifyMsg.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "common/transfer/AsyncTaskMgr.h"
#include "platform/clock/Clock.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/shell/FavoritesWindow.h"
#include "zivra/shell/LoginStatusWatch.h"
#include "zivra/shell/MainFrame.h"
#include "zivra/shell/NotifyIconMgr.h"
#include "zivra/shell/UiThreadRelay.h"
#include "zivra/ui_kit/InstallPath.h"

namespace Vessa {

namespace {

// The loop sleeps before it asks, so the first question reaches the server one minute after the
// watch starts, and the same pause lies between later ones.
const int kWatchIntervalMs = 60000;
// Upload, download, the mail and the Office add-ins' uploads and the backup.
const int kEveryTransfer = 115;
const int kForcedSignOut = 1100;

// A missing context or notice manager makes this a silent no-op. The message carries its type
// alone; the eight texts stay empty.
void postSignOut(UserContext* context) {
    if (NotifyMgr* notices = context != nullptr ? context->getNotifyMgr() : nullptr) {
        notices->notify(NotifyMsg(kForcedSignOut, L"", L"", L"", L"", L"", L"", L"", L""));
    }
}

void showWatchNotice(HWND mainWindow, int type, const std::wstring& key) {
    NoticeMgr notices(mainWindow, nullptr);
    notices.showNotice(0, type, 1, false, false, false, L"msg_message_title", key);
}

}  // namespace

// Returns -1 when the watch, the network manager or the client is missing, 0 without asking the
// server when the stored status is not "loggedIn", and otherwise the server call's own result.
int MainFrame::switchDevices() {
    LoginStatusWatch* watch = loginStatusWatch;
    NetworkMgr* network = userContext != nullptr ? userContext->getNetworkMgr() : nullptr;
    if (watch == nullptr || network == nullptr) return -1;
    RestClient* client = network->getRestClient(0);
    if (client == nullptr) return -1;
    // Built after the null check, so the guard holds a real client, and it lives to the end of the
    // function and covers each return below.
    ConnectionGuarder giveBack(userContext, client);
    if (watch->loginStatus != "loggedIn") return 0;
    const int result = client->SwitchDevices(watch->loginName, watch->domain, watch->deviceSerial,
                                             watch->deviceType, watch->deviceOs, watch->deviceName,
                                             watch->clientVersion, watch->language, watch->switchResult);
    if (result != 0) {
        showWatchNotice(GetHWND(), 4, L"msg_login_status_cannot_post_for_switch_devices");
        postSignOut(userContext);
    }
    return result;
}

// True means the stop flag was set, false that the time ran out. The flag is the wait's condition,
// so a wake-up without it does not end the sleep early.
bool MainFrame::watchSleep(int milliseconds) {
    std::unique_lock<std::mutex> hold(watchLock_);
    return zplat::clockWaitFor(watchWake_, hold, zplat::ClockDuration(milliseconds),
                               [this] { return watchInterrupted_; });
}

bool MainFrame::watchStopping() {
    std::lock_guard<std::mutex> hold(watchLock_);
    return watchInterrupted_;
}

// One round is sleep, ask, and on trouble pause the transfers, tell the user and post the
// sign-out. Posting does not end the loop: it goes back to sleep and runs until the stop flag is
// seen.
void MainFrame::watchLoginStatus() {
    LoginStatusWatch* watch = loginStatusWatch;
    NetworkMgr* network = userContext != nullptr ? userContext->getNetworkMgr() : nullptr;
    RestClient* client = network != nullptr ? network->getRestClient(0) : nullptr;
    if (watch == nullptr || client == nullptr) {
        watchSleep(INT32_MAX);  // nothing to ask: wait for the shutdown
        return;
    }
    ConnectionGuarder giveBack(userContext, client);
    const HWND mainWindow = GetHWND();
    for (;;) {
        if (watchSleep(kWatchIntervalMs)) return;
        std::string status;
        const int result =
            client->GetLoginStatus(watch->loginName, watch->domain, watch->deviceSerial, watch->deviceType,
                                   watch->deviceOs, watch->deviceName, watch->clientVersion, status);
        // A failed call leaves the last known status in place; switchDevices reads this same
        // field.
        if (result == 0) watch->loginStatus = status;
        // Two things get past this line: a call that failed (type 4) and an answer other than
        // "login" (type 1).
        if (result == 0 && status == "login") continue;
        const bool unreachable = result != 0;
        const std::wstring key = unreachable ? L"msg_login_status_cannot_post_for_login_status"
                                             : L"msg_login_status_other_device_login";
        const int type = unreachable ? 4 : 1;
        AsyncTaskMgr* transfers = userContext->getAsyncTaskMgr();
        // A pause that fails skips just the notice; the sign-out below is posted either way.
        if (transfers != nullptr && transfers->pauseTask(kEveryTransfer) == 0) {
            // The box is the UI thread's; the watch waits for the user's answer, unless the
            // window shuts down meanwhile.
            UiThreadRelay* relay = notifyIconMgr != nullptr ? notifyIconMgr->relay : nullptr;
            if (relay != nullptr) {
                // The window, type and key are captured by value, so the notice does not lean on
                // this loop's locals. The second callback lets the wait end once the stop flag is
                // set.
                relay->runAndWait([mainWindow, type, key] { showWatchNotice(mainWindow, type, key); },
                                  [this] { return watchStopping(); });
            }
        }
        // The shutdown may have begun while the notice was open, so the flag is read again before
        // a sign-out is posted.
        if (watchStopping()) return;
        postSignOut(userContext);
    }
}

void MainFrame::loadUserPhoto() {
    DuiLib::CControlUI* photo = m_PaintManager.FindControl(L"userPhoto");
    if (photo == nullptr) return;
    UserInfoMgr* user = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
    const std::wstring install = getInstallPath();
    const std::wstring fallback = install + L"skin\\Image\\ic_top_user_headportrait.png";
    const std::wstring frame = install + L"skin\\Image\\ic_top_user_headfixed.png";
    std::wstring picture = fallback;
    if (user != nullptr && downloadHeadPortrait() == 0) {
        picture = dataFolderPath() + L"\\Companylogo\\userHeadPortrail\\" +
                  std::to_wstring(user->getCloudUserId()) + L"\\" + std::to_wstring(user->getUserId()) +
                  L"\\userHeadPortrail.png";
    }
    photo->SetAttribute(L"bkimage", picture.c_str());
    photo->SetAttribute(L"fixedimage", frame.c_str());
}

void MainFrame::openFavorites() { openFavoritesWindow(GetHWND(), userContext); }

void MainFrame::uploadCollectedLogs() {
    if (notifyIconMgr != nullptr) notifyIconMgr->startCollectLogsJob();
}

}  // namespace Vessa
