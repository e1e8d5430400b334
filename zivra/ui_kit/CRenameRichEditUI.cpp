/*
 * Switches one edit between two displays, the cut name and the full name, which DoPaint chooses by
 * whether the mouse is enabled, with the control's tooltip as the source of the name. Gaining the
 * focus dresses the edit and selects the stem; losing it undoes that and passes the text to the
 * parent's tooltip. TxSendMessage catches characters, Return and paste, and its helpers judge them
 * before the base class may act. Owners hear of the outcome through notifications.
 */
#include "zivra/ui_kit/CRenameRichEditUI.h"

#include "platform/clock/Clock.h"
#include "platform/dui/PaintManager.h"
#include "platform/dui/Shell.h"
#include "platform/messages/Messages.h"

using namespace DuiLib;

namespace Vessa {

namespace {

constexpr DWORD kEditBorderColor = 0xFF077BFF;
constexpr DWORD kEditBackground = 0xFFFFFFFF;
// The font the display is measured in when the control names font 0.
constexpr int kDisplayFont = 12;

// The high bit marks a key that is down, which makes the returned short negative.
bool ctrlHeld() { return GetKeyState(VK_CONTROL) < 0; }

// Characters that stand for keys (Backspace, Tab, Return, Escape, Ctrl+letter) rather than text.
bool isKeyCharacter(wchar_t c) { return c < 32 || c == 127; }

}  // namespace

CRenameRichEditUI::CRenameRichEditUI() = default;
CRenameRichEditUI::~CRenameRichEditUI() = default;

// Only the low 16 bits of each coordinate travel: left 10 and right 200 give wParam 200 << 16 |
// 10, which is 13107210.
void CRenameRichEditUI::packRect(const RECT& rc, WPARAM* wParam, LPARAM* lParam) {
    *wParam = static_cast<WPARAM>((static_cast<DWORD>(static_cast<WORD>(rc.right)) << 16) |
                                  static_cast<WORD>(rc.left));
    *lParam = static_cast<LPARAM>((static_cast<DWORD>(static_cast<WORD>(rc.bottom)) << 16) |
                                  static_cast<WORD>(rc.top));
}

RECT CRenameRichEditUI::unpackRect(WPARAM wParam, LPARAM lParam) {
    // Going through short restores the sign: a left of -5 travels as 65531 and comes back as -5.
    // Coordinates outside -32768 to 32767 do not survive the trip.
    return RECT{static_cast<short>(LOWORD(wParam)), static_cast<short>(LOWORD(lParam)),
                static_cast<short>(HIWORD(wParam)), static_cast<short>(HIWORD(lParam))};
}

// "a.tar.gz" gives 5, "README" gives 6, and ".profile" gives 0, so nothing of it is selected.
long CRenameRichEditUI::stemLength(const std::wstring& name) {
    const size_t dot = name.rfind(L'.');
    return static_cast<long>(dot == std::wstring::npos ? name.size() : dot);
}

void CRenameRichEditUI::notifyWithRect(LPCTSTR type) {
    WPARAM w = 0;
    LPARAM l = 0;
    packRect(GetPos(), &w, &l);
    Notify(type, w, l);
}

bool CRenameRichEditUI::isRefused(wchar_t c) const {
    return c != L' ' && limitChars_.find(c) != std::wstring::npos;
}

void CRenameRichEditUI::hideToolTips() {
    if (GetParent()) GetParent()->SetToolTip(L"");
    CPaintManagerUI* manager = GetManager();
    if (manager == nullptr || manager->GetTooltipWindow() == nullptr) return;
    // The tooltip window finds a tool by hwnd and uId together, so both must equal the values the
    // tip was registered with.
    TOOLINFOW info{};
    info.cbSize = sizeof info;
    info.hwnd = manager->GetPaintWindow();
    info.uId = reinterpret_cast<UINT_PTR>(manager->GetPaintWindow());
    SendMessageW(manager->GetTooltipWindow(), TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&info));
}

// ---- events ----

void CRenameRichEditUI::DoEvent(TEventUI& event) {
    // Until a rename starts, the row under the edit gets the clicks.
    if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
        if (GetParent())
            GetParent()->DoEvent(event);
        else
            CRichEditUI::DoEvent(event);
        return;
    }
    if (event.Type == UIEVENT_SETFOCUS) {
        // The text may still be the cut name here; the first paint of the edit then puts the full
        // name in and selects its stem again.
        SetSel(0, stemLength(GetText().str()));
        SetFocusBorderColor(kEditBorderColor);
        SetBkColor(kEditBackground);
        SetBorderSize(1);
    } else if (event.Type == UIEVENT_KILLFOCUS) {
        SetBorderSize(0);
        SetBkColor(0);
        // From here on clicks go to the parent again, and the next paint shows the cut name.
        SetMouseEnabled(false);
        SetSel(-1, 0);
        Notify(L"richeditrestornormal");
        // The text must be read before a paint replaces it. This edit's own tooltip is not changed
        // here, and DoPaint goes on showing that one until it is set anew.
        if (GetParent()) GetParent()->SetToolTip(GetText());
    }
    CRichEditUI::DoEvent(event);
}

void CRenameRichEditUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (pstrName != nullptr && std::wstring(pstrName) == L"limitchars") {
        // Consumed here without reaching the base class. A null value empties the set, after which
        // no character is refused.
        limitChars_ = pstrValue ? pstrValue : L"";
        return;
    }
    CRichEditUI::SetAttribute(pstrName, pstrValue);
}

void CRenameRichEditUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    const std::wstring fullName = GetToolTip().str();
    if (IsMouseEnabled()) {
        // The first paint of an edit brings the full name back, its stem selected.
        if (!editDisplay_ && GetText().str() != fullName) {
            SetText(fullName.c_str());
            SetSel(0, stemLength(fullName));
        }
        // Set even when the text already matched, so that later paints of the same edit leave what
        // the user has typed alone.
        editDisplay_ = true;
    } else {
        const int font = GetFont() == 0 ? kDisplayFont : GetFont();
        const CDuiString shown = GetEndellipsisText(fullName.c_str(), GetWidth(), font);
        // Compared first, so that an unchanged name is not set again at each paint.
        if (shown != GetText()) SetText(shown);
        editDisplay_ = false;
    }
    CRichEditUI::DoPaint(hDC, rcPaint);
}

// ---- the text host ----

HRESULT CRenameRichEditUI::TxSendMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* plresult) {
    if (HasTextHost()) {
        if (msg == WM_CHAR) return typed(static_cast<wchar_t>(wparam), lparam, plresult);
        if (msg == WM_KEYDOWN && wparam == VK_RETURN) return returnKey(wparam, lparam, plresult);
        if (msg == WM_PASTE) return pasted(plresult);
    }
    return CRichEditUI::TxSendMessage(msg, wparam, lparam, plresult);
}

HRESULT CRenameRichEditUI::typed(wchar_t c, LPARAM lparam, LRESULT* plresult) {
    if (plresult) *plresult = 0;
    hideToolTips();
    // Keys are never refused as text: Backspace and Tab must work at the limit too.
    if (!isKeyCharacter(c)) {
        // A limit of 0 turns this check off. It comes before the refused set, so at the limit a
        // refused character is reported as one too many.
        if (GetLimitText() > 0 && GetTextLength() >= GetLimitText()) {
            notifyWithRect(L"richeditcharacterexcced");
            return S_FALSE;
        }
        if (isRefused(c)) {
            notifyWithRect(L"richeditinvalidcharacter");
            return S_FALSE;
        }
    }
    // Key characters get here too, so a Backspace after a refusal also reports the edit as normal
    // again.
    Notify(L"richeditrestornormal");
    if (c == L'\t') {
        if (tabTarget_) {
            TEventUI event{};
            event.Type = kRenameTabEvent;
            event.pSender = this;
            event.dwTimestamp = GetTickCount();
            event.chKey = L'\t';
            event.wParam = L'\t';
            event.lParam = lparam;
            if (GetManager()) event.ptMouse = GetManager()->GetMousePos();
            tabTarget_->DoEvent(event);
        }
        // Tab ends here even without a target and never reaches the text.
        return S_OK;
    }
    return CRichEditUI::TxSendMessage(WM_CHAR, c, lparam, plresult);
}

HRESULT CRenameRichEditUI::returnKey(WPARAM wparam, LPARAM lparam, LRESULT* plresult) {
    if (plresult) *plresult = 0;
    const bool ctrl = ctrlHeld();
    // The two styles work crosswise: where Return is wanted as text, Ctrl+Return notifies the
    // owner; where Ctrl+Return is wanted as text, plain Return goes to the row's owner. Other
    // combinations go to the base class as ordinary keys.
    if (IsWantReturn() && ctrl) {
        Notify(DUI_MSGTYPE_RETURN);
        return S_OK;
    }
    if (IsWantCtrlReturn() && !ctrl) {
        if (GetManager() == nullptr) return S_OK;
        // The key goes to the nearest named ancestor above the edit's own parent (the row's
        // owner), which acts on Return for the row.
        CControlUI* target = GetParent() ? GetParent()->GetParent() : nullptr;
        while (target && target->GetName().IsEmpty()) target = target->GetParent();
        // The search began at the grandparent, so a name on the direct parent does not count.
        if (target == nullptr) return S_FALSE;
        TEventUI event{};
        event.Type = UIEVENT_KEYDOWN;
        event.pSender = target;
        event.dwTimestamp = GetTickCount();
        event.chKey = VK_RETURN;
        event.wKeyState = static_cast<WORD>(GetKeyState(VK_RETURN));
        event.ptMouse = POINT{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
        event.wParam = wparam;
        event.lParam = lparam;
        target->DoEvent(event);
        return S_OK;
    }
    return CRichEditUI::TxSendMessage(WM_KEYDOWN, wparam, lparam, plresult);
}

HRESULT CRenameRichEditUI::pasted(LRESULT* plresult) {
    if (plresult) *plresult = 0;
    // Nothing is notified in this case, and the tooltips stay as they are.
    if (IsReadOnly() || !IsEnabled()) return S_OK;
    const std::wstring clip = PasteText();
    if (clip.empty()) return S_OK;
    hideToolTips();
    std::wstring text;
    // Filtering comes before cutting, so refused characters use up none of the room left.
    for (wchar_t c : clip)
        if (!isRefused(c)) text += c;
    bool refused = false;
    if (text.size() != clip.size()) {
        notifyWithRect(L"richeditinvalidcharacter");
        refused = true;
    }
    if (GetLimitText() > 0) {
        long start = 0, end = 0;
        GetSel(start, end);
        // The selection will be replaced, so its length counts as free: with a limit of 10 and 8
        // characters, 3 of them selected, room is 10 - (8 - 3) = 5, and a paste of 7 is cut to 5.
        const long room = GetLimitText() - (GetTextLength() - (end > start ? end - start : start - end));
        if (room < static_cast<long>(text.size())) {
            text.resize(room > 0 ? static_cast<size_t>(room) : 0);
            notifyWithRect(L"richeditcharacterexcced");
            refused = true;
        }
    }
    if (!refused) Notify(L"richeditrestornormal");
    // Inserting an empty string would delete the user's selection, so a paste with nothing left
    // changes nothing.
    if (!text.empty()) UserReplaceSel(text);
    return S_OK;
}

}  // namespace Vessa
