// The window's codes against the test cloud: the SMS sign-in with its button countdown, the
// server's code words, and the two-factor step with its targets.
#include <gtest/gtest.h>

#include "zivra/login/tests/LoginFlowSupport.h"
#include "zivra/ui_kit/LanguageHelper.h"

namespace {

using logintest::kAliceMail;
using logintest::kAliceMobile;
using logintest::SigningInTest;
using namespace DuiLib;

// Starts the sign-in by phone number and can make the cloud refuse the next request for a code.
class CodeSignInTest : public SigningInTest {
protected:
    void openCodeTab(const std::string& mobile) {
        ASSERT_TRUE(click(L"btn_msg_select"));
        ctl(L"edit_phonenum")->SetText(::ansiToWString(mobile).c_str());
    }
    void scriptCodeRequest(const std::string& codeWord) {
        Json::Value script(Json::objectValue);
        script["method"] = "POST";
        script["path"] = "*/verifyCodeLogin/sendVerifyCode";
        script["status"] = 400;
        script["body"] = "{\"code\":\"" + codeWord + "\",\"message\":\"scripted\"}";
        // The scripted answer serves one request only, so each case of a loop gets its own refusal
        // and nothing carries over.
        script["count"] = 1;
        ASSERT_TRUE(cloud().script(script));
    }
};

TEST_F(CodeSignInTest, TheCodeSentByTheCloudSignsInAndIsNeverKeptAsAPassword) {
    // With the clock held, the countdown moves only through advance, so its texts can be compared
    // exactly: 1000 ms after the click the button reads 59.
    holdClock();
    EXPECT_TRUE(runLogin([&] {
        // Even with "remember password" ticked on the password tab.
        static_cast<COptionUI*>(ctl(L"opt_rempsw"))->Selected(true, false);
        openCodeTab(kAliceMobile);
        ASSERT_TRUE(click(L"btn_msg_get"));
        EXPECT_FALSE(ctl(L"btn_msg_get")->IsEnabled());
        advance(1000);
        EXPECT_EQ(L" 59 s", text(L"btn_msg_get"));
        const std::string code = codeSentTo(kAliceMobile);
        // Asserted because the code is cut after its third digit below: 123456 is typed as "123
        // 456 ".
        ASSERT_EQ(6u, code.size());
        // Typed with blanks, as a code read off a phone often is.
        ctl(L"edit_msg")->SetText(::ansiToWString(code.substr(0, 3) + " " + code.substr(3) + " ").c_str());
        ASSERT_TRUE(click(L"btn_login"));
        waitForResult();
    }));
    // The request must carry the six digits alone, which shows that the blanks were taken out
    // before the code was sent.
    const Json::Value body = lastBody("verifyCodeCheck");
    EXPECT_EQ(kAliceMobile, body["mobile"].asString());
    EXPECT_EQ(6u, body["verifyCode"].asString().size()) << "sent without blanks";
    EXPECT_EQ(L"", storedPassword()) << "a one-time code is no password";
    EXPECT_EQ(0, isLogOut());
}

TEST_F(CodeSignInTest, TheCodeButtonCountsDownAndComesBackAfterAMinute) {
    holdClock();
    runLogin([&] {
        openCodeTab(kAliceMobile);
        // Remembered before the click, since the countdown replaces the button's text and must
        // bring back exactly this one.
        const std::wstring buttonText = text(L"btn_msg_get");
        ASSERT_TRUE(click(L"btn_msg_get"));
        // Second 1 shows 59 and second 59 shows 1. The sixtieth tick, after the loop, ends the
        // countdown instead of showing 0.
        for (int second = 1; second < 60; ++second) {
            advance(1000);
            ASSERT_EQ(L" " + std::to_wstring(60 - second) + L" s", text(L"btn_msg_get")) << second;
            ASSERT_FALSE(ctl(L"btn_msg_get")->IsEnabled());
        }
        advance(1000);
        EXPECT_EQ(buttonText, text(L"btn_msg_get"));
        EXPECT_TRUE(ctl(L"btn_msg_get")->IsEnabled());
        // Five more seconds change nothing; a timer still running would write a new number on the
        // button.
        advance(5000);
        EXPECT_EQ(buttonText, text(L"btn_msg_get")) << "the countdown stopped";
    });
}

// Each word the server refuses with has its own notice, and a word the window does not know, the
// last row, gets the general one. All rows use the same open window, so the button must be usable
// again after each refusal.
TEST_F(CodeSignInTest, ARefusedCodeRequestShowsItsCodeWordAndTheButtonComesBack) {
    struct Case {
        const char* word;
        const wchar_t* key;
    } cases[] = {
        {"sendShortTime", L"msg_login_sendshorttime"},
        {"verifycodeNumExceeded", L"msg_login_verifycodeNumExceeded "},
        {"userUnregistered", L"msg_login_userunregistered"},
        {"sendVerifyCodeError", L"msg_login_nophonenumber"},
        {"SomethingNew", L"msg_login_vercodeerror"},
    };
    runLogin([&] {
        openCodeTab(kAliceMobile);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.word);
            scriptCodeRequest(c.word);
            ASSERT_TRUE(click(L"btn_msg_get"));
            EXPECT_EQ(c.key, lastNotice());
            EXPECT_TRUE(ctl(L"btn_msg_get")->IsEnabled());
        }
        // The key with its final blank has its text in the installed messages.
        EXPECT_EQ(Vessa::processLanguage().getMsgDesc(L"msg_login_verifycodeNumExceeded "),
                  messageText(L"MSGDESC", L"msg_login_verifycodeNumExceeded "));
        EXPECT_NE(L"", messageText(L"MSGDESC", L"msg_login_verifycodeNumExceeded "));
    });
}

// Three ways to leave something out: asking for a code with only the hint in the number field,
// signing in without a code, and signing in with a code but the hint as number.
TEST_F(CodeSignInTest, MissingInputsRefuseWithoutAskingTheCloud) {
    runLogin([&] {
        ASSERT_TRUE(click(L"btn_msg_select"));
        // Kept because the field is overwritten below and the hint is put back for the last case.
        const std::wstring phoneHint = text(L"edit_phonenum");
        ASSERT_TRUE(click(L"btn_msg_get"));
        EXPECT_EQ(L"msg_login_nophonenumber", lastNotice()) << "the hint is no number";
        ctl(L"edit_phonenum")->SetText(::ansiToWString(kAliceMobile).c_str());
        ASSERT_TRUE(click(L"btn_login"));
        EXPECT_EQ(L"msg_login_noticeInputverify", lastNotice()) << "no code";
        // onLogin locks the fields before it checks them, so this shows that the refusal unlocked
        // them again.
        EXPECT_TRUE(ctl(L"edit_phonenum")->IsEnabled());
        EXPECT_TRUE(ctl(L"btn_login")->IsVisible());
        ctl(L"edit_phonenum")->SetText(phoneHint.c_str());
        ctl(L"edit_msg")->SetText(L"123456");
        ASSERT_TRUE(click(L"btn_login"));
        EXPECT_EQ(L"msg_login_noticeInputverify", lastNotice());
    });
    // No request of either kind means that the window itself refused, before anything was sent.
    EXPECT_EQ(0, cloud().countRequests("sendVerifyCode"));
    EXPECT_EQ(0, cloud().countRequests("verifyCodeCheck"));
}

// ---- the two-factor step ----

class TwoFactorTest : public SigningInTest {
protected:
    void SetUp() override {
        SigningInTest::SetUp();
        if (HasFatalFailure()) return;
        setTwoFactor(true);
    }
    // To be called before the sign-in, because the window asks for the addresses when the login
    // button is clicked. An empty string stands for an address the account does not have.
    void addresses(const std::string& mobile, const std::string& email) {
        Json::Value flags(Json::objectValue);
        flags["mobile"] = mobile;
        flags["email"] = email;
        setAccount(flags);
    }
    std::wstring frameText(const wchar_t* key) { return Vessa::processLanguage().getFrameLanguageInfo(key); }
    std::wstring title(const wchar_t* key) { return Vessa::processLanguage().getMsgTitle(key); }
};

// Follows the whole step in one window: the password is accepted for checking, an empty and a
// wrong code are refused, and the right code signs in.
TEST_F(TwoFactorTest, AMobileOnlyAccountChecksTheMaskedNumber) {
    addresses("13812345678", "");
    holdClock();
    EXPECT_TRUE(runLogin([&] {
        signInWith(L"alice", L"alice-pass");
        ASSERT_TRUE(ctl(L"layout_msg_check")->IsVisible());
        // The first click only asks whether a second factor is needed; the password itself has not
        // been sent for a sign-in yet.
        EXPECT_EQ(0, cloud().countRequests("/api/v2/login")) << "no sign-in before the check";
        EXPECT_FALSE(ctl(L"layout_pwd_nomal")->IsVisible());
        EXPECT_FALSE(ctl(L"edit_username")->IsVisible());
        // The first three and the last four digits stay readable, with four stars between them
        // whatever the number of hidden digits.
        EXPECT_EQ(L"138****5678", text(L"show_accounts"));
        EXPECT_EQ(L"138****5678", std::wstring(ctl(L"show_accounts")->GetToolTip().GetData()));
        EXPECT_FALSE(ctl(L"btn_change")->IsVisible());
        EXPECT_EQ(title(L"msg_logincheck_msg"), text(L"btn_login"));
        EXPECT_TRUE(Vessa::LoginFrame::checkTargetIsMobile_);

        // An empty check code is refused before the cloud is asked.
        ASSERT_TRUE(click(L"btn_login"));
        EXPECT_EQ(L"msg_login_NoMsg", lastNotice());

        ASSERT_TRUE(click(L"btn_msg_check"));
        advance(1000);
        EXPECT_EQ(L" 59 s", text(L"btn_msg_check"));
        const std::string code = codeSentTo("13812345678");
        ASSERT_FALSE(code.empty()) << "sent to the mobile number";
        const Json::Value sent = lastBody("sendVerificationCode");
        EXPECT_EQ("13812345678", sent["mobile"].asString());
        EXPECT_EQ("", sent["email"].asString());

        // Picks a code that is certain to be wrong: 000000, or 111111 should the cloud have sent
        // just that.
        ctl(L"edit_msg_check")->SetText(L"000000" == ::ansiToWString(code) ? L"111111" : L"000000");
        ASSERT_TRUE(click(L"btn_login"));
        EXPECT_EQ(L"msg_login_vercodeerror", lastNotice()) << "a wrong check code";
        EXPECT_EQ(0, cloud().countRequests("/api/v2/login"));
        // The wrong code left the step open, so the right one can be entered without giving name
        // and password again.
        ctl(L"edit_msg_check")->SetText(::ansiToWString(code).c_str());
        ASSERT_TRUE(click(L"btn_login"));
        waitForResult();
    }));
    // Exactly one sign-in request: neither the empty nor the wrong code started the worker.
    EXPECT_EQ(1, cloud().countRequests("/api/v2/login"));
}

// The step begins with the mobile number and changes to the mail address on request. The choice
// decides only where the code is sent; the check names both addresses.
TEST_F(TwoFactorTest, WithBothAddressesTheStepSwitchesAndTheCheckCarriesBoth) {
    addresses(kAliceMobile, kAliceMail);
    EXPECT_TRUE(runLogin([&] {
        signInWith(L"alice", L"alice-pass");
        ASSERT_TRUE(ctl(L"layout_msg_check")->IsVisible());
        EXPECT_EQ(L"138****1001", text(L"show_accounts"));
        EXPECT_TRUE(ctl(L"btn_change")->IsVisible());
        // The button offers the target that is not chosen: mail while the number is shown, and the
        // phone after the switch.
        EXPECT_EQ(frameText(L"btn_login_to_email_tip"), text(L"btn_change"));

        ASSERT_TRUE(click(L"btn_change"));
        EXPECT_EQ(::ansiToWString(kAliceMail), text(L"show_accounts"));
        EXPECT_EQ(frameText(L"btn_login_to_phone_tip"), text(L"btn_change"));
        EXPECT_FALSE(Vessa::LoginFrame::checkTargetIsMobile_);
        EXPECT_TRUE(ctl(L"btn_change")->IsVisible());

        ASSERT_TRUE(click(L"btn_msg_check"));
        const Json::Value sent = lastBody("sendVerificationCode");
        EXPECT_EQ("", sent["mobile"].asString()) << "only the chosen target";
        EXPECT_EQ(kAliceMail, sent["email"].asString());
        ctl(L"edit_msg_check")->SetText(::ansiToWString(codeSentTo(kAliceMail)).c_str());
        ASSERT_TRUE(click(L"btn_login"));
        waitForResult();
    }));
    const Json::Value checked = lastBody("validateVerificationCode");
    EXPECT_EQ(kAliceMobile, checked["mobile"].asString()) << "the check names both";
    EXPECT_EQ(kAliceMail, checked["email"].asString());
}

// One row per combination of addresses. "12" shows stars alone, "12345" keeps its first three
// digits but gets no ending, and the full number gets both. The button for changing the target
// appears only when there are two targets.
TEST_F(TwoFactorTest, TheTargetTableOfTheStep) {
    struct Case {
        const char* mobile;
        const char* email;
        const wchar_t* shown;  // null: the no-setting title
        bool changeButton;
        bool canCheck;
    } cases[] = {
        {"", kAliceMail, nullptr, false, false},  // mail only: entered with the empty number
        {"12", "", L"****", false, true},         // too short to keep three digits
        {"12345", "", L"123****", false, true},
        {"13812345678", "", L"138****5678", false, true},
        {"13812345678", kAliceMail, L"138****5678", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mobile) + "/" + c.email);
        addresses(c.mobile, c.email);
        // A new frame for each row, so that addresses and texts of the row before cannot pass for
        // those of this one.
        frame_ = std::make_unique<Vessa::LoginFrame>(nullptr);
        runLogin([&] {
            signInWith(L"alice", L"alice-pass");
            ASSERT_TRUE(ctl(L"layout_msg_check")->IsVisible());
            EXPECT_EQ(c.shown != nullptr ? std::wstring(c.shown) : title(L"msg_nosetting_title"),
                      text(L"show_accounts"));
            EXPECT_EQ(c.changeButton, ctl(L"btn_change")->IsVisible());
            // Without a number to send to, both the code button and the login button are off, so
            // the step can only be left.
            EXPECT_EQ(c.canCheck, ctl(L"btn_msg_check")->IsEnabled());
            EXPECT_EQ(c.canCheck, ctl(L"btn_login")->IsEnabled());
            // The password tab leaves the step.
            ASSERT_TRUE(click(L"btn_pwd_select"));
            // Leaving by the tab must bring back the name field, which the step had hidden.
            EXPECT_FALSE(ctl(L"layout_msg_check")->IsVisible());
            EXPECT_TRUE(ctl(L"edit_username")->IsVisible());
        });
    }
}

}  // namespace
