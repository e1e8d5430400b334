// The tray manager over the UI library's recorded tray icon, in the signed-in main window: icon
// pictures, reminder bubbles, the menu online and offline, and what its items open.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "common/session/UserContext.h"
#include "common/session/WorkModeMgr.h"
#include "platform/dui/Desktop.h"
#include "platform/dui/Dui.h"
#include "platform/text/Text.h"
#include "tools/testkit/TempDir.h"
#include "zivra/login/LoginFrame.h"
#include "zivra/shell/AboutFrame.h"
#include "zivra/shell/BalloonFrame.h"
#include "zivra/shell/NotifyIconMgr.h"
#include "zivra/shell/tests/TrayFixture.h"
#include "zivra/testkit/HostFrame.h"
#include "zivra/testkit/fakes/ShellFakes.h"
#include "zivra/ui_kit/UserConfig.h"

namespace {

using zivratest::TrayTest;

// Runs the tray manager inside the main window and checks the icon, bubbles, menu and windows it
// produces. The helpers read the UI library's list of tray icons and hand a notification straight
// to handleNotify, while tray() goes through a click on the icon. createFrame must run first,
// because trayMgr follows a pointer held by the frame. A menu choice or modal answer is scripted
// before the click that uses it, since it is consumed while the click is handled. pump() then lets
// queued window messages run before windows are checked.
class NotifyIconMgrTest : public TrayTest {
protected:
    Vessa::NotifyIconMgr& trayMgr() { return *frame()->notifyIconMgr; }
    std::wstring iconPicture() {
        const auto icons = dui::trayIcons();
        return icons.empty() ? std::wstring() : icons.back().iconFile;
    }
    // Balloons add up on the icon, so a bubble that was held back shows as an unchanged count, not
    // as 0.
    size_t nativeBalloons() {
        const auto icons = dui::trayIcons();
        return icons.empty() ? 0 : icons.back().balloons.size();
    }
    // A notification of the tray icon, as the icon sends it.
    bool trayNotify(const wchar_t* type, WPARAM wParam, LPARAM lParam) {
        // The sender has to be the tray icon, because handleNotify leaves notices of other
        // controls to others and returns false.
        DuiLib::TNotifyUI msg;
        msg.pSender = trayMgr().notifyIcon;
        msg.sType = type;
        msg.wParam = wParam;
        msg.lParam = lParam;
        return trayMgr().handleNotify(msg);
    }
};

TEST_F(NotifyIconMgrTest, StatesChooseTheirPicturesAndOthersLeaveItAlone) {
    createFrame();
    ASSERT_NE(nullptr, frame()->notifyIconMgr);
    // The order matters: state 5 stands before 3 and before -1 and 6. So the change to the online
    // picture is visible for 3, and a wrong fallback to it would be visible for the two unknown
    // values.
    const struct {
        int state;
        const wchar_t* picture;  // null: unchanged
    } cases[] = {
        {0, L".\\skin\\Image\\tsk_offine.ico"},
        {1, L".\\skin\\Image\\tsk_online.ico"},
        {5, L".\\skin\\Image\\ic_upgrade.ico"},
        {3, L".\\skin\\Image\\tsk_online.ico"},
        {5, L".\\skin\\Image\\ic_upgrade.ico"},
        {-1, nullptr},
        {6, nullptr},
        {4, L".\\skin\\Image\\tsk_online.ico"},
    };
    std::wstring expected = iconPicture();
    for (const auto& c : cases) {
        trayMgr().setIconState(c.state);
        if (c.picture != nullptr) expected = c.picture;
        EXPECT_EQ(expected, iconPicture()) << "state " << c.state;
    }
    // Without a tray control nothing is drawn, nothing crashes.
    Vessa::NotifyIconMgr bare(nullptr, nullptr, nullptr, nullptr);
    bare.setIconState(1);
    EXPECT_EQ(expected, iconPicture());
}

TEST_F(NotifyIconMgrTest, ReminderSwitchesDecideWhichBubblesShow) {
    createFrame();
    // The icon's own balloon for resource reminders, switched by its setting.
    trayMgr().showBubble(1, L"Battery", L"low", L"", nullptr);
    EXPECT_EQ(1u, nativeBalloons());
    // lParam names the switch and wParam its new value: 5 writes ResourceBubbleRemind, 4 writes
    // SystemBubbleRemind.
    EXPECT_FALSE(trayNotify(DUI_MSGTYPE_NOTIFYICONEVENT, 0, 5)) << "the event goes on to others";
    // The default of -1 differs from the value sent, so reading 0 proves that the event stored it.
    EXPECT_EQ(0, Vessa::getUserConfigValue<int>(L"SETTINGS", L"ResourceBubbleRemind", -1));
    trayMgr().showBubble(1, L"Battery", L"low", L"", nullptr);
    EXPECT_EQ(1u, nativeBalloons()) << "switched off";

    // Event kind 4 with 0 stops the next system bubble: no balloon window is made.
    trayNotify(DUI_MSGTYPE_NOTIFYICONEVENT, 0, 4);
    EXPECT_EQ(0, Vessa::getUserConfigValue<int>(L"SETTINGS", L"SystemBubbleRemind", -1));
    trayMgr().showBubble(0, L"", L"a new message", L"", nullptr);
    // This is checked before any balloon window was made; later, a pointer that is not null could
    // not tell a held-back bubble from an earlier one.
    EXPECT_EQ(nullptr, trayMgr().balloon);
    trayNotify(DUI_MSGTYPE_NOTIFYICONEVENT, 1, 4);
    trayMgr().showBubble(0, L"", L"a new message", L"second", nullptr);
    ASSERT_NE(nullptr, trayMgr().balloon);
    EXPECT_TRUE(IsWindow(trayMgr().balloon->GetHWND()));
    // Unknown kinds show nothing.
    trayMgr().showBubble(7, L"x", L"y", L"", nullptr);
    EXPECT_EQ(1u, nativeBalloons());
}

TEST_F(NotifyIconMgrTest, OfflineMenuGreysWhatNeedsTheSession) {
    createFrame();
    for (int mode : {0, 1}) {
        ASSERT_TRUE(switchWorkMode(mode));
        bool inspected = false;
        menu().inspect([&](DuiLib::CMenuWnd& shown) {
            inspected = true;
            for (int id = 0; id <= 6; ++id) {
                DuiLib::CMenuElementUI* item = shown.GetMenuItemById(id);
                ASSERT_NE(nullptr, item) << id;
                // Items 0, 1 and 5 are show, settings and about, whose labels are checked below.
                // The other four stay enabled in both modes.
                const bool greyed = mode != 0 && (id == 0 || id == 1 || id == 5);
                EXPECT_EQ(!greyed, item->IsEnabled()) << "mode " << mode << " item " << id;
            }
            for (const wchar_t* label :
                 {L"notifyicon_showvessa", L"notifyicon_settings", L"notifyicon_about"}) {
                auto* text = static_cast<DuiLib::CLabelUI*>(shown.Manager().FindControl(label));
                ASSERT_NE(nullptr, text);
                EXPECT_EQ(mode != 0, text->GetTextColor() == 0xFF666666u) << "mode " << mode;
            }
        });
        ASSERT_TRUE(tray(dui::TrayClick::RightClick));
        // Without this, a menu that never opened would pass, as the checks inside the callback
        // would not have run.
        EXPECT_TRUE(inspected);
    }
    // A menu notice without a menu is not the tray's to take.
    ASSERT_TRUE(switchWorkMode(1));
    EXPECT_FALSE(trayNotify(DUI_MSGTYPE_MENUADDED, 0, 0));
    // Another sender's notice is never the tray's.
    DuiLib::TNotifyUI other;
    other.pSender = ctl(L"btn_userName");
    other.sType = DUI_MSGTYPE_MENUITEMCLICK;
    // 6 is the exit item. If the notice were taken by mistake, a logout would be recorded, so the
    // effect is checked as well as the return value.
    other.lParam = 6;
    EXPECT_FALSE(trayMgr().handleNotify(other));
    EXPECT_EQ(-1, zivratest::recordedIndex("LoginMgr::logout"));
}

TEST_F(NotifyIconMgrTest, ShowRaisesTheLoginWindowBeforeASignInAndTheMainWindowAfter) {
    createFrame();
    zivratest::HostFrame login(L"<Window size=\"200,100\"><VerticalLayout/></Window>");
    ASSERT_TRUE(login.open());
    ::ShowWindow(login.GetHWND(), SW_HIDE);
    zivratest::shellScript().loginWindow = login.GetHWND();
    Vessa::LoginFrame::loginSucceeded_ = false;
    ::ShowWindow(frame()->GetHWND(), SW_HIDE);
    // 3 is the state of a window in the tray. Both windows are hidden by now, so whichever turns
    // visible was raised by the click.
    frame()->windowState = 3;
    ASSERT_TRUE(tray(dui::TrayClick::DoubleClick));
    pump();
    EXPECT_TRUE(IsWindowVisible(login.GetHWND()));
    EXPECT_FALSE(IsWindowVisible(frame()->GetHWND()));

    // Without a login window nothing is raised.
    ::ShowWindow(login.GetHWND(), SW_HIDE);
    zivratest::shellScript().loginWindow = nullptr;
    // With no login window to raise, the click must not fall back to the main window while nobody
    // is signed in.
    ASSERT_TRUE(tray(dui::TrayClick::Click));
    pump();
    EXPECT_FALSE(IsWindowVisible(login.GetHWND()));
    EXPECT_FALSE(IsWindowVisible(frame()->GetHWND()));

    // Signed in: the menu's "show" brings the main window back and marks it shown.
    Vessa::LoginFrame::loginSucceeded_ = true;
    menu().choose(0);
    ASSERT_TRUE(tray(dui::TrayClick::RightClick));
    pump();
    EXPECT_TRUE(IsWindowVisible(frame()->GetHWND()));
    EXPECT_EQ(0, frame()->windowState);
}

TEST_F(NotifyIconMgrTest, SettingsAndAboutTwiceLeaveOneEach) {
    createFrame();
    int settingsRuns = 0;
    RECT placed{};
    // The callback runs while the settings window is open, the moment at which settingsOpen is 1
    // and a second click can be tried.
    onModal(L"DUI_SETTINGFRAME_CLS_NAME", [&](DuiLib::CWindowWnd& settings) {
        ++settingsRuns;
        EXPECT_EQ(1, trayMgr().settingsOpen);
        // A second click while it is open does nothing.
        DuiLib::TNotifyUI again;
        again.pSender = trayMgr().notifyIcon;
        again.sType = DUI_MSGTYPE_MENUITEMCLICK;
        again.lParam = 1;
        EXPECT_TRUE(trayMgr().handleNotify(again));
        // The rectangle is read before Close, because the window is gone once the click returns.
        GetWindowRect(settings.GetHWND(), &placed);
        settings.Close(IDCANCEL);
    });
    menu().choose(1);
    ASSERT_TRUE(tray(dui::TrayClick::RightClick));
    EXPECT_EQ(1, settingsRuns);
    EXPECT_EQ(0, trayMgr().settingsOpen);
    EXPECT_TRUE(unscriptedModals().empty());
    RECT main{};
    GetWindowRect(frame()->GetHWND(), &main);
    EXPECT_EQ((main.left + main.right) / 2, (placed.left + placed.right) / 2) << "centred on the main window";

    // In the tray: centred on the nearest work area.
    frame()->windowState = 3;
    onModal(L"DUI_SETTINGFRAME_CLS_NAME", [&](DuiLib::CWindowWnd& settings) {
        GetWindowRect(settings.GetHWND(), &placed);
        settings.Close(IDCANCEL);
    });
    trayMgr().openSettings(1);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(frame()->GetHWND(), MONITOR_DEFAULTTONEAREST), &monitor));
    const int width = placed.right - placed.left;
    const int height = placed.bottom - placed.top;
    // The size comes from the window itself, so none is assumed. A work area from 0 to 1920 and a
    // width of 600 give 960 - 300 = 660 for the left edge.
    EXPECT_EQ((monitor.rcWork.left + monitor.rcWork.right) / 2 - width / 2, placed.left);
    EXPECT_EQ((monitor.rcWork.top + monitor.rcWork.bottom) / 2 - height / 2, placed.top);

    // About twice: the first window goes, one stays.
    menu().choose(5);
    ASSERT_TRUE(tray(dui::TrayClick::RightClick));
    Vessa::CAboutFrame* first = Vessa::currentAbout;
    ASSERT_NE(nullptr, first);
    // The handle is kept by value: the first CAboutFrame may be gone after the second click, and
    // IsWindow can test a handle without touching the object.
    const HWND firstWindow = first->GetHWND();
    menu().choose(5);
    ASSERT_TRUE(tray(dui::TrayClick::RightClick));
    pump();
    ASSERT_NE(nullptr, Vessa::currentAbout);
    EXPECT_FALSE(IsWindow(firstWindow));
    EXPECT_TRUE(IsWindow(Vessa::currentAbout->GetHWND()));
    // The about window is not modal and is still open here, so the test destroys it and runs the
    // queue once more.
    DestroyWindow(Vessa::currentAbout->GetHWND());
    pump();
}

TEST_F(NotifyIconMgrTest, ExitSignsOutNormally) {
    createFrame();
    menu().choose(6);
    ASSERT_TRUE(tray(dui::TrayClick::RightClick));
    EXPECT_NE(-1, zivratest::recordedIndex("LoginMgr::logout 0"));
    // Unknown ids are taken and do nothing.
    zivratest::clearRecordedCalls();
    DuiLib::TNotifyUI unknown;
    unknown.pSender = trayMgr().notifyIcon;
    unknown.sType = DUI_MSGTYPE_MENUITEMCLICK;
    unknown.lParam = 42;
    EXPECT_TRUE(trayMgr().handleNotify(unknown));
    EXPECT_TRUE(zivratest::recordedCalls().empty());
}

TEST_F(NotifyIconMgrTest, TheWebConsoleAndTheHelpCentreOpenAsOneArgumentEach) {
    // The opener records its arguments, one per line after their count.
    const std::string record = drivePath("opener.txt");
    const std::string opener = drivePath("opener.sh");
    // An open with one argument gives two lines, the count 1 and the address. The script appends,
    // so that several opens collect in one record.
    ASSERT_TRUE(testkit::writeFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> '" + record + "'\n"));
    std::filesystem::permissions(opener, std::filesystem::perms(0700));
    testkit::ScopedEnv openerEnv("ZIVRA_OPENER", opener);
    createFrame();
    // The console is opened twice on purpose: if the first open changed the stored base, the
    // second address would hold "loginFree?" twice, fail the prefix test below and leave consoles
    // at 1.
    menu().choose(2);
    ASSERT_TRUE(tray(dui::TrayClick::RightClick));
    menu().choose(2);
    ASSERT_TRUE(tray(dui::TrayClick::RightClick));
    menu().choose(4);
    ASSERT_TRUE(tray(dui::TrayClick::RightClick));
    std::vector<std::string> lines;
    ASSERT_TRUE(waitFor([&] {
        // The whole record is read again on each try, so the lines of the try before must go.
        // Three opens of two lines make the six awaited.
        lines.clear();
        std::istringstream in(testkit::readFile(record));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines.size() >= 6;
    }));
    // Opens run on their own, so their order is free: count what arrived.
    int consoles = 0, helps = 0;
    const std::string root = cloud().baseUrl() + "/";
    // Lines are taken in pairs, count then address; the bound i + 1 keeps a lone last line from
    // being read as a pair.
    for (size_t i = 0; i + 1 < lines.size(); i += 2) {
        EXPECT_EQ("1", lines[i]) << "one argument";
        const std::string& page = lines[i + 1];
        if (page.rfind(root + "loginFree?&key=", 0) == 0) ++consoles;
        if (page == root + "help/en/helpcenter.html") ++helps;
    }
    EXPECT_EQ(2, consoles) << "\"loginFree?\" once in each address";
    EXPECT_EQ(1, helps);
    EXPECT_EQ(zplat::utf8ToWide(root), std::wstring(trayMgr().webBase.GetData())) << "the base alone is kept";
}

}  // namespace
