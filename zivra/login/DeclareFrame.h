#pragma once
// The service declaration window (class "DeclareFrame", skin "declareFrame.xml"): the text the
// server gave at sign-in, signed on the server by "btn_ok"; closing or cancelling it, or a
// signature that fails, ends the run for a new sign-in.
#include <string>

#include "platform/dui/Dui.h"
#include "zivra/login/Declare.h"

class UserContext;

namespace Vessa {

class DeclareFrame : public DuiLib::WindowImplBase, public Declare {
public:
    DeclareFrame(HWND parent, UserContext* userContext);
    ~DeclareFrame() override;

    bool show() override;

    DUI_DECLARE_MESSAGE_MAP()

protected:
    LPCTSTR GetWindowClassName() const override;
    void OnFinalMessage(HWND hWnd) override;
    void OnClick(DuiLib::TNotifyUI& msg) override;
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CDuiString GetSkinFile() override;
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;

private:
    // Declined: back to the login window for a new sign-in.
    void decline();

    HWND parentWnd;
    UserContext* userContext;
    std::string declarationId;
    // Where show() waits for the outcome: the object is gone once the window has closed.
    bool* signedResult_ = nullptr;
};

}  // namespace Vessa
