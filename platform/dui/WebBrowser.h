#pragma once
// CWebBrowserUI: there is no browser engine here; the control keeps the addresses it was asked
// to show (in order) and its event handler, so the program's side can be tested.
#include <vector>

#include "platform/Export.h"
#include "platform/dui/Container.h"

namespace DuiLib {

class ZPLAT_API CWebBrowserEventHandler {
public:
    virtual ~CWebBrowserEventHandler() = default;
};

class ZPLAT_API CWebBrowserUI : public CContainerUI {
public:
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;

    void SetWebBrowserEventHandler(CWebBrowserEventHandler* pEventHandler);
    CWebBrowserEventHandler* GetWebBrowserEventHandler() const;
    void Navigate2(LPCTSTR lpszUrl);
    // What Navigate2 was given ("url" of the skin first), oldest first.
    const std::vector<CDuiString>& GetNavigated() const;
    CDuiString GetUrl() const;

    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

private:
    CWebBrowserEventHandler* m_pEventHandler = nullptr;
    std::vector<CDuiString> m_navigated;
};

}  // namespace DuiLib
