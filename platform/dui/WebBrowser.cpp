/*
 * Stands in for a browser by recording requests: both the skin's "url" attribute and direct calls
 * end in Navigate2, which appends to one list.
 */
#include "platform/dui/WebBrowser.h"

#include <cwchar>

namespace DuiLib {

LPCTSTR CWebBrowserUI::GetClass() const { return _T("WebBrowserUI"); }

LPVOID CWebBrowserUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && std::wcscmp(pstrName, _T("WebBrowser")) == 0) return static_cast<CWebBrowserUI*>(this);
    return CContainerUI::GetInterface(pstrName);
}

void CWebBrowserUI::SetWebBrowserEventHandler(CWebBrowserEventHandler* pEventHandler) {
    m_pEventHandler = pEventHandler;
}
CWebBrowserEventHandler* CWebBrowserUI::GetWebBrowserEventHandler() const { return m_pEventHandler; }

void CWebBrowserUI::Navigate2(LPCTSTR lpszUrl) {
    if (lpszUrl == nullptr) return;
    m_navigated.push_back(lpszUrl);
}

// The reference is to the live list, so a later Navigate2 can invalidate iterators and element
// references taken from it.
const std::vector<CDuiString>& CWebBrowserUI::GetNavigated() const { return m_navigated; }
// After requests for "a" and then "b" this gives "b"; before the first request it gives a default
// string.
CDuiString CWebBrowserUI::GetUrl() const { return m_navigated.empty() ? CDuiString() : m_navigated.back(); }

void CWebBrowserUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (pstrName && pstrValue && std::wcscmp(pstrName, _T("url")) == 0)
        Navigate2(pstrValue);
    else
        CContainerUI::SetAttribute(pstrName, pstrValue);
}

}  // namespace DuiLib
