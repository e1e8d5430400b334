#pragma once
// What the tests of the window's sign-ins share: the real login window run in its modal loop
// against the session tests' cloud, the inputs filled as a user fills them, and reads of what the
// window showed (its notices) and of what the cloud was asked.
#include <json/json.h>

#include <functional>
#include <memory>
#include <string>

#include "common/foundation/Utility.h"
#include "zivra/controls/InputControls.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/login/tests/LoginTestSupport.h"

namespace logintest {

// The cloud's seeded accounts: alice's mobile number and mail address.
constexpr char kAliceMobile[] = "13800001001";
constexpr char kAliceMail[] = "alice@example.com";

class SigningInTest : public LoginTest {
protected:
    void SetUp() override {
        LoginTest::SetUp();
        if (HasFatalFailure()) return;
        scriptSwitches({1, 1, 1, 0});
        remember(L"", L"", 0, 0, Vessa::kLogOutNormal);
    }
    void TearDown() override {
        frame_.reset();
        LoginTest::TearDown();
    }

    // Runs the login window with the actions inside its loop (the window is closed after them
    // when it is still there); what login answered.
    bool runLogin(const std::function<void()>& actions) {
        resultsBefore_ = 0;
        onModal(L"VessaLoginFrame", [&](DuiLib::CWindowWnd& window) {
            window_ = window.GetHWND();
            actions();
            if (IsWindow(window.GetHWND()) && !quitPending()) window.Close(0);
        });
        return frame_->login(userContext(), nullptr);
    }

    Vessa::LoginFrame& frame() { return *frame_; }
    bool windowOpen() const { return IsWindow(window_) != FALSE; }
    static bool quitPending() {
        MSG quit{};
        return PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
    }

    // ---- inputs ----
    std::wstring text(const wchar_t* name) { return ctl(name)->GetText().GetData(); }
    Vessa::CSearchTxtUI* passwordEdit() { return static_cast<Vessa::CSearchTxtUI*>(ctl(L"edit_password")); }
    // The name and password typed, then the login button.
    void signInWith(const std::wstring& name, const std::wstring& password) {
        resultsBefore_ = frame().resultsHandled();
        ctl(L"edit_username")->SetText(name.c_str());
        if (!password.empty()) passwordEdit()->setSearchText(password);
        ASSERT_TRUE(click(L"btn_login"));
    }
    // Pumps until the sign-in in flight has ended: the window closed, the run asked to end, or
    // its result handled.
    void waitForResult() {
        ASSERT_TRUE(waitFor([&] {
            if (!windowOpen() || quitPending()) return true;
            return frame().resultsHandled() > resultsBefore_;
        }));
    }

    // ---- what the window showed ----
    size_t noticeCount() { return frame().notices() != nullptr ? frame().notices()->boxes().size() : 0; }
    // The text key of the newest notice ("" without one).
    std::wstring lastNotice() {
        const Vessa::NoticeMgr* notices = frame().notices();
        if (notices == nullptr || notices->boxes().empty()) return L"";
        return notices->boxes().back()->info().textKey;
    }

    // ---- the cloud ----
    // A reply of the cloud's sign-in for the next password sign-ins.
    void scriptSignIn(int status, const std::string& code, int count = 1) {
        Json::Value script(Json::objectValue);
        script["method"] = "POST";
        script["path"] = "*/api/v2/login";
        script["status"] = status;
        script["body"] = "{\"code\":\"" + code + "\",\"message\":\"scripted\"}";
        script["count"] = count;
        ASSERT_TRUE(cloud().script(script));
    }
    // What the account meets at its next sign-ins (see the cloud's control API).
    void setAccount(const Json::Value& flags) {
        Json::Value body = flags;
        body["loginName"] = "alice";
        const testcloud::HttpResult result =
            cloud().request("POST", "/__control/account", Json::FastWriter().write(body));
        ASSERT_EQ(200, result.status) << result.body;
    }
    void setTwoFactor(bool on) {
        const testcloud::HttpResult result =
            cloud().request("POST", "/__control/twofactor",
                            std::string("{\"loginName\":\"alice\",\"on\":") + (on ? "true" : "false") + "}");
        ASSERT_EQ(200, result.status) << result.body;
    }
    // The code the cloud last sent to a mobile number or mail address ("" when none).
    std::string codeSentTo(const std::string& target) {
        const testcloud::HttpResult result = cloud().request("GET", "/__control/codes?to=" + target);
        return result.status == 200 ? result.json()["code"].asString() : std::string();
    }
    // The JSON body of the last request whose target holds the text (null when none).
    Json::Value lastBody(const std::string& targetPart) {
        const Json::Value entry = cloud().lastRequest(targetPart);
        Json::Value body;
        if (entry.isNull() || !Json::Reader().parse(entry["body"].asString(), body)) return Json::Value();
        return body;
    }

    std::unique_ptr<Vessa::LoginFrame> frame_ = std::make_unique<Vessa::LoginFrame>(nullptr);
    HWND window_ = nullptr;
    int resultsBefore_ = 0;
};

}  // namespace logintest
