// The menu extension in the file-manager host on a real X server, clicked by XTest as a user
// would: a folder's row right-clicked, the plug-in's two items on the menu with their bitmaps, the
// backup item clicked (1001 reaches the client's main window); a file's upload item clicked and
// the chooser it opens driven to an upload. Screenshots of the menu and of the chooser in each
// language are written as test artefacts (filemenu_menu_<en|zh>.png, filemenu_chooser_<en|zh>.png
// in ZIVRA_TEST_ARTEFACTS, else the working folder); the menu's pixels are read back.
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
#include "tools/testkit/XvfbDisplay.h"
#include "tools/testkit/CloudTree.h"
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

// The upload item clicked: the chooser comes up on the screen, modeless on the file manager's
// thread. There the team-space root is opened with a double click, the space where alice edits
// chosen with a click and OK pressed, all by XTest: the file arrives there whole and 2071 is
// posted. A screenshot of the chooser itself with the spaces listed is the test's artefact
// (filemenu_chooser_<en|zh>.png).
TEST_P(FilemenuX11Test, RightClickAFileAndChooseUpload) {
    const int language = GetParam();
    const bool chinese = language == 2052;
    const std::string content = relayhubtest::patternContent(7, 200000);
    std::filesystem::create_directories(sub("data"));
    ASSERT_TRUE(testkit::writeFile(sub("data/report.txt"), content));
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
    ASSERT_EQ(files->send("browse C:\\data")["file0"], "report.txt") << files->lastLine();
    const plughosts::AnswerLine row = askUntil(*files, "where file0", shown);
    ASSERT_TRUE(shown(row)) << files->lastLine();
    ASSERT_TRUE(clickAt(row, 3)) << "right-click on the file";
    const plughosts::AnswerLine upload = askUntil(*files, "where menu item1", shown);
    ASSERT_TRUE(shown(upload)) << files->lastLine();
    ASSERT_TRUE(clickAt(upload, 1)) << "the upload item";

    const std::string chooser = "where window RIGHT_UPLOADFRAME_CLSNAME";
    const plughosts::AnswerLine place = askUntil(*files, chooser, shown);
    ASSERT_TRUE(shown(place)) << "the chooser is not on the screen: " << files->lastLine();
    EXPECT_GE(number(place, "x"), 0);
    EXPECT_GE(number(place, "y"), 0);
    // The rows' names in tree order, as the chooser shows them.
    auto rowNames = [&] {
        std::vector<std::string> names;
        for (int i = 0;; ++i) {
            const plughosts::AnswerLine name = files->send(chooser + " CommonFileDialogTreeViewItem_name " + std::to_string(i));
            if (!name.ok) return names;
            names.push_back(name["text"]);
        }
    };
    auto rowAt = [&](const std::string& text) {
        const std::vector<std::string> names = rowNames();
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == text) return static_cast<int>(i);
        return -1;
    };
    const std::string teamRoot = chinese ? u8"团队空间" : "Team Spaces";
    const std::string myFiles = chinese ? u8"我的文件" : "My Files";
    // The team-space root first, then the user's files (which open themselves, behind the busy box).
    ASSERT_TRUE(askUntil(*files, "pump", [&](const plughosts::AnswerLine&) {
                    const std::vector<std::string> names = rowNames();
                    return names.size() >= 2 && names[0] == teamRoot && names[1] == myFiles;
                }).ok);
    const std::vector<std::string> roots = rowNames();
    ASSERT_GE(roots.size(), 2u);
    ASSERT_EQ(roots[0], teamRoot);
    ASSERT_EQ(roots[1], myFiles);

    // A double click opens the team-space root: its spaces come right below it.
    const plughosts::AnswerLine teamRow = files->send(chooser + " CommonFileDialogTreeViewItem_name 0");
    ASSERT_TRUE(teamRow.ok) << files->lastLine();
    const int tx = number(teamRow, "x") + number(teamRow, "width") / 2;
    const int ty = number(teamRow, "y") + number(teamRow, "height") / 2;
    ASSERT_TRUE(dui::x11input::moveTo(tx, ty) && dui::x11input::click(tx, ty, 1) && dui::x11input::click(tx, ty, 1));
    askUntil(*files, "pump", [&](const plughosts::AnswerLine&) { return rowAt("Editors Team") > 0; });
    const int editors = rowAt("Editors Team");
    ASSERT_GT(editors, 0) << "the double click opened no team space";
    EXPECT_GT(rowAt("Uploads Team"), 0);
    EXPECT_GT(rowAt(myFiles), editors) << "the spaces sit between their root and the user's files";

    const plughosts::AnswerLine editorsRow =
        files->send(chooser + " CommonFileDialogTreeViewItem_name " + std::to_string(editors));
    ASSERT_TRUE(clickAt(editorsRow, 1)) << "click on the editors' space";
    const plughosts::AnswerLine ok =
        askUntil(*files, chooser + " CommonFileDialog_button_ok", [](const plughosts::AnswerLine& a) {
            return a.ok && a["visible"] == "1";
        });
    ASSERT_EQ(ok["visible"], "1") << files->lastLine();
    ASSERT_TRUE(files->send("pump").ok);
    const std::string path = artefactPath(std::string("filemenu_chooser_") + (chinese ? "zh" : "en") + ".png");
    const plughosts::AnswerLine snapshot = files->send("snapshot window RIGHT_UPLOADFRAME_CLSNAME " + path);
    EXPECT_TRUE(snapshot.ok) << files->lastLine();
    EXPECT_EQ(number(snapshot, "width"), number(place, "width")) << "the chooser itself, not the file manager";

    ASSERT_TRUE(clickAt(ok, 1)) << "click on OK";
    EXPECT_FALSE(askUntil(*files, chooser, [](const plughosts::AnswerLine& a) { return !a.ok; }).ok)
        << "OK did not close the chooser";
    const std::string token = this->token();
    EXPECT_TRUE(waitFor(
        [&] { return testkit::cloudChildId(cloud(), token, kEditorSpace, 0, "report.txt") > 0; }, 60000))
        << "the file did not reach the editors' space";
    EXPECT_TRUE(testkit::cloudContent(cloud(), token, kEditorSpace,
                                      testkit::cloudChildId(cloud(), token, kEditorSpace, 0, "report.txt")) == content)
        << "byte for byte";
    EXPECT_TRUE(waitFor([&] { return window.has("2071|1|||||||"); })) << "the upload was announced";
}

INSTANTIATE_TEST_SUITE_P(Languages, FilemenuX11Test, ::testing::Values(1033, 2052),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 2052 ? std::string("Chinese") : std::string("English");
                         });

}  // namespace
}  // namespace filemenutest
