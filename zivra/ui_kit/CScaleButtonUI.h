#pragma once
// A text button that sizes itself to its text and makes a linked control follow that width
// (skins: "ScaleButton", attribute "addwidth"). With add-width 0 or less the linked control's
// maximum width becomes the button's width + 16, at most 88; otherwise its fixed width becomes the
// button's width + add-width, held to this button's maximum width + add-width.
#include "platform/dui/Button.h"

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
