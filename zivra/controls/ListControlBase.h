#pragma once
// What the program's two lists (CCustomListUI over the library's list, CTileLayoutListUI over its
// tile layout) share, over the library container Base: the wheel's glide, the drag window of the
// selected rows, files dragged in from outside (kept, and reported as "itemDragFile" from the
// list), and the page's switch for dragging rows.
#include <string>
#include <vector>

#include "platform/dui/Dui.h"
#include "zivra/controls/ListRowDrag.h"
#include "zivra/controls/ListWheelGlide.h"

namespace Vessa {

template <class Base>
class ListControlBase : public Base {
public:
    // ---- files dragged in from outside ----
    HRESULT OnDragEnter(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) override {
        if (pDataObj == nullptr) return S_OK;
        drag_.dragEnter(*this, pDataObj, pt);
        return DuiLib::CControlUI::OnDragEnter(pDataObj, grfKeyState, pt, pdwEffect);
    }
    HRESULT OnDragOver(DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) override {
        drag_.dragOver(*this, pt);
        return DuiLib::CControlUI::OnDragOver(grfKeyState, pt, pdwEffect);
    }
    HRESULT OnDragLeave() override {
        drag_.dragLeave();
        return DuiLib::CControlUI::OnDragLeave();
    }
    // The paths are kept and "itemDragFile" sent when there are any; the drop is not passed on.
    HRESULT OnDrop(IDataObject* pDataObj, DWORD, POINTL pt, DWORD*) override {
        dropPoint_ = POINT{pt.x, pt.y};
        if (drag_.drop(pDataObj)) sendNotify(_T("itemDragFile"));
        return S_OK;
    }
    // The paths of the last drop, in drop order.
    std::vector<std::wstring> getDropFiles() const { return drag_.droppedFiles(); }
    // Where the last drop landed, in the window's client coordinates: a page finds the row it was
    // dropped on by it, whatever row the pointer entered last.
    POINT getDropPoint() const { return dropPoint_; }

    // ---- the page's settings and reads ----
    // Pages clear it where rows must not be dragged (true when made).
    void setItemDragEnabled(bool allowed) { itemDragAllowed_ = allowed; }
    bool isItemDragEnabled() const { return itemDragAllowed_; }
    const ListWheelGlide& wheelGlide() const { return glide_; }
    // The drag window while rows (or files from outside) are dragged over the list, else null.
    DragDialog* dragWindow() const { return drag_.window(); }

    // A scroll downwards is told as "nextPage" with the scroll range (wParam) and the new position
    // (lParam): a page that lists in pages appends its next one when the end comes near.
    void SetScrollPos(SIZE szPos) override {
        const LONG before = this->GetScrollPos().cy;
        Base::SetScrollPos(szPos);
        const SIZE after = this->GetScrollPos();
        if (after.cy > before)
            sendNotify(_T("nextPage"), static_cast<WPARAM>(this->GetScrollRange().cy), static_cast<LPARAM>(after.cy));
    }

protected:
    // From the list, synchronously.
    void sendNotify(LPCTSTR type, WPARAM wParam = 0, LPARAM lParam = 0) {
        if (this->GetManager()) this->GetManager()->SendNotify(this, type, wParam, lParam);
    }
    // A mouse event of a list whose mouse is off goes to its parent (or, without one, to
    // fallback); true when it was one.
    template <class Fallback>
    bool passOnWhileMouseOff(DuiLib::TEventUI& event) {
        if (this->IsMouseEnabled() || event.Type <= DuiLib::UIEVENT__MOUSEBEGIN ||
            event.Type >= DuiLib::UIEVENT__MOUSEEND)
            return false;
        if (this->GetParent())
            this->GetParent()->DoEvent(event);
        else
            this->Fallback::DoEvent(event);
        return true;
    }
    // The wheel and timer 0 drive the glide; true when the event was one of them.
    bool glideEvent(const DuiLib::TEventUI& event) {
        if (event.Type == DuiLib::UIEVENT_SCROLLWHEEL) {
            glide_.wheel(*this, event.wParam);
            return true;
        }
        if (event.Type == DuiLib::UIEVENT_TIMER && event.wParam == ListWheelGlide::kTimer) {
            glide_.step(*this);
            return true;
        }
        return false;
    }
    // A mouse move while rows are dragged (mode 2): false when the list takes no drops or the page
    // forbids the drag (the event then ends there), else the drag window follows the pointer.
    template <class RowRect>
    bool dragRows(const DuiLib::TEventUI& event, const std::vector<int>& selection, RowRect rowRect) {
        if (!this->IsDropEnabled() || !itemDragAllowed_) return false;
        drag_.dragMove(*this, event, selection, rowRect);
        return true;
    }
    // The release of a drag: true when a drag window was shown (it is closed).
    bool endRowDrag() { return drag_.endDrag(); }

private:
    ListRowDrag drag_;
    ListWheelGlide glide_;
    bool itemDragAllowed_ = true;
    POINT dropPoint_{-1, -1};
};

}  // namespace Vessa
