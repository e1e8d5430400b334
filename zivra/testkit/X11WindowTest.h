#pragma once
// zivratest::X11WindowTest<Fixture>: a fixture of the program's windows (ProgramWindowTest or one
// derived from it, such as SignedInWindowTest) on a real X server, in both languages: one Xvfb
// for the test program, kept to its end (its windows keep their connections open), the X11
// backend and the Pango text metric while a case runs, XTest input required, and the process's own
// desktop back after each case. Cases are skipped without Xvfb. Instantiate with
// ::testing::Values(kChinese, kEnglish) and languageName.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/dui/Desktop.h"
#include "platform/dui/Dui.h"
#include "platform/dui/Picture.h"
#include "platform/dui/Surface.h"
#include "platform/dui/TextMetric.h"
#include "platform/dui/X11Input.h"
#include "tools/testkit/XvfbDisplay.h"
#include "platform/messages/Window.h"
#include "zivra/testkit/ProgramWindowTest.h"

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
        dui::resetDesktop();
        dui::setBackendKind(dui::BackendKind::Headless);
        Fixture::TearDown();
    }

    // Whether the manager's window is mapped and has been drawn at least once.
    ::testing::AssertionResult viewable(DuiLib::CPaintManagerUI* manager) {
        dui::WindowSurface* surface = manager->GetSurface();
        if (surface == nullptr) return ::testing::AssertionFailure() << "no surface";
        return this->waitFor([&] { return surface->isViewable() && surface->presentCount() > 0; }, 30000);
    }
    // A click through XTest at the centre of the named control, on the screen.
    void xclick(const wchar_t* name) {
        DuiLib::CControlUI* control = this->ctl(name);
        ASSERT_NE(nullptr, control);
        const RECT pos = control->GetPos();
        POINT p{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2};
        ClientToScreen(control->GetManager()->GetPaintWindow(), &p);
        ASSERT_TRUE(dui::x11input::click(p.x, p.y));
    }
    // Saves the screen, freshly drawn, as <prefix>_<language>_<name>.png among the artefacts; the
    // file's path. A window shown a moment ago (a menu or dialog in its modal script) is on the
    // screen only once the server's map event for it has come, after ShowWindow returned: the
    // grab waits for that.
    std::string screenshot(const std::string& prefix, DuiLib::CPaintManagerUI* manager,
                           const std::string& name) {
        const std::string path =
            artefactPath(prefix + "_" + (this->isChinese() ? "chinese" : "english") + "_" + name + ".png");
        const ::testing::AssertionResult shown = viewable(manager);
        if (!shown) {
            ADD_FAILURE() << "the window is not on the screen for " << path << ": " << shown.message();
            return path;
        }
        manager->Invalidate();
        this->pump();
        dui::Picture screen;
        if (!manager->GetSurface()->grabScreen(&screen)) {
            ADD_FAILURE() << "the screen could not be grabbed for " << path;
            return path;
        }
        EXPECT_TRUE(dui::writePngFile(screen, path)) << path;
        return path;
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
