// The member window and the change-owner dialog on a real X server (Xvfb) in both languages,
// opened by XTest clicks on the page's buttons in the real main window: a department of the
// directory and a member row checked by XTest clicks, a user searched and chosen as the new owner.
// Screenshots go to ZIVRA_TEST_ARTEFACTS as teamspace_<language>_<members|owner>.png.
#include <gtest/gtest.h>

#include "zivra/pages/teamspaces/TeamspaceDialogs.h"
#include "zivra/pages/teamspaces/tests/TeamspaceMemberSupport.h"
#include "zivra/testkit/X11WindowTest.h"

namespace {

// Drives two modal windows of a teamspace page through real clicks and checks what each holds and
// what closing it leaves behind. Each test calls start(), which seeds the server, opens the page
// and selects the seeded space, then registers a handler with onModal and only afterwards clicks
// the button that opens the window. The handler does its work inside the open window and reports
// through the local flag done, on which the test body waits. A Closer in each handler ends the
// window on an early return.
constexpr char kSeed[] = R"({"users":[
    {"id":1001,"loginName":"alice","password":"alice-pass","name":"Alice"},
    {"id":1002,"loginName":"bob","password":"bob-pass","name":"Bob"},
    {"id":1003,"loginName":"carol","password":"carol-pass","name":"Carol"}],
    "teamspaces":[{"id":5001,"name":"Team One","owner":"alice","members":[
      {"loginName":"bob","teamRole":"manager","role":"auther"},
      {"loginName":"carol","teamRole":"member","role":"viewer"}]}]})";

class TeamspaceMemberX11Test : public zivratest::X11WindowTest<teamspacetest::MemberWindowTest> {
protected:
    // False, so each test calls start() itself, where the seed goes in before the main window is
    // built.
    bool startsInSetUp() const override { return false; }
    void start() {
        ASSERT_TRUE(cloud().reset(kSeed));
        startMainWindow();
        // Department 10 holds dave and erin and department 11 only frank; the counts in the member
        // test rest on this split.
        plant({{10, isChinese() ? "销售部" : "Sales", 0}, {11, isChinese() ? "研发部" : "Research", 0}},
              {{3001, "dave", isChinese() ? "王大伟" : "Dave Miller", 10, "555-0101", "dave@example.com"},
               {3002, "erin", isChinese() ? "李爱琳" : "Erin Shaw", 10, "555-0102", "erin@example.com"},
               {3003, "frank", isChinese() ? "张峰" : "Frank Lee", 11, "", "frank@example.com"}});
        openPage();
        ASSERT_TRUE(viewable(&mainManager()));
        ASSERT_TRUE(waitFor([&] { return spaceElement(teamspacetest::kTeamOne) != nullptr; }));
        spaceTiles()->SelectItem(spaceTiles()->GetItemIndex(spaceElement(teamspacetest::kTeamOne)), false,
                                 true);
    }
    // An XTest click at the centre of a control found by the caller.
    void xclickAt(DuiLib::CControlUI* control) {
        // A failed ASSERT returns only from this function, so the caller runs on and notices at
        // its next wait.
        ASSERT_NE(nullptr, control);
        const RECT pos = control->GetPos();
        POINT p{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2};
        // XTest takes screen coordinates while GetPos is relative to the paint window, so the
        // centre is converted first.
        ClientToScreen(control->GetManager()->GetPaintWindow(), &p);
        ASSERT_TRUE(dui::x11input::click(p.x, p.y));
    }
    struct Closer {
        DuiLib::CWindowWnd& window;
        // Runs on every way out of a handler, a failed ASSERT included, which would otherwise
        // leave the modal window open. A window already gone is left alone.
        ~Closer() {
            if (IsWindow(window.GetHWND())) window.Close(0);
        }
    };
};

TEST_P(TeamspaceMemberX11Test, TheMemberWindowAnswersRealClicks) {
    start();
    ASSERT_TRUE(
        waitFor([&] { return shown(L"teamSpace_member_mgr") && ctl(L"teamSpace_member_mgr")->IsEnabled(); }));
    bool done = false;
    // Registered before the click below, because that click opens the window this handler works
    // in.
    onModal(L"TeamspaceMemberMgrFrame", [&](DuiLib::CWindowWnd& window) {
        Closer closer{window};
        auto* members = dynamic_cast<Vessa::TeamspaceMemberMgr*>(&window);
        ASSERT_NE(members, nullptr);
        ASSERT_TRUE(viewable(managerOf(L"teamspace_sharedUsersList")));
        // Alice as the owner plus bob and carol, the two members of the seed.
        ASSERT_EQ(3, memberList()->GetCount());
        Vessa::MemberTreeNode* sales = treeNode(isChinese() ? "销售部" : "Sales");
        ASSERT_NE(sales, nullptr);
        xclickAt(sales->checkButton());
        // Checking Sales picks the people of department 10, dave and erin, hence 2; frank belongs
        // to department 11.
        ASSERT_TRUE(waitFor([&] { return members->pickedIds().size() == 2u; }));
        xclickAt(sales->folderButton());
        ASSERT_TRUE(waitFor([&] { return treeNode("dave") != nullptr || sales->GetCountChild() == 2; }));
        Vessa::TeamspaceMemberElement* carol = memberRow(1003);
        ASSERT_NE(carol, nullptr);
        xclickAt(inRow(carol, L"teamspace_Item_check"));
        // Rows checked in the member list are counted apart from people picked in the tree: only
        // carol's row is checked here.
        ASSERT_TRUE(waitFor([&] { return members->checkedIds().size() == 1u; }));
        screenshot("teamspace", managerOf(L"teamspace_sharedUsersList"), "members");
        xclickAt(managerOf(L"teamspace_sharedUsersList")->FindControl(L"btn_cancel"));
        // Hidden counts as closed too, since the window object may outlive the click on cancel.
        done = waitFor([&] { return !IsWindow(window.GetHWND()) || !IsWindowVisible(window.GetHWND()); });
    });
    xclick(L"teamSpace_member_mgr");
    // If an ASSERT in the handler fails, done stays false and this wait fails as well.
    ASSERT_TRUE(waitFor([&] { return done; }, 60000));
}

TEST_P(TeamspaceMemberX11Test, TheChangeOwnerDialogShowsTheDirectorysAnswer) {
    start();
    ASSERT_TRUE(waitFor(
        [&] { return shown(L"teamSpace_change_owner") && ctl(L"teamSpace_change_owner")->IsEnabled(); }));
    bool done = false;
    onModal(L"TeamspaceChangeOwnerFrame", [&](DuiLib::CWindowWnd& window) {
        Closer closer{window};
        auto* frame = dynamic_cast<Vessa::TeamspaceChangeOwnerFrame*>(&window);
        ASSERT_NE(frame, nullptr);
        DuiLib::CPaintManagerUI* own = managerOf(L"teamspace_users");
        ASSERT_TRUE(viewable(own));
        xclick(L"teamspace_users");
        pump();
        // The words are put into the edit: keys sent through XTest do not reach a native edit under Xvfb.
        ctl(L"teamspace_users")->SetText(L"e");
        busyWindows(1);
        // Setting the text produces no key press, so the notification that Enter would cause is
        // built by hand, with the edit as its sender.
        DuiLib::TNotifyUI enter;
        enter.sType = L"return";
        enter.pSender = ctl(L"teamspace_users");
        own->SendNotify(enter);
        ASSERT_TRUE(waitFor([&] { return resultList() != nullptr && resultList()->GetCount() >= 2; }));
        screenshot("teamspace", own, "owner");
        xclickAt(resultList()->GetItemAt(0));
        // An id of 0 means that no user is chosen yet.
        ASSERT_TRUE(waitFor([&] { return frame->chosenUser().id != 0; }));
        screenshot("teamspace", own, "owner_chosen");
        xclick(L"btn_cancel");
        done = waitFor([&] { return !IsWindow(window.GetHWND()) || !IsWindowVisible(window.GetHWND()); });
    });
    xclick(L"teamSpace_change_owner");
    ASSERT_TRUE(waitFor([&] { return done; }, 60000));
    // Choosing a user and then cancelling must not send the change of owner to the server.
    EXPECT_TRUE(requests("PUT", "/memberships/").empty());
}

INSTANTIATE_TEST_SUITE_P(Languages, TeamspaceMemberX11Test,
                         ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

}  // namespace
