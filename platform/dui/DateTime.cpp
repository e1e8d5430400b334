/*
 * Shows a stored SYSTEMTIME as the text of a label. The constructor starts from the local time;
 * SetTime and SetDataType refresh the label through UpdateText, the one place where the text is
 * formatted.
 */
#include "platform/dui/DateTime.h"

#include <cwchar>

namespace DuiLib {

CDateTimeUI::CDateTimeUI() {
    GetLocalTime(&m_sysTime);
    UpdateText();
}

LPCTSTR CDateTimeUI::GetClass() const { return _T("DateTimeUI"); }

LPVOID CDateTimeUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && std::wcscmp(pstrName, _T("DateTime")) == 0) return static_cast<CDateTimeUI*>(this);
    return CLabelUI::GetInterface(pstrName);
}

// Hands out the stored time itself: after writing through this reference, a caller must run
// UpdateText, or the label keeps its former text.
SYSTEMTIME& CDateTimeUI::GetTime() { return m_sysTime; }

void CDateTimeUI::SetTime(SYSTEMTIME* pst) {
    if (pst == nullptr) return;
    m_sysTime = *pst;
    UpdateText();
}

void CDateTimeUI::SetDataType(bool bDateOnly) {
    m_bDateOnly = bDateOnly;
    UpdateText();
}
bool CDateTimeUI::IsDateOnly() const { return m_bDateOnly; }
void CDateTimeUI::SetTimeNew(bool bNew) { m_bTimeNew = bNew; }
bool CDateTimeUI::IsTimeNew() const { return m_bTimeNew; }
void CDateTimeUI::SetLanguageType(int nType) { m_nLanguageType = nType; }
int CDateTimeUI::GetLanguageType() const { return m_nLanguageType; }

void CDateTimeUI::UpdateText() {
    // Wide enough for any field values: five WORDs of at most five digits and four separators make
    // 29 characters.
    wchar_t text[64];
    if (m_bDateOnly)
        std::swprintf(text, 64, L"%04u-%02u-%02u", m_sysTime.wYear, m_sysTime.wMonth, m_sysTime.wDay);
    else
        std::swprintf(text, 64, L"%04u-%02u-%02u %02u:%02u", m_sysTime.wYear, m_sysTime.wMonth,
                      m_sysTime.wDay, m_sysTime.wHour, m_sysTime.wMinute);
    SetText(text);
}

}  // namespace DuiLib
