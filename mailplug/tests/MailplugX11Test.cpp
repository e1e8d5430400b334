// The mail host's compose window with the add-in's upload window on a real X server, in both
// languages: two files chosen with the mail's button, then pause, resume and delete clicked on the
// upload window's row; a screenshot of the compose window is the artefact
// (mailplug_compose_<language>.png). The upload window is a child window whose X window nests in
// the compose window's, so the screen shows it there and the clicks reach it through the server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "mailplug/tests/support/MailHostTest.h"
#include "platform/dui/Picture.h"
#include "platform/dui/TextMetric.h"
#include "platform/dui/X11Input.h"
#include "platform/dui/tests/X11PageTest.h"
#include "platform/messages/Window.h"

namespace {

using plugintest::kChinese;
using plugintest::kEnglish;

class MailplugX11Test : public mailplugtest::MailHostTestOn<duitest::X11PageTest>,
                        public ::testing::WithParamInterface<int> {
protected:
    MailplugX11Test() { clientLanguage = GetParam(); }
    void SetUp() override {
        MailHostTestOn::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        dui::setTextMetric(std::make_shared<dui::PangoMetric>());
    }
    bool chinese() const { return GetParam() == kChinese; }
    // Waits until the window is on the screen with a paint made after it got there.
    ::testing::AssertionResult shown(DuiLib::CPaintManagerUI& m) {
        ::testing::AssertionResult on = viewable(m);
        if (!on) return on;
        const int presents = m.GetSurface()->presentCount();
        m.Invalidate();
        return waitFor([&] { return m.GetSurface()->presentCount() > presents; }, 30000);
    }
    std::wstring status() { return ctl(L"transTask_item_status_describe")->GetText().str(); }
    // A click made on the X server at the centre of a control of the upload window, once the
    // window shows a paint with the control visible.
    ::testing::AssertionResult clickOnScreen(DuiLib::CPaintManagerUI& upload, const wchar_t* name) {
        ::testing::AssertionResult on = shown(upload);
        if (!on) return on;
        DuiLib::CControlUI* control = ctl(name);
        if (control == nullptr || !control->IsVisible()) return ::testing::AssertionFailure() << "no visible control";
        RECT window{};
        GetWindowRect(upload.GetPaintWindow(), &window);
        const RECT r = control->GetPos();
        const int x = window.left + (r.left + r.right) / 2, y = window.top + (r.top + r.bottom) / 2;
        if (!dui::x11input::moveTo(x, y) || !dui::x11input::click(x, y))
            return ::testing::AssertionFailure() << "XTest";
        return ::testing::AssertionSuccess();
    }
};

TEST_P(MailplugX11Test, TheComposeWindowShowsTheUploadWindowAndItsRowAnswersClicks) {
    ASSERT_TRUE(start(chinese() ? 2052 : 1033).ok);
    host->setShowWindows(true);
    ASSERT_TRUE(compose().ok);
    ASSERT_TRUE(choose(1, {L"C:\\docs\\a.txt", L"C:\\docs\\b.docx"}));
    const std::string group = engine->uploads().at(0).group;
    ASSERT_TRUE(engine->setTask(group, 2, 614, 1024));
    nextCycle();
    ASSERT_TRUE(waitFor([&] { return status().find(L" 59%") != std::wstring::npos; }));

    DuiLib::CPaintManagerUI* upload = duitest::X11PageTest::managerOf(L"transTask_ListView");
    ASSERT_NE(upload, nullptr);
    plughosts::HostFrame* compose = host->window(1);
    ASSERT_NE(compose, nullptr);
    ASSERT_TRUE(shown(compose->manager()));
    ASSERT_TRUE(dui::x11input::available());
    ASSERT_TRUE(clickOnScreen(*upload, L"transTask_item_pause"));
    ASSERT_TRUE(waitFor([&] { return engine->count("pauseTask " + group) == 1; }, 30000));
    EXPECT_NE(status().find(chinese() ? L"已暂停" : L"Paused"), std::wstring::npos);
    ASSERT_TRUE(waitFor([&] { return ctl(L"transTask_item_resume")->IsVisible(); }));
    ASSERT_TRUE(clickOnScreen(*upload, L"transTask_item_resume"));
    ASSERT_TRUE(waitFor([&] { return engine->count("resumeTask " + group) == 1; }, 30000));
    EXPECT_NE(status().find(chinese() ? L"等待中" : L"Waiting"), std::wstring::npos);

    // The compose window as the user sees it, the upload window inside its region.
    ASSERT_TRUE(shown(*upload));
    ASSERT_TRUE(shown(compose->manager()));
    dui::Picture screen;
    ASSERT_TRUE(compose->manager().GetSurface()->grabScreen(&screen));
    const char* folder = std::getenv("ZIVRA_TEST_ARTEFACTS");
    const std::string path =
        std::string(folder && *folder ? folder : ".") + "/mailplug_compose_" + (chinese() ? "ch" : "en") + ".png";
    EXPECT_TRUE(dui::writePngFile(screen, path)) << path;
    RECT composeRect{}, uploadRect{};
    GetWindowRect(compose->GetHWND(), &composeRect);
    GetWindowRect(upload->GetPaintWindow(), &uploadRect);
    // The upload window's own picture where it lies in the compose window's.
    dui::Picture own;
    ASSERT_TRUE(upload->GetSurface()->grabScreen(&own));
    const int dx = uploadRect.left - composeRect.left, dy = uploadRect.top - composeRect.top;
    ASSERT_GT(own.width, 300);
    for (const POINT p : {POINT{300, 8}, POINT{20, 40}, POINT{own.width - 20, 40}})
        EXPECT_EQ(screen.at(dx + p.x, dy + p.y), own.at(p.x, p.y)) << p.x << "," << p.y;
    EXPECT_EQ(own.at(300, 8) & 0xFFFFFFu, 0xF5F6F8u) << "the heading strip";

    ASSERT_TRUE(clickOnScreen(*upload, L"transTask_item_delete"));
    ASSERT_TRUE(waitFor([&] { return engine->count("delTask " + group) == 1 && rows() == 1; }, 30000));
    answerMessageBox(IDOK);  // closing the mail at the end: one upload still waits
}

INSTANTIATE_TEST_SUITE_P(Languages, MailplugX11Test, ::testing::Values(kChinese, kEnglish),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == kChinese ? "Chinese" : "English";
                         });

}  // namespace
