// Each host's window on a real X server with the tests' plug-in loaded, clicked by XTest as a user
// would: the file manager's file row right-clicked and the plug-in's menu item chosen, an office
// program's ribbon button, the mail inspector's ribbon button. What the plug-in logged shows that
// the click reached it; a screenshot of each window (English and Chinese) is written as a test
// artefact (plughost_<host>_<language>.png in ZIVRA_TEST_ARTEFACTS, else in the working folder),
// and the pixels read back from it show what the plug-in gave the host to draw.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dui/Picture.h"
#include "platform/dui/X11Input.h"
#include "tools/testkit/XvfbDisplay.h"
#include "platform/registry/Registry.h"
#include "tools/plughosts/tests/PlugHostsTestSupport.h"

namespace plughoststest {
namespace {

struct HostStep {
    std::string command;
    std::vector<std::pair<std::string, std::string>> expect;
};

struct XClick {
    std::string where;   // the "where" arguments of the control clicked
    int button;          // 1 left, 3 right
    std::string logged;  // the plug-in's line the click leads to ("" none)
    bool shootFirst;     // the screenshot is taken before this click (else after the last one)
};

// A pixel of the screenshot, at a point of a control as "where" placed it, against its colour.
struct Pixel {
    std::string where;
    int dx, dy;  // from the control's centre
    uint32_t rgb;
};

struct WindowCase {
    std::string role;
    std::string language;
    std::vector<HostStep> setup;
    std::string window;  // the "where"/"snapshot" argument naming the window ("" the main one)
    std::vector<XClick> clicks;
    std::vector<Pixel> pixels;
    std::string shot;
};

std::string artefactPath(const std::string& name) {
    const char* folder = std::getenv("ZIVRA_TEST_ARTEFACTS");
    return std::string(folder && *folder ? folder : ".") + "/" + name;
}

// The case as the test's name says it, instead of its bytes.
void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.role << " " << c.language; }

int number(const plughosts::AnswerLine& a, const char* key) { return std::atoi(a[key].c_str()); }

class HostWindowsX11Test : public ::testing::TestWithParam<WindowCase> {
protected:
    static void SetUpTestSuite() {
        if (dui::test::XvfbDisplay::installed()) xvfb = std::make_unique<dui::test::XvfbDisplay>();
    }
    static void TearDownTestSuite() { xvfb.reset(); }
    void SetUp() override {
        if (!dui::test::XvfbDisplay::installed()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(xvfb && xvfb->running()) << "Xvfb did not start";
        display_ = std::make_unique<testkit::ScopedEnv>("DISPLAY", xvfb->name());
        backend_ = std::make_unique<testkit::ScopedEnv>("ZIVRA_DUI", "x11");
        ASSERT_TRUE(dui::x11input::available());
    }
    void TearDown() override {
        backend_.reset();
        display_.reset();
    }

    static bool loggedWithin(const PlugWorld& world, const std::string& line, int realMs = 30000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
        for (;;) {
            for (const std::string& logged : world.logged()) {
                if (logged == line) return true;
            }
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    static std::unique_ptr<dui::test::XvfbDisplay> xvfb;
    std::unique_ptr<testkit::ScopedEnv> display_;
    std::unique_ptr<testkit::ScopedEnv> backend_;
};

std::unique_ptr<dui::test::XvfbDisplay> HostWindowsX11Test::xvfb;

TEST_P(HostWindowsX11Test, TheWindowClickedByXTest) {
    const WindowCase& c = GetParam();
    PlugWorld world;
    ASSERT_TRUE(world.ready());
    // The plug-in's menu speaks the language its user chose for it (the office programs tell theirs).
    if (c.language == "2052") {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\ZivraTestPlug", 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  0);
        const DWORD chinese = 2052;
        RegSetValueExW(key, L"Language", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&chinese),
                       sizeof chinese);
        RegCloseKey(key);
    }
    HostSession host({c.role, "--language", c.language, "--mail", "C:\\mail"});
    ASSERT_TRUE(host.started());
    for (const HostStep& step : c.setup) {
        const plughosts::AnswerLine answer = host.send(step.command);
        ASSERT_TRUE(answer.ok) << step.command << "\n  " << host.lastLine();
        for (const auto& expected : step.expect) {
            EXPECT_TRUE(matches(answer, expected.first, expected.second))
                << step.command << "\n  " << host.lastLine();
        }
    }
    const std::string windowWhere = c.window.empty() ? "where" : "where " + c.window;
    const plughosts::AnswerLine shown = askUntil(
        host, windowWhere, [](const plughosts::AnswerLine& a) { return a.ok && a["viewable"] == "1"; });
    ASSERT_EQ(shown["viewable"], "1") << host.lastLine();

    const std::string path = artefactPath(c.shot);
    bool shot = false;
    plughosts::AnswerLine origin;
    std::vector<plughosts::AnswerLine> places;  // of the pixels read back, as the screenshot has them
    auto shoot = [&] {
        origin = host.send(windowWhere);
        for (const Pixel& p : c.pixels) places.push_back(host.send("where " + p.where));
        const plughosts::AnswerLine answer =
            host.send("snapshot " + (c.window.empty() ? "" : c.window + " ") + path);
        EXPECT_TRUE(answer.ok) << host.lastLine();
        shot = true;
    };
    for (const XClick& click : c.clicks) {
        const plughosts::AnswerLine place =
            askUntil(host, "where " + click.where, [](const plughosts::AnswerLine& a) {
                return a.ok && a["viewable"] == "1" && a["visible"] == "1";
            });
        ASSERT_TRUE(place.ok && place["viewable"] == "1") << click.where << ": " << host.lastLine();
        if (click.shootFirst) shoot();
        const int x = number(place, "x") + number(place, "width") / 2;
        const int y = number(place, "y") + number(place, "height") / 2;
        ASSERT_TRUE(dui::x11input::moveTo(x, y));
        ASSERT_TRUE(dui::x11input::click(x, y, click.button));
        if (!click.logged.empty()) {
            EXPECT_TRUE(loggedWithin(world, click.logged))
                << click.where << " did not lead to " << click.logged;
        }
    }
    if (!shot) shoot();

    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::shared_ptr<const dui::Picture> screen = dui::decodePng(png.data(), png.size());
    ASSERT_TRUE(screen && screen->width > 0) << path;
    for (size_t i = 0; i < c.pixels.size(); ++i) {
        const Pixel& p = c.pixels[i];
        const plughosts::AnswerLine& place = places[i];
        ASSERT_TRUE(place.ok) << p.where << ": " << place["reason"];
        const int x = number(place, "x") - number(origin, "x") + number(place, "width") / 2 + p.dx;
        const int y = number(place, "y") - number(origin, "y") + number(place, "height") / 2 + p.dy;
        ASSERT_TRUE(x >= 0 && y >= 0 && x < screen->width && y < screen->height) << p.where;
        EXPECT_EQ(screen->at(x, y) & 0xFFFFFFu, p.rgb) << p.where << " in " << path;
    }
    EXPECT_TRUE(host.send("release").ok);
}

std::vector<WindowCase> windowCases() {
    std::vector<WindowCase> cases;
    for (const std::string language : {"1033", "2052"}) {
        const bool zh = language == "2052";
        const std::string suffix = zh ? "_zh.png" : "_en.png";
        cases.push_back(WindowCase{
            "files",
            language,
            {{"install TestPlug.dll user", {{"hr", "0x00000000"}}},
             {"window", {}},
             {"browse C:\\docs", {{"file2", "report.docx"}}}},
            "",
            {{"file2", 3, "", false}, {"menu item1", 1, "upload C:\\docs\\report.docx", true}},
            // The plug-in's bitmap on the menu row: its white keyed out to the menu's grey, its blue kept.
            {{"menu bitmap1", 0, 0, 0x1E6FD9}, {"menu bitmap1", -7, -7, 0xF0F0F0}},
            "plughost_files" + suffix});
        cases.push_back(
            WindowCase{"word",
                       language,
                       {{"install TestPlug.dll user", {{"hr", "0x00000000"}}},
                        {"open C:\\docs\\report.docx", {}},
                        {"window", {}},
                        {"start", {{"buttons", "1"}, {"label0", zh ? "保存到云" : "Save to cloud"}}}},
                       "",
                       {{"rb_ButtonSave", 1, "clicked C:\\docs\\report.docx", true}},
                       {{"img_ButtonSave", 0, 0, 0x1E6FD9}},
                       "plughost_word" + suffix});
        cases.push_back(WindowCase{
            "mail",
            language,
            {{"install TestPlug.dll user", {{"hr", "0x00000000"}}},
             {"window", {}},
             {"start", {{"buttons", "1"}}},
             {"compose a@example.com Report", {{"inspector", "1"}, {"regionshown", "0x00000000"}}}},
            "1",
            {{"1 rb_ButtonAttach", 1, "linked mail-1", false}},
            {{"1 title", 280, -10, 0x0072C6}},
            "plughost_mail" + suffix});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostWindowsX11Test, ::testing::ValuesIn(windowCases()),
                         [](const ::testing::TestParamInfo<WindowCase>& info) {
                             return info.param.role + "_" + info.param.language;
                         });

}  // namespace
}  // namespace plughoststest
