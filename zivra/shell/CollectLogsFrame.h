#pragma once
// Vessa::CollectLogsFrame: the confirmation before a collection of the logs for a fault report
// (class "CollectLogsFrame", skin "CollectLogs.xml"), modal and centred on its parent. result is 1
// when the user chose to collect; every way of closing it ends the modal run with 1.
#include <cstdint>

#include "platform/dui/Dui.h"

namespace Vessa {

class CollectLogsFrame : public DuiLib::WindowImplBase {
public:
    explicit CollectLogsFrame(HWND parent);
    ~CollectLogsFrame() override;

    // Creates the window, centres it and runs it modally: the modal result, or 0 when the window
    // could not be made.
    virtual UINT showModal();

    uint8_t result = 0;

    DUI_DECLARE_MESSAGE_MAP()

protected:
    LPCTSTR GetWindowClassName() const override { return L"CollectLogsFrame"; }
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CDuiString GetSkinFile() override { return L"CollectLogs.xml"; }
    DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
    void OnClick(DuiLib::TNotifyUI& msg) override;
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

private:
    HWND parent_;
    int spare_ = 0;
};

}  // namespace Vessa
