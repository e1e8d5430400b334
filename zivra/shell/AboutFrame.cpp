/*
 * Runs two small windows, one showing the program's version and one offering the support mail
 * address. They differ in ownership: the about frame deletes itself when its window ends, while
 * the contact frame belongs to whoever made it and reports its end through onWindowGone.
 * currentAbout lets open replace an earlier about frame and notice one that vanished during
 * creation. ContactUsHolder keeps at most one contact frame and brings it to the front when asked
 * again.
 */
#include "zivra/shell/AboutFrame.h"

#include "cloudwire/model/LoginInfo.h"
#include "common/foundation/CInIHelper.h"
#include "platform/shell/Shell.h"
#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/shell/UpgradeMgr.h"
#include "zivra/ui_kit/InstallPath.h"
#include "zivra/ui_kit/LanguageHelper.h"

namespace Vessa {

using namespace DuiLib;

namespace {
constexpr DWORD kSmallWindowStyle = 0x80B;
}  // namespace

// Set by the constructor and cleared by the destructor, so a non-null value means the frame still
// exists.
CAboutFrame* currentAbout = nullptr;

// ---- about ----

CAboutFrame::CAboutFrame(UserContext* context) : versionText(L"0.0.0.1"), userContext(context) {
    currentAbout = this;
}

CAboutFrame::~CAboutFrame() {
    if (currentAbout == this) currentAbout = nullptr;
}

// Returns null when the window could not be made or ended while opening. The caller must not
// delete the result, because OnFinalMessage does.
CAboutFrame* CAboutFrame::open(UserContext* userContext, const std::wstring& version) {
    if (currentAbout != nullptr) {
        // Its window goes now, and the frame with it.
        if (IsWindow(currentAbout->GetHWND())) {
            DestroyWindow(currentAbout->GetHWND());
        } else {
            // Without a window no final message will come to delete the frame, so it is done
            // directly.
            delete currentAbout;
        }
    }
    auto* about = new CAboutFrame(userContext);
    // Must come before Create: InitWindow runs during it and copies versionText into the labels,
    // which would otherwise show 0.0.0.1.
    about->versionText = version.c_str();
    if (about->Create(nullptr, L"DUI_ABOUT", kSmallWindowStyle, WS_EX_TOPMOST) == nullptr) {
        delete about;
        return nullptr;
    }
    // Only the pointer's value is compared; about may already be deleted and must not be followed
    // before this test.
    if (currentAbout != about) return nullptr;  // the update prompt ended it while it opened
    about->CenterWindow();
    about->ShowWindow(true, true);
    return about;
}

LPCTSTR CAboutFrame::GetWindowClassName() const { return L"DUI_ABOUT_CLS_NAME"; }
CDuiString CAboutFrame::GetSkinFolder() { return processLanguage().getSkinFolder().c_str(); }
CDuiString CAboutFrame::GetSkinFile() { return L"about.xml"; }
CControlUI* CAboutFrame::CreateControl(LPCTSTR pstrClass) {
    return DialogBuilderCallbackImpl::getInstance()->CreateControl(pstrClass);
}
LRESULT CAboutFrame::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void CAboutFrame::OnFinalMessage(HWND hWnd) {
    DUI__Trace(L"[%d] - OnFinalMessage", static_cast<int>(reinterpret_cast<intptr_t>(this)));
    WindowImplBase::OnFinalMessage(hWnd);
    // Has to stay last, as no member may be touched after it.
    delete this;
}

void CAboutFrame::InitWindow() {
    if (CControlUI* number = m_PaintManager.FindControl(L"label_ver_num")) number->SetText(versionText);
    UpdateInfoNew empty;
    // A result of 0 ends the thread's message loop and leaves at once, without filling the second
    // label.
    if (UpgradeMgr::getInstance(userContext, GetHWND(), &empty)->checkAndShow() == 0) {
        PostQuitMessage(0);
        return;
    }
    if (CControlUI* version = m_PaintManager.FindControl(L"about_version")) version->SetText(versionText);
}

// ---- contact ----

std::wstring supportMailAddress() {
    CInIHelper ini(getInstallPath() + L"Config.ini");
    return ini.readString(L"CONFIGURE", L"SupportMail", L"");
}

// The window is made right in the constructor, which cannot return a failure; users check
// GetHWND() afterwards, as showModal and ContactUsHolder::open do.
CContactUsFrame::CContactUsFrame(HWND parentWindow) : parent(parentWindow) {
    Create(parent, L"DUI_CONTACTUS", kSmallWindowStyle, WS_EX_TOOLWINDOW);
}

// Destroying the window here can still run OnFinalMessage, so an owner deleting the frame first
// clears onWindowGone, or the callback would delete it a second time.
CContactUsFrame::~CContactUsFrame() {
    if (GetHWND() != nullptr && IsWindow(GetHWND())) DestroyWindow(GetHWND());
}

UINT CContactUsFrame::showModal() {
    if (GetHWND() == nullptr || !IsWindow(GetHWND())) return 0;
    CenterWindow();
    return ShowModal();
}

LPCTSTR CContactUsFrame::GetWindowClassName() const { return L"DUI_CCONTACTUS_CLS_NAME"; }
CDuiString CContactUsFrame::GetSkinFolder() { return processLanguage().getSkinFolder().c_str(); }
CDuiString CContactUsFrame::GetSkinFile() { return L"ContactUs.xml"; }
CControlUI* CContactUsFrame::CreateControl(LPCTSTR pstrClass) {
    return DialogBuilderCallbackImpl::getInstance()->CreateControl(pstrClass);
}
LRESULT CContactUsFrame::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void CContactUsFrame::OnFinalMessage(HWND hWnd) {
    DUI__Trace(L"[%d] - OnFinalMessage", static_cast<int>(reinterpret_cast<intptr_t>(this)));
    WindowImplBase::OnFinalMessage(hWnd);
    if (onWindowGone) {
        // The owner may delete the frame: nothing of it is touched afterwards.
        std::function<void(CContactUsFrame*)> gone = std::move(onWindowGone);
        gone(this);
    }
}

void CContactUsFrame::InitWindow() {
    CControlUI* mail = m_PaintManager.FindControl(L"lb_contact_email");
    (void)mail;
}

void CContactUsFrame::OnClick(TNotifyUI& msg) {
    if (msg.pSender == nullptr) return;
    const CDuiString name = msg.pSender->GetName();
    if (name == L"lb_contact_email") {
        // The launcher opens only a well-formed address, as one argument to the mail program.
        const std::wstring link = L"mailto:" + supportMailAddress();
        ShellExecuteW(GetHWND(), L"open", link.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    } else if (name == L"closebtn") {
        Close(0);
    }
}

// ---- the main window's contact window ----

ContactUsHolder::~ContactUsHolder() {
    // Stops the callback from deleting the frame again while the delete below closes its window.
    if (frame_ != nullptr) frame_->onWindowGone = nullptr;
    delete frame_;
    frame_ = nullptr;
}

void ContactUsHolder::open(HWND parent) {
    if (frame_ != nullptr) {
        SetForegroundWindow(frame_->GetHWND());
        return;
    }
    frame_ = new CContactUsFrame(parent);
    if (frame_->GetHWND() == nullptr) {
        delete frame_;
        frame_ = nullptr;
        return;
    }
    // Set only once the window exists, so the failure branch above deletes the frame without any
    // callback. When the user closes the window, this forgets the frame and frees it, and the next
    // open makes a new one.
    frame_->onWindowGone = [this](CContactUsFrame* gone) {
        if (gone == frame_) frame_ = nullptr;
        delete gone;
    };
    frame_->CenterWindow();
    frame_->ShowWindow(true, true);
}

}  // namespace Vessa
