/*
 * Shows a small tool window, built from a skin, at a point of its parent. popup creates it, and
 * WM_CREATE arrives while Create is still running, so the skin name must be set before; onCreate
 * then drops the caption and loads the controls. Later messages are answered in HandleMessage or
 * passed to the paint manager and, if it leaves them, to the base class. The object deletes itself
 * with its window.
 */
#include "zivra/ui_kit/SelectDialog.h"

#include "platform/messages/Messages.h"
#include "platform/messages/Window.h"
#include "zivra/ui_kit/InstallPath.h"
#include "zivra/ui_kit/LanguageHelper.h"

using namespace DuiLib;

namespace Vessa {

namespace {
constexpr DWORD kPopupStyle =
    0x96C80000;  // WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU
constexpr int kInitialWidth = 300;
constexpr int kInitialHeight = 400;
constexpr UINT kNcCalcSize = 131;
constexpr UINT kMouseLeave = 675;
}  // namespace

SelectDialog::SelectDialog() = default;
SelectDialog::~SelectDialog() = default;

LPCTSTR SelectDialog::GetWindowClassName() const { return L"SelectDialog"; }
LPCTSTR SelectDialog::GetSuperClassName() const { return CWindowWnd::GetSuperClassName(); }
UINT SelectDialog::GetClassStyle() const { return CS_DBLCLKS; }

void SelectDialog::popup(HWND parent, int x, int y) {
    skinFile_ = L"SelectDialog.xml";
    parent_ = parent;
    own_ = Create(parent, L"SelectDialog", kPopupStyle, WS_EX_TOOLWINDOW);
    if (own_ == nullptr) return;
    ShowWindow(true, false);
    SetWindowPos(own_, nullptr, 0, 0, kInitialWidth, kInitialHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // x and y are in the parent's client area, while a popup is placed in screen coordinates.
    POINT at{x, y};
    ClientToScreen(parent, &at);
    SetWindowPos(own_, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool SelectDialog::popupHidden(HWND parent) {
    // The window is fully built and shown for a moment, then hidden, so its handle exists for a
    // later show.
    popup(parent, 0, 0);
    if (GetHWND() == nullptr) return false;
    ::ShowWindow(GetHWND(), SW_HIDE);
    return true;
}

LRESULT SelectDialog::onCreate() {
    const LONG style = GetWindowLongW(GetHWND(), GWL_STYLE);
    // 0x96C80000 without the caption bits 0x00C00000 leaves 0x96080000.
    SetWindowLongW(
        GetHWND(), GWL_STYLE,
        static_cast<LONG>((static_cast<DWORD>(style) & ~WS_CAPTION) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
    paintManager_.Init(GetHWND());
    // The band's skin folder is its own (absolute): the process-wide resource path, which every
    // other window's skins are found below, stays as it is.
    paintManager_.SetSkinFolder((getInstallPath() + processLanguage().getSkinFolder()).c_str());
    CControlUI* root = builder_.Create(skinFile_.GetData(), nullptr, nullptr, &paintManager_);
    if (root != nullptr) paintManager_.AttachDialog(root);
    paintManager_.SetShowShadow(true);
    return 0;
}

LRESULT SelectDialog::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
        case WM_CREATE:
            return onCreate();
        // The band never takes the focus, a frame or the mouse's leaving from the list below.
        case WM_KILLFOCUS:
        case kNcCalcSize:
        case WM_NCPAINT:
        case kMouseLeave:
            return 0;
        case WM_NCHITTEST:
            return HTCLIENT;
        case WM_NCACTIVATE:
            // Answering here keeps the default handler from painting a frame: TRUE lets a
            // deactivation go on, FALSE is given for an activation.
            if (!IsIconic(GetHWND())) return wParam == 0 ? TRUE : FALSE;
            break;
        case WM_DESTROY:
            own_ = nullptr;
            parent_ = nullptr;
            break;
        default:
            break;
    }
    LRESULT result = 0;
    if (paintManager_.MessageHandler(uMsg, wParam, lParam, result)) return result;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

// The object must come from new, and pointers to it are invalid once the window is gone.
void SelectDialog::OnFinalMessage(HWND) { delete this; }

}  // namespace Vessa
