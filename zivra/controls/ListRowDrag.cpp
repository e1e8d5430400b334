#include "zivra/controls/ListRowDrag.h"

#include <algorithm>
#include <memory>
#include <new>

#include "zivra/controls/BaseContainerElement.h"
#include "zivra/controls/DragDialog.h"
#include "zivra/controls/SkinConfMgr.h"

namespace Vessa {

using namespace DuiLib;

namespace {

bool inside(const RECT& r, POINT pt) { return pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom; }

HWND windowOf(const CControlUI& list) {
    return list.GetManager() ? list.GetManager()->GetPaintWindow() : nullptr;
}

// A new drag window for the list at pt with the items: shown, made see-through, hidden, filled.
// Null when it made no window (no items, or the window could not be made).
DragDialog* openDragWindow(const CControlUI& list, POINT pt, const std::vector<DragItem>& items, int opacity) {
    auto dialog = std::make_unique<DragDialog>();
    dialog->show(windowOf(list), pt, items);
    if (dialog->windowHandle() == nullptr) return nullptr;
    dialog->manager().SetTransparent(opacity);
    dialog->ShowWindow(false, false);
    dialog->setDragItems(items);
    // From here the window's final message deletes it.
    return dialog.release();
}

}  // namespace

ListRowDrag::~ListRowDrag() { close(); }

void ListRowDrag::close() {
    if (window_ == nullptr) return;
    if (IsWindow(window_->windowHandle())) {
        window_->ShowWindow(false, false);
        window_->Close();
    }
    window_ = nullptr;
}

// ---- rows of the list dragged ----

void ListRowDrag::dragMove(CContainerUI& list, const TEventUI& event, const std::vector<int>& selection,
                           const std::function<RECT(int)>& rowRect) {
    if (event.wParam == kDragStart && window_ == nullptr) {
        std::vector<DragItem> items;
        items.reserve(selection.size());
        for (int i : selection) {
            const auto* row = dynamic_cast<const BaseContainerElement*>(list.GetItemAt(i));
            if (row == nullptr) continue;
            const FILE_DIR_INFO& file = row->getFileNode().fileInfo;
            items.push_back({SkinConfMgr::getInstance()->getSmallIconByExt(file.type, file.name, 0), file.name});
        }
        window_ = openDragWindow(list, event.ptMouse, items, 255 - kDragTransparency);
    }
    if (window_ == nullptr) return;
    const RECT& pos = list.GetPos();
    const POINT held{std::max(pos.left, std::min(event.ptMouse.x, pos.right)),
                     std::max(pos.top, std::min(event.ptMouse.y, pos.bottom))};
    window_->moveTo(held);
    if (selection.empty()) return;
    // The window hides while the pointer is over the rows it carries.
    const bool overDragged = std::any_of(selection.begin(), selection.end(),
                                         [&](int i) { return inside(rowRect(i), event.ptMouse); });
    window_->ShowWindow(!overDragged, false);
}

bool ListRowDrag::endDrag() {
    if (window_ == nullptr) return false;
    close();
    return true;
}

// ---- files dragged in from outside ----

void ListRowDrag::trackPointer(CControlUI& list, POINTL pt) {
    const HWND window = windowOf(list);
    if (window == nullptr) return;
    SendMessageW(window, WM_MOUSEMOVE, 0xFFFFFFFFu, MAKELPARAM(pt.x, pt.y));
}

void ListRowDrag::dragEnter(CControlUI& list, IDataObject* data, POINTL pt) {
    if (data == nullptr) return;
    if (window_ == nullptr) {
        droppedFiles_.clear();
        // Only its existence matters (rows ask for it): one empty item, wholly transparent.
        window_ = openDragWindow(list, POINT{pt.x, pt.y}, {DragItem{}}, 0);
    }
    trackPointer(list, pt);
}

void ListRowDrag::dragOver(CControlUI& list, POINTL pt) { trackPointer(list, pt); }

void ListRowDrag::dragLeave() { close(); }

bool ListRowDrag::drop(IDataObject* data) {
    close();
    droppedFiles_.clear();
    if (data == nullptr) return false;
    IEnumFORMATETC* formats = nullptr;
    if (data->EnumFormatEtc(DATADIR_GET, &formats) != S_OK || formats == nullptr) return false;
    HDROP files = nullptr;
    FORMATETC format{};
    while (files == nullptr && formats->Next(1, &format, nullptr) == S_OK) {
        if (format.cfFormat != CF_HDROP) continue;
        STGMEDIUM medium{};
        if (data->GetData(&format, &medium) == S_OK) files = static_cast<HDROP>(medium.hGlobal);
    }
    formats->Release();
    if (files == nullptr) return false;
    const UINT count = DragQueryFileW(files, 0xFFFFFFFFu, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileW(files, i, nullptr, 0);
        std::unique_ptr<wchar_t[]> path(new (std::nothrow) wchar_t[length + 1]);
        if (path == nullptr) {
            // Out of memory: the paths so far stay, and the page is not told.
            DragFinish(files);
            return false;
        }
        DragQueryFileW(files, i, path.get(), length + 1);
        droppedFiles_.emplace_back(path.get());
    }
    DragFinish(files);
    return !droppedFiles_.empty();
}

}  // namespace Vessa
