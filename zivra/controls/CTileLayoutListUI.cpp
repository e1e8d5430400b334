/*
 * Runs a tile view with multiple selection: mouse and key events arrive in DoEvent, change the
 * selection by index, and the page hears of it through notifications. selection_ holds the chosen
 * indexes and current_ the tile that ranges start from, while the tiles carry selected flags of
 * their own. Adding or removing a tile therefore renumbers the tiles and shifts both records.
 * slots_ caches what the passes over many tiles need and is dropped when tiles come or go. A
 * rubber band lasts while mouseMoveType_ is 1 and rebuilds the selection as the mouse moves.
 */
#include "zivra/controls/CTileLayoutListUI.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>

namespace Vessa {

using namespace DuiLib;

namespace {

bool ctrlHeld() { return GetKeyState(VK_CONTROL) < 0; }

bool named(LPCTSTR a, LPCTSTR b) { return a && std::wcscmp(a, b) == 0; }

IListItemUI* asTile(CControlUI* control) {
    return control ? static_cast<IListItemUI*>(control->GetInterface(_T("ListItem"))) : nullptr;
}

// With hi below lo the result is lo: held(5, 20, 10) is 20, while held(500, 0, 300) is 300.
int held(int value, int lo, int hi) { return std::max(lo, std::min(value, std::max(lo, hi))); }

}  // namespace

CTileLayoutListUI::CTileLayoutListUI() {
    // The view takes the keys once pressed, as the library's list does.
    SetKeyboardEnabled(true);
    listInfo_.nColumns = 0;
    listInfo_.nFont = -1;
    listInfo_.uTextStyle = DT_VCENTER;
    listInfo_.dwTextColor = 0xFF000000;
    listInfo_.dwBkColor = 0;
    listInfo_.dwSelectedTextColor = 0xFF000000;
    listInfo_.dwSelectedBkColor = 0xFFC1E0FF;
    listInfo_.dwHotTextColor = 0xFF000000;
    listInfo_.dwHotBkColor = 0xFFE3F1FF;
    listInfo_.dwDisabledTextColor = 0xFFCCCCCC;
    listInfo_.dwDisabledBkColor = 0xFFFFFFFF;
    listInfo_.dwLineColor = 0;
    listInfo_.bShowHtml = false;
}

CTileLayoutListUI::~CTileLayoutListUI() = default;

LPVOID CTileLayoutListUI::GetInterface(LPCTSTR pstrName) {
    // The caller gets a void pointer and must cast it to exactly the type used here. Mind the last
    // name: "CTileLayoutListUI" gives a TileListRowOwner pointer, whose address may differ from
    // that of the object.
    if (named(pstrName, _T("TileLayoutList"))) return static_cast<CTileLayoutListUI*>(this);
    if (named(pstrName, _T("IListOwner"))) return static_cast<IListOwnerUI*>(this);
    if (named(pstrName, _T("CTileLayoutListUI"))) return static_cast<TileListRowOwner*>(this);
    return ListControlBase<CTileLayoutUI>::GetInterface(pstrName);
}

void CTileLayoutListUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (named(pstrName, _T("encloseselect"))) {
        encloseSelect_ = named(pstrValue, _T("true"));
        return;
    }
    ListControlBase<CTileLayoutUI>::SetAttribute(pstrName, pstrValue);
}

IListItemUI* CTileLayoutListUI::tileAt(int index) const { return asTile(GetItemAt(index)); }

// Gives the cached entry of a child, read anew when another control sits at that index. The index
// must lie in 0 to GetCount() - 1 and is not checked here. The reference holds until slots_ is
// next resized or cleared.
CTileLayoutListUI::TileSlot& CTileLayoutListUI::slotAt(int index) {
    if (slots_.size() != static_cast<size_t>(GetCount())) slots_.resize(static_cast<size_t>(GetCount()));
    TileSlot& slot = slots_[static_cast<size_t>(index)];
    CControlUI* control = GetItemAt(index);
    if (slot.control != control) {
        slot.control = control;
        slot.tile = asTile(control);
        // Tiles with this interface report flag changes through ItemSelectionChanged, which keeps
        // their cached flag current; for other tiles it is just the flag at the time of reading.
        slot.tells = slot.tile != nullptr && dynamic_cast<CListItemState*>(slot.tile) != nullptr;
        slot.selected = slot.tile != nullptr && slot.tile->IsSelected();
    }
    return slot;
}

void CTileLayoutListUI::ItemSelectionChanged(int iIndex, bool) {
    // Before the first pass over the tiles, and after tiles are added or removed, slots_ is empty
    // and the report is dropped; slotAt reads the flag itself when it makes the entry.
    if (iIndex < 0 || static_cast<size_t>(iIndex) >= slots_.size()) return;
    TileSlot& slot = slots_[static_cast<size_t>(iIndex)];
    // The flag as the tile at that place has it now (a tile that told a wrong place leaves the
    // entry to be read again).
    if (slot.control != GetItemAt(iIndex) || slot.tile == nullptr)
        slot.control = nullptr;
    else
        slot.selected = slot.tile->IsSelected();
}

// ---- the selection set ----

bool CTileLayoutListUI::inSelection(int index) const {
    for (int k = 0; k < selection_.GetSize(); ++k)
        if (selectionAt(k) == index) return true;
    return false;
}

// Adds without looking for a duplicate: callers check inSelection or empty the set first.
void CTileLayoutListUI::addToSelection(int index) { selection_.Add(&index); }

std::vector<int> CTileLayoutListUI::GetSelects() const {
    std::vector<int> out;
    out.reserve(static_cast<size_t>(selection_.GetSize()));
    for (int k = 0; k < selection_.GetSize(); ++k) out.push_back(selectionAt(k));
    return out;
}

// Drops the index gone from the set and adds delta to those at or above from. Walking backwards
// keeps Remove from moving an entry not yet seen. With {1, 3}, inserting at 2 calls (2, 1, -1) and
// gives {1, 4}; removing tile 1 calls (2, -1, 1) and gives {2}.
void CTileLayoutListUI::shiftSelection(int from, int delta, int gone) {
    auto* values = static_cast<int*>(selection_.GetData());
    for (int k = selection_.GetSize() - 1; k >= 0; --k) {
        if (values[k] == gone) {
            selection_.Remove(k);
            values = static_cast<int*>(selection_.GetData());
        } else if (values[k] >= from) {
            values[k] += delta;
        }
    }
}

void CTileLayoutListUI::renumberFrom(int index) {
    for (int i = std::max(0, index); i < GetCount(); ++i)
        if (IListItemUI* tile = tileAt(i)) tile->SetIndex(i);
}

// ---- tiles ----

bool CTileLayoutListUI::Add(CControlUI* pControl) {
    // The dense entries are made again on the next pass: a new tile may sit at a freed tile's
    // address.
    slots_.clear();
    if (IListItemUI* tile = asTile(pControl)) {
        tile->SetOwner(this);
        tile->SetIndex(GetCount());
    }
    return CTileLayoutUI::AddAt(pControl, GetCount());
}

bool CTileLayoutListUI::AddAt(CControlUI* pControl, int iIndex) {
    slots_.clear();
    if (!CTileLayoutUI::AddAt(pControl, iIndex)) return false;
    if (IListItemUI* tile = asTile(pControl)) {
        tile->SetOwner(this);
        tile->SetIndex(iIndex);
    }
    renumberFrom(iIndex + 1);
    // A current tile at the insertion point was pushed back as well: with current_ 2, adding at 2
    // makes it 3, and adding at 3 leaves it.
    if (current_ >= iIndex) ++current_;
    // The set names the same tiles as before.
    shiftSelection(iIndex, 1, -1);
    return true;
}

bool CTileLayoutListUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
    const int at = GetItemIndex(pControl);
    return at >= 0 && RemoveAt(at, bDoNotDestroy);
}

bool CTileLayoutListUI::RemoveAt(int iIndex, bool bDoNotDestroy) {
    slots_.clear();
    if (!CTileLayoutUI::RemoveAt(iIndex, bDoNotDestroy)) return false;
    // Tile numbers and the set are brought up to date before SelectItem below, which looks tiles
    // up by index and notifies the page.
    renumberFrom(iIndex);
    shiftSelection(iIndex + 1, -1, iIndex);
    // When the current tile goes, the one FindSelectable offers becomes current. Unless Ctrl is
    // held, this also narrows the selection to that index, or empties it if the index is -1.
    if (iIndex == current_) {
        current_ = -1;
        SelectItem(FindSelectable(iIndex, false), false);
    } else if (iIndex < current_) {
        --current_;
    }
    return true;
}

void CTileLayoutListUI::RemoveAll() {
    current_ = -1;
    selection_.Empty();
    slots_.clear();
    CTileLayoutUI::RemoveAll();
    sendNotify(_T("selectItemChanged"));
}

// ---- selection ----

bool CTileLayoutListUI::SelectItem(int iIndex, bool bKeep, bool) {
    // The index joins the set with bKeep or with Ctrl down; otherwise it replaces the set and the
    // other tiles are deselected. From {1, 4}, SelectItem(6, false) without Ctrl deselects 1 and 4
    // and leaves {6}; with bKeep the set becomes {1, 4, 6}. The flag of the tile at iIndex itself
    // is not set here.
    const bool ctrl = ctrlHeld();
    current_ = iIndex;
    const bool known = inSelection(iIndex);
    if (bKeep) {
        if (!known) addToSelection(iIndex);
    } else if (ctrl) {
        // With Ctrl held, -1 leaves the set as it is and sends nothing, though current_ is already
        // -1 by then.
        if (iIndex < 0) return false;
        if (!known) addToSelection(iIndex);
    } else {
        for (int k = 0; k < selection_.GetSize(); ++k) {
            const int other = selectionAt(k);
            if (other == iIndex) continue;
            // Indexes past the tiles are skipped.
            if (IListItemUI* tile = tileAt(other)) tile->Select(false, false);
        }
        selection_.Empty();
        if (iIndex >= 0) addToSelection(iIndex);
    }
    sendNotify(_T("selectchanged"), static_cast<WPARAM>(iIndex), current_);
    return true;
}

// Selects from current_ to iIndex in either direction: with current_ 5 and iIndex 2 that is 2 to
// 5. With no current tile (-1) the range starts at the first one. While a band is being drawn, the
// band decides instead and iIndex is ignored.
bool CTileLayoutListUI::SelectRange(int iIndex, bool bTakeFocus, bool) {
    if (mouseMoveType_ == 1) {
        POINT from = buttonDown_;
        from.y += scrollDown_.cy - GetScrollPos().cy;
        selectByBand(from, GetManager() ? GetManager()->GetMousePos() : from);
        return true;
    }
    // Taken before the Select calls below, since selecting may move current_.
    const int lo = std::min(iIndex, current_), hi = std::max(iIndex, current_);
    selection_.Empty();
    CControlUI* control = GetItemAt(iIndex);
    IListItemUI* tile = asTile(control);
    if (control == nullptr || !control->IsVisible() || !control->IsEnabled() || tile == nullptr) return false;
    if (!tile->Select(true, false)) {
        current_ = -1;
        return false;
    }
    scrollIntoView(iIndex);
    if (bTakeFocus) control->SetFocus();
    sendNotify(_T("itemselect"), static_cast<WPARAM>(iIndex), current_);
    for (int i = 0; i < GetCount(); ++i) {
        IListItemUI* each = tileAt(i);
        if (each == nullptr) continue;
        if (i < lo || i > hi) {
            if (each->IsSelected()) each->Select(false, false);
        } else {
            each->Select(true, false);
            addToSelection(i);
        }
    }
    sendNotify(_T("selectchanged"), static_cast<WPARAM>(iIndex), current_);
    return true;
}

void CTileLayoutListUI::selectAllItem(bool select) {
    selection_.Empty();
    for (int i = 0; i < GetCount(); ++i) {
        TileSlot& slot = slotAt(i);
        if (slot.tile == nullptr) return;
        if (select) addToSelection(i);
        // A tile that reports its flag and has the wanted one already is left alone, so selecting
        // all again over many tiles reads none of them.
        if (slot.tells && slot.selected == select) continue;
        slot.tile->Select(select, false);
    }
    current_ = selection_.GetSize() == 1 ? selectionAt(0) : -1;
    sendNotify(_T("selectItemChanged"));
}

// Scrolls vertically by just the missing part: with room from 100 to 400, a tile at 380 to 460
// scrolls on by 60, and one at 70 to 150 back by 30. A tile already in view stays put, and nothing
// happens while current_ is negative.
void CTileLayoutListUI::scrollIntoView(int index) {
    if (current_ < 0 || GetItemAt(index) == nullptr) return;
    const RECT pos = GetPos();
    const RECT inset = GetInset();
    const int top = pos.top + inset.top;
    int bottom = pos.bottom - inset.bottom;
    if (CScrollBarUI* bar = GetHorizontalScrollBar(); bar && bar->IsVisible()) bottom -= bar->GetFixedHeight();
    const RECT tile = GetItemRect(index);
    SIZE scroll = GetScrollPos();
    if (tile.top < top)
        scroll.cy -= top - tile.top;
    else if (tile.bottom > bottom)
        scroll.cy += tile.bottom - bottom;
    else
        return;
    SetScrollPos(scroll);
}

// ---- the rubber band ----

bool CTileLayoutListUI::bandHitsTile(const RECT& band, const RECT& tile) {
    // Compares the edges of the two rectangles. The comparisons are strict, so a band that merely
    // touches a tile does not hit it. For a tile from 10 to 50 both ways, a band of x 20 to 30 and
    // y 0 to 60 has no corner inside and does not enclose the tile; it hits because its vertical
    // edges cross it.
    const auto acrossX = [&](LONG x) { return tile.left < x && x < tile.right; };
    const auto acrossY = [&](LONG y) { return tile.top < y && y < tile.bottom; };
    const bool encloses = band.left < tile.left && band.top < tile.top && band.right > tile.right &&
                          band.bottom > tile.bottom;
    const bool verticalEdgeIn = acrossX(band.left) || acrossX(band.right);
    const bool horizontalEdgeIn = acrossY(band.top) || acrossY(band.bottom);
    const bool corner = verticalEdgeIn && horizontalEdgeIn;
    const bool verticalEdgeCrosses = verticalEdgeIn && band.top < tile.top && band.bottom > tile.bottom;
    const bool horizontalEdgeCrosses = horizontalEdgeIn && band.left < tile.left && band.right > tile.right;
    return encloses || corner || verticalEdgeCrosses || horizontalEdgeCrosses;
}

bool CTileLayoutListUI::bandMeets(const RECT& band, int index, const TileSlot& slot) const {
    // The layout knows where a laid-out tile is, so the tile itself (one of many, out of the
    // caches) need not be read.
    RECT tile{};
    if (GetLaidOutItemRect(index, &tile)) return bandHitsTile(band, tile);
    // A hidden tile has no place the band could meet.
    return slot.control->IsVisible() && bandHitsTile(band, GetItemRect(index));
}

void CTileLayoutListUI::selectByBand(POINT from, POINT to) {
    selection_.Empty();
    const RECT band{std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x), std::max(from.y, to.y)};
    for (int i = 0; i < GetCount(); ++i) {
        TileSlot& slot = slotAt(i);
        if (slot.tile == nullptr) continue;
        if (bandMeets(band, i, slot)) {
            // Select is called just where the flag has to change, while the set, emptied above, is
            // refilled with the hits in ascending order.
            if (!slotSelected(slot)) slot.tile->Select(true, false);
            addToSelection(i);
        } else if (slotSelected(slot)) {
            slot.tile->Select(false, false);
        }
    }
    sendNotify(_T("selectchanged"), static_cast<WPARAM>(current_), current_);
}

void CTileLayoutListUI::SetSelectWnd(CWindowWnd* window, HWND handle, CPaintManagerUI* manager) {
    selectWnd_ = window;
    selectWndHandle_ = handle;
    selectManager_ = manager;
}

void CTileLayoutListUI::showSelectWnd(bool show, int anchorX, int anchorY, int currentX, int currentY) {
    buttonUp_ = POINT{currentX, currentY};
    // The band window comes from the page and may be gone by now, hence the test of the handle.
    if (selectWndHandle_ == nullptr || !IsWindow(selectWndHandle_)) return;
    if (!show) {
        ShowWindow(selectWndHandle_, SW_HIDE);
        return;
    }
    const RECT pos = GetPos();
    const RECT inset = GetInset();
    const int top = pos.top + inset.top, bottom = pos.bottom - inset.bottom;
    const CScrollBarUI* vertical = GetVerticalScrollBar();
    const CScrollBarUI* horizontal = GetHorizontalScrollBar();
    const int barWidth = vertical && vertical->IsVisible() ? vertical->GetFixedWidth() : 0;
    const int barHeight = horizontal && horizontal->IsVisible() ? horizontal->GetFixedHeight() : 0;
    // The anchor moves with the content scrolled since the press.
    const int anchorYNow = held(anchorY + scrollDown_.cy - GetScrollPos().cy, top, bottom);
    // The visible band is held inside the inset and off the scroll bars, however far the pointer
    // strays.
    const int x = held(currentX, pos.left + inset.left, pos.right - inset.right - barWidth);
    const int y = held(currentY, top, bottom - barHeight);
    POINT corner{std::min(anchorX, x), std::min(anchorYNow, y)};
    if (GetManager()) ClientToScreen(GetManager()->GetPaintWindow(), &corner);
    SetWindowPos(selectWndHandle_, nullptr, corner.x, corner.y, std::abs(x - anchorX), std::abs(y - anchorYNow),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    if (selectManager_) {
        selectManager_->SetTransparent(50);
        selectManager_->SetBackgroundTransparent(true);
    }
    ShowWindow(selectWndHandle_, SW_SHOWNOACTIVATE);
    // A pointer above or below the control scrolls one step per call, until the end of the scroll
    // range.
    if (currentY > pos.bottom && GetScrollPos().cy < GetScrollRange().cy)
        LineDown();
    else if (currentY < pos.top && GetScrollPos().cy > 0)
        LineUp();
}

void CTileLayoutListUI::updateBand(POINT pt) {
    // Comes first because it may scroll, and the start point below must use the scroll position
    // after that.
    showSelectWnd(true, buttonDown_.x, buttonDown_.y, pt.x, pt.y);
    POINT from = buttonDown_;
    // Pressed at y 200 with scroll 0, the start lies at 150 once the view has scrolled by 50.
    // Unlike the window, this point is not held to the visible room, so the band still reaches
    // tiles that were scrolled out of view.
    from.y += scrollDown_.cy - GetScrollPos().cy;
    selectByBand(from, pt);
}

void CTileLayoutListUI::SetButtonDownPoint(POINT pt) {
    buttonDown_ = pt;
    scrollDown_ = GetScrollPos();
}

// ---- events ----

void CTileLayoutListUI::DoEvent(TEventUI& event) {
    // mouseMoveType_ is 0 when idle, 1 while a band is drawn and 2 while rows are dragged. Cases
    // that return keep the event from the container; those that break pass it on at the end.
    if (passOnWhileMouseOff<CContainerUI>(event) || glideEvent(event)) return;
    switch (event.Type) {
        case UIEVENT_SETFOCUS:
        case UIEVENT_KILLFOCUS:
            CControlUI::DoEvent(event);
            return;
        case UIEVENT_BUTTONDOWN:
            // A press on the empty room starts a band where bands are allowed.
            if (mouseMoveType_ == 0 && encloseSelect_) {
                // Clears the old selection before the band starts; with Ctrl held it stays until
                // the first move rebuilds it.
                SelectItem(-1, false);
                mouseMoveType_ = 1;
                SetButtonDownPoint(event.ptMouse);
                showSelectWnd(true, event.ptMouse.x, event.ptMouse.y, event.ptMouse.x, event.ptMouse.y);
            }
            return;
        case UIEVENT_MOUSEMOVE:
        case UIEVENT_MOUSEHOVER:
            if (mouseMoveType_ == 2) {
                if (!dragRows(event, GetSelects(), [this](int i) { return GetItemRect(i); })) return;
            } else if (mouseMoveType_ == 1 && encloseSelect_) {
                updateBand(event.ptMouse);
            }
            break;
        case UIEVENT_MOUSEENTER:
            if (mouseMoveType_ == 1 && encloseSelect_) updateBand(event.ptMouse);
            break;
        case UIEVENT_BUTTONUP:
            // With Ctrl down a finished drag asks for a copy whatever entered_ holds; a move is
            // asked for when entered_ is not -1.
            if (mouseMoveType_ == 2 && endRowDrag()) {
                if (ctrlHeld())
                    sendNotify(_T("itemDragCopy"));
                else if (entered_ != -1)
                    sendNotify(_T("itemDragMove"));
            } else if (mouseMoveType_ == 1 && encloseSelect_) {
                buttonUp_ = event.ptMouse;
                if (selectWndHandle_ && IsWindow(selectWndHandle_)) ShowWindow(selectWndHandle_, SW_HIDE);
                // The band ends also where the page gave no band window.
                mouseMoveType_ = 0;
            }
            return;
        case UIEVENT_KEYDOWN:
            keyDown(event);
            return;
        default:
            break;
    }
    CContainerUI::DoEvent(event);
}

void CTileLayoutListUI::keyDown(TEventUI& event) {
    // Keys whose case returns end here; the others go on to the container, after their
    // notification if they send one.
    switch (event.chKey) {
        case VK_BACK:
            sendNotify(_T("back"));
            break;
        case VK_RETURN:
            if (CControlUI* tile = GetItemAt(current_)) tile->Activate();
            return;
        case VK_PRIOR:
            PageUp();
            return;
        case VK_NEXT:
            PageDown();
            return;
        case VK_END:
            SelectItem(FindSelectable(GetCount() - 1, true), true);
            return;
        case VK_HOME:
            SelectItem(FindSelectable(0, false), true);
            return;
        case VK_UP:
            SelectItem(FindSelectable(current_ - 1, false), true);
            return;
        case VK_DOWN:
            SelectItem(FindSelectable(current_ + 1, true), true);
            return;
        case VK_DELETE:
            sendNotify(_T("itemdelete"));
            break;
        case 'A':
            // This just sends a notice; the tiles change when selectAllItem is called.
            if (ctrlHeld()) sendNotify(_T("listselectall"));
            break;
        default:
            break;
    }
    CContainerUI::DoEvent(event);
}

}  // namespace Vessa
