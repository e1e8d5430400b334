/*
 * Keeps a whole number inside a range and turns it into the rectangle that the fore image covers.
 * Both limit setters end in SetValue, so a new limit is applied to the held value at once.
 * PaintStatusImage asks GetFilledRect for the filled part and passes it to DrawImage as a dest
 * modifier.
 */
#include "platform/dui/Progress.h"

#include <algorithm>
#include <cwchar>
#include <string>

#include "platform/dui/AttributeValues.h"

namespace DuiLib {

CProgressUI::CProgressUI() { SetTextStyle(DT_SINGLELINE | DT_CENTER | DT_VCENTER); }

LPCTSTR CProgressUI::GetClass() const { return _T("ProgressUI"); }

LPVOID CProgressUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && std::wcscmp(pstrName, _T("Progress")) == 0) return static_cast<CProgressUI*>(this);
    return CLabelUI::GetInterface(pstrName);
}

bool CProgressUI::IsHorizontal() const { return m_bHorizontal; }
void CProgressUI::SetHorizontal(bool bHorizontal) {
    m_bHorizontal = bHorizontal;
    Invalidate();
}
int CProgressUI::GetMinValue() const { return m_nMin; }
void CProgressUI::SetMinValue(int nMin) {
    m_nMin = nMin;
    SetValue(m_nValue);
}
int CProgressUI::GetMaxValue() const { return m_nMax; }
void CProgressUI::SetMaxValue(int nMax) {
    m_nMax = nMax;
    SetValue(m_nValue);
}
int CProgressUI::GetValue() const { return m_nValue; }
void CProgressUI::SetValue(int nValue) {
    // The limits are set one at a time and may be crossed meanwhile: with min 200 and max still
    // 100 the value is held in 100..200, and raising max to 300 then moves it into 200..300.
    const int low = std::min(m_nMin, m_nMax), high = std::max(m_nMin, m_nMax);
    const int held = std::max(low, std::min(nValue, high));
    if (held == m_nValue) return;
    m_nValue = held;
    Invalidate();
}
LPCTSTR CProgressUI::GetForeImage() const { return m_sForeImage; }
void CProgressUI::SetForeImage(LPCTSTR pStrImage) {
    m_sForeImage = pStrImage;
    Invalidate();
}

// Rounds down: 25 of 0..100 in a control 200 wide fills 50 px. The products are 64-bit, so a wide
// range cannot overflow them. Equal or crossed limits give an empty rectangle.
RECT CProgressUI::GetFilledRect() const {
    const RECT& rc = ItemRect();
    RECT filled = rc;
    const long long span = static_cast<long long>(m_nMax) - m_nMin;
    const long long part = span > 0 ? static_cast<long long>(m_nValue) - m_nMin : 0;
    if (m_bHorizontal) {
        filled.right = rc.left + static_cast<LONG>(span > 0 ? part * (rc.right - rc.left) / span : 0);
    } else {
        filled.top = rc.bottom - static_cast<LONG>(span > 0 ? part * (rc.bottom - rc.top) / span : 0);
    }
    return filled;
}

// Order counts: a value of 150 set before max 200 is held at 100 and stays there. A number that
// does not parse leaves the property as it was.
void CProgressUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (pstrName == nullptr || pstrValue == nullptr) return;
    const std::wstring name = pstrName;
    int n;
    if (name == L"hor") {
        SetHorizontal(dui::parseBool(pstrValue));
    } else if (name == L"min") {
        if (dui::parseInt(pstrValue, &n)) SetMinValue(n);
    } else if (name == L"max") {
        if (dui::parseInt(pstrValue, &n)) SetMaxValue(n);
    } else if (name == L"value") {
        if (dui::parseInt(pstrValue, &n)) SetValue(n);
    } else if (name == L"foreimage") {
        SetForeImage(pstrValue);
    } else {
        CLabelUI::SetAttribute(pstrName, pstrValue);
    }
}

void CProgressUI::PaintStatusImage(HDC hDC) {
    if (m_sForeImage.IsEmpty()) return;
    const RECT& rc = ItemRect();
    const RECT f = GetFilledRect();
    if (f.right <= f.left || f.bottom <= f.top) return;
    // dest counts from the control's own corner: a control at 10,20,210,40 that is a quarter full
    // gives dest='0,0,50,20'.
    const std::wstring dest = L"dest='" + std::to_wstring(f.left - rc.left) + L"," +
                              std::to_wstring(f.top - rc.top) + L"," + std::to_wstring(f.right - rc.left) +
                              L"," + std::to_wstring(f.bottom - rc.top) + L"'";
    DrawImage(hDC, m_sForeImage, dest.c_str());
}

}  // namespace DuiLib
