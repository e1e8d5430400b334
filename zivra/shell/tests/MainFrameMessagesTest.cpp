// The main window's window messages: closing to the tray, the keyboard filter, the program's own
// messages, the hit test and the power broadcast.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/session/NotifyMgr.h"
#include "common/session/UserContext.h"
#include "common/session/WorkModeMgr.h"
#include "hostprobe/CCHostprobeMgr.h"
#include "platform/dui/Shell.h"
#include "platform/messages/Window.h"
#include "platform/text/Text.h"
#include "tools/testkit/TestWindow.h"
#include "zivra/shell/LeftRegionMgr.h"
#include "zivra/shell/tests/MainFrameFixture.h"
#include "zivra/ui_kit/UserConfig.h"

namespace {

class MainFrameMessagesTest : public shelltest::MainFrameFixture {
protected:
    bool sessionGoesOn() {
        return !quitPosted() && !dui::trayIcons().empty() && zivratest::recordedIndex("delete NotifyIconMgr") == -1 &&
               zivratest::recordedIndex("LoginMgr::logout") == -1;
    }
    LRESULT hitTest(int x, int y) {
        POINT point{x, y};
        ClientToScreen(frame_->GetHWND(), &point);
        return SendMessageW(frame_->GetHWND(), WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y));
    }
    POINT centreOf(const wchar_t* name) {
        const RECT r = control(name)->GetPos();
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
};

// The close button, Alt+F4 and Escape only hide the window: the tray icon and the session stay.
TEST_F(MainFrameMessagesTest, ClosingHidesToTheTray) {
    Vessa::MainFrame& frame = createFrame();
    const struct {
        const char* how;
        std::function<void()> close;
        int windowState;  // -1: as it was
    } cases[] = {
        {"close button", [this] { EXPECT_TRUE(click(L"btn_close")); }, 3},
        // Alt+F4 as the system delivers it: a system key with the Alt bit.
        {"Alt+F4", [this] { PostMessageW(frame_->GetHWND(), WM_SYSKEYDOWN, VK_F4, 1 | (LPARAM(1) << 29)); }, 3},
        {"Escape", [this] { key(VK_ESCAPE); }, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        ShowWindow(frame.GetHWND(), SW_SHOW);
        frame.windowState = 0;
        ASSERT_TRUE(IsWindowVisible(frame.GetHWND()));
        c.close();
        pump();
        EXPECT_FALSE(IsWindowVisible(frame.GetHWND()));
        EXPECT_TRUE(IsWindow(frame.GetHWND()));
        EXPECT_EQ(c.windowState == -1 ? 0 : c.windowState, frame.windowState);
        EXPECT_TRUE(sessionGoesOn());
    }
}

// F5 refreshes the current page; on my files the message centre too.
TEST_F(MainFrameMessagesTest, F5RefreshesTheCurrentPage) {
    createFrame();
    const struct {
        int page;
        std::vector<std::string> calls;
    } cases[] = {{0, {"MyFileMgr::reloadPage", "MsgFrame::refreshToTop"}},
                 {2, {"Share2MeMgr::refreshList"}},
                 {3, {"MyShareMgr::refreshList"}},
                 {4, {"TeamSpaceMgr::refreshList"}},
                 {6, {"TrashFrame::refreshList"}},
                 {5, {}}};
    for (const auto& c : cases) {
        frame_->leftRegionMgr->selectLeftOption(c.page);
        zivratest::clearRecordedCalls();
        key(VK_F5);
        pump();
        std::vector<std::string> refreshes;
        for (const std::string& call : zivratest::recordedCalls())
            if (call.find("reloadPage") != std::string::npos || call.find("refresh") != std::string::npos)
                refreshes.push_back(call);
        EXPECT_EQ(c.calls, refreshes) << c.page;
        EXPECT_TRUE(IsWindowVisible(frame_->GetHWND()));
    }
}

// The backup page asked for from outside while the login window is up: the login window comes
// forward and the backup page is the first page after the sign-in; afterwards the main window
// comes forward on it.
TEST_F(MainFrameMessagesTest, BackupPageMessageDuringAndAfterTheSignIn) {
    testkit::TestWindow login;
    ASSERT_NE(login.hwnd(), nullptr);
    zivratest::shellScript().loginWindow = login.hwnd();
    zivratest::shellScript().signIn = [this, &login](UserContext* context) {
        EXPECT_FALSE(IsWindowVisible(login.hwnd()));
        EXPECT_EQ(0, SendMessageW(frame_->GetHWND(), WM_USER + 201, 0, 0));
        EXPECT_TRUE(IsWindowVisible(login.hwnd())) << "the login window came forward";
        return zivratest::signInWith(context, "alice", "alice-pass");
    };
    Vessa::MainFrame& frame = createFrame();
    EXPECT_EQ(7, frame.startPage);
    EXPECT_NE(-1, zivratest::recordedIndex("LeftRegionMgr::selectPage 7"));
    EXPECT_EQ(7, selectedPage());

    frame.leftRegionMgr->selectLeftOption(0);
    ShowWindow(frame.GetHWND(), SW_MINIMIZE);
    zivratest::clearRecordedCalls();
    EXPECT_EQ(0, SendMessageW(frame.GetHWND(), WM_USER + 201, 0, 0));
    pump();
    EXPECT_FALSE(IsIconic(frame.GetHWND()));
    EXPECT_EQ(0, frame.windowState);
    EXPECT_NE(-1, zivratest::recordedIndex("LeftRegionMgr::selectPage 7"));
}

// The swallowed messages answer 0 and do nothing.
TEST_F(MainFrameMessagesTest, SwallowedMessagesAnswerZero) {
    Vessa::MainFrame& frame = createFrame();
    zivratest::clearRecordedCalls();
    for (UINT message : {WM_USER + 100, WM_USER + 101, WM_USER + 500, WM_USER + 501})
        EXPECT_EQ(0, SendMessageW(frame.GetHWND(), message, 1, 2)) << message;
    EXPECT_TRUE(zivratest::recordedCalls().empty());
    EXPECT_TRUE(IsWindowVisible(frame.GetHWND()));
}

// Dragging by the background: resize edges outside the caption, the caption only over controls
// that merely show.
TEST_F(MainFrameMessagesTest, HitTestTable) {
    Vessa::MainFrame& frame = createFrame();
    pump();  // laid out
    RECT client{};
    GetClientRect(frame.GetHWND(), &client);
    const int w = client.right;
    const int h = client.bottom;
    const POINT product = centreOf(L"label_product");
    const POINT minimise = centreOf(L"btn_min");
    const POINT option = centreOf(L"leftRegion_myLink");
    const struct {
        const char* where;
        POINT at;
        LRESULT normal;
        LRESULT maximised;
    } cases[] = {
        {"top left corner", {1, 1}, HTTOPLEFT, HTCAPTION},
        {"top edge", {w / 2, 1}, HTTOP, HTCAPTION},
        {"top right corner", {w - 1, 1}, HTTOPRIGHT, HTCAPTION},
        {"left edge", {1, h / 2}, HTLEFT, HTCLIENT},
        {"right edge", {w - 1, h / 2}, HTRIGHT, HTCLIENT},
        {"bottom left corner", {1, h - 1}, HTBOTTOMLEFT, HTCLIENT},
        {"bottom edge", {w / 2, h - 1}, HTBOTTOM, HTCLIENT},
        {"bottom right corner", {w - 1, h - 1}, HTBOTTOMRIGHT, HTCLIENT},
        {"the product's label in the caption", product, HTCAPTION, HTCAPTION},
        {"a button in the caption", minimise, HTCLIENT, HTCLIENT},
        {"an option below the caption", option, HTCLIENT, HTCLIENT},
    };
    for (const auto& c : cases) EXPECT_EQ(c.normal, hitTest(c.at.x, c.at.y)) << c.where;
    SendMessageW(frame.GetHWND(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    ASSERT_TRUE(IsZoomed(frame.GetHWND()));
    pump();
    GetClientRect(frame.GetHWND(), &client);
    for (const auto& c : cases) {
        POINT at = c.at;
        // Points on the far edges move with the maximised size.
        if (at.x == w - 1) at.x = client.right - 1;
        if (at.y == h - 1) at.y = client.bottom - 1;
        if (at.y == h / 2) at.y = client.bottom / 2;
        EXPECT_EQ(c.maximised, hitTest(at.x, at.y)) << c.where << " (maximised)";
    }
}

// A change of the power source reaches the window as the system's broadcast; the window asks the
// host information again, which tells of the battery, and the tray shows its bubble.
TEST_F(MainFrameMessagesTest, PowerChangeShowsTheBatteryBubble) {
    const std::string script = drivePath("host.ini");
    auto power = [&](int acLine) {
        ASSERT_TRUE(testkit::writeFile(script, "[power]\nACLineStatus = " + std::to_string(acLine) +
                                                   "\nBatteryFlag = 1\nBatteryLifePercent = 80\n"));
    };
    power(1);
    testkit::ScopedEnv host("ZIVRA_HOST_SCRIPT", script);
    createFrame();
    // The host information's first look at the power, a few seconds after its start.
    advance(6000);
    ASSERT_TRUE(waitFor([] { return CCHostprobeMgr::getInstance()->GetMachineType() != 255; }));
    const std::string bubble = "NotifyIconMgr::showBubble 1 " + zplat::wideToUtf8(messageText(L"MSGTITLE", L"msg_power_tile"));
    zivratest::clearRecordedCalls();
    for (int round = 0; round < 2; ++round) {
        power(0);
        zplat::signalPowerChange();
        EXPECT_TRUE(waitFor([&] { return zivratest::recordedIndex(bubble) != -1; })) << round;
        zivratest::clearRecordedCalls();
        power(1);
        zplat::signalPowerChange();
        pump();
        EXPECT_EQ(-1, zivratest::recordedIndex(bubble)) << "back on mains: no bubble";
    }
}

}  // namespace

namespace {

// The window's timers: the strip hides 5 s after its last notice, the tray follows the work mode
// every 5 s.
TEST_F(MainFrameMessagesTest, StripAndTrayTimers) {
    Vessa::MainFrame& frame = createFrame();
    frame.firstRunGuidePending = false;
    holdClock();
    DuiLib::CControlUI* strip = control(L"mianFrame_NoticeArea");
    ASSERT_NE(strip, nullptr);
    std::vector<char16_t> block(static_cast<size_t>(kNotifySlotUnits) * kNotifySlotCount, u'\0');
    block[kNotifySlotUnits] = u'1';  // an upload failed
    COPYDATASTRUCT data{204, static_cast<DWORD>(kNotifyBufferBytes), block.data()};
    SendMessageW(frame.GetHWND(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    EXPECT_TRUE(strip->IsVisible());
    advance(4990);
    EXPECT_TRUE(strip->IsVisible());
    advance(20);
    EXPECT_FALSE(strip->IsVisible()) << "timer 2 hid the strip";

    WorkModeMgr* workMode = frame.userContext->getWorkmodeMgr();
    ASSERT_EQ(0, workMode->changeWorkMode(1));
    ASSERT_TRUE(waitFor([&] { return workMode->getWorkMode() == 1; }));
    zivratest::clearRecordedCalls();
    advance(5000);
    EXPECT_NE(-1, zivratest::recordedIndex("NotifyIconMgr::setIconState 0")) << "offline";
    ASSERT_EQ(0, workMode->changeWorkMode(0));
    ASSERT_TRUE(waitFor([&] { return workMode->getWorkMode() == 0; }));
    zivratest::clearRecordedCalls();
    advance(5000);
    EXPECT_NE(-1, zivratest::recordedIndex("NotifyIconMgr::setIconState 1")) << "online";
}

// The first mouse move of a first run arms the backup guide; choosing a backup there opens the
// backup page.
TEST_F(MainFrameMessagesTest, FirstRunGuideAfterTheFirstMouseMove) {
    Vessa::MainFrame& frame = createFrame();
    frame.firstRunGuidePending = true;
    holdClock();
    int guides = 0;
    onModal(L"DUI_CBACKLEAD_2_CLS_NAME", [&](DuiLib::CWindowWnd&) {
        ++guides;
        EXPECT_TRUE(click(L"backupguide_ok"));
    });
    zivratest::clearRecordedCalls();
    PostMessageW(frame.GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(400, 300));
    pump();
    EXPECT_FALSE(frame.firstRunGuidePending);
    EXPECT_FALSE(Vessa::getUserInfoConfig(L"IsFirstRun", true));
    EXPECT_EQ(0, guides);
    advance(100);
    EXPECT_EQ(1, guides);
    EXPECT_NE(-1, zivratest::recordedIndex("LeftRegionMgr::executeFunc backup_selectchanged"));
    EXPECT_TRUE(static_cast<DuiLib::COptionUI*>(control(L"leftRegion_backup"))->IsSelected());
    PostMessageW(frame.GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(410, 300));
    advance(200);
    EXPECT_EQ(1, guides) << "once only";
}

}  // namespace
