#pragma once
// CLabelUI: a control that shows its text: alignment ("align" left, center, right; "valign" top,
// vcenter, bottom), "endellipsis", "multiline", "textpadding", text colours, the font, and with
// "showhtml" the markup of HtmlText.h, whose links send "link" (wParam the link's index) when the
// mouse button goes up on them.
#include "platform/Export.h"
#include "platform/dui/Control.h"

namespace DuiLib {

class ZPLAT_API CLabelUI : public CControlUI {
public:
    CLabelUI();
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;

    void SetTextStyle(UINT uStyle);
    UINT GetTextStyle() const;
    void SetTextColor(DWORD dwTextColor);
    DWORD GetTextColor() const;
    void SetDisabledTextColor(DWORD dwTextColor);
    DWORD GetDisabledTextColor() const;
    RECT GetTextPadding() const;
    void SetTextPadding(RECT rc);
    bool IsShowHtml();
    void SetShowHtml(bool bShowHtml = true);
    // The links of the markup as last drawn: their number, rectangles and what they stand for.
    int GetLinkCount() const;
    RECT GetLinkRect(int index) const;
    CDuiString GetLinkContent(int index) const;

    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintText(HDC hDC) override;

    static const int kMaxLinks = 8;

protected:
    int& HoveredLink() { return m_nHoverLink; }
    // Draws the text in rc with the colour given, as the label's style says.
    void DrawLabelText(HDC hDC, RECT rc, DWORD color);
    // The link under the point, or -1.
    int LinkAt(POINT pt) const;

private:
    UINT m_uTextStyle = DT_VCENTER | DT_SINGLELINE;
    DWORD m_dwTextColor = 0;
    DWORD m_dwDisabledTextColor = 0;
    RECT m_rcTextPadding{};
    bool m_bShowHtml = false;
    int m_nLinks = 0;
    RECT m_rcLinks[kMaxLinks]{};
    CDuiString m_sLinks[kMaxLinks];
    int m_nHoverLink = -1;
};

}  // namespace DuiLib
