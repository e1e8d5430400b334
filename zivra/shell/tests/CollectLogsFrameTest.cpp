// The collect-logs confirmation headless: every way of closing it and what it answers.
#include <gtest/gtest.h>

#include "zivra/shell/CollectLogsFrame.h"
#include "zivra/testkit/HostFrame.h"
#include "zivra/testkit/NotifyMapTable.h"
#include "zivra/testkit/ProgramWindowTest.h"

namespace {

// Opens the confirmation as a modal window over a host frame, closes it in six ways and checks
// both the modal return value and the answer left in the frame. A script registered with onModal
// acts while showModal is running, and the result is read once showModal has returned. A second
// test checks the window's notification map by itself, without opening a window. The modal test
// runs once for each language.
class CollectLogsFrameTest : public zivratest::LanguageParam {};

TEST_P(CollectLogsFrameTest, EveryWayOfClosingEndsWithOneAndOnlyConfirmingCollects) {
    zivratest::HostFrame parent(L"<Window size=\"600,400\"><VerticalLayout/></Window>");
    ASSERT_TRUE(parent.open());
    enum Way { Collect, Cancel, CloseButton, Enter, Escape, SystemClose };
    const struct {
        const char* way;
        Way how;
        int result;
    } cases[] = {
        {"collect", Collect, 1}, {"cancel", Cancel, 0}, {"close", CloseButton, 0},
        {"Enter", Enter, 1},     {"Escape", Escape, 0}, {"system close", SystemClose, 0},
    };
    // The parent is shared, but each way gets a new frame, so no answer is left over from the case
    // before.
    for (const auto& c : cases) {
        Vessa::CollectLogsFrame frame(parent.GetHWND());
        RECT placed{}, host{};
        // Registered before showModal, which does not return until the script has closed the
        // window.
        onModal(L"CollectLogsFrame", [&](DuiLib::CWindowWnd& window) {
            // Measured here because the window is gone by the time the centring is checked.
            GetWindowRect(window.GetHWND(), &placed);
            // The caption's maximise is ignored and a caption double click swallowed.
            SendMessageW(window.GetHWND(), WM_SYSCOMMAND, 0xF032, 0);
            SendMessageW(window.GetHWND(), WM_NCLBUTTONDBLCLK, 0, 0);
            // Neither message may have closed the window, or the way under test would act on
            // nothing.
            EXPECT_TRUE(IsWindow(window.GetHWND()));
            switch (c.how) {
                case Collect:
                    EXPECT_TRUE(click(L"btn_collectLogs"));
                    break;
                case Cancel:
                    EXPECT_TRUE(click(L"btn_cancel"));
                    break;
                case CloseButton:
                    EXPECT_TRUE(click(L"btn_close"));
                    break;
                case Enter:
                    key(VK_RETURN);
                    break;
                case Escape:
                    key(VK_ESCAPE);
                    break;
                case SystemClose:
                    // Posted, not sent, so the modal loop handles it after this script has
                    // returned.
                    PostMessageW(window.GetHWND(), WM_SYSCOMMAND, SC_CLOSE, 0);
                    break;
            }
        });
        // The return value is 1 however the window closes, so callers have to read result to tell
        // a confirmation from a cancel.
        EXPECT_EQ(1u, frame.showModal()) << c.way;
        EXPECT_EQ(c.result, frame.result) << c.way;
        GetWindowRect(parent.GetHWND(), &host);
        EXPECT_EQ((host.left + host.right) / 2, (placed.left + placed.right) / 2) << "centred on its parent";
    }
    // No dialog other than the scripted one may have come up.
    EXPECT_TRUE(unscriptedModals().empty());
}

INSTANTIATE_TEST_SUITE_P(Languages, CollectLogsFrameTest,
                         ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

struct CollectLogsFrameMap : zivratest::NotifyMapOf<Vessa::CollectLogsFrame> {
    // Named through this derived struct because C++ lets a subclass form a pointer to an inherited
    // protected member only through itself.
    static DuiLib::DUI_PMSG onClick() { return &dui::detail::callHandler<&CollectLogsFrameMap::OnClick>; }
};

// A map of the window's own, not only its base's: clicks from any control reach its buttons'
// handler, and no other type reaches any handler.
TEST(CollectLogsFrameMapTest, OnlyClicksReachTheCollectLogsWindow) {
    const zivratest::NotifyMapRow row{
        "collect-logs window", CollectLogsFrameMap::get(), {{L"click", CollectLogsFrameMap::onClick()}}};
    // If the window declared no map of its own, both calls would give the base's map.
    EXPECT_NE(CollectLogsFrameMap::get(), zivratest::NotifyMapOf<DuiLib::WindowImplBase>::get());
    // The empty name stands for a control without one; the click route must not depend on the
    // sender's name.
    zivratest::expectNotifyRoutes(row, {L"", L"btn_collectLogs", L"btn_cancel", L"btn_close", L"anything"});
}

}  // namespace
