/*
 * Asks the user to agree before logs are collected, and starts the upload only after a yes.
 * showModal() runs the window until a button, Enter, Escape or the system's close command ends it;
 * each of these leaves its answer in result before calling Close(). The modal return value does
 * not carry the choice, so MainFrame::collectLogs() reads result afterwards.
 */
#include "zivra/shell/CollectLogsFrame.h"

#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/shell/MainFrame.h"
#include "zivra/ui_kit/LanguageHelper.h"

namespace Vessa {

namespace {
constexpr DWORD kCollectLogsStyle = 0x80B;
constexpr WPARAM kCaptionMaximise = 0xF032;
}  // namespace

CollectLogsFrame::CollectLogsFrame(HWND parent) : parent_(parent) { (void)spare_; }

CollectLogsFrame::~CollectLogsFrame() {
    // For a frame that goes while its window still exists; after a normal close IsWindow() finds
    // nothing to destroy.
    if (GetHWND() != nullptr && IsWindow(GetHWND())) DestroyWindow(GetHWND());
}

// Its own map, as every window of the program has: only clicks, each to the window's buttons.
DUI_BEGIN_MESSAGE_MAP(CollectLogsFrame, WindowImplBase)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, CollectLogsFrame::OnClick)
DUI_END_MESSAGE_MAP()

UINT CollectLogsFrame::showModal() {
    // A window that cannot be made leaves result at 0, which the caller takes as a no.
    if (Create(parent_, L"DUI_CONTACTUS", kCollectLogsStyle, WS_EX_TOOLWINDOW) == nullptr) return 0;
    CenterWindow();
    return ShowModal();
}

DuiLib::CDuiString CollectLogsFrame::GetSkinFolder() { return processLanguage().getSkinFolder().c_str(); }

DuiLib::CControlUI* CollectLogsFrame::CreateControl(LPCTSTR pstrClass) {
    return DialogBuilderCallbackImpl::getInstance()->CreateControl(pstrClass);
}

void CollectLogsFrame::OnClick(DuiLib::TNotifyUI& msg) {
    if (msg.pSender == nullptr) return;
    const DuiLib::CDuiString name = msg.pSender->GetName();
    if (name == L"btn_collectLogs") {
        result = 1;
    } else if (name == L"btn_close" || name == L"btn_cancel") {
        result = 0;
    } else {
        // Clicks on other controls keep the window open.
        return;
    }
    Close(1);
}

LRESULT CollectLogsFrame::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    if (uMsg == WM_KEYDOWN && wParam == VK_RETURN) {
        // Enter goes through the button, so it ends in OnClick() like a mouse click. The key is
        // used up even when the skin has no such button.
        if (DuiLib::CControlUI* collect = m_PaintManager.FindControl(L"btn_collectLogs")) {
            collect->SetFocus();
            collect->Activate();
        }
        bHandled = true;
        return 0;
    }
    if (uMsg == WM_KEYDOWN && wParam == VK_ESCAPE) {
        result = 0;
        Close(1);
        bHandled = true;
        return 0;
    }
    return WindowImplBase::MessageHandler(uMsg, wParam, lParam, bHandled);
}

LRESULT CollectLogsFrame::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (wParam == SC_CLOSE) {
        result = 0;
        Close(1);
        bHandled = TRUE;
        return 0;
    }
    if (wParam == kCaptionMaximise) {
        bHandled = TRUE;
        return 0;
    }
    return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

LRESULT CollectLogsFrame::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // Dropped here so that a double click on the title bar never reaches the default handling,
    // which could maximise the window.
    if (uMsg == WM_NCLBUTTONDBLCLK) return 0;
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

// Notification 400: the user confirms first; the collection and its upload then run on the tray
// manager's job, which the tray manager joins before it goes.
void MainFrame::collectLogs() {
    CollectLogsFrame confirm(GetHWND());
    confirm.showModal();
    if (confirm.result == 1) uploadCollectedLogs();
}

}  // namespace Vessa
