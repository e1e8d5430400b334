/*
 * Does most of its work in InitWindow, which runs inside the constructor's Create call. A worker
 * fills url through queryAddress while InitWindow polls waiting, at first alone and then behind
 * the busy window; the join that follows is what lets url be read without a lock. From there url
 * decides the outcome: an empty one closes the window, any other goes to the browser. Afterwards
 * the code only handles the window itself, turning button clicks into system commands and keeping
 * the maximise and restore buttons in step with its state.
 */
#include "zivra/pages/filedialogs/OnlineEditFrame.h"

#include <chrono>
#include <thread>

#include "cloudwire/model/Configure.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/resources/SyncFileSystemMgr.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/pages/opening/CloudFileOpening.h"
#include "zivra/ui_kit/DelayLoadingFrame.h"
#include "zivra/ui_kit/LanguageHelper.h"

#ifndef WS_EX_DLGMODALFRAME
#define WS_EX_DLGMODALFRAME 0x00000001u
#endif

namespace Vessa {

using namespace DuiLib;

namespace {

const char kModule[] = "COnlineEditFrame";

}  // namespace

COnlineEditFrame::COnlineEditFrame(HWND owner, UserContext* context, Path file, int editMode, RECT area)
    : filePath(std::move(file)), mode(editMode), busyArea(area), userContext(context), ownerWindow(owner) {
    url.clear();
    // InitWindow runs before Create returns, so the members it uses must have their values by now,
    // from the initialiser list or their defaults in the class.
    Create(ownerWindow, L"OnlineEditFrame", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_DLGMODALFRAME);
    CenterWindow();
}

COnlineEditFrame::~COnlineEditFrame() {
    // The worker has ended before InitWindow returned; joining only collects it.
    if (worker.joinable()) worker.join();
    delete notices;
    notices = nullptr;
}

LPCTSTR COnlineEditFrame::GetWindowClassName() const { return L"DUI_ONLINEEDIT_CLS_NAME"; }
CDuiString COnlineEditFrame::GetSkinFolder() { return processLanguage().getSkinFolder().c_str(); }
CDuiString COnlineEditFrame::GetSkinFile() { return L"OnlineEdit.xml"; }
// Does nothing, so the object outlives its window and the opener can delete it.
void COnlineEditFrame::OnFinalMessage(HWND) {}

// Runs on the worker. Without a context or one of the managers url stays empty, which InitWindow
// treats like a failed query. waiting is cleared last, so url has been written by the time the
// polling loop sees the change.
void COnlineEditFrame::queryAddress(Path file, int64_t sizeMax) {
    SyncFileSystemMgr* files = userContext != nullptr ? userContext->getSyncFileSystemMgr() : nullptr;
    UserInfoMgr* users = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
    if (files != nullptr && users != nullptr)
        files->getOnLineEditUri(file, users->getCloudUserId(), url, mode, sizeMax);
    waiting = false;
}

void COnlineEditFrame::InitWindow() {
    browserHandler = std::make_unique<CWebBrowserEventHandler>();
    waiting = true;
    // Milliseconds before the busy window appears; 1000 holds when no configuration can be
    // reached.
    int delay = 1000;
    if (userContext != nullptr) {
        if (ConfigureMgr* configure = userContext->getConfigureMgr()) {
            if (Configure* values = configure->getConfigure()) delay = values->DelayLoading;
        }
    }
    // The thread gets its own copy of the path but reaches everything else through this, so it
    // must be joined before the object goes.
    worker = boost::thread([this, file = filePath] { queryAddress(file, 0); });
    const auto start = std::chrono::steady_clock::now();
    // Looks every 10 ms. With a delay of 1000, an address that arrives after 300 ms ends the loop
    // at about 310 ms and no busy window appears; one that takes three seconds brings it up after
    // the first.
    while (waiting && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(delay))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (waiting) {
        // Returns once the worker has ended.
        DelayLoadingFrame::create(processLanguage().getSkinFolder(), ownerWindow, busyArea, &worker);
    }
    if (worker.joinable()) worker.join();

    if (CControlUI* title = m_PaintManager.FindControl(L"onlineedit_logo_txt")) {
        // A mode other than 0 and 1 keeps the skin's title, and closes without a notice when there
        // is no address.
        if (mode == 0)
            title->SetText(processLanguage().getFrameLanguageInfo(L"onlineedit_preview_title").c_str());
        if (mode == 1)
            title->SetText(processLanguage().getFrameLanguageInfo(L"onlineedit_edit_title").c_str());
    }
    // The address is the server's: only one on its own host, over https and without a credential
    // is navigated; any other is no address at all.
    if (!url.empty() && !isAllowedOnlineAddress(userContext, url)) {
        CLogAssist::WriteLog("Vessa::COnlineEditFrame::InitWindow", __LINE__, kModule, loglevel::kError, -1,
                             "the server's address is refused.");
        url.clear();
    }
    if (!url.empty()) {
        CLogAssist::WriteLog("Vessa::COnlineEditFrame::InitWindow", __LINE__, kModule, loglevel::kError, 0,
                             "url: %s", addressForLog(url).c_str());
        auto* browser = dynamic_cast<CWebBrowserUI*>(m_PaintManager.FindControl(L"OnlineEdit_WebBrowser"));
        if (browser != nullptr) {
            // Set before navigating, so the handler is in place for the first page's events. The
            // browser gets a bare pointer; browserHandler keeps the ownership.
            browser->SetWebBrowserEventHandler(browserHandler.get());
            browser->Navigate2(url.c_str());
        }
        return;
    }
    if (mode == 0 || mode == 1) {
        // The notice is given the opener's window, since this one is about to close.
        notices = new NoticeMgr(ownerWindow, userContext);
        notices->showNotice(
            0, 4, 1, false, false, false, L"msg_failure_title",
            mode == 1 ? L"msg_onlineedit_get_editurl_fail" : L"msg_onlineedit_get_previewurl_fail");
    }
    Close(0);
}

void COnlineEditFrame::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender != nullptr &&
        msg.pSender->GetName() != L"notifcation_userInfo_dataContext") {
        OnClick(msg);
        return;
    }
    WindowImplBase::Notify(msg);
}

void COnlineEditFrame::OnClick(TNotifyUI& msg) {
    const CDuiString name = msg.pSender->GetName();
    if (name == L"btn_close") {
        Close(0);
    } else if (name == L"btn_min") {
        // The command comes back through HandleMessage, so these buttons and the window menu share
        // one path and the swap of buttons is done in one place.
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else if (name == L"btn_max") {
        SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    } else if (name == L"btn_restor") {
        SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    } else {
        WindowImplBase::OnClick(msg);
    }
}

void COnlineEditFrame::swapMaximiseButtons() {
    const bool maximised = IsZoomed(GetHWND()) != FALSE;
    CControlUI* maximise = m_PaintManager.FindControl(L"btn_max");
    CControlUI* restore = m_PaintManager.FindControl(L"btn_restor");
    if (maximise != nullptr) maximise->SetVisible(!maximised);
    if (restore != nullptr) restore->SetVisible(maximised);
}

LRESULT COnlineEditFrame::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_SYSCOMMAND) {
        // The system uses the low four bits of the command for itself, so they are masked off
        // before comparing: 0xF063 still counts as SC_CLOSE, 0xF060.
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            Close(0);
            return 0;
        }
        // The state is compared before and after the command has been carried out, so the buttons
        // change only when the window really was maximised or restored.
        const bool before = IsZoomed(GetHWND()) != FALSE;
        const LRESULT result = CWindowWnd::HandleMessage(uMsg, wParam, lParam);
        if ((IsZoomed(GetHWND()) != FALSE) != before) swapMaximiseButtons();
        return result;
    }
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

}  // namespace Vessa
