// The login window, the declaration window and the last-login popup on a real X server (Xvfb,
// 1024 x 768), in both languages with real glyphs: the three tabs switched by XTest clicks, a name
// typed, a sign-in typed by XTest through the declaration, the QR tab's code read back off the
// screen, and the popup placed beside a task bar on the X screen. Screenshots go to
// ZIVRA_TEST_ARTEFACTS (else the working folder) as login_<language>_<what>.png.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "platform/dui/X11Input.h"
#include "tools/testkit/session/TestUserInfoMgr.h"
#include "zivra/login/LoginInfo.h"
#include "zivra/login/tests/LoginFlowSupport.h"
#include "zivra/testkit/X11WindowTest.h"

namespace {

using namespace DuiLib;

class LoginX11Test : public zivratest::X11WindowTest<logintest::SigningInTest> {
protected:
    // Sends a press and a release for each key. A failed ASSERT here only leaves this helper, so
    // the calling test goes on; the wait for the typed text that follows each call is what then
    // fails there.
    void typeKeys(const std::vector<unsigned long>& keys) {
        for (unsigned long sym : keys) {
            ASSERT_TRUE(dui::x11input::key(sym, true));
            ASSERT_TRUE(dui::x11input::key(sym, false));
        }
    }
};

TEST_P(LoginX11Test, TabsSwitchByClicksANameIsTypedAndThePopupSitsBesideTheTaskBar) {
    scriptSwitches({1, 1, 1, 0});
    remember(L"", L"", 0, 0, Vessa::kLogOutNormal);
    // The popup's expected corner further down is worked out from these two sizes, so another
    // screen size would break it.
    EXPECT_EQ(1024, GetSystemMetrics(SM_CXSCREEN)) << "the X screen";
    EXPECT_EQ(768, GetSystemMetrics(SM_CYSCREEN));
    logintest::RecordingLoginFrame frame;
    // The handler has to be in place before login() is called below, because it runs while the
    // login window is open and login() is still waiting.
    onModal(L"VessaLoginFrame", [&](CWindowWnd& window) {
        CPaintManagerUI* manager = managerOf(L"btn_login");
        ASSERT_TRUE(viewable(manager));
        struct Tab {
            const wchar_t* button;
            const wchar_t* page;
            const char* name;
        } tabs[] = {{L"btn_msg_select", L"layout_msg_login", "code"},
                    {L"btn_qr_select", L"layout_qr_login", "qr"},
                    {L"btn_pwd_select", L"layout_pwd_login", "password"}};
        // The password tab comes last on purpose: the name is typed next, and its edit has to be
        // on the visible page.
        for (const Tab& tab : tabs) {
            xclick(tab.button);
            ASSERT_TRUE(waitTyping([&] { return ctl(tab.page)->IsVisible(); })) << tab.name;
            screenshot("login", manager, tab.name);
        }
        xclick(L"edit_username");
        // Typing waits until the hint has left the edit; otherwise the comparison with "bob" could
        // meet the hint's text as well.
        ASSERT_TRUE(waitTyping([&] { return ctl(L"edit_username")->GetText().IsEmpty(); }))
            << "the hint went";
        typeKeys({XK_b, XK_o, XK_b});
        ASSERT_TRUE(waitTyping([&] { return ctl(L"edit_username")->GetText() == L"bob"; }));
        screenshot("login", manager, "typed");
        // Closing with 0 ends the window without a sign-in, which is why login() is expected to
        // return false.
        window.Close(0);
    });
    EXPECT_FALSE(frame.login(userContext(), nullptr));

    // Signed in twice: the popup has a previous access to show.
    ASSERT_EQ(0, sessiontest::testAccountOf(userContext())->signIn("alice", "alice-pass"));
    ASSERT_EQ(0, sessiontest::testAccountOf(userContext())->signIn("alice", "alice-pass"));
    // The task bar is described to the toolkit through the desktop layout, and this must happen
    // before show(), so that the popup is placed with the bar already known.
    dui::DesktopLayout desktop = dui::desktop();
    desktop.hasTaskBar = true;
    desktop.taskBarEdge = ABE_BOTTOM;
    desktop.taskBarThickness = 40;
    dui::setDesktop(desktop);
    Vessa::LoginInfoImpl popup(userContext());
    popup.show();
    CPaintManagerUI* manager = managerOf(L"LoginInfoFrame_timeInfo");
    ASSERT_NE(nullptr, manager);
    ASSERT_TRUE(viewable(manager));
    RECT r{};
    GetWindowRect(manager->GetPaintWindow(), &r);
    // A popup of 400 x 200 sits against the right edge and on top of the 40 pixel bar: left is
    // 1024 - 400 = 624 and top is 768 - 40 - 200 = 528.
    EXPECT_EQ(1024 - 400, r.left);
    EXPECT_EQ(768 - 40 - 200, r.top);
    screenshot("login", manager, "popup");
    // Nothing clicks or closes the popup here, so it has to be gone by itself after the 5000.
    advance(5000);
    EXPECT_FALSE(IsWindow(manager->GetPaintWindow()));
}

// What a reader of QR codes finds on the picture ("" when nothing).
std::string decodedQr(const std::string& path) {
    // Raw output leaves out the symbol type in front of the data. Error output is dropped, so a
    // missing zbarimg also ends as an empty string and shows up as a failed comparison in the
    // test.
    FILE* pipe = popen(("zbarimg --raw -q '" + path + "' 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return std::string();
    std::string out;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST_P(LoginX11Test, ThePasswordTypedSignsInThroughTheDeclarationAndTheQrTabShowsItsCode) {
    // The flag is set before signing in so that the declaration window comes up on the way; its
    // handler is also registered before runLogin starts.
    Json::Value flags(Json::objectValue);
    flags["needDeclaration"] = true;
    setAccount(flags);
    onModal(L"DeclareFrame", [&](CWindowWnd&) {
        CPaintManagerUI* manager = managerOf(L"text_declareinfo");
        ASSERT_TRUE(viewable(manager));
        screenshot("login", manager, "declaration");
        xclick(L"btn_ok");
    });
    EXPECT_TRUE(runLogin([&] {
        CPaintManagerUI* manager = managerOf(L"btn_login");
        ASSERT_TRUE(viewable(manager));
        xclick(L"btn_qr_select");
        ASSERT_TRUE(waitTyping([&] { return ctl(L"control_qr_img")->IsVisible(); }));
        const std::string shown = screenshot("login", manager, "qr_code");
        const std::wstring image = frame().qrImageFile();
        // The picture's file name carries the uuid: what follows the last backslash, less a four
        // character ending, so "abc.png" gives "abc". Without a backslash rfind gives npos, and
        // adding 1 wraps to 0, which keeps the whole name.
        const std::wstring name = image.substr(image.rfind(L'\\') + 1);
        EXPECT_EQ(cloud().baseUrl() + "/qrlogin?uuid=" + wstringToAnsi(name.substr(0, name.size() - 4)),
                  decodedQr(shown))
            << "the code on the screen";

        // The QR page is showing at this point, so the password page must be back before its edits
        // can be clicked.
        xclick(L"btn_pwd_select");
        ASSERT_TRUE(waitTyping([&] { return ctl(L"layout_pwd_login")->IsVisible(); }));
        xclick(L"edit_username");
        ASSERT_TRUE(waitTyping([&] { return ctl(L"edit_username")->GetText().IsEmpty(); }));
        typeKeys({XK_a, XK_l, XK_i, XK_c, XK_e});
        ASSERT_TRUE(waitTyping([&] { return ctl(L"edit_username")->GetText() == L"alice"; }));
        // The hint over the password edit gives way to the edit.
        xclick(L"edit_passwordnotice");
        ASSERT_TRUE(waitTyping([&] { return ctl(L"edit_password")->IsVisible(); }));
        xclick(L"edit_password");
        // Waiting for the edit to become visible comes first, since keys go to whatever has the
        // focus and the notice would otherwise still be in the way.
        typeKeys({XK_a, XK_l, XK_i, XK_c, XK_e, XK_minus, XK_p, XK_a, XK_s, XK_s});
        ASSERT_TRUE(waitTyping([&] { return ctl(L"edit_password")->GetText() == L"alice-pass"; }));
        screenshot("login", manager, "password_typed");
        typeKeys({XK_Return});
        // Return submits the form. Either sign will do as the end of the sign-in: the window has
        // gone or a quit is pending.
        ASSERT_TRUE(waitTyping([&] { return !windowOpen() || quitPending(); }));
    }));
    EXPECT_EQ(0, isLogOut());
    // Exactly one request shows that the OK click in the declaration reached the server and was
    // not sent twice.
    EXPECT_EQ(1, cloud().countRequests("/declaration/sign"));
}

// Each test runs once per language, and languageName supplies the suffix that tells the two runs
// apart.
INSTANTIATE_TEST_SUITE_P(Languages, LoginX11Test, ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

}  // namespace
