#pragma once
// The page fixture on a real X server: one Xvfb for the test program (its own display), the X11
// backend while a test runs, and the wait until a window's paint is on the screen.
#include <gtest/gtest.h>

#include <memory>

#include "platform/dui/tests/PageTest.h"
#include "platform/dui/testing/XvfbDisplay.h"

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

private:
    static std::unique_ptr<XvfbDisplay>& xvfb() {
        static std::unique_ptr<XvfbDisplay> display;
        return display;
    }
};

}  // namespace duitest
