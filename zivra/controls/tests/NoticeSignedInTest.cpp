// The notices of a signed-in user's window: the program's window fixture with alice signed in to
// the test cloud; the boxes carry the context of the window that shows them.
#include <gtest/gtest.h>

#include <memory>

#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "tools/testkit/session/SessionTestSupport.h"
#include "zivra/controls/NoticeFrame.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/controls/tests/NoticeTestSupport.h"
#include "zivra/testkit/HostFrame.h"
#include "zivra/testkit/SignedInWindowTest.h"

namespace {

using Vessa::NoticeFrame;
using Vessa::NoticeMgr;

// The fixture does not derive from NoticeBoxTest, so closeBoxes() does not run at tear-down and
// the test has to close its own box and host window.
class NoticeSignedInTest : public zivratest::SignedInWindowTest {};

TEST_F(NoticeSignedInTest, TheBoxesOfASignedInWindowCarryItsContext) {
    UserInfoMgr* account = userContext()->getUserInfoMgr();
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->getUserId(), sessiontest::kAlice);
    EXPECT_EQ(account->getUserName(), L"alice");

    zivratest::HostFrame host(L"<Window size=\"800,600\"><VerticalLayout bkcolor=\"#FFFFFFFF\"/></Window>");
    ASSERT_TRUE(host.open());
    setMessageText(L"MSGDESC", L"signed_in_text", L"Saved for alice");
    // Held by pointer so that the manager can be ended before the host window that owns its boxes.
    auto manager = std::make_unique<NoticeMgr>(host.GetHWND(), userContext());
    manager->showNotice(Vessa::kButtonsOk, Vessa::kNoticeSuccess, Vessa::kShowModeless, false, false, false,
                        L"msg_success_title", L"signed_in_text");
    pump();
    ASSERT_EQ(manager->boxes().size(), 1u);
    // Compares pointers: the box must hold the very context given to the manager, not an equal
    // one.
    EXPECT_EQ(manager->boxes().front()->userContext(), userContext());
    EXPECT_EQ(noticetest::visibleBoxes(), 1);
    // The answer is static and shared by all boxes; clearing it first means a yes below comes from
    // this click.
    NoticeFrame::answer_ = false;
    ASSERT_TRUE(click(L"btn_ok"));
    EXPECT_TRUE(NoticeFrame::answer_);
    // A box closed by its button stays in the manager's list, so ending the manager is what
    // releases it.
    manager.reset();
    DestroyWindow(host.GetHWND());
    pump();
}

}  // namespace
