/*
 * Shows a small topmost popup with the time, IP address and client type of the account's last
 * access, then closes it by itself. One shared object owns the window: showing it creates the
 * window, places it in the lower right corner of the primary screen, fills the labels from the
 * account data and starts a timer. That timer and the close button end the popup the same way.
 */
#include "zivra/login/LoginInfo.h"

#include "common/foundation/Utility.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "platform/dui/Desktop.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/TimeValue.h"

namespace Vessa {

using namespace DuiLib;

namespace {

constexpr DWORD kPopupStyle = 0x96C80000;
constexpr int kUnixMilliseconds = 2;

LoginInfoImpl* theInstance = nullptr;

}  // namespace

// The context counts only on the call that creates the object; later calls return that object
// whatever they pass.
LoginInfoImpl* LoginInfo::getInstance(UserContext* userContext) {
    if (theInstance == nullptr) theInstance = new LoginInfoImpl(userContext);
    return theInstance;
}

// Starts from the bottom right corner and moves in only for a visible task bar on the right or
// bottom edge; one on the left or top doesn't reach that corner. On a 1920x1080 screen with a 40
// pixel bottom bar, a 300x200 popup goes to x 1620, y 840.
POINT loginInfoPlace(SIZE popup) {
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    POINT place{width - popup.cx, height - popup.cy};
    APPBARDATA bar{};
    bar.cbSize = sizeof bar;
    bar.hWnd = FindWindowW(L"Shell_TrayWnd", nullptr);
    if (SHAppBarMessage(ABM_GETSTATE, &bar) == ABS_AUTOHIDE) return place;
    if (!SHAppBarMessage(ABM_GETTASKBARPOS, &bar)) return place;
    if (bar.uEdge == ABE_RIGHT) {
        place.x = width - (bar.rc.right - bar.rc.left) - popup.cx;
    } else if (bar.uEdge == ABE_BOTTOM) {
        place.y = height - (bar.rc.bottom - bar.rc.top) - popup.cy;
    }
    return place;
}

LoginInfoImpl::LoginInfoImpl(UserContext* context) : userContext(context) {}

LoginInfoImpl::~LoginInfoImpl() {
    if (GetHWND() != nullptr && IsWindow(GetHWND())) DestroyWindow(GetHWND());
}

LPCTSTR LoginInfoImpl::GetWindowClassName() const { return L"ZivraLoginInfoFrame"; }
CDuiString LoginInfoImpl::GetSkinFolder() { return processLanguage().getSkinFolder().c_str(); }
CDuiString LoginInfoImpl::GetSkinFile() { return L"LoginInfoFrame.xml"; }

void LoginInfoImpl::show() {
    if (Create(nullptr, L"ZivraLoginInfoFrame", kPopupStyle, 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
               CW_USEDEFAULT) == nullptr)
        return;
    const POINT place = loginInfoPlace(m_PaintManager.GetInitSize());
    SetWindowPos(GetHWND(), HWND_TOPMOST, place.x, place.y, 0, 0, SWP_NOSIZE);
    // Without data to show the window stays hidden, yet the timer below still starts, so the
    // unseen window is closed too.
    ShowWindow(fillInfo(), true);
    SetTimer(GetHWND(), kLoginInfoTimer, kLoginInfoLifetime, nullptr);
}

bool LoginInfoImpl::fillInfo() {
    CControlUI* time = m_PaintManager.FindControl(L"LoginInfoFrame_timeInfo");
    CControlUI* ip = m_PaintManager.FindControl(L"LoginInfoFrame_ipInfo");
    CControlUI* client = m_PaintManager.FindControl(L"LoginInfoFrame_clientTypeInfo");
    if (time == nullptr || ip == nullptr || client == nullptr) return false;
    UserInfoMgr* account = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
    if (account == nullptr) return false;
    const LastAccessTerminal last = account->getLastAccessTerminal();
    std::wstring clientType = utf8ToWString(last.deviceType);
    // A zero time means there is no earlier access to report; leaving here keeps the labels
    // untouched.
    if (last.lastAccessAt == 0) return false;
    if (last.deviceType == "pc") clientType = L"PC";
    time->SetText(formatTimeText(kUnixMilliseconds, last.lastAccessAt, processLanguage().languageId).c_str());
    ip->SetText(utf8ToWString(last.lastAccessIP).c_str());
    client->SetText(clientType.c_str());
    return true;
}

LRESULT LoginInfoImpl::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_TIMER && wParam == kLoginInfoTimer) {
        // A window timer repeats until killed, so it is stopped before the close.
        KillTimer(GetHWND(), kLoginInfoTimer);
        Close(1);
        return 0;
    }
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void LoginInfoImpl::OnClick(TNotifyUI& msg) {
    if (msg.pSender != nullptr && msg.pSender->GetName() == L"LoginInfoFrame_Close") Close(1);
}

}  // namespace Vessa
