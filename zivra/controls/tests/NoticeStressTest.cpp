// Acceptance run of the notice boxes (label stress; run it under the address sanitizer): 500
// notices in bursts, identical and different, modeless and modal, each modal box's loop showing the
// next burst inside it, boxes answered by keys or closed for a newer identical one, and the
// manager replaced midway while boxes of it are still open. Throughout, at most one of identical
// boxes is visible; every window keeps its object (the sanitizer sees any use of a released one);
// at the end no box is left in memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>

#include "tools/testkit/StressSize.h"
#include "zivra/controls/tests/NoticeTestSupport.h"
#include "zivra/testkit/HostFrame.h"

namespace {

using namespace DuiLib;
using noticetest::boxManagers;
using Vessa::NoticeFrame;
using Vessa::NoticeMgr;

// Which manager showed it (the first or its successor), and what it shows.
using Identity = std::tuple<bool, int, int, std::wstring, std::wstring, int>;

NoticeFrame* boxOf(CPaintManagerUI* manager) {
    auto* window = reinterpret_cast<CWindowWnd*>(GetWindowLongPtrW(manager->GetPaintWindow(), GWLP_USERDATA));
    return dynamic_cast<NoticeFrame*>(window);
}

class NoticeStressTest : public zivratest::ProgramWindowTest {
protected:
    void SetUp() override {
        ProgramWindowTest::SetUp();
        if (HasFatalFailure()) return;
        for (int i = 0; i < 4; ++i)
            setMessageText(L"MSGDESC", L"stress_" + std::to_wstring(i),
                           L"Notice number " + std::to_wstring(i));
        host = std::make_unique<zivratest::HostFrame>(L"<Window size=\"900,700\"><VerticalLayout/></Window>");
        ASSERT_TRUE(host->open());
        manager = std::make_unique<NoticeMgr>(host->GetHWND(), nullptr);
        // Every modal box runs the next burst inside its loop, then is answered.
        dui::setModalHook([this](CWindowWnd& window, const std::wstring& className) {
            ASSERT_EQ(className, noticetest::boxClass());
            ++modalLoops;
            const HWND self = window.GetHWND();
            pump();
            checkIdentical();
            if (depth < 4) {
                ++depth;
                burst();
                --depth;
            }
            // Closed meanwhile for a newer identical notice, or answered now.
            if (IsWindow(self)) PostMessageW(self, WM_KEYDOWN, random() % 2 ? VK_RETURN : VK_ESCAPE, 1);
        });
    }
    void TearDown() override {
        for (CPaintManagerUI* m : boxManagers()) DestroyWindow(m->GetPaintWindow());
        pump();
        manager.reset();
        if (host && IsWindow(host->GetHWND())) DestroyWindow(host->GetHWND());
        pump();
        host.reset();
        ProgramWindowTest::TearDown();
    }

    unsigned random() { return static_cast<unsigned>(generator()); }

    // A few notices of a small pool, so that many are identical.
    void burst() {
        const int count = 1 + static_cast<int>(random() % 5);
        for (int i = 0; i < count && shown < total; ++i) {
            ++shown;
            if (shown == total / 2) {
                // The manager ends while boxes of it are open, some of them in loops on the stack;
                // they are no longer its successor's to keep single.
                for (CPaintManagerUI* m : boxManagers()) formerBoxes.insert(m->GetPaintWindow());
                manager = std::make_unique<NoticeMgr>(host->GetHWND(), nullptr);
                ++replaced;
            }
            const int type = static_cast<int>(random() % 5);
            const int buttons = static_cast<int>(random() % 3);
            const int showMode = random() % 3 == 0 ? Vessa::kShowModal : Vessa::kShowModeless;
            const std::wstring text = L"stress_" + std::to_wstring(random() % 4);
            const std::wstring title = random() % 2 ? L"" : L"msg_warning_title";
            manager->showNotice(buttons, type, showMode, false, false, false, title, text);
            pump();
            checkIdentical();
            // Now and then the user answers a box that is open.
            if (random() % 3 == 0) {
                const std::vector<CPaintManagerUI*> open = boxManagers();
                if (!open.empty()) {
                    CPaintManagerUI* target = open[random() % open.size()];
                    if (IsWindowEnabled(target->GetPaintWindow()) &&
                        boxOf(target)->showMode() == Vessa::kShowModeless)
                        PostMessageW(target->GetPaintWindow(), WM_KEYDOWN, VK_RETURN, 1);
                    pump();
                }
            }
        }
    }

    // At most one visible box of each notice; every box window has its object.
    void checkIdentical() {
        std::map<Identity, int> visible;
        for (CPaintManagerUI* m : boxManagers()) {
            NoticeFrame* box = boxOf(m);
            ASSERT_NE(box, nullptr) << "a box window without its object";
            ASSERT_EQ(box->GetHWND(), m->GetPaintWindow());
            if (!IsWindowVisible(m->GetPaintWindow())) continue;
            const Identity id{formerBoxes.count(m->GetPaintWindow()) != 0,
                              box->buttonMode(),
                              box->info().type,
                              box->info().titleKey,
                              box->info().textKey,
                              box->showMode()};
            if (++visible[id] > 1) ++duplicates;
        }
        maxOpen = std::max(maxOpen, static_cast<int>(boxManagers().size()));
    }

    std::unique_ptr<zivratest::HostFrame> host;
    std::unique_ptr<NoticeMgr> manager;
    std::set<HWND> formerBoxes;
    std::mt19937 generator{20240517};
    int total = testkit::stressSize(500, 120);
    int shown = 0;
    int depth = 0;
    int modalLoops = 0;
    int replaced = 0;
    int duplicates = 0;
    int maxOpen = 0;
};

TEST_F(NoticeStressTest, BurstsFromNestedModalLoops) {
    const int before = NoticeFrame::liveBoxes();
    while (shown < total) burst();
    pump();
    checkIdentical();
    EXPECT_EQ(duplicates, 0) << "identical boxes were visible together";
    EXPECT_GT(modalLoops, total / 10);
    EXPECT_EQ(replaced, 1);
    // The user closes what is left; then the manager ends.
    for (CPaintManagerUI* m : boxManagers()) PostMessageW(m->GetPaintWindow(), WM_KEYDOWN, VK_ESCAPE, 1);
    pump();
    EXPECT_TRUE(boxManagers().empty());
    manager.reset();
    EXPECT_EQ(NoticeFrame::liveBoxes(), before) << "boxes left in memory";
    std::printf("notices %d, modal loops %d, most boxes open at once %d\n", shown, modalLoops, maxOpen);
}

}  // namespace
