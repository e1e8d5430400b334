/*
 * Runs a modal yes-or-no question about a deletion and leaves the answer in two public fields.
 * showModal creates the window and blocks until it closes. The close and cancel buttons, Escape
 * and the system close command all end in cancel, while the OK button and Return end in the OK
 * branch of OnClick.
 */
#include "zivra/pages/filedialogs/DeleteFrame.h"

#include "zivra/ui_kit/LanguageHelper.h"

namespace Vessa {

using namespace DuiLib;

namespace {
// SC_MAXIMIZE with HTCAPTION: the caption's double click.
constexpr WPARAM kCaptionMaximize = 0xF032;
}  // namespace

DUI_BEGIN_MESSAGE_MAP(DeleteFrame, WindowImplBase)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, DeleteFrame::OnClick)
DUI_ON_MSGTYPE(DUI_MSGTYPE_SELECTCHANGED, DeleteFrame::onSelectChanged)
DUI_END_MESSAGE_MAP()

DeleteFrame::DeleteFrame(HWND ownerWindow, void*, bool showDeleteFileCheck)
    : ownerWindow_(ownerWindow), showDeleteFileCheck_(showDeleteFileCheck) {}

DeleteFrame::~DeleteFrame() { deleteFileCheck_ = nullptr; }

LPCTSTR DeleteFrame::GetWindowClassName() const { return L"VessaDeleteMsgFrame"; }
CDuiString DeleteFrame::GetSkinFolder() { return processLanguage().getSkinFolder().c_str(); }
CDuiString DeleteFrame::GetSkinFile() { return L"NoticeDelDialog.xml"; }

UINT DeleteFrame::showModal() {
    // When creation fails, confirmed keeps its initial false, so the opener reads a refusal.
    if (Create(ownerWindow_, L"DUI_CONTACTUS", 0x96C80000, WS_EX_TOOLWINDOW, RECT{0, 0, 0, 0}) == nullptr)
        return 0;
    CenterWindow();
    return ShowModal();
}

void DeleteFrame::InitWindow() {
    // The cast gives null when the skin has no such control or has one of another type, so later
    // uses test the pointer first.
    deleteFileCheck_ = dynamic_cast<CCheckBoxUI*>(m_PaintManager.FindControl(L"check_deletefile"));
    if (deleteFileCheck_ != nullptr) deleteFileCheck_->SetVisible(showDeleteFileCheck_);
}

// Both answers close with the same code 1, so the opener has to tell them apart by confirmed and
// not by the modal result. deleteLocalFile is left as it was and counts only together with
// confirmed.
void DeleteFrame::cancel() {
    confirmed = false;
    Close(1);
}

void DeleteFrame::OnClick(TNotifyUI& msg) {
    if (msg.pSender == nullptr) return;
    const CDuiString name = msg.pSender->GetName();
    if (name == L"btn_close" || name == L"btn_cancel") {
        cancel();
    } else if (name == L"btn_ok") {
        confirmed = true;
        Close(1);
    }
}

void DeleteFrame::onSelectChanged(TNotifyUI& msg) {
    if (msg.pSender == nullptr || deleteFileCheck_ == nullptr) return;
    if (msg.pSender->GetName() == L"check_deletefile") deleteLocalFile = deleteFileCheck_->GetCheck();
}

LRESULT DeleteFrame::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
    if (uMsg != WM_KEYDOWN) return 0;
    if (wParam == VK_RETURN) {
        bHandled = true;
        if (CControlUI* ok = m_PaintManager.FindControl(L"btn_ok")) {
            // Activating the button sends its click notification, so Return takes the same path
            // through OnClick as the mouse.
            ok->Activate();
            ok->SetFocus();
        }
    } else if (wParam == VK_ESCAPE) {
        bHandled = true;
        cancel();
    }
    return 0;
}

LRESULT DeleteFrame::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_NCLBUTTONDBLCLK) return 0;
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

LRESULT DeleteFrame::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // Windows uses the low four bits of the command itself, so they are masked off: 0xF063 still
    // counts as SC_CLOSE, 0xF060.
    if ((wParam & 0xFFF0) == SC_CLOSE) {
        bHandled = TRUE;
        cancel();
        return 0;
    }
    // Compared unmasked, so just the caption's double click is dropped; a plain SC_MAXIMIZE,
    // 0xF030, goes on to the base class.
    if (wParam == kCaptionMaximize) {
        bHandled = TRUE;
        return 0;
    }
    return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

void DeleteFrame::OnFinalMessage(HWND hWnd) { WindowImplBase::OnFinalMessage(hWnd); }

}  // namespace Vessa
