// The busy windows through the UI fixture with the program's own skin: jobs of 0 ms and of 1500 ms
// on the platform clock, a throwing job, a close asked while the job runs, the window's kind and
// place, and the wait for a thread that is already running.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>

#include "platform/clock/Clock.h"
#include "platform/dui/tests/PageTest.h"
#include "zivra/ui_kit/CommonLoadingFrame.h"
#include "zivra/ui_kit/DelayLoadingFrame.h"
#include "zivra/ui_kit/tests/support/ProgramSkins.h"

namespace {

using namespace DuiLib;
using duitest::PageTest;
using Vessa::CommonLoadingFrame;
using Vessa::DelayLoadingFrame;

class CommonLoadingFrameTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        for (const std::string language : {"ch", "en"}) {
            const std::string skin = uikittest::programSkin(language + "/CommonLoadingFrame.xml");
            ASSERT_FALSE(skin.empty());
            writeFile("skin/" + language + "/CommonLoadingFrame.xml", skin);
        }
        ASSERT_NO_FATAL_FAILURE(openPage(
            L"<Window size=\"600,400\"><VerticalLayout><Button name=\"b\"/></VerticalLayout></Window>",
            L"page"));
        MoveWindow(parent(), 100, 50, 600, 400, TRUE);
    }
    HWND parent() { return frame->GetHWND(); }
    static RECT rectOf(HWND window) {
        RECT r{};
        GetWindowRect(window, &r);
        return r;
    }
    // What every busy window is while its modal loop runs.
    static void expectBusyWindow(CWindowWnd& window, HWND owner, DWORD style, DWORD exStyle) {
        EXPECT_TRUE(IsWindowVisible(window.GetHWND()));
        EXPECT_FALSE(IsWindowEnabled(owner)) << "the window below takes no input";
        EXPECT_EQ(GetWindow(window.GetHWND(), GW_OWNER), owner);
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window.GetHWND(), GWL_STYLE)) & style, style);
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window.GetHWND(), GWL_EXSTYLE)) & exStyle, exStyle);
        wchar_t name[64] = {};
        GetWindowTextW(window.GetHWND(), name, 64);
        EXPECT_EQ(std::wstring(name), L"CommonLoadingFrame");
        const RECT r = rectOf(window.GetHWND());
        EXPECT_EQ(r.right - r.left, 240) << "the skin's size";
        EXPECT_EQ(r.bottom - r.top, 72);
    }
    // Asks the window to close every way a user can, and checks that it stays.
    void askToClose(CWindowWnd& window) {
        PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
        PostMessageW(window.GetHWND(), WM_SYSCOMMAND, SC_CLOSE, 0);
        pump();
        EXPECT_TRUE(IsWindow(window.GetHWND())) << "closed while the work runs";
    }
};

TEST_F(CommonLoadingFrameTest, JobsOnTheirWorkerBehindAModalWindow) {
    struct Case {
        const char* what;
        int jobMs;
        bool throws;
        bool askToClose;
    } cases[] = {
        {"a job that ends at once", 0, false, false},
        {"a job of 1500 ms", 1500, false, false},
        {"a close asked during the job", 1500, false, true},
        {"a job that throws", 0, true, false},
        {"a job that throws after a while, a close asked before", 1500, true, true},
    };
    const DWORD uiThread = GetCurrentThreadId();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<DWORD> jobThread{0};
        std::atomic<bool> ended{false};
        bool modalRan = false;
        onModal(L"CommonLoadingFrame", [&](CWindowWnd& window) {
            modalRan = true;
            expectBusyWindow(window, parent(), WS_POPUP, WS_EX_TOOLWINDOW);
            // Centred on the page.
            const RECT r = rectOf(window.GetHWND());
            EXPECT_EQ(r.left, 100 + (600 - 240) / 2);
            EXPECT_EQ(r.top, 50 + (400 - 72) / 2);
            if (c.askToClose) askToClose(window);
            if (c.jobMs > 0) {
                pump();
                EXPECT_TRUE(IsWindow(window.GetHWND())) << "the job still runs";
                advance(c.jobMs);
            }
        });
        // The job's work lasts jobMs of the platform clock from now, which the test moves on.
        const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(c.jobMs);
        auto done = CommonLoadingFrame::create(L"skin\\ch\\", parent(), [&] {
            jobThread = GetCurrentThreadId();
            while (GetTickCount64() < until) Sleep(5);
            ended = true;
            if (c.throws) throw std::runtime_error("the server went away");
        });
        ASSERT_NE(done, nullptr);
        EXPECT_TRUE(modalRan);
        EXPECT_TRUE(ended) << "create returns only after the job";
        EXPECT_NE(jobThread.load(), 0u);
        EXPECT_NE(jobThread.load(), uiThread) << "the job ran on the UI thread";
        EXPECT_TRUE(IsWindowEnabled(parent()));
        EXPECT_TRUE(unscriptedModals().empty());
    }
}

TEST_F(CommonLoadingFrameTest, OverARectangleInEitherLanguage) {
    const RECT over{700, 300, 1100, 500};
    for (const wchar_t* folder : {L"skin\\ch\\", L"skin\\en\\"}) {
        onModal(L"CommonLoadingFrame", [&](CWindowWnd& window) {
            const RECT r = rectOf(window.GetHWND());
            EXPECT_EQ(r.left, 700 + (400 - 240) / 2);
            EXPECT_EQ(r.top, 300 + (200 - 72) / 2);
            EXPECT_EQ(r.right - r.left, 240);
        });
        bool ran = false;
        CommonLoadingFrame::createOverRect(folder, parent(), over, [&] { ran = true; });
        EXPECT_TRUE(ran);
    }
}

TEST_F(CommonLoadingFrameTest, AJobThatThrowsSomethingElseStillEnds) {
    onModal(L"CommonLoadingFrame", [](CWindowWnd&) {});
    CommonLoadingFrame::create(L"skin\\ch\\", parent(), [] { throw 42; });
    EXPECT_TRUE(IsWindowEnabled(parent()));
}

TEST_F(CommonLoadingFrameTest, WithoutAJobOrASkin) {
    // No job: nothing to wait for, no window (a modal would fail the test unscripted).
    EXPECT_NE(CommonLoadingFrame::create(L"skin\\ch\\", parent(), nullptr), nullptr);
    // A skin folder without the skin: the job still runs, on a worker, and create waits for it.
    std::atomic<DWORD> jobThread{0};
    CommonLoadingFrame::create(L"skin\\nowhere\\", parent(), [&] { jobThread = GetCurrentThreadId(); });
    EXPECT_NE(jobThread.load(), 0u);
    EXPECT_NE(jobThread.load(), GetCurrentThreadId());
    EXPECT_TRUE(unscriptedModals().empty());
}

TEST_F(CommonLoadingFrameTest, ThePartOutlivesNothingItShares) {
    // The frame dropped at once after create: the worker's last steps touch only what it holds.
    for (int i = 0; i < 20; ++i) {
        onModal(L"CommonLoadingFrame", [](CWindowWnd&) {});
        CommonLoadingFrame::create(L"skin\\ch\\", parent(), [] {}).reset();
    }
    EXPECT_TRUE(unscriptedModals().empty());
}

TEST_F(CommonLoadingFrameTest, WaitingForAThreadAlreadyRunning) {
    struct Case {
        const char* what;
        RECT rect;
        bool window;
    } cases[] = {
        {"left edge 0: no window", RECT{0, 10, 300, 200}, false},
        {"a window over the rectangle", RECT{200, 100, 600, 300}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> ended{false};
        boost::thread work([released, &ended] {
            released.wait();
            ended = true;
        });
        bool modalRan = false;
        if (c.window) {
            onModal(L"CommonLoadingFrame", [&](CWindowWnd& window) {
                modalRan = true;
                // The frame's caption is dropped as for every skinned window.
                expectBusyWindow(window, parent(), WS_OVERLAPPEDWINDOW & ~WS_CAPTION, WS_EX_STATICEDGE);
                const RECT r = rectOf(window.GetHWND());
                EXPECT_EQ(r.left, 200 + (400 - 240) / 2);
                EXPECT_EQ(r.top, 100 + (200 - 72) / 2);
                askToClose(window);
                release.set_value();
            });
        } else {
            release.set_value();
        }
        std::unique_ptr<DelayLoadingFrame> handle =
            DelayLoadingFrame::create(L"skin\\en\\", parent(), c.rect, &work);
        EXPECT_NE(handle, nullptr);
        EXPECT_EQ(modalRan, c.window);
        EXPECT_TRUE(ended) << "create returns only after the thread";
        EXPECT_FALSE(work.joinable()) << "the thread was joined";
        EXPECT_TRUE(IsWindowEnabled(parent()));
    }
    // A thread that is not running (or none) is nothing to wait for.
    boost::thread none;
    EXPECT_NE(DelayLoadingFrame::create(L"skin\\en\\", parent(), RECT{5, 5, 50, 50}, &none), nullptr);
    EXPECT_NE(DelayLoadingFrame::create(L"skin\\en\\", parent(), RECT{5, 5, 50, 50}, nullptr), nullptr);
    EXPECT_TRUE(unscriptedModals().empty());
}

}  // namespace
