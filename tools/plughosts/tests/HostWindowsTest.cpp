// The hosts' windows in the test's own process, headless: clicks through the windows' queues on
// the file manager's rows and the plug-in's menu rows, and on a ribbon button drawn enabled or
// disabled as the plug-in's callbacks say.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/com/Com.h"
#include "platform/dui/GdiPlus.h"
#include "platform/dui/testing/UiTest.h"
#include "platform/registry/Registry.h"
#include "tools/plughosts/FileManagerHost.h"
#include "tools/plughosts/OfficeHost.h"
#include "tools/plughosts/Registration.h"
#include "tools/plughosts/tests/PlugHostsTestSupport.h"

namespace plughoststest {
namespace {

using namespace plughosts;

// Writes a setting under the test plug-in's own key, creating the key when it is absent. A failed
// assertion here ends only this helper, not the test that called it.
void setDword(const wchar_t* name, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\ZivraTestPlug", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              0);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

// Gives each test a fresh install folder setup with the plug-in copied in and registered, plus two
// documents to act on. The plug-in reports through a log file, which the tests read to see whether
// a click reached it.
class HostWindowsTest : public dui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Both variables are set before the plug-in is first loaded below, as the module is found
        // through the install folder and writes to the log path.
        install_ = std::make_unique<testkit::ScopedEnv>("ZIVRA_INSTALL_DIR", installPath(""));
        log_ = std::make_unique<testkit::ScopedEnv>("TESTPLUG_LOG", installPath("plug.log"));
        chmod(installPath("").c_str(), 0755);
        ASSERT_TRUE(copyExecutable(TESTPLUG_DLL, installPath("TestPlug.dll")));
        std::filesystem::create_directories(installPath("docs/Projects"));
        writeFile("docs/report.docx", "a report");
        CoInitialize(nullptr);
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&gdiplus_, &input, nullptr);
        // Needs the copied module and the environment from above, so it comes last; a failure here
        // is fatal and the test body doesn't run.
        ASSERT_EQ(runRegistration(L"TestPlug.dll", "install", L"user").hr, S_OK);
    }
    void TearDown() override {
        UiTest::TearDown();
        // Unused plug-in modules are let go while GDI+ and COM are still up. The environment is
        // restored last, so code that runs during the earlier steps still sees the test's paths.
        CoFreeUnusedLibraries();
        Gdiplus::GdiplusShutdown(gdiplus_);
        CoUninitialize();
        log_.reset();
        install_.reset();
    }
    // Reads the whole log anew on each call. Callers therefore take a copy or a size before an
    // action and compare it with the log afterwards.
    std::vector<std::string> logged() const {
        std::vector<std::string> lines;
        std::istringstream in(testkit::readFile(installPath("plug.log")));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // The name is appended directly, so installFolder() has to end in a separator; the tests
    // expect C:\zivra\docs.
    std::wstring docs() const { return installFolder() + L"docs"; }

    std::unique_ptr<testkit::ScopedEnv> install_;
    std::unique_ptr<testkit::ScopedEnv> log_;
    // The token from GdiplusStartup, which GdiplusShutdown needs back.
    ULONG_PTR gdiplus_ = 0;
};

// Each round opens the menu on a row, checks the item's look, clicks it and compares only the log
// lines that round added. Open expects none, which shows that the host's own item doesn't reach
// the plug-in's log.
TEST_F(HostWindowsTest, MenuRowsClickedInTheFileManagerWindow) {
    struct Case {
        const wchar_t* row;   // the file's row (the folder's entries sorted: Projects, report.docx)
        const wchar_t* item;  // the menu row clicked
        std::wstring label;   // its text
        std::vector<std::string> logged;
        uint32_t bitmapCentre;  // of the row's bitmap (0: the row has none)
    } cases[] = {
        {L"file1", L"item1", L"Upload to cloud", {"upload C:\\zivra\\docs\\report.docx"}, 0x1E6FD9},
        {L"file0", L"item2", L"Back up", {"backup C:\\zivra\\docs\\Projects"}, 0x2EA043},
        {L"file1", L"item0", L"Open", {}, 0},
    };
    FileManagerHost host(1033);
    ASSERT_TRUE(host.showWindow());
    ASSERT_EQ(host.browse(docs()).line(), "ok files=2 file0=Projects file1=report.docx");
    pump();
    for (const Case& c : cases) {
        const std::vector<std::string> before = logged();
        ASSERT_TRUE(rightClick(c.row)) << c.row;
        // The menu is awaited rather than expected at once; its controls can only be looked up
        // after menuWindow() is non-null.
        ASSERT_TRUE(waitFor([&] { return host.menuWindow() != nullptr; })) << c.row;
        pump();
        // Adding 4 skips the letters of "item", leaving the number: item1 leads to label1 here and
        // to bitmap1 below.
        auto* label = host.menuWindow()->find((std::wstring(L"label") + (c.item + 4)).c_str());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->GetText().str(), c.label);
        if (c.bitmapCentre != 0) {
            DuiLib::CControlUI* bitmap =
                host.menuWindow()->find((std::wstring(L"bitmap") + (c.item + 4)).c_str());
            const RECT r = bitmap->GetPos();
            // The mask drops the alpha byte, so only the red, green and blue parts are compared.
            EXPECT_EQ(pixel((r.left + r.right) / 2, (r.top + r.bottom) / 2) & 0xFFFFFFu, c.bitmapCentre)
                << c.item;
            // The bitmap's white corner is keyed out to the menu's own grey.
            EXPECT_EQ(pixel(r.left, r.top) & 0xFFFFFFu, 0xF0F0F0u) << c.item;
        }
        ASSERT_TRUE(click(c.item)) << c.item;
        // The menu has to be gone before the log and the count of loaded servers are checked,
        // since both describe the finished command.
        ASSERT_TRUE(waitFor([&] { return host.menuWindow() == nullptr; })) << c.item;
        std::vector<std::string> now = logged();
        // Cuts off the lines from before this round: with one line before and two now, only the
        // second remains. This relies on the log only growing.
        now.erase(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(before.size()));
        EXPECT_EQ(now, c.logged) << c.item;
        EXPECT_EQ(zplat::loadedServerCount(), 0u) << "the handler is released and its module unloaded";
    }
}

// The states run disabled, enabled, disabled, so the button is seen changing in both directions on
// one running host.
TEST_F(HostWindowsTest, TheRibbonButtonAsItsCallbacksSay) {
    struct Case {
        DWORD enabled;  // what the plug-in's OnGetEnabled answers
        bool clickable;
        uint32_t labelColour;
    } cases[] = {{0, false, 0xFFAAAAAA}, {1, true, 0xFF222222}, {0, false, 0xFFAAAAAA}};
    OfficeHost host(OfficeRole::Word, 1033);
    ASSERT_TRUE(host.open(docs() + L"\\report.docx").good());
    ASSERT_TRUE(host.showWindow());
    // Set before start, so the plug-in already finds the first case's value when the host starts
    // it.
    setDword(L"Enabled", cases[0].enabled);
    ASSERT_TRUE(host.start().good());
    for (const Case& c : cases) {
        setDword(L"Enabled", c.enabled);
        // The registry write alone doesn't redraw the button; refresh makes the host take up the
        // new state, and pump handles the messages that follow.
        host.refresh();
        pump();
        DuiLib::CControlUI* button = ctl(L"rb_ButtonSave");
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->IsEnabled(), c.clickable);
        // The cast gives null both for a missing control and for one that isn't a label, so one
        // assertion covers both.
        auto* label = dynamic_cast<DuiLib::CLabelUI*>(ctl(L"lbl_ButtonSave"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->GetText().str(), L"Save to cloud");
        EXPECT_EQ(label->GetTextColor(), c.labelColour);
        const size_t before = logged().size();
        // The result is not checked, because the click is also sent to the disabled button; the
        // log size decides in both cases.
        click(L"rb_ButtonSave");
        pump();
        const std::vector<std::string> after = logged();
        if (c.clickable) {
            // Fatal, unlike the check after it, because back() needs a non-empty log.
            ASSERT_EQ(after.size(), before + 1) << c.enabled;
            EXPECT_EQ(after.back(), "clicked C:\\zivra\\docs\\report.docx");
        } else {
            EXPECT_EQ(after.size(), before) << "a disabled button takes no click";
        }
    }
    // The add-in is stopped and the application dropped while COM is still initialized; TearDown
    // ends it only after the test body.
    host.stop();
    host.dropApplication();
}

}  // namespace
}  // namespace plughoststest
