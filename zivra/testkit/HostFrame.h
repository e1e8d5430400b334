#pragma once
// zivratest::HostFrame: a window of the program's kind (a WindowImplBase in the language's skin
// folder) that stands where a window of the program is not built yet: the owner of dialogs, the
// host of controls that live in another window's skin. Its skin is a file of the skin folder or
// XML text; messages reach onMessage first (true: handled).
#include <functional>
#include <string>

#include "platform/dui/Dui.h"

namespace zivratest {

class HostFrame : public DuiLib::WindowImplBase {
public:
    // skin: a file name of the language's skin folder, or XML text (starting with "<").
    explicit HostFrame(std::wstring skin) : skin_(std::move(skin)) {}

    std::function<bool(HostFrame&, UINT, WPARAM, LPARAM)> onMessage;

    // Creates and shows the window (a popup at 0,0 of the skin's size); false when not made.
    bool open(HWND owner = nullptr);
    DuiLib::CPaintManagerUI& manager() { return m_PaintManager; }
    DuiLib::CControlUI* find(const wchar_t* name) { return m_PaintManager.FindControl(name); }

protected:
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CDuiString GetSkinFile() override { return skin_.c_str(); }
    LPCTSTR GetWindowClassName() const override { return L"ZivraTestHost"; }
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

private:
    std::wstring skin_;
};

}  // namespace zivratest
