// Real X windows under Xvfb: input made on the server through XTest reaches the controls as
// messages, and what the screen shows equals the picture of the image backend.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/dui/Raster.h"
#include "platform/dui/Surface.h"
#include "platform/dui/X11Input.h"
#include "tools/testkit/XvfbDisplay.h"
#include "platform/dui/tests/DrawingSupport.h"
#include "platform/dui/tests/DuiTestSupport.h"

namespace {

using namespace DuiLib;

class X11SurfaceTest : public ::testing::Test {
protected:
    // One server for the program: the process keeps its connection to the first display.
    // The backend's connections stay open to the end of the process, so the server is never
    // stopped while it runs: it ends with the process.
    static void SetUpTestSuite() {
        if (dui::test::XvfbDisplay::installed() && !xvfb) xvfb = new dui::test::XvfbDisplay();
    }
    void SetUp() override {
        if (!dui::test::XvfbDisplay::installed()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(xvfb && xvfb->running()) << "Xvfb did not start";
        testkit::useTemporaryRuntimeFolder();
        dui::setTextMetric(std::make_shared<dui::FixedMetric>());
        dui::setBackendKind(dui::BackendKind::X11);
        dui::setTraceSink([this](const std::wstring& line) { traced.push_back(line); });
    }
    void TearDown() override {
        dui::setTraceSink(nullptr);
        dui::setBackendKind(dui::BackendKind::Headless);
    }
    // Shows the frame at (x, y) and waits until the screen shows its first paint.
    dui::WindowSurface* show(duitest::TestFrame& frame, int x, int y) {
        EXPECT_TRUE(frame.Create(nullptr, L"x11", WS_POPUP, 0, x, y, 0, 0));
        frame.ShowWindow(true);
        dui::WindowSurface* surface = frame.manager().GetSurface();
        EXPECT_NE(surface, nullptr);
        if (!surface) return nullptr;
        EXPECT_TRUE(testkit::pumpUntil(
            [&] {
                CPaintManagerUI::PaintPendingWindows();
                return surface->isViewable() && surface->presentCount() > 0;
            },
            30000))
            << "the window never became viewable";
        // The paint that the map's exposure asks for.
        frame.manager().Invalidate();
        duitest::pump();
        return surface;
    }
    std::string tracedText() const {
        std::string all = "trace:";
        for (const std::wstring& line : traced) all += "\n  " + zplat::wideToUtf8(line);
        return all;
    }
    static dui::test::XvfbDisplay* xvfb;
    std::vector<std::wstring> traced;
};

dui::test::XvfbDisplay* X11SurfaceTest::xvfb = nullptr;

const wchar_t* kSkin =
    L"<Window size=\"240,160\"><Font id=\"12\" name=\"fixed\" size=\"12\" default=\"true\"/>"
    L"<VerticalLayout bkcolor=\"#FFFFFFFF\" inset=\"10,10,10,10\" childpadding=\"10\">"
    L"<Label name=\"title\" text=\"Backup 备份\" textcolor=\"#FF333333\" height=\"30\"/>"
    L"<Button name=\"go\" text=\"Start\" bkcolor=\"#FF1E6FD9\" textcolor=\"#FFFFFFFF\" height=\"40\"/>"
    L"<Control bkcolor=\"#FFDDDDDD\" height=\"1\"/>"
    L"</VerticalLayout></Window>";

TEST_F(X11SurfaceTest, XTestClickReachesTheButtonAsClick) {
    ASSERT_TRUE(dui::x11input::available());
    duitest::TestFrame frame(kSkin);
    dui::WindowSurface* surface = show(frame, 100, 80);
    ASSERT_NE(surface, nullptr);
    CControlUI* go = frame.find(L"go");
    ASSERT_NE(go, nullptr);
    const RECT r = go->GetPos();
    // A click beside the button reaches no button.
    ASSERT_TRUE(dui::x11input::click(100 + 5, 80 + 5));
    ASSERT_TRUE(dui::x11input::click(100 + (r.left + r.right) / 2, 80 + (r.top + r.bottom) / 2));
    EXPECT_TRUE(testkit::pumpUntil([&] { return !frame.clicks.empty(); }, 30000));
    EXPECT_EQ(frame.clicks, std::vector<std::wstring>{L"go"}) << tracedText();
    frame.Close();
    duitest::pump();
}

TEST_F(X11SurfaceTest, ScreenEqualsThePictureOfTheImageBackend) {
    duitest::TestFrame frame(kSkin);
    dui::WindowSurface* surface = show(frame, 30, 40);
    ASSERT_NE(surface, nullptr);
    dui::Picture screen;
    ASSERT_TRUE(surface->grabScreen(&screen));
    // The image backend's picture of the same window: its display list drawn into an image.
    const dui::Picture image = dui::renderCanvas(frame.manager().GetCanvas());
    ASSERT_EQ(screen.width, image.width);
    ASSERT_EQ(screen.height, image.height);
    ASSERT_EQ(screen.width, 240);
    size_t differing = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if ((screen.at(x, y) & 0xFFFFFF) != (image.at(x, y) & 0xFFFFFF)) ++differing;
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(screen.at(0, 0), 0xFFFFFFFFu);
    const RECT r = frame.find(L"go")->GetPos();
    EXPECT_EQ(screen.at(r.left + 2, r.top + 2), 0xFF1E6FD9u);
    frame.Close();
    duitest::pump();
}

// The screen in the window's place: a window above it shows there, and the part of a window
// beyond the screen's edge is black.
TEST_F(X11SurfaceTest, TheScreenShowsTheWindowsAbove) {
    duitest::TestFrame below(kSkin);
    dui::WindowSurface* surface = show(below, 30, 40);
    ASSERT_NE(surface, nullptr);
    duitest::TestFrame above(L"<Window size=\"50,30\"><Control bkcolor=\"#FF20A040\"/></Window>");
    ASSERT_NE(show(above, 30 + 100, 40 + 105), nullptr);
    dui::Picture screen;
    ASSERT_TRUE(surface->grabScreen(&screen));
    ASSERT_EQ(screen.width, 240);
    EXPECT_EQ(screen.at(100 + 10, 105 + 10), 0xFF20A040u) << "the window above";
    EXPECT_EQ(screen.at(60, 105 + 10), 0xFFFFFFFFu) << "beside it, the window's own";
    EXPECT_EQ(screen.at(0, 0), 0xFFFFFFFFu);
    above.Close();
    below.Close();
    duitest::pump();

    int screenWidth = 0;
    {
        RECT desktop{};
        GetClientRect(GetDesktopWindow(), &desktop);
        screenWidth = desktop.right;
    }
    ASSERT_GT(screenWidth, 100);
    duitest::TestFrame edge(kSkin);
    dui::WindowSurface* partly = show(edge, screenWidth - 100, 10);
    ASSERT_NE(partly, nullptr);
    dui::Picture cut;
    ASSERT_TRUE(partly->grabScreen(&cut));
    EXPECT_EQ(cut.width, 240);
    EXPECT_EQ(cut.at(5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(cut.at(150, 5), 0xFF000000u) << "beyond the screen";
    edge.Close();
    duitest::pump();
}

// A window of the library made as a child, inside a plain window inside another window of the
// library (as a plug-in's window in a host's region): the screen shows it in its place over the
// outer window, and a click there reaches its button, not the window below.
TEST_F(X11SurfaceTest, AChildWindowShowsInsideItsAncestorAndTakesTheClicksOverIt) {
    ASSERT_TRUE(dui::x11input::available());
    duitest::TestFrame outer(kSkin);
    dui::WindowSurface* surface = show(outer, 60, 50);
    ASSERT_NE(surface, nullptr);
    WNDCLASSEXW plain{};
    plain.cbSize = sizeof(plain);
    plain.lpfnWndProc = DefWindowProcW;
    plain.lpszClassName = L"X11SurfaceTest.Plain";
    RegisterClassExW(&plain);
    HWND between = CreateWindowExW(0, L"X11SurfaceTest.Plain", L"", WS_CHILD | WS_VISIBLE, 20, 30, 200, 100,
                                   outer.GetHWND(), nullptr, nullptr, nullptr);
    ASSERT_NE(between, nullptr);
    duitest::TestFrame inner(
        L"<Window size=\"120,60\"><HorizontalLayout bkcolor=\"#FF20A040\" inset=\"10,10,10,10\">"
        L"<Button name=\"inside\" text=\"In\" bkcolor=\"#FFD02020\" width=\"50\"/></HorizontalLayout></Window>");
    ASSERT_TRUE(inner.Create(between, L"inner", WS_CHILD | WS_VISIBLE, 0, 15, 5, 120, 60));
    dui::WindowSurface* innerSurface = inner.manager().GetSurface();
    ASSERT_NE(innerSurface, nullptr);
    ASSERT_TRUE(testkit::pumpUntil(
        [&] {
            CPaintManagerUI::PaintPendingWindows();
            return innerSurface->isViewable() && innerSurface->presentCount() > 0;
        },
        30000));
    inner.manager().Invalidate();
    duitest::pump();

    // At 20 + 15, 30 + 5 in the outer window; beside it the outer window's own white.
    dui::Picture screen;
    ASSERT_TRUE(surface->grabScreen(&screen));
    EXPECT_EQ(screen.at(35 + 2, 35 + 2), 0xFF20A040u) << "the child's corner";
    EXPECT_EQ(screen.at(35 + 10 + 5, 35 + 10 + 5), 0xFFD02020u) << "its button";
    EXPECT_EQ(screen.at(35 + 120 + 5, 35 + 2), 0xFFFFFFFFu) << "beside it";

    // Moved within its parent, it moves on the screen too; the outer window paints its old place
    // again when the server exposes it.
    SetWindowPos(inner.GetHWND(), nullptr, 60, 5, 120, 60, SWP_NOZORDER | SWP_NOACTIVATE);
    inner.manager().Invalidate();
    duitest::pump();
    EXPECT_TRUE(testkit::pumpUntil(
        [&] {
            return surface->grabScreen(&screen) && screen.at(80 + 2, 35 + 2) == 0xFF20A040u &&
                   screen.at(35 + 2, 35 + 57) == 0xFFFFFFFFu;
        },
        30000))
        << "moved: " << std::hex << screen.at(80 + 2, 35 + 2) << ", its old place: " << screen.at(35 + 2, 35 + 57);

    // The outer window's button lies under the child's place; the click goes to the child's.
    ASSERT_TRUE(dui::x11input::click(60 + 80 + 10 + 25, 50 + 35 + 30));
    EXPECT_TRUE(testkit::pumpUntil([&] { return !inner.clicks.empty(); }, 30000));
    EXPECT_EQ(inner.clicks, std::vector<std::wstring>{L"inside"}) << tracedText();
    EXPECT_TRUE(outer.clicks.empty());
    inner.Close();
    DestroyWindow(between);
    outer.Close();
    duitest::pump();
}

TEST_F(X11SurfaceTest, KeysAndHidingGoThroughTheServer) {
    std::vector<UINT> keys;
    std::vector<UINT> systemKeys;  // with Alt held (context bit 29)
    duitest::TestFrame frame(kSkin);
    frame.onMessage = [&](duitest::TestFrame&, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_KEYDOWN) keys.push_back(static_cast<UINT>(wParam));
        if (message != WM_SYSKEYDOWN) return false;
        if ((lParam & (LPARAM(1) << 29)) != 0) systemKeys.push_back(static_cast<UINT>(wParam));
        return true;  // the window stays for the rest of the test
    };
    dui::WindowSurface* surface = show(frame, 0, 0);
    ASSERT_NE(surface, nullptr);
    // Without a window manager the keyboard follows the pointer.
    ASSERT_TRUE(dui::x11input::moveTo(50, 50));
    ASSERT_TRUE(dui::x11input::key(XK_a, true));
    ASSERT_TRUE(dui::x11input::key(XK_a, false));
    ASSERT_TRUE(dui::x11input::key(XK_Return, true));
    ASSERT_TRUE(dui::x11input::key(XK_Return, false));
    EXPECT_TRUE(testkit::pumpUntil([&] { return keys.size() >= 2; }, 30000));
    EXPECT_EQ(keys, (std::vector<UINT>{'A', VK_RETURN}));
    ASSERT_TRUE(dui::x11input::key(XK_Alt_L, true));
    ASSERT_TRUE(dui::x11input::key(XK_F4, true));
    ASSERT_TRUE(dui::x11input::key(XK_F4, false));
    ASSERT_TRUE(dui::x11input::key(XK_Alt_L, false));
    EXPECT_TRUE(testkit::pumpUntil([&] { return !systemKeys.empty(); }, 30000));
    EXPECT_EQ(systemKeys, (std::vector<UINT>{VK_F4})) << "Alt+F4 is a system key";
    EXPECT_EQ(keys, (std::vector<UINT>{'A', VK_RETURN, VK_MENU}));
    frame.ShowWindow(false);
    EXPECT_TRUE(testkit::pumpUntil([&] { return !surface->isViewable(); }, 30000));
    dui::Picture screen;
    EXPECT_FALSE(surface->grabScreen(&screen)) << "a hidden window shows nothing";
    frame.Close();
    duitest::pump();
}

// A press holds the pointer for its window, as the system's capture does: moved over another
// window with the button down, the pressed window still gets the moves and no leave; the release
// comes to it and only then is the pointer's leaving told.
TEST_F(X11SurfaceTest, APressHoldsThePointerForItsWindow) {
    ASSERT_TRUE(dui::x11input::available());
    std::vector<UINT> seen;
    POINT lastMove{-1, -1};
    duitest::TestFrame below(kSkin);
    below.onMessage = [&](duitest::TestFrame&, UINT message, WPARAM, LPARAM lParam) {
        if (message == WM_MOUSELEAVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP) seen.push_back(message);
        if (message == WM_MOUSEMOVE)
            lastMove = POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        return false;
    };
    ASSERT_NE(show(below, 30, 40), nullptr);
    duitest::TestFrame above(L"<Window size=\"50,30\"><Control bkcolor=\"#FF20A040\"/></Window>");
    ASSERT_NE(show(above, 30 + 100, 40 + 60), nullptr);
    ASSERT_TRUE(dui::x11input::moveTo(30 + 20, 40 + 20));
    ASSERT_TRUE(dui::x11input::button(1, true));
    ASSERT_TRUE(testkit::pumpUntil([&] { return !seen.empty(); }, 30000));
    // Over the window above, then beside both windows.
    for (POINT to : {POINT{100 + 10, 60 + 10}, POINT{300, 60 + 10}}) {
        ASSERT_TRUE(dui::x11input::moveTo(30 + to.x, 40 + to.y));
        EXPECT_TRUE(testkit::pumpUntil([&] { return lastMove.x == to.x && lastMove.y == to.y; }, 30000))
            << "the pressed window follows the pointer to " << to.x << "," << to.y;
    }
    ASSERT_TRUE(dui::x11input::moveTo(30 + 100 + 10, 40 + 60 + 10));
    ASSERT_TRUE(testkit::pumpUntil([&] { return lastMove.x == 110; }, 30000));
    EXPECT_EQ(seen, std::vector<UINT>{WM_LBUTTONDOWN}) << "no leave while the button is down";
    ASSERT_TRUE(dui::x11input::button(1, false));
    EXPECT_TRUE(testkit::pumpUntil([&] { return seen.size() >= 3; }, 30000));
    EXPECT_EQ(seen, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSELEAVE}));
    above.Close();
    below.Close();
    duitest::pump();
}

}  // namespace
