// The update prompt, the about and contact windows and the reminder balloon on a real X server
// (Xvfb, 1024 x 768) in both languages with real glyphs, their buttons clicked through XTest.
// Screenshots go to ZIVRA_TEST_ARTEFACTS (else the working folder) as
// shell_<language>_<prompt|about|contact|balloon>.png.
#include <gtest/gtest.h>

#include <memory>

#include "cloudwire/model/LoginInfo.h"
#include "platform/dui/Desktop.h"
#include "platform/dui/TextMetric.h"
#include "platform/dui/X11Input.h"
#include "platform/dui/testing/XvfbDisplay.h"
#include "zivra/shell/AboutFrame.h"
#include "zivra/shell/BalloonFrame.h"
#include "zivra/shell/UpgradeFrame.h"
#include "zivra/testkit/HostFrame.h"
#include "zivra/testkit/SignedInWindowTest.h"

namespace {

using namespace DuiLib;

class ShellWindowsX11Test : public zivratest::SignedInWindowTest, public ::testing::WithParamInterface<int> {
protected:
    static void SetUpTestSuite() {
        if (dui::test::XvfbDisplay::installed()) xvfb = new dui::test::XvfbDisplay();
    }
    int uiLanguage() const override { return GetParam(); }
    void SetUp() override {
        SignedInWindowTest::SetUp();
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
        SignedInWindowTest::TearDown();
    }
    ::testing::AssertionResult viewable(CPaintManagerUI* manager) {
        dui::WindowSurface* surface = manager->GetSurface();
        if (surface == nullptr) return ::testing::AssertionFailure() << "no surface";
        return waitFor([&] { return surface->isViewable() && surface->presentCount() > 0; }, 30000);
    }
    void xclick(const wchar_t* name) {
        CControlUI* control = ctl(name);
        ASSERT_NE(nullptr, control);
        const RECT pos = control->GetPos();
        POINT p{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2};
        ClientToScreen(control->GetManager()->GetPaintWindow(), &p);
        ASSERT_TRUE(dui::x11input::click(p.x, p.y));
    }
    void screenshot(CPaintManagerUI* manager, const std::string& name) {
        manager->Invalidate();
        pump();
        dui::Picture screen;
        ASSERT_TRUE(manager->GetSurface()->grabScreen(&screen));
        const std::string path =
            zivratest::artefactPath("shell_" + std::string(isChinese() ? "chinese" : "english") + "_" + name + ".png");
        EXPECT_TRUE(dui::writePngFile(screen, path)) << path;
    }

    static dui::test::XvfbDisplay* xvfb;
};

dui::test::XvfbDisplay* ShellWindowsX11Test::xvfb = nullptr;

TEST_P(ShellWindowsX11Test, ThePromptAboutContactAndBalloonAnswerRealClicks) {
    // The update prompt, declined.
    UpdateInfoNew info;
    info.version = "9.9.9.9";
    Vessa::UpgradeFrame prompt(userContext(), nullptr, &info);
    onModal(L"VessaUpgradeFrame", [&](CWindowWnd&) {
        CPaintManagerUI* manager = managerOf(L"btn_upgrade");
        ASSERT_TRUE(viewable(manager));
        screenshot(manager, "prompt");
        xclick(L"btn_noupgrade");
        ASSERT_TRUE(waitFor([&] { return FindWindowW(L"VessaUpgradeFrame", nullptr) == nullptr; }));
    });
    EXPECT_EQ(Vessa::kUpgradeDeclined, prompt.showPrompt());

    // About (no update service here: it only shows the version), closed by its button.
    ASSERT_NE(nullptr, Vessa::CAboutFrame::open(userContext(), L"2.4.0.0"));
    CPaintManagerUI* about = managerOf(L"label_ver_num");
    ASSERT_TRUE(viewable(about));
    screenshot(about, "about");
    xclick(L"closebtn");
    ASSERT_TRUE(waitFor([&] { return Vessa::currentAbout == nullptr; }));

    // Contact, closed by its button and released.
    {
        Vessa::ContactUsHolder contact;
        contact.open(nullptr);
        CPaintManagerUI* manager = managerOf(L"lb_contact_email");
        ASSERT_NE(nullptr, manager);
        ASSERT_TRUE(viewable(manager));
        screenshot(manager, "contact");
        xclick(L"closebtn");
        ASSERT_TRUE(waitFor([&] { return contact.frame() == nullptr; }));
    }

    // A balloon risen at the bottom right of the X screen, closed by its button.
    zivratest::HostFrame host(L"<Window size=\"120,60\"><VerticalLayout/></Window>");
    ASSERT_TRUE(host.open());
    holdClock();
    auto* balloon = new Vessa::CBalloonFrame(userContext(), &host.manager(), nullptr, 0, nullptr);
    const HWND window = balloon->GetHWND();
    balloon->systemCaption = isChinese() ? L"不再提醒系统消息" : L"No system reminders";
    balloon->setContent(isChinese() ? L"您有一条新消息：{c #FF0000}{a x}" : L"A new message from {c #FF0000}{a x}",
                        L"");
    balloon->show();
    for (int i = 0; i < 40; ++i) advance(10);
    CPaintManagerUI* manager = managerOf(L"notifcation_btnClose");
    ASSERT_TRUE(viewable(manager));
    RECT r{};
    GetWindowRect(window, &r);
    EXPECT_EQ(1024 - 320, r.left);
    EXPECT_EQ(130, r.bottom - r.top);
    screenshot(manager, "balloon");
    xclick(L"notifcation_btnClose");
    ASSERT_TRUE(waitFor([&] { return !IsWindowVisible(window); }));
    DestroyWindow(window);
}

INSTANTIATE_TEST_SUITE_P(Languages, ShellWindowsX11Test,
                         ::testing::Values(zivratest::kChinese, zivratest::kEnglish), zivratest::languageName);

}  // namespace
