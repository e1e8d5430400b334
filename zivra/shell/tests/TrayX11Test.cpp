// The tray menu and the collect-logs window on a real X server (Xvfb) in both languages, their
// rows and buttons clicked through XTest: the menu's "collect logs" starts a collection that
// reaches the test cloud. Screenshots go to ZIVRA_TEST_ARTEFACTS (else the working folder) as
// tray_<language>_<menu|menu_offline|collectlogs>.png.
#include <gtest/gtest.h>

#include "common/session/UserContext.h"
#include "common/session/WorkModeMgr.h"
#include "platform/clock/Clock.h"
#include "zivra/shell/CollectLogsFrame.h"
#include "zivra/shell/NotifyIconMgr.h"
#include "zivra/shell/tests/TrayFixture.h"
#include "zivra/testkit/X11WindowTest.h"

namespace {

using namespace DuiLib;

class TrayX11Test : public zivratest::X11WindowTest<zivratest::TrayTest> {};

TEST_P(TrayX11Test, TheMenuAndTheCollectLogsWindowAnswerRealClicks) {
    createFrame();
    ASSERT_NE(nullptr, frame()->notifyIconMgr);
    ASSERT_TRUE(testkit::writeFile(dataPath("ZivraUI.log"), "a log line"));
    zplat::setClockSpeed(100);

    // Offline first: the rows that need the session are grey; the menu is dismissed.
    ASSERT_TRUE(switchWorkMode(1));
    onModal(L"DuiMenuWnd", [&](CWindowWnd& window) {
        auto& menu = dynamic_cast<CMenuWnd&>(window);
        ASSERT_TRUE(viewable(&menu.Manager()));
        screenshot("tray", &menu.Manager(), "menu_offline");
        window.Close(0);
    });
    ASSERT_TRUE(tray(dui::TrayClick::RightClick));

    // Online: "collect logs" clicked on the screen.
    ASSERT_TRUE(switchWorkMode(0));
    onModal(L"DuiMenuWnd", [&](CWindowWnd& window) {
        auto& menu = dynamic_cast<CMenuWnd&>(window);
        ASSERT_TRUE(viewable(&menu.Manager()));
        screenshot("tray", &menu.Manager(), "menu");
        const HWND shown = window.GetHWND();
        xclick(L"notifyicon_collectlogs");
        ASSERT_TRUE(waitFor([&] { return !IsWindow(shown); }, 30000));
    });
    ASSERT_TRUE(tray(dui::TrayClick::RightClick));
    ASSERT_TRUE(waitFor([&] { return receivedReports().size() == 1u; }, 120000));

    // The confirmation, confirmed on the screen.
    Vessa::CollectLogsFrame confirm(frame()->GetHWND());
    onModal(L"CollectLogsFrame", [&](CWindowWnd&) {
        CPaintManagerUI* manager = managerOf(L"btn_collectLogs");
        ASSERT_NE(nullptr, manager);
        ASSERT_TRUE(viewable(manager));
        screenshot("tray", manager, "collectlogs");
        xclick(L"btn_collectLogs");
        ASSERT_TRUE(waitFor([&] { return FindWindowW(L"CollectLogsFrame", nullptr) == nullptr; }, 30000));
    });
    EXPECT_EQ(1u, confirm.showModal());
    EXPECT_EQ(1, confirm.result);
}

INSTANTIATE_TEST_SUITE_P(Languages, TrayX11Test, ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

}  // namespace
