/*
 * Decides between HTCAPTION and HTCLIENT in two steps: the point must lie in the caption
 * rectangle, then every control from the one hit up to the root must be of a passive class.
 */
#include "zivra/controls/CaptionHitTest.h"

#include <algorithm>
#include <cwctype>
#include <iterator>
#include <string>

namespace Vessa {

using namespace DuiLib;

LRESULT passiveCaptionHitTest(HWND window, CPaintManagerUI& manager, LPARAM lParam) {
    // The SHORT casts keep the sign, as screen coordinates are negative on a monitor left of or
    // above the primary one.
    POINT pt{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
    ScreenToClient(window, &pt);
    RECT client{};
    GetClientRect(window, &client);
    const RECT caption = manager.GetCaptionRect();
    // A caption bottom of -1 stretches the caption over the whole client height. Left and right
    // are insets from the client edges.
    const LONG captionBottom = caption.bottom == -1 ? client.bottom : caption.bottom;
    if (pt.x < client.left + caption.left || pt.x >= client.right - caption.right || pt.y < caption.top ||
        pt.y >= captionBottom)
        return HTCLIENT;
    CControlUI* control = manager.FindControl(pt);
    if (control == nullptr) return HTCLIENT;
    static const wchar_t* const passive[] = {
        L"controlui",        L"textui",      L"labelui",       L"containerui",   L"horizontallayoutui",
        L"verticallayoutui", L"tablayoutui", L"childlayoutui", L"dialoglayoutui"};
    for (CControlUI* at = control; at != nullptr; at = at->GetParent()) {
        std::wstring cls = at->GetClass();
        std::transform(cls.begin(), cls.end(), cls.begin(), [](wchar_t c) { return std::towlower(c); });
        if (std::none_of(std::begin(passive), std::end(passive),
                         [&cls](const wchar_t* c) { return cls == c; }))
            return HTCLIENT;
    }
    return HTCAPTION;
}

}  // namespace Vessa
