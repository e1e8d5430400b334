/*
 * Drives the login frame through whole runs against the test cloud and checks what each run left
 * behind. A test first scripts the server's switches and stores an account with its options and
 * the reason the last run ended; only then does it call login, which reads both. Where a window is
 * expected, a handler is registered with onModal before login, because login does not return until
 * the modal loop inside it has ended. Results are read from the registry, the user configuration,
 * the cloud's request journal and the recording frame's action list. The last part needs no run:
 * it compares the frame's notification table with the expected handlers.
 */
#include <gtest/gtest.h>

#include "platform/registry/Registry.h"
#include "tools/testkit/TempDir.h"
#include "zivra/controls/InputControls.h"
#include "zivra/login/tests/LoginTestSupport.h"
#include "zivra/testkit/NotifyMapTable.h"
#include "zivra/ui_kit/LanguageHelper.h"

namespace {

using logintest::LoginTest;
using logintest::RecordingLoginFrame;
using logintest::Switches;
using namespace DuiLib;

// The two sets differ only in the last value. With it at 1 the domain test expects
// DomainLoginOnOff to be stored as 1 and the next start to sign in through the domain.
constexpr Switches kPlain{1, 1, 1, 0};
constexpr Switches kDomain{1, 1, 1, 1};

const wchar_t* const kEmulationKey =
    L"SOFTWARE\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION";

// Reads a number from the machine hive. A missing key, a missing value, a value of another type
// and one too long for a DWORD all give 0, so a caller can only tell a stored number from these
// when it expects something other than 0.
DWORD machineDword(const wchar_t* key, const wchar_t* name) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return 0;
    DWORD value = 0, type = 0, size = sizeof value;
    const LONG read = RegQueryValueExW(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(opened);
    return read == ERROR_SUCCESS && type == REG_DWORD ? value : 0;
}

// ---- silent sign-in ----

TEST_F(LoginTest, RestartSignsInSilentlyWithTheStoredNameAndPassword) {
    // Both restart reasons must take the same silent path. Each round stores the account afresh
    // and clears the journal, so the single sign-in request counted below belongs to this round
    // alone.
    for (int reason : {Vessa::kLogOutSettingsRestart, Vessa::kLogOutLanguageRestart}) {
        SCOPED_TRACE(reason);
        scriptSwitches(kPlain);
        remember(L"alice", L"alice-pass", 1, 0, reason);
        cloud().clearJournal();
        RecordingLoginFrame frame;
        EXPECT_TRUE(frame.login(userContext(), nullptr));
        // No handler is registered with onModal in this test, so a login window that came up would
        // be listed here.
        EXPECT_TRUE(unscriptedModals().empty()) << "no window for a restart";
        EXPECT_EQ(1, cloud().countRequests("/login"));
        EXPECT_EQ(nullptr, frame.getLoginWnd());
        EXPECT_TRUE(Vessa::LoginFrame::loginSucceeded_);
        EXPECT_EQ(0, isLogOut());
        // The default of -1 keeps a LoginType that was never written apart from a stored 0.
        EXPECT_EQ(0, Vessa::getUserInfoConfig<int64_t>(L"LoginType", -1));
        EXPECT_EQ(L"1001", registryText(HKEY_CURRENT_USER, Vessa::kSettingKey, L"UserID"));
        EXPECT_EQ(11000u, machineDword(kEmulationKey, L"zivra.exe"));
        EXPECT_FALSE(storedPassword().empty()) << "remembered, so kept";
    }
}

// The restart reason asks for a silent sign-in, but the cloud refuses the password. Login must
// then fall back to the window with the stored name filled in, and closing that window without
// signing in makes login answer false.
TEST_F(LoginTest, AWrongStoredPasswordBringsTheWindowUp) {
    scriptSwitches(kPlain);
    remember(L"alice", L"not-her-password", 1, 0, Vessa::kLogOutSettingsRestart);
    RecordingLoginFrame frame;
    bool shown = false;
    onModal(L"VessaLoginFrame", [&](CWindowWnd& window) {
        // The checks in the handler run only if the window appears. Without this flag, a run that
        // never showed it would skip them unnoticed.
        shown = true;
        EXPECT_EQ(L"alice", std::wstring(ctl(L"edit_username")->GetText().GetData()));
        window.Close(0);
    });
    EXPECT_FALSE(frame.login(userContext(), nullptr));
    EXPECT_TRUE(shown);
    EXPECT_FALSE(Vessa::LoginFrame::loginSucceeded_);
}

// Needs two runs in this order. The first finds no AutoDomain value, so it shows the window and
// leaves AutoDomain at 1; the second finds that value and signs in through the domain without a
// window.
TEST_F(LoginTest, DomainSwitchFirstShowsTheWindowThenSignsInThroughTheDomain) {
    // Both variables stay set until the test ends, so the two runs see the same domain and user.
    testkit::ScopedEnv domain("ZIVRA_DNSDOMAIN", "corp.example");
    testkit::ScopedEnv user("ZIVRA_USERNAME", "alice");
    scriptSwitches(kDomain);
    remember(L"alice", L"", 0, 0, Vessa::kLogOutNormal);
    {
        RecordingLoginFrame first;
        bool shown = false;
        onModal(L"VessaLoginFrame", [&](CWindowWnd& window) {
            shown = true;
            EXPECT_EQ(L"1", registryText(HKEY_CURRENT_USER, Vessa::kSettingKey, L"AutoDomain"));
            // The handle is cut to 32 bits and stored as decimal text: a window handle of
            // 0x000A0B2C is expected as "658220". It can only be compared here, while the window
            // exists.
            EXPECT_EQ(std::to_wstring(static_cast<DWORD>(reinterpret_cast<uintptr_t>(window.GetHWND()))),
                      registryText(HKEY_CURRENT_USER, Vessa::kSettingKey, L"hWnd"));
            window.Close(0);
        });
        EXPECT_FALSE(first.login(userContext(), nullptr));
        EXPECT_TRUE(shown) << "AutoDomain was missing";
        EXPECT_EQ(1, Vessa::getUserConfigValue<int64_t>(L"SETTINGS", L"DomainLoginOnOff", -1));
    }
    // Drops the first run's requests, so that the counts below describe the second run only.
    cloud().clearJournal();
    RecordingLoginFrame next;
    EXPECT_TRUE(next.login(userContext(), nullptr));
    EXPECT_TRUE(unscriptedModals().empty());
    EXPECT_EQ(1, cloud().countRequests("pcAutoLogin"));
    // The domain request is expected to match this text too. One match in all therefore leaves no
    // room for a password sign-in, which would make it 2.
    EXPECT_EQ(1, cloud().countRequests("/login")) << "no password sign-in";
}

// The stored account is the same in both rounds, remembered and with automatic login on; only the
// reason the last run ended differs. Neither reason is a restart, so the window has to appear both
// times.
TEST_F(LoginTest, AutomaticLoginOnlyAfterANormalEnd) {
    struct Case {
        int isLogOut;
        bool autoLoginRuns;
    } cases[] = {{Vessa::kLogOutNormal, true}, {Vessa::kLogOutRelogin, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.isLogOut);
        scriptSwitches(kPlain);
        remember(L"alice", L"alice-pass", 1, 1, c.isLogOut);
        cloud().clearJournal();
        RecordingLoginFrame frame;
        onModal(L"VessaLoginFrame", [&](CWindowWnd& window) {
            // The option shows its stored state in both rounds, even after a relogin, where the
            // automatic login itself must not run.
            EXPECT_TRUE(static_cast<COptionUI*>(ctl(L"opt_autologin"))->IsSelected());
            // Lets the time for the automatic login pass while the window is still open; closing
            // first would leave the timer no chance to fire.
            advance(600);
            window.Close(0);
        });
        EXPECT_FALSE(frame.login(userContext(), nullptr));
        // Compares two truths. After a normal end the list must be exactly one "timer 1"; after a
        // relogin it must be anything else, such as empty.
        EXPECT_EQ(c.autoLoginRuns, frame.actions == std::vector<std::string>{"timer 1"});
        EXPECT_EQ(0, cloud().countRequests("/login")) << "no silent sign-in";
    }
}

// Follows a password stored with the remember option off: used for one silent sign-in, then
// deleted, and brought back only if the run ends in another restart.
TEST_F(LoginTest, AnUnrememberedPasswordLastsOnlyForTheRestart) {
    scriptSwitches(kPlain);
    remember(L"alice", L"alice-pass", 0, 0, Vessa::kLogOutSettingsRestart);
    RecordingLoginFrame frame;
    ASSERT_TRUE(frame.login(userContext(), nullptr));
    EXPECT_EQ(L"", storedPassword()) << "deleted once used";

    // Another restart keeps it for that restart; any other end deletes it.
    Vessa::setUserInfoConfig(L"IsLogOut", static_cast<int64_t>(Vessa::kLogOutLanguageRestart));
    // The stored password was empty just before, so with a restart as the reason this call has to
    // write the signed-in run's password back, not merely leave it alone. It is stored protected,
    // hence the unprotectPassword in the comparison.
    Vessa::forgetUnrememberedPassword();
    EXPECT_EQ(L"alice-pass", unprotectPassword(storedPassword()));
    for (int reason : {Vessa::kLogOutNormal, Vessa::kLogOutRelogin}) {
        // Stored again in each round, because the call below is expected to delete it; otherwise
        // the second reason would be tested on an already empty value.
        Vessa::setUserInfoConfig(L"PassWord", protectPassword(L"alice-pass"));
        Vessa::setUserInfoConfig(L"IsLogOut", static_cast<int64_t>(reason));
        Vessa::forgetUnrememberedPassword();
        EXPECT_EQ(L"", storedPassword()) << reason;
    }
    // A remembered one stays whatever the end.
    remember(L"alice", L"alice-pass", 1, 0, Vessa::kLogOutNormal);
    // The reason is a normal end, which deleted the password in the loop above. Only the remember
    // option, now 1, makes the difference.
    Vessa::forgetUnrememberedPassword();
    EXPECT_EQ(L"alice-pass", unprotectPassword(storedPassword()));
}

TEST_F(LoginTest, WithoutAContextNothingSignsIn) {
    RecordingLoginFrame frame;
    // The flag is static and outlives a frame. Setting it to true first proves that login clears
    // it even when it gives up for want of a context, and that the false below is not just a
    // leftover.
    Vessa::LoginFrame::loginSucceeded_ = true;
    EXPECT_FALSE(frame.login(nullptr, nullptr));
    EXPECT_FALSE(Vessa::LoginFrame::loginSucceeded_);
}

// ---- the window ----

// Runs the window once with the actions inside its modal loop.
class LoginWindowTest : public LoginTest {
protected:
    // The actions run inside the login call, so when this returns the window is gone and only the
    // frame and the stored values can still be checked. A failed ASSERT in the actions leaves just
    // their lambda, so the window is still closed and login returns. The IsWindow test covers
    // actions that have closed it themselves.
    void runWindow(const std::function<void(CWindowWnd&)>& actions) {
        onModal(L"VessaLoginFrame", [&](CWindowWnd& window) {
            actions(window);
            if (IsWindow(window.GetHWND())) window.Close(0);
        });
        frame_.login(userContext(), nullptr);
    }
    // The cast is unchecked: the name must belong to an option control.
    COptionUI* option(const wchar_t* name) { return static_cast<COptionUI*>(ctl(name)); }
    std::wstring text(const wchar_t* name) { return ctl(name)->GetText().GetData(); }
    Vessa::CSearchTxtUI* password() { return static_cast<Vessa::CSearchTxtUI*>(ctl(L"edit_password")); }

    // Made anew for each test, so its action list starts empty. A test that calls runWindow twice
    // uses the same frame for both windows.
    RecordingLoginFrame frame_;
};

// Each row is a full run with its own frame, since the switches are read during login. The name is
// stored empty so that the box shows its hint and not an account.
TEST_F(LoginWindowTest, TheNameHintFollowsTheServersSwitches) {
    struct Case {
        Switches switches;
        const wchar_t* key;
        // True exactly where the first switch is not 0: {2, 1, 0, 0} shows the code tab, {0, 1, 1,
        // 0} hides it.
        bool codeTab;
    } cases[] = {
        {{0, 1, 1, 0}, L"comment_login_account1", false}, {{0, 1, 0, 0}, L"comment_login_account6", false},
        {{1, 1, 1, 0}, L"comment_login_account", true},   {{2, 1, 0, 0}, L"comment_login_account4", true},
        {{1, 0, 1, 0}, L"comment_login_account3", true},  {{1, 2, 0, 0}, L"comment_login_account7", true},
        {{0, 0, 1, 0}, L"comment_login_account2", false}, {{0, 0, 0, 0}, L"comment_login_account7", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key, c.key + wcslen(c.key)));
        // Removes the previous row's scripted replies, which could otherwise answer in place of
        // this row's switches.
        cloud().clearScripts();
        scriptSwitches(c.switches);
        remember(L"", L"", 0, 0, Vessa::kLogOutNormal);
        RecordingLoginFrame frame;
        onModal(L"VessaLoginFrame", [&](CWindowWnd& window) {
            EXPECT_EQ(Vessa::processLanguage().getCommonText(c.key), text(L"edit_username"));
            EXPECT_EQ(0xFF999999u, static_cast<CLabelUI*>(ctl(L"edit_username"))->GetTextColor());
            EXPECT_EQ(c.codeTab, ctl(L"btn_msg_Layout")->IsVisible());
            window.Close(0);
        });
        frame.login(userContext(), nullptr);
        // Read after the run: login also has to store the switches in the user configuration. The
        // default of -1 tells a value never written from a switch that is 0.
        EXPECT_EQ(c.switches.phone, Vessa::getUserConfigValue<int64_t>(L"SETTINGS", L"PhoneOnOff", -1));
        EXPECT_EQ(c.switches.mail, Vessa::getUserConfigValue<int64_t>(L"SETTINGS", L"MailOnOff", -1));
    }
}

// The tabs are clicked in table order and the password tab must stay last, because the checks
// after the loop look at the state that tab leaves.
TEST_F(LoginWindowTest, TabsShowTheirPagesAndThePasswordTabRestoresItsInputs) {
    scriptSwitches(kPlain);
    remember(L"alice", L"", 0, 0, Vessa::kLogOutNormal);
    struct Tab {
        const wchar_t* button;
        std::vector<const wchar_t*> shown;
        std::vector<const wchar_t*> hidden;
    } tabs[] = {
        {L"btn_msg_select",
         {L"control_line_msg", L"layout_login_button", L"layout_msg_login"},
         {L"control_line_pwd", L"control_line_qr", L"layout_pwd_login", L"layout_qr_login", L"btn_forgetpwd",
          L"layout_pwd_nomal", L"layout_msg_check", L"layout_select_info"}},
        {L"btn_qr_select",
         {L"control_line_qr", L"layout_qr_login"},
         {L"control_line_pwd", L"control_line_msg", L"layout_login_button", L"layout_pwd_login",
          L"layout_msg_login", L"btn_forgetpwd", L"layout_pwd_nomal", L"layout_msg_check",
          L"layout_select_info"}},
        {L"btn_pwd_select",
         {L"control_line_pwd", L"layout_login_button", L"layout_pwd_login", L"btn_forgetpwd",
          L"layout_pwd_nomal", L"layout_select_info", L"edit_username"},
         {L"control_line_msg", L"control_line_qr", L"layout_msg_login", L"layout_qr_login",
          L"layout_msg_check"}},
    };
    runWindow([&](CWindowWnd&) {
        // Disables two inputs beforehand, so that finding them enabled at the end proves that
        // returning to the password tab restores them.
        ctl(L"edit_username")->SetEnabled(false);
        ctl(L"opt_rempsw")->SetEnabled(false);
        for (const Tab& tab : tabs) {
            ASSERT_TRUE(click(tab.button));
            for (const wchar_t* name : tab.shown)
                EXPECT_TRUE(ctl(name)->IsVisible()) << tab.button << " " << name;
            for (const wchar_t* name : tab.hidden)
                EXPECT_FALSE(ctl(name)->IsVisible()) << tab.button << " " << name;
        }
        EXPECT_TRUE(ctl(L"edit_username")->IsEnabled());
        EXPECT_TRUE(ctl(L"opt_rempsw")->IsEnabled());
        EXPECT_EQ(Vessa::processLanguage().getMsgTitle(L"msg_login_msg"), text(L"btn_login"));
    });
}

TEST_F(LoginWindowTest, OptionsCoupleOnlyWhenAutoLoginGoesOnOrRememberGoesOff) {
    scriptSwitches(kPlain);
    remember(L"alice", L"", 0, 0, Vessa::kLogOutNormal);
    struct Case {
        bool remBefore, autoBefore;
        const wchar_t* clicked;
        bool remAfter, autoAfter;
    } cases[] = {
        {false, false, L"opt_autologin", true, true},  // auto on: remember on too
        {true, true, L"opt_rempsw", false, false},     // remember off: auto off too
        {true, true, L"opt_autologin", true, false},   // auto off: remember stays
        {false, false, L"opt_rempsw", true, false},    // remember on: auto stays off
    };
    runWindow([&](CWindowWnd&) {
        for (const Case& c : cases) {
            // With false as the second argument the option changes without raising its selection
            // event. The starting state is thus set without the coupling under test altering it;
            // only the click below may trigger that.
            option(L"opt_rempsw")->Selected(c.remBefore, false);
            option(L"opt_autologin")->Selected(c.autoBefore, false);
            ASSERT_TRUE(click(c.clicked));
            EXPECT_EQ(c.remAfter, option(L"opt_rempsw")->IsSelected()) << c.clicked << c.remBefore;
            EXPECT_EQ(c.autoAfter, option(L"opt_autologin")->IsSelected()) << c.clicked << c.remBefore;
        }
    });
}

// Walks one window through several names. The stored password must leave the box when the name no
// longer matches, return when it matches again, and stay masked throughout.
TEST_F(LoginWindowTest, TheRememberedPasswordFollowsTheNameAndIsNeverShown) {
    scriptSwitches(kPlain);
    remember(L"alice", L"alice-pass", 1, 0, Vessa::kLogOutNormal);
    runWindow([&](CWindowWnd&) {
        // The box really holds the password as its text; only password mode keeps it from being
        // readable on screen.
        EXPECT_EQ(L"alice-pass", text(L"edit_password"));
        EXPECT_TRUE(ctl(L"edit_password")->IsVisible());
        EXPECT_FALSE(ctl(L"edit_passwordnotice")->IsVisible());
        EXPECT_TRUE(option(L"opt_rempsw")->IsSelected());
        // Pressing the eye shows nothing of a remembered password.
        ASSERT_TRUE(notify(L"show_password", L"buttondown"));
        EXPECT_TRUE(static_cast<CEditUI*>(ctl(L"edit_password"))->IsPasswordMode());

        // Sets the text and then sends the change notification itself, so that the frame's handler
        // has certainly run before the next check.
        auto name = [&](const wchar_t* typed) {
            ctl(L"edit_username")->SetText(typed);
            ASSERT_TRUE(notify(L"edit_username", DUI_MSGTYPE_TEXTCHANGED));
        };
        name(L"bob");
        EXPECT_TRUE(frame_.passwordIsEmpty());
        EXPECT_FALSE(ctl(L"show_password")->IsVisible());
        name(L"ALICE");
        EXPECT_EQ(L"alice-pass", text(L"edit_password")) << "the remembered name, case aside";
        EXPECT_TRUE(frame_.holdsRememberedPassword());
        // Switched off without an event, so only the option's state changes. The name then goes to
        // "bob" first to empty the box; going straight to "alice" would find the password still
        // there from the step before and prove nothing about refilling.
        option(L"opt_rempsw")->Selected(false, false);
        name(L"bob");
        name(L"alice");
        EXPECT_TRUE(frame_.passwordIsEmpty()) << "not refilled without remember";
    });
}

// The remembered password is replaced as a whole, never edited. From the first key on, the content
// counts as typed in this run, and that is what allows the eye button to show it.
TEST_F(LoginWindowTest, TheFirstKeyReplacesTheRememberedPasswordAndOnlyTypedTextShows) {
    scriptSwitches(kPlain);
    remember(L"alice", L"alice-pass", 1, 0, Vessa::kLogOutNormal);
    runWindow([&](CWindowWnd&) {
        ASSERT_TRUE(click(L"edit_password"));
        // One key gives "x", not "alice-passx". The keys after it append as usual, giving "xyz".
        type(L"x");
        EXPECT_EQ(L"x", text(L"edit_password"));
        EXPECT_FALSE(frame_.holdsRememberedPassword());
        type(L"yz");
        EXPECT_EQ(L"xyz", text(L"edit_password"));
        ASSERT_TRUE(notify(L"show_password", L"buttondown"));
        EXPECT_FALSE(static_cast<CEditUI*>(ctl(L"edit_password"))->IsPasswordMode()) << "typed now: may show";
        // The click notification stands for the button's release, which must mask the text again.
        ASSERT_TRUE(notify(L"show_password", DUI_MSGTYPE_CLICK));
        EXPECT_TRUE(static_cast<CEditUI*>(ctl(L"edit_password"))->IsPasswordMode());
    });
}

// The eye button is held: its press shows a password typed in this run in clear, its release
// hides it again; the remembered password stays hidden however it is pressed.
TEST_F(LoginWindowTest, HoldingTheEyeButtonShowsOnlyATypedPassword) {
    struct Case {
        const wchar_t* typed;  // over the remembered password; empty: nothing typed
        bool clearWhileHeld;
    } cases[] = {{L"secret", true}, {L"", false}};
    // Both rounds use the same frame. The second, with nothing typed, therefore also checks that
    // the typed password of the first round does not make the remembered one showable.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed, c.typed + wcslen(c.typed)));
        scriptSwitches(kPlain);
        remember(L"alice", L"alice-pass", 1, 0, Vessa::kLogOutNormal);
        runWindow([&](CWindowWnd&) {
            if (*c.typed != 0) {
                EXPECT_TRUE(click(L"edit_password"));
                type(c.typed);  // its first key equals the remembered password's last one
                EXPECT_EQ(c.typed, text(L"edit_password"));
            }
            CControlUI* eye = ctl(L"show_password");
            // Reports the missing button and leaves the lambda, since the code below would use a
            // null control; runWindow still closes the window.
            if (eye == nullptr || !eye->IsVisible()) {
                ADD_FAILURE() << "no eye button";
                return;
            }
            // Aims at the middle of the button: edges at 100 and 140 give x = 120. The position is
            // packed into one value, as mouse messages carry it.
            const RECT r = eye->GetPos();
            const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            // The mouse messages are sent, not posted, to the window the button is painted in.
            // Each is handled before SendMessageW returns, so the state between press and release
            // can be checked without pumping.
            const HWND target = eye->GetManager()->GetPaintWindow();
            ::SendMessageW(target, WM_MOUSEMOVE, 0, at);
            ::SendMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, at);
            EXPECT_EQ(!c.clearWhileHeld, password()->IsPasswordMode()) << "while held";
            ::SendMessageW(target, WM_LBUTTONUP, 0, at);
            EXPECT_TRUE(password()->IsPasswordMode()) << "after the release";
        });
    }
}

// Whether a password is present must not be decided by comparing its text with a placeholder.
// Otherwise this account would appear to have none: the notice would cover the box and the eye
// button would be hidden.
TEST_F(LoginWindowTest, APasswordThatReadsLikeThePlaceholderIsAPassword) {
    scriptSwitches(kPlain);
    remember(L"alice", L"search", 1, 0, Vessa::kLogOutNormal);
    runWindow([&](CWindowWnd&) {
        EXPECT_FALSE(frame_.passwordIsEmpty());
        EXPECT_TRUE(ctl(L"edit_password")->IsVisible());
        EXPECT_FALSE(ctl(L"edit_passwordnotice")->IsVisible());
        EXPECT_TRUE(ctl(L"show_password")->IsVisible());
    });
}

TEST_F(LoginWindowTest, HintsGoOnFocusAndComeBackWhenEmpty) {
    scriptSwitches(kPlain);
    remember(L"", L"", 0, 0, Vessa::kLogOutNormal);
    runWindow([&](CWindowWnd&) {
        // Both hints are taken before any focus change, because gaining focus empties the boxes.
        // They are what the boxes must show again later.
        const std::wstring nameHint = frame_.userNameHintText();
        const std::wstring phoneHint = text(L"edit_phonenum");
        ASSERT_TRUE(notify(L"edit_username", DUI_MSGTYPE_SETFOCUS));
        EXPECT_EQ(L"", text(L"edit_username"));
        // Black marks real input and the grey 0xFF999999 a hint, so the colour has to change
        // together with the text in both directions.
        EXPECT_EQ(0xFF000000u, static_cast<CLabelUI*>(ctl(L"edit_username"))->GetTextColor());
        ASSERT_TRUE(notify(L"edit_username", DUI_MSGTYPE_KILLFOCUS));
        EXPECT_EQ(nameHint, text(L"edit_username"));
        EXPECT_EQ(0xFF999999u, static_cast<CLabelUI*>(ctl(L"edit_username"))->GetTextColor());
        ASSERT_TRUE(click(L"btn_msg_select"));
        ASSERT_TRUE(notify(L"edit_phonenum", DUI_MSGTYPE_SETFOCUS));
        EXPECT_EQ(L"", text(L"edit_phonenum"));
        // Losing focus brings the hint back only over an empty box: "138" stays, and once it is
        // cleared the hint returns.
        ctl(L"edit_phonenum")->SetText(L"138");
        ASSERT_TRUE(notify(L"edit_phonenum", DUI_MSGTYPE_KILLFOCUS));
        EXPECT_EQ(L"138", text(L"edit_phonenum")) << "a number is no hint";
        ctl(L"edit_phonenum")->SetText(L"");
        ASSERT_TRUE(notify(L"edit_phonenum", DUI_MSGTYPE_KILLFOCUS));
        EXPECT_EQ(phoneHint, text(L"edit_phonenum"));
        // Eleven characters hold a mobile number such as the seeded 13800001001.
        EXPECT_EQ(11u, static_cast<CEditUI*>(ctl(L"edit_phonenum"))->GetMaxChar());
        EXPECT_TRUE(static_cast<CEditUI*>(ctl(L"edit_phonenum"))->IsNumberOnly());
    });
}

// Enter and the button must lead to the same action, so the list grows from one "login" to two.
// The recorded entries also show that neither press ended the run, which leaves the window there
// to be minimised.
TEST_F(LoginWindowTest, EnterLogsInAndEscapeMinimises) {
    scriptSwitches(kPlain);
    remember(L"alice", L"", 0, 0, Vessa::kLogOutNormal);
    runWindow([&](CWindowWnd& window) {
        ASSERT_TRUE(click(L"edit_username"));
        type(L"\r");
        EXPECT_EQ(std::vector<std::string>{"login"}, frame_.actions);
        ASSERT_TRUE(click(L"btn_login"));
        EXPECT_EQ((std::vector<std::string>{"login", "login"}), frame_.actions);
        key(VK_ESCAPE);
        // Lets the window work through its queued messages before its state is read.
        pump();
        EXPECT_TRUE(IsIconic(window.GetHWND()));
    });
}

TEST_F(LoginWindowTest, CloseAndCancelEndTheRunWithTheirReasons) {
    // The two buttons give opposite pairs: closing stores 0 and quits with code 1, cancelling
    // stores 1 and quits with code 0.
    struct Case {
        const wchar_t* button;
        int64_t isLogOut;
        WPARAM quitCode;
    } cases[] = {{L"btn_close", 0, 1}, {L"btn_cancel", 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button, c.button + wcslen(c.button)));
        scriptSwitches(kPlain);
        remember(L"alice", L"", 0, 0, Vessa::kLogOutSettingsRestart);
        Vessa::setUserInfoConfig(L"IsLogOut", static_cast<int64_t>(5));  // no silent sign-in
        RecordingLoginFrame frame;
        // This handler does not close the window. The clicked button has to end the modal loop by
        // itself, or login would not return.
        onModal(L"VessaLoginFrame", [&](CWindowWnd&) {
            // A click needs a visible control, and the test does not rely on the window showing
            // this button by itself.
            ctl(L"btn_cancel")->SetVisible(true);
            ASSERT_TRUE(click(c.button));
        });
        EXPECT_FALSE(frame.login(userContext(), nullptr));
        EXPECT_EQ(c.isLogOut, isLogOut());
        MSG quit{};
        // Takes the quit message out of the queue. Left there, it would end the next round's
        // message loop at once.
        ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the run ends";
        EXPECT_EQ(c.quitCode, quit.wParam);
    }
}

TEST_F(LoginWindowTest, TheRunValueFollowsAutoStart) {
    scriptSwitches(kPlain);
    remember(L"alice", L"", 0, 0, Vessa::kLogOutNormal);
    // The order matters: the round with 1 writes the run value, so the round with 0 shows that an
    // existing value is removed and not merely left unwritten.
    for (int autoStart : {1, 0}) {
        Vessa::writeRegistryValue(Vessa::kSettingKey, L"AutoStart", autoStart);
        RecordingLoginFrame frame;
        onModal(L"VessaLoginFrame", [&](CWindowWnd& window) { window.Close(0); });
        frame.login(userContext(), nullptr);
        EXPECT_EQ(autoStart == 1 ? L"\"" + installFolder() + L"zivra.exe\"" : L"<missing>",
                  registryText(HKEY_CURRENT_USER, Vessa::kRunKey, L"Zivra"));
    }
}

// ---- the notification map ----

struct LoginFrameMap : zivratest::NotifyMapOf<Vessa::LoginFrame> {
    // Each of these functions returns the address of the map's call wrapper for one handler, so a
    // table entry can be compared by pointer. The handlers are named through this derived struct,
    // which gives access to them even when the frame keeps them protected.
    static DUI_PMSG onClick() { return &dui::detail::callHandler<&LoginFrameMap::OnClick>; }
    static DUI_PMSG onReturn() { return &dui::detail::callHandler<&LoginFrameMap::OnReturn>; }
    static DUI_PMSG onSetFocus() { return &dui::detail::callHandler<&LoginFrameMap::OnSetFocus>; }
    static DUI_PMSG onKillFocus() { return &dui::detail::callHandler<&LoginFrameMap::OnKillFocus>; }
    static DUI_PMSG onTextChanged() { return &dui::detail::callHandler<&LoginFrameMap::OnTextChanged>; }
    static DUI_PMSG onButtonDown() { return &dui::detail::callHandler<&LoginFrameMap::OnButtonDown>; }
};

// A plain TEST without the fixture: only the table and its pointers are compared, so neither the
// cloud nor a window is needed.
TEST(LoginFrameMapTest, EveryTypeReachesTheHandlerOfTheLoginWindowsTable) {
    // The types are spelled out as text, not taken from the DUI_MSGTYPE names, so the table is
    // held to the literal strings.
    const zivratest::NotifyMapRow row{"login window",
                                      LoginFrameMap::get(),
                                      {{L"click", LoginFrameMap::onClick()},
                                       {L"return", LoginFrameMap::onReturn()},
                                       {L"setfocus", LoginFrameMap::onSetFocus()},
                                       {L"killfocus", LoginFrameMap::onKillFocus()},
                                       {L"textchanged", LoginFrameMap::onTextChanged()},
                                       {L"buttondown", LoginFrameMap::onButtonDown()}}};
    // Tries every type with several sender names, among them an empty one and one that belongs to
    // no particular control. The handler must depend on the type alone; an entry tied to a single
    // control name would fail for the others.
    zivratest::expectNotifyRoutes(row, {L"", L"btn_login", L"edit_username", L"show_password", L"anything"});
}

}  // namespace
