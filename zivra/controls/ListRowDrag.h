#pragma once
// What the program's lists (the list and the tile list alike) do while rows are dragged: the drag
// window of the selected rows that follows the pointer, and files dragged in from outside.
//   - The first move of a drag (wParam 3, which a row sets when a press turns into a drag) makes
//     the window from the selected rows (each row's small file-type icon and name), 205 of 255
//     opaque; every move with a window moves it to the pointer held inside the list and shows it
//     only while the pointer is over none of the selected rows.
//   - Files dragged in from outside: while they are over the list an invisible drag window stands
//     for the drag in progress (rows look for it), the pointer is handed to the list's window as a
//     mouse move so that rows under it track it, and a drop keeps every path in drop order.
#include <functional>
#include <string>
#include <vector>

#include "platform/dui/Dui.h"

namespace Vessa {

class DragDialog;

class ListRowDrag {
public:
    // The wParam of the move with which a row starts a drag.
    static constexpr WPARAM kDragStart = 3;
    // Opacity 205 of 255.
    static constexpr int kDragTransparency = 50;

    ListRowDrag() = default;
    // A window still shown is closed.
    ~ListRowDrag();
    ListRowDrag(const ListRowDrag&) = delete;
    ListRowDrag& operator=(const ListRowDrag&) = delete;

    // ---- rows of the list dragged ----
    // A mouse move of a drag (the list has checked that it takes drops and allows the drag); the
    // selection in its order, rowRect where a row of it is now (also out of view).
    void dragMove(DuiLib::CContainerUI& list, const DuiLib::TEventUI& event, const std::vector<int>& selection,
                  const std::function<RECT(int)>& rowRect);
    // The release of a drag: true when a drag window was shown (it is hidden, closed and
    // forgotten).
    bool endDrag();
    // The drag window while a drag (of rows, or of files from outside) is on, else null.
    DragDialog* window() const { return window_; }

    // ---- files dragged in from outside (points in the window's client coordinates) ----
    // Nothing without a data object.
    void dragEnter(DuiLib::CControlUI& list, IDataObject* data, POINTL pt);
    void dragOver(DuiLib::CControlUI& list, POINTL pt);
    void dragLeave();
    // The paths of the drop's files (CF_HDROP) in drop order in place of the last drop's; true
    // when there are any (the list then tells its page).
    bool drop(IDataObject* data);
    const std::vector<std::wstring>& droppedFiles() const { return droppedFiles_; }

private:
    void close();
    // The pointer over the list, as a mouse move of its window that no button holds.
    static void trackPointer(DuiLib::CControlUI& list, POINTL pt);

    DragDialog* window_ = nullptr;
    std::vector<std::wstring> droppedFiles_;
};

}  // namespace Vessa
