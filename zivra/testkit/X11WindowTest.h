#pragma once
// zivratest::X11WindowTest<Fixture>: a fixture of the program's windows (ProgramWindowTest or one
// derived from it, such as SignedInWindowTest) on a real X server, in both languages: one Xvfb
// for the test program, kept to its end (its windows keep their connections open), the X11
// backend and the Pango text metric while a case runs, XTest input required. Cases are skipped
// without Xvfb. Instantiate with ::testing::Values(kChinese, kEnglish) and languageName.
#include <gtest/gtest.h>

#include <memory>

#include "platform/dui/Desktop.h"
#include "platform/dui/Dui.h"
#include "platform/dui/X11Input.h"
#include "platform/dui/testing/XvfbDisplay.h"
#include "platform/messages/Window.h"

namespace zivratest {

template <class Fixture>
class X11WindowTest : public Fixture, public ::testing::WithParamInterface<int> {
protected:
    static void SetUpTestSuite() {
        if (dui::test::XvfbDisplay::installed() && display() == nullptr) display() = new dui::test::XvfbDisplay();
    }
    int uiLanguage() const override { return this->GetParam(); }
    void SetUp() override {
        Fixture::SetUp();
        if (this->HasFatalFailure()) return;
        if (!dui::test::XvfbDisplay::installed()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(display() && display()->running()) << "Xvfb did not start";
        ASSERT_TRUE(dui::x11input::available());
        dui::setBackendKind(dui::BackendKind::X11);
        dui::setTextMetric(std::make_shared<dui::PangoMetric>());
    }
    void TearDown() override {
        dui::setBackendKind(dui::BackendKind::Headless);
        Fixture::TearDown();
    }

private:
    static dui::test::XvfbDisplay*& display() {
        static dui::test::XvfbDisplay* server = nullptr;
        return server;
    }
};

// Whether the window lies wholly on the screen (as the desktop's metrics give it).
inline ::testing::AssertionResult whollyOnScreen(HWND window) {
    RECT place{};
    if (!GetWindowRect(window, &place)) return ::testing::AssertionFailure() << "no window";
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    if (place.left >= 0 && place.top >= 0 && place.right <= width && place.bottom <= height)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at " << place.left << "," << place.top << " to " << place.right << ","
                                         << place.bottom << " on a screen of " << width << " x " << height;
}

}  // namespace zivratest
