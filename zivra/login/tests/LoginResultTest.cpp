// The window's password sign-in against the test cloud: the result table, the success steps, the
// stored-password rule and the forced password change.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "cloudwire/model/Configure.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/UserContext.h"
#include "tools/testkit/TempDir.h"
#include "zivra/controls/NoticeFrame.h"
#include "zivra/login/tests/LoginFlowSupport.h"

namespace {

using logintest::SigningInTest;
using namespace DuiLib;

TEST_F(SigningInTest, APasswordSignInCompletesTheSuccessSteps) {
    // The lambda drives the window while it is open, and runLogin returns whether the run ended
    // signed in. What the sign-in stored is therefore checked after it returns.
    const bool signedIn = runLogin([&] {
        static_cast<COptionUI*>(ctl(L"opt_rempsw"))->Selected(true, false);
        signInWith(L"alice", L"alice-pass");
        waitForResult();
    });
    EXPECT_TRUE(signedIn);
    EXPECT_FALSE(windowOpen()) << "closed after the sign-in";
    EXPECT_EQ(0, isLogOut());
    EXPECT_EQ(L"1001", registryText(HKEY_CURRENT_USER, Vessa::kSettingKey, L"UserID"));
    EXPECT_EQ(1, Vessa::getUserInfoConfig<int64_t>(L"RemPassWord", -1));
    // Remembering the password does not switch on the automatic sign-in.
    EXPECT_EQ(0, Vessa::getUserInfoConfig<int64_t>(L"AutoLogin", -1));
    EXPECT_EQ(L"alice-pass", unprotectPassword(storedPassword())) << "remembered, so kept";
    EXPECT_EQ(1, cloud().countRequests("/api/v2/login"));
}

TEST_F(SigningInTest, AUserIdBeyond32BitsIsRecordedWhole) {
    // 2^32 + 1001: cut to 32 bits it would name alice's folder, another user's.
    std::string seed = testcloud::TestCloud::defaultSeed();
    const std::string from = "\"id\": 1001, \"loginName\": \"alice\"";
    // If the seed's wording changes, the test stops here; otherwise replace would be called with
    // npos and throw.
    ASSERT_NE(std::string::npos, seed.find(from));
    seed.replace(seed.find(from), from.size(), "\"id\": 4294968297, \"loginName\": \"alice\"");
    ASSERT_TRUE(cloud().reset(seed));
    // Phone, account and mail sign-in are on, domain sign-in is off.
    scriptSwitches({1, 1, 1, 0});
    EXPECT_TRUE(runLogin([&] {
        signInWith(L"alice", L"alice-pass");
        waitForResult();
    }));
    EXPECT_EQ(L"4294968297", registryText(HKEY_CURRENT_USER, Vessa::kSettingKey, L"UserID"));
}

TEST_F(SigningInTest, ResultCodesShowTheirNoticeAndGiveTheInputsBack) {
    struct Case {
        const char* what;
        int status;          // 0: the real reply
        const char* code;    // the server's code word of a scripted refusal
        const wchar_t* key;  // the notice shown
        bool passwordEmptied;
    } cases[] = {
        {"wrong password", 0, "", L"msg_login_failed", true},
        {"computer refused", 401, "ClientUnauthorized", L"msg_login_devicedisable", false},
        {"address refused", 401, "IPUnauthorized", L"msg_login_ipdisable", false},
        {"locked", 403, "Forbidden", L"msg_login_locked", false},
    };
    // All cases share one window, so each later case also relies on the inputs the case before
    // gave back.
    runLogin([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // The scripted refusals go with alice's right password, so only the script can cause
            // them. The wrong password is left to the cloud's real check.
            if (c.status != 0) scriptSignIn(c.status, c.code);
            const size_t before = noticeCount();
            signInWith(L"alice", c.status == 0 ? L"wrong-pass" : L"alice-pass");
            waitForResult();
            // Fatal on purpose: the controls read below belong to the window and cannot be looked
            // up once it has closed.
            ASSERT_TRUE(windowOpen());
            ASSERT_EQ(before + 1, noticeCount());
            EXPECT_EQ(c.key, lastNotice());
            EXPECT_EQ(c.passwordEmptied, frame().passwordIsEmpty());
            // With the edit emptied there is no password left to reveal, so the button for it must
            // be hidden too.
            if (c.passwordEmptied) {
                EXPECT_FALSE(ctl(L"show_password")->IsVisible());
            }
            EXPECT_TRUE(ctl(L"btn_login")->IsVisible());
            EXPECT_TRUE(ctl(L"btn_login")->IsEnabled());
            EXPECT_FALSE(ctl(L"btn_cancel")->IsVisible());
            EXPECT_TRUE(ctl(L"edit_username")->IsEnabled());
            EXPECT_TRUE(ctl(L"edit_password")->IsEnabled());
        }
    });
    // The flag is static and outlives the window, so a refusal that set it would be seen here.
    EXPECT_FALSE(Vessa::LoginFrame::loginSucceeded_);
}

TEST_F(SigningInTest, ATimedOutSignInShowsTheTimeoutNotice) {
    // The cloud answers slower than the client's lowest speed for a second: the transfer
    // library gives up (its error 28).
    Configure* configure = userContext()->getConfigureMgr()->getConfigure();
    configure->RequestTimeOut = 1;
    configure->RequestLowSpeedLimit = 100;
    Json::Value script(Json::objectValue);
    script["method"] = "POST";
    script["path"] = "*/api/v2/login";
    script["status"] = 200;
    script["body"] = std::string(400, ' ');
    // At 10 bytes a second the 400 bytes would take 40 seconds. That is below the limit of 100 set
    // above, so the client gives up after about one second.
    script["trickleBytesPerSecond"] = 10;
    script["count"] = 1;
    ASSERT_TRUE(cloud().script(script));
    runLogin([&] {
        signInWith(L"alice", L"alice-pass");
        waitForResult();
        EXPECT_EQ(L"msg_login_couldconnecttimeout", lastNotice());
    });
}

TEST_F(SigningInTest, ASwitchedOffSignInIsExplainedByTheServersSwitches) {
    struct Case {
        int phone, account;
        const wchar_t* key;  // "" : no notice
    } cases[] = {
        {1, 0, L"msg_login_accountonoff"},
        {0, 0, L"msg_login_acc_phone_off"},
        {0, 1, L"msg_login_phoneonoff"},
        {1, 1, L""},
    };
    runLogin([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.phone) + std::to_string(c.account));
            // The refusal scripted below is the same in each case. Only these two stored switches
            // differ, so they alone decide which notice appears.
            Vessa::setUserConfigValue(L"SETTINGS", L"PhoneOnOff", static_cast<int64_t>(c.phone));
            Vessa::setUserConfigValue(L"SETTINGS", L"AccountOnOff", static_cast<int64_t>(c.account));
            scriptSignIn(401, "UseAccountMobileLoginException");
            const size_t before = noticeCount();
            signInWith(L"alice", L"alice-pass");
            waitForResult();
            // With both switches on there is nothing to explain: no notice comes, but the sign-in
            // button still has to return.
            if (*c.key == 0) {
                EXPECT_EQ(before, noticeCount());
            } else {
                ASSERT_EQ(before + 1, noticeCount());
                EXPECT_EQ(c.key, lastNotice());
            }
            EXPECT_TRUE(ctl(L"btn_login")->IsVisible());
        }
    });
}

TEST_F(SigningInTest, SpacesOfATypedPasswordAreNotSent) {
    EXPECT_TRUE(runLogin([&] {
        signInWith(L"alice", L" alice -pass ");
        waitForResult();
    }));
    // Read from the request the cloud received: the leading, inner and trailing spaces are all
    // gone, which is more than a trim would do.
    EXPECT_EQ("alice-pass", lastBody("/api/v2/login")["password"].asString());
}

TEST_F(SigningInTest, TheEmptyPasswordEditRefusesButATypedPlaceholderWordIsSent) {
    runLogin([&] {
        // Nothing typed: the edit shows its placeholder, which is no password.
        ASSERT_TRUE(frame().passwordIsEmpty());
        // No wait follows, because the refusal comes before a worker or a request is started.
        signInWith(L"alice", L"");
        EXPECT_EQ(L"msg_login_noticeInput", lastNotice());
        EXPECT_EQ(0, cloud().countRequests("/api/v2/login"));
        EXPECT_TRUE(ctl(L"btn_login")->IsEnabled());
        // The name hint is no name either.
        ctl(L"edit_username")->SetText(frame().userNameHintText().c_str());
        // The password is filled in this time, so the name hint is the only reason left to refuse.
        passwordEdit()->setSearchText(L"alice-pass");
        ASSERT_TRUE(click(L"btn_login"));
        EXPECT_EQ(L"msg_login_noticeInput", lastNotice());
        EXPECT_EQ(0, cloud().countRequests("/api/v2/login"));

        // Typed text that equals the placeholder must count as a password, so emptiness cannot be
        // decided by comparing the text. The request goes out and the cloud refuses it.
        signInWith(L"alice", L"search");
        waitForResult();
        EXPECT_EQ(L"msg_login_failed", lastNotice()) << "alice's password is another";
    });
    EXPECT_EQ("search", lastBody("/api/v2/login")["password"].asString());
}

TEST_F(SigningInTest, AnUnrememberedPasswordIsNotKeptAfterAWindowSignIn) {
    EXPECT_TRUE(runLogin([&] {
        ASSERT_FALSE(static_cast<COptionUI*>(ctl(L"opt_rempsw"))->IsSelected());
        signInWith(L"alice", L"alice-pass");
        waitForResult();
    }));
    EXPECT_EQ(L"", storedPassword());
    EXPECT_EQ(0, Vessa::getUserInfoConfig<int64_t>(L"RemPassWord", -1));
    // A restart the run asks for still signs in with it, once.
    Vessa::setUserInfoConfig(L"IsLogOut", static_cast<int64_t>(Vessa::kLogOutSettingsRestart));
    // Despite its name, this call puts the password back when a settings restart is recorded. The
    // stored value was empty just above, so it comes from what the process still holds.
    Vessa::forgetUnrememberedPassword();
    EXPECT_EQ(L"alice-pass", unprotectPassword(storedPassword()));
}

// Signs in to an account that must change its password, with a script standing in for the program
// that opens pages. The script's output file tells the tests whether a page was opened and with
// how many arguments.
class ChangePasswordTest : public SigningInTest {
protected:
    void SetUp() override {
        SigningInTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so the failure has to
        // be checked before the cloud is used.
        if (HasFatalFailure()) return;
        Json::Value flags(Json::objectValue);
        flags["needChangePassword"] = true;
        setAccount(flags);
        // The opener writes what it was given, one argument a line.
        opened_ = drivePath("opened.txt");
        const std::string opener = drivePath("opener.sh");
        // Each argument becomes one line, so the number of line ends is the number of arguments.
        // The script appends, so earlier output stays until the file is removed.
        std::ofstream(opener) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> '" << opened_ << "'; done\n";
        // Without the execute permission the script could not be started.
        chmod(opener.c_str(), 0700);
        openerEnv_ = std::make_unique<testkit::ScopedEnv>("ZIVRA_OPENER", opener);
    }
    // Gives an empty string while the file does not exist, which the callers read as "nothing
    // opened yet".
    std::string opened() {
        std::ifstream in(opened_);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    std::string opened_;
    std::unique_ptr<testkit::ScopedEnv> openerEnv_;
};

TEST_F(ChangePasswordTest, TheChangeButtonOpensTheServersPageAndTheRunEndsForANewSignIn) {
    struct Case {
        const wchar_t* button;
        bool opens;
    } cases[] = {{L"btn_close", false}, {L"btn_changepwd", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button, c.button + wcslen(c.button)));
        frame_ = std::make_unique<Vessa::LoginFrame>(nullptr);
        std::remove(opened_.c_str());
        // Puts the settings back to a plain start, so that the values checked after the run come
        // from this case.
        remember(L"", L"", 0, 0, Vessa::kLogOutNormal);
        // Set up before the sign-in because the notice is modal: its loop holds up the code that
        // shows it until one of its buttons is clicked.
        onModal(L"VessaNoticeMsgFrame", [&](CWindowWnd&) { ASSERT_TRUE(click(c.button)); });
        EXPECT_FALSE(runLogin([&] {
            signInWith(L"alice", L"alice-pass");
            waitForResult();
        }));
        EXPECT_EQ(1, isLogOut());
        MSG quit{};
        // Besides proving that the run was told to end, this takes the quit message off the queue,
        // where it would end the next case's message loop.
        ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
        EXPECT_EQ(0u, quit.wParam);
        EXPECT_EQ(L"", storedPassword()) << "not remembered";
        if (c.opens) {
            // The opener runs as a process of its own, so its output may come after the login has
            // returned.
            ASSERT_TRUE(waitFor([&] { return !opened().empty(); }));
            // One argument: the page, which carries the session only inside an owner-only file.
            const std::string page = opened();
            EXPECT_EQ(1, std::count(page.begin(), page.end(), '\n')) << page;
            EXPECT_EQ(std::string::npos, page.find("sso-session")) << page;
            // Nor does the session reach a log.
            for (const auto& entry : std::filesystem::recursive_directory_iterator(drivePath("local"))) {
                if (!entry.is_regular_file() || entry.path().string().find(".log") == std::string::npos)
                    continue;
                std::ifstream log(entry.path());
                const std::string text((std::istreambuf_iterator<char>(log)),
                                       std::istreambuf_iterator<char>());
                EXPECT_EQ(std::string::npos, text.find("sso-session")) << entry.path();
                EXPECT_EQ(std::string::npos, text.find("remotelogin?")) << entry.path();
            }
        } else {
            EXPECT_EQ("", opened());
        }
    }
}

}  // namespace

namespace {

using logintest::SigningInTest;

// A sign-in the cloud answers slowly, so that the window can go while the worker waits.
void scriptSlowSignIn(testcloud::TestCloud& cloud) {
    Json::Value script(Json::objectValue);
    script["method"] = "POST";
    script["path"] = "*/api/v2/login";
    // The delay of 1.5 seconds leaves time to act while the request is pending, and the count of
    // one limits it to a single sign-in.
    script["delayMs"] = 1500;
    script["count"] = 1;
    ASSERT_TRUE(cloud.script(script));
}

TEST_F(SigningInTest, NoWorkerOutlivesTheWindowItSignsInFor) {
    struct Case {
        const char* what;
        bool cancel;  // else the window is destroyed
    } cases[] = {{"cancel during the sign-in", true}, {"window gone during the sign-in", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frame_ = std::make_unique<Vessa::LoginFrame>(nullptr);
        remember(L"", L"", 0, 0, Vessa::kLogOutNormal);
        scriptSlowSignIn(cloud());
        // There is no waitForResult in this lambda: the window has to go while the worker is still
        // waiting for its answer.
        EXPECT_FALSE(runLogin([&] {
            signInWith(L"alice", L"alice-pass");
            // Without a running worker the case would prove nothing, so this is checked before the
            // window goes.
            ASSERT_TRUE(frame().workerRunning());
            ASSERT_TRUE(ctl(L"btn_cancel")->IsVisible());
            if (c.cancel) {
                ASSERT_TRUE(click(L"btn_cancel"));
            } else {
                DestroyWindow(window_);
            }
        }));
        EXPECT_FALSE(frame().workerRunning()) << "joined before the login returned";
        // Cancelling records 1 as the reason the run ended. Destroying the window records nothing,
        // so the value written by remember() is still there.
        EXPECT_EQ(c.cancel ? 1 : 0, isLogOut());
        MSG quit{};
        // Removes however many quit messages there are, including none, so that neither pump() nor
        // the next case meets one.
        while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        // The window is gone or lives on only until the run ends: no result reaches it.
        if (IsWindow(window_)) DestroyWindow(window_);
        // Delivers whatever was posted late; a sign-in result arriving now would set the flag
        // checked next.
        pump();
        EXPECT_FALSE(Vessa::LoginFrame::loginSucceeded_);
    }
}

}  // namespace
