// The mail host's compose window with the add-in's upload window on a real X server, in both
// languages: two files chosen with the mail's button, then pause, resume and delete clicked on the
// upload window's row; a screenshot of the compose window is the artefact
// (mailplug_compose_<language>.png). The upload window is a child window drawn into the compose
// window's picture, so its clicks go to it as window messages, not through the X server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "mailplug/tests/support/MailHostTest.h"
#include "platform/dui/Picture.h"
#include "platform/dui/TextMetric.h"
#include "platform/dui/tests/X11PageTest.h"
#include "platform/messages/Window.h"

namespace {

using plugintest::kChinese;
using plugintest::kEnglish;

class MailplugX11Test : public mailplugtest::MailHostTestOn<duitest::X11PageTest>,
                        public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        MailHostTestOn::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        chooseLanguage(GetParam());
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

    DuiLib::CPaintManagerUI* upload = managerOf(L"transTask_ListView");
    ASSERT_NE(upload, nullptr);
    plughosts::HostFrame* compose = host->window(1);
    ASSERT_NE(compose, nullptr);
    // The upload window is a child window: it is drawn into the compose window's picture.
    ASSERT_TRUE(shown(compose->manager()));
    ASSERT_TRUE(click(L"transTask_item_pause"));
    ASSERT_TRUE(waitFor([&] { return engine->count("pauseTask " + group) == 1; }, 30000));
    EXPECT_NE(status().find(chinese() ? L"已暂停" : L"Paused"), std::wstring::npos);
    ASSERT_TRUE(waitFor([&] { return ctl(L"transTask_item_resume")->IsVisible(); }));
    ASSERT_TRUE(shown(compose->manager()));
    ASSERT_TRUE(click(L"transTask_item_resume"));
    ASSERT_TRUE(waitFor([&] { return engine->count("resumeTask " + group) == 1; }, 30000));
    EXPECT_NE(status().find(chinese() ? L"等待中" : L"Waiting"), std::wstring::npos);

    // The compose window as the user sees it, the upload window inside its region.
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
    // The upload window's heading strip, inside the compose window's picture.
    EXPECT_EQ(screen.at(uploadRect.left - composeRect.left + 300, uploadRect.top - composeRect.top + 8) & 0xFFFFFFu,
              0xF5F6F8u);

    ASSERT_TRUE(click(L"transTask_item_delete"));
    ASSERT_TRUE(waitFor([&] { return engine->count("delTask " + group) == 1 && rows() == 1; }, 30000));
    answerMessageBox(IDOK);  // closing the mail at the end: one upload still waits
}

INSTANTIATE_TEST_SUITE_P(Languages, MailplugX11Test, ::testing::Values(kChinese, kEnglish),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == kChinese ? "Chinese" : "English";
                         });

}  // namespace
