// The update prompt, the about and contact windows and the reminder balloon on a real X server
// (Xvfb, 1024 x 768) in both languages with real glyphs, their buttons clicked through XTest.
// Screenshots go to ZIVRA_TEST_ARTEFACTS (else the working folder) as
// shell_<language>_<prompt|about|contact|balloon>.png.
#include <gtest/gtest.h>

#include "cloudwire/model/LoginInfo.h"
#include "zivra/shell/AboutFrame.h"
#include "zivra/shell/BalloonFrame.h"
#include "zivra/shell/UpgradeFrame.h"
#include "zivra/testkit/HostFrame.h"
#include "zivra/testkit/SignedInWindowTest.h"
#include "zivra/testkit/X11WindowTest.h"

namespace {

using namespace DuiLib;

class ShellWindowsX11Test : public zivratest::X11WindowTest<zivratest::SignedInWindowTest> {};

TEST_P(ShellWindowsX11Test, ThePromptAboutContactAndBalloonAnswerRealClicks) {
    // The update prompt, declined.
    UpdateInfoNew info;
    info.version = "9.9.9.9";
    Vessa::UpgradeFrame prompt(userContext(), nullptr, &info);
    onModal(L"VessaUpgradeFrame", [&](CWindowWnd&) {
        CPaintManagerUI* manager = managerOf(L"btn_upgrade");
        ASSERT_TRUE(viewable(manager));
        screenshot("shell", manager, "prompt");
        xclick(L"btn_noupgrade");
        ASSERT_TRUE(waitFor([&] { return FindWindowW(L"VessaUpgradeFrame", nullptr) == nullptr; }));
    });
    EXPECT_EQ(Vessa::kUpgradeDeclined, prompt.showPrompt());

    // About (no update service here: it only shows the version), closed by its button.
    ASSERT_NE(nullptr, Vessa::CAboutFrame::open(userContext(), L"2.4.0.0"));
    CPaintManagerUI* about = managerOf(L"label_ver_num");
    ASSERT_TRUE(viewable(about));
    screenshot("shell", about, "about");
    xclick(L"closebtn");
    ASSERT_TRUE(waitFor([&] { return Vessa::currentAbout == nullptr; }));

    // Contact, closed by its button and released.
    {
        Vessa::ContactUsHolder contact;
        contact.open(nullptr);
        CPaintManagerUI* manager = managerOf(L"lb_contact_email");
        ASSERT_NE(nullptr, manager);
        ASSERT_TRUE(viewable(manager));
        screenshot("shell", manager, "contact");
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
    screenshot("shell", manager, "balloon");
    xclick(L"notifcation_btnClose");
    ASSERT_TRUE(waitFor([&] { return !IsWindowVisible(window); }));
    DestroyWindow(window);
}

INSTANTIATE_TEST_SUITE_P(Languages, ShellWindowsX11Test,
                         ::testing::Values(zivratest::kChinese, zivratest::kEnglish), zivratest::languageName);

}  // namespace
