#pragma once
// CScrollBarUI: the flat scroll bar a scrolling container shows along its right (or bottom) edge
// while its content is larger than its view: a track with a thumb of the view's share. A press
// on the track before or after the thumb pages its owner up or down; dragging the thumb scrolls
// in proportion. Without an owner it only keeps its range and position. No notification is sent.
#include "platform/Export.h"
#include "platform/dui/Control.h"

namespace DuiLib {

class CContainerUI;

class ZPLAT_API CScrollBarUI : public CControlUI {
public:
    static const int kDefaultThickness = 8;

    CScrollBarUI();
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;

    CContainerUI* GetOwner() const;
    void SetOwner(CContainerUI* pOwner);
    bool IsHorizontal() const;
    void SetHorizontal(bool bHorizontal = true);
    int GetScrollRange() const;
    void SetScrollRange(int nRange);
    int GetScrollPos() const;
    void SetScrollPos(int nPos);
    int GetLineSize() const;
    void SetLineSize(int nSize);
    // The thumb's rectangle as last laid out (empty without a range).
    RECT GetThumbRect() const;

    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;

private:
    void scrollOwnerTo(int pos);
    int trackLength() const;
    int thumbLength() const;

    CContainerUI* m_pOwner = nullptr;
    bool m_bHorizontal = false;
    int m_nRange = 0;
    int m_nPos = 0;
    int m_nLineSize = 8;
    bool m_bDragging = false;
    int m_nDragStartMouse = 0;
    int m_nDragStartPos = 0;
    DWORD m_dwTrackColor = 0xFFF0F0F0;
    DWORD m_dwThumbColor = 0xFFC8C8C8;
};

}  // namespace DuiLib
