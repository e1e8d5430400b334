/*
 * A label that starts with the word-break style and answers to the interface name "Text" before
 * asking CLabelUI.
 */
#include "platform/dui/Text.h"

#include <cwchar>

namespace DuiLib {

CTextUI::CTextUI() { SetTextStyle(DT_WORDBREAK); }

LPCTSTR CTextUI::GetClass() const { return _T("TextUI"); }

LPVOID CTextUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && std::wcscmp(pstrName, _T("Text")) == 0) return static_cast<CTextUI*>(this);
    return CLabelUI::GetInterface(pstrName);
}

}  // namespace DuiLib
