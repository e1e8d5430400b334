// The about window (one at a time, asking the update prompt when it opens) and the contact window
// (its mail link through the launcher), headless, signed in to the test cloud.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/foundation/CInIHelper.h"
#include "platform/text/Text.h"
#include "tools/testkit/ProgramRun.h"
#include "zivra/shell/AboutFrame.h"
#include "zivra/shell/tests/UpdateServiceFixture.h"

namespace {

using namespace DuiLib;

// Builds on the update service fixture, so a test can choose whether an offer and a running
// service exist before the about window opens.
class AboutFrameTest : public shelltest::UpdateServiceTest {
protected:
    std::wstring text(const wchar_t* name) { return ctl(name)->GetText().GetData(); }
};

TEST_F(AboutFrameTest, OpeningItTwiceLeavesOneWindowShowingTheVersion) {
    // No update service: the about window only shows the version.
    Vessa::CAboutFrame* first = Vessa::CAboutFrame::open(userContext(), L"2.4.0.0");
    ASSERT_NE(nullptr, first);
    // The handle is saved because the first frame is gone once the second opens; later checks use
    // the handle and never the old pointer.
    const HWND firstWindow = first->GetHWND();
    EXPECT_EQ(first, Vessa::currentAbout);
    EXPECT_TRUE(IsWindowVisible(firstWindow));
    EXPECT_EQ(L"2.4.0.0", text(L"label_ver_num"));
    EXPECT_EQ(L"2.4.0.0", text(L"about_version"));
    EXPECT_NE(0u, GetWindowLongW(firstWindow, GWL_EXSTYLE) & WS_EX_TOPMOST);

    Vessa::CAboutFrame* second = Vessa::CAboutFrame::open(userContext(), L"2.4.0.1");
    ASSERT_NE(nullptr, second);
    // Pumping lets a close that was merely posted take effect before the old handle is tested.
    pump();
    EXPECT_FALSE(IsWindow(firstWindow));
    EXPECT_EQ(second, Vessa::currentAbout);
    EXPECT_EQ(second->GetHWND(), FindWindowW(L"DUI_ABOUT_CLS_NAME", nullptr));
    EXPECT_EQ(L"2.4.0.1", text(L"label_ver_num"));

    // Closed, the frame goes with its window.
    ASSERT_TRUE(click(L"closebtn"));
    pump();
    EXPECT_EQ(nullptr, Vessa::currentAbout);
    EXPECT_EQ(nullptr, FindWindowW(L"DUI_ABOUT_CLS_NAME", nullptr));
    bool traced = false;
    // The local variable hides the fixture's method of the same name, hence the explicit this. The
    // trace line shows that the frame's final message was handled.
    for (const std::wstring& line : this->traced()) traced = traced || line.find(L"OnFinalMessage") != std::wstring::npos;
    EXPECT_TRUE(traced);
}

TEST_F(AboutFrameTest, AnUpdateWaitingBringsThePromptOverTheAboutWindowAndUpgradingEndsTheProgram) {
    ASSERT_TRUE(offerUpdate());
    ASSERT_TRUE(startService()) << serviceLog();
    bool prompted = false;
    // The handler must be registered before open(), which runs the prompt's modal loop and returns
    // only after the click inside the handler has ended it.
    onModal(L"VessaUpgradeFrame", [&](CWindowWnd& prompt) {
        pump();
        prompted = true;
        const HWND about = FindWindowW(L"DUI_ABOUT_CLS_NAME", nullptr);
        ASSERT_NE(nullptr, about);
        EXPECT_EQ(about, GetWindow(prompt.GetHWND(), GW_OWNER)) << "over the about window";
        EXPECT_TRUE(click(L"btn_upgrade"));
    });
    Vessa::CAboutFrame::open(userContext(), L"2.4.0.0");
    EXPECT_TRUE(prompted);
    MSG quit{};
    // The filter picks out the quit message alone, and PM_REMOVE takes it off the queue so that it
    // cannot end a later message loop in this process.
    ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the program ends";
    EXPECT_EQ(0u, quit.wParam);
    // The installer is started by the service in another process, so its record is polled for, up
    // to 60 seconds.
    ASSERT_TRUE(testkit::pollUntil([&] { return !installerRecord().empty(); }, 60000)) << serviceLog();
    // Never asked about the update (the first connection shows the prompt at once), the service
    // counts it as a mandatory one.
    EXPECT_EQ(std::to_string(getuid()) + " /F\n", installerRecord());
}

// The opener is the recording tool: what it was started with is the mail program's command line.
class ContactUsTest : public zivratest::SignedInWindowTest {
protected:
    void SetUp() override {
        SignedInWindowTest::SetUp();
        // The recorder is copied to this test's own drive with a records folder beside it, where
        // openerRuns looks. The copy needs its execute bit set, and the environment variable is
        // set last, once the tool can be run.
        tools_ = drivePath("tools");
        mkdir(tools_.c_str(), 0755);
        mkdir((tools_ + "/records").c_str(), 0755);
        ASSERT_TRUE(testkit::writeFile(tools_ + "/recorder", testkit::readFile(ZIVRA_RECORDER_TOOL)));
        chmod((tools_ + "/recorder").c_str(), 0755);
        opener_ = std::make_unique<testkit::ScopedEnv>("ZIVRA_OPENER", tools_ + "/recorder");
    }
    void TearDown() override {
        // The variable is restored before the base class takes its environment down.
        opener_.reset();
        SignedInWindowTest::TearDown();
    }
    void setSupportMail(const std::string& address) {
        CInIHelper(installFolder() + L"Config.ini").writeString(L"CONFIGURE", L"SupportMail", zplat::utf8ToWide(address));
    }
    // The arguments of each run of the opener.
    std::vector<std::vector<std::string>> openerRuns() {
        std::vector<std::vector<std::string>> runs;
        DIR* dir = opendir((tools_ + "/records").c_str());
        while (dirent* e = dir != nullptr ? readdir(dir) : nullptr) {
            const std::string name = e->d_name;
            // The length test comes first because size() - 4 would wrap around for short names
            // such as "." and "..".
            if (name.size() < 4 || name.compare(name.size() - 4, 4, ".txt") != 0) continue;
            std::vector<std::string> arguments;
            const std::string record = testkit::readFile(tools_ + "/records/" + name);
            size_t at = 0;
            while ((at = record.find("arg=", at)) != std::string::npos) {
                const size_t end = record.find('\n', at);
                arguments.push_back(record.substr(at + 4, end - at - 4));
                at = end;
            }
            runs.push_back(arguments);
        }
        if (dir != nullptr) closedir(dir);
        return runs;
    }

    std::string tools_;
    std::unique_ptr<testkit::ScopedEnv> opener_;
};

TEST_F(ContactUsTest, TheMailLinkReachesTheMailProgramAsOneArgument) {
    setSupportMail("help.desk@zivra.example");
    EXPECT_EQ(L"help.desk@zivra.example", Vessa::supportMailAddress());
    Vessa::ContactUsHolder holder;
    holder.open(nullptr);
    ASSERT_NE(nullptr, holder.frame());
    const HWND window = holder.frame()->GetHWND();
    EXPECT_EQ(window, FindWindowW(L"DUI_CCONTACTUS_CLS_NAME", nullptr));
    EXPECT_TRUE(IsWindowVisible(window));
    // Opening again while the window exists must keep the same window, not make a second one.
    holder.open(nullptr);
    EXPECT_EQ(window, holder.frame()->GetHWND()) << "one contact window";

    ASSERT_TRUE(click(L"lb_contact_email"));
    // The opener runs as a separate process, so its record appears some time after the click.
    ASSERT_TRUE(waitFor([&] { return !openerRuns().empty(); }));
    // The outer list stands for one run and the inner one for its single argument, so a split or
    // repeated start would fail here.
    EXPECT_EQ(std::vector<std::vector<std::string>>{{"mailto:help.desk@zivra.example"}}, openerRuns());

    ASSERT_TRUE(click(L"closebtn"));
    pump();
    EXPECT_FALSE(IsWindow(window));
    // The holder drops its frame only after the queue has been pumped, so this check has to follow
    // pump().
    EXPECT_EQ(nullptr, holder.frame()) << "released once its window is gone";
    holder.open(nullptr);
    EXPECT_NE(nullptr, holder.frame()) << "and made again when asked";
}

TEST_F(ContactUsTest, AnAddressThatIsNotPlainOpensNothing) {
    // The first address carries a query, the second a blank with an option after it, and the last
    // a second recipient; none of them may reach the mail program.
    const char* const addresses[] = {"a@b.example?attach=/etc/passwd", "x@y.example --help", "", "a@b.example,c@d.example"};
    for (const char* address : addresses) {
        SCOPED_TRACE(address);
        setSupportMail(address);
        // The frame is local to the loop, so each address gets a new window, made after the
        // setting was written.
        Vessa::CContactUsFrame frame(nullptr);
        ASSERT_NE(nullptr, frame.GetHWND());
        frame.ShowWindow(true, false);
        ASSERT_TRUE(click(L"lb_contact_email"));
        pump();
    }
    // Modal, its close button ends the loop with 0.
    Vessa::CContactUsFrame modal(nullptr);
    onModal(L"DUI_CCONTACTUS_CLS_NAME", [&](CWindowWnd&) { EXPECT_TRUE(click(L"closebtn")); });
    EXPECT_EQ(0u, modal.showModal());
    // The first call closed the window, so this one must return 0 at once instead of waiting in a
    // loop that nothing would end.
    EXPECT_EQ(0u, modal.showModal()) << "no window left";
    // Checked once at the end, this covers all the addresses tried above.
    EXPECT_TRUE(openerRuns().empty());
}

}  // namespace
