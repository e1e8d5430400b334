// The recorded tray icon with injected clicks, and the tooltip window's tools.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dui/testing/UiTest.h"
#include "platform/dui/tests/DuiTestSupport.h"

namespace {

using namespace DuiLib;
using dui::test::UiTest;
using duitest::TestFrame;

class ShellTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        writeFile("skin/traymenu.xml",
                  "<Menu><MenuElement id=\"7\" text=\"Open\"/><MenuElement id=\"8\" text=\"Quit\"/></Menu>");
        frame = std::make_unique<TestFrame>(
            L"<Window size=\"200,100\"><VerticalLayout><NotifyIcon name=\"tray\" menufile=\"traymenu.xml\"/>"
            L"<Button name=\"b\"/></VerticalLayout></Window>");
        ASSERT_TRUE(frame->Create(nullptr, L"shell", WS_POPUP, 0));
        frame->ShowWindow(true);
        pump();
        clearNotifications();
    }
    void TearDown() override {
        if (frame && IsWindow(frame->GetHWND())) DestroyWindow(frame->GetHWND());
        pump();
        frame.reset();
        UiTest::TearDown();
    }
    CNotifyIconUI* icon() { return static_cast<CNotifyIconUI*>(ctl(L"tray")->GetInterface(L"NotifyIcon")); }
    std::unique_ptr<TestFrame> frame;
};

TEST_F(ShellTest, IconIsRecordedAndItsClicksArrive) {
    EXPECT_FALSE(tray(dui::TrayClick::Click)) << "no icon shown yet";
    ASSERT_TRUE(icon()->SetNotifyIcon(L"C:\\zivra\\skin\\Image\\tray.ico", L"Zivra"));
    ASSERT_TRUE(icon()->ShowBalloon(L"Synced", L"3 files"));
    ASSERT_TRUE(icon()->ReInit());
    std::vector<dui::TrayIconRecord> icons = dui::trayIcons();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].tip, L"Zivra");
    EXPECT_EQ(icons[0].iconFile, L"C:\\zivra\\skin\\Image\\tray.ico");
    ASSERT_EQ(icons[0].balloons.size(), 1u);
    EXPECT_EQ(icons[0].balloons[0].second, L"3 files");
    EXPECT_EQ(icons[0].reInits, 1);
    // The icon takes no room: the button fills the window.
    EXPECT_EQ(ctl(L"b")->GetPos().top, 0);

    struct Case {
        dui::TrayClick kind;
        LPARAM l;
    } cases[] = {{dui::TrayClick::Click, 0}, {dui::TrayClick::DoubleClick, 2}, {dui::TrayClick::BalloonClick, 3}};
    for (const Case& c : cases) {
        clearNotifications();
        ASSERT_TRUE(tray(c.kind));
        ASSERT_EQ(notifications().size(), 1u);
        EXPECT_EQ(notifications()[0].type, L"notifyiconevent");
        EXPECT_EQ(notifications()[0].sender, L"tray");
        EXPECT_EQ(notifications()[0].lParam, c.l);
    }
    // A right click: the event, then the icon's menu.
    clearNotifications();
    menu().choose(8);
    ASSERT_TRUE(tray(dui::TrayClick::RightClick));
    EXPECT_EQ(notificationsOf(L"tray"),
              (std::vector<std::wstring>{L"notifyiconevent", L"menuadded", L"menu", L"menuitemclick"}));
    EXPECT_EQ(notifications().back().lParam, 8);

    icon()->RemoveIcon();
    EXPECT_TRUE(dui::trayIcons().empty());
    EXPECT_FALSE(tray(dui::TrayClick::Click));
}

TEST_F(ShellTest, IconGoesWithItsWindow) {
    ASSERT_TRUE(icon()->SetNotifyIcon(L"tray.ico", L"tip"));
    DestroyWindow(frame->GetHWND());
    pump();
    EXPECT_TRUE(dui::trayIcons().empty());
}

TEST_F(ShellTest, TooltipWindowKeepsItsTools) {
    dui::registerTooltipClass();
    HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0, 0,
                               frame->GetHWND(), nullptr, nullptr, nullptr);
    ASSERT_NE(tip, nullptr);
    wchar_t first[] = L"first";
    wchar_t second[] = L"second";
    TOOLINFOW info{};
    info.cbSize = sizeof(info);
    info.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    info.hwnd = frame->GetHWND();
    info.uId = 1;
    info.lpszText = first;
    EXPECT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)));
    std::wstring text;
    POINT where{};
    EXPECT_FALSE(dui::tooltipShown(tip, &text, &where)) << "added, not shown";
    SendMessageW(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(40, 50));
    SendMessageW(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&info));
    ASSERT_TRUE(dui::tooltipShown(tip, &text, &where));
    EXPECT_EQ(text, L"first");
    EXPECT_EQ(where.x, 40);
    EXPECT_EQ(where.y, 50);
    info.lpszText = second;
    SendMessageW(tip, TTM_SETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&info));
    ASSERT_TRUE(dui::tooltipShown(tip, &text, nullptr));
    EXPECT_EQ(text, L"second");
    // A resource id instead of a string is not read as one.
    info.lpszText = reinterpret_cast<LPWSTR>(static_cast<UINT_PTR>(101));
    SendMessageW(tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
    ASSERT_TRUE(dui::tooltipShown(tip, &text, nullptr));
    EXPECT_EQ(text, L"");
    SendMessageW(tip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&info));
    EXPECT_FALSE(dui::tooltipShown(tip, &text, nullptr));
    EXPECT_EQ(SendMessageW(tip, TTM_ADDTOOLW, 0, 0), FALSE);
    DestroyWindow(tip);
}

}  // namespace
