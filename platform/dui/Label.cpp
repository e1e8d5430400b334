/*
 * Holds a label's text style, colours and padding, and draws its text either plain or as showhtml
 * markup. Painting also feeds the mouse handling: drawing markup fills the link rectangles and
 * contents, and DoEvent tests the mouse against them to track the hovered link and to send the
 * link notification. Links therefore answer to the text as last painted, and a label that has not
 * been painted has none.
 */
#include "platform/dui/Label.h"

#include <cwchar>

#include "platform/dui/AttributeValues.h"
#include "platform/dui/PaintManager.h"
#include "platform/dui/RenderEngine.h"

namespace DuiLib {

namespace {
constexpr DWORD kDefaultTextColor = 0xFF000000;
constexpr DWORD kDefaultDisabledTextColor = 0xFFA7A6AA;

// Left and top belong to the rectangle, right and bottom do not, so two rectangles that touch
// never both contain a point.
bool inside(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}
}  // namespace

CLabelUI::CLabelUI() = default;

LPCTSTR CLabelUI::GetClass() const { return _T("LabelUI"); }

LPVOID CLabelUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && std::wcscmp(pstrName, _T("Label")) == 0) return static_cast<CLabelUI*>(this);
    return CControlUI::GetInterface(pstrName);
}

void CLabelUI::SetTextStyle(UINT uStyle) {
    m_uTextStyle = uStyle;
    Invalidate();
}
UINT CLabelUI::GetTextStyle() const { return m_uTextStyle; }
void CLabelUI::SetTextColor(DWORD dwTextColor) {
    m_dwTextColor = dwTextColor;
    Invalidate();
}
DWORD CLabelUI::GetTextColor() const { return m_dwTextColor; }
void CLabelUI::SetDisabledTextColor(DWORD dwTextColor) {
    m_dwDisabledTextColor = dwTextColor;
    Invalidate();
}
DWORD CLabelUI::GetDisabledTextColor() const { return m_dwDisabledTextColor; }
RECT CLabelUI::GetTextPadding() const { return m_rcTextPadding; }
void CLabelUI::SetTextPadding(RECT rc) {
    m_rcTextPadding = rc;
    Invalidate();
}
bool CLabelUI::IsShowHtml() { return m_bShowHtml; }
void CLabelUI::SetShowHtml(bool bShowHtml) {
    m_bShowHtml = bShowHtml;
    Invalidate();
}

int CLabelUI::GetLinkCount() const { return m_nLinks; }
RECT CLabelUI::GetLinkRect(int index) const {
    return index >= 0 && index < m_nLinks ? m_rcLinks[index] : RECT{};
}
CDuiString CLabelUI::GetLinkContent(int index) const {
    return index >= 0 && index < m_nLinks ? m_sLinks[index] : CDuiString();
}

// The first rectangle that contains the point wins, and its index is what the link notification
// carries.
int CLabelUI::LinkAt(POINT pt) const {
    for (int i = 0; i < m_nLinks; ++i)
        if (inside(m_rcLinks[i], pt)) return i;
    return -1;
}

void CLabelUI::DoEvent(TEventUI& event) {
    if (m_bShowHtml && m_nLinks > 0) {
        if (event.Type == UIEVENT_MOUSEMOVE) {
            const int link = LinkAt(event.ptMouse);
            // Repaints only when the mouse crosses onto or off a link, not on each move.
            if (link != m_nHoverLink) {
                m_nHoverLink = link;
                Invalidate();
            }
            // While the label shows links, mouse moves end here and do not reach CControlUI;
            // leaving the label does go on to it.
            return;
        }
        if (event.Type == UIEVENT_MOUSELEAVE && m_nHoverLink >= 0) {
            m_nHoverLink = -1;
            Invalidate();
        }
        if (event.Type == UIEVENT_BUTTONUP && IsEnabled()) {
            const int link = LinkAt(event.ptMouse);
            if (link >= 0) {
                Notify(DUI_MSGTYPE_LINK, static_cast<WPARAM>(link));
                // A release on a link is used up. One beside the links, or on a disabled label, is
                // passed to CControlUI.
                return;
            }
        }
    }
    CControlUI::DoEvent(event);
}

void CLabelUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (pstrName == nullptr || pstrValue == nullptr) return;
    const std::wstring name = pstrName;
    const std::wstring value = pstrValue;
    DWORD color;
    RECT rc;
    if (name == L"align") {
        if (value.find(L"left") != std::wstring::npos) {
            // DT_LEFT is 0, so it is the clearing of the other two flags that aligns the text
            // left.
            m_uTextStyle &= ~(DT_CENTER | DT_RIGHT);
            m_uTextStyle |= DT_LEFT;
        }
        if (value.find(L"center") != std::wstring::npos) {
            m_uTextStyle &= ~(DT_LEFT | DT_RIGHT);
            m_uTextStyle |= DT_CENTER;
        }
        if (value.find(L"right") != std::wstring::npos) {
            m_uTextStyle &= ~(DT_LEFT | DT_CENTER);
            m_uTextStyle |= DT_RIGHT;
        }
        Invalidate();
    } else if (name == L"valign") {
        if (value.find(L"top") != std::wstring::npos) m_uTextStyle &= ~(DT_BOTTOM | DT_VCENTER);
        if (value.find(L"vcenter") != std::wstring::npos) {
            m_uTextStyle &= ~DT_BOTTOM;
            m_uTextStyle |= DT_VCENTER;
        }
        if (value.find(L"bottom") != std::wstring::npos) {
            m_uTextStyle &= ~DT_VCENTER;
            m_uTextStyle |= DT_BOTTOM;
        }
        Invalidate();
    } else if (name == L"endellipsis") {
        if (dui::parseBool(pstrValue))
            m_uTextStyle |= DT_END_ELLIPSIS;
        else
            m_uTextStyle &= ~DT_END_ELLIPSIS;
    } else if (name == L"multiline") {
        if (dui::parseBool(pstrValue)) {
            // Both flags change together, because single-line layout ignores DT_WORDBREAK.
            m_uTextStyle &= ~DT_SINGLELINE;
            m_uTextStyle |= DT_WORDBREAK;
        } else {
            m_uTextStyle |= DT_SINGLELINE;
            m_uTextStyle &= ~DT_WORDBREAK;
        }
    } else if (name == L"textcolor") {
        if (dui::parseColor(pstrValue, &color)) SetTextColor(color);
    } else if (name == L"disabledtextcolor") {
        if (dui::parseColor(pstrValue, &color)) SetDisabledTextColor(color);
    } else if (name == L"textpadding") {
        if (dui::parseRect(pstrValue, &rc)) SetTextPadding(rc);
    } else if (name == L"showhtml") {
        SetShowHtml(dui::parseBool(pstrValue));
    } else {
        CControlUI::SetAttribute(pstrName, pstrValue);
    }
}

void CLabelUI::DrawLabelText(HDC hDC, RECT rc, DWORD color) {
    const CDuiString text = GetText();
    if (text.IsEmpty()) {
        // An empty text drops the links of the previous drawing, so the mouse cannot hit them any
        // more.
        m_nLinks = 0;
        return;
    }
    if (m_bShowHtml) {
        // Set to the capacity of both arrays before the call; afterwards the same field is read as
        // the number of links.
        m_nLinks = kMaxLinks;
        CRenderEngine::DrawHtmlText(hDC, GetManager(), rc, text, color, m_rcLinks, m_sLinks, m_nLinks,
                                    m_uTextStyle);
    } else {
        m_nLinks = 0;
        CRenderEngine::DrawText(hDC, GetManager(), rc, text, color, GetFont(), m_uTextStyle);
    }
}

void CLabelUI::PaintText(HDC hDC) {
    const RECT& item = ItemRect();
    RECT rc{item.left + m_rcTextPadding.left, item.top + m_rcTextPadding.top,
            item.right - m_rcTextPadding.right, item.bottom - m_rcTextPadding.bottom};
    // Colour 0 means "not set" and selects the default for the enabled or disabled state.
    DWORD color = IsEnabled() ? (m_dwTextColor ? m_dwTextColor : kDefaultTextColor)
                              : (m_dwDisabledTextColor ? m_dwDisabledTextColor : kDefaultDisabledTextColor);
    DrawLabelText(hDC, rc, GetAdjustColor(color));
}

}  // namespace DuiLib
