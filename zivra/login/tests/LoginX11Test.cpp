// The login window and the last-login popup on a real X server (Xvfb, 1024 x 768), in both
// languages with real glyphs: the three tabs switched by XTest clicks, a name typed, and the popup
// placed beside a task bar on the X screen. Screenshots go to ZIVRA_TEST_ARTEFACTS (else the
// working folder) as login_<language>_<tab>.png and login_<language>_popup.png.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "platform/dui/TextMetric.h"
#include "platform/dui/X11Input.h"
#include "platform/dui/testing/XvfbDisplay.h"
#include "tools/testkit/session/TestUserInfoMgr.h"
#include "zivra/login/LoginInfo.h"
#include "zivra/login/tests/LoginTestSupport.h"

namespace {

using namespace DuiLib;

class LoginX11Test : public logintest::LoginTest, public ::testing::WithParamInterface<int> {
protected:
    static void SetUpTestSuite() {
        if (dui::test::XvfbDisplay::installed()) xvfb = new dui::test::XvfbDisplay();
    }
    int uiLanguage() const override { return GetParam(); }

    void SetUp() override {
        LoginTest::SetUp();
        if (HasFatalFailure()) return;
        if (!dui::test::XvfbDisplay::installed()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(xvfb && xvfb->running()) << "Xvfb did not start";
        ASSERT_TRUE(dui::x11input::available());
        dui::setBackendKind(dui::BackendKind::X11);
        dui::setTextMetric(std::make_shared<dui::PangoMetric>());
    }
    void TearDown() override {
        dui::resetDesktop();
        dui::setBackendKind(dui::BackendKind::Headless);
        LoginTest::TearDown();
    }
    ::testing::AssertionResult viewable(CPaintManagerUI* manager) {
        dui::WindowSurface* surface = manager->GetSurface();
        if (surface == nullptr) return ::testing::AssertionFailure() << "no surface";
        return waitFor([&] { return surface->isViewable() && surface->presentCount() > 0; }, 30000);
    }
    // A click through XTest at the centre of the control, on the screen.
    void xclick(const wchar_t* name) {
        CControlUI* control = ctl(name);
        ASSERT_NE(nullptr, control);
        RECT pos = control->GetPos();
        POINT p{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2};
        ClientToScreen(control->GetManager()->GetPaintWindow(), &p);
        ASSERT_TRUE(dui::x11input::click(p.x, p.y));
    }
    void screenshot(CPaintManagerUI* manager, const std::string& name) {
        manager->Invalidate();
        pump();
        dui::Picture screen;
        ASSERT_TRUE(manager->GetSurface()->grabScreen(&screen));
        const std::string path = zivratest::artefactPath(
            "login_" + std::string(isChinese() ? "chinese" : "english") + "_" + name + ".png");
        EXPECT_TRUE(dui::writePngFile(screen, path)) << path;
    }

    static dui::test::XvfbDisplay* xvfb;
};

dui::test::XvfbDisplay* LoginX11Test::xvfb = nullptr;

TEST_P(LoginX11Test, TabsSwitchByClicksANameIsTypedAndThePopupSitsBesideTheTaskBar) {
    scriptSwitches({1, 1, 1, 0});
    remember(L"", L"", 0, 0, Vessa::kLogOutNormal);
    EXPECT_EQ(1024, GetSystemMetrics(SM_CXSCREEN)) << "the X screen";
    EXPECT_EQ(768, GetSystemMetrics(SM_CYSCREEN));
    logintest::RecordingLoginFrame frame;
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
        for (const Tab& tab : tabs) {
            xclick(tab.button);
            ASSERT_TRUE(waitTyping([&] { return ctl(tab.page)->IsVisible(); })) << tab.name;
            screenshot(manager, tab.name);
        }
        xclick(L"edit_username");
        ASSERT_TRUE(waitTyping([&] { return ctl(L"edit_username")->GetText().IsEmpty(); }))
            << "the hint went";
        for (unsigned long sym : {XK_b, XK_o, XK_b}) {
            ASSERT_TRUE(dui::x11input::key(sym, true));
            ASSERT_TRUE(dui::x11input::key(sym, false));
        }
        ASSERT_TRUE(waitTyping([&] { return ctl(L"edit_username")->GetText() == L"bob"; }));
        screenshot(manager, "typed");
        window.Close(0);
    });
    EXPECT_FALSE(frame.login(userContext(), nullptr));

    // Signed in twice: the popup has a previous access to show.
    ASSERT_EQ(0, sessiontest::testAccountOf(userContext())->signIn("alice", "alice-pass"));
    ASSERT_EQ(0, sessiontest::testAccountOf(userContext())->signIn("alice", "alice-pass"));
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
    EXPECT_EQ(1024 - 400, r.left);
    EXPECT_EQ(768 - 40 - 200, r.top);
    screenshot(manager, "popup");
    advance(5000);
    EXPECT_FALSE(IsWindow(manager->GetPaintWindow()));
}

INSTANTIATE_TEST_SUITE_P(Languages, LoginX11Test, ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

}  // namespace
