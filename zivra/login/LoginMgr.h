#pragma once
// Vessa::LoginMgr: the sign-in front through which the main window signs the user in and out.
#include "platform/dui/Dui.h"

class UserContext;

namespace Vessa {

class LoginMgr {
public:
    virtual ~LoginMgr() = default;
    // Signs the context's user in (silently or through the modal login window); whether a login of
    // this run succeeded.
    virtual bool login(UserContext* userContext, DuiLib::CPaintManagerUI* ignored) = 0;
    // Ends the run with the reason (IsLogOut) value; with 0 the quit code is 1.
    virtual void logout(int value) = 0;
    // Ends the run for a new sign-in through the window (IsLogOut 1, quit code 0).
    virtual void exitForRelogin() = 0;
    // The login window, null before it is made.
    virtual HWND getLoginWnd() = 0;

    // The one login front of the process, made for the main window on the first call.
    static LoginMgr* getInstance(HWND mainWindow);
};

}  // namespace Vessa
