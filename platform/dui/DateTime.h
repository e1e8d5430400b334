#pragma once
// CDateTimeUI: a label that shows a date ("YYYY-MM-DD") or a date and time ("YYYY-MM-DD HH:MM",
// SetDataType(false)). There is no drop-down calendar here: the time is set by the program and
// read back. SetTimeNew marks whether the shown time was chosen (true) or is only a default.
#include "platform/Export.h"
#include "platform/clock/Clock.h"
#include "platform/dui/Label.h"

namespace DuiLib {

class ZPLAT_API CDateTimeUI : public CLabelUI {
public:
    CDateTimeUI();
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;

    SYSTEMTIME& GetTime();
    void SetTime(SYSTEMTIME* pst);
    // true: the date only; false: date and time.
    void SetDataType(bool bDateOnly);
    bool IsDateOnly() const;
    void SetTimeNew(bool bNew);
    bool IsTimeNew() const;
    // 0 Chinese, 1 English: the language of the (absent) calendar; kept for the program to read.
    void SetLanguageType(int nType);
    int GetLanguageType() const;
    void UpdateText();

private:
    SYSTEMTIME m_sysTime{};
    bool m_bDateOnly = true;
    bool m_bTimeNew = false;
    int m_nLanguageType = 0;
};

}  // namespace DuiLib
