/*
 * Holds, places, paints, searches and scrolls the children of a control, first in a plain
 * container and then in layouts that stack, tab or tile them or load one from XML. SetPos drives
 * the layout: a scrolling layout places its children inside ScrollViewRect, shifted back by the
 * scroll position, and hands the length it needed to ProcessScrollBar. That sets ranges and bars
 * and may run SetPos once more when the room changed. Scrolling goes the same way, from
 * SetScrollPos through Relayout back to SetPos. Children leave through RemoveAt, which either
 * deletes them, at once or after the current dispatch, or detaches them for the caller.
 */
#include "platform/dui/Container.h"

#include <algorithm>
#include <cwchar>
#include <vector>

#include "platform/dui/AttributeValues.h"
#include "platform/dui/Canvas.h"
#include "platform/dui/DialogBuilder.h"
#include "platform/dui/PaintManager.h"
#include "platform/dui/RenderEngine.h"

namespace DuiLib {

namespace {

// The callback FindSubControl passes down the tree: data is the wanted name, and a null answer
// lets the search go on.
CControlUI* findByName(CControlUI* control, LPVOID data) {
    const auto* name = static_cast<LPCTSTR>(data);
    return control->GetName() == name ? control : nullptr;
}

// The lower limit wins when the two contradict each other: 50 held between 80 and 60 gives 80.
int clampSize(int v, int lo, int hi) {
    if (hi < lo) hi = lo;
    return std::max(lo, std::min(v, hi));
}

// One child of a stacking layout.
struct Slot {
    // Not owned; the pointer is good only while the child list stays unchanged, which holds for
    // one run of stack.
    CControlUI* control;
    // The child gave no size of its own along the stack, so share works one out; otherwise size is
    // settled before share runs.
    bool flexible;
    int size;  // along the stacking direction
    // Both limits are measured along the stack: heights in a vertical one, widths in a horizontal
    // one.
    int minimum;
    int maximum;
};

// Shares room among the flexible slots equally within their limits; fixed ones keep their size.
void share(std::vector<Slot>& slots, int room) {
    // Slots whose size is still undecided. The pointers lead into slots, which must not grow while
    // they are in use.
    std::vector<Slot*> open;
    for (Slot& s : slots) {
        if (s.flexible)
            open.push_back(&s);
        else
            room -= s.size;
    }
    // Each round offers the open slots an equal part and settles the first one that cannot take
    // it. With room 100 and three slots, one with minimum 50 and the others with 0, the part is
    // 33; the first slot gets 50, and the next round gives the other two 25 each.
    bool changed = true;
    while (changed && !open.empty()) {
        changed = false;
        const int each = room / static_cast<int>(open.size());
        for (auto it = open.begin(); it != open.end(); ++it) {
            Slot* s = *it;
            // When the fixed slots have used more than the room, the part turns negative and a
            // slot with minimum 0 is settled at 0.
            if (each < s->minimum || each > s->maximum) {
                s->size = each < s->minimum ? s->minimum : s->maximum;
                room -= s->size;
                // Erasing makes the iterator invalid and changes the equal part, so the pass stops
                // here and starts again with the slots left.
                open.erase(it);
                changed = true;
                break;
            }
        }
    }
    // Every flexible slot may have met a limit; this also keeps the division below from dividing
    // by zero.
    if (open.empty()) return;
    // The part now fits all open slots, apart from the remainder: room 100 for three gives 33, 33
    // and 34.
    const int each = room / static_cast<int>(open.size());
    for (Slot* s : open) s->size = each;
    // What the division leaves over goes to the last of them.
    open.back()->size += room - each * static_cast<int>(open.size());
    // A small negative room divides to zero and gets past the loop: room -1 for two slots gives a
    // part of 0 and leaves -1 on the last one, which is raised to its minimum here.
    if (open.back()->size < open.back()->minimum) open.back()->size = open.back()->minimum;
}

// Lays out a vertical (or horizontal) stack in room, shifted back by offset (the scroll
// position); returns the length of the content along the stack.
int stack(CContainerUI& box, const RECT& room, int childPadding, bool vertical, int offset) {
    // The same code serves both directions: along is the room in the stacking direction, across
    // the room at right angles to it.
    const int along = vertical ? room.bottom - room.top : room.right - room.left;
    const int across = vertical ? room.right - room.left : room.bottom - room.top;
    std::vector<Slot> slots;
    int used = 0;
    for (int i = 0; i < box.GetCount(); ++i) {
        CControlUI* c = box.GetItemAt(i);
        // Hidden children take neither room nor child padding; floating ones are placed by
        // SetFloatPos. Neither gets a slot.
        if (!c->IsVisible() || c->IsFloat()) continue;
        const SIZE estimate = c->EstimateSize(SIZE{room.right - room.left, room.bottom - room.top});
        const RECT pad = c->GetPadding();
        Slot s;
        s.control = c;
        s.minimum = vertical ? c->GetMinHeight() : c->GetMinWidth();
        s.maximum = vertical ? c->GetMaxHeight() : c->GetMaxWidth();
        const int fixed = vertical ? estimate.cy : estimate.cx;
        // An estimate of zero or less along the stack means the child takes a part of what is left
        // over.
        s.flexible = fixed <= 0;
        s.size = s.flexible ? 0 : clampSize(fixed, s.minimum, s.maximum);
        // Paddings are counted here and kept out of the slot sizes, so share divides only the room
        // that children can really fill.
        used += vertical ? pad.top + pad.bottom : pad.left + pad.right;
        slots.push_back(s);
    }
    // Child padding stands between neighbours only: three slots have two gaps.
    if (!slots.empty()) used += childPadding * static_cast<int>(slots.size() - 1);
    share(slots, along - used);

    // The scroll offset moves the starting point back, so children scrolled past get places before
    // the room. The first position is kept so that the returned length does not depend on the
    // offset.
    int position = (vertical ? room.top : room.left) - offset;
    const int first = position;
    for (const Slot& s : slots) {
        CControlUI* c = s.control;
        const RECT pad = c->GetPadding();
        const SIZE estimate = c->EstimateSize(SIZE{room.right - room.left, room.bottom - room.top});
        const int fixedAcross = vertical ? estimate.cx : estimate.cy;
        const int minAcross = vertical ? c->GetMinWidth() : c->GetMinHeight();
        const int maxAcross = vertical ? c->GetMaxWidth() : c->GetMaxHeight();
        const int padBefore = vertical ? pad.left : pad.top;
        const int padAfter = vertical ? pad.right : pad.bottom;
        // At right angles to the stack a child keeps its own size if it has one, and otherwise
        // fills the room less its padding. Its limits apply in both cases.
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
            // Leaves position where the next child's padding begins. With padding 2 before and 3
            // after, size 20 and child padding 5, a child moves it on by 30.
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
    // Without slots no child padding was added, so the subtraction below would give a wrong
    // length.
    if (slots.empty()) return 0;
    // Takes off the child padding that was added after the last child.
    return position - childPadding - first;
}

}  // namespace

// ---- CContainerUI ----

CContainerUI::CContainerUI() = default;

// Calls made from a destructor reach this class's own versions, not those of a derived layout, so
// a derived class cannot count on its RemoveAt or RemoveAll running here.
CContainerUI::~CContainerUI() {
    // Children go first, while the manager still knows them.
    RemoveAll();
}

LPCTSTR CContainerUI::GetClass() const { return _T("ContainerUI"); }

// Answers by name with the pointer already cast to the type asked for, since the caller gets an
// untyped pointer. Names not known here go on to the base class.
LPVOID CContainerUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && std::wcscmp(pstrName, _T("IContainer")) == 0) return static_cast<IContainerUI*>(this);
    if (pstrName && std::wcscmp(pstrName, _T("Container")) == 0) return static_cast<CContainerUI*>(this);
    return CControlUI::GetInterface(pstrName);
}

CControlUI* CContainerUI::GetItemAt(int iIndex) const {
    return static_cast<CControlUI*>(m_items.GetAt(iIndex));
}

int CContainerUI::GetItemIndex(CControlUI* pControl) const { return m_items.Find(pControl); }

// Moves a child without detaching it from the manager or its parent. iIndex is the place in the
// finished order: moving A to 2 in A B C D gives B C A D. Indexes outside the list are refused
// before anything is taken out.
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

// Inserts a control and makes this container its parent. iIndex may equal the count, which
// appends. On false the control has not been taken in and still belongs to the caller.
bool CContainerUI::AddAt(CControlUI* pControl, int iIndex) {
    // A child already here is refused; only a control whose parent is this one can be (a new
    // control has none), so adding does not search the children.
    if (pControl == nullptr || iIndex < 0 || iIndex > m_items.GetSize() ||
        (pControl->GetParent() == this && m_items.Find(pControl) >= 0))
        return false;
    if (!m_items.InsertAt(iIndex, pControl)) return false;
    // With a manager the whole subtree is initialised for it now. Without one only the parent link
    // is set, and the manager arrives later through SetManager.
    if (GetManager())
        GetManager()->InitControls(pControl, this);
    else
        pControl->SetManager(nullptr, this, false);
    // A control added to a hidden container must count as hidden too, as its siblings do.
    if (!IsVisible()) pControl->SetInternVisible(false);
    NeedUpdate();
    return true;
}

// Disposes of a child that is already out of the list. During a dispatch a handler further up the
// call stack may still be using the control, so deletion has to wait.
void CContainerUI::destroyChild(CControlUI* child) {
    CPaintManagerUI* manager = GetManager();
    // ReapObjects comes first, while the child is still tied to the manager; the detaching that
    // follows takes away its manager and parent.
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

// Finds the index and leaves the work to RemoveAt, so a layout with its own RemoveAt does its
// bookkeeping this way too.
bool CContainerUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
    const int at = m_items.Find(pControl);
    if (at < 0) return false;
    return RemoveAt(at, bDoNotDestroy);
}

// Takes one child out of the list and then destroys or releases it. With bDoNotDestroy set, or
// automatic destruction off, the control lives on and belongs to the caller.
bool CContainerUI::RemoveAt(int iIndex, bool bDoNotDestroy) {
    CControlUI* child = GetItemAt(iIndex);
    if (child == nullptr) return false;
    // The list entry goes before the child does, so nothing that runs during destruction can reach
    // the child through this container.
    m_items.Remove(iIndex);
    if (!bDoNotDestroy && m_bAutoDestroy) {
        destroyChild(child);
    } else {
        // The manager has to drop its references to a released child as well, since the child may
        // outlive or leave this window.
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
    // The cast only takes off the const that the untyped data parameter cannot carry; findByName
    // just reads the text. The flags must not include UIFIND_HITTEST, because FindControl would
    // then read the data as a point.
    return FindControl(findByName, const_cast<LPTSTR>(pstrSubControlName), UIFIND_ALL);
}

// Finds a visible, enabled list item, starting at iIndex itself. With five children, start 2 and
// forward, it tries 2, 3, 4 and then 2, 1, 0. The answer is -1 when none qualifies.
int CContainerUI::FindSelectable(int iIndex, bool bForward) const {
    const int count = GetCount();
    if (count == 0) return -1;
    // A start outside the list is moved to the nearest end, so -1 begins at the first child.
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

// Children are given what IsVisible answers after the base call, not the argument, because the
// container can still be hidden for another reason.
void CContainerUI::SetVisible(bool bVisible) {
    CControlUI::SetVisible(bVisible);
    for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->SetInternVisible(IsVisible());
}

void CContainerUI::SetInternVisible(bool bVisible) {
    CControlUI::SetInternVisible(bVisible);
    for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->SetInternVisible(IsVisible());
}

// Passes the manager on to the children and bars before the container takes it. IsInitialisedFor
// has to be asked first, while the container still has its earlier state.
void CContainerUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
    // A subtree that joined this manager already only moves: its controls stay as they are.
    if (!(bInit && IsInitialisedFor(pManager)))
        for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->SetManager(pManager, this, bInit);
    for (CScrollBarUI* bar : {m_pVerticalScrollBar.get(), m_pHorizontalScrollBar.get()})
        if (bar) bar->SetManager(pManager, this, bInit);
    CControlUI::SetManager(pManager, pParent, bInit);
}

// Searches this container, its bars and its children in an order set by the flags. A container
// that fails the visible or enabled test hides its whole subtree from the search.
CControlUI* CContainerUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
    if ((uFlags & UIFIND_VISIBLE) && !IsVisible()) return nullptr;
    if ((uFlags & UIFIND_ENABLED) && !IsEnabled()) return nullptr;
    // In a hit test the data is a point. The right and bottom edges lie outside: a container from
    // 0 to 100 does not hold x = 100.
    if ((uFlags & UIFIND_HITTEST) && pData) {
        const POINT pt = *static_cast<const POINT*>(pData);
        const RECT& rc = GetPos();
        if (pt.x < rc.left || pt.x >= rc.right || pt.y < rc.top || pt.y >= rc.bottom) return nullptr;
        // Bars lie over the children, so a point on a visible bar is answered by that bar alone,
        // even when its answer is null.
        for (CScrollBarUI* bar : {m_pVerticalScrollBar.get(), m_pHorizontalScrollBar.get()}) {
            if (bar == nullptr || !bar->IsVisible()) continue;
            const RECT& b = bar->GetPos();
            if (pt.x >= b.left && pt.x < b.right && pt.y >= b.top && pt.y < b.bottom)
                return bar->FindControl(Proc, pData, uFlags);
        }
        // With mouse children off, a point inside can only find the container itself. Searches
        // other than hit tests still go down to the children.
        if (!m_bMouseChildEnabled) return CControlUI::FindControl(Proc, pData, uFlags);
    }
    if (uFlags & UIFIND_ME_FIRST) {
        if (CControlUI* me = CControlUI::FindControl(Proc, pData, uFlags)) return me;
    }
    const int count = GetCount();
    // Later children are painted over earlier ones, so going backwards finds the topmost first.
    if (uFlags & UIFIND_TOP_FIRST) {
        for (int i = count - 1; i >= 0; --i)
            if (CControlUI* found = GetItemAt(i)->FindControl(Proc, pData, uFlags)) return found;
    } else {
        for (int i = 0; i < count; ++i)
            if (CControlUI* found = GetItemAt(i)->FindControl(Proc, pData, uFlags)) return found;
    }
    // The container was already asked above, so it is not asked a second time.
    if (uFlags & UIFIND_ME_FIRST) return nullptr;
    return CControlUI::FindControl(Proc, pData, uFlags);
}

// The container's area less its inset. An inset larger than the area gives an empty rectangle at
// the left or top edge, never an inverted one.
RECT CContainerUI::InsetRect() const {
    const RECT& rc = GetPos();
    RECT room{rc.left + m_rcInset.left, rc.top + m_rcInset.top, rc.right - m_rcInset.right,
              rc.bottom - m_rcInset.bottom};
    if (room.right < room.left) room.right = room.left;
    if (room.bottom < room.top) room.bottom = room.top;
    return room;
}

// Places a floating child relative to the container's outer corner, so neither the inset nor the
// scroll position moves it. Layouts may call it for any index: hidden and non-floating children
// are left alone.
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

// Children share the same room, so they overlap and the later ones are painted on top. A hidden
// child keeps its old place until a layout finds it visible.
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

// Paints from back to front: the container itself, its children in list order, then the bars. The
// clip lasts until the method returns and keeps children from drawing outside the container.
void CContainerUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    RECT visible;
    if (!dui::intersect(rcPaint, GetPos(), &visible)) return;
    CRenderClip clip(hDC, visible);
    CControlUI::DoPaint(hDC, rcPaint);
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* c = GetItemAt(i);
        if (!c->IsVisible()) continue;
        RECT part;
        // Children outside the area to be painted are skipped; part itself is not needed.
        if (!dui::intersect(visible, c->GetPos(), &part)) continue;
        c->DoPaint(hDC, visible);
    }
    for (CScrollBarUI* bar : {m_pVerticalScrollBar.get(), m_pHorizontalScrollBar.get()})
        if (bar && bar->IsVisible()) bar->DoPaint(hDC, visible);
}

// A value that cannot be parsed as a rectangle or number leaves the setting as it was. Names not
// handled here go to CControlUI.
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
    } else if (std::wcscmp(pstrName, _T("vscrollbar")) == 0) {
        // EnableScrollBar sets both directions at once, so the other one is passed as it stands; a
        // plain false would remove that bar.
        EnableScrollBar(dui::parseBool(pstrValue), m_pHorizontalScrollBar != nullptr);
    } else if (std::wcscmp(pstrName, _T("hscrollbar")) == 0) {
        EnableScrollBar(m_pVerticalScrollBar != nullptr, dui::parseBool(pstrValue));
    } else if (std::wcscmp(pstrName, _T("scrollstepsize")) == 0) {
        if (dui::parseInt(pstrValue, &n)) SetScrollStepSize(n);
    } else {
        CControlUI::SetAttribute(pstrName, pstrValue);
    }
}

// The wheel moves three line steps, vertically if there is anything to scroll that way and
// horizontally otherwise. The event is used up even at the end of the range; with nothing to
// scroll it goes on to CControlUI.
void CContainerUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_SCROLLWHEEL) {
        const bool down = LOWORD(event.wParam) != 0;
        if (m_pVerticalScrollBar && m_szScrollRange.cy > 0) {
            for (int i = 0; i < 3; ++i) down ? LineDown() : LineUp();
            return;
        }
        if (m_pHorizontalScrollBar && m_szScrollRange.cx > 0) {
            for (int i = 0; i < 3; ++i) down ? LineRight() : LineLeft();
            return;
        }
    }
    CControlUI::DoEvent(event);
}

// ---- scrolling ----

SIZE CContainerUI::GetScrollPos() const { return m_szScrollPos; }
SIZE CContainerUI::GetScrollRange() const { return m_szScrollRange; }

// Holds the position between 0 and the range, and at 0 in a direction that has no bar. With a
// range of 200, asking for 250 gives 200. The other scrolling methods all end here and need no
// limits of their own.
void CContainerUI::SetScrollPos(SIZE szPos) {
    const SIZE held{
        std::max<LONG>(0, std::min<LONG>(szPos.cx, m_pHorizontalScrollBar ? m_szScrollRange.cx : 0)),
        std::max<LONG>(0, std::min<LONG>(szPos.cy, m_pVerticalScrollBar ? m_szScrollRange.cy : 0))};
    // A position that did not change, such as a further step at the end, costs no layout and no
    // painting.
    if (held.cx == m_szScrollPos.cx && held.cy == m_szScrollPos.cy) return;
    m_szScrollPos = held;
    // Children carry absolute positions, so scrolling means placing them again with the new
    // offset.
    Relayout();
    Invalidate();
}

void CContainerUI::scrollBy(int dx, int dy) {
    SetScrollPos(SIZE{m_szScrollPos.cx + dx, m_szScrollPos.cy + dy});
}

void CContainerUI::LineUp() { scrollBy(0, -m_nScrollStepSize); }
void CContainerUI::LineDown() { scrollBy(0, m_nScrollStepSize); }
// One page is the height of the view as it is now, without the inset and the horizontal bar.
void CContainerUI::PageUp() {
    const RECT view = ScrollViewRect();
    scrollBy(0, -(view.bottom - view.top));
}
void CContainerUI::PageDown() {
    const RECT view = ScrollViewRect();
    scrollBy(0, view.bottom - view.top);
}
void CContainerUI::HomeUp() { SetScrollPos(SIZE{m_szScrollPos.cx, 0}); }
void CContainerUI::EndDown() { SetScrollPos(SIZE{m_szScrollPos.cx, m_szScrollRange.cy}); }
void CContainerUI::LineLeft() { scrollBy(-m_nScrollStepSize, 0); }
void CContainerUI::LineRight() { scrollBy(m_nScrollStepSize, 0); }
void CContainerUI::PageLeft() {
    const RECT view = ScrollViewRect();
    scrollBy(-(view.right - view.left), 0);
}
void CContainerUI::PageRight() {
    const RECT view = ScrollViewRect();
    scrollBy(view.right - view.left, 0);
}
void CContainerUI::HomeLeft() { SetScrollPos(SIZE{0, m_szScrollPos.cy}); }
void CContainerUI::EndRight() { SetScrollPos(SIZE{m_szScrollRange.cx, m_szScrollPos.cy}); }

int CContainerUI::GetScrollStepSize() const { return m_nScrollStepSize; }
// Zero and negative steps are ignored, as they would stop the line steps or turn them round. The
// bars get the new step at the next ProcessScrollBar.
void CContainerUI::SetScrollStepSize(int nSize) {
    if (nSize > 0) m_nScrollStepSize = nSize;
}

// Creates or removes bars to match the two flags. A bar that already exists and stays wanted is
// kept with its state. The container owns both.
void CContainerUI::EnableScrollBar(bool bEnableVertical, bool bEnableHorizontal) {
    auto make = [this](bool horizontal) {
        auto bar = std::make_unique<CScrollBarUI>();
        bar->SetHorizontal(horizontal);
        bar->SetOwner(this);
        bar->SetVisible(false);  // shown while there is something to scroll
        if (GetManager()) bar->SetManager(GetManager(), this, true);
        return bar;
    };
    if (bEnableVertical && !m_pVerticalScrollBar) m_pVerticalScrollBar = make(false);
    if (!bEnableVertical && m_pVerticalScrollBar) {
        // The manager must forget the bar before reset deletes it. Position and range go back to
        // 0, or the content would stay shifted with no bar to bring it back.
        if (GetManager()) GetManager()->ReapObjects(m_pVerticalScrollBar.get());
        m_pVerticalScrollBar.reset();
        m_szScrollPos.cy = m_szScrollRange.cy = 0;
    }
    if (bEnableHorizontal && !m_pHorizontalScrollBar) m_pHorizontalScrollBar = make(true);
    if (!bEnableHorizontal && m_pHorizontalScrollBar) {
        if (GetManager()) GetManager()->ReapObjects(m_pHorizontalScrollBar.get());
        m_pHorizontalScrollBar.reset();
        m_szScrollPos.cx = m_szScrollRange.cx = 0;
    }
    NeedUpdate();
}

CScrollBarUI* CContainerUI::GetVerticalScrollBar() const { return m_pVerticalScrollBar.get(); }
CScrollBarUI* CContainerUI::GetHorizontalScrollBar() const { return m_pHorizontalScrollBar.get(); }

// The room for children: the inset rectangle less the bars that are showing. A bar that exists but
// is hidden takes nothing, so the result changes when ProcessScrollBar shows or hides one.
RECT CContainerUI::ScrollViewRect() const {
    RECT view = InsetRect();
    if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible())
        view.right = std::max(view.left, view.right - m_pVerticalScrollBar->GetFixedWidth());
    if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible())
        view.bottom = std::max(view.top, view.bottom - m_pHorizontalScrollBar->GetFixedHeight());
    return view;
}

// Runs the layout again in the same rectangle; the call reaches the SetPos of the actual layout
// class.
void CContainerUI::Relayout() { SetPos(GetPos(), false); }

// A hit test for layouts that know which children are in view, so a long list is not searched in
// full. pData must point to a POINT. inView is walked in its given order whatever the flags say;
// only the floating children change sides with UIFIND_TOP_FIRST.
CControlUI* CContainerUI::FindInView(const std::vector<CControlUI*>& inView, bool anyFloat, FINDCONTROLPROC Proc,
                                     LPVOID pData, UINT uFlags) {
    if ((uFlags & UIFIND_VISIBLE) && !IsVisible()) return nullptr;
    if ((uFlags & UIFIND_ENABLED) && !IsEnabled()) return nullptr;
    const POINT pt = *static_cast<const POINT*>(pData);
    const RECT& rc = GetPos();
    if (pt.x < rc.left || pt.x >= rc.right || pt.y < rc.top || pt.y >= rc.bottom) return nullptr;
    for (CScrollBarUI* bar : {GetVerticalScrollBar(), GetHorizontalScrollBar()}) {
        if (bar == nullptr || !bar->IsVisible()) continue;
        const RECT& b = bar->GetPos();
        if (pt.x >= b.left && pt.x < b.right && pt.y >= b.top && pt.y < b.bottom)
            return bar->FindControl(Proc, pData, uFlags);
    }
    if (!IsMouseChildEnabled()) return CControlUI::FindControl(Proc, pData, uFlags);
    const bool topFirst = (uFlags & UIFIND_TOP_FIRST) != 0;
    // Floating children are painted above the others, so a search from the top asks them first,
    // the last one before the rest.
    if (anyFloat && topFirst)
        for (int i = GetCount() - 1; i >= 0; --i)
            if (GetItemAt(i)->IsFloat())
                if (CControlUI* found = GetItemAt(i)->FindControl(Proc, pData, uFlags)) return found;
    for (CControlUI* c : inView)
        if (CControlUI* found = c->FindControl(Proc, pData, uFlags)) return found;
    if (anyFloat && !topFirst)
        for (int i = 0; i < GetCount(); ++i)
            if (GetItemAt(i)->IsFloat())
                if (CControlUI* found = GetItemAt(i)->FindControl(Proc, pData, uFlags)) return found;
    return CControlUI::FindControl(Proc, pData, uFlags);
}

// Takes the content size a layout needed and brings ranges, position and bars into line with it.
// rc must be the rectangle the layout was given, because a second pass uses it again.
void CContainerUI::ProcessScrollBar(RECT rc, int cxRequired, int cyRequired) {
    if (!m_pVerticalScrollBar && !m_pHorizontalScrollBar) return;
    const RECT view = ScrollViewRect();
    // The range is the part of the content that does not fit: 500 needed in a view of 300 gives
    // 200. Content that fits gives 0, which hides the bar.
    const int rangeY =
        m_pVerticalScrollBar ? std::max(0, cyRequired - static_cast<int>(view.bottom - view.top)) : 0;
    const int rangeX =
        m_pHorizontalScrollBar ? std::max(0, cxRequired - static_cast<int>(view.right - view.left)) : 0;
    bool again = false;
    // Only the outer pass shows or hides bars. If the second pass could too, a bar whose own width
    // decides whether it is needed might switch on and off without end.
    if (!m_bLayingOut) {
        // A bar that appears or goes changes the room: lay out once more with the new room.
        if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible() != (rangeY > 0)) {
            m_pVerticalScrollBar->SetVisible(rangeY > 0);
            again = true;
        }
        if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible() != (rangeX > 0)) {
            m_pHorizontalScrollBar->SetVisible(rangeX > 0);
            again = true;
        }
    }
    m_szScrollRange = SIZE{rangeX, rangeY};
    // Content that shrank can leave the position past the new end: position 250 with range 200
    // becomes 200. The children were placed with the old offset, so they need another pass.
    if (m_szScrollPos.cx > rangeX || m_szScrollPos.cy > rangeY) {
        m_szScrollPos =
            SIZE{std::min<LONG>(m_szScrollPos.cx, rangeX), std::min<LONG>(m_szScrollPos.cy, rangeY)};
        again = true;
    }
    // The nested SetPos comes back into this method with the flag set and goes on to place the
    // bars below, so the outer call has nothing left to do.
    if (again && !m_bLayingOut) {
        m_bLayingOut = true;
        SetPos(rc, false);
        m_bLayingOut = false;
        return;
    }
    const RECT inset = InsetRect();
    // When both bars show, each stops short of the corner. In an inset of 200 by 100 with bars 10
    // thick, the vertical one ends at 90 and the horizontal one at 190.
    const bool both = m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible() && m_pHorizontalScrollBar &&
                      m_pHorizontalScrollBar->IsVisible();
    if (m_pVerticalScrollBar) {
        const int w = m_pVerticalScrollBar->GetFixedWidth();
        const int h = both ? m_pHorizontalScrollBar->GetFixedHeight() : 0;
        m_pVerticalScrollBar->SetPos(RECT{std::max(inset.left, inset.right - w), inset.top, inset.right,
                                          std::max(inset.top, inset.bottom - h)},
                                     false);
        m_pVerticalScrollBar->SetScrollRange(rangeY);
        m_pVerticalScrollBar->SetScrollPos(m_szScrollPos.cy);
        m_pVerticalScrollBar->SetLineSize(m_nScrollStepSize);
    }
    if (m_pHorizontalScrollBar) {
        const int h = m_pHorizontalScrollBar->GetFixedHeight();
        const int w = both ? m_pVerticalScrollBar->GetFixedWidth() : 0;
        m_pHorizontalScrollBar->SetPos(RECT{inset.left, std::max(inset.top, inset.bottom - h),
                                            std::max(inset.left, inset.right - w), inset.bottom},
                                       false);
        m_pHorizontalScrollBar->SetScrollRange(rangeX);
        m_pHorizontalScrollBar->SetScrollPos(m_szScrollPos.cx);
        m_pHorizontalScrollBar->SetLineSize(m_nScrollStepSize);
    }
}

// ---- CVerticalLayoutUI / CHorizontalLayoutUI ----

LPCTSTR CVerticalLayoutUI::GetClass() const { return _T("VerticalLayoutUI"); }
LPVOID CVerticalLayoutUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && std::wcscmp(pstrName, _T("VerticalLayout")) == 0)
        return static_cast<CVerticalLayoutUI*>(this);
    return CContainerUI::GetInterface(pstrName);
}

// Starts from CControlUI::SetPos, not the container's, which would lay the children over each
// other first. SetFloatPos passes over the children that stack then places.
void CVerticalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    for (int i = 0; i < GetCount(); ++i) SetFloatPos(i);
    const int needed = stack(*this, ScrollViewRect(), GetChildPadding(), true, GetScrollPos().cy);
    // No width is asked for, so the horizontal range is 0 and a horizontal bar stays hidden in
    // this layout.
    ProcessScrollBar(rc, 0, needed);
}

LPCTSTR CHorizontalLayoutUI::GetClass() const { return _T("HorizontalLayoutUI"); }
LPVOID CHorizontalLayoutUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && std::wcscmp(pstrName, _T("HorizontalLayout")) == 0)
        return static_cast<CHorizontalLayoutUI*>(this);
    return CContainerUI::GetInterface(pstrName);
}

// The vertical layout turned on its side: the horizontal scroll position shifts the stack, and no
// height is asked for, so a vertical bar stays hidden.
void CHorizontalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    for (int i = 0; i < GetCount(); ++i) SetFloatPos(i);
    const int needed = stack(*this, ScrollViewRect(), GetChildPadding(), false, GetScrollPos().cx);
    ProcessScrollBar(rc, needed, 0);
}

// ---- CTabLayoutUI ----

LPCTSTR CTabLayoutUI::GetClass() const { return _T("TabLayoutUI"); }
LPVOID CTabLayoutUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && std::wcscmp(pstrName, _T("TabLayout")) == 0) return static_cast<CTabLayoutUI*>(this);
    return CContainerUI::GetInterface(pstrName);
}

bool CTabLayoutUI::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

// Keeps one page showing: the first page added becomes the selected one and later ones come in
// hidden.
bool CTabLayoutUI::AddAt(CControlUI* pControl, int iIndex) {
    if (!CContainerUI::AddAt(pControl, iIndex)) return false;
    if (m_iCurSel < 0) {
        m_iCurSel = iIndex;
        pControl->SetVisible(true);
    } else {
        // A page put in at or before the selected one pushes it back: with 1 selected, inserting
        // at 0 makes it 2. The same page stays on show.
        if (iIndex <= m_iCurSel) ++m_iCurSel;
        pControl->SetVisible(false);
    }
    return true;
}

// The index is looked up before the removal, because it is needed afterwards to correct the
// selection.
bool CTabLayoutUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
    const int at = GetItemIndex(pControl);
    if (at < 0) return false;
    if (!CContainerUI::RemoveAt(at, bDoNotDestroy)) return false;
    if (at == m_iCurSel) {
        // The selection is cleared first, or SelectItem could take the page now at that index for
        // the selected one and return without showing it. The next page moves up, or the new last
        // one is taken: removing page 2 of three selects 1.
        m_iCurSel = -1;
        if (GetCount() > 0) SelectItem(std::min(at, GetCount() - 1));
    } else if (at < m_iCurSel) {
        --m_iCurSel;
    }
    return true;
}

void CTabLayoutUI::RemoveAll() {
    // Cleared before the children go, so the selection does not point at a page being removed.
    m_iCurSel = -1;
    CContainerUI::RemoveAll();
}

int CTabLayoutUI::GetCurSel() const { return m_iCurSel; }

// Shows one page and hides all others. Selecting the current page again succeeds and changes
// nothing; an index outside the list fails and leaves the selection alone.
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
            // The focus may be on a control deep inside the page, so its parents are followed
            // upwards to see whether they lead to the page being hidden.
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

// Lays the visible page over the whole inset. Hidden pages get their place when SelectItem shows
// them and asks for a new layout.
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

// Applies a selection that came before its page existed. It is forgotten once it succeeds, so a
// later call does not undo a page chosen since.
void CTabLayoutUI::DoInit() {
    if (m_iPendingSel >= 0 && SelectItem(m_iPendingSel)) m_iPendingSel = -1;
    CContainerUI::DoInit();
}

void CTabLayoutUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    int n;
    if (pstrName && std::wcscmp(pstrName, _T("selectedid")) == 0) {
        // Attributes can arrive before the pages are added. The selection then fails, and the
        // index waits for DoInit.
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
// Zero in a direction means no fixed size: the width then comes from the column count and the
// height from the tallest tile in the row.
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

// Chooses between two ways of laying out. Without a vertical bar every tile is placed. With one,
// the cells are worked out for all tiles, but only those in view are placed, which keeps scrolling
// cheap in long lists.
void CTileLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
    if (GetVerticalScrollBar() == nullptr) {
        m_bVirtual = false;
        m_placed.clear();
        m_placedAt.clear();
        layoutAll(rc, bNeedInvalidate);
        return;
    }
    // Worked out before CControlUI::SetPos runs, so it describes the state the last layout left
    // behind.
    const bool unchanged = !IsUpdateNeeded() && rc.left == m_rcLaidOut.left && rc.top == m_rcLaidOut.top &&
                           rc.right == m_rcLaidOut.right && rc.bottom == m_rcLaidOut.bottom;
    CControlUI::SetPos(rc, bNeedInvalidate);
    // All conditions are needed: the call comes from scrolling, cells exist, nothing asked for an
    // update, the rectangle is the same, and there is one cell entry for each child. Otherwise the
    // stored cells could belong to other tiles.
    if (m_bScrollOnly && m_bVirtual && unchanged && static_cast<int>(m_cellOf.size()) == GetCount()) {
        // Only the position moved: the cells worked out before still hold.
        ProcessScrollBar(rc, 0, m_nContentHeight);
        placeTilesInView();
        return;
    }
    m_rcLaidOut = rc;
    layoutCells();
    m_bVirtual = true;
    // This may run SetPos again with a bar shown or hidden, which works the cells out anew for the
    // changed room. The placing below then uses those newer cells.
    ProcessScrollBar(rc, 0, m_nContentHeight);
    placeTilesInView();
}

// The flag covers the Relayout made inside the base call and tells SetPos that only the position
// moved. It has to be cleared afterwards, or a later ordinary layout could reuse old cells.
void CTileLayoutUI::SetScrollPos(SIZE szPos) {
    m_bScrollOnly = true;
    CContainerUI::SetScrollPos(szPos);
    m_bScrollOnly = false;
}

namespace {
// The columns of a tile layout in room and the width of each cell.
void tileGrid(const RECT& room, SIZE item, int columns, int padding, int* outColumns, int* outCellWidth) {
    // With a fixed width, padding is added once to the room because the last column has none after
    // it: room 320, width 100 and padding 10 give 330 / 110 = 3 columns. With a column count the
    // width is derived: 3 columns in 320 give (320 - 20) / 3 = 100. At least one column always
    // results, so later divisions by it are sound.
    const int roomWidth = room.right - room.left;
    if (item.cx > 0) {
        *outCellWidth = item.cx;
        *outColumns = std::max(1, (roomWidth + padding) / (item.cx + padding));
    } else {
        *outColumns = std::max(1, columns);
        *outCellWidth = std::max(0, (roomWidth - padding * (*outColumns - 1)) / *outColumns);
    }
}
}  // namespace

// Places every visible tile at once, row by row. The flow list leaves out hidden and floating
// children, so they leave no gaps in the grid.
void CTileLayoutUI::layoutAll(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    const RECT room = ScrollViewRect();
    const int padding = GetChildPadding();
    int columns = 1, cellWidth = 0;
    tileGrid(room, m_szItem, m_nColumns, padding, &columns, &cellWidth);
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
    int top = room.top - GetScrollPos().cy;
    const int first = top;
    for (size_t rowStart = 0; rowStart < flow.size(); rowStart += static_cast<size_t>(columns)) {
        const size_t rowEnd = std::min(flow.size(), rowStart + static_cast<size_t>(columns));
        int rowHeight = m_szItem.cy;
        // Without a fixed height the row is as high as its tallest tile, padding included,
        // estimated at the cell width.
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
    // The padding after the last row is not part of the content.
    ProcessScrollBar(rc, 0, flow.empty() ? 0 : top - padding - first);
}

// Works out the grid without moving the tiles. Row tops count from 0 at the start of the content,
// so they stay true while scrolling; the position is taken off only when a rectangle is asked for.
void CTileLayoutUI::layoutCells() {
    const RECT room = ScrollViewRect();
    const int padding = GetChildPadding();
    tileGrid(room, m_szItem, m_nColumns, padding, &m_nCellColumns, &m_nCellWidth);
    const int count = GetCount();
    // Two maps are kept: child index to cell, with -1 for hidden or floating children, and
    // m_cellChildren from cell back to child index.
    m_cellOf.assign(static_cast<size_t>(count), -1);
    m_cellChildren.clear();
    m_rowTops.clear();
    m_rowHeights.clear();
    m_bHasFloat = false;
    m_cellPadding.clear();
    int top = 0;
    for (int i = 0; i < count; ++i) {
        CControlUI* c = GetItemAt(i);
        if (!c->IsVisible()) continue;
        if (c->IsFloat()) {
            m_bHasFloat = true;
            SetFloatPos(i);
            continue;
        }
        const int cell = static_cast<int>(m_cellChildren.size());
        // A new row starts whenever the one before is full. With 3 columns, cell 7 lies in row 2,
        // column 1. The height of the previous row is final by now, so the new top can be taken
        // from it.
        if (cell % m_nCellColumns == 0) {
            if (!m_rowTops.empty()) top = m_rowTops.back() + m_rowHeights.back() + padding;
            m_rowTops.push_back(top);
            m_rowHeights.push_back(std::max<int>(0, m_szItem.cy));
        }
        const RECT pad = c->GetPadding();
        // Stored by cell, so that GetLaidOutItemRect can answer without touching the child.
        m_cellPadding.push_back(pad);
        if (m_szItem.cy <= 0) {
            const SIZE estimate = c->EstimateSize(SIZE{m_nCellWidth, 0});
            m_rowHeights.back() = std::max<int>(m_rowHeights.back(), estimate.cy + pad.top + pad.bottom);
        }
        m_cellOf[static_cast<size_t>(i)] = cell;
        m_cellChildren.push_back(i);
    }
    m_nContentHeight = m_rowTops.empty() ? 0 : m_rowTops.back() + m_rowHeights.back();
}

// Gives the place a tile has in the grid, even when it is out of view and was never moved there.
// Children without a cell, and layouts without usable cells, answer with the control's own
// position.
RECT CTileLayoutUI::GetItemRect(int iIndex) const {
    CControlUI* c = GetItemAt(iIndex);
    if (c == nullptr) return RECT{};
    if (!m_bVirtual || static_cast<int>(m_cellOf.size()) != GetCount() || m_cellOf[static_cast<size_t>(iIndex)] < 0)
        return c->GetPos();
    const int cell = m_cellOf[static_cast<size_t>(iIndex)];
    const size_t row = static_cast<size_t>(cell / m_nCellColumns);
    const int column = cell % m_nCellColumns;
    const RECT room = ScrollViewRect();
    const int left = room.left + column * (m_nCellWidth + GetChildPadding());
    const int top = room.top - GetScrollPos().cy + m_rowTops[row];
    const RECT pad = c->GetPadding();
    return RECT{left + pad.left, top + pad.top, left + m_nCellWidth - pad.right, top + m_rowHeights[row] - pad.bottom};
}

// Answers from the stored cells alone and refuses while a layout is due, since they may be out of
// date by then. On false pRect is left untouched.
bool CTileLayoutUI::GetLaidOutItemRect(int iIndex, RECT* pRect) const {
    if (!m_bVirtual || IsUpdateNeeded() || iIndex < 0 || static_cast<int>(m_cellOf.size()) != GetCount() ||
        iIndex >= GetCount() || m_cellOf[static_cast<size_t>(iIndex)] < 0)
        return false;
    const int cell = m_cellOf[static_cast<size_t>(iIndex)];
    const size_t row = static_cast<size_t>(cell / m_nCellColumns);
    const RECT room = ScrollViewRect();
    const int left = room.left + cell % m_nCellColumns * (m_nCellWidth + GetChildPadding());
    const int top = room.top - GetScrollPos().cy + m_rowTops[row];
    const RECT& pad = m_cellPadding[static_cast<size_t>(cell)];
    *pRect = RECT{left + pad.left, top + pad.top, left + m_nCellWidth - pad.right, top + m_rowHeights[row] - pad.bottom};
    return true;
}

// Moves the tiles that reach into the view to their places and remembers them in m_placed, which
// painting and hit tests then use. The cells must be up to date.
void CTileLayoutUI::placeTilesInView() {
    if (!m_bVirtual) return;
    const RECT room = ScrollViewRect();
    const int scroll = GetScrollPos().cy;
    // The view in content coordinates runs from scroll to bottom, matching the row tops.
    const int bottom = scroll + (room.bottom - room.top);
    // Rows are in order: a binary search finds the first that reaches into the view.
    const size_t rows = m_rowTops.size();
    size_t lo = 0, hi = rows;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        // A row that ends exactly at the scroll position is out of view. With rows 100 high,
        // padding 10, scroll 150 and a view of 200, row 0 ends at 100 and is passed over; rows 1
        // to 3 are placed, since row 3 starts at 330, before 350.
        if (m_rowTops[mid] + m_rowHeights[mid] <= scroll)
            lo = mid + 1;
        else
            hi = mid;
    }
    std::vector<CControlUI*> placed;
    std::vector<int> placedAt;
    placed.reserve(m_placed.size() + static_cast<size_t>(m_nCellColumns));
    placedAt.reserve(placed.capacity());
    for (size_t row = lo; row < rows && m_rowTops[row] < bottom; ++row) {
        // The last row may be partly filled, so the end is held to the number of cells.
        const size_t end = std::min(m_cellChildren.size(), (row + 1) * static_cast<size_t>(m_nCellColumns));
        for (size_t cell = row * static_cast<size_t>(m_nCellColumns); cell < end; ++cell) {
            const int i = m_cellChildren[cell];
            CControlUI* c = GetItemAt(i);
            c->SetPos(GetItemRect(i), false);
            placed.push_back(c);
            placedAt.push_back(i);
        }
    }
    // Tiles that left the view go to their own places outside it (an index that changed since
    // the tile was placed is looked up).
    for (size_t k = 0; k < m_placed.size(); ++k) {
        CControlUI* c = m_placed[k];
        // Still in view and already placed above.
        if (std::find(placed.begin(), placed.end(), c) != placed.end()) continue;
        int at = m_placedAt[k];
        if (GetItemAt(at) != c) at = GetItemIndex(c);
        // Without this a tile scrolled away would keep reporting its old place inside the view.
        // One that is no longer a child is left alone.
        if (at >= 0) c->SetPos(GetItemRect(at), false);
    }
    // The two lists are swapped together, since entry k of one belongs to entry k of the other.
    m_placed.swap(placed);
    m_placedAt.swap(placedAt);
}

// Takes a control out of both lists at the same index. Going backwards keeps the indexes still to
// be visited valid after an erase.
void CTileLayoutUI::forgetPlaced(CControlUI* pControl) {
    for (size_t k = m_placed.size(); k-- > 0;)
        if (m_placed[k] == pControl) {
            m_placed.erase(m_placed.begin() + static_cast<std::ptrdiff_t>(k));
            m_placedAt.erase(m_placedAt.begin() + static_cast<std::ptrdiff_t>(k));
        }
}

bool CTileLayoutUI::RemoveAt(int iIndex, bool bDoNotDestroy) {
    CControlUI* gone = GetItemAt(iIndex);
    if (gone == nullptr) return false;
    // Has to come before the base call, which may delete the child: painting and hit tests follow
    // the pointers in m_placed.
    forgetPlaced(gone);
    return CContainerUI::RemoveAt(iIndex, bDoNotDestroy);
}

void CTileLayoutUI::RemoveAll() {
    // Cleared before the children go, so m_placed holds no pointer to a deleted tile and no stored
    // cell is used for a list that is shrinking.
    m_placed.clear();
    m_placedAt.clear();
    m_cellOf.clear();
    m_cellChildren.clear();
    CContainerUI::RemoveAll();
}

// In the mode with stored cells only the placed tiles are visited, so the cost follows the view
// and not the number of children. Floating children come after the tiles and the bars last, the
// same order from back to front that FindInView relies on.
void CTileLayoutUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    if (!m_bVirtual) {
        CContainerUI::DoPaint(hDC, rcPaint);
        return;
    }
    RECT visible;
    if (!dui::intersect(rcPaint, GetPos(), &visible)) return;
    CRenderClip clip(hDC, visible);
    CControlUI::DoPaint(hDC, rcPaint);
    for (CControlUI* c : m_placed) {
        RECT part;
        if (c->IsVisible() && dui::intersect(visible, c->GetPos(), &part)) c->DoPaint(hDC, visible);
    }
    // Floating children are not in m_placed, so the whole list is walked, but only when the last
    // layout met one.
    if (m_bHasFloat)
        for (int i = 0; i < GetCount(); ++i) {
            CControlUI* c = GetItemAt(i);
            RECT part;
            if (c->IsFloat() && c->IsVisible() && dui::intersect(visible, c->GetPos(), &part)) c->DoPaint(hDC, visible);
        }
    for (CScrollBarUI* bar : {GetVerticalScrollBar(), GetHorizontalScrollBar()})
        if (bar && bar->IsVisible()) bar->DoPaint(hDC, visible);
}

// Only a hit test can be limited to the tiles in view. Searches by name or other data have to
// reach every child, and UIFIND_ME_FIRST needs the order of the general search.
CControlUI* CTileLayoutUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
    if (m_bVirtual && (uFlags & UIFIND_HITTEST) && pData && !(uFlags & UIFIND_ME_FIRST))
        return FindInView(m_placed, m_bHasFloat, Proc, pData, uFlags);
    return CContainerUI::FindControl(Proc, pData, uFlags);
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

// Loads the child from the XML file once: a container that already has a child is left as it is,
// so a second Init adds nothing. The builder gets no parent, because Add sets it.
void CChildLayoutUI::Init() {
    if (!m_pstrXMLFile.IsEmpty() && GetCount() == 0 && GetManager()) {
        CDialogBuilder builder;
        CControlUI* child = builder.Create(m_pstrXMLFile.GetData(), nullptr, nullptr, GetManager(), nullptr);
        // If the builder returns nothing, the container stays empty and initialising goes on.
        if (child) Add(child);
    }
    CContainerUI::Init();
}

// Only stores the name; the file is read in Init, so a change after a child exists does not
// replace that child.
void CChildLayoutUI::SetChildLayoutXML(CDuiString pXML) { m_pstrXMLFile = pXML; }
CDuiString CChildLayoutUI::GetChildLayoutXML() { return m_pstrXMLFile; }

void CChildLayoutUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (pstrName && std::wcscmp(pstrName, _T("xmlfile")) == 0)
        SetChildLayoutXML(pstrValue);
    else
        CContainerUI::SetAttribute(pstrName, pstrValue);
}

}  // namespace DuiLib
