#pragma once
// A row of the program's lists that paints its own background: rows alternate between the
// "singularrowcolor" (the first, third, ... row) and the "dualrowcolor", the list's hot, selected
// and disabled colours win over them, and a progress shade ("shadecolor", with "shadecolor2" a
// horizontal gradient of 100 steps) covers the left shade-percent of the row; the list's line
// colour draws the bottom line.
#include <cstdint>

#include "zivra/controls/BaseContainerElement.h"

namespace Vessa {

class CShadeListContainerElement : public BaseContainerElement {
public:
    CShadeListContainerElement();
    ~CShadeListContainerElement() override;

    // "shadecolor", "shadecolor2", "singularrowcolor", "dualrowcolor" (an optional "#", then
    // hexadecimal ARGB); every other attribute goes to the library's row.
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;
    // Only the row's own background colour: the rest of the background is painted above.
    void PaintBkColor(HDC hDC) override;

    // 0 to 100; anything else paints no shade. The transfer list writes it.
    void setShadePercent(uint8_t percent);
    uint8_t getShadePercent() const { return shadePercent_; }

private:
    void paintBackground(HDC hDC);

    DWORD shadeColor_ = 0;
    DWORD shadeColor2_ = 0;
    DWORD dualRowColor_ = 0;
    DWORD singularRowColor_ = 0;
    uint8_t shadePercent_ = 0;
};

}  // namespace Vessa
