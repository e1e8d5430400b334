/*
 * Input events turn state bits in m_uButtonState on and off, and the paint methods read them to
 * choose an image and a text colour. DoEvent keeps the pushed, captured and hot bits, while
 * PaintText refreshes the focused and disabled ones from the control itself. Mouse and keyboard
 * both end in Activate, which sends the click. Names, attributes and events not handled here go on
 * to CLabelUI.
 */
#include "platform/dui/Button.h"

#include <cwchar>

#include "platform/dui/AttributeValues.h"
#include "platform/dui/PaintManager.h"

namespace DuiLib {

namespace {
// The right and bottom edges are outside: with left 10 and right 20, x = 10 is in and x = 20 is
// out. An empty rectangle contains no point.
bool inside(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}
constexpr WPARAM kKeySpace = 0x20;
constexpr WPARAM kKeyReturn = 0x0D;
}  // namespace

CButtonUI::CButtonUI() {
    SetTextStyle(DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    SetKeyboardEnabled(true);
}

LPCTSTR CButtonUI::GetClass() const { return _T("ButtonUI"); }

// The pointer comes back untyped, so a caller asking for "Button" must cast it to CButtonUI* and
// nothing else.
LPVOID CButtonUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && std::wcscmp(pstrName, _T("Button")) == 0) return static_cast<CButtonUI*>(this);
    return CLabelUI::GetInterface(pstrName);
}

UINT CButtonUI::GetControlFlags() const { return IsKeyboardEnabled() ? 1u : 0u; }

// The base class can refuse the activation, and then no click is sent.
bool CButtonUI::Activate() {
    if (!CControlUI::Activate()) return false;
    Notify(DUI_MSGTYPE_CLICK);
    return true;
}

// Clearing the state also ends a press in progress, so letting the mouse go later sends no click
// even if the button is enabled again by then.
void CButtonUI::SetEnabled(bool bEnable) {
    CControlUI::SetEnabled(bEnable);
    if (!bEnable) m_uButtonState = 0;
}

void CButtonUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
        case UIEVENT_KEYDOWN:
            if (IsKeyboardEnabled() && (event.chKey == kKeySpace || event.chKey == kKeyReturn)) {
                Activate();
                return;
            }
            break;
        case UIEVENT_BUTTONDOWN:
        // Windows sends a double click in place of the second press, so it has to count as a press
        // or every other fast click would be lost.
        case UIEVENT_DBLCLICK:
            if (inside(ItemRect(), event.ptMouse) && IsEnabled()) {
                m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
                Invalidate();
            }
            return;
        case UIEVENT_MOUSEMOVE:
            // Captured lasts for the whole press while pushed follows the pointer, so dragging out
            // and back in shows the button pushed again.
            if (m_uButtonState & UISTATE_CAPTURED) {
                if (inside(ItemRect(), event.ptMouse))
                    m_uButtonState |= UISTATE_PUSHED;
                else
                    m_uButtonState &= ~UISTATE_PUSHED;
                Invalidate();
            }
            return;
        case UIEVENT_BUTTONUP:
            if (m_uButtonState & UISTATE_CAPTURED) {
                // The position is tested and the bits are cleared before Activate, so a click
                // handler finds the button already released. A release outside clears the same
                // bits but sends nothing.
                const bool activate = inside(ItemRect(), event.ptMouse);
                m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
                Invalidate();
                if (activate) Activate();
            }
            return;
        case UIEVENT_MOUSEENTER:
            if (IsEnabled()) {
                m_uButtonState |= UISTATE_HOT;
                Invalidate();
            }
            break;
        case UIEVENT_MOUSELEAVE:
            if (m_uButtonState & UISTATE_HOT) {
                m_uButtonState &= ~UISTATE_HOT;
                Invalidate();
            }
            break;
        default:
            break;
    }
    CLabelUI::DoEvent(event);
}

LPCTSTR CButtonUI::GetNormalImage() { return m_sNormalImage; }
void CButtonUI::SetNormalImage(LPCTSTR pStrImage) {
    m_sNormalImage = pStrImage;
    Invalidate();
}
LPCTSTR CButtonUI::GetHotImage() { return m_sHotImage; }
void CButtonUI::SetHotImage(LPCTSTR pStrImage) {
    m_sHotImage = pStrImage;
    Invalidate();
}
LPCTSTR CButtonUI::GetPushedImage() { return m_sPushedImage; }
void CButtonUI::SetPushedImage(LPCTSTR pStrImage) {
    m_sPushedImage = pStrImage;
    Invalidate();
}
LPCTSTR CButtonUI::GetFocusedImage() { return m_sFocusedImage; }
void CButtonUI::SetFocusedImage(LPCTSTR pStrImage) {
    m_sFocusedImage = pStrImage;
    Invalidate();
}
LPCTSTR CButtonUI::GetDisabledImage() { return m_sDisabledImage; }
void CButtonUI::SetDisabledImage(LPCTSTR pStrImage) {
    m_sDisabledImage = pStrImage;
    Invalidate();
}
void CButtonUI::SetHotTextColor(DWORD dwColor) { m_dwHotTextColor = dwColor; }
DWORD CButtonUI::GetHotTextColor() const { return m_dwHotTextColor; }
void CButtonUI::SetPushedTextColor(DWORD dwColor) { m_dwPushedTextColor = dwColor; }
DWORD CButtonUI::GetPushedTextColor() const { return m_dwPushedTextColor; }
void CButtonUI::SetFocusedTextColor(DWORD dwColor) { m_dwFocusedTextColor = dwColor; }
DWORD CButtonUI::GetFocusedTextColor() const { return m_dwFocusedTextColor; }

void CButtonUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    // Building a std::wstring from a null pointer is undefined, so this check must come first.
    if (pstrName == nullptr || pstrValue == nullptr) return;
    const std::wstring name = pstrName;
    DWORD color;
    if (name == L"normalimage") {
        SetNormalImage(pstrValue);
    } else if (name == L"hotimage") {
        SetHotImage(pstrValue);
    } else if (name == L"pushedimage") {
        SetPushedImage(pstrValue);
    } else if (name == L"focusedimage") {
        SetFocusedImage(pstrValue);
    } else if (name == L"disabledimage") {
        SetDisabledImage(pstrValue);
    } else if (name == L"hottextcolor") {
        // A value that does not parse leaves the earlier colour in place.
        if (dui::parseColor(pstrValue, &color)) SetHotTextColor(color);
    } else if (name == L"pushedtextcolor") {
        if (dui::parseColor(pstrValue, &color)) SetPushedTextColor(color);
    } else if (name == L"focusedtextcolor") {
        if (dui::parseColor(pstrValue, &color)) SetFocusedTextColor(color);
    } else {
        CLabelUI::SetAttribute(pstrName, pstrValue);
    }
}

void CButtonUI::PaintText(HDC hDC) {
    if (IsFocused())
        m_uButtonState |= UISTATE_FOCUSED;
    else
        m_uButtonState &= ~UISTATE_FOCUSED;
    if (!IsEnabled())
        m_uButtonState |= UISTATE_DISABLED;
    else
        m_uButtonState &= ~UISTATE_DISABLED;

    // Pushed goes before hot and hot before focused, and a colour of 0 counts as not set. A button
    // both pushed and hot, with pushed colour 0 and hot colour 0xFFFF0000, is drawn in 0xFFFF0000.
    DWORD color = 0;
    if ((m_uButtonState & UISTATE_PUSHED) && m_dwPushedTextColor)
        color = m_dwPushedTextColor;
    else if ((m_uButtonState & UISTATE_HOT) && m_dwHotTextColor)
        color = m_dwHotTextColor;
    else if ((m_uButtonState & UISTATE_FOCUSED) && m_dwFocusedTextColor)
        color = m_dwFocusedTextColor;
    // Without a state colour, or when disabled, the label picks the colour.
    if (color == 0 || !IsEnabled()) {
        CLabelUI::PaintText(hDC);
        return;
    }
    const RECT& item = ItemRect();
    const RECT pad = GetTextPadding();
    DrawLabelText(
        hDC, RECT{item.left + pad.left, item.top + pad.top, item.right - pad.right, item.bottom - pad.bottom},
        GetAdjustColor(color));
}

// An image that is empty or fails to draw gives way to the next choice, ending with the normal
// image. Focus is asked of the control because the focused bit is only as fresh as the last
// PaintText.
void CButtonUI::PaintStatusImage(HDC hDC) {
    const UINT state = m_uButtonState;
    if (!IsEnabled() && !m_sDisabledImage.IsEmpty() && DrawImage(hDC, m_sDisabledImage)) return;
    if (IsEnabled()) {
        if ((state & UISTATE_PUSHED) && !m_sPushedImage.IsEmpty() && DrawImage(hDC, m_sPushedImage)) return;
        if ((state & UISTATE_HOT) && !m_sHotImage.IsEmpty() && DrawImage(hDC, m_sHotImage)) return;
        if (IsFocused() && !m_sFocusedImage.IsEmpty() && DrawImage(hDC, m_sFocusedImage)) return;
    }
    if (!m_sNormalImage.IsEmpty()) DrawImage(hDC, m_sNormalImage);
}

}  // namespace DuiLib
