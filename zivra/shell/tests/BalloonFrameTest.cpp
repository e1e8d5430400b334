// The reminder balloon on the test's clock: how it slides up and down, stays while hovered, and
// what its text, link, check box and buttons send to the tray and the main window.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cloudwire/model/MsgNode.h"
#include "common/session/NotifyMgr.h"
#include "common/session/UserContext.h"
#include "platform/dui/Desktop.h"
#include "platform/dui/HtmlText.h"
#include "platform/text/Text.h"
#include "tools/testkit/session/RecordingWindow.h"
#include "zivra/shell/BalloonFrame.h"
#include "zivra/testkit/HostFrame.h"
#include "zivra/testkit/NotifyMapTable.h"
#include "zivra/testkit/SignedInWindowTest.h"

namespace {

using namespace DuiLib;

// Drives a balloon window step by step on a held clock and checks its size, place and outgoing
// events. The fixture lays out a desktop with a task bar, opens a host window whose root carries a
// tray icon named "tray", and hands the host's paint manager and that icon to the balloon. A test
// fills the balloon with setContent, calls show and then advances the clock, since the slide moves
// with timer ticks. Effects are read from the window rectangle, from the notifications recorded
// for the icon, and from messages posted to a window registered with the notify manager.
const wchar_t kBalloon[] = L"DUI_BALLOON_CLS_NAME";

// Each id has a value of its own, so a mixed-up field shows in the posted strings: a share must
// carry 77 and 88, a team space 66 and its name. The name is UTF-8 here and has to arrive as
// UTF-16.
std::shared_ptr<MsgNode> messageOf(MsgType type) {
    auto node = std::make_shared<MsgNode>();
    node->type = type;
    node->providerId = 77;
    node->params.nodeId = 88;
    node->params.teamSpaceId = 66;
    node->params.teamSpaceName = "Team \xE5\x9B\xA2";
    return node;
}

// The balloon is given plain pointers to the host's paint manager and to the tray icon, so the
// host is built before it and released after its window is destroyed. Keep that order when
// changing SetUp or TearDown.
class BalloonFrameTest : public zivratest::SignedInWindowTest {
protected:
    void SetUp() override {
        SignedInWindowTest::SetUp();
        dui::DesktopLayout desk;
        desk.hasTaskBar = true;
        desk.taskBarThickness = 40;  // the work area ends at 1040
        dui::setDesktop(desk);
        host = std::make_unique<zivratest::HostFrame>(L"<Window size=\"200,100\"><VerticalLayout/></Window>");
        ASSERT_TRUE(host->open());
        tray = new CNotifyIconUI();
        tray->SetName(L"tray");
        host->manager().GetRoot()->SetNotifyIcon(tray);
        tray->SetManager(&host->manager(), host->manager().GetRoot(), true);
        // Held before the balloon exists, so the timers it starts are driven by advance and not by
        // real time.
        holdClock();
        balloon = new Vessa::CBalloonFrame(userContext(), &host->manager(), tray, 0, nullptr);
        ASSERT_NE(nullptr, balloon->GetHWND());
        // Kept apart from the frame pointer: the frame goes when its window is destroyed, while
        // TearDown can still ask IsWindow about the handle.
        window = balloon->GetHWND();
        // Both captions are set after construction, so the check box can pick one up no earlier
        // than when the balloon is filled or shown.
        balloon->systemCaption = L"no system reminders";
        balloon->resourceCaption = L"no resource reminders";
    }
    void TearDown() override {
        if (IsWindow(window)) DestroyWindow(window);  // the frame goes with it
        host.reset();
        dui::resetDesktop();
        SignedInWindowTest::TearDown();
    }
    RECT place() {
        RECT r{};
        GetWindowRect(window, &r);
        return r;
    }
    // A hidden window still has a rectangle; the visibility test is what makes hidden read as 0.
    int shownHeight() { return IsWindowVisible(window) ? place().bottom - place().top : 0; }
    // Timers fire once per advance: the balloon's steps come one tick of 10 ms at a time.
    void ticks(int n) {
        for (int i = 0; i < n; ++i) advance(10);
    }
    // Ticks of 10 ms until the condition holds (at most that many).
    int ticksUntil(const std::function<bool()>& condition, int most) {
        // The condition is first asked after one tick, so the result counts from 1, and -1 means
        // it did not hold within the limit.
        for (int i = 1; i <= most; ++i) {
            advance(10);
            if (condition()) return i;
        }
        return -1;
    }
    // Keeps the order of sending and drops what other controls sent, so a test can compare the
    // whole list and catch an extra or a repeated event.
    std::vector<std::pair<WPARAM, LPARAM>> trayEvents(const wchar_t* type) {
        std::vector<std::pair<WPARAM, LPARAM>> out;
        for (const auto& n : notifications())
            if (n.sender == L"tray" && n.type == type) out.emplace_back(n.wParam, n.lParam);
        return out;
    }

    std::unique_ptr<zivratest::HostFrame> host;
    CNotifyIconUI* tray = nullptr;
    Vessa::CBalloonFrame* balloon = nullptr;
    HWND window = nullptr;
};

TEST_F(BalloonFrameTest, ItRisesFivePixelsATickStaysAboutFiveSecondsAndSlidesDown) {
    balloon->setContent(L"A new message", L"");
    EXPECT_FALSE(IsWindowVisible(window)) << "hidden until shown";
    balloon->show();
    // Full height is 130 pixels, which takes 26 ticks of 5.
    for (int tick = 1; tick <= 26; ++tick) {
        advance(10);
        SCOPED_TRACE(tick);
        const RECT r = place();
        ASSERT_TRUE(IsWindowVisible(window));
        EXPECT_EQ(1920 - 320, r.left);
        EXPECT_EQ(320, r.right - r.left);
        EXPECT_EQ(5 * tick, r.bottom - r.top);
        // The top trails the height by one step: at tick 1 the window is 5 high with its top at
        // 1040, at tick 26 it is 130 high with its top at 915.
        EXPECT_EQ(1040 - 5 * (tick - 1), r.top);
    }
    advance(4000);
    EXPECT_EQ(130, shownHeight()) << "full height, still up after 4 s";
    // Up to 300 ticks of 10 ms add 3 s to the 4 s already passed, so the slide must start
    // somewhere between 4 and 7 s.
    const int down = ticksUntil([&] { return shownHeight() < 130; }, 300);
    ASSERT_GT(down, 0) << "down after about five seconds";
    EXPECT_EQ(125, shownHeight());
    // The first step down shrinks the window but leaves its top at 915, where the last step up had
    // put it.
    EXPECT_EQ(1040 - 130 + 5, place().top);
    // The step down to 125 is already done, so 25 more ticks remain and the 1 added makes the full
    // 26.
    EXPECT_EQ(26, ticksUntil([&] { return !IsWindowVisible(window); }, 100) + 1);
    // This is the frame's own count, not the fixture's reading of the window. It must be back at
    // 0, or the next showing would not start from 5 pixels.
    EXPECT_EQ(0, balloon->shownHeight());
    // A second reminder rises again from nothing.
    balloon->show();
    advance(10);
    EXPECT_EQ(5, shownHeight());
}

TEST_F(BalloonFrameTest, HoveringHoldsItAtFullHeightUntilTheMouseLeaves) {
    balloon->setContent(L"A new message", L"");
    balloon->show();
    ticks(26);
    for (int i = 0; i < 7; ++i) SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    // Well past the five seconds after which an unhovered balloon goes down.
    advance(8000);
    ticks(10);
    EXPECT_EQ(130, shownHeight()) << "held while hovered";
    SendMessageW(window, WM_MOUSELEAVE, 0, 0);
    // The display time ran out during the hover, so the first tick after the mouse leaves already
    // takes 5 pixels off.
    advance(10);
    EXPECT_EQ(125, shownHeight());
    EXPECT_GT(ticksUntil([&] { return !IsWindowVisible(window); }, 100), 0);
}

TEST_F(BalloonFrameTest, TheCloseButtonMakesItSlideDownAtOnceWhileItRisesAndOnlyHidesItAfter) {
    balloon->setContent(L"A new message", L"");
    balloon->show();
    ticks(10);
    EXPECT_EQ(50, shownHeight());
    // A click while rising hides the window at once but does not stop the timer: the next tick
    // shows one more rising step, 55, and only the one after it turns back to 50.
    ASSERT_TRUE(click(L"notifcation_btnClose"));
    EXPECT_FALSE(IsWindowVisible(window));
    advance(10);  // one more frame where it was
    EXPECT_EQ(55, shownHeight());
    advance(10);
    EXPECT_EQ(50, shownHeight()) << "sliding down";
    ASSERT_TRUE(click(L"notifcation_btnClose"));
    EXPECT_FALSE(IsWindowVisible(window));
    advance(10);
    EXPECT_FALSE(IsWindowVisible(window)) << "while sliding down the button only hides it";
}

TEST_F(BalloonFrameTest, TheMessageLinkPostsItsNotificationOncePerShowing) {
    sessiontest::RecordingWindow mainWindow;
    ASSERT_NE(0, mainWindow.handle());
    // Messages go to registered windows. The window is a local of this test, so it is taken off
    // the list again at the end, before it is destroyed.
    userContext()->getNotifyMgr()->addNotifyWnd(mainWindow.handle());
    struct Case {
        MsgType type;
        int number;  // 0: none
        std::u16string s1, s2;
    } cases[] = {
        {MSG_TYPE_SHARE, 224, u"77", u"88"},
        {MSG_TYPE_TEAMSPACE_UPLOAD, 225, u"66", u"Team \u56E2"},
        {MSG_TYPE_TEAMSPACE_ADD_MEMBER, 225, u"66", u"Team \u56E2"},
        {MSG_TYPE_SYSTEM, 0, u"", u""},
        {MSG_TYPE_DELETE_SHARE, 0, u"", u""},
    };
    // Counted from what the window has already received, so that only messages caused by the
    // clicks below are compared.
    size_t expected = mainWindow.count();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        clearNotifications();
        balloon->setMessage(messageOf(c.type));
        balloon->setContent(L"Shared with you", L"");
        balloon->show();
        ticks(26);
        ASSERT_TRUE(click(L"notifcation_userInfo_dataContext"));
        // The first click uses the link up; this second one must add neither a tray event nor a
        // posted message.
        ASSERT_TRUE(click(L"notifcation_userInfo_dataContext"));
        EXPECT_EQ((std::vector<std::pair<WPARAM, LPARAM>>{{2, 0}}), trayEvents(L"notifyiconevent"))
            << "the main window comes forward once";
        if (c.number != 0) {
            ++expected;
            // The message is waited for before it is read, since it need not have arrived when
            // click returns.
            ASSERT_TRUE(mainWindow.waitForCount(expected));
            const auto got = mainWindow.received().back();
            EXPECT_EQ(c.number, got.number);
            EXPECT_EQ(c.s1, got.strings[0]);
            EXPECT_EQ(c.s2, got.strings[1]);
            EXPECT_EQ(u"", got.strings[2]);
        }
        // The next showing offers the link again.
        balloon->show();
        ASSERT_TRUE(click(L"notifcation_userInfo_dataContext"));
        // Notifications were not cleared since the first showing, so its one event and this one
        // make 2.
        EXPECT_EQ(2u, trayEvents(L"notifyiconevent").size());
        if (c.number != 0) {
            ++expected;
            ASSERT_TRUE(mainWindow.waitForCount(expected));
        }
    }
    // Three of the five types post, each once per showing and with two showings, which makes 6
    // above the starting count. An extra message from the other two types would show here.
    EXPECT_EQ(expected, mainWindow.count()) << "nothing else was posted";
    // Without a message the text leads nowhere.
    clearNotifications();
    balloon->setMessage(nullptr);
    balloon->show();
    ASSERT_TRUE(click(L"notifcation_userInfo_dataContext"));
    EXPECT_TRUE(trayEvents(L"notifyiconevent").empty());
    userContext()->getNotifyMgr()->removeNotifyWnd(mainWindow.handle());
}

TEST_F(BalloonFrameTest, OutsideTextShowsAsTextWithoutMarkupOrLinks) {
    auto* content = static_cast<CLabelUI*>(ctl(L"notifcation_userInfo_dataContext"));
    ASSERT_NE(nullptr, content);
    // An empty "shown" with a second line marks the case whose expected text is worked out from
    // the label's own font metrics further down.
    struct Case {
        std::wstring text, second, shown, tooltip;
    } cases[] = {
        {L"{c #FF0000}{a x}", L"", L"{c #FF0000}{a x}", L""},
        {L"Uploaded to {b}Team{/b}{n}", L"", L"Uploaded to {b}Team{/b}{n}", L""},
        {std::wstring(200, L'w'), L"\n{f 14}2 files", L"", std::wstring(200, L'w')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zplat::wideToUtf8(c.text));
        balloon->setContent(c.text.c_str(), c.second.c_str());
        // The label's text is parsed as the label would draw it. Braces that came through as
        // markup would turn into a link, font or colour, or vanish from the joined runs.
        const dui::HtmlText parsed = dui::parseHtmlText(content->GetText().GetData());
        std::wstring shown;
        for (const dui::HtmlRun& run : parsed.runs) {
            shown += run.text;
            EXPECT_EQ(-1, run.link);
            EXPECT_EQ(-1, run.font);
            EXPECT_EQ(0u, run.color);
        }
        EXPECT_TRUE(parsed.links.empty());
        if (c.second.empty()) {
            EXPECT_EQ(c.shown, shown);
        } else {
            // Cut to 360 pixels with an ellipsis, then the second line as it is.
            const std::wstring cut = content->GetEndellipsisText(c.text.c_str(), 360, 12).GetData();
            EXPECT_LT(cut.size(), c.text.size());
            EXPECT_EQ(cut + c.second, shown);
        }
        // The tooltip carries the uncut text when it had to be shortened and stays empty when it
        // fitted.
        EXPECT_EQ(c.tooltip, std::wstring(content->GetToolTip().GetData()));
    }
    // An empty main text keeps what the label showed.
    const std::wstring before = content->GetText().GetData();
    // The second line is dropped as well: it is not appended to the old text.
    balloon->setContent(L"", L"\nother");
    EXPECT_EQ(before, std::wstring(content->GetText().GetData()));
}

TEST_F(BalloonFrameTest, TheCheckBoxAndTheSettingsButtonTellTheTray) {
    balloon->setContent(L"Reminder", L"");
    balloon->show();
    ticks(26);
    auto* check = static_cast<CCheckBoxUI*>(ctl(L"notifcation_btnCheck"));
    EXPECT_EQ(L"no system reminders", std::wstring(check->GetText().GetData()));
    EXPECT_FALSE(check->GetCheck());
    ASSERT_TRUE(click(L"notifcation_btnCheck"));
    ASSERT_TRUE(click(L"notifcation_btnCheck"));
    // The first value is the opposite of the box: ticking it sends 0, clearing it sends 1.
    EXPECT_EQ((std::vector<std::pair<WPARAM, LPARAM>>{{0, 4}, {1, 4}}), trayEvents(L"notifyiconevent"));
    // Shown again, the box is cleared without telling anyone.
    ASSERT_TRUE(click(L"notifcation_btnCheck"));
    // The box is ticked at this point. Dropping that click's event leaves only what show itself
    // might send.
    clearNotifications();
    balloon->show();
    EXPECT_FALSE(check->GetCheck());
    EXPECT_TRUE(trayEvents(L"notifyiconevent").empty());
    ASSERT_TRUE(click(L"notifcation_btnSetting"));
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ((std::vector<std::pair<WPARAM, LPARAM>>{{1, 1}}), trayEvents(L"menuitemclick"));
}

// The balloon's routing, for every notification type a window of the program can get: its own
// Notify sends clicks of other controls to its buttons, follows the message on "link" (from any
// sender) or a click of its text, and reports the check box's changes; every other type does
// nothing (its map is not consulted).
TEST_F(BalloonFrameTest, EveryNotificationTypeReachesOnlyItsRoute) {
    // Without a message a click of the text leads nowhere, so one is needed here; the system type
    // posts nothing to the main window.
    balloon->setMessage(messageOf(MSG_TYPE_SYSTEM));
    balloon->setContent(L"Reminder", L"");
    CControlUI* content = ctl(L"notifcation_userInfo_dataContext");
    CControlUI* check = ctl(L"notifcation_btnCheck");
    CControlUI other;
    other.SetName(L"anything");
    for (const std::wstring& type : zivratest::notificationTypes()) {
        for (CControlUI* sender : {content, check, &other}) {
            SCOPED_TRACE(zplat::wideToUtf8(type) + " from " + zplat::wideToUtf8(sender->GetName().GetData()));
            // Each round starts with a fresh showing, which offers the link again and clears the
            // box. Notifications are cleared after it, so that only the Notify call below is
            // measured.
            balloon->show();
            clearNotifications();
            TNotifyUI msg{};
            msg.sType = type.c_str();
            msg.pSender = sender;
            static_cast<INotifyUI*>(balloon)->Notify(msg);
            const bool follows = type == L"link" || (type == L"click" && sender == content);
            const bool reportsCheck = type == L"selectchanged" && sender == check;
            const auto events = trayEvents(L"notifyiconevent");
            if (follows) {
                EXPECT_EQ((std::vector<std::pair<WPARAM, LPARAM>>{{2, 0}}), events);
            } else if (reportsCheck) {
                // Notify is called directly and the box itself is never clicked, so it is still
                // clear and the value is 1.
                EXPECT_EQ((std::vector<std::pair<WPARAM, LPARAM>>{{1, 4}}), events);
            } else {
                EXPECT_TRUE(events.empty());
            }
            EXPECT_TRUE(trayEvents(L"menuitemclick").empty());
        }
    }
}

}  // namespace
