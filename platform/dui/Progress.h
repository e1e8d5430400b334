#pragma once
// CProgressUI: a label with a value between "min" (0) and "max" (100); "foreimage" is drawn over
// the part of the control the value fills (from the left, or from the bottom without "hor").
// Values outside the range are held at its ends.
#include "platform/Export.h"
#include "platform/dui/Label.h"

namespace DuiLib {

class ZPLAT_API CProgressUI : public CLabelUI {
public:
    CProgressUI();
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;

    bool IsHorizontal() const;
    void SetHorizontal(bool bHorizontal = true);
    int GetMinValue() const;
    void SetMinValue(int nMin);
    int GetMaxValue() const;
    void SetMaxValue(int nMax);
    int GetValue() const;
    void SetValue(int nValue);
    LPCTSTR GetForeImage() const;
    void SetForeImage(LPCTSTR pStrImage);
    // The rectangle the value fills, inside the control.
    RECT GetFilledRect() const;

    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintStatusImage(HDC hDC) override;

private:
    bool m_bHorizontal = true;
    int m_nMin = 0;
    int m_nMax = 100;
    int m_nValue = 0;
    CDuiString m_sForeImage;
};

}  // namespace DuiLib
