#pragma once
// Buttons of the program's skins:
//   - MouseButton: a button that also reports the press ("buttondown" at once; "click" follows on
//     a release inside it).
//   - ScaleIconButton: a button as wide as its text, with an icon per state ("iconimage",
//     "iconhotimage", "disablediconimage"; attribute names in any case).
//   - ScaleImgButton: a text button that sizes itself to its text, followed by an arrow part
//     ("btnnormalimage", "btnhotimage", "addwidth" its width); pressing the arrow opens the text
//     part's context menu. Its other attributes all go to the text part.
#include "platform/dui/Dui.h"
#include "zivra/ui_kit/CScaleButtonUI.h"

namespace Vessa {

class CMouseButtonUI : public DuiLib::CButtonUI {
public:
    void DoEvent(DuiLib::TEventUI& event) override;
};

}  // namespace Vessa

class CScaleIconButtonUI : public DuiLib::CButtonUI {
public:
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    SIZE EstimateSize(SIZE szAvailable) override;
    void PaintStatusImage(HDC hDC) override;

    const DuiLib::CDuiString& iconImage() const { return iconImage_; }
    const DuiLib::CDuiString& iconHotImage() const { return iconHotImage_; }
    const DuiLib::CDuiString& disabledIconImage() const { return disabledIconImage_; }

private:
    DuiLib::CDuiString iconImage_;
    DuiLib::CDuiString iconHotImage_;
    DuiLib::CDuiString disabledIconImage_;
};

// The arrow part of a ScaleImgButton: a press opens its partner's context menu.
class CImgButtonUI : public DuiLib::CButtonUI {
public:
    void DoEvent(DuiLib::TEventUI& event) override;
    void setPartner(CScaleButtonUI* partner) { partner_ = partner; }

private:
    CScaleButtonUI* partner_ = nullptr;
};

class CScaleImgButtonUI : public DuiLib::CHorizontalLayoutUI {
public:
    CScaleImgButtonUI();
    void SetText(LPCTSTR pstrText) override;
    void SetToolTip(LPCTSTR pstrText) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

    CScaleButtonUI* textPart() const { return textPart_; }
    CImgButtonUI* imagePart() const { return imagePart_; }
    int addWidth() const { return addWidth_; }

private:
    CScaleButtonUI* textPart_;
    CImgButtonUI* imagePart_;
    int addWidth_ = 0;
};
