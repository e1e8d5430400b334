// The office add-in on a real X server (skipped without Xvfb), in English and Chinese: Word's
// window with the add-in's button, clicked by XTest; the upload-path dialog, its upload button
// clicked by XTest; the progress window while the stand-in engine reports the transfer, then done.
// Screenshots docplug_word_<lang>.png, docplug_dialog_<lang>.png, docplug_progress_<lang>.png.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "common/foundation/Utility.h"
#include "docplug/DocplugProgressFrame.h"
#include "docplug/tests/support/DocplugTestSupport.h"
#include "platform/com/Com.h"
#include "platform/dui/GdiPlus.h"
#include "platform/dui/Picture.h"
#include "platform/dui/TextMetric.h"
#include "platform/dui/X11Input.h"
#include "platform/dui/tests/X11PageTest.h"
#include "tools/plughosts/OfficeHost.h"
#include "tools/plughosts/Registration.h"

namespace docplugtest {
namespace {

using DuiLib::CPaintManagerUI;

// The test parameter is the language, so each test runs once per language. Unlike the headless
// tests, nothing here holds or advances the clock, which is why the waits have long limits.
class DocplugX11Test : public OfficeHostTestOn<duitest::X11PageTest>, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        OfficeHostTestOn::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The language goes into the settings before the test creates the host, so the windows it
        // opens later can start with it.
        writeSettings("", GetParam());
        dui::setTextMetric(std::make_shared<dui::PangoMetric>());
    }
    std::string language() const { return GetParam() == plugintest::kChinese ? "zh" : "en"; }
    void saveScreen(HWND window, const std::string& name) {
        dui::Picture screen;
        CPaintManagerUI* m = managerOf(window);
        // A fatal check in a helper returns only from the helper; the calling test goes on without
        // its picture.
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(m->GetSurface()->grabScreen(&screen));
        const char* folder = std::getenv("ZIVRA_TEST_ARTEFACTS");
        // An unset or empty variable both mean the current directory, giving for example
        // ./docplug_word_en.png.
        const std::string path = std::string(folder && *folder ? folder : ".") + "/" + name;
        EXPECT_TRUE(dui::writePngFile(screen, path)) << path;
    }

};

TEST_P(DocplugX11Test, TheButtonTheDialogAndTheProgressWindowByXTest) {
    ASSERT_TRUE(dui::x11input::available());
    word = std::make_unique<plughosts::OfficeHost>(plughosts::OfficeRole::Word,
                                                   GetParam() == plugintest::kChinese ? 2052 : 1033);
    word->open(L"C:\\docs\\report.docx");
    ASSERT_EQ(plughosts::parseAnswer(word->start().line())["enabled0"], "1");
    ASSERT_TRUE(word->showWindow());
    const HWND host = word->window()->GetHWND();
    ASSERT_TRUE(shown(host));
    saveScreen(host, "docplug_word_" + language() + ".png");

    bool dialogSeen = false;
    bool progressSeen = false;
    // Both scripts are registered before the click on the host's button, since that one click
    // leads to the dialog and, through its upload button, to the progress window.
    onModal(L"DocplugUploadPath", [&](DuiLib::CWindowWnd& dialog) {
        ASSERT_TRUE(shown(dialog.GetHWND()));
        dialogSeen = true;
        saveScreen(dialog.GetHWND(), "docplug_dialog_" + language() + ".png");
        EXPECT_TRUE(xclick(dialog.GetHWND(), L"OfficeShowUploadPath_button_upload"));
        const HWND handle = dialog.GetHWND();
        EXPECT_TRUE(loopUntil([&] { return !IsWindow(handle); }));
    });
    onModal(L"VessaDocplugProgress", [&](DuiLib::CWindowWnd& window) {
        const HWND handle = window.GetHWND();
        auto* frame = dynamic_cast<DocplugProgressFrame*>(&window);
        ASSERT_NE(frame, nullptr);
        // The group id is not chosen by this test, so it is read from the window; the engine's
        // task has to be set under exactly that id.
        const std::string group = wstringToUtf8(frame->groupId());
        EXPECT_TRUE(engine->setTask(group, 2, 45, 100));
        // 45 of 100 bytes shows as 45. The row is looked up again on each try, and the screenshot
        // waits for it so that the picture has a part-filled bar.
        ASSERT_TRUE(loopUntil([&] {
            auto* row = dynamic_cast<CShadeListContainerElement*>(managerOf(handle)->FindControl(L"Progress_item_listItem"));
            return row != nullptr && row->getProgress() == 45;
        }, 30000));
        ASSERT_TRUE(shown(handle));
        progressSeen = true;
        saveScreen(handle, "docplug_progress_" + language() + ".png");
        EXPECT_TRUE(engine->setTask(group, 4, 100, 100));
        // From here on only the handle is used, because the finished transfer makes the window
        // close itself and the frame may be gone.
        EXPECT_TRUE(loopUntil([&] { return !IsWindow(handle); }, 30000));
    });
    ASSERT_TRUE(xclick(host, L"rb_ButtonSaveToCloud"));
    // A fatal check inside a script ends only that script, so the flags carry its success out
    // here. The deletion is waited for too, as it is the last trace of a finished transfer.
    EXPECT_TRUE(loopUntil([&] { return progressSeen && engine->count("delTask") == 1; }, 60000));
    EXPECT_TRUE(dialogSeen);
    EXPECT_EQ(engine->count("uploadOffice"), 1);
}

INSTANTIATE_TEST_SUITE_P(Languages, DocplugX11Test, ::testing::Values(plugintest::kChinese, plugintest::kEnglish),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // These names become part of the test names, where googletest accepts
                             // only letters, digits and underscores and needs each to be unique.
                             return info.param == plugintest::kChinese ? std::string("Chinese") : std::string("English");
                         });

}  // namespace
}  // namespace docplugtest
