/*
 * Opens a bare popup whose skin folder follows the process language and lets a callback claim its
 * messages.
 */
#include "zivra/testkit/HostFrame.h"

#include "zivra/ui_kit/LanguageHelper.h"

namespace zivratest {

bool HostFrame::open(HWND owner) {
    if (Create(owner, L"host", WS_POPUP, 0, 0, 0, 0, 0) == nullptr) return false;
    ShowWindow(true);
    return true;
}

DuiLib::CDuiString HostFrame::GetSkinFolder() { return Vessa::processLanguage().getSkinFolder().c_str(); }

LRESULT HostFrame::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // Without a callback bHandled becomes FALSE, and the message is left to the base class.
    bHandled = onMessage && onMessage(*this, uMsg, wParam, lParam) ? TRUE : FALSE;
    return 0;
}

}  // namespace zivratest
