#pragma once
// The page fixture on a real X server: one Xvfb for the test program (its own display), the X11
// backend while a test runs, and the wait until a window's paint is on the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/dui/tests/PageTest.h"
#include "tools/testkit/XvfbDisplay.h"

namespace duitest {

using dui::test::XvfbDisplay;

class X11PageTest : public PageTest {
protected:
    static void SetUpTestSuite() {
        if (XvfbDisplay::installed()) xvfb() = std::make_unique<XvfbDisplay>();
    }
    static void TearDownTestSuite() { xvfb().reset(); }
    void SetUp() override {
        PageTest::SetUp();
        if (!XvfbDisplay::installed()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(xvfb() && xvfb()->running()) << "Xvfb did not start";
        dui::setBackendKind(dui::BackendKind::X11);
    }
    void TearDown() override {
        closePage();
        dui::setBackendKind(dui::BackendKind::Headless);
        UiTest::TearDown();
    }
    // Waits until the window's X window shows a paint.
    ::testing::AssertionResult viewable(DuiLib::CPaintManagerUI& manager) {
        dui::WindowSurface* surface = manager.GetSurface();
        if (surface == nullptr) return ::testing::AssertionFailure() << "no surface";
        return waitFor([&] { return surface->isViewable() && surface->presentCount() > 0; }, 30000);
    }

    // Waits as the program's message loop runs: key presses are translated into characters.
    ::testing::AssertionResult loopUntil(const std::function<bool()>& done, int realMs = 30000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
        while (!done()) {
            MSG m;
            while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
                if (!DuiLib::CPaintManagerUI::TranslateMessage(&m)) {
                    ::TranslateMessage(&m);
                    DispatchMessageW(&m);
                }
            }
            DuiLib::CPaintManagerUI::PaintPendingWindows();
            if (std::chrono::steady_clock::now() >= end)
                return ::testing::AssertionFailure() << "not within " << realMs << " ms";
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return ::testing::AssertionSuccess();
    }

private:
    static std::unique_ptr<XvfbDisplay>& xvfb() {
        static std::unique_ptr<XvfbDisplay> display;
        return display;
    }
};

}  // namespace duitest
