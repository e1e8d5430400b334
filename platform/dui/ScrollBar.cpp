/*
 * Keeps a scroll range and position, derives the thumb from them and turns mouse input into
 * scrolling of an owning container. Presses beside the thumb page the owner, and a drag goes
 * through scrollOwnerTo, which sets the owner's offset or, without an owner, the bar's own
 * position. Painting and hit testing both take the thumb from GetThumbRect, so what is drawn is
 * what can be grabbed. The position is kept between 0 and the range.
 */
#include "platform/dui/ScrollBar.h"

#include <algorithm>
#include <cwchar>
#include <string>

#include "platform/dui/AttributeValues.h"
#include "platform/dui/Container.h"
#include "platform/dui/PaintManager.h"
#include "platform/dui/RenderEngine.h"

namespace DuiLib {

CScrollBarUI::CScrollBarUI() { SetFixedWidth(kDefaultThickness); }

LPCTSTR CScrollBarUI::GetClass() const { return _T("ScrollBarUI"); }

LPVOID CScrollBarUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && std::wcscmp(pstrName, _T("ScrollBar")) == 0) return static_cast<CScrollBarUI*>(this);
    return CControlUI::GetInterface(pstrName);
}

CContainerUI* CScrollBarUI::GetOwner() const { return m_pOwner; }
void CScrollBarUI::SetOwner(CContainerUI* pOwner) { m_pOwner = pOwner; }
bool CScrollBarUI::IsHorizontal() const { return m_bHorizontal; }
void CScrollBarUI::SetHorizontal(bool bHorizontal) {
    m_bHorizontal = bHorizontal;
    // The old axis is reset to 0, or the thickness of the former direction would stay behind as a
    // fixed length.
    if (bHorizontal) {
        SetFixedWidth(0);
        SetFixedHeight(kDefaultThickness);
    } else {
        SetFixedHeight(0);
        SetFixedWidth(kDefaultThickness);
    }
}
int CScrollBarUI::GetScrollRange() const { return m_nRange; }
// A smaller range pulls the position down with it, which keeps the thumb inside the track.
void CScrollBarUI::SetScrollRange(int nRange) {
    m_nRange = std::max(0, nRange);
    m_nPos = std::min(m_nPos, m_nRange);
    Invalidate();
}
int CScrollBarUI::GetScrollPos() const { return m_nPos; }
// Clamped to the current range, so the range has to be set first: with a range of 0 any position
// becomes 0. The same goes for the "range" and "value" attributes.
void CScrollBarUI::SetScrollPos(int nPos) {
    m_nPos = std::max(0, std::min(nPos, m_nRange));
    Invalidate();
}
int CScrollBarUI::GetLineSize() const { return m_nLineSize; }
void CScrollBarUI::SetLineSize(int nSize) { m_nLineSize = std::max(1, nSize); }

int CScrollBarUI::trackLength() const {
    const RECT& rc = ItemRect();
    return m_bHorizontal ? rc.right - rc.left : rc.bottom - rc.top;
}

int CScrollBarUI::thumbLength() const {
    const int track = trackLength();
    if (m_nRange <= 0 || track <= 0) return track;
    // The thumb is the view's share of the content, at least a square.
    const long long view = track;
    // The track stands for the view and the range for the content beyond it. With a track of 200
    // and a range of 600 the thumb is 200 * 200 / 800 = 50 long. The product is formed in long
    // long so that it cannot overflow an int.
    const int length = static_cast<int>(view * track / (view + m_nRange));
    const RECT& rc = ItemRect();
    const int thickness = m_bHorizontal ? rc.bottom - rc.top : rc.right - rc.left;
    // The track is the outer bound: on a bar shorter than it is thick, the thumb fills the track
    // instead of running past it.
    return std::min(track, std::max(length, thickness));
}

RECT CScrollBarUI::GetThumbRect() const {
    const RECT& rc = ItemRect();
    if (m_nRange <= 0) return RECT{rc.left, rc.top, rc.left, rc.top};
    const int track = trackLength(), thumb = thumbLength();
    // Position 0 puts the thumb at the start and a position equal to the range puts it flush with
    // the end. With track 200, thumb 50, range 600 and position 300 the offset is 150 * 300 / 600
    // = 75. The test for an empty range above also prevents a division by zero.
    const int offset = static_cast<int>(static_cast<long long>(track - thumb) * m_nPos / m_nRange);
    if (m_bHorizontal) return RECT{rc.left + offset, rc.top, rc.left + offset + thumb, rc.bottom};
    return RECT{rc.left, rc.top + offset, rc.right, rc.top + offset + thumb};
}

// With an owner only this axis of its offset is replaced and the other is passed back as read. The
// bar's own m_nPos is not written here in that case.
void CScrollBarUI::scrollOwnerTo(int pos) {
    pos = std::max(0, std::min(pos, m_nRange));
    if (m_pOwner) {
        SIZE at = m_pOwner->GetScrollPos();
        if (m_bHorizontal)
            at.cx = pos;
        else
            at.cy = pos;
        m_pOwner->SetScrollPos(at);
    } else {
        SetScrollPos(pos);
    }
}

void CScrollBarUI::DoEvent(TEventUI& event) {
    const int along = m_bHorizontal ? event.ptMouse.x : event.ptMouse.y;
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
        // A double click counts as a press, so quick clicks on the track page each time.
        case UIEVENT_DBLCLICK: {
            if (!IsEnabled() || m_nRange <= 0) return;
            const RECT thumb = GetThumbRect();
            const int start = m_bHorizontal ? thumb.left : thumb.top;
            const int end = m_bHorizontal ? thumb.right : thumb.bottom;
            if (along < start) {
                if (m_pOwner) m_bHorizontal ? m_pOwner->PageLeft() : m_pOwner->PageUp();
            } else if (along >= end) {
                if (m_pOwner) m_bHorizontal ? m_pOwner->PageRight() : m_pOwner->PageDown();
            } else {
                m_bDragging = true;
                // The drag is measured from these two values and not from the previous move, so
                // rounding does not add up along the way.
                m_nDragStartMouse = along;
                m_nDragStartPos = m_nPos;
            }
            return;
        }
        case UIEVENT_MOUSEMOVE:
            if (m_bDragging) {
                // The thumb's free travel stands for the whole range: with 150 free and a range of
                // 600, moving the mouse by 15 scrolls by 60. A thumb that fills the track has no
                // travel, and dividing by it must be avoided.
                const int free = trackLength() - thumbLength();
                if (free > 0)
                    scrollOwnerTo(m_nDragStartPos +
                                  static_cast<int>(static_cast<long long>(along - m_nDragStartMouse) *
                                                   m_nRange / free));
            }
            return;
        case UIEVENT_BUTTONUP:
            m_bDragging = false;
            return;
        case UIEVENT_SCROLLWHEEL:
            // The wheel over the bar is given to the owner, which handles it as its own event.
            if (m_pOwner) m_pOwner->DoEvent(event);
            return;
        default:
            break;
    }
    CControlUI::DoEvent(event);
}

void CScrollBarUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (pstrName == nullptr || pstrValue == nullptr) return;
    const std::wstring name = pstrName;
    int n;
    DWORD color;
    if (name == L"hor") {
        SetHorizontal(dui::parseBool(pstrValue));
    } else if (name == L"range") {
        if (dui::parseInt(pstrValue, &n)) SetScrollRange(n);
    } else if (name == L"value") {
        if (dui::parseInt(pstrValue, &n)) SetScrollPos(n);
    } else if (name == L"linesize") {
        if (dui::parseInt(pstrValue, &n)) SetLineSize(n);
    } else if (name == L"trackcolor") {
        if (dui::parseColor(pstrValue, &color)) m_dwTrackColor = color;
    } else if (name == L"thumbcolor") {
        if (dui::parseColor(pstrValue, &color)) m_dwThumbColor = color;
    } else {
        CControlUI::SetAttribute(pstrName, pstrValue);
    }
}

void CScrollBarUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    RECT visible;
    if (!dui::intersect(rcPaint, ItemRect(), &visible)) return;
    CRenderEngine::DrawColor(hDC, ItemRect(), m_dwTrackColor);
    if (m_nRange > 0) CRenderEngine::DrawColor(hDC, GetThumbRect(), m_dwThumbColor);
}

}  // namespace DuiLib
