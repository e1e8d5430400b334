// The notice strip in a host window laid out as the main window's frame (left column, header,
// the strip floating at the foot of the page area): colours by type, the text cut to the strip's
// width in font 12, the host's timer that hides it, its place from the window's size, and the
// message-text look-ups.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/text/Text.h"
#include "zivra/controls/NoticeInfo.h"
#include "zivra/controls/SimpleNoticeFrame.h"
#include "zivra/controls/tests/NoticeTestSupport.h"
#include "zivra/testkit/HostFrame.h"

namespace {

using namespace DuiLib;
using noticetest::textOfWidth;
using Vessa::SimpleNoticeFrame;

// Runs the strip inside a real host window whose message hook does the timed hiding. show() makes
// a new SimpleNoticeFrame for each notice, so what carries over from one notice to the next is
// what the controls and the timer hold.
class SimpleNoticeFrameTest : public zivratest::ProgramWindowTest {
protected:
    void SetUp() override {
        ProgramWindowTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked here before a window is made.
        if (HasFatalFailure()) return;
        host = std::make_unique<zivratest::HostFrame>(noticetest::stripHostSkin());
        // The host hides the strip when its timer 2 fires, as the main window does.
        host->onMessage = [this](zivratest::HostFrame& frame, UINT message, WPARAM wParam, LPARAM) {
            if (message != WM_TIMER || wParam != Vessa::kStripTimerId) return false;
            // A window timer repeats until it is killed, so this keeps hidden at one count for
            // each expiry.
            KillTimer(frame.GetHWND(), Vessa::kStripTimerId);
            SimpleNoticeFrame(&frame.manager()).hide();
            ++hidden;
            return true;
        };
        ASSERT_TRUE(host->open());
        pump();
    }
    void TearDown() override {
        // The window is destroyed and its messages pumped while the HostFrame object still exists.
        // The null check covers a SetUp that stopped before making the host.
        if (host && IsWindow(host->GetHWND())) DestroyWindow(host->GetHWND());
        pump();
        host.reset();
        ProgramWindowTest::TearDown();
    }
    CControlUI* strip() { return host->find(L"mianFrame_NoticeArea"); }
    CLabelUI* label() {
        return static_cast<CLabelUI*>(host->find(L"text_simpleNoticeMsg")->GetInterface(L"Label"));
    }
    void show(const std::wstring& text, int type) {
        SimpleNoticeFrame notice(&host->manager());
        notice.show(text, type);
        pump();
    }

    std::unique_ptr<zivratest::HostFrame> host;
    int hidden = 0;
};

TEST_F(SimpleNoticeFrameTest, ColoursFollowTheTypeAndAWarningKeepsTheTextColour) {
    struct Step {
        int type;
        DWORD background;
        DWORD text;
    };
    // The order matters, since type 3 sets only the background: the second step still has the
    // 0xFFCC4400 text of type 4, the fourth the 0xFF276600 of type 0. Type 9 comes out like 0 and
    // 1.
    const Step steps[] = {
        {4, 0xFFFCDDD7, 0xFFCC4400}, {3, 0xFFFED62F, 0xFFCC4400}, {0, 0xFFDAF0CC, 0xFF276600},
        {3, 0xFFFED62F, 0xFF276600}, {1, 0xFFDAF0CC, 0xFF276600}, {9, 0xFFDAF0CC, 0xFF276600},
        {4, 0xFFFCDDD7, 0xFFCC4400},
    };
    EXPECT_FALSE(strip()->IsVisible());
    for (const Step& s : steps) {
        show(L"Uploaded 3 files", s.type);
        EXPECT_TRUE(strip()->IsVisible()) << s.type;
        EXPECT_EQ(strip()->GetBkColor(), s.background) << s.type;
        EXPECT_EQ(label()->GetTextColor(), s.text) << s.type;
    }
    // What the strip shows is painted in those colours.
    const RECT r = strip()->GetPos();
    // The last step was type 4, hence its background; the probe sits near the right end, 2 px
    // below the top edge.
    EXPECT_EQ(pixel(r.right - 30, r.top + 2), 0xFFFCDDD7u);
}

TEST_F(SimpleNoticeFrameTest, TextIsCutToTheStripWidthInFont12) {
    struct Case {
        const char* name;
        std::wstring text;
        std::wstring shown;
        int labelWidth;
    };
    const std::wstring fits = textOfWidth(668, 12);
    const std::wstring over = textOfWidth(669, 12);         // its last letter is 6 px wide
    const std::wstring wide = std::wstring(60, L'\x6587');  // 12 px each
    // The 668 px limit holds for the text before the dots: 55 wide characters take 660 px and a
    // 56th would make 672, while 111 letters w take 666. The label is 28 px wider than an uncut
    // text and 12 px wider than what is left of a cut one.
    const Case cases[] = {
        {"668 px fit", fits, fits, 668 + 28},
        {"669 px are cut", over, over.substr(0, over.size() - 1) + L"...", 663 + 12},
        {"a long text", std::wstring(200, L'w'), std::wstring(111, L'w') + L"...", 666 + 12},
        {"wide characters", wide, wide.substr(0, 55) + L"...", 660 + 12},
        {"a line feed", L"Upload failed\nthe second line", L"Upload failed", 7 + 12 * 6 + 28},
        {"empty", L"", L"", 28},
    };
    for (const Case& c : cases) {
        show(c.text, 4);
        EXPECT_EQ(label()->GetText().str(), L"{f 12}" + c.shown + L"{/f}") << c.name;
        // The tooltip keeps the whole text, including the part cut off and the line after a line
        // feed.
        EXPECT_EQ(label()->GetToolTip().str(), c.text) << c.name;
        EXPECT_EQ(label()->GetFixedWidth(), c.labelWidth) << c.name;
        EXPECT_TRUE(label()->IsShowHtml()) << c.name;
    }
}

TEST_F(SimpleNoticeFrameTest, TheStripHidesFiveSecondsAfterTheLastNotice) {
    holdClock();
    show(L"first", 0);
    advance(3000);
    EXPECT_TRUE(strip()->IsVisible());
    show(L"second", 0);
    // This is 7999 ms after the first notice, well past its own five seconds, and 4999 ms after
    // the second; one more millisecond completes the second's 5000.
    advance(4999);
    EXPECT_TRUE(strip()->IsVisible()) << "the second notice started the time again";
    EXPECT_EQ(hidden, 0);
    advance(1);
    EXPECT_FALSE(strip()->IsVisible());
    EXPECT_EQ(hidden, 1);
    // Hiding is the host's: the user's close does the same at once.
    show(L"third", 0);
    // This call does not pass through the host's timer branch, so it does not add to hidden.
    SimpleNoticeFrame(&host->manager()).hide();
    EXPECT_FALSE(strip()->IsVisible());
}

TEST_F(SimpleNoticeFrameTest, AdjustPosPlacesTheStripAtTheFootOfThePage) {
    ASSERT_TRUE(MoveWindow(host->GetHWND(), 0, 0, 1000, 700, TRUE));
    pump();
    SimpleNoticeFrame notice(&host->manager());
    // 720 is the width a new object starts with, before adjustPos() reads the window's size.
    EXPECT_EQ(notice.availableWidth(), 720);
    notice.adjustPos();
    // With the page's corner at (200, 60), a 1000 x 700 window leaves 1000 - 200 = 800 across, and
    // the strip's top is 700 - 60 - 40 = 600 within the page. The strip is 1 px narrower than the
    // page and the label 40 px narrower.
    EXPECT_EQ(notice.availableWidth(), 800);
    EXPECT_EQ(strip()->GetFixedXY().cx, 0);
    EXPECT_EQ(strip()->GetFixedXY().cy, 600);
    EXPECT_EQ(strip()->GetFixedWidth(), 799);
    EXPECT_EQ(strip()->GetFixedHeight(), 40);
    EXPECT_EQ(label()->GetFixedWidth(), 760);
    EXPECT_EQ(label()->GetMinWidth(), 760);
    notice.show(L"placed", 0);
    pump();
    // "0,600,799,640" from the page's top-left corner (200, 60): the window's foot.
    const RECT r = strip()->GetPos();
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.top, 660);
    EXPECT_EQ(r.right, 999);
    EXPECT_EQ(r.bottom, 700);
    // A wider strip takes a longer text: the width computed serves this object's notices.
    const std::wstring text = textOfWidth(700, 12);
    // 700 px would be cut at the starting width, where 668 is the most that fits. The object that
    // ran adjustPos() is used here because the fixture's show() would make a new one.
    notice.show(text, 0);
    EXPECT_EQ(label()->GetText().str(), L"{f 12}" + text + L"{/f}");
}

TEST_F(SimpleNoticeFrameTest, NothingHappensWithoutTheStripsControls) {
    // The skin has a header but no strip or label. All three calls must return normally, leaving
    // the width at its starting 720 and the header at its height of 60.
    zivratest::HostFrame bare(
        L"<Window size=\"400,300\"><VerticalLayout name=\"mainframe_header\" height=\"60\"/></Window>");
    ASSERT_TRUE(bare.open());
    pump();
    SimpleNoticeFrame notice(&bare.manager());
    notice.show(L"nowhere", 4);
    notice.adjustPos();
    notice.hide();
    EXPECT_EQ(notice.availableWidth(), 720);
    EXPECT_EQ(bare.find(L"mainframe_header")->GetFixedHeight(), 60);
    // TearDown destroys only the fixture's host, so this window has to go before its frame leaves
    // scope.
    DestroyWindow(bare.GetHWND());
}

TEST_F(SimpleNoticeFrameTest, NoticesComeFromTheMessageFile) {
    setMessageText(L"MSGDESC", L"msg_resttask_doing", L"A %s task is running (100%%)");
    setMessageText(L"MSGDESC", L"msg_resttask_start", L"Started at 100%");
    // The look-up returns the stored text as it is; formatting fills in %s and turns %% into one
    // percent sign. A lone % at the end of a text without arguments comes through unchanged.
    EXPECT_EQ(Vessa::lookupMsgDesc(L"msg_resttask_doing"), L"A %s task is running (100%%)");
    EXPECT_EQ(Vessa::formatMsgDesc(L"msg_resttask_doing", L"copy"), L"A copy task is running (100%)");
    EXPECT_EQ(Vessa::formatMsgDesc(L"msg_resttask_start"), L"Started at 100%");
    EXPECT_EQ(Vessa::lookupMsgDesc(L"no_such_key"), L"");
    SimpleNoticeFrame notice(&host->manager());
    EXPECT_EQ(notice.showNotice(4, L"msg_resttask_doing", L"move"), 0);
    pump();
    EXPECT_EQ(label()->GetToolTip().str(), L"A move task is running (100%)");
    EXPECT_EQ(strip()->GetBkColor(), 0xFFFCDDD7u);
    // A missing key shows an empty strip.
    notice.showNotice(0, L"no_such_key");
    // The look-up gives an empty text for the key, so the label gets the same 28 px as the empty
    // case of the cutting test.
    pump();
    EXPECT_EQ(label()->GetFixedWidth(), 28);
    EXPECT_TRUE(strip()->IsVisible());
}

}  // namespace
