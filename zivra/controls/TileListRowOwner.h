#pragma once
// What a row asks of a tile list, its owner of kind 2 (IListOwnerUI::GetMode 2); an owner of
// kind 1 is the library's CListUI, which offers the same under the same names. The tile list
// derives from this beside IListOwnerUI, and answers GetInterface("CTileLayoutListUI") with this
// interface: rows whose parent answers it write the copy or move hint into its drag window.
#include <vector>

#include "platform/dui/Dui.h"

namespace Vessa {

class DragDialog;

class TileListRowOwner {
public:
    virtual ~TileListRowOwner() = default;

    // 0 none, 1 rubber band, 2 dragging tiles.
    virtual int GetMouseMoveType() const = 0;
    virtual void SetMouseMoveType(int type) = 0;
    // The press point; setting it also records the scroll position of that moment (the
    // scroll-down point), from which a band keeps its start while the list scrolls.
    virtual POINT GetButtonDownPoint() const = 0;
    virtual void SetButtonDownPoint(POINT pt) = 0;
    virtual void SetButtonUpPoint(POINT pt) = 0;
    virtual SIZE GetScrollDownPoint() const = 0;
    // The tile the pointer entered last (-1: none).
    virtual void setEnteredIndex(int index) = 0;
    // The indexes of the selection set.
    virtual std::vector<int> GetSelects() const = 0;
    // Rubber-band selection allowed ("encloseselect").
    virtual bool IsEncloseSelect() const = 0;
    // The page's band window over the rectangle between the anchor and the current point.
    virtual void showSelectWnd(bool show, int anchorX, int anchorY, int currentX, int currentY) = 0;
    // Selects the tiles the band between the two points hits.
    virtual void selectByBand(POINT from, POINT to) = 0;
    // The drag window while a drag is shown, else null.
    virtual DragDialog* getDragDialog() const = 0;
};

}  // namespace Vessa
