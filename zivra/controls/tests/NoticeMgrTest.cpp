// The manager of a window's notice boxes: one copy of an identical notice, the search for it, who
// owns a box and when it is released, and an answer that never outlives the box that gave it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "zivra/controls/tests/NoticeTestSupport.h"
#include "zivra/testkit/HostFrame.h"

namespace {

using namespace DuiLib;
using noticetest::boxManagers;
using noticetest::visibleBoxes;
using Vessa::NoticeFrame;
using Vessa::NoticeInfo;
using Vessa::NoticeMgr;

class NoticeMgrTest : public noticetest::NoticeBoxTest {
protected:
    void SetUp() override {
        NoticeBoxTest::SetUp();
        if (HasFatalFailure()) return;
        setMessageText(L"MSGDESC", L"text_a", L"First notice");
        setMessageText(L"MSGDESC", L"text_b", L"Second notice");
        livingBefore = NoticeFrame::liveBoxes();
    }
    int living() const { return NoticeFrame::liveBoxes() - livingBefore; }
    void modeless(NoticeMgr& m, const wchar_t* textKey, int type = 1, int buttons = 0) {
        m.showNotice(buttons, type, Vessa::kShowModeless, false, false, false, L"", textKey);
        pump();
    }
    int livingBefore = 0;
};

TEST_P(NoticeMgrTest, TheSameNoticeTwiceLeavesOneOpen) {
    NoticeMgr manager(nullptr, nullptr);
    modeless(manager, L"text_a");
    const HWND first = boxManagers().back()->GetPaintWindow();
    modeless(manager, L"text_a");
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(visibleBoxes(), 1);
    EXPECT_EQ(manager.boxes().size(), 1u);
    // The box taken out went with its window.
    EXPECT_EQ(living(), 1);
    // Another text, type or button mode is another notice.
    modeless(manager, L"text_b");
    modeless(manager, L"text_a", 3);
    modeless(manager, L"text_a", 1, 1);
    EXPECT_EQ(visibleBoxes(), 4);
    EXPECT_EQ(living(), 4);
}

TEST_P(NoticeMgrTest, FindSameNoticeComparesEveryPartAndTakesTheBoxOut) {
    NoticeMgr manager(nullptr, nullptr);
    manager.showNotice(1, 3, Vessa::kShowModeless, false, false, false, L"msg_warning_title", L"text_a");
    pump();
    NoticeInfo same;
    same.type = 3;
    same.titleKey = L"msg_warning_title";
    same.textKey = L"text_a";
    struct Case {
        const char* name;
        int buttons;
        int type;
        const wchar_t* titleKey;
        const wchar_t* textKey;
        int showMode;
    };
    const Case others[] = {
        {"button mode", 0, 3, L"msg_warning_title", L"text_a", 0},
        {"type", 1, 4, L"msg_warning_title", L"text_a", 0},
        {"title key", 1, 3, L"", L"text_a", 0},
        {"text key", 1, 3, L"msg_warning_title", L"text_b", 0},
        {"show mode", 1, 3, L"msg_warning_title", L"text_a", 1},
    };
    for (const Case& c : others) {
        NoticeInfo info;
        info.type = c.type;
        info.titleKey = c.titleKey;
        info.textKey = c.textKey;
        EXPECT_EQ(manager.findSameNotice(c.buttons, info, c.showMode), nullptr) << c.name;
    }
    NoticeFrame* found = manager.findSameNotice(1, same, 0);
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(manager.boxes().empty());
    EXPECT_EQ(manager.findSameNotice(1, same, 0), nullptr);
    // The caller owns what it took.
    EXPECT_TRUE(IsWindowVisible(found->GetHWND()));
    delete found;
    EXPECT_EQ(visibleBoxes(), 0);
    EXPECT_EQ(living(), 0);
}

TEST_P(NoticeMgrTest, AnIdenticalModalNoticeClosesTheOpenOneWithoutAnAnswer) {
    // A yes from an earlier box must not pass for the answer of a box that nobody answered.
    NoticeMgr manager(nullptr, nullptr);
    int loops = 0;
    onModal(noticetest::boxClass(), [&](CWindowWnd&) {
        ++loops;
        NoticeFrame::answer_ = true;
        // The same question again, from inside the first box's loop: the first box closes.
        manager.showNotice(2, 2, Vessa::kShowModal, false, false, false, L"", L"text_a");
    });
    onModal(noticetest::boxClass(), [&](CWindowWnd&) {
        ++loops;
        EXPECT_FALSE(NoticeFrame::answer_);
        pump();
        EXPECT_EQ(visibleBoxes(), 1);
        key(VK_ESCAPE);
    });
    manager.showNotice(2, 2, Vessa::kShowModal, false, false, false, L"", L"text_a");
    EXPECT_EQ(loops, 2);
    EXPECT_FALSE(NoticeFrame::answer_);
    EXPECT_EQ(visibleBoxes(), 0);
    EXPECT_EQ(manager.boxes().size(), 1u);
    EXPECT_EQ(living(), 1);
}

TEST_P(NoticeMgrTest, ABoxEndedByAQuitLeavesNoYes) {
    NoticeMgr manager(nullptr, nullptr);
    NoticeFrame::answer_ = true;
    onModal(noticetest::boxClass(), [](CWindowWnd&) { PostQuitMessage(0); });
    manager.showNotice(2, 2, Vessa::kShowModal, false, false, false, L"", L"text_a");
    EXPECT_FALSE(NoticeFrame::answer_);
    MSG quit{};
    EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        << "the quit goes on to the outer loop";
}

TEST_P(NoticeMgrTest, BoxesLiveAsLongAsTheirWindows) {
    auto manager = std::make_unique<NoticeMgr>(nullptr, nullptr);
    modeless(*manager, L"text_a");
    modeless(*manager, L"text_b");
    // A box the user closed stays in the list, a closed window, until the manager ends.
    ASSERT_TRUE(click(L"btn_ok"));
    EXPECT_EQ(visibleBoxes(), 1);
    EXPECT_EQ(manager->boxes().size(), 2u);
    EXPECT_EQ(living(), 2);
    // The manager ends while one box is still open: that box stays until its window goes.
    manager.reset();
    EXPECT_EQ(living(), 1);
    EXPECT_EQ(visibleBoxes(), 1);
    NoticeFrame::answer_ = false;
    ASSERT_TRUE(click(L"btn_ok"));
    EXPECT_TRUE(NoticeFrame::answer_);
    EXPECT_EQ(living(), 0);
}

TEST_P(NoticeMgrTest, AManagerThatEndsDuringItsBoxesLoopLeavesTheBoxToItsWindow) {
    auto manager = std::make_unique<NoticeMgr>(nullptr, nullptr);
    onModal(noticetest::boxClass(), [&](CWindowWnd&) {
        pump();
        manager.reset();
        EXPECT_EQ(living(), 1);
        key(VK_RETURN);
    });
    manager->showNotice(1, 2, Vessa::kShowModal, false, false, false, L"", L"text_a");
    EXPECT_TRUE(NoticeFrame::answer_);
    EXPECT_EQ(living(), 0);
    EXPECT_EQ(boxManagers().size(), 0u);
}

TEST_P(NoticeMgrTest, BoxesAreOwnedByTheParentWindow) {
    zivratest::HostFrame host(L"<Window size=\"800,600\"><VerticalLayout bkcolor=\"#FFFFFFFF\"/></Window>");
    ASSERT_TRUE(host.open());
    pump();
    NoticeMgr manager(host.GetHWND(), nullptr);
    bool ownerDisabled = false;
    onModal(noticetest::boxClass(), [&](CWindowWnd& window) {
        ownerDisabled = !IsWindowEnabled(host.GetHWND());
        EXPECT_EQ(GetWindow(window.GetHWND(), GW_OWNER), host.GetHWND());
        // Centred on its owner.
        RECT r{};
        GetWindowRect(window.GetHWND(), &r);
        EXPECT_EQ(r.left, (800 - 500) / 2);
        key(VK_ESCAPE);
    });
    manager.showNotice(0, 1, Vessa::kShowModal, false, false, false, L"", L"text_a");
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(host.GetHWND()));
    ASSERT_EQ(manager.boxes().size(), 1u);
    EXPECT_EQ(manager.boxes()[0]->parentWindow(), host.GetHWND());
    // The owner's end takes its open boxes with it.
    modeless(manager, L"text_b");
    const HWND open = boxManagers().back()->GetPaintWindow();
    DestroyWindow(host.GetHWND());
    pump();
    EXPECT_FALSE(IsWindow(open));
}

INSTANTIATE_TEST_SUITE_P(Languages, NoticeMgrTest, ::testing::Values(zivratest::kEnglish),
                         zivratest::languageName);

}  // namespace
