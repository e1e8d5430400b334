#pragma once
// The list row of the office and mail add-ins (skin class "ShadeListContainerElement"): rows
// alternate between two background colours, a progress bar is painted across the row, and the row
// handles hover, selection, rename (F2 or a second click), dragging its list's selection and the
// rubber band through the list's own operations, and keeps floating children on the header's
// columns. Owner calls are made only when the owner is a list (kind 1); a row without one behaves
// as a plain row. This is the add-ins' own row, never linked together with the client's.
#include <cstdint>

#include "platform/dui/List.h"
#include "platform/dui/RowShading.h"

class CShadeListContainerElement : public DuiLib::CListContainerElementUI {
public:
    // A press moves this far (in both directions, a distance of exactly this counts as within)
    // before it becomes a drag or a rubber band.
    static constexpr int kDragThreshold = 10;

    CShadeListContainerElement();
    ~CShadeListContainerElement() override;

    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void DoEvent(DuiLib::TEventUI& event) override;
    // "shadecolor", "shadecolor2" (the bar), "singularrowcolor" (rows 0, 2, 4 ...), "dualrowcolor"
    // (rows 1, 3, 5 ...): leading blanks and one "#" skipped, then hexadecimal ARGB.
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;
    // Only the row's own "bkcolor": the list's colours are DoPaint's.
    void PaintBkColor(HDC hDC) override;
    // With Ctrl held (and neither "A" nor Shift) the row toggles; with notifyList the owner follows
    // (with Shift held it extends its selection to the row). False for a disabled row, and for a
    // row without children (which then is not repainted).
    bool Select(bool bSelect = true, bool bTriggerEvent = true) override;

    // 1 to 100 paints that percentage of the row as the bar; any other value none.
    void setProgress(uint8_t value);
    uint8_t getProgress() const { return progress_; }
    bool isHot() const { return Hot(); }

private:
    DuiLib::CListUI* list();
    void onKeyDown(DuiLib::TEventUI& event);
    void onDoubleClick(DuiLib::TEventUI& event);
    void onButtonDown(DuiLib::TEventUI& event);
    void onButtonUp(DuiLib::TEventUI& event);
    void onMouseMove(DuiLib::TEventUI& event);
    void onMouseEnter(DuiLib::TEventUI& event);
    void onMouseLeave(DuiLib::TEventUI& event);
    void onRightButtonDown(DuiLib::TEventUI& event);
    void renameOnClick(POINT point);
    // The first child when it is a button, else null.
    DuiLib::CControlUI* firstButton();
    // The list's drag mode (0 without a list).
    int dragMode();
    void passToList(DuiLib::TEventUI& event, WPARAM wParam);

    dui::RowShading shading_;
    uint8_t progress_ = 0;
    bool plainPress_ = false;
    POINT pressPoint_{-1, -1};
};
