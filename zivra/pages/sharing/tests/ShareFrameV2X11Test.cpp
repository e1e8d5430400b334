// The older share dialog on a real X server in both languages, driven only by XTest: two names
// typed into the recipients edit and resolved with Enter, the invitation sent with the mouse.
// Screenshots of the chosen recipients and of the member list afterwards are test artefacts
// (share_frame_alone_<language>_<recipients|members>.png).
#include <gtest/gtest.h>

#include "platform/dui/X11Input.h"
#include "zivra/pages/sharing/ShareFrameV2.h"
#include "zivra/pages/sharing/tests/ShareFrameTestSupport.h"
#include "zivra/testkit/X11WindowTest.h"

namespace {

using sharetest::Person;
using Vessa::ShareFrameV2;

// X keysym for Return. Function keys have keysyms of their own, whereas printable ASCII characters
// use their character code, so only this one needs a constant.
constexpr unsigned long kReturnKey = 0xff0d;

class ShareFrameV2X11Test : public zivratest::X11WindowTest<sharetest::ShareFrameTest> {
protected:
    // The dialog was built with a pointer to the paint manager of host_, so it is destroyed before
    // the base fixture takes its own state down.
    void TearDown() override {
        old_.reset();
        zivratest::X11WindowTest<sharetest::ShareFrameTest>::TearDown();
    }
    // Opens the host window if it has none yet, then runs the dialog modally with the given
    // actions as its script. The script is registered before doModal because that call does not
    // return until the dialog has ended. The dialog object stays in old_ afterwards, until the
    // next run or TearDown.
    unsigned runOld(const Vessa::UIFileNode& n, const std::function<void(ShareFrameV2&)>& actions) {
        if (host_->GetHWND() == nullptr) {
            EXPECT_TRUE(host_->open());
        }
        old_ = std::make_unique<ShareFrameV2>(userContext(), n, &host_->manager());
        ShareFrameV2* dialog = old_.get();
        onModal(sharetest::kDialogClass, [this, dialog, actions](DuiLib::CWindowWnd& window) {
            pump();
            actions(*dialog);
            // A failed ASSERT inside the actions returns only from their own lambda, so control
            // still gets here and the modal loop can end. The close is posted, not sent, so this
            // handler finishes first; the IsWindow check covers actions that already closed the
            // dialog.
            if (IsWindow(window.GetHWND())) PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
        });
        return old_->doModal();
    }
    ::testing::AssertionResult press(unsigned long keysym) {
        if (!dui::x11input::key(keysym, true) || !dui::x11input::key(keysym, false))
            return ::testing::AssertionFailure() << "XTest refused the key " << keysym;
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<ShareFrameV2> old_;
};

TEST_P(ShareFrameV2X11Test, NamesTypedAndResolvedWithEnterAreInvitedByTheMouse) {
    const bool chinese = isChinese();
    plant({{1, chinese ? "销售部" : "Sales", 0}},
          {{60001, chinese ? "王小明" : "Mary North", 1, "", "mary@example.test", "mnorth"},
           {60002, chinese ? "李华" : "Li Hua", 1, "", "lihua@example.test", "lhua"}});
    Vessa::UIFileNode n = node(chinese ? "项目计划" : "Project plan");
    runOld(n, [&](ShareFrameV2& dialog) {
        DuiLib::CPaintManagerUI* m = managerOf(L"shareFrame_users");
        ASSERT_TRUE(viewable(m)) << "the dialog never came onto the screen";
        xclick(L"shareFrame_users");
        ASSERT_TRUE(waitTyping([&] { return ctl(L"shareFrame_invite")->IsVisible(); }))
            << "the click did not open the invitation area";
        ASSERT_TRUE(waitTyping([&] { return zivratest::whollyOnScreen(dialog.GetHWND()); }));
        // Each character goes out as its own keysym, for example 'm' as 0x6d. The logins are the
        // same ASCII in both languages.
        for (char c : std::string("mnorth;lhua")) ASSERT_TRUE(press(static_cast<unsigned long>(c)));
        // Key events travel through the X server, so Enter has to wait until the whole text has
        // arrived, or it would resolve a partial name.
        ASSERT_TRUE(waitTyping([&] { return ctl(L"shareFrame_users")->GetText() == L"mnorth;lhua"; }))
            << "typing reached nothing";
        busyWindows(1);
        ASSERT_TRUE(press(kReturnKey));
        ASSERT_TRUE(waitTyping([&] { return dialog.chosen().size() == 2; })) << "Enter resolved nobody";
        EXPECT_TRUE(ctl(L"shareFrame_tileLayout_listView")->IsVisible());
        screenshot("share_frame_alone", m, "recipients");
        busyWindows(1);
        xclick(L"shareFrame_invite");
        ASSERT_TRUE(waitTyping([&] { return memberList()->GetCount() == 2; }))
            << "the invitation added nobody";
        EXPECT_TRUE(dialog.chosen().empty());
        screenshot("share_frame_alone", m, "members");
    });
    // Read after the dialog has closed, from the node and not from the list on screen. Keys join
    // "user:" and the person's id.
    const auto shared = members(n);
    EXPECT_EQ(shared.count("user:60001"), 1u);
    EXPECT_EQ(shared.count("user:60002"), 1u);
    EXPECT_TRUE(unscriptedModals().empty());
}

INSTANTIATE_TEST_SUITE_P(Languages, ShareFrameV2X11Test,
                         ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

}  // namespace
