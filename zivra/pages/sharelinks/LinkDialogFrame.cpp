/*
 * Decides whether a point of a link dialog's window drags that window or belongs to its content,
 * and which result codes mean that a link has gone.
 */
#include "zivra/pages/sharelinks/LinkDialogFrame.h"

#include <cwctype>
#include <string>

namespace Vessa {

namespace {

bool sameClass(const std::wstring& a, const wchar_t* b) {
    const std::wstring other(b);
    if (a.size() != other.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::towlower(a[i]) != std::towlower(other[i])) return false;
    }
    return true;
}

}  // namespace

LRESULT linkDialogHitTest(HWND window, DuiLib::CPaintManagerUI& manager, LPARAM lParam) {
    // The casts to short keep the sign: on a monitor left of the primary one x is negative, and
    // LOWORD alone would turn -5 into 65531.
    POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ScreenToClient(window, &pt);
    RECT client{};
    GetClientRect(window, &client);
    const RECT& caption = manager.GetCaptionRect();
    // The caption's right is a margin counted from the right edge: in a client area 400 wide with
    // right 30, x may reach 369.
    const bool inCaption = pt.x >= client.left + caption.left && pt.x < client.right - caption.right &&
                           pt.y >= caption.top && pt.y < caption.bottom;
    if (!inCaption) return HTCLIENT;
    DuiLib::CControlUI* control = manager.FindControl(pt);
    if (control == nullptr) return HTCLIENT;
    const std::wstring cls = control->GetClass();
    if (sameClass(cls, L"ButtonUI") || sameClass(cls, L"OptionUI") || sameClass(cls, L"TextUI"))
        return HTCLIENT;
    return HTCAPTION;
}

bool isLinkGone(int result) {
    // -1404 is the plain answer; the server's NoSuchLink and LinkExpired sharpen it.
    return result == -1404 || result == -9517 || result == -9524;
}

}  // namespace Vessa
