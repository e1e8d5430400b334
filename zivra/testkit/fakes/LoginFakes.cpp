// Recording doubles of the login front and the last-login popup, for the tests that drive the
// main window's start-up in their own process and for the test build of the program whose
// sign-in fails on purpose. The program itself links the real login window.
//
// The login double signs in as the script says ("not signed in" without a script).
// ZIVRA_STANDIN_CRASH ("null", "abort", "terminate", "new") makes the sign-in fail that way on
// the UI thread instead, so that the crash handler of the running program is seen at work.
#include <cstdlib>
#include <exception>
#include <string>

#include "zivra/login/LoginFrame.h"
#include "zivra/login/LoginInfo.h"
#include "zivra/testkit/fakes/ShellFakes.h"

using zivratest::recordCall;

namespace Vessa {

bool LoginFrame::loginSucceeded_ = false;
bool LoginFrame::checkTargetIsMobile_ = false;

void forgetUnrememberedPassword() { recordCall("forgetUnrememberedPassword"); }

namespace {

// Each failure names itself in the dump's stack.
volatile int* volatile nowhere = nullptr;
__attribute__((noinline)) void standInNullDereference() { *nowhere = 1; }
__attribute__((noinline)) void standInAbort() { std::abort(); }
__attribute__((noinline)) void standInTerminate() { std::terminate(); }
__attribute__((noinline)) void standInHugeNew() {
    static volatile size_t huge = size_t(1) << 46;
    volatile char* block = new char[huge];
    block[0] = 1;
    delete[] block;
}

void failAsAsked() {
    const char* asked = std::getenv("ZIVRA_STANDIN_CRASH");
    if (asked == nullptr) return;
    const std::string kind = asked;
    if (kind == "null") standInNullDereference();
    if (kind == "abort") standInAbort();
    if (kind == "terminate") standInTerminate();
    if (kind == "new") standInHugeNew();
}

class StandInLogin : public LoginMgr {
public:
    bool login(UserContext* userContext, DuiLib::CPaintManagerUI*) override {
        recordCall("LoginMgr::login");
        failAsAsked();
        const zivratest::ShellScript& script = zivratest::shellScript();
        LoginFrame::loginSucceeded_ = script.signIn && script.signIn(userContext);
        return LoginFrame::loginSucceeded_;
    }
    void logout(int value) override { recordCall("LoginMgr::logout " + std::to_string(value)); }
    void exitForRelogin() override { recordCall("LoginMgr::exitForRelogin"); }
    HWND getLoginWnd() override { return zivratest::shellScript().loginWindow; }
};

}  // namespace

LoginMgr* LoginMgr::getInstance(HWND) {
    static StandInLogin login;
    return &login;
}

// The popup's class with its window left out: showing it records the call.
LoginInfoImpl::LoginInfoImpl(UserContext* context) : userContext(context) {}
LoginInfoImpl::~LoginInfoImpl() = default;
void LoginInfoImpl::show() { recordCall("LoginInfo::show"); }
LPCTSTR LoginInfoImpl::GetWindowClassName() const { return L"ZivraLoginInfoFrame"; }
LRESULT LoginInfoImpl::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}
void LoginInfoImpl::OnClick(DuiLib::TNotifyUI&) {}
DuiLib::CDuiString LoginInfoImpl::GetSkinFolder() { return L""; }
DuiLib::CDuiString LoginInfoImpl::GetSkinFile() { return L"LoginInfoFrame.xml"; }

LoginInfoImpl* LoginInfo::getInstance(UserContext* userContext) {
    static LoginInfoImpl popup(userContext);
    return &popup;
}

}  // namespace Vessa
