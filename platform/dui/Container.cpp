#include "platform/dui/Container.h"

#include <algorithm>
#include <cwchar>
#include <vector>

#include "platform/dui/AttributeValues.h"
#include "platform/dui/DialogBuilder.h"
#include "platform/dui/PaintManager.h"
#include "platform/dui/RenderEngine.h"

namespace DuiLib {

namespace {

CControlUI* findByName(CControlUI* control, LPVOID data) {
    const auto* name = static_cast<LPCTSTR>(data);
    return control->GetName() == name ? control : nullptr;
}

int clampSize(int v, int lo, int hi) {
    if (hi < lo) hi = lo;
    return std::max(lo, std::min(v, hi));
}

// One child of a stacking layout.
struct Slot {
    CControlUI* control;
    bool flexible;
    int size;  // along the stacking direction
    int minimum;
    int maximum;
};

// Shares room among the flexible slots equally within their limits; fixed ones keep their size.
void share(std::vector<Slot>& slots, int room) {
    std::vector<Slot*> open;
    for (Slot& s : slots) {
        if (s.flexible)
            open.push_back(&s);
        else
            room -= s.size;
    }
    bool changed = true;
    while (changed && !open.empty()) {
        changed = false;
        const int each = room / static_cast<int>(open.size());
        for (auto it = open.begin(); it != open.end(); ++it) {
            Slot* s = *it;
            if (each < s->minimum || each > s->maximum) {
                s->size = each < s->minimum ? s->minimum : s->maximum;
                room -= s->size;
                open.erase(it);
                changed = true;
                break;
            }
        }
    }
    if (open.empty()) return;
    const int each = room / static_cast<int>(open.size());
    for (Slot* s : open) s->size = each;
    // What the division leaves over goes to the last of them.
    open.back()->size += room - each * static_cast<int>(open.size());
    if (open.back()->size < open.back()->minimum) open.back()->size = open.back()->minimum;
}

// Lays out a vertical (or horizontal) stack in room.
void stack(CContainerUI& box, const RECT& room, int childPadding, bool vertical) {
    const int along = vertical ? room.bottom - room.top : room.right - room.left;
    const int across = vertical ? room.right - room.left : room.bottom - room.top;
    std::vector<Slot> slots;
    int used = 0;
    for (int i = 0; i < box.GetCount(); ++i) {
        CControlUI* c = box.GetItemAt(i);
        if (!c->IsVisible() || c->IsFloat()) continue;
        const SIZE estimate = c->EstimateSize(SIZE{room.right - room.left, room.bottom - room.top});
        const RECT pad = c->GetPadding();
        Slot s;
        s.control = c;
        s.minimum = vertical ? c->GetMinHeight() : c->GetMinWidth();
        s.maximum = vertical ? c->GetMaxHeight() : c->GetMaxWidth();
        const int fixed = vertical ? estimate.cy : estimate.cx;
        s.flexible = fixed <= 0;
        s.size = s.flexible ? 0 : clampSize(fixed, s.minimum, s.maximum);
        used += vertical ? pad.top + pad.bottom : pad.left + pad.right;
        slots.push_back(s);
    }
    if (!slots.empty()) used += childPadding * static_cast<int>(slots.size() - 1);
    share(slots, along - used);

    int position = vertical ? room.top : room.left;
    for (const Slot& s : slots) {
        CControlUI* c = s.control;
        const RECT pad = c->GetPadding();
        const SIZE estimate = c->EstimateSize(SIZE{room.right - room.left, room.bottom - room.top});
        const int fixedAcross = vertical ? estimate.cx : estimate.cy;
        const int minAcross = vertical ? c->GetMinWidth() : c->GetMinHeight();
        const int maxAcross = vertical ? c->GetMaxWidth() : c->GetMaxHeight();
        const int padBefore = vertical ? pad.left : pad.top;
        const int padAfter = vertical ? pad.right : pad.bottom;
        const int acrossSize = fixedAcross > 0
                                   ? clampSize(fixedAcross, minAcross, maxAcross)
                                   : clampSize(across - padBefore - padAfter, minAcross, maxAcross);
        RECT rc;
        if (vertical) {
            position += pad.top;
            rc.left = room.left + pad.left;
            rc.right = rc.left + acrossSize;
            rc.top = position;
            rc.bottom = position + s.size;
            position = rc.bottom + pad.bottom + childPadding;
        } else {
            position += pad.left;
            rc.top = room.top + pad.top;
            rc.bottom = rc.top + acrossSize;
            rc.left = position;
            rc.right = position + s.size;
            position = rc.right + pad.right + childPadding;
        }
        c->SetPos(rc, false);
    }
}

}  // namespace

// ---- CContainerUI ----

CContainerUI::CContainerUI() = default;

CContainerUI::~CContainerUI() {
    // Children go first, while the manager still knows them.
    RemoveAll();
}

LPCTSTR CContainerUI::GetClass() const { return _T("ContainerUI"); }

LPVOID CContainerUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && std::wcscmp(pstrName, _T("IContainer")) == 0) return static_cast<IContainerUI*>(this);
    if (pstrName && std::wcscmp(pstrName, _T("Container")) == 0) return static_cast<CContainerUI*>(this);
    return CControlUI::GetInterface(pstrName);
}

CControlUI* CContainerUI::GetItemAt(int iIndex) const {
    return static_cast<CControlUI*>(m_items.GetAt(iIndex));
}

int CContainerUI::GetItemIndex(CControlUI* pControl) const { return m_items.Find(pControl); }

bool CContainerUI::SetItemIndex(CControlUI* pControl, int iIndex) {
    const int at = m_items.Find(pControl);
    if (at < 0 || iIndex < 0 || iIndex >= m_items.GetSize()) return false;
    m_items.Remove(at);
    m_items.InsertAt(iIndex, pControl);
    NeedUpdate();
    return true;
}

int CContainerUI::GetCount() const { return m_items.GetSize(); }

bool CContainerUI::Add(CControlUI* pControl) { return AddAt(pControl, m_items.GetSize()); }

bool CContainerUI::AddAt(CControlUI* pControl, int iIndex) {
    if (pControl == nullptr || iIndex < 0 || iIndex > m_items.GetSize() || m_items.Find(pControl) >= 0)
        return false;
    if (!m_items.InsertAt(iIndex, pControl)) return false;
    if (GetManager())
        GetManager()->InitControls(pControl, this);
    else
        pControl->SetManager(nullptr, this, false);
    if (!IsVisible()) pControl->SetInternVisible(false);
    NeedUpdate();
    return true;
}

void CContainerUI::destroyChild(CControlUI* child) {
    CPaintManagerUI* manager = GetManager();
    if (manager && manager->IsDispatching()) {
        // Detached now, deleted when the dispatch is over.
        manager->ReapObjects(child);
        child->SetManager(nullptr, nullptr, false);
        manager->AddDelayedCleanup(child);
        return;
    }
    // Each control of it forgets itself with its manager on the way out.
    delete child;
}

bool CContainerUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
    const int at = m_items.Find(pControl);
    if (at < 0) return false;
    return RemoveAt(at, bDoNotDestroy);
}

bool CContainerUI::RemoveAt(int iIndex, bool bDoNotDestroy) {
    CControlUI* child = GetItemAt(iIndex);
    if (child == nullptr) return false;
    m_items.Remove(iIndex);
    if (!bDoNotDestroy && m_bAutoDestroy) {
        destroyChild(child);
    } else {
        if (GetManager()) GetManager()->ReapObjects(child);
        child->SetManager(nullptr, nullptr, false);
    }
    NeedUpdate();
    return true;
}

void CContainerUI::RemoveAll() {
    while (m_items.GetSize() > 0) RemoveAt(m_items.GetSize() - 1);
}

CControlUI* CContainerUI::FindSubControl(LPCTSTR pstrSubControlName) {
    if (pstrSubControlName == nullptr) return nullptr;
    return FindControl(findByName, const_cast<LPTSTR>(pstrSubControlName), UIFIND_ALL);
}

int CContainerUI::FindSelectable(int iIndex, bool bForward) const {
    const int count = GetCount();
    if (count == 0) return -1;
    iIndex = std::max(0, std::min(iIndex, count - 1));
    for (int i = iIndex; bForward ? i < count : i >= 0; i += bForward ? 1 : -1) {
        CControlUI* c = GetItemAt(i);
        if (c->GetInterface(_T("ListItem")) != nullptr && c->IsVisible() && c->IsEnabled()) return i;
    }
    // Nothing that way: the other way round from the same start.
    for (int i = iIndex; bForward ? i >= 0 : i < count; i += bForward ? -1 : 1) {
        CControlUI* c = GetItemAt(i);
        if (c->GetInterface(_T("ListItem")) != nullptr && c->IsVisible() && c->IsEnabled()) return i;
    }
    return -1;
}

RECT CContainerUI::GetInset() const { return m_rcInset; }
void CContainerUI::SetInset(RECT rcInset) {
    m_rcInset = rcInset;
    NeedUpdate();
}
int CContainerUI::GetChildPadding() const { return m_iChildPadding; }
void CContainerUI::SetChildPadding(int iPadding) {
    m_iChildPadding = std::max(0, iPadding);
    NeedUpdate();
}
bool CContainerUI::IsAutoDestroy() const { return m_bAutoDestroy; }
void CContainerUI::SetAutoDestroy(bool bAuto) { m_bAutoDestroy = bAuto; }
bool CContainerUI::IsMouseChildEnabled() const { return m_bMouseChildEnabled; }
void CContainerUI::SetMouseChildEnabled(bool bEnable) { m_bMouseChildEnabled = bEnable; }

void CContainerUI::SetVisible(bool bVisible) {
    CControlUI::SetVisible(bVisible);
    for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->SetInternVisible(IsVisible());
}

void CContainerUI::SetInternVisible(bool bVisible) {
    CControlUI::SetInternVisible(bVisible);
    for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->SetInternVisible(IsVisible());
}

void CContainerUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
    // A subtree that joined this manager already only moves: its controls stay as they are.
    if (!(bInit && IsInitialisedFor(pManager)))
        for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->SetManager(pManager, this, bInit);
    CControlUI::SetManager(pManager, pParent, bInit);
}

CControlUI* CContainerUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
    if ((uFlags & UIFIND_VISIBLE) && !IsVisible()) return nullptr;
    if ((uFlags & UIFIND_ENABLED) && !IsEnabled()) return nullptr;
    if ((uFlags & UIFIND_HITTEST) && pData) {
        const POINT pt = *static_cast<const POINT*>(pData);
        const RECT& rc = GetPos();
        if (pt.x < rc.left || pt.x >= rc.right || pt.y < rc.top || pt.y >= rc.bottom) return nullptr;
        if (!m_bMouseChildEnabled) return CControlUI::FindControl(Proc, pData, uFlags);
    }
    if (uFlags & UIFIND_ME_FIRST) {
        if (CControlUI* me = CControlUI::FindControl(Proc, pData, uFlags)) return me;
    }
    const int count = GetCount();
    if (uFlags & UIFIND_TOP_FIRST) {
        for (int i = count - 1; i >= 0; --i)
            if (CControlUI* found = GetItemAt(i)->FindControl(Proc, pData, uFlags)) return found;
    } else {
        for (int i = 0; i < count; ++i)
            if (CControlUI* found = GetItemAt(i)->FindControl(Proc, pData, uFlags)) return found;
    }
    if (uFlags & UIFIND_ME_FIRST) return nullptr;
    return CControlUI::FindControl(Proc, pData, uFlags);
}

RECT CContainerUI::InsetRect() const {
    const RECT& rc = GetPos();
    RECT room{rc.left + m_rcInset.left, rc.top + m_rcInset.top, rc.right - m_rcInset.right,
              rc.bottom - m_rcInset.bottom};
    if (room.right < room.left) room.right = room.left;
    if (room.bottom < room.top) room.bottom = room.top;
    return room;
}

void CContainerUI::SetFloatPos(int iIndex) {
    CControlUI* c = GetItemAt(iIndex);
    if (c == nullptr || !c->IsVisible() || !c->IsFloat()) return;
    const RECT& rc = GetPos();
    const SIZE xy = c->GetFixedXY();
    const SIZE estimate = c->EstimateSize(SIZE{rc.right - rc.left, rc.bottom - rc.top});
    const int w = clampSize(estimate.cx, c->GetMinWidth(), c->GetMaxWidth());
    const int h = clampSize(estimate.cy, c->GetMinHeight(), c->GetMaxHeight());
    c->SetPos(RECT{rc.left + xy.cx, rc.top + xy.cy, rc.left + xy.cx + w, rc.top + xy.cy + h}, false);
}

void CContainerUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    // A plain container lays every child over its whole inset.
    const RECT room = InsetRect();
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* c = GetItemAt(i);
        if (!c->IsVisible()) continue;
        if (c->IsFloat()) {
            SetFloatPos(i);
            continue;
        }
        const RECT pad = c->GetPadding();
        c->SetPos(
            RECT{room.left + pad.left, room.top + pad.top, room.right - pad.right, room.bottom - pad.bottom},
            false);
    }
}

void CContainerUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    RECT visible;
    if (!dui::intersect(rcPaint, GetPos(), &visible)) return;
    CRenderClip clip(hDC, visible);
    CControlUI::DoPaint(hDC, rcPaint);
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* c = GetItemAt(i);
        if (!c->IsVisible()) continue;
        RECT part;
        if (!dui::intersect(visible, c->GetPos(), &part)) continue;
        c->DoPaint(hDC, visible);
    }
}

void CContainerUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (pstrName == nullptr || pstrValue == nullptr) return;
    RECT rc;
    int n;
    if (std::wcscmp(pstrName, _T("inset")) == 0) {
        if (dui::parseRect(pstrValue, &rc)) SetInset(rc);
    } else if (std::wcscmp(pstrName, _T("childpadding")) == 0) {
        if (dui::parseInt(pstrValue, &n)) SetChildPadding(n);
    } else if (std::wcscmp(pstrName, _T("mousechild")) == 0) {
        SetMouseChildEnabled(dui::parseBool(pstrValue));
    } else {
        CControlUI::SetAttribute(pstrName, pstrValue);
    }
}

void CContainerUI::DoEvent(TEventUI& event) { CControlUI::DoEvent(event); }

// ---- CVerticalLayoutUI / CHorizontalLayoutUI ----

LPCTSTR CVerticalLayoutUI::GetClass() const { return _T("VerticalLayoutUI"); }
LPVOID CVerticalLayoutUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && std::wcscmp(pstrName, _T("VerticalLayout")) == 0)
        return static_cast<CVerticalLayoutUI*>(this);
    return CContainerUI::GetInterface(pstrName);
}

void CVerticalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    for (int i = 0; i < GetCount(); ++i) SetFloatPos(i);
    stack(*this, InsetRect(), GetChildPadding(), true);
}

LPCTSTR CHorizontalLayoutUI::GetClass() const { return _T("HorizontalLayoutUI"); }
LPVOID CHorizontalLayoutUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && std::wcscmp(pstrName, _T("HorizontalLayout")) == 0)
        return static_cast<CHorizontalLayoutUI*>(this);
    return CContainerUI::GetInterface(pstrName);
}

void CHorizontalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    for (int i = 0; i < GetCount(); ++i) SetFloatPos(i);
    stack(*this, InsetRect(), GetChildPadding(), false);
}

// ---- CTabLayoutUI ----

LPCTSTR CTabLayoutUI::GetClass() const { return _T("TabLayoutUI"); }
LPVOID CTabLayoutUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && std::wcscmp(pstrName, _T("TabLayout")) == 0) return static_cast<CTabLayoutUI*>(this);
    return CContainerUI::GetInterface(pstrName);
}

bool CTabLayoutUI::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

bool CTabLayoutUI::AddAt(CControlUI* pControl, int iIndex) {
    if (!CContainerUI::AddAt(pControl, iIndex)) return false;
    if (m_iCurSel < 0) {
        m_iCurSel = iIndex;
        pControl->SetVisible(true);
    } else {
        if (iIndex <= m_iCurSel) ++m_iCurSel;
        pControl->SetVisible(false);
    }
    return true;
}

bool CTabLayoutUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
    const int at = GetItemIndex(pControl);
    if (at < 0) return false;
    if (!CContainerUI::RemoveAt(at, bDoNotDestroy)) return false;
    if (at == m_iCurSel) {
        m_iCurSel = -1;
        if (GetCount() > 0) SelectItem(std::min(at, GetCount() - 1));
    } else if (at < m_iCurSel) {
        --m_iCurSel;
    }
    return true;
}

void CTabLayoutUI::RemoveAll() {
    m_iCurSel = -1;
    CContainerUI::RemoveAll();
}

int CTabLayoutUI::GetCurSel() const { return m_iCurSel; }

bool CTabLayoutUI::SelectItem(int iIndex) {
    if (iIndex < 0 || iIndex >= GetCount()) return false;
    if (iIndex == m_iCurSel) return true;
    m_iCurSel = iIndex;
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* c = GetItemAt(i);
        if (i == iIndex) {
            c->SetVisible(true);
        } else {
            c->SetVisible(false);
            // The focus does not stay in a page that is no longer shown.
            CPaintManagerUI* manager = GetManager();
            CControlUI* focus = manager ? manager->GetFocus() : nullptr;
            for (CControlUI* f = focus; f; f = f->GetParent())
                if (f == c) {
                    manager->SetFocus(nullptr);
                    break;
                }
        }
    }
    NeedParentUpdate();
    return true;
}

bool CTabLayoutUI::SelectItem(CControlUI* pControl) {
    const int at = GetItemIndex(pControl);
    return at >= 0 && SelectItem(at);
}

void CTabLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    const RECT room = InsetRect();
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* c = GetItemAt(i);
        if (!c->IsVisible()) continue;
        if (c->IsFloat()) {
            SetFloatPos(i);
            continue;
        }
        const RECT pad = c->GetPadding();
        c->SetPos(
            RECT{room.left + pad.left, room.top + pad.top, room.right - pad.right, room.bottom - pad.bottom},
            false);
    }
}

void CTabLayoutUI::DoInit() {
    if (m_iPendingSel >= 0 && SelectItem(m_iPendingSel)) m_iPendingSel = -1;
    CContainerUI::DoInit();
}

void CTabLayoutUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    int n;
    if (pstrName && std::wcscmp(pstrName, _T("selectedid")) == 0) {
        if (dui::parseInt(pstrValue, &n) && n >= 0 && !SelectItem(n)) m_iPendingSel = n;
        return;
    }
    CContainerUI::SetAttribute(pstrName, pstrValue);
}

// ---- CTileLayoutUI ----

LPCTSTR CTileLayoutUI::GetClass() const { return _T("TileLayoutUI"); }
LPVOID CTileLayoutUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && std::wcscmp(pstrName, _T("TileLayout")) == 0) return static_cast<CTileLayoutUI*>(this);
    return CContainerUI::GetInterface(pstrName);
}

SIZE CTileLayoutUI::GetItemSize() const { return m_szItem; }
void CTileLayoutUI::SetItemSize(SIZE szItem) {
    m_szItem = SIZE{std::max<LONG>(0, szItem.cx), std::max<LONG>(0, szItem.cy)};
    NeedUpdate();
}
int CTileLayoutUI::GetColumns() const { return m_nColumns; }
void CTileLayoutUI::SetColumns(int nCols) {
    if (nCols <= 0) return;
    m_nColumns = nCols;
    NeedUpdate();
}

void CTileLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    const RECT room = InsetRect();
    const int padding = GetChildPadding();
    const int roomWidth = room.right - room.left;
    int columns = m_nColumns;
    int cellWidth;
    if (m_szItem.cx > 0) {
        cellWidth = m_szItem.cx;
        columns = std::max(1, (roomWidth + padding) / (cellWidth + padding));
    } else {
        columns = std::max(1, columns);
        cellWidth = std::max(0, (roomWidth - padding * (columns - 1)) / columns);
    }
    std::vector<CControlUI*> flow;
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* c = GetItemAt(i);
        if (!c->IsVisible()) continue;
        if (c->IsFloat()) {
            SetFloatPos(i);
            continue;
        }
        flow.push_back(c);
    }
    int top = room.top;
    for (size_t rowStart = 0; rowStart < flow.size(); rowStart += static_cast<size_t>(columns)) {
        const size_t rowEnd = std::min(flow.size(), rowStart + static_cast<size_t>(columns));
        int rowHeight = m_szItem.cy;
        if (rowHeight <= 0) {
            for (size_t i = rowStart; i < rowEnd; ++i) {
                const SIZE estimate = flow[i]->EstimateSize(SIZE{cellWidth, 0});
                const RECT pad = flow[i]->GetPadding();
                rowHeight = std::max<int>(rowHeight, estimate.cy + pad.top + pad.bottom);
            }
        }
        for (size_t i = rowStart; i < rowEnd; ++i) {
            const int column = static_cast<int>(i - rowStart);
            const int left = room.left + column * (cellWidth + padding);
            const RECT pad = flow[i]->GetPadding();
            flow[i]->SetPos(RECT{left + pad.left, top + pad.top, left + cellWidth - pad.right,
                                 top + rowHeight - pad.bottom},
                            false);
        }
        top += rowHeight + padding;
    }
}

void CTileLayoutUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    SIZE size;
    int n;
    if (pstrName && std::wcscmp(pstrName, _T("itemsize")) == 0) {
        if (dui::parseSize(pstrValue, &size)) SetItemSize(size);
    } else if (pstrName && std::wcscmp(pstrName, _T("columns")) == 0) {
        if (dui::parseInt(pstrValue, &n)) SetColumns(n);
    } else {
        CContainerUI::SetAttribute(pstrName, pstrValue);
    }
}

// ---- CChildLayoutUI ----

LPCTSTR CChildLayoutUI::GetClass() const { return _T("ChildLayoutUI"); }
LPVOID CChildLayoutUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && std::wcscmp(pstrName, _T("ChildLayout")) == 0) return static_cast<CChildLayoutUI*>(this);
    return CContainerUI::GetInterface(pstrName);
}

void CChildLayoutUI::Init() {
    if (!m_pstrXMLFile.IsEmpty() && GetCount() == 0 && GetManager()) {
        CDialogBuilder builder;
        CControlUI* child = builder.Create(m_pstrXMLFile.GetData(), nullptr, nullptr, GetManager(), nullptr);
        if (child) Add(child);
    }
    CContainerUI::Init();
}

void CChildLayoutUI::SetChildLayoutXML(CDuiString pXML) { m_pstrXMLFile = pXML; }
CDuiString CChildLayoutUI::GetChildLayoutXML() { return m_pstrXMLFile; }

void CChildLayoutUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (pstrName && std::wcscmp(pstrName, _T("xmlfile")) == 0)
        SetChildLayoutXML(pstrValue);
    else
        CContainerUI::SetAttribute(pstrName, pstrValue);
}

}  // namespace DuiLib
