/*
 * Checks that a desktop layout scripted with setDesktop is what the Windows calls for task bar,
 * work area, monitor and screen size report. The layout is state shared by the tests, so the
 * fixture resets it after each one. bar() builds the scripted layouts, and same() compares the
 * rectangles that come back.
 */
#include <gtest/gtest.h>

#include "platform/dui/Desktop.h"
#include "platform/dui/Surface.h"

namespace {

struct DesktopCase {
    const char* name;
    dui::DesktopLayout layout;
    UINT_PTR state;
    RECT bar;  // left, top, right, bottom when there is a bar
    RECT work;
};

class DesktopTest : public ::testing::Test {
protected:
    void TearDown() override { dui::resetDesktop(); }
};

// Leaves the screen size at its default; the expected rectangles below assume 1920 x 1080.
dui::DesktopLayout bar(UINT edge, int thickness, bool autoHide) {
    dui::DesktopLayout d;
    d.hasTaskBar = true;
    d.taskBarEdge = edge;
    d.taskBarThickness = thickness;
    d.taskBarAutoHide = autoHide;
    return d;
}

// RECT is a plain struct without operator==, so the edges are compared one by one.
bool same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(DesktopTest, ScriptedTaskBarsGiveTheirStateRectangleAndWorkArea) {
    // The bar's thickness comes off its own edge: 40 at the bottom gives 1080 - 40 = 1040. An
    // auto-hidden bar still reports its rectangle but takes nothing from the work area.
    const DesktopCase cases[] = {
        {"bottom", bar(ABE_BOTTOM, 40, false), 0, {0, 1040, 1920, 1080}, {0, 0, 1920, 1040}},
        {"right", bar(ABE_RIGHT, 60, false), 0, {1860, 0, 1920, 1080}, {0, 0, 1860, 1080}},
        {"left", bar(ABE_LEFT, 50, false), 0, {0, 0, 50, 1080}, {50, 0, 1920, 1080}},
        {"top", bar(ABE_TOP, 30, false), 0, {0, 0, 1920, 30}, {0, 30, 1920, 1080}},
        {"auto-hidden", bar(ABE_BOTTOM, 40, true), ABS_AUTOHIDE, {0, 1040, 1920, 1080}, {0, 0, 1920, 1080}},
    };
    for (const DesktopCase& c : cases) {
        SCOPED_TRACE(c.name);
        dui::setDesktop(c.layout);
        APPBARDATA data{};
        data.cbSize = sizeof data;
        EXPECT_EQ(c.state, SHAppBarMessage(ABM_GETSTATE, &data));
        ASSERT_EQ(static_cast<UINT_PTR>(TRUE), SHAppBarMessage(ABM_GETTASKBARPOS, &data));
        EXPECT_EQ(c.layout.taskBarEdge, data.uEdge);
        EXPECT_TRUE(same(c.bar, data.rc));
        RECT work{};
        ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
        EXPECT_TRUE(same(c.work, work));
        MONITORINFO info{};
        info.cbSize = sizeof info;
        ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY), &info));
        EXPECT_TRUE(same(c.work, info.rcWork));
        EXPECT_TRUE(same(RECT{0, 0, 1920, 1080}, info.rcMonitor));
        EXPECT_EQ(static_cast<DWORD>(MONITORINFOF_PRIMARY), info.dwFlags);
        // The full-screen metrics must follow the work area, not the whole screen.
        EXPECT_EQ(c.work.right - c.work.left, GetSystemMetrics(SM_CXFULLSCREEN));
        EXPECT_EQ(c.work.bottom - c.work.top, GetSystemMetrics(SM_CYFULLSCREEN));
    }
}

TEST_F(DesktopTest, WithoutAnXServerTheScreenIsFullHdWithoutTaskBar) {
    if (dui::backendKind() == dui::BackendKind::X11) GTEST_SKIP() << "the X screen answers here";
    EXPECT_EQ(1920, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(1080, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(1920, GetDeviceCaps(nullptr, HORZRES));
    EXPECT_EQ(1080, GetDeviceCaps(nullptr, VERTRES));
    APPBARDATA data{};
    data.cbSize = sizeof data;
    EXPECT_EQ(0u, SHAppBarMessage(ABM_GETSTATE, &data));
    // Without a task bar the position query fails, while the state query simply gives 0.
    EXPECT_EQ(static_cast<UINT_PTR>(FALSE), SHAppBarMessage(ABM_GETTASKBARPOS, &data));
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_TRUE(same(RECT{0, 0, 1920, 1080}, work));
}

TEST_F(DesktopTest, ScriptedScreenSizeReachesEveryCallAndResetRestoresIt) {
    // Read before the layout is scripted. Adding 11 makes the scripted width differ from the real
    // one on any screen, so both the change and the reset are visible.
    const int ownWidth = GetSystemMetrics(SM_CXSCREEN);
    dui::DesktopLayout d;
    d.screenWidth = ownWidth + 11;
    d.screenHeight = 720;
    dui::setDesktop(d);
    EXPECT_EQ(ownWidth + 11, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(720, GetDeviceCaps(nullptr, VERTRES));
    // An unknown metric index gives 0.
    EXPECT_EQ(0, GetSystemMetrics(12345));
    MONITORINFO small{};
    small.cbSize = 4;  // too small for the record
    EXPECT_FALSE(GetMonitorInfoW(MonitorFromWindow(nullptr, MONITOR_DEFAULTTONEAREST), &small));
    EXPECT_EQ(nullptr, MonitorFromWindow(nullptr, MONITOR_DEFAULTTONULL));
    EXPECT_FALSE(SystemParametersInfoW(0x1234, 0, &small, 0));
    // Called explicitly, ahead of TearDown, so that the restored width can be checked.
    dui::resetDesktop();
    EXPECT_EQ(ownWidth, GetSystemMetrics(SM_CXSCREEN));
}

}  // namespace
