// The window-test fixture itself: input that hit testing refuses, scripted and unscripted modal
// windows, timers moved on by the clock, deadlines, and pictures of the window.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "platform/dui/tests/PageTest.h"
#include "platform/ini/Ini.h"

namespace {

using namespace DuiLib;
using duitest::PageTest;
using duitest::TestFrame;

// The buttons fill the rows 0 to 40, 40 to 80 and 80 to 120. The cover lies exactly over the
// second one, while the corner takes just the left 20 pixels of the third. Below 120 the root's
// own colour shows.
const wchar_t* kPage =
    L"<Window size=\"300,200\"><VerticalLayout name=\"root\" bkcolor=\"#FF204060\">"
    L"<Button name=\"open\" height=\"40\"/>"
    L"<Button name=\"under\" height=\"40\"/>"
    L"<Control name=\"cover\" float=\"true\" pos=\"0,40,300,80\" bkcolor=\"#FFFF0000\"/>"
    L"<Button name=\"half\" height=\"40\"/>"
    L"<Control name=\"corner\" float=\"true\" pos=\"0,80,20,120\"/>"
    L"</VerticalLayout></Window>";

class UiTestTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openPage(kPage, L"page"));
    }
};

TEST_F(UiTestTest, ClicksGoThroughHitTesting) {
    struct Case {
        const wchar_t* name;
        bool reaches;
        const char* reason;
    } cases[] = {
        {L"open", true, ""},
        {L"under", false, "covered"},  // the float covers all of it
        {L"half", true, ""},           // the corner float does not reach its centre
        {L"missing", false, "no control"},
    };
    for (const Case& c : cases) {
        clearNotifications();
        // The result is kept whole, not turned into a bool, because a refusal has its reason in
        // the message searched below.
        const ::testing::AssertionResult result = click(c.name);
        EXPECT_EQ(static_cast<bool>(result), c.reaches) << zplat::wideToUtf8(c.name);
        if (!c.reaches) {
            EXPECT_NE(std::string(result.message()).find(c.reason), std::string::npos) << result.message();
            // A refused click must also leave the control untouched, so that no notification
            // arrives beside the failure.
            EXPECT_TRUE(notificationsOf(c.name).empty());
        } else {
            // The press brings the focus and the release brings the click, hence this order.
            EXPECT_EQ(notificationsOf(c.name), (std::vector<std::wstring>{L"setfocus", L"click"}));
        }
    }
    // A hidden control no longer counts in hit testing, so the button beneath gets the point back.
    frame->find(L"cover")->SetVisible(false);
    EXPECT_TRUE(click(L"under")) << "reachable once the cover is gone";
}

TEST_F(UiTestTest, UnscriptedModalFailsInsteadOfHanging) {
    // This stands outside the block because the modal frame ends with it. Starting at 0, it can
    // equal IDCANCEL just when ShowModal came back with that code.
    UINT result = 0;
    // The macro catches the one expected failure, which would otherwise fail this test, and checks
    // that its text holds the given words.
    EXPECT_NONFATAL_FAILURE(
        {
            TestFrame modal(L"<Window size=\"100,100\"><Button name=\"m_ok\"/></Window>");
            modal.Create(frame->GetHWND(), L"modal", WS_POPUP, 0);
            result = modal.ShowModal();
        },
        "unscripted modal window");
    EXPECT_EQ(result, static_cast<UINT>(IDCANCEL));
    EXPECT_EQ(unscriptedModals(), std::vector<std::wstring>{L"DuiTestFrame"});
}

TEST_F(UiTestTest, ScriptedModalActsInItsLoop) {
    TestFrame modal(L"<Window size=\"100,100\"><Button name=\"m_ok\"/></Window>");
    modal.onClick = [](TestFrame& self, TNotifyUI&) { self.Close(7); };
    bool ownerDisabled = false;
    // The script has to be registered before ShowModal, which does not return until the window
    // closes. It is found by the window class name, clicks m_ok inside the loop, and the click
    // handler's Close(7) becomes the result.
    onModal(L"DuiTestFrame", [&](CWindowWnd&) {
        // This is read inside the loop, since the owner is enabled again once the modal run is
        // over.
        ownerDisabled = !IsWindowEnabled(frame->GetHWND());
        EXPECT_TRUE(click(L"m_ok"));
    });
    modal.Create(frame->GetHWND(), L"modal", WS_POPUP, 0);
    EXPECT_EQ(modal.ShowModal(), 7u);
    EXPECT_TRUE(ownerDisabled);
    // The focus goes with the window at its end.
    EXPECT_EQ(notificationsOf(L"m_ok"), (std::vector<std::wstring>{L"setfocus", L"click", L"killfocus"}));
    EXPECT_TRUE(IsWindowEnabled(frame->GetHWND()));
}

TEST_F(UiTestTest, TheOwnerOfAModalTakesNoInput) {
    TestFrame modal(L"<Window size=\"100,100\"><Button name=\"m_ok\"/></Window>");
    std::vector<std::wstring> ownerHeard;
    onModal(L"DuiTestFrame", [&](CWindowWnd& window) {
        clearNotifications();
        // The click itself reports success although the owner is disabled, so what "open" heard is
        // the real check.
        EXPECT_TRUE(click(L"open"));
        // The key is posted straight to the owner and pumped here, so it is handled while the
        // modal window is still up.
        PostMessageW(frame->GetHWND(), WM_KEYDOWN, VK_RETURN, 0);
        pump();
        ownerHeard = notificationsOf(L"open");
        window.Close(1);
    });
    modal.Create(frame->GetHWND(), L"modal", WS_POPUP, 0);
    EXPECT_EQ(modal.ShowModal(), 1u);
    EXPECT_TRUE(ownerHeard.empty());
    // Enabled again, it takes clicks as before.
    clearNotifications();
    EXPECT_TRUE(click(L"open"));
    EXPECT_EQ(notificationsOf(L"open"), (std::vector<std::wstring>{L"setfocus", L"click"}));
}

TEST_F(UiTestTest, TimersComeDueWhenTheClockIsAdvanced) {
    // Counts the timer events it gets and passes every event on to the base class.
    class Ticker : public CControlUI {
    public:
        int ticks = 0;
        void DoEvent(TEventUI& e) override {
            if (e.Type == UIEVENT_TIMER) ++ticks;
            CControlUI::DoEvent(e);
        }
    };
    auto* ticker = new Ticker();
    static_cast<CContainerUI*>(ctl(L"root"))->Add(ticker);
    // The timer runs for 60000. After the first step the clock stands at 1000 and nothing is due;
    // after the second it stands at 61000, past the due time.
    ASSERT_TRUE(frame->manager().SetTimer(ticker, 3, 60000));
    advance(1000);
    EXPECT_EQ(ticker->ticks, 0);
    advance(60000);
    EXPECT_GE(ticker->ticks, 1);
}

TEST_F(UiTestTest, WaitsHaveDeadlinesAndPicturesShowTheWindow) {
    const auto start = std::chrono::steady_clock::now();
    // A condition that cannot come true must give false at its deadline and not wait on. The bound
    // of 20 seconds is wide so that a slow machine still passes.
    EXPECT_FALSE(waitFor([] { return false; }, 100));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_TRUE(waitFor([] { return true; }));
    // The point at y 150 lies below the three rows, which end at 120, and y 60 lies within the
    // cover's 40 to 80. The values are ARGB, as in the skin.
    EXPECT_EQ(pixel(150, 150), 0xFF204060u) << "the root's colour";
    EXPECT_EQ(pixel(150, 60), 0xFFFF0000u) << "the cover over it";
    EXPECT_EQ(snapshot().width, 300);
}

TEST_F(UiTestTest, InstallFolderAndLanguages) {
    writeLanguage("English.ini", {{"FRAMELANGUAGEINFO", {"title_key", "ok_key"}}});
    wchar_t buffer[64] = {};
    const std::wstring file = installFolder() + L"Language\\English.ini";
    // The default is empty, so a missing file, section or key would leave the buffer empty and
    // fail the comparison.
    GetPrivateProfileStringW(L"FRAMELANGUAGEINFO", L"ok_key", L"", buffer, 64, file.c_str());
    EXPECT_EQ(std::wstring(buffer), L"ok_key") << "each text is its key";
    EXPECT_EQ(CPaintManagerUI::GetResourcePath().str(), installFolder());
}

}  // namespace
