// The member window opened by the page's commands in the real main window, against the test
// cloud: who may change whom, what the row and batch commands send, and what adding members
// from the directory tree and from the search leaves on the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "zivra/pages/teamspaces/tests/TeamspaceMemberSupport.h"
#include "zivra/ui_kit/UserConfig.h"

namespace {

using teamspacetest::kAlice;
using teamspacetest::kBob;
using teamspacetest::kTeamOne;

// Drives a team space's member window as alice and compares three things: what the controls show,
// which requests reach the test cloud, and what the server holds afterwards. Each test opens the
// page, selects a space and acts inside runWindow, whose lambda works on the open window; server
// state is mostly read after it returns. The request journal is cleared before an action whose
// requests are counted, so the order of clearJournal and click matters. Two kinds of id run side
// by side: user ids such as kCarol find rows and server members, while role changes and removals
// name membership ids.
constexpr int64_t kCarol = 1003;
constexpr int64_t kBobs = 5004;   // bob's; alice is a plain member, carol a manager
constexpr int64_t kAlone = 5006;  // alice's alone
// First of five consecutive ids planted by SetUp: erin is kDave + 1, frank + 2, gina + 3 and hal +
// 4. The tests address them by these offsets, so the order of the planted users must not change.
constexpr int64_t kDave = 3001;

// Seeds the spaces and plants the directory before each test. The members of a space and the
// people of the directory are separate sets here: dave to hal belong to no space until a test adds
// them.
class TeamspaceMembers : public teamspacetest::MemberWindowTest {
protected:
    // The owner is given apart from the members but still gets a row in the window: Team One lists
    // two members here and shows three rows, and the space without members shows one. Changing
    // this seed shifts the row counts expected below.
    std::vector<teamspacetest::SeedSpace> seedSpaces() const override {
        return {
            {kTeamOne, "Team One", "alice", {{"bob", "manager", "auther"}, {"carol", "member", "viewer"}}},
            {kBobs, "bob's", "bob", {{"alice", "member", "viewer"}, {"carol", "manager", "auther"}}},
            {kAlone, "alone", "alice", {}}};
    }
    // The base class must have set up first, since plant and clearJournal work on its cloud. A
    // fatal failure inside the base SetUp only returns from that function, so it has to be asked
    // for here before going on.
    void SetUp() override {
        MemberWindowTest::SetUp();
        if (HasFatalFailure()) return;
        // A department is id, name and parent, with 0 for the top level: Sales East lies under
        // Sales, so picking Sales must reach frank too. Among the users, erin has no phone, frank
        // and gina have no mail address, and hal's name and address contain label markup; the gaps
        // and the markup are what later tests look at.
        plant({{10, "Sales", 0}, {11, "Sales East", 10}, {20, "Works", 0}},
              {{kDave, "dave", "Dave", 10, "555-1", "dave@example.com"},
               {kDave + 1, "erin", "Erin", 10, "", "erin@example.com"},
               {kDave + 2, "frank", "Frank", 11, "555-3", ""},
               {kDave + 3, "gina", "Gina", 20, "555-4", ""},
               {kDave + 4, "hal", "{b}Hal{/b}", 20, "", "hal{c #FF0000}@example.com"}});
        // Requests made while planting would otherwise be counted as the window's.
        cloud().clearJournal();
    }
    // Bodies of the batch requests for Team One since the journal was last cleared. The method
    // tells the command: PUT changes roles, POST adds users and DELETE removes members. Other
    // spaces and the single-member path are not covered.
    std::vector<Json::Value> batchBodies(const std::string& method) {
        return bodiesOf(method, spacePath(kTeamOne) + "/memberships/batch");
    }
};

// Covers the owner's view of every rank, then one role change that succeeds and one the server
// refuses.
TEST_F(TeamspaceMembers, TheOwnerEditsLowerRanksAndEachRowShowsItsRankAndRole) {
    addMembers(kTeamOne, {kDave}, "lister");
    // A role the language has no text for shows as it is.
    setWindowText(L"COMMON", L"teamSpace_lister", L"");
    openPage();
    selectSpace(kTeamOne);
    runWindow([&](Vessa::TeamspaceMemberMgr& window) {
        // alice as owner, bob and carol from the seed, and dave added above.
        ASSERT_EQ(4, memberList()->GetCount());
        EXPECT_NE(std::wstring::npos, text(L"ateamspace_addedmembernum").find(L"{b}4{/b}"));
        // A null role stands for dave's "lister", whose language text was emptied above, so the
        // raw name is expected. Only alice's own row, the owner's, has no box, combo or delete
        // button. The icon follows the rank and not the role: carol and dave have different roles
        // but share the person icon.
        struct Row {
            int64_t id;
            const wchar_t* role;  // the role button's text
            bool checkable, editable;
            const wchar_t* icon;
        } rows[] = {
            {kAlice, L"teamSpace_auther", false, false, L"ic_popup_share_admin.png"},
            {kBob, L"teamSpace_manager", true, true, L"ic_popup_share_manager.png"},
            {kCarol, L"teamSpace_viewer", true, true, L"ic_popup_share_person.png"},
            {kDave, nullptr, true, true, L"ic_popup_share_person.png"},
        };
        for (const Row& r : rows) {
            SCOPED_TRACE(r.id);
            Vessa::TeamspaceMemberElement* row = memberRow(r.id);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(r.role != nullptr ? commonText(r.role) : L"lister",
                      textIn(row, L"teamspace_scale_button"));
            EXPECT_EQ(r.checkable, visibleIn(row, L"teamspace_Item_check"));
            EXPECT_EQ(r.editable, visibleIn(row, L"teamspace_item_combo"));
            EXPECT_EQ(r.editable, visibleIn(row, L"teamspace_item_delete"));
            const std::wstring icon = inRow(row, L"teamspace_item_icon")->GetBkImage();
            EXPECT_NE(std::wstring::npos, icon.find(r.icon)) << zplat::wideToUtf8(icon);
        }
        // carol is not among the planted directory users, so her row is expected to show this
        // general text and not a department name.
        EXPECT_EQ(commonText(L"comment_deptpath_name"), textIn(memberRow(kCarol), L"teamspace_userNamePath"));

        // One row's role: the request names its membership only; a refusal keeps the row as it was.
        Vessa::TeamspaceMemberElement* carol = memberRow(kCarol);
        // The combo is driven by index, and the index is taken from the window's own role list so
        // that the test does not depend on its order. If "editor" were missing, find would give
        // end() and the index would equal the size, which the next assertion stops before it is
        // used.
        const int editor =
            static_cast<int>(std::find(window.roleNames().begin(), window.roleNames().end(), "editor") -
                             window.roleNames().begin());
        ASSERT_LT(editor, static_cast<int>(window.roleNames().size()));
        cloud().clearJournal();
        static_cast<DuiLib::CComboUI*>(inRow(carol, L"teamspace_item_combo"))->SelectItem(editor);
        pump();
        const std::vector<Json::Value> sent = batchBodies("PUT");
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ("editor", sent[0]["role"].asString());
        ASSERT_EQ(1u, sent[0]["memberIds"].size());
        // The request carries the id of the membership, not carol's user id 1003.
        EXPECT_EQ(carol->membership.id, sent[0]["memberIds"][0].asInt64());
        EXPECT_EQ(commonText(L"teamSpace_editor"), textIn(carol, L"teamspace_scale_button"));
        // After a pick the combo goes back to no selection, and the role button alone shows the
        // current role.
        EXPECT_EQ(-1, static_cast<DuiLib::CComboUI*>(inRow(carol, L"teamspace_item_combo"))->GetCurSel());

        // Makes the server answer the next batch PUT with a 500. A count of 1 limits the script to
        // one request, so later ones are answered normally again.
        Json::Value s(Json::objectValue);
        s["method"] = "PUT";
        s["path"] = spacePath(kTeamOne) + "/memberships/batch";
        s["status"] = 500;
        s["body"] = "{\"code\":\"InternalServerError\"}";
        s["count"] = 1;
        ASSERT_TRUE(cloud().script(s));
        static_cast<DuiLib::CComboUI*>(inRow(carol, L"teamspace_item_combo"))->SelectItem(0);
        pump();
        // The row still shows the role of the first, accepted change: the refused pick must not
        // leave a trace in the button.
        EXPECT_EQ(commonText(L"teamSpace_editor"), textIn(carol, L"teamspace_scale_button"));
    });
    // In the pair held for each user, first is the rank in the team and second is the role. The
    // refused request must not have changed the role here either.
    EXPECT_EQ("editor", serverMembers(kTeamOne)[kCarol].second);
    // The journal was last cleared inside the window, before the first role change, so the loading
    // of the page at the start of the test cannot satisfy this check.
    EXPECT_FALSE(requests("POST", "/teamspaces/items").empty()) << "the page reloads after the window";
}

// In bob's space alice is a plain member, and the window is opened by the view command instead of
// the one the owner's tests use.
TEST_F(TeamspaceMembers, APlainMemberChangesNobodyAndSeesOthersRolesAsDashes) {
    // Added in bob's name, as he owns this space and alice may not change its members.
    addMembers(kBobs, {kDave}, "editor", "bob");
    openPage();
    selectSpace(kBobs);
    runWindow(
        [&](Vessa::TeamspaceMemberMgr&) {
            ASSERT_EQ(4, memberList()->GetCount());
            EXPECT_FALSE(shown(L"teamspace_userList_check"));
            EXPECT_FALSE(ctl(L"teamspace_invite")->IsEnabled());
            // alice's own row is included: being a plain member, she cannot change or remove even
            // herself here.
            for (int64_t id : {kBob, kCarol, kAlice, kDave}) {
                SCOPED_TRACE(id);
                Vessa::TeamspaceMemberElement* row = memberRow(id);
                ASSERT_NE(row, nullptr);
                EXPECT_FALSE(visibleIn(row, L"teamspace_Item_check"));
                EXPECT_FALSE(visibleIn(row, L"teamspace_item_combo"));
                EXPECT_FALSE(visibleIn(row, L"teamspace_item_delete"));
                EXPECT_FALSE(inRow(row, L"teamspace_scale_button")->IsEnabled());
            }
            // The owner's, the manager's and her own role are shown as text. Only dave, another
            // plain member, gets dashes, although the server holds the role editor for him.
            EXPECT_EQ(commonText(L"teamSpace_auther"), textIn(memberRow(kBob), L"teamspace_scale_button"));
            EXPECT_EQ(commonText(L"teamSpace_manager"), textIn(memberRow(kCarol), L"teamspace_scale_button"));
            EXPECT_EQ(commonText(L"teamSpace_viewer"), textIn(memberRow(kAlice), L"teamspace_scale_button"));
            EXPECT_EQ(L"--", textIn(memberRow(kDave), L"teamspace_scale_button"));
        },
        L"view_member_click", L"teamSpace_view_member");
}

// Nothing checked sends nothing; two checked rows change role; select-all with one row unchecked
// removes exactly the rows still checked.
TEST_F(TeamspaceMembers, BatchCommandsSendExactlyTheCheckedMemberships) {
    // Makes seven rows: alice, bob, carol, dave, erin, frank and gina. hal is left out.
    addMembers(kTeamOne, {kDave, kDave + 1, kDave + 2, kDave + 3});
    openPage();
    selectSpace(kTeamOne);
    runWindow([&](Vessa::TeamspaceMemberMgr& window) {
        // No row is checked yet, so both commands must stop before any request.
        for (const wchar_t* button : {L"btn_update", L"btn_delete"}) {
            cloud().clearJournal();
            EXPECT_TRUE(click(button));
            pump();
            EXPECT_TRUE(requests("PUT", "/memberships").empty() &&
                        requests("DELETE", "/memberships").empty());
        }
        const std::vector<std::wstring> keys = modelessKeys(window);
        ASSERT_FALSE(keys.empty());
        // btn_delete is clicked second, so the last key belongs to it.
        EXPECT_EQ(L"msg_share_delete_allow", keys.back());

        ASSERT_TRUE(clickIn(memberRow(kDave), L"teamspace_Item_check"));
        ASSERT_TRUE(clickIn(memberRow(kDave + 1), L"teamspace_Item_check"));
        const int editor =
            static_cast<int>(std::find(window.roleNames().begin(), window.roleNames().end(), "editor") -
                             window.roleNames().begin());
        static_cast<DuiLib::CComboUI*>(ctl(L"teamspace_rolecombo"))->SelectItem(editor, false, false);
        // Cleared after the role was chosen, so the one PUT expected below has to come from the
        // click on btn_update.
        cloud().clearJournal();
        EXPECT_TRUE(click(L"btn_update"));
        pump();
        ASSERT_EQ(1u, batchBodies("PUT").size());
        EXPECT_EQ(2u, batchBodies("PUT")[0]["memberIds"].size());
        // The update leaves no row checked. The select-all step that follows relies on this, as it
        // counts the checked rows from a clean start.
        EXPECT_TRUE(window.checkedIds().empty());

        ASSERT_TRUE(click(L"teamspace_userList_check"));
        pump();
        // The owner's row has no box; bob's, carol's and the four planted ones are checked.
        EXPECT_EQ(6u, window.checkedIds().size());
        ASSERT_TRUE(clickIn(memberRow(kDave + 2), L"teamspace_Item_check"));
        // Copied before the click, because the removal changes the window's checked ids. Sets are
        // compared, as the order of the ids in the request does not matter.
        std::set<int64_t> expected(window.checkedIds().begin(), window.checkedIds().end());
        EXPECT_EQ(5u, expected.size());
        cloud().clearJournal();
        // The answer has to be set before the click, since the confirmation comes up while the
        // click is still being handled.
        answerNotice(true);
        busyWindows(1);
        EXPECT_TRUE(click(L"btn_delete"));
        pump();
        const std::vector<Json::Value> removed = batchBodies("DELETE");
        ASSERT_EQ(1u, removed.size());
        std::set<int64_t> sent;
        for (const Json::Value& id : removed[0]["memberIds"]) sent.insert(id.asInt64());
        EXPECT_EQ(expected, sent) << "never -1 for everyone";
        EXPECT_EQ(msgText(L"msg_trash_deletebatch_succeed"), stripText());
        // Seven rows less the five removed: alice, who had no box, and frank, who was unchecked.
        EXPECT_EQ(2, memberList()->GetCount());
    });
    const auto left = serverMembers(kTeamOne);
    EXPECT_EQ(2u, left.size());
    EXPECT_EQ(1u, left.count(kAlice));
    EXPECT_EQ(1u, left.count(kDave + 2)) << "the row unchecked after select-all stays";
    // The batch removal asks with this text, while removing a single row asks with
    // msg_share_delete_allsharer.
    EXPECT_EQ(msgText(L"msg_share_delete_member"), answeredNotices().back());
}

// First a space with nobody to remove, then one row's delete button answered with no and then with
// yes.
TEST_F(TeamspaceMembers, TheOwnerAloneCannotRemoveAndOneRemovalIsConfirmedFirst) {
    openPage();
    selectSpace(kAlone);
    runWindow([&](Vessa::TeamspaceMemberMgr&) {
        ASSERT_EQ(1, memberList()->GetCount());
        // The only row is the owner's, which cannot be checked, so there is nothing select-all or
        // the batch delete could act on.
        EXPECT_FALSE(ctl(L"btn_delete")->IsEnabled());
        EXPECT_FALSE(shown(L"teamspace_userList_check"));
    });
    selectSpace(kTeamOne);
    runWindow([&](Vessa::TeamspaceMemberMgr&) {
        EXPECT_TRUE(ctl(L"btn_delete")->IsEnabled());
        // Read before the removal, because the row is gone when the request's path is compared.
        const int64_t membership = memberRow(kCarol)->membership.id;
        cloud().clearJournal();
        // The first confirmation is declined and must send nothing. The same button is then
        // clicked again with a yes, so the one DELETE counted below belongs to the second click.
        answerNotice(false);
        ASSERT_TRUE(clickIn(memberRow(kCarol), L"teamspace_item_delete"));
        EXPECT_TRUE(requests("DELETE", "/memberships").empty());
        answerNotice(true);
        ASSERT_TRUE(clickIn(memberRow(kCarol), L"teamspace_item_delete"));
        // One row's removal names the membership in the path and does not use the batch request.
        EXPECT_EQ(
            1u,
            requests("DELETE", spacePath(kTeamOne) + "/memberships/" + std::to_string(membership)).size());
        EXPECT_EQ(nullptr, memberRow(kCarol));
        EXPECT_EQ(msgText(L"msg_trash_deletebatch_succeed"), stripText());
    });
    EXPECT_EQ(msgText(L"msg_share_delete_allsharer"), answeredNotices().back());
    EXPECT_EQ(0u, serverMembers(kTeamOne).count(kCarol));
}

// A department picks its users at every level below it; a user unchecked afterwards leaves the
// picks; the invitation adds exactly the picked users as previewers.
TEST_F(TeamspaceMembers, TheTreePicksDepartmentsWholeAndInvitesThePickedUsers) {
    openPage();
    selectSpace(kTeamOne);
    runWindow([&](Vessa::TeamspaceMemberMgr& window) {
        ASSERT_NE(window.rootNode(), nullptr);
        EXPECT_EQ(L"Enterprise 1",
                  std::wstring(inRow(window.rootNode(), L"Member_treeItem_name")->GetText().GetData()));
        Vessa::MemberTreeNode* sales = treeNode("Sales");
        ASSERT_NE(sales, nullptr) << "the top departments sit under the enterprise";
        EXPECT_NE(nullptr, treeNode("Works"));
        EXPECT_EQ(nullptr, treeNode("Dave")) << "users load with their department";
        // Sales is checked while still closed, so its users have no nodes yet and must come from
        // the directory: dave and erin from Sales itself and frank from Sales East, which gives
        // 3001, 3002 and 3003.
        ASSERT_TRUE(clickIn(sales, L"Member_treeItem_check"));
        EXPECT_EQ((std::vector<int64_t>{kDave, kDave + 1, kDave + 2}), window.pickedIds());
        EXPECT_EQ(L"3", text(L"teamSpace_counts"));
        // Opened only after the check, so the nodes for dave and erin are made below a department
        // that is already checked.
        openNode(sales);
        Vessa::MemberTreeNode* erin = treeNode("Erin");
        ASSERT_NE(erin, nullptr);
        EXPECT_TRUE(erin->checkButton()->GetCheck()) << "children of a checked department come checked";
        EXPECT_EQ(L"Dave(555-1)",
                  std::wstring(inRow(treeNode("Dave"), L"Member_treeItem_name")->GetText().GetData()));
        ASSERT_TRUE(clickIn(erin, L"Member_treeItem_check"));
        // Only erin leaves. frank stays picked although his department's node was never opened.
        EXPECT_EQ((std::vector<int64_t>{kDave, kDave + 2}), window.pickedIds());
        // Checking a user already picked by its department keeps it once.
        ASSERT_TRUE(clickIn(treeNode("Dave"), L"Member_treeItem_check"));
        // dave came checked from Sales, so the first click took him out and this one puts him
        // back. The picks must again be 3001 and 3003, in ascending order and without a second
        // 3001.
        ASSERT_TRUE(clickIn(treeNode("Dave"), L"Member_treeItem_check"));
        EXPECT_EQ((std::vector<int64_t>{kDave, kDave + 2}), window.pickedIds());

        cloud().clearJournal();
        busyWindows(1);
        EXPECT_TRUE(click(L"teamspace_invite"));
        pump();
        const std::vector<Json::Value> sent = batchBodies("POST");
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ("previewer", sent[0]["role"].asString());
        // Adding names people by userIds, since they have no membership yet; changing and removing
        // use memberIds.
        ASSERT_EQ(2u, sent[0]["userIds"].size());
        // The new rows must appear in the window that is still open, without opening it again.
        EXPECT_NE(nullptr, memberRow(kDave));
        EXPECT_NE(nullptr, memberRow(kDave + 2));
        EXPECT_EQ(nullptr, memberRow(kDave + 1));
        // Unchecking the department drops every user of it, also those picked one by one.
        ASSERT_TRUE(clickIn(sales, L"Member_treeItem_check"));
        // Taking erin out did not turn Sales into an unchecked department, so one click was enough
        // to clear the picks. It reaches dave, who was checked again by hand, and frank below
        // Sales East.
        EXPECT_TRUE(window.pickedIds().empty());
    });
    const auto members = serverMembers(kTeamOne);
    EXPECT_EQ("previewer", members.at(kDave).second);
    EXPECT_EQ("member", members.at(kDave + 2).first);
}

// Picked users are compared with the users the rows stand for, not with membership ids.
TEST_F(TeamspaceMembers, TheInvitationComparesPickedUsersWithTheMembersOfTheRows) {
    openPage();
    selectSpace(kTeamOne);
    int64_t carolsMembership = 0;
    // This first window is opened only to learn the membership id, which the server gives out. The
    // user planted next needs that very number as his user id.
    runWindow([&](Vessa::TeamspaceMemberMgr&) { carolsMembership = memberRow(kCarol)->membership.id; });
    // A user whose id is a membership id of the list, and bob, who is a member.
    plant({{30, "Lab", 0}},
          {{carolsMembership, "ivan", "Ivan", 30, "", ""}, {kBob, "bob", "Bob", 30, "", ""}});
    runWindow([&](Vessa::TeamspaceMemberMgr& window) {
        ASSERT_TRUE(clickIn(treeNode("Lab"), L"Member_treeItem_check"));
        // Sorted because pickedIds is in ascending order and it is not known beforehand which of
        // the two ids is smaller.
        std::vector<int64_t> both{kBob, carolsMembership};
        std::sort(both.begin(), both.end());
        EXPECT_EQ(both, window.pickedIds());
        cloud().clearJournal();
        busyWindows(1);
        EXPECT_TRUE(click(L"teamspace_invite"));
        pump();
        // ivan has carol's membership id as his user id. If picks were compared with membership
        // ids, he would be taken for a member and the window would find nobody new to add.
        ASSERT_EQ(1u, batchBodies("POST").size()) << "only one of the two is a member";
        EXPECT_EQ(msgText(L"msg_teamSpace_add_manager_part_fail_setting"), stripText());
        EXPECT_NE(nullptr, memberRow(carolsMembership));

        // Now both are members: nothing is sent.
        cloud().clearJournal();
        // Remembered so that the check below proves exactly one new notice, and not just an older
        // one with the same text.
        const size_t answered = answeredNotices().size();
        answerNotice(true);
        EXPECT_TRUE(click(L"teamspace_invite"));
        pump();
        EXPECT_TRUE(batchBodies("POST").empty());
        ASSERT_EQ(answered + 1, answeredNotices().size());
        EXPECT_EQ(msgText(L"msg_share_has_shared"), answeredNotices().back());

        // One member alone is sent; the server's refusal of a member names it.
        ASSERT_TRUE(clickIn(treeNode("Lab"), L"Member_treeItem_check"));
        // Lab was still checked from the first invitation, so the click unchecks it and both picks
        // go.
        ASSERT_TRUE(window.pickedIds().empty());
        // Users load with their department, so bob has no node to click until Lab is opened.
        openNode(treeNode("Lab"));
        ASSERT_TRUE(clickIn(treeNode("Bob"), L"Member_treeItem_check"));
        ASSERT_EQ(std::vector<int64_t>{kBob}, window.pickedIds());
        // The server is made to refuse one batch POST as a conflict. Unlike the two members picked
        // together above, a single picked member is sent, so the notice has to come from the
        // server's answer.
        Json::Value s(Json::objectValue);
        s["method"] = "POST";
        s["path"] = spacePath(kTeamOne) + "/memberships/batch";
        s["status"] = 400;
        s["body"] = "{\"code\":\"ExistMemberConflict\"}";
        s["count"] = 1;
        ASSERT_TRUE(cloud().script(s));
        cloud().clearJournal();
        busyWindows(1);
        answerNotice(true);
        EXPECT_TRUE(click(L"teamspace_invite"));
        pump();
        EXPECT_EQ(1u, batchBodies("POST").size());
        // Two more than at the count taken earlier: the notice that both were already members, and
        // this refusal.
        ASSERT_EQ(answered + 2, answeredNotices().size());
        EXPECT_EQ(msgText(L"msg_teamSpace_has_member"), answeredNotices().back());
    });
}

// The search finds groups and users; a click adds one as a previewer member; one already there is
// refused; a text equal to the hint sends nothing; the member limit refuses the add that fills it.
TEST_F(TeamspaceMembers, TheSearchAddsUsersAndGroupsOnceAndTheLimitRefusesTheLastAdd) {
    // The group is named so that the keyword "hal" finds it as well as the user hal. One search
    // then covers both kinds of result.
    Json::Value group(Json::objectValue);
    group["name"] = "Halberds";
    group["description"] = "";
    int status = 0;
    const Json::Value made = serverCall("POST", "/ufm/api/v2/groups", group, "alice", &status);
    ASSERT_EQ(201, status);
    const int64_t groupId = made["id"].asInt64();
    openPage();
    selectSpace(kTeamOne);
    auto search = [&](const std::wstring& keyword) {
        auto* box = dynamic_cast<Vessa::CSearchTxtUI*>(ctl(L"teamSpace_searchtxt"));
        box->setSearchText(keyword);
        EXPECT_TRUE(click(L"teamSpace_fileSearchbtn"));
        pump();
    };
    // A group's row keeps its id in memberItem and a user's in userInfo, so the caller has to say
    // which kind is meant. Items that are not result rows are skipped, and null means that nothing
    // was found.
    auto resultOf = [&](bool isGroup, int64_t id) -> Vessa::UserListContainerElement* {
        for (int i = 0; i < resultList()->GetCount(); ++i) {
            auto* row = dynamic_cast<Vessa::UserListContainerElement*>(resultList()->GetItemAt(i));
            if (row != nullptr && (isGroup ? row->memberItem.id : row->userInfo.id) == id) return row;
        }
        return nullptr;
    };
    runWindow([&](Vessa::TeamspaceMemberMgr& window) {
        cloud().clearJournal();
        search(L"");
        EXPECT_TRUE(requests("POST", "/memberManager/queryUsers").empty());

        search(L"hal");
        EXPECT_TRUE(resultList()->IsVisible());
        Vessa::UserListContainerElement* hal = resultOf(false, kDave + 4);
        ASSERT_NE(hal, nullptr);
        // hal's planted name is itself written in bold markup, and the label uses the same markup
        // for its own styling. If the name were put in as it is, "{b}Hal" would appear in the
        // text.
        const std::wstring shown = textIn(hal, L"listUser_username");
        EXPECT_EQ(std::wstring::npos, shown.find(L"{b}Hal")) << "markup from the directory is text";
        ASSERT_NE(resultOf(true, groupId), nullptr);
        EXPECT_EQ(L"-", textIn(resultOf(true, groupId), L"listUser_itemUser_dept"));
        EXPECT_EQ(0, resultList()->GetItemIndex(resultOf(true, groupId))) << "groups come first";

        busyWindows(1);
        ASSERT_TRUE(clickIn(resultOf(false, kDave + 4), L"listUser_username"));
        // Adding from the search posts to the single path with a team rank and a role, not to the
        // batch path the tree's invitation uses.
        std::vector<Json::Value> adds = bodiesOf("POST", spacePath(kTeamOne) + "/memberships");
        ASSERT_EQ(1u, adds.size());
        EXPECT_EQ("previewer", adds[0]["role"].asString());
        EXPECT_EQ("member", adds[0]["teamRole"].asString());
        EXPECT_EQ(msgText(L"msg_teamSpace_add_manager_success_setting"), stripText());
        // The result list closes after an add, which is why each further pick below starts with a
        // new search.
        EXPECT_FALSE(resultList()->IsVisible());
        EXPECT_NE(nullptr, memberRow(kDave + 4));

        search(L"hal");
        busyWindows(1);
        ASSERT_TRUE(clickIn(resultOf(true, groupId), L"listUser_username"));
        // A running total, as the journal was last cleared before the first search: one request
        // for hal and one for the group.
        EXPECT_EQ(2u, bodiesOf("POST", spacePath(kTeamOne) + "/memberships").size());
        EXPECT_NE(nullptr, memberRow(groupId));

        // Both are members by now, and each kind is refused with its own text. The total of two
        // requests checked after the loop shows that neither refusal went to the server.
        struct Again {
            bool isGroup;
            int64_t id;
            const wchar_t* key;
        } again[] = {{false, kDave + 4, L"msg_teamSpace_has_member"},
                     {true, groupId, L"msg_share_has_shared"}};
        for (const Again& a : again) {
            search(L"hal");
            const size_t answered = answeredNotices().size();
            answerNotice(true);
            ASSERT_TRUE(clickIn(resultOf(a.isGroup, a.id), L"listUser_username"));
            ASSERT_EQ(answered + 1, answeredNotices().size());
            EXPECT_EQ(msgText(a.key), answeredNotices().back());
        }
        EXPECT_EQ(2u, bodiesOf("POST", spacePath(kTeamOne) + "/memberships").size()) << "none added twice";
        // alice, bob, carol, hal and the group, which counts as one member. The limit set next is
        // built on this five.
        EXPECT_EQ(5u, window.members().size());
    });

    // Room for one more member: the add that would reach the limit is refused.
    Json::Value limit(Json::objectValue);
    limit["name"] = "Team One";
    limit["maxMembers"] = 6;
    serverCall("PUT", spacePath(kTeamOne), limit, "alice", &status);
    ASSERT_EQ(200, status);
    // The limit was changed directly on the server, so the page has to reload and select the space
    // again before it knows the new value. The assertion below makes sure it does before the
    // window is opened.
    handle(L"update_click", L"teamSpace_update");
    selectSpace(kTeamOne);
    ASSERT_EQ(6, page()->selectedMembership.teamspace.maxMembers);
    runWindow([&](Vessa::TeamspaceMemberMgr&) {
        search(L"gina");
        cloud().clearJournal();
        const size_t answered = answeredNotices().size();
        answerNotice(true);
        ASSERT_TRUE(clickIn(resultOf(false, kDave + 3), L"listUser_username"));
        ASSERT_EQ(answered + 1, answeredNotices().size());
        // There are five members and the limit is 6. Adding gina would make 5 + 1 = 6, and
        // reaching the limit is already refused, before any request is sent.
        EXPECT_EQ(msgText(L"msg_teamSpace_upper_limit"), answeredNotices().back());
        EXPECT_TRUE(bodiesOf("POST", spacePath(kTeamOne) + "/memberships").empty());
    });
    EXPECT_EQ(0u, serverMembers(kTeamOne).count(kDave + 3));
}

}  // namespace

namespace {

// A skin without a control the window needs: nothing is listed or asked of the server, and the
// window still closes by its button.
TEST_F(TeamspaceMembers, AWindowWhoseSkinLacksAControlStaysEmptyAndCloses) {
    // Renaming the control in the skin makes the lookup by its name fail. This has to happen
    // before the window is built from the skin.
    editSkin("TeamspaceMemberMgrFrame.xml", "name=\"teamSpace_counts\"", "name=\"teamSpace_count_gone\"");
    openPage();
    selectSpace(kTeamOne);
    // The page has sent its own requests by now; from here on, only those made around the window
    // are looked at.
    cloud().clearJournal();
    runWindow([&](Vessa::TeamspaceMemberMgr& window) {
        EXPECT_EQ(0, memberList()->GetCount());
        EXPECT_EQ(nullptr, window.rootNode());
    });
    EXPECT_TRUE(requests("POST", "/memberships/items").empty());
    EXPECT_TRUE(requests("POST", "/memberManager/").empty());
}

}  // namespace

namespace {

// The two switches of the settings choose the search hint, what a found user's row and a tree
// node add to the name, and whether the account column shows.
TEST_F(TeamspaceMembers, TheAccountAndPhoneSwitchesShapeTheHintTheRowsAndTheTree) {
    const std::wstring noPhone = commonText(L"comment_no_phone");
    // One line for each combination of the two switches. The tree depends on the phone switch
    // alone: on shows the phone, or just the name if there is none, and off shows the mail
    // address. A found row depends on both: erin, who has no phone, gets "()" with the account
    // switch off but the no-phone text with it on.
    struct Case {
        int account, phone;
        const wchar_t* hint;
        std::wstring dave, erin;          // after the name in a found row
        std::wstring daveNode, erinNode;  // a tree node's text
    } cases[] = {
        {0, 1, L"comment_search_name_setting", L"(555-1)", L"()", L"Dave(555-1)", L"Erin"},
        {0, 0, L"comment_search_name1_setting", L"", L"", L"Dave(dave@example.com)",
         L"Erin(erin@example.com)"},
        {1, 1, L"comment_search_name_account", L"(dave/555-1)", L"(erin/" + noPhone + L")", L"Dave(555-1)",
         L"Erin"},
        {1, 0, L"comment_search_name_account1", L"(dave)", L"(erin)", L"Dave(dave@example.com)",
         L"Erin(erin@example.com)"},
    };
    openPage();
    selectSpace(kTeamOne);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.account) + "/" + std::to_string(c.phone));
        // Both switches are written before the window opens, as the hint, the columns and the tree
        // are checked in a window opened afresh for each case.
        Vessa::setUserConfigValue<int>(L"SETTINGS", L"AccountOnOff", c.account);
        Vessa::setUserConfigValue<int>(L"SETTINGS", L"PhoneOnOff", c.phone);
        runWindow([&](Vessa::TeamspaceMemberMgr&) {
            auto* box = dynamic_cast<Vessa::CSearchTxtUI*>(ctl(L"teamSpace_searchtxt"));
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(commonText(c.hint), box->placeholder);
            EXPECT_EQ(c.account != 0, shown(L"teamspace_accounttitle"));
            EXPECT_EQ(c.account != 0, visibleIn(memberRow(kCarol), L"teamspace_account"));

            openNode(treeNode("Sales"));
            EXPECT_EQ(c.daveNode, textIn(treeNode("Dave"), L"Member_treeItem_name"));
            EXPECT_EQ(c.erinNode, textIn(treeNode("Erin"), L"Member_treeItem_name"));

            // The letter is in both Dave and Erin. Other results it brings are passed over in the
            // loop below.
            box->setSearchText(L"e");
            EXPECT_TRUE(click(L"teamSpace_fileSearchbtn"));
            pump();
            int found = 0;
            for (int i = 0; i < resultList()->GetCount(); ++i) {
                auto* row = dynamic_cast<Vessa::UserListContainerElement*>(resultList()->GetItemAt(i));
                if (row == nullptr || (row->userInfo.id != kDave && row->userInfo.id != kDave + 1)) continue;
                ++found;
                const bool dave = row->userInfo.id == kDave;
                const std::wstring detail = dave ? c.dave : c.erin;
                auto* label = dynamic_cast<DuiLib::CLabelUI*>(inRow(row, L"listUser_username"));
                ASSERT_NE(label, nullptr);
                // The tooltip holds the plain name and detail, while the label's text wraps them
                // in markup, so the two are compared separately.
                EXPECT_EQ((dave ? L"Dave" : L"Erin") + detail, std::wstring(label->GetToolTip().GetData()));
                const std::wstring shownText = label->GetText().GetData();
                // The detail follows the name in a font of its own. With both switches on, dave's
                // text must end in "{f 12}(dave/555-1){/f}"; without a detail it ends where the
                // bold name closes.
                const std::wstring tail = detail.empty() ? L"{/b}" : L"{f 12}" + detail + L"{/f}";
                // Guards the subtraction in the next line: the sizes are unsigned, so a text
                // shorter than the tail would wrap round to a huge offset and substr would throw.
                ASSERT_GE(shownText.size(), tail.size());
                EXPECT_EQ(tail, shownText.substr(shownText.size() - tail.size()));
                EXPECT_EQ(L"Sales", textIn(row, L"listUser_itemUser_dept"));
            }
            // Without this count the loop would pass even if the search had found neither of the
            // two.
            EXPECT_EQ(2, found);
        });
    }
}

}  // namespace
