// The signed-in main window on a real X server (Xvfb), in both languages with real glyphs, driven
// by XTest: the left navigation switches pages, the message centre takes the page area's place,
// the user menu opens with the account's space, and the close button hides the window to the tray.
// Screenshots go to ZIVRA_TEST_ARTEFACTS (else the working folder) as mainframe_<language>_<step>.png.
#include <gtest/gtest.h>

#include "platform/dui/X11Input.h"
#include "zivra/shell/tests/MainFrameFixture.h"
#include "zivra/testkit/X11WindowTest.h"

namespace {

using namespace DuiLib;

class MainFrameX11Test : public zivratest::X11WindowTest<shelltest::MainFrameFixture> {};

TEST_P(MainFrameX11Test, NavigationMessageCentreUserMenuAndCloseToTheTray) {
    Vessa::MainFrame& frame = createFrame();
    frame.firstRunGuidePending = false;
    ASSERT_FALSE(quitPosted());
    MoveWindow(frame.GetHWND(), 10, 10, 1000, 640, TRUE);
    CPaintManagerUI* manager = managerOf(L"tb_listView");
    ASSERT_NE(nullptr, manager);
    ASSERT_TRUE(viewable(manager));
    screenshot("mainframe", manager, "myfiles");

    xclick(L"leftRegion_teamSpace");
    ASSERT_TRUE(waitTyping([&] { return selectedPage() == 4; }));
    xclick(L"leftRegion_transfersList");
    ASSERT_TRUE(waitTyping([&] { return selectedPage() == 5; }));
    screenshot("mainframe", manager, "transfers");

    xclick(L"btn_msg");
    ASSERT_TRUE(waitTyping([&] { return control(L"msgFrame")->IsVisible() && !control(L"mainFrame")->IsVisible(); }));
    screenshot("mainframe", manager, "messages");
    xclick(L"leftRegion_myFile");
    ASSERT_TRUE(waitTyping([&] { return selectedPage() == 0 && control(L"mainFrame")->IsVisible(); }));

    bool shown = false;
    menu().inspect([&](CMenuWnd& userMenu) {
        shown = userMenu.Manager().FindControl(L"usermenu_username")->GetText() == L"alice";
        screenshot("mainframe", &userMenu.Manager(), "usermenu");
    });
    xclick(L"btn_userName");
    ASSERT_TRUE(waitTyping([&] { return shown; }));

    xclick(L"btn_close");
    ASSERT_TRUE(waitTyping([&] { return !IsWindowVisible(frame.GetHWND()); }));
    EXPECT_FALSE(dui::trayIcons().empty()) << "the tray icon stays";
    EXPECT_FALSE(quitPosted()) << "the session goes on";
    EXPECT_EQ(3, frame.windowState);
    EXPECT_TRUE(unscriptedModals().empty());
}

INSTANTIATE_TEST_SUITE_P(Languages, MainFrameX11Test, ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

}  // namespace
