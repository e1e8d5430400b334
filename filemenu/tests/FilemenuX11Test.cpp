// The menu extension in the file-manager host on a real X server, clicked by XTest as a user
// would: a folder's row right-clicked, the plug-in's two items on the menu with their bitmaps, the
// backup item clicked (1001 reaches the client's main window). A screenshot of the menu in each
// language is written as a test artefact (filemenu_menu_<en|zh>.png in ZIVRA_TEST_ARTEFACTS, else
// the working folder) and its pixels are read back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "filemenu/tests/support/FilemenuTestSupport.h"
#include "platform/dui/Picture.h"
#include "platform/dui/X11Input.h"
#include "platform/dui/testing/XvfbDisplay.h"
#include "tools/testkit/TempDir.h"

namespace filemenutest {
namespace {

std::string artefactPath(const std::string& name) {
    const char* folder = std::getenv("ZIVRA_TEST_ARTEFACTS");
    return std::string(folder && *folder ? folder : ".") + "/" + name;
}

int number(const plughosts::AnswerLine& a, const char* key) { return std::atoi(a[key].c_str()); }

class FilemenuX11Test : public FilemenuTest, public ::testing::WithParamInterface<int> {
protected:
    static void SetUpTestSuite() {
        if (dui::test::XvfbDisplay::installed()) xvfb = std::make_unique<dui::test::XvfbDisplay>();
    }
    static void TearDownTestSuite() { xvfb.reset(); }
    void SetUp() override {
        if (!dui::test::XvfbDisplay::installed()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(xvfb && xvfb->running()) << "Xvfb did not start";
        FilemenuTest::SetUp();
        display_ = std::make_unique<testkit::ScopedEnv>("DISPLAY", xvfb->name());
        backend_ = std::make_unique<testkit::ScopedEnv>("ZIVRA_DUI", "x11");
        ASSERT_TRUE(dui::x11input::available());
    }
    void TearDown() override {
        backend_.reset();
        display_.reset();
        FilemenuTest::TearDown();
    }
    static bool shown(const plughosts::AnswerLine& a) { return a.ok && a["viewable"] == "1"; }
    static bool clickAt(const plughosts::AnswerLine& place, int button) {
        const int x = number(place, "x") + number(place, "width") / 2;
        const int y = number(place, "y") + number(place, "height") / 2;
        return dui::x11input::moveTo(x, y) && dui::x11input::click(x, y, button);
    }

    static std::unique_ptr<dui::test::XvfbDisplay> xvfb;
    std::unique_ptr<testkit::ScopedEnv> display_;
    std::unique_ptr<testkit::ScopedEnv> backend_;
};

std::unique_ptr<dui::test::XvfbDisplay> FilemenuX11Test::xvfb;

TEST_P(FilemenuX11Test, RightClickAFolderAndChooseBackUp) {
    const int language = GetParam();
    const bool chinese = language == 2052;
    std::filesystem::create_directories(sub("ddrive/Work/Reports"));
    std::filesystem::create_directories(sub("local/Zivra/UserData/1001/1001"));
    ASSERT_TRUE(testkit::writeFile(sub("local/Zivra/UserData/1001/1001/Config.ini"),
                                   "[SETTINGS]\r\nLanguage=" + std::to_string(language) + "\r\n"));
    ASSERT_TRUE(startHost());
    ASSERT_TRUE(online());
    relayhubtest::NotificationWindow window;
    ASSERT_TRUE(relayhubtest::callPlugin([&](auto& c) { c.addNotify(window.handle()); }));
    std::unique_ptr<HostSession> files = startFileManager();
    ASSERT_TRUE(files);
    ASSERT_TRUE(files->send("window").ok) << files->lastLine();
    ASSERT_EQ(files->send("browse D:\\Work")["file0"], "Reports") << files->lastLine();
    ASSERT_TRUE(shown(askUntil(*files, "where", shown))) << files->lastLine();

    const plughosts::AnswerLine row = askUntil(*files, "where file0", shown);
    ASSERT_TRUE(shown(row)) << files->lastLine();
    ASSERT_TRUE(clickAt(row, 3)) << "right-click on the folder";
    // The host's menu: Open, the plug-in's two items, Properties.
    const plughosts::AnswerLine backup = askUntil(*files, "where menu item2", shown);
    ASSERT_TRUE(shown(backup)) << files->lastLine();

    const std::string path = artefactPath(std::string("filemenu_menu_") + (chinese ? "zh" : "en") + ".png");
    const plughosts::AnswerLine origin = files->send("where");
    const plughosts::AnswerLine bitmap = files->send("where menu bitmap1");
    ASSERT_TRUE(files->send("snapshot " + path).ok) << files->lastLine();
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::shared_ptr<const dui::Picture> screen = dui::decodePng(png.data(), png.size());
    ASSERT_TRUE(screen && screen->width > 0) << path;
    // The upload bitmap's corner was white: the menu's grey shows through it.
    const int x = number(bitmap, "x") - number(origin, "x") + 1;
    const int y = number(bitmap, "y") - number(origin, "y") + 1;
    ASSERT_TRUE(x >= 0 && y >= 0 && x < screen->width && y < screen->height);
    EXPECT_EQ(screen->at(x, y) & 0xFFFFFFu, 0xF0F0F0u) << "white keyed out to the button face";

    ASSERT_TRUE(clickAt(backup, 1)) << "the backup item";
    EXPECT_TRUE(waitFor([&] { return window.has("1001||||||||"); })) << "the folder went to the backup";
    EXPECT_TRUE(files->send("release").ok);
}

INSTANTIATE_TEST_SUITE_P(Languages, FilemenuX11Test, ::testing::Values(1033, 2052),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 2052 ? std::string("Chinese") : std::string("English");
                         });

}  // namespace
}  // namespace filemenutest
