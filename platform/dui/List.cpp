/*
 * Implements the list control with its header and elements, and the combo box whose drop-down is
 * such a list in a popup window. Elements pass their presses to their owner, which decides on the
 * selection; the flag on each element and the owner's index set are kept in step through
 * ItemSelectionChanged. The list estimates all rows but positions only those in view, so painting
 * and hit testing use that short set. The combo keeps its elements hidden, copies their texts into
 * the drop list when it opens, and learns of the choice through DropChosen. Cached indexes must be
 * refreshed after every insertion, removal or move.
 */
#include "platform/dui/List.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>

#include "platform/dui/AttributeValues.h"
#include "platform/messages/Messages.h"
#include "platform/messages/Window.h"
#include "platform/dui/Canvas.h"
#include "platform/dui/PaintManager.h"
#include "platform/dui/RenderEngine.h"
#include "platform/dui/WindowImplBase.h"

namespace DuiLib {

namespace {

bool named(LPCTSTR a, LPCTSTR b) { return a && std::wcscmp(a, b) == 0; }

// Gives null for a control that is not a list element, and callers skip those. The pointer travels
// as void*, so GetInterface has to cast to IListItemUI* itself before returning; another base's
// address would be wrong after the cast here.
IListItemUI* asItem(CControlUI* c) {
    return c ? static_cast<IListItemUI*>(c->GetInterface(_T("ListItem"))) : nullptr;
}

// Sends nothing for a disabled control or one without a manager.
void send(CControlUI& c, LPCTSTR type, WPARAM w = 0, LPARAM l = 0) {
    if (c.GetManager() && c.IsEnabled()) c.GetManager()->SendNotify(&c, type, w, l);
}

// Returns true when the name belongs to the list's element style, so the caller looks no further.
// For font, padding and similar names that holds even when the value does not parse and the field
// keeps its value. Colour names are compared only after the value parsed as a colour; otherwise
// the attribute goes back to the caller.
bool applyListInfo(TListInfoUI& info, LPCTSTR name, LPCTSTR value) {
    DWORD color;
    int n;
    RECT rc;
    const std::wstring a = name;
    if (a == L"itemfont") {
        if (dui::parseInt(value, &n)) info.nFont = n;
    } else if (a == L"itemtextpadding") {
        if (dui::parseRect(value, &rc)) info.rcTextPadding = rc;
    } else if (a == L"itemshowhtml") {
        info.bShowHtml = dui::parseBool(value);
    } else if (a == L"itemalign") {
        // All alignment bits go first, so "left" and unknown words both end up as left, which is
        // 0.
        info.uTextStyle &= ~(DT_LEFT | DT_CENTER | DT_RIGHT);
        if (std::wcscmp(value, L"center") == 0) info.uTextStyle |= DT_CENTER;
        if (std::wcscmp(value, L"right") == 0) info.uTextStyle |= DT_RIGHT;
    } else if (dui::parseColor(value, &color)) {
        if (a == L"itemtextcolor")
            info.dwTextColor = color;
        else if (a == L"itembkcolor")
            info.dwBkColor = color;
        else if (a == L"itemselectedtextcolor")
            info.dwSelectedTextColor = color;
        else if (a == L"itemselectedbkcolor")
            info.dwSelectedBkColor = color;
        else if (a == L"itemhottextcolor")
            info.dwHotTextColor = color;
        else if (a == L"itemhotbkcolor")
            info.dwHotBkColor = color;
        else if (a == L"itemdisabledtextcolor")
            info.dwDisabledTextColor = color;
        else if (a == L"itemdisabledbkcolor")
            info.dwDisabledBkColor = color;
        else if (a == L"itemlinecolor")
            info.dwLineColor = color;
        else
            return false;
    } else {
        return false;
    }
    return true;
}

}  // namespace

// ---- element state ----

void CListItemState::SetOwner(CControlUI* pOwner) {
    // An owner that does not offer IListOwner is stored as null, and the element then works
    // without one.
    m_pOwner = pOwner ? static_cast<IListOwnerUI*>(pOwner->GetInterface(_T("IListOwner"))) : nullptr;
}

bool CListItemState::Expand(bool bExpand) {
    m_bExpanded = bExpand;
    return true;
}

// A disabled element can lose its selection but not gain it. The flag is stored before the owner
// is told, so a nested call for the same state returns at the equality check instead of going
// round in a circle. The owner's SelectItem is asked for only when events are wanted and this is
// not yet the current element.
bool CListItemState::SetSelectedFlag(CControlUI& self, bool bSelect, bool bTriggerEvent) {
    if (!self.IsEnabled() && bSelect) return false;
    if (m_bSelected == bSelect) return true;
    m_bSelected = bSelect;
    if (m_pOwner) m_pOwner->ItemSelectionChanged(m_iIndex, bSelect);
    if (bSelect && bTriggerEvent && m_pOwner && m_pOwner->GetCurSel() != m_iIndex)
        m_pOwner->SelectItem(m_iIndex, false, true);
    self.Invalidate();
    return true;
}

// True means the event is used up; false leaves it to the caller's own handling. A disabled
// element uses none.
bool CListItemState::HandleItemEvent(CControlUI& self, TEventUI& event) {
    if (!self.IsEnabled()) return false;
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_RBUTTONDOWN:
            send(self, DUI_MSGTYPE_ITEMCLICK);
            if (m_pOwner) {
                // A right press on a selected element keeps the set (its menu acts on all of it).
                if (event.Type == UIEVENT_BUTTONDOWN || !m_bSelected)
                    m_pOwner->ItemPressed(m_iIndex, event.wKeyState);
            }
            return true;
        case UIEVENT_DBLCLICK:
            send(self, DUI_MSGTYPE_ITEMDBCLICK);
            return true;
        case UIEVENT_MOUSEENTER:
            m_bHot = true;
            if (m_pOwner) {
                // The owner may also be a combo, which keeps no hovered index, so the cast can
                // give null.
                if (auto* list = dynamic_cast<CListUI*>(m_pOwner)) list->setCurEnter(m_iIndex);
            }
            send(self, DUI_MSGTYPE_MOUSEENTER);
            self.Invalidate();
            return true;
        case UIEVENT_MOUSELEAVE:
            m_bHot = false;
            // Resets the hovered index only while it is still this element's: if the next element
            // was entered first, its index must survive.
            if (m_pOwner) {
                if (auto* list = dynamic_cast<CListUI*>(m_pOwner))
                    if (list->GetCurEnter() == m_iIndex) list->setCurEnter(-1);
            }
            send(self, DUI_MSGTYPE_MOUSELEAVE);
            self.Invalidate();
            return true;
        case UIEVENT_KEYDOWN:
        case UIEVENT_MOUSEMOVE:
        case UIEVENT_BUTTONUP:
            // Keys and a band drawn from an element are the list's.
            if (m_pOwner) m_pOwner->DoEvent(event);
            return true;
        default:
            return false;
    }
}

// The first state that applies and has a colour wins: disabled, selected, hot. The list's ordinary
// background is used only when the element has none of its own. The separator, if a line colour is
// set, takes the element's lowest pixel row.
void CListItemState::PaintItemBk(CControlUI& self, HDC hDC) {
    DWORD color = self.GetBkColor();
    if (m_pOwner) {
        const TListInfoUI* info = m_pOwner->GetListInfo();
        if (!self.IsEnabled() && info->dwDisabledBkColor)
            color = info->dwDisabledBkColor;
        else if (m_bSelected && info->dwSelectedBkColor)
            color = info->dwSelectedBkColor;
        else if (m_bHot && info->dwHotBkColor)
            color = info->dwHotBkColor;
        else if (info->dwBkColor && color == 0)
            color = info->dwBkColor;
    }
    if (color) CRenderEngine::DrawColor(hDC, self.GetPos(), self.GetAdjustColor(color));
    if (m_pOwner && m_pOwner->GetListInfo()->dwLineColor) {
        const RECT& r = self.GetPos();
        CRenderEngine::DrawLine(hDC, RECT{r.left, r.bottom - 1, r.right, r.bottom - 1}, 1,
                                m_pOwner->GetListInfo()->dwLineColor);
    }
}

// Uses the same order of states as the background, but takes the list's colour as it is, even when
// it is 0.
DWORD CListItemState::ItemTextColor(CControlUI& self) {
    if (!m_pOwner) return 0xFF000000;
    const TListInfoUI* info = m_pOwner->GetListInfo();
    if (!self.IsEnabled()) return info->dwDisabledTextColor;
    if (m_bSelected) return info->dwSelectedTextColor;
    if (m_bHot) return info->dwHotTextColor;
    return info->dwTextColor;
}

// ---- CListElementUI ----

LPCTSTR CListElementUI::GetClass() const { return _T("ListElementUI"); }
LPVOID CListElementUI::GetInterface(LPCTSTR pstrName) {
    // The cast to IListItemUI* fixes the address that asItem later reads back from the void
    // pointer.
    if (named(pstrName, _T("ListItem"))) return static_cast<IListItemUI*>(this);
    if (named(pstrName, _T("ListElement"))) return static_cast<CListElementUI*>(this);
    return CControlUI::GetInterface(pstrName);
}

LPCTSTR CListLabelElementUI::GetClass() const { return _T("ListLabelElementUI"); }
LPVOID CListLabelElementUI::GetInterface(LPCTSTR pstrName) {
    if (named(pstrName, _T("ListLabelElement"))) return static_cast<CListLabelElementUI*>(this);
    return CListElementUI::GetInterface(pstrName);
}

// Without a fixed height the row takes the font height plus 8 plus the vertical padding: with no
// font found and paddings of 2 and 2 that is 16 + 8 + 4 = 28. The result should stay above 0,
// because layoutRows gives up row-by-row placing when an element estimates 0.
SIZE CListLabelElementUI::EstimateSize(SIZE szAvailable) {
    SIZE fixed = CControlUI::EstimateSize(szAvailable);
    if (fixed.cy == 0 && GetManager()) {
        const int font = GetOwner() ? GetOwner()->GetListInfo()->nFont : -1;
        TFontInfo* f = GetManager()->GetFontInfo(font);
        const TListInfoUI* info = GetOwner() ? GetOwner()->GetListInfo() : nullptr;
        fixed.cy = (f ? f->tm.tmHeight : 16) + 8 +
                   (info ? info->rcTextPadding.top + info->rcTextPadding.bottom : 0);
    }
    return fixed;
}

void CListLabelElementUI::PaintText(HDC hDC) {
    if (GetText().IsEmpty()) return;
    RECT rc = GetPos();
    const TListInfoUI* info = GetOwner() ? GetOwner()->GetListInfo() : nullptr;
    if (info) {
        rc.left += info->rcTextPadding.left;
        rc.top += info->rcTextPadding.top;
        rc.right -= info->rcTextPadding.right;
        rc.bottom -= info->rcTextPadding.bottom;
    }
    CRenderEngine::DrawText(hDC, GetManager(), rc, GetText(), ItemTextColor(*this), info ? info->nFont : -1,
                            info ? info->uTextStyle : DT_VCENTER | DT_SINGLELINE);
}

// ---- CListContainerElementUI ----

LPCTSTR CListContainerElementUI::GetClass() const { return _T("ListContainerElementUI"); }
LPVOID CListContainerElementUI::GetInterface(LPCTSTR pstrName) {
    if (named(pstrName, _T("ListItem"))) return static_cast<IListItemUI*>(this);
    if (named(pstrName, _T("ListContainerElement"))) return static_cast<CListContainerElementUI*>(this);
    return CHorizontalLayoutUI::GetInterface(pstrName);
}

// ---- header ----

LPCTSTR CListHeaderItemUI::GetClass() const { return _T("ListHeaderItemUI"); }
LPVOID CListHeaderItemUI::GetInterface(LPCTSTR pstrName) {
    if (named(pstrName, _T("ListHeaderItem"))) return static_cast<CListHeaderItemUI*>(this);
    return CButtonUI::GetInterface(pstrName);
}
// The column first acts as a button; if the button refuses, no header click is sent.
bool CListHeaderItemUI::Activate() {
    if (!CButtonUI::Activate()) return false;
    send(*this, DUI_MSGTYPE_HEADERCLICK);
    return true;
}

LPCTSTR CListHeaderUI::GetClass() const { return _T("ListHeaderUI"); }
LPVOID CListHeaderUI::GetInterface(LPCTSTR pstrName) {
    if (named(pstrName, _T("ListHeader"))) return static_cast<CListHeaderUI*>(this);
    return CHorizontalLayoutUI::GetInterface(pstrName);
}
// Without a fixed height the header is as tall as its tallest column, or 24 when no column gives a
// height.
SIZE CListHeaderUI::EstimateSize(SIZE szAvailable) {
    SIZE s = CControlUI::EstimateSize(szAvailable);
    if (s.cy == 0) {
        for (int i = 0; i < GetCount(); ++i) s.cy = std::max<LONG>(s.cy, GetItemAt(i)->EstimateSize(szAvailable).cy);
        if (s.cy == 0) s.cy = 24;
    }
    return s;
}

// ---- CListUI ----

CListUI::CListUI() {
    SetKeyboardEnabled(true);
}

// The header is not among the list's children, so RemoveAll does not reach it and it is deleted
// here.
CListUI::~CListUI() {
    RemoveAll();
    delete m_pHeader;
}

LPCTSTR CListUI::GetClass() const { return _T("ListUI"); }
LPVOID CListUI::GetInterface(LPCTSTR pstrName) {
    if (named(pstrName, _T("List"))) return static_cast<CListUI*>(this);
    if (named(pstrName, _T("IListOwner"))) return static_cast<IListOwnerUI*>(this);
    return CVerticalLayoutUI::GetInterface(pstrName);
}
UINT CListUI::GetControlFlags() const { return 1u; }

IListItemUI* CListUI::itemAt(int iIndex) const { return asItem(GetItemAt(iIndex)); }

// Elements remember their own index and report it on presses and selection changes. After any
// shift of positions the cached numbers have to be renewed, or they would name the wrong rows.
void CListUI::reindexFrom(int iIndex) {
    for (int i = std::max(0, iIndex); i < GetCount(); ++i)
        if (IListItemUI* item = itemAt(i)) item->SetIndex(i);
}

bool CListUI::SetItemIndex(CControlUI* pControl, int iIndex) {
    const int old = GetItemIndex(pControl);
    if (!CVerticalLayoutUI::SetItemIndex(pControl, iIndex)) return false;
    // Positions before the smaller of the two indexes do not change: moving row 5 to 2 leaves rows
    // 0 and 1 alone.
    reindexFrom(std::min(old, iIndex));
    // The set is rebuilt from the elements' own flags, which move with them. The selected element
    // with the highest index ends up as the current one.
    m_iCurSel = -1;
    m_selected.clear();
    for (int i = 0; i < GetCount(); ++i)
        if (IListItemUI* item = itemAt(i); item && item->IsSelected()) {
            m_iCurSel = i;
            m_selected.insert(i);
        }
    return true;
}

// Elements call this whenever their flag changes, which is how m_selected follows every Select. A
// negative index belongs to an element without a place and is ignored.
void CListUI::ItemSelectionChanged(int iIndex, bool bSelected) {
    if (iIndex < 0) return;
    if (bSelected)
        m_selected.insert(iIndex);
    else
        m_selected.erase(iIndex);
}

namespace {
// The set with every index from `from` on moved by delta.
std::set<int> shifted(const std::set<int>& set, int from, int delta) {
    // {1, 4, 7} from 4 on by 1 gives {1, 5, 8}. The order is kept, so inserting at the end is
    // cheap. For a move by -1 the index just below from must already be gone, or two entries would
    // fall together.
    std::set<int> out(set.begin(), set.lower_bound(from));
    for (auto it = set.lower_bound(from); it != set.end(); ++it) out.insert(out.end(), *it + delta);
    return out;
}
}  // namespace

// m_placed holds plain pointers that painting and hit testing follow, so an element has to leave
// it before it can be destroyed.
void CListUI::forgetPlaced(CControlUI* pControl) {
    m_placed.erase(std::remove(m_placed.begin(), m_placed.end(), pControl), m_placed.end());
}

// A header is kept apart from the elements, and the list takes ownership of it; a previous header
// is deleted. Adding the same header again returns false before that delete, which would otherwise
// destroy the one being kept. Other controls become the last element.
bool CListUI::Add(CControlUI* pControl) {
    if (pControl && pControl->GetInterface(_T("ListHeader"))) {
        if (pControl == m_pHeader) return false;
        delete m_pHeader;
        m_pHeader = static_cast<CListHeaderUI*>(pControl->GetInterface(_T("ListHeader")));
        if (GetManager())
            GetManager()->InitControls(m_pHeader, this);
        else
            m_pHeader->SetManager(nullptr, this, false);
        NeedUpdate();
        return true;
    }
    return AddAt(pControl, GetCount());
}

bool CListUI::AddAt(CControlUI* pControl, int iIndex) {
    if (pControl && pControl->GetInterface(_T("ListHeader"))) return Add(pControl);
    if (!CVerticalLayoutUI::AddAt(pControl, iIndex)) return false;
    // An index out of range is replaced by the place the base class really used, since the
    // shifting below depends on it.
    if (iIndex < 0 || iIndex > GetCount() - 1) iIndex = GetItemIndex(pControl);
    if (iIndex < GetCount() - 1) {
        // Inserting at 2 with {1, 3} selected and 3 current gives {1, 4} and 4. An element added
        // at the end moves nothing, so long lists fill without renumbering.
        m_selected = shifted(m_selected, iIndex, 1);
        reindexFrom(iIndex + 1);
        if (m_iCurSel >= iIndex) ++m_iCurSel;
        if (m_iAnchor >= iIndex) ++m_iAnchor;
    }
    if (IListItemUI* item = asItem(pControl)) {
        item->SetOwner(this);
        item->SetIndex(iIndex);
        // SetOwner and SetIndex do not report the selection, so an element that arrives selected
        // is entered by hand.
        if (item->IsSelected()) m_selected.insert(iIndex);
    }
    return true;
}

bool CListUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
    if (pControl && pControl == m_pHeader) {
        // The manager drops its references first, while the header still exists.
        if (GetManager()) GetManager()->ReapObjects(m_pHeader);
        m_pHeader->SetManager(nullptr, nullptr, false);
        if (!bDoNotDestroy) delete m_pHeader;
        m_pHeader = nullptr;
        NeedUpdate();
        return true;
    }
    const int at = GetItemIndex(pControl);
    return at >= 0 && RemoveAt(at, bDoNotDestroy);
}

bool CListUI::RemoveAt(int iIndex, bool bDoNotDestroy) {
    CControlUI* gone = GetItemAt(iIndex);
    if (gone == nullptr) return false;
    // Everything that needs the element happens before the base call, which may destroy it; after
    // that call gone must not be used.
    forgetPlaced(gone);
    // An element that lives on elsewhere must not keep reporting to this list.
    if (IListItemUI* item = asItem(gone); item && bDoNotDestroy) item->SetOwner(nullptr);
    if (!CVerticalLayoutUI::RemoveAt(iIndex, bDoNotDestroy)) return false;
    // Removing 5 from {2, 5, 6} leaves {2, 6}, and the shift turns that into {2, 5}. Erasing first
    // keeps the two from colliding.
    m_selected.erase(iIndex);
    m_selected = shifted(m_selected, iIndex + 1, -1);
    reindexFrom(iIndex);
    // The first element still selected becomes the current one, without a notification. A current
    // element behind the gap just moves up by one.
    if (m_iCurSel == iIndex) {
        m_iCurSel = -1;
        for (int i = 0; i < GetCount(); ++i)
            if (IListItemUI* item = itemAt(i); item && item->IsSelected()) {
                m_iCurSel = i;
                break;
            }
    } else if (m_iCurSel > iIndex) {
        --m_iCurSel;
    }
    if (m_iAnchor == iIndex)
        m_iAnchor = m_iCurSel;
    else if (m_iAnchor > iIndex)
        --m_iAnchor;
    if (m_iCurEnter == iIndex) m_iCurEnter = -1;
    return true;
}

// Indexes and row pointers are dropped before the base class removes the elements, so nothing here
// still points at them meanwhile.
void CListUI::RemoveAll() {
    m_iCurSel = -1;
    m_iAnchor = -1;
    m_iCurEnter = -1;
    m_placed.clear();
    m_rows.clear();
    m_selected.clear();
    CVerticalLayoutUI::RemoveAll();
}

void CListUI::SetPos(RECT rc, bool bNeedInvalidate) {
    // Called again by the scroll bar's second pass while the header's room is already taken off.
    if (m_bHeaderInset) {
        layoutRows(rc, bNeedInvalidate);
        return;
    }
    // The header takes the top of the room; the elements scroll below it.
    int headerHeight = 0;
    if (m_pHeader && m_pHeader->IsVisible())
        headerHeight = m_pHeader->EstimateSize(SIZE{rc.right - rc.left, rc.bottom - rc.top}).cy;
    m_nHeaderHeight = headerHeight;
    if (m_pHeader) {
        // The columns first: the elements placed below follow them.
        const RECT in = GetInset();
        m_pHeader->SetPos(RECT{rc.left + in.left, rc.top + in.top, rc.right - in.right, rc.top + in.top + headerHeight},
                          false);
        // Only visible columns are recorded, up to 32, so an index into rcColumn counts shown
        // columns and can differ from the header's child index.
        m_ListInfo.nColumns = 0;
        for (int i = 0; i < m_pHeader->GetCount() && m_ListInfo.nColumns < 32; ++i) {
            CControlUI* column = m_pHeader->GetItemAt(i);
            if (column->IsVisible()) m_ListInfo.rcColumn[m_ListInfo.nColumns++] = column->GetPos();
        }
    }
    // The header's height is added to the top inset just for the layout, so the scroll area begins
    // below it. An inset of 2 and a header of 24 give 26 during the call and 2 again after it. The
    // flag must be set and cleared together with the inset, since rowRoom relies on it.
    Inset().top += headerHeight;
    m_bHeaderInset = true;
    layoutRows(rc, bNeedInvalidate);
    m_bHeaderInset = false;
    Inset().top -= headerHeight;
}

// Marks layouts made during the base call as plain scrolling, which lets layoutRows reuse the row
// heights.
void CListUI::SetScrollPos(SIZE szPos) {
    m_bScrollOnly = true;
    CVerticalLayoutUI::SetScrollPos(szPos);
    m_bScrollOnly = false;
}

// Estimates every row, stores its place in content coordinates with the first row at 0, sets up
// the scroll bar and then positions only the rows in view. When an element has no height of its
// own, the vertical layout takes over and m_bVirtual is off.
void CListUI::layoutRows(RECT rc, bool bNeedInvalidate) {
    const int count = GetCount();
    const bool unchanged = !IsUpdateNeeded() && rc.left == m_rcLaidOut.left && rc.top == m_rcLaidOut.top &&
                           rc.right == m_rcLaidOut.right && rc.bottom == m_rcLaidOut.bottom;
    CControlUI::SetPos(rc, bNeedInvalidate);
    // The stored places are reused only if nothing asked for an update, the rectangle is the same
    // and there is one place per element; otherwise all rows are measured again.
    if (m_bScrollOnly && m_bVirtual && unchanged && static_cast<int>(m_rows.size()) == count) {
        // Only the position moved: the heights read before still hold.
        ProcessScrollBar(rc, 0, m_nContentHeight);
        placeRowsInView();
        return;
    }
    m_rcLaidOut = rc;
    m_bHasFloat = false;
    for (int i = 0; i < count; ++i)
        if (GetItemAt(i)->IsFloat()) {
            m_bHasFloat = true;
            SetFloatPos(i);
        }
    const RECT room = ScrollViewRect();
    const SIZE available{room.right - room.left, room.bottom - room.top};
    m_rows.assign(count, RowPlace{});
    int y = 0;
    bool any = false;
    for (int i = 0; i < count; ++i) {
        CControlUI* c = GetItemAt(i);
        RowPlace& place = m_rows[i];
        // Hidden and floating elements keep height 0 at the running position. That way row bottoms
        // never decrease from one index to the next, which the binary search in firstRowBelow
        // needs.
        place.top = y;
        if (!c->IsVisible() || c->IsFloat()) continue;
        const SIZE estimate = c->EstimateSize(available);
        if (estimate.cy <= 0) {
            // An element that takes what is left: the whole list is laid out as a stack.
            m_bVirtual = false;
            m_rows.clear();
            m_placed.clear();
            CVerticalLayoutUI::SetPos(rc, bNeedInvalidate);
            return;
        }
        const RECT pad = c->GetPadding();
        // The gap goes between shown rows, not before the first: three rows of 20 with a gap of 2
        // start at 0, 22 and 44, and the content is 64 high.
        if (any) y += GetChildPadding();
        y += pad.top;
        place.top = y;
        // The upper limit is raised to the lower one if needed, so the minimum height wins when
        // the two conflict.
        const int lo = c->GetMinHeight(), hi = std::max(c->GetMaxHeight(), lo);
        place.height = std::max(lo, std::min<int>(estimate.cy, hi));
        place.width = estimate.cx > 0 ? estimate.cx : 0;
        y += place.height + pad.bottom;
        any = true;
    }
    // Both fields are set before ProcessScrollBar, because the scroll bar can bring about a second
    // layout pass that reads them. The rows are positioned last, when the scroll position is
    // settled.
    m_bVirtual = true;
    m_nContentHeight = y;
    ProcessScrollBar(rc, 0, y);
    placeRowsInView();
}

// The area the rows scroll in. Inside SetPos the inset already leaves out the header; at other
// times its height is taken off here, so both cases give the same room. The limit keeps top from
// passing bottom when the header is taller than the list.
RECT CListUI::rowRoom() const {
    RECT room = ScrollViewRect();
    if (!m_bHeaderInset) room.top = std::min<LONG>(room.bottom, room.top + m_nHeaderHeight);
    return room;
}

// Finds the first row whose bottom edge lies below contentY, in content coordinates. With rows 20
// high and contentY 40 that is row 2, since row 1 ends exactly at 40. The result is the number of
// rows when none lies below.
int CListUI::firstRowBelow(int contentY) const {
    int lo = 0, hi = static_cast<int>(m_rows.size());
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (m_rows[mid].top + m_rows[mid].height <= contentY)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Computes where a row belongs, even if it was never positioned because it is out of view; GetPos
// would be stale for it. With the room starting at 30, a scroll position of 100 and a row top of
// 110, the row lies at 40. Without an estimated width the row fills the room less its padding,
// then the width limits apply.
RECT CListUI::GetItemRect(int iIndex) const {
    CControlUI* c = GetItemAt(iIndex);
    if (c == nullptr) return RECT{};
    if (!m_bVirtual || iIndex >= static_cast<int>(m_rows.size())) return c->GetPos();
    const RECT room = rowRoom();
    const RowPlace& place = m_rows[iIndex];
    const RECT pad = c->GetPadding();
    const int lo = c->GetMinWidth(), hi = std::max(c->GetMaxWidth(), lo);
    const int across = place.width > 0 ? place.width : room.right - room.left - pad.left - pad.right;
    const int width = std::max(lo, std::min(across, hi));
    const int top = room.top - GetScrollPos().cy + place.top;
    return RECT{room.left + pad.left, top, room.left + pad.left + width, top + place.height};
}

void CListUI::placeRowsInView() {
    if (!m_bVirtual) return;
    const RECT room = rowRoom();
    const int scroll = GetScrollPos().cy;
    const int bottom = scroll + (room.bottom - room.top);
    std::vector<CControlUI*> placed;
    // Starts at the first row that reaches into the view and stops at the first that begins at or
    // below its end, so the cost depends on the rows shown, not on the length of the list.
    for (int i = firstRowBelow(scroll); i < static_cast<int>(m_rows.size()) && m_rows[i].top < bottom; ++i) {
        if (m_rows[i].height == 0) continue;
        CControlUI* c = GetItemAt(i);
        c->SetPos(GetItemRect(i), false);
        placed.push_back(c);
    }
    // Elements that left the view go to their own places below or above it, so that no old
    // rectangle stays inside the view.
    for (CControlUI* c : m_placed) {
        if (std::find(placed.begin(), placed.end(), c) != placed.end()) continue;
        IListItemUI* item = asItem(c);
        // The remembered index is trusted only if that place really holds this control; otherwise
        // the list is searched. An element no longer in the list gives -1 and is left alone.
        const int at = item && GetItemAt(item->GetIndex()) == c ? item->GetIndex() : GetItemIndex(c);
        if (at >= 0 && at < static_cast<int>(m_rows.size())) c->SetPos(GetItemRect(at), false);
    }
    m_placed.swap(placed);
}

// Paints from back to front: the list's own background, the rows clipped to the area below the
// header, then the header, and the scroll bar on top.
void CListUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    RECT visible;
    if (!dui::intersect(rcPaint, GetPos(), &visible)) return;
    CRenderClip clip(hDC, visible);
    CControlUI::DoPaint(hDC, rcPaint);
    RECT view = GetPos();
    if (m_pHeader && m_pHeader->IsVisible()) view.top = m_pHeader->GetPos().bottom;
    RECT body;
    if (dui::intersect(visible, view, &body)) {
        CRenderClip bodyClip(hDC, body);
        if (m_bVirtual) {
            for (CControlUI* c : m_placed) {
                RECT part;
                if (c->IsVisible() && dui::intersect(body, c->GetPos(), &part)) c->DoPaint(hDC, body);
            }
            if (m_bHasFloat)
                for (int i = 0; i < GetCount(); ++i)
                    if (GetItemAt(i)->IsFloat() && GetItemAt(i)->IsVisible()) GetItemAt(i)->DoPaint(hDC, body);
        }
        // Elements are placed in order: a binary search finds the first one in view.
        const int count = m_bVirtual ? 0 : GetCount();
        int lo = 0, hi = count;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (GetItemAt(mid)->GetPos().bottom <= body.top)
                lo = mid + 1;
            else
                hi = mid;
        }
        hi = count;
        for (int i = lo; i < hi; ++i) {
            CControlUI* c = GetItemAt(i);
            if (!c->IsVisible()) continue;
            if (c->GetPos().top >= body.bottom) break;
            RECT part;
            if (dui::intersect(body, c->GetPos(), &part)) c->DoPaint(hDC, body);
        }
    }
    if (m_pHeader && m_pHeader->IsVisible()) m_pHeader->DoPaint(hDC, visible);
    if (CScrollBarUI* bar = GetVerticalScrollBar())
        if (bar->IsVisible()) bar->DoPaint(hDC, visible);
}

CControlUI* CListUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
    if ((uFlags & UIFIND_VISIBLE) && !IsVisible()) return nullptr;
    // The header is asked separately and first, because the base class search covers only the
    // elements.
    if (m_pHeader) {
        if (CControlUI* found = m_pHeader->FindControl(Proc, pData, uFlags)) return found;
    }
    if ((uFlags & UIFIND_HITTEST) && pData && m_pHeader && m_pHeader->IsVisible()) {
        // Elements scrolled under the header are not hit through it.
        const POINT pt = *static_cast<const POINT*>(pData);
        // In the header's band a point that hit no column goes to the list itself.
        if (pt.y < m_pHeader->GetPos().bottom && pt.y >= GetPos().top)
            return CControlUI::FindControl(Proc, pData, uFlags);
    }
    // Only the elements in view can be under the mouse.
    if ((uFlags & UIFIND_HITTEST) && pData && m_bVirtual && !(uFlags & UIFIND_ME_FIRST))
        return FindInView(m_placed, m_bHasFloat, Proc, pData, uFlags);
    return CVerticalLayoutUI::FindControl(Proc, pData, uFlags);
}

void CListUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
    CVerticalLayoutUI::SetManager(pManager, pParent, bInit);
    // The header is not a child, so manager, parent and visibility have to be handed on to it by
    // hand, here and in the two methods below.
    if (m_pHeader) m_pHeader->SetManager(pManager, this, bInit);
}

void CListUI::SetVisible(bool bVisible) {
    CVerticalLayoutUI::SetVisible(bVisible);
    if (m_pHeader) m_pHeader->SetInternVisible(IsVisible());
}

void CListUI::SetInternVisible(bool bVisible) {
    CVerticalLayoutUI::SetInternVisible(bVisible);
    if (m_pHeader) m_pHeader->SetInternVisible(IsVisible());
}

int CListUI::GetCurSel() const { return m_iCurSel; }

// Last step of a selection. The caller passes the former current index, read before it changed
// anything, since m_iCurSel may have moved by now. The notification goes out at the end, with the
// new index as wParam and the old one as lParam, and only if the two differ.
void CListUI::setCurrent(int iIndex, bool bTakeFocus, bool bTriggerEvent, int old) {
    m_iCurSel = iIndex;
    if (iIndex >= 0) {
        if (bTakeFocus) GetItemAt(iIndex)->SetFocus();
        EnsureVisible(iIndex);
    }
    if (bTriggerEvent && iIndex != old && iIndex >= 0) send(*this, DUI_MSGTYPE_ITEMSELECT, iIndex, old);
}

// Makes one element the selection, or clears the selection for a negative index. An unknown or
// disabled element returns false and changes nothing.
bool CListUI::SelectItem(int iIndex, bool bTakeFocus, bool bTriggerEvent) {
    const int old = m_iCurSel;
    if (iIndex < 0) {
        UnSelectAllItems();
        m_iAnchor = -1;
        return true;
    }
    IListItemUI* item = itemAt(iIndex);
    if (item == nullptr || !GetItemAt(iIndex)->IsEnabled()) return false;
    // The key state is read live, so a call from code also adds to the set while Ctrl is held
    // down.
    if (m_bMultiSel && GetKeyState(VK_CONTROL) < 0) {
        // A Ctrl+click adds to the set or takes out of it; an element that has already decided
        // (it toggles itself) is left as it is.
        if (!item->IsSelected()) item->Select(true, false);
        m_iAnchor = iIndex;
        if (item->IsSelected()) {
            setCurrent(iIndex, bTakeFocus, bTriggerEvent, old);
        } else if (m_iCurSel == iIndex || m_iCurSel < 0) {
            // GetSelects is in ascending order, so the current index moves to the highest element
            // still selected.
            const std::vector<int> rest = GetSelects();
            m_iCurSel = rest.empty() ? -1 : rest.back();
        }
        return true;
    }
    // GetSelects returns a copy. That matters, because each Select(false) takes an index out of
    // m_selected while the loop runs.
    for (int i : GetSelects())
        if (i != iIndex)
            if (IListItemUI* other = itemAt(i)) other->Select(false, false);
    item->Select(true, false);
    m_iAnchor = iIndex;
    setCurrent(iIndex, bTakeFocus, bTriggerEvent, old);
    return true;
}

// Adds an element to the set and leaves the others selected; without multiple selection it
// replaces the selection like SelectItem.
bool CListUI::SelectMultiItem(int iIndex, bool bTakeFocus, bool bTriggerEvent) {
    if (!m_bMultiSel) return SelectItem(iIndex, bTakeFocus, bTriggerEvent);
    IListItemUI* item = itemAt(iIndex);
    if (item == nullptr || !GetItemAt(iIndex)->IsEnabled()) return false;
    const int old = m_iCurSel;
    item->Select(true, false);
    m_iAnchor = iIndex;
    setCurrent(iIndex, bTakeFocus, bTriggerEvent, old);
    return true;
}

// False also when the element was not selected, so true means something changed.
bool CListUI::UnSelectItem(int iIndex) {
    IListItemUI* item = itemAt(iIndex);
    if (item == nullptr || !item->IsSelected()) return false;
    item->Select(false, false);
    if (m_iCurSel == iIndex) {
        // The current element moves to the nearest selected one, if any, without a word.
        const std::vector<int> rest = GetSelects();
        m_iCurSel = rest.empty() ? -1 : rest.back();
    }
    return true;
}

// Selects everything between the anchor and iIndex and deselects the rest. The anchor stays put:
// with anchor 3, extending to 6 selects 3..6, and extending to 1 afterwards selects 1..3.
bool CListUI::SelectRange(int iIndex, bool bTakeFocus, bool bTriggerEvent) {
    if (!m_bMultiSel || m_iAnchor < 0) {
        const int anchor = m_iAnchor;
        const bool ok = SelectItem(iIndex, bTakeFocus, bTriggerEvent);
        // With no anchor yet, the element chosen here becomes the start of later ranges.
        if (m_bMultiSel) m_iAnchor = anchor < 0 ? iIndex : anchor;
        return ok;
    }
    if (itemAt(iIndex) == nullptr) return false;
    const int old = m_iCurSel;
    const int from = std::min(m_iAnchor, iIndex), to = std::max(m_iAnchor, iIndex);
    for (int i : GetSelects())
        if (i < from || i > to)
            if (IListItemUI* other = itemAt(i)) other->Select(false, false);
    for (int i = from; i <= to; ++i)
        if (IListItemUI* item = itemAt(i)) item->Select(true, false);
    setCurrent(iIndex, bTakeFocus, bTriggerEvent, old);
    return true;
}

int CListUI::SelectRange(POINT ptFrom, POINT ptTo) {
    // The corners are put in order and one pixel is added at the right and bottom, so a band
    // between two equal points still covers a pixel and can meet a row.
    const RECT band{std::min(ptFrom.x, ptTo.x), std::min(ptFrom.y, ptTo.y), std::max(ptFrom.x, ptTo.x) + 1,
                    std::max(ptFrom.y, ptTo.y) + 1};
    const int old = m_iCurSel;
    int count = 0, last = -1;
    // The elements the band can reach: by their places in the content when the list knows them.
    int first = 0, end = GetCount();
    if (m_bVirtual && static_cast<int>(m_rows.size()) == GetCount()) {
        // Turns window coordinates into content coordinates. With the room at 30 and a scroll
        // position of 100 the offset is -70, so a band top of 40 stands for 110 in the content.
        const int offset = rowRoom().top - GetScrollPos().cy;
        first = firstRowBelow(band.top - offset);
        end = first;
        while (end < GetCount() && m_rows[end].top < band.bottom - offset) ++end;
    }
    std::set<int> within;
    for (int i = first; i < end; ++i) {
        CControlUI* c = GetItemAt(i);
        IListItemUI* item = asItem(c);
        if (item == nullptr) continue;
        const RECT r = GetItemRect(i);
        RECT part;
        bool in = c->IsVisible() && c->IsEnabled() && dui::intersect(band, r, &part);
        // In single selection only the topmost element the band meets is taken.
        if (in && !m_bMultiSel && count > 0) in = false;
        if (!in) continue;
        within.insert(i);
        ++count;
        last = i;
    }
    // Elements the band no longer touches are released before the others are selected. The last
    // one inside becomes current, and a notification follows only if that index changed, not on
    // each mouse move.
    for (int i : GetSelects())
        if (!within.count(i))
            if (IListItemUI* item = itemAt(i)) item->Select(false, false);
    for (int i : within) itemAt(i)->Select(true, false);
    m_iCurSel = last;
    if (last >= 0 && last != old) send(*this, DUI_MSGTYPE_ITEMSELECT, last, old);
    return count;
}

void CListUI::SelectAllItems() {
    if (!m_bMultiSel) return;
    for (int i = 0; i < GetCount(); ++i)
        if (IListItemUI* item = itemAt(i)) item->Select(true, false);
}

// Works on a copy of the set, as each Select(false) changes the original, and then clears whatever
// is left in it.
void CListUI::UnSelectAllItems() {
    for (int i : GetSelects())
        if (IListItemUI* item = itemAt(i)) item->Select(false, false);
    m_selected.clear();
    m_iCurSel = -1;
}

std::vector<int> CListUI::GetSelects() const { return std::vector<int>(m_selected.begin(), m_selected.end()); }

int CListUI::GetSelectCount() const { return static_cast<int>(m_selected.size()); }

void CListUI::SetMultiSelect(bool bMultiSel) {
    m_bMultiSel = bMultiSel;
    // Leaving multiple selection reduces the set to the current element, without focus change or
    // notification.
    if (!bMultiSel && m_iCurSel >= 0) SelectItem(m_iCurSel, false, false);
}

// Elements hand their button presses here. Shift extends the range and takes precedence over Ctrl,
// which toggles the element; a plain press selects it alone.
void CListUI::ItemPressed(int iIndex, WORD wKeyState) {
    // In mode 2 a band may start on an element. The event itself is not passed in, so the position
    // comes from the manager, and the scroll position is kept to tie the start to the content.
    if (m_nMouseMoveMode == 2 && GetManager()) {
        m_ptButtonDown = GetManager()->GetMousePos();
        m_szScrollDown = GetScrollPos();
        m_bBanding = true;
    }
    if (m_bMultiSel && (wKeyState & MK_SHIFT)) {
        SelectRange(iIndex, true);
    } else if (m_bMultiSel && (wKeyState & MK_CONTROL)) {
        IListItemUI* item = itemAt(iIndex);
        if (item && item->IsSelected()) {
            UnSelectItem(iIndex);
            // An element taken out by Ctrl still becomes the anchor, so a following Shift press
            // extends from it.
            m_iAnchor = iIndex;
        } else {
            SelectMultiItem(iIndex, true);
        }
    } else {
        SelectItem(iIndex, true);
    }
}

// Scrolls just as far as needed. With a view of 30..230, a row at 220..240 moves the position on
// by 10 and a row starting at 10 moves it back by 20. The place comes from GetItemRect, so rows
// out of view work too.
void CListUI::EnsureVisible(int iIndex) {
    CControlUI* c = GetItemAt(iIndex);
    if (c == nullptr || GetVerticalScrollBar() == nullptr) return;
    RECT view = GetPos();
    if (m_pHeader && m_pHeader->IsVisible()) view.top = m_pHeader->GetPos().bottom;
    const RECT r = GetItemRect(iIndex);
    SIZE pos = GetScrollPos();
    if (r.top < view.top)
        pos.cy -= view.top - r.top;
    else if (r.bottom > view.bottom)
        pos.cy += r.bottom - view.bottom;
    else
        return;
    SetScrollPos(pos);
}

// The band window is only referred to; the list shows, hides and moves it but does not destroy it.
void CListUI::SetSelectWnd(CWindowWnd* pWnd, HWND hWnd, CPaintManagerUI* pManager) {
    m_pSelectWndObject = pWnd;
    m_hSelectWnd = hWnd;
    m_pSelectManager = pManager;
}

// Stretches the band window between the press and the mouse. Positions are relative to the paint
// window, while SetWindowPos needs screen coordinates for it, so the origin of the paint window is
// added.
void CListUI::ShowSelectWnd(bool bShow, int anchorX, int anchorY, int currentX, int currentY) {
    m_ptButtonUp = POINT{currentX, currentY};
    if (m_hSelectWnd == nullptr || !IsWindow(m_hSelectWnd)) return;
    if (!bShow) {
        ShowSelectWnd(false);
        return;
    }
    const RECT pos = GetPos();
    const RECT in = GetInset();
    // If the range is inverted, as in a very small list, the result is lo.
    auto clamp = [](int v, int lo, int hi) { return std::max(lo, std::min(v, std::max(lo, hi))); };
    const int top = pos.top + in.top, bottom = pos.bottom - in.bottom;
    // The start moves with the content: pressed at 100 with scroll position 0, it lies at 70 after
    // scrolling by 30. It is then kept inside the list.
    const int ay = clamp(anchorY + m_szScrollDown.cy - GetScrollPos().cy, top, bottom);
    CScrollBarUI* vbar = GetVerticalScrollBar();
    CScrollBarUI* hbar = GetHorizontalScrollBar();
    const int barWidth = vbar && vbar->IsVisible() ? vbar->GetFixedWidth() : 0;
    const int barHeight = hbar && hbar->IsVisible() ? hbar->GetFixedHeight() : 0;
    const int x = clamp(currentX, pos.left + in.left, pos.right - in.right - barWidth);
    const int y = clamp(currentY, top, bottom - barHeight);
    RECT window{};
    if (GetManager()) GetWindowRect(GetManager()->GetPaintWindow(), &window);
    SetWindowPos(m_hSelectWnd, nullptr, window.left + std::min(anchorX, x), window.top + std::min(ay, y),
                 std::abs(x - anchorX), std::abs(y - ay), SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_pSelectManager) m_pSelectManager->SetTransparent(50);
    ShowSelectWnd(true);
    // Dragging beyond the upper or lower edge scrolls by one line per call until the end of the
    // range is reached.
    if (currentY > pos.bottom && GetScrollPos().cy < GetScrollRange().cy)
        LineDown();
    else if (currentY < pos.top && GetScrollPos().cy > 0)
        LineUp();
}

void CListUI::ShowSelectWnd(bool bShow) {
    m_bSelectWndShown = bShow;
    if (m_hSelectWnd && IsWindow(m_hSelectWnd)) ShowWindow(m_hSelectWnd, bShow ? SW_SHOWNOACTIVATE : SW_HIDE);
}

void CListUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
            m_ptButtonDown = event.ptMouse;
            m_szScrollDown = GetScrollPos();
            // Mode 0 allows no band. Other modes allow one from empty room, and mode 2 also from
            // an element.
            m_bBanding = m_nMouseMoveMode != 0;
            // A press on empty room (not one an element handed up) clears the set.
            if (event.pSender == this && !(event.wKeyState & (MK_CONTROL | MK_SHIFT))) SelectItem(-1);
            return;
        case UIEVENT_MOUSEMOVE:
            // The band starts once the mouse went 4 px from the press, so a shaky click stays a click.
            if (m_bBanding && (event.wKeyState & MK_LBUTTON) &&
                (m_bSelectWndShown || std::abs(event.ptMouse.x - m_ptButtonDown.x) > 4 ||
                 std::abs(event.ptMouse.y - m_ptButtonDown.y) > 4)) {
                if (!m_bSelectWndShown) ShowSelectWnd(true);
                // The band's start moves with the content scrolled since the press.
                POINT from = m_ptButtonDown;
                // SelectRange compares with rows at their present position, so the scrolling since
                // the press has to be taken off: pressed at 100, scrolled by 30, the band now
                // starts at 70.
                from.y -= GetScrollPos().cy - m_szScrollDown.cy;
                SelectRange(from, event.ptMouse);
                if (m_hSelectWnd)
                    ShowSelectWnd(true, m_ptButtonDown.x, m_ptButtonDown.y, event.ptMouse.x, event.ptMouse.y);
            }
            return;
        case UIEVENT_BUTTONUP:
            // Also a band that an element drew (its release is handed here) ends.
            m_ptButtonUp = event.ptMouse;
            if (m_bSelectWndShown) ShowSelectWnd(false);
            m_bBanding = false;
            return;
        default:
            break;
    }
    if (event.Type == UIEVENT_KEYDOWN && event.chKey == 'A' && GetKeyState(VK_CONTROL) < 0 && m_bMultiSel) {
        SelectAllItems();
        return;
    }
    if (event.Type == UIEVENT_KEYDOWN && GetCount() > 0) {
        // A value of -1 means the key is not for navigation, and the event goes on to the base
        // class. Page keys move by ten elements, limited to the ends of the list.
        int next = -1;
        const int cur = m_iCurSel;
        switch (event.chKey) {
            case VK_UP: next = cur <= 0 ? 0 : cur - 1; break;
            case VK_DOWN: next = cur < 0 ? 0 : std::min(cur + 1, GetCount() - 1); break;
            case VK_HOME: next = 0; break;
            case VK_END: next = GetCount() - 1; break;
            case VK_PRIOR: next = std::max(0, cur - 10); break;
            case VK_NEXT: next = std::min(GetCount() - 1, cur + 10); break;
            default: break;
        }
        if (next >= 0) {
            // Searches on in the direction of the movement from the wanted index. If nothing is
            // found the key is still used up and the selection stays.
            const int found = FindSelectable(next, next >= cur);
            if (found >= 0) {
                if (GetKeyState(VK_SHIFT) < 0)
                    SelectRange(found, true);
                else
                    SelectItem(found, true);
            }
            return;
        }
    }
    CVerticalLayoutUI::DoEvent(event);
}

// Element style names are tried first, then the list's own names, and the rest goes to the
// vertical layout.
void CListUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (pstrName == nullptr || pstrValue == nullptr) return;
    if (applyListInfo(m_ListInfo, pstrName, pstrValue)) {
        Invalidate();
    } else if (named(pstrName, _T("header"))) {
        if (m_pHeader) m_pHeader->SetVisible(std::wcscmp(pstrValue, L"hidden") != 0);
    } else if (named(pstrName, _T("multiselect"))) {
        SetMultiSelect(dui::parseBool(pstrValue));
    } else if (named(pstrName, _T("encloseselect"))) {
        SetEncloseSelect(dui::parseBool(pstrValue));
    } else if (named(pstrName, _T("mousemovemode"))) {
        int n;
        if (dui::parseInt(pstrValue, &n)) SetMouseMoveMode(n);
    } else {
        CVerticalLayoutUI::SetAttribute(pstrName, pstrValue);
    }
}

// ---- CComboUI ----

// ---- the combo's drop-down list ----

// The list in the drop window: rows that stand for the combo's elements (their texts), in order.
class CComboDropUI : public CListUI {
public:
    explicit CComboDropUI(CComboWnd* wnd) : m_pWnd(wnd) { SetMultiSelect(false); }
    void ItemPressed(int iIndex, WORD wKeyState) override;

private:
    CComboWnd* m_pWnd;
};

// The popup window of an open combo. It lives apart from the combo and deletes itself once its
// window is gone. m_pOwner is cleared by Detach, and every method that can run after that checks
// it for null.
class CComboWnd : public WindowImplBase {
public:
    explicit CComboWnd(CComboUI* owner) : m_pOwner(owner) {}

    bool Open() {
        CPaintManagerUI* manager = m_pOwner->GetManager();
        if (manager == nullptr) return false;
        RECT window{};
        GetWindowRect(manager->GetPaintWindow(), &window);
        const RECT combo = m_pOwner->GetPos();
        // Room for 1 to 10 rows, also when the combo is empty. Three elements with rows of 24 give
        // 3 * 24 + 2 = 74; the extra 2 covers the border of one pixel above and below.
        const int rows = std::max(1, std::min(m_pOwner->GetCount(), 10));
        SIZE box = m_pOwner->GetDropBoxSize();
        if (box.cx <= 0) box.cx = combo.right - combo.left;
        if (box.cy <= 0) box.cy = rows * rowHeight() + 2;
        if (Create(manager->GetPaintWindow(), L"combo", WS_POPUP, WS_EX_TOOLWINDOW, window.left + combo.left,
                   window.top + combo.bottom, box.cx, box.cy) == nullptr)
            return false;
        ::ShowWindow(GetHWND(), SW_SHOWNOACTIVATE);
        const HWND self = GetHWND();
        const HWND comboWindow = manager->GetPaintWindow();
        // The popup callbacks hold the combo as a plain pointer, so the registration must end
        // before the combo does; Detach and OnDestroy both remove it.
        CComboUI* owner = m_pOwner;
        dui::addPopup(
            self,
            [comboWindow, owner](HWND target, POINT pt) {
                // A press on the combo itself is the combo's: it closes the list.
                const RECT r = owner->GetPos();
                if (target == comboWindow && pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom)
                    return false;
                owner->DropChosen(-1);
                return false;  // the press goes on to what it was meant for
            },
            [owner] { owner->DropChosen(-1); });
        return true;
    }

    // The combo lets go of the window (it is closing, or the combo goes away).
    void Detach() {
        if (GetHWND()) dui::removePopup(GetHWND());
        m_pOwner = nullptr;
        if (IsWindow(GetHWND())) Close(IDCANCEL);
    }

    void Choose(int iIndex) {
        if (m_pOwner) m_pOwner->DropChosen(iIndex);
    }

    // Relies on the name and element type given in GetSkinFile; the cast is valid because
    // CreateControl makes that element a CComboDropUI.
    CComboDropUI* List() const {
        return static_cast<CComboDropUI*>(m_PaintManager.FindControl(L"combo_drop_list"));
    }
    CPaintManagerUI& Manager() { return m_PaintManager; }

    // Moves the highlight in the drop list only. The combo's own selection stays until
    // ChooseCurrent. With nothing selected, one step down goes from -1 to 0.
    void Step(int direction) {
        CComboDropUI* list = List();
        if (list == nullptr || list->GetCount() == 0) return;
        int at = list->GetCurSel() + direction;
        at = std::max(0, std::min(at, list->GetCount() - 1));
        const int found = list->FindSelectable(at, direction > 0);
        if (found >= 0) list->SelectItem(found, false, false);
    }

    void ChooseCurrent() {
        CComboDropUI* list = List();
        Choose(list ? list->GetCurSel() : -1);
    }

protected:
    CDuiString GetSkinFolder() override { return L""; }
    CDuiString GetSkinFile() override {
        return L"<Window><ComboDropList name=\"combo_drop_list\" vscrollbar=\"true\" bkcolor=\"#FFFFFFFF\" "
               L"bordercolor=\"#FFD0D0D0\" bordersize=\"1\" inset=\"1,1,1,1\"/></Window>";
    }
    LPCTSTR GetWindowClassName() const override { return _T("DuiComboWnd"); }
    CControlUI* CreateControl(LPCTSTR pstrClass) override {
        if (pstrClass && std::wcscmp(pstrClass, L"ComboDropList") == 0) return new CComboDropUI(this);
        return nullptr;
    }

    void InitWindow() override {
        CComboDropUI* list = List();
        if (list == nullptr || m_pOwner == nullptr) return;
        *list->GetListInfo() = *m_pOwner->GetListInfo();
        // One row for each element, in the same order and including disabled ones, so a row's
        // index is also the element's index in the combo.
        for (int i = 0; i < m_pOwner->GetCount(); ++i) {
            CControlUI* element = m_pOwner->GetItemAt(i);
            auto* row = new CListLabelElementUI;
            row->SetText(element->GetText());
            row->SetEnabled(element->IsEnabled());
            row->SetFixedHeight(element->GetFixedHeight() > 0 ? element->GetFixedHeight() : rowHeight());
            list->Add(row);
        }
        if (m_pOwner->GetCurSel() >= 0) list->SelectItem(m_pOwner->GetCurSel(), false, false);
    }

    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, BOOL& bHandled) override {
        bHandled = FALSE;
        // The list closes without a choice when its window loses activation.
        if (uMsg == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE) {
            if (m_pOwner) m_pOwner->DropChosen(-1);
            return 0;
        }
        if (uMsg != WM_KEYDOWN) return 0;
        // Assumed handled and taken back for keys the switch does not know.
        bHandled = TRUE;
        switch (wParam) {
            case VK_UP: Step(-1); break;
            case VK_DOWN: Step(1); break;
            case VK_RETURN: ChooseCurrent(); break;
            case VK_ESCAPE: Choose(-1); break;
            default: bHandled = FALSE; break;
        }
        return 0;
    }

    LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
        // Removed here as well, for a window that is destroyed without Detach.
        dui::removePopup(GetHWND());
        // Closed from outside the combo (its owner window went): the combo forgets it.
        if (m_pOwner) m_pOwner->DropChosen(-2);
        return WindowImplBase::OnDestroy(uMsg, wParam, lParam, bHandled);
    }

    void OnFinalMessage(HWND hWnd) override {
        WindowImplBase::OnFinalMessage(hWnd);
        // The last statement on purpose: no member may be used after it.
        delete this;
    }

private:
    // The same height CListLabelElementUI estimates before padding, so the window and its rows
    // agree.
    int rowHeight() const {
        const int font = m_pOwner ? m_pOwner->GetListInfo()->nFont : -1;
        CPaintManagerUI* manager = m_pOwner ? m_pOwner->GetManager() : nullptr;
        TFontInfo* f = manager ? manager->GetFontInfo(font) : nullptr;
        return (f ? f->tm.tmHeight : 16) + 8;
    }

    CComboUI* m_pOwner;
};

// The row is marked first and the choice reported last, because Choose can close the window that
// holds this list.
void CComboDropUI::ItemPressed(int iIndex, WORD) {
    SelectItem(iIndex, false, false);
    m_pWnd->Choose(iIndex);
}

CComboUI::CComboUI() { SetKeyboardEnabled(true); }

// Closing here detaches the window, so neither it nor the popup callbacks keep a pointer to the
// destroyed combo.
CComboUI::~CComboUI() { CloseDropDown(); }

// True if the list is open afterwards, also when it already was. On failure m_pDrop goes back to
// null before the window object is deleted.
bool CComboUI::ShowDropDown() {
    if (m_pDrop) return true;
    if (!IsEnabled() || GetManager() == nullptr) return false;
    auto* drop = new CComboWnd(this);
    m_pDrop = drop;
    if (!drop->Open()) {
        m_pDrop = nullptr;
        delete drop;
        return false;
    }
    return true;
}

// m_pDrop is cleared before Detach, so a call that comes back in the meantime finds no open list
// and does not close it twice.
void CComboUI::CloseDropDown() {
    CComboWnd* drop = m_pDrop;
    m_pDrop = nullptr;
    if (drop) drop->Detach();
}

CPaintManagerUI* CComboUI::GetDropManager() const { return m_pDrop ? &m_pDrop->Manager() : nullptr; }

// Takes an index to select, -1 to close without a choice, or -2 when the window is already being
// destroyed. In the last case the pointer is only forgotten, as closing again would act on a dying
// window. The list is closed before SelectItem sends its notification.
void CComboUI::DropChosen(int iIndex) {
    if (iIndex == -2) {  // the window went by itself
        m_pDrop = nullptr;
        return;
    }
    CloseDropDown();
    if (iIndex >= 0) SelectItem(iIndex);
}

LPCTSTR CComboUI::GetClass() const { return _T("ComboUI"); }
LPVOID CComboUI::GetInterface(LPCTSTR pstrName) {
    if (named(pstrName, _T("Combo"))) return static_cast<CComboUI*>(this);
    if (named(pstrName, _T("IListOwner"))) return static_cast<IListOwnerUI*>(this);
    return CContainerUI::GetInterface(pstrName);
}
UINT CComboUI::GetControlFlags() const { return 1u; }

// Sets owner and index on all elements, which covers a new element and those shifted by an
// insertion or removal.
void CComboUI::reindex() {
    for (int i = 0; i < GetCount(); ++i)
        if (IListItemUI* item = asItem(GetItemAt(i))) {
            item->SetOwner(this);
            item->SetIndex(i);
        }
}

bool CComboUI::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }
bool CComboUI::AddAt(CControlUI* pControl, int iIndex) {
    if (!CContainerUI::AddAt(pControl, iIndex)) return false;
    // The elements show only in the drop list, never inside the combo itself.
    pControl->SetInternVisible(false);
    // An element inserted at or before the current one pushes it back by one, so the same element
    // stays current.
    if (m_iCurSel >= iIndex) ++m_iCurSel;
    reindex();
    return true;
}
bool CComboUI::RemoveAt(int iIndex, bool bDoNotDestroy) {
    if (!CContainerUI::RemoveAt(iIndex, bDoNotDestroy)) return false;
    if (m_iCurSel == iIndex) m_iCurSel = -1;
    else if (m_iCurSel > iIndex) --m_iCurSel;
    reindex();
    return true;
}
void CComboUI::RemoveAll() {
    m_iCurSel = -1;
    CContainerUI::RemoveAll();
}

int CComboUI::GetCurSel() const { return m_iCurSel; }

// Unlike the list, the combo limits an index past the end to the last element: with 3 elements, 3
// selects 2. Pressing Down on the last element therefore changes nothing and sends nothing. A
// negative index clears the selection without a notification.
bool CComboUI::SelectItem(int iIndex, bool, bool bTriggerEvent) {
    const int old = m_iCurSel;
    if (iIndex < 0) {
        if (IListItemUI* item = asItem(GetItemAt(old))) item->Select(false, false);
        m_iCurSel = -1;
        Invalidate();
        return true;
    }
    if (GetCount() == 0) return false;
    if (iIndex >= GetCount()) iIndex = GetCount() - 1;
    IListItemUI* item = asItem(GetItemAt(iIndex));
    if (item == nullptr) return false;
    // The element selected before is released, unless it is the same one, so one element at most
    // is left selected here.
    if (IListItemUI* before = asItem(GetItemAt(old)); before && old != iIndex) before->Select(false, false);
    item->Select(true, false);
    m_iCurSel = iIndex;
    Invalidate();
    if (bTriggerEvent && old != iIndex) send(*this, DUI_MSGTYPE_ITEMSELECT, iIndex, old);
    return true;
}

void CComboUI::ItemPressed(int iIndex, WORD) { SelectItem(iIndex); }

// The combo's text is that of its current element, and empty when there is none.
CDuiString CComboUI::GetText() const {
    CControlUI* c = GetItemAt(m_iCurSel);
    return c ? c->GetText() : CDuiString();
}

// Skips the container's layout, since the elements are not shown inside the combo.
void CComboUI::SetPos(RECT rc, bool bNeedInvalidate) { CControlUI::SetPos(rc, bNeedInvalidate); }

// Skips the elements as well, so the mouse finds the combo and not a hidden element.
CControlUI* CComboUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
    return CControlUI::FindControl(Proc, pData, uFlags);
}

void CComboUI::DoEvent(TEventUI& event) {
    if (!IsEnabled()) return;
    if (event.Type == UIEVENT_BUTTONDOWN) {
        if (m_pDrop)
            CloseDropDown();
        else
            ShowDropDown();
        return;
    }
    if (event.Type == UIEVENT_KILLFOCUS) {
        CloseDropDown();
        CContainerUI::DoEvent(event);
        return;
    }
    // With the list open, keys move its highlight and Return takes it over. With it closed, Up and
    // Down change the selection directly and notify at once.
    if (event.Type == UIEVENT_KEYDOWN && m_pDrop) {
        switch (event.chKey) {
            case VK_UP: m_pDrop->Step(-1); break;
            case VK_DOWN: m_pDrop->Step(1); break;
            case VK_RETURN: m_pDrop->ChooseCurrent(); break;
            case VK_ESCAPE: CloseDropDown(); break;
            default: break;
        }
        return;
    }
    if (event.Type == UIEVENT_KEYDOWN) {
        if (event.chKey == VK_UP && m_iCurSel > 0) SelectItem(m_iCurSel - 1);
        if (event.chKey == VK_DOWN) SelectItem(m_iCurSel + 1);
        return;
    }
    if (event.Type == UIEVENT_SCROLLWHEEL) {
        // A nonzero low word counts as scrolling down. Scrolling up stops at the first element and
        // does not clear the selection.
        const bool down = LOWORD(event.wParam) != 0;
        if (down)
            SelectItem(m_iCurSel + 1);
        else if (m_iCurSel > 0)
            SelectItem(m_iCurSel - 1);
        return;
    }
    CControlUI::DoEvent(event);
}

void CComboUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    RECT visible;
    if (!dui::intersect(rcPaint, GetPos(), &visible)) return;
    CControlUI::DoPaint(hDC, rcPaint);
    const CDuiString text = GetText();
    if (text.IsEmpty()) return;
    RECT rc = GetPos();
    rc.left += m_rcTextPadding.left;
    rc.top += m_rcTextPadding.top;
    rc.right -= m_rcTextPadding.right;
    rc.bottom -= m_rcTextPadding.bottom;
    CRenderEngine::DrawText(hDC, GetManager(), rc, text, m_dwTextColor, GetFont(), DT_VCENTER | DT_SINGLELINE);
}

void CComboUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (pstrName == nullptr || pstrValue == nullptr) return;
    RECT rc;
    DWORD color;
    // Nothing more to do here: the style is kept in m_ListInfo and copied to the drop list when
    // that opens, so a change does not reach a list already open.
    if (applyListInfo(m_ListInfo, pstrName, pstrValue)) {
    } else if (named(pstrName, _T("textpadding"))) {
        if (dui::parseRect(pstrValue, &rc)) m_rcTextPadding = rc;
    } else if (named(pstrName, _T("textcolor"))) {
        if (dui::parseColor(pstrValue, &color)) m_dwTextColor = color;
    } else if (named(pstrName, _T("dropboxsize"))) {
        SIZE sz;
        if (dui::parseSize(pstrValue, &sz)) m_szDropBox = sz;
    } else {
        CContainerUI::SetAttribute(pstrName, pstrValue);
    }
}

}  // namespace DuiLib
