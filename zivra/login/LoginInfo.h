#pragma once
// The last-login popup (class "ZivraLoginInfoFrame", skin "LoginInfoFrame.xml"): right after a
// sign-in, the time, IP address and client type of the account's previous access, in the corner
// of the screen beside the task bar. It closes itself after 5 seconds (also when it had nothing
// to show and stayed hidden) or by its close button.
#include <string>

#include "platform/dui/Desktop.h"
#include "platform/dui/Dui.h"

class UserContext;

namespace Vessa {

class LoginInfoImpl;

class LoginInfo {
public:
    virtual ~LoginInfo() = default;
    virtual void show() = 0;

    // The process-wide popup, made with the context of the first call.
    static LoginInfoImpl* getInstance(UserContext* userContext);
};

// The popup's timer, and how long it lives.
constexpr UINT kLoginInfoTimer = 5;
constexpr UINT kLoginInfoLifetime = 5000;

// Where a popup of that size goes on the desktop: beside the task bar at the bottom or on the
// right, else (left or top, hidden automatically, or none) in the screen's bottom-right corner.
POINT loginInfoPlace(SIZE popup);

class LoginInfoImpl : public LoginInfo, public DuiLib::WindowImplBase {
public:
    explicit LoginInfoImpl(UserContext* userContext);
    ~LoginInfoImpl() override;

    void show() override;

protected:
    LPCTSTR GetWindowClassName() const override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnClick(DuiLib::TNotifyUI& msg) override;
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CDuiString GetSkinFile() override;

private:
    bool fillInfo();

    UserContext* userContext;
};

}  // namespace Vessa
