#pragma once
// A text button that sizes itself to its text and makes a linked control follow that width
// (skins: "ScaleButton", attribute "addwidth"). With add-width 0 or less the linked control's
// maximum width becomes the button's width + 16, at most 88; otherwise its fixed width becomes the
// button's width + add-width, held to this button's maximum width + add-width.
#include "platform/dui/Button.h"

// The size of a button fitted to its text (as HTML-like text when the label shows markup): the
// text measured in a rectangle from the left text padding to the larger of the available and
// the fixed width less the right padding, 9999 px high; plus the text padding around it, or the
// fixed height when one is set. The fixed width does not limit it. Needs the label's manager.
SIZE measureToText(DuiLib::CLabelUI& label, SIZE szAvailable);

class CScaleButtonUI : public DuiLib::CButtonUI {
public:
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    SIZE EstimateSize(SIZE szAvailable) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

    // The control that follows the button's width (the owner sets it; null for none).
    void setLinkedControl(DuiLib::CControlUI* control) { linked_ = control; }
    DuiLib::CControlUI* getLinkedControl() const { return linked_; }
    int getAddWidth() const { return addWidth_; }

private:
    DuiLib::CControlUI* linked_ = nullptr;
    int addWidth_ = 0;
};
