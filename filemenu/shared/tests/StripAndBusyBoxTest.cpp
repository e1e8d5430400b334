// The plug-ins' notice strip in a host window (the cut at 668 pixels of font 12, the first line,
// the tooltip, the colours by type, the host's timer 2 that hides it) and their busy box with the
// shipped skin in both languages (the job on its worker, a job faster than the window, closes
// refused while it runs, a job that throws, a window that cannot be made).
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>

#include "filemenu/shared/CommonLoadingFrame.h"
#include "filemenu/shared/SimpleNoticeFrame.h"
#include "filemenu/shared/tests/support/PluginWindowTest.h"
#include "platform/clock/Clock.h"
#include "platform/dui/Label.h"
#include "tools/testkit/TempDir.h"

namespace {

using namespace DuiLib;
using Vessa::CommonLoadingFrame;
using Vessa::SimpleNoticeFrame;

// ---- the strip ----

class NoticeStripTest : public plugintest::PluginWindowTest {
protected:
    void SetUp() override {
        plugintest::PluginWindowTest::SetUp();
        for (const char* file : {"Language/EnglishMsg.ini", "Language/ChineseMsg.ini"})
            writeFile(file, "[MSGDESC]\nmsg_uploaded=%d files uploaded to %s\n");
        ASSERT_NO_FATAL_FAILURE(openPage(
            L"<Window size=\"800,300\"><Font id=\"12\" name=\"fixed\" size=\"12\" default=\"true\"/>"
            L"<VerticalLayout><HorizontalLayout name=\"mianFrame_NoticeArea\" height=\"30\" "
            L"visible=\"false\">"
            L"<Label name=\"text_simpleNoticeMsg\"/></HorizontalLayout><Control/></VerticalLayout></Window>",
            L"host", [this](duitest::TestFrame& f) {
                // The host ends its timer 2 when it fires and hides the strip.
                f.onMessage = [this](duitest::TestFrame& host, UINT message, WPARAM id, LPARAM) {
                    if (message != WM_TIMER || id != SimpleNoticeFrame::kHideTimerId) return false;
                    KillTimer(host.GetHWND(), id);
                    ++hideTimers;
                    strip->hide();
                    return true;
                };
            }));
        strip = std::make_unique<SimpleNoticeFrame>(&frame->manager());
    }
    void TearDown() override {
        strip.reset();
        plugintest::PluginWindowTest::TearDown();
    }
    CLabelUI* label() { return static_cast<CLabelUI*>(ctl(L"text_simpleNoticeMsg")); }
    CControlUI* area() { return ctl(L"mianFrame_NoticeArea"); }

    std::unique_ptr<SimpleNoticeFrame> strip;
    int hideTimers = 0;
};

// In font 12 of the fixed metric a capital is 7 px wide and every other letter 6 px: "AA" and
// 109 letters make 668 px, the most the strip shows whole.
TEST_F(NoticeStripTest, TheTextIsCutAt668Pixels) {
    const std::wstring fits = L"AA" + std::wstring(109, L'b');
    struct Case {
        const char* what;
        std::wstring text;
        std::wstring shown;
        int width;
    } cases[] = {
        {"668 px: whole", fits, fits, 668 + 28},
        {"669 px and more: cut", fits + L"b", fits + L"...", 668 + 12},
        {"far longer: cut at the same place", fits + std::wstring(200, L'c'), fits + L"...", 668 + 12},
        {"a short text", L"Saved", L"Saved", 7 + 4 * 6 + 28},
        {"only the first line", L"First line\nsecond line", L"First line", 7 + 9 * 6 + 28},
        {"a long first line", fits + L"b\nnext", fits + L"...", 668 + 12},
        {"empty", L"", L"", 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        strip->show(c.text, 0);
        pump();
        EXPECT_EQ(label()->GetText().str(), L"{f 12}" + c.shown + L"{/f}");
        EXPECT_TRUE(label()->IsShowHtml());
        EXPECT_EQ(label()->GetToolTip().str(), c.text) << "the whole text as tooltip";
        EXPECT_EQ(label()->GetFixedWidth(), c.width);
        EXPECT_TRUE(area()->IsVisible());
    }
}

// Colours by type: failure, warning (the text keeps its colour), and every other type success.
TEST_F(NoticeStripTest, ColoursByType) {
    struct Case {
        int type;
        DWORD background, text;
    } cases[] = {{4, 0xFFFCDDD7, 0xFFCC4400}, {3, 0xFFFED62F, 0xFFCC4400}, {0, 0xFFDAF0CC, 0xFF276600},
                 {3, 0xFFFED62F, 0xFF276600}, {7, 0xFFDAF0CC, 0xFF276600}, {1, 0xFFDAF0CC, 0xFF276600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        strip->show(L"Notice", c.type);
        EXPECT_EQ(area()->GetBkColor(), c.background);
        EXPECT_EQ(label()->GetTextColor(), c.text);
    }
}

// The strip stays 5000 ms: then the host's timer 2 fires and the host hides it.
TEST_F(NoticeStripTest, TheHostHidesTheStripAfter5000Ms) {
    // The clock all but stops: only advance() moves it, so the 5000 ms are counted exactly.
    holdClock();
    strip->show(L"Uploaded", 0);
    pump();
    advance(4999);
    EXPECT_TRUE(area()->IsVisible());
    EXPECT_EQ(hideTimers, 0);
    advance(1);
    EXPECT_GE(hideTimers, 1);
    EXPECT_FALSE(area()->IsVisible());
    // A notice in a host without the strip shows nothing and starts no timer.
    int otherTimers = 0;
    duitest::TestFrame other(L"<Window size=\"100,100\"><Label name=\"text_simpleNoticeMsg\"/></Window>");
    other.onMessage = [&](duitest::TestFrame&, UINT message, WPARAM, LPARAM) {
        if (message == WM_TIMER) ++otherTimers;
        return false;
    };
    ASSERT_TRUE(other.Create(nullptr, L"other", WS_POPUP, 0));
    SimpleNoticeFrame elsewhere(&other.manager());
    elsewhere.show(L"Uploaded", 0);
    advance(5000);
    EXPECT_EQ(otherTimers, 0);
    EXPECT_EQ(other.find(L"text_simpleNoticeMsg")->GetText().str(), L"");
    DestroyWindow(other.GetHWND());
    pump();
    zplat::setClockSpeed(1.0);
}

// showNotice takes its text from the message file and fills in the arguments.
TEST_F(NoticeStripTest, ShowNoticeFillsInTheMessage) {
    strip->showNotice(0, L"msg_uploaded", {3, L"My Files"});
    EXPECT_EQ(label()->GetToolTip().str(), L"3 files uploaded to My Files");
    strip->showNotice(4, L"msg_not_there");
    EXPECT_EQ(label()->GetToolTip().str(), L"");
    EXPECT_EQ(area()->GetBkColor(), 0xFFFCDDD7u);
}

// ---- the busy box ----

class BusyBoxTest : public plugintest::PluginWindowTest {
protected:
    void SetUp() override {
        plugintest::PluginWindowTest::SetUp();
        for (const std::string language : {"ch", "en"})
            writeFile("skin/" + language + "/CommonLoadingFrame.xml",
                      testkit::readFile(std::string(PLUGIN_SHIPPED_SKIN) + "/" + language +
                                        "/CommonLoadingFrame.xml"));
        ASSERT_NO_FATAL_FAILURE(openPage(
            L"<Window size=\"600,400\"><VerticalLayout><Button name=\"b\"/></VerticalLayout></Window>",
            L"host"));
        MoveWindow(host(), 100, 50, 600, 400, TRUE);
    }
    HWND host() { return frame->GetHWND(); }
    static std::wstring folder(const char* language) {
        return std::wstring(L"C:\\zivra\\skin\\") + (language[0] == 'c' ? L"ch" : L"en") + L"\\";
    }
    // Every way a user asks a window to close: none closes the box while its job runs.
    static void askToClose(HWND box) {
        PostMessageW(box, WM_CLOSE, 0, 0);
        PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0);
        PostMessageW(box, WM_SYSKEYDOWN, VK_F4, LPARAM(1) << 29);
    }
};

// The job runs on a worker while the box, a small tool window over the host, blocks the host;
// closing is refused until the job has ended, then the box closes itself and the host is enabled
// again.
TEST_F(BusyBoxTest, TheJobRunsBehindTheBox) {
    for (const char* language : {"ch", "en"}) {
        SCOPED_TRACE(language);
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<DWORD> jobThread{0};
        std::atomic<bool> ended{false};
        bool modalRan = false;
        onModal(L"CommonLoadingFrame", [&](CWindowWnd& box) {
            modalRan = true;
            const HWND window = box.GetHWND();
            EXPECT_TRUE(IsWindowVisible(window));
            EXPECT_FALSE(IsWindowEnabled(host())) << "the host takes no input";
            EXPECT_EQ(GetWindow(window, GW_OWNER), host());
            EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & WS_POPUP, WS_POPUP);
            EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)) & WS_EX_TOOLWINDOW,
                      WS_EX_TOOLWINDOW);
            RECT r{};
            GetWindowRect(window, &r);
            EXPECT_EQ(r.right - r.left, 240) << "the skin's size";
            EXPECT_EQ(r.bottom - r.top, 72);
            EXPECT_EQ(r.left, 100 + (600 - 240) / 2) << "centred on the host";
            EXPECT_EQ(r.top, 50 + (400 - 72) / 2);
            askToClose(window);
            pump();
            EXPECT_TRUE(IsWindow(window)) << "closed while the job runs";
            release.set_value();
        });
        CommonLoadingFrame::create(folder(language), host(), [&] {
            jobThread = GetCurrentThreadId();
            released.wait();
            ended = true;
        });
        EXPECT_TRUE(modalRan);
        EXPECT_TRUE(ended);
        EXPECT_NE(jobThread.load(), GetCurrentThreadId());
        EXPECT_TRUE(IsWindowEnabled(host()));
        EXPECT_EQ(FindWindowW(L"CommonLoadingFrame", nullptr), nullptr);
    }
}

// A job that ends before the box is shown still closes it (its close waits in the queue); a job
// that throws, or no job at all, ends like any other; the frame may be dropped at once.
TEST_F(BusyBoxTest, QuickThrowingAndEmptyJobs) {
    struct Case {
        const char* what;
        boost::function<void()> job;
    } cases[] = {
        {"a job of no time", [] {}},
        {"a job that throws an exception", [] { throw std::runtime_error("lost"); }},
        {"a job that throws something else", [] { throw 42; }},
        {"no job", boost::function<void()>()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        onModal(L"CommonLoadingFrame", [](CWindowWnd&) {});
        EXPECT_NE(CommonLoadingFrame::create(folder("en"), host(), c.job), nullptr);
        EXPECT_TRUE(IsWindowEnabled(host()));
        EXPECT_EQ(FindWindowW(L"CommonLoadingFrame", nullptr), nullptr);
    }
    // Without a parent.
    onModal(L"CommonLoadingFrame", [](CWindowWnd&) {});
    bool ran = false;
    CommonLoadingFrame::create(folder("ch"), nullptr, [&] { ran = true; });
    EXPECT_TRUE(ran);
}

// A folder without the skin: no window, so no job.
TEST_F(BusyBoxTest, NoWindowNoJob) {
    bool ran = false;
    EXPECT_NE(CommonLoadingFrame::create(L"C:\\zivra\\skin\\none\\", host(), [&] { ran = true; }), nullptr);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(unscriptedModals().empty());
    EXPECT_TRUE(IsWindowEnabled(host()));
}

}  // namespace
