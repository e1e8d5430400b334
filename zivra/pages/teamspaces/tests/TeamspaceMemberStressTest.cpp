// The member window at size, against the test cloud: a team space of 130 members shows its first
// 100 with the server's count, changes roles and security levels per row and by batch, and
// removes exactly the rows left checked after select-all; an enterprise of 600 users in three
// levels of departments invites a whole department but one user in requests of 100, 100 and 50,
// then adds a group and a user from the search until the member limit refuses the last add.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "tools/testkit/StressSize.h"
#include "zivra/pages/teamspaces/tests/TeamspaceMemberSupport.h"

namespace {

using teamspacetest::kAlice;
using teamspacetest::kTeamOne;

// People get consecutive ids from here, so a test reaches one by arithmetic: kPeople + 5 is the
// sixth person planted, id 20005.
constexpr int64_t kPeople = 20000;

// Both tests end by comparing what the window showed with the memberships read back from the
// server, so a row that merely looks changed does not pass.
class TeamspaceMemberStress : public teamspacetest::MemberWindowTest {
protected:
    // The owner alice is herself a member, so she counts in each expected total beside the people
    // a test adds.
    std::vector<teamspacetest::SeedSpace> seedSpaces() const override {
        return {{kTeamOne, "Team One", "alice", {}}};
    }
    // The steady clock cannot jump with the system time. The result is printed and never asserted,
    // so a slow machine does not fail the test.
    double secondsSince(std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // The journal is read anew on each call. Clear it just before the step under test, or requests
    // from earlier steps are counted too.
    std::vector<Json::Value> batchBodies(const std::string& method) {
        return bodiesOf(method, spacePath(kTeamOne) + "/memberships/batch");
    }
    // The security levels are offered by the account's package.
    void securityLevelsOn() {
        Json::Value s(Json::objectValue);
        s["method"] = "POST";
        s["path"] = "/uam/api/v2/increamentService/check";
        s["status"] = 200;
        // The scripted answer's body is JSON text held in a string, not a nested object.
        s["body"] = "{\"secretLevel\":true}";
        s["count"] = 20;
        // A failed assertion here leaves this helper alone; the calling test runs on.
        ASSERT_TRUE(cloud().script(s));
    }
    // A missing name gives names.size(), one past the last index, and not -1. The result serves as
    // a combo index, so the combo must list the roles in the order of roleNames().
    int indexOf(const std::vector<std::string>& names, const std::string& name) {
        return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
    }
};

TEST_F(TeamspaceMemberStress, AHundredAndThirtyMembersShowAHundredAndExactlyTheCheckedOnesLeave) {
    // The size must stay well above 100: the test expects a full list of 100 rows and, at the end,
    // a last person who was never listed.
    const int total = testkit::stressSize(130, 110);
    std::vector<Person> people;
    std::vector<int64_t> ids;
    // One fewer than the total, because alice fills the remaining place: 129 people and the owner
    // make 130.
    for (int i = 0; i < total - 1; ++i) {
        people.push_back(
            {kPeople + i, "member" + std::to_string(i), "Member " + std::to_string(i), 0, "", ""});
        ids.push_back(kPeople + i);
    }
    plant({}, people);
    // The helper sends these in requests of at most 100, here 100 and 29, with its default role
    // "viewer", which the last role check relies on.
    addMembers(kTeamOne, ids);
    securityLevelsOn();
    openPage();
    selectSpace(kTeamOne);
    const auto start = std::chrono::steady_clock::now();
    // Declared outside the window's steps because it is filled while the window is open and
    // checked against the server once it has closed.
    std::set<int64_t> kept;
    // A failed ASSERT inside the steps leaves just the lambda: runWindow still closes the window,
    // and the checks after it still run.
    runWindow([&](Vessa::TeamspaceMemberMgr& window) {
        ASSERT_EQ(100, memberList()->GetCount()) << "one request of at most 100";
        // The label carries the server's total, 130, although just 100 rows are listed.
        EXPECT_NE(std::wstring::npos,
                  text(L"ateamspace_addedmembernum").find(L"{b}" + std::to_wstring(total) + L"{/b}"));
        EXPECT_TRUE(shown(L"teamspace_secrettitle"));

        // One row's role and one row's security level.
        Vessa::TeamspaceMemberElement* first = memberRow(kPeople);
        ASSERT_NE(first, nullptr);
        cloud().clearJournal();
        static_cast<DuiLib::CComboUI*>(inRow(first, L"teamspace_item_combo"))
            ->SelectItem(indexOf(window.roleNames(), "uploader"));
        pump();
        ASSERT_EQ(1u, batchBodies("PUT").size());
        EXPECT_EQ(commonText(L"teamSpace_uploader"), textIn(first, L"teamspace_scale_button"));
        auto* levels = static_cast<DuiLib::CComboUI*>(inRow(first, L"teamspace_item_Secretcombo"));
        ASSERT_EQ(3, levels->GetCount());
        // The index counts from 0 while the level ids sent start higher: index 1 is expected to
        // send secretLevelId 2 and to show "Internal(2)".
        levels->SelectItem(1);
        pump();
        // This is the id of the membership, not of the person. The security level's request path
        // is built from it, while memberRow and serverMembers go by the person's id.
        const int64_t firstMembership = first->membership.id;
        const std::vector<Json::Value> secured =
            bodiesOf("PUT", spacePath(kTeamOne) + "/memberships/" + std::to_string(firstMembership));
        ASSERT_EQ(1u, secured.size());
        EXPECT_EQ(2, secured[0]["secretLevelId"].asInt64());
        EXPECT_EQ(L"Internal(2)", textIn(first, L"teamspace_Secret_button"));

        // Every listed row but the owner's to editor, by batch.
        ASSERT_TRUE(click(L"teamspace_userList_check"));
        // 100 rows are listed and the owner's cannot be checked, which leaves 99.
        EXPECT_EQ(99u, window.checkedIds().size());
        static_cast<DuiLib::CComboUI*>(ctl(L"teamspace_rolecombo"))
            ->SelectItem(indexOf(window.roleNames(), "editor"), false, false);
        // Cleared after the role is chosen, so the single PUT counted below comes from the update
        // button and not from the combo.
        cloud().clearJournal();
        EXPECT_TRUE(click(L"btn_update"));
        pump();
        ASSERT_EQ(1u, batchBodies("PUT").size());
        EXPECT_EQ(99u, batchBodies("PUT")[0]["memberIds"].size());

        // Select-all, two rows unchecked, removal.
        ASSERT_TRUE(click(L"teamspace_userList_check"));
        // A click on select-all checks 99 rows again, so the batch change must have left nothing
        // checked.
        ASSERT_EQ(99u, window.checkedIds().size());
        for (int64_t id : {kPeople + 5, kPeople + 50}) {
            kept.insert(id);
            ASSERT_TRUE(clickIn(memberRow(id), L"teamspace_Item_check"));
        }
        ASSERT_EQ(97u, window.checkedIds().size());
        // Collects the listed rows that are not checked: the two above, which the set absorbs as
        // duplicates, and the owner's. Rows are compared by membership id but kept by member id,
        // the key of serverMembers.
        for (int i = 0; i < memberList()->GetCount(); ++i) {
            auto* row = dynamic_cast<Vessa::TeamspaceMemberElement*>(memberList()->GetItemAt(i));
            if (std::find(window.checkedIds().begin(), window.checkedIds().end(), row->membership.id) ==
                window.checkedIds().end())
                kept.insert(row->membership.member.id);
        }
        cloud().clearJournal();
        // The confirmation and the loading window open during the click, so their answers have to
        // be registered before it.
        answerNotice(true);
        busyWindows(1);
        EXPECT_TRUE(click(L"btn_delete"));
        pump();
        const std::vector<Json::Value> removed = batchBodies("DELETE");
        ASSERT_EQ(1u, removed.size());
        EXPECT_EQ(97u, removed[0]["memberIds"].size());
        for (const Json::Value& id : removed[0]["memberIds"]) EXPECT_NE(-1, id.asInt64());
    });
    const double seconds = secondsSince(start);
    // The members past the first 100 were never listed: they stay with the rows left unchecked.
    const auto left = serverMembers(kTeamOne);
    // With 130 members, 33 remain: the 3 unchecked rows and the 30 that were never listed.
    EXPECT_EQ(static_cast<size_t>(total - 97), left.size());
    for (int64_t id : kept) EXPECT_EQ(1u, left.count(id)) << id;
    EXPECT_EQ(1u, left.count(kAlice));
    // The second of the pair is the role, the first the teamRole. This person was in the batch
    // change to editor and was then unchecked before the removal.
    EXPECT_EQ("editor", left.at(kPeople + 5).second);
    // The last person added, id 20128 for 130 members.
    EXPECT_EQ("viewer", left.at(kPeople + total - 2).second) << "a member past the list keeps its role";
    std::printf("member window: %d members, role, security and batch changes, removal of 97 in %.2f s\n",
                total, seconds);
}

TEST_F(TeamspaceMemberStress, SixHundredUsersInThreeLevelsInviteAWholeDepartmentButOneInBatchesOfAHundred) {
    // North holds 251 users at three levels; South the rest of the enterprise.
    const int south = testkit::stressSize(349, 49);
    std::vector<Department> departments = {
        {100, "North", 0}, {101, "North A", 100}, {102, "North B", 100}, {103, "North B1", 102},
        {200, "South", 0}, {201, "South A", 200}, {202, "South A1", 201}};
    std::vector<Person> people;
    // The counter runs on across the calls of add, so each department holds one block of ids:
    // North 20000 to 20050, North A 20051 to 20150, North B1 20151 to 20250.
    int64_t next = kPeople;
    auto add = [&](int count, int64_t department) {
        for (int i = 0; i < count; ++i, ++next)
            people.push_back({next, "u" + std::to_string(next), "User " + std::to_string(next), department,
                              "555-" + std::to_string(next), ""});
    };
    add(51, 100);
    add(100, 101);
    add(100, 103);
    add(south / 3, 200);
    add(south / 3, 201);
    // The last department takes the remainder of the division: 349 splits into 116, 116 and 117.
    add(south - 2 * (south / 3), 202);
    plant(departments, people);
    Json::Value group(Json::objectValue);
    group["name"] = "Northern lights";
    group["description"] = "the north's readers";
    int status = 0;
    const int64_t groupId = serverCall("POST", "/ufm/api/v2/groups", group, "alice", &status)["id"].asInt64();
    ASSERT_EQ(201, status);
    openPage();
    selectSpace(kTeamOne);
    const auto start = std::chrono::steady_clock::now();
    const int64_t unpicked = kPeople + 51 + 7;  // in North A
    runWindow([&](Vessa::TeamspaceMemberMgr& window) {
        ASSERT_TRUE(clickIn(treeNode("North"), L"Member_treeItem_check"));
        // 51 + 100 + 100, counted before any level of the tree has been opened, so the picks do
        // not depend on loaded nodes.
        EXPECT_EQ(251u, window.pickedIds().size()) << "all of the department, recursively";
        // The levels are opened from the outside in, because treeNode finds just the nodes already
        // in the tree.
        openNode(treeNode("North"));
        openNode(treeNode("North A"));
        Vessa::MemberTreeNode* one = treeNode("User " + std::to_string(unpicked));
        ASSERT_NE(one, nullptr);
        // The person's node appears after its department was checked and must show that check, or
        // the next click would pick instead of unpick.
        EXPECT_TRUE(one->checkButton()->GetCheck());
        ASSERT_TRUE(clickIn(one, L"Member_treeItem_check"));
        ASSERT_EQ(250u, window.pickedIds().size());
        EXPECT_EQ(L"250", text(L"teamSpace_counts"));
        cloud().clearJournal();
        // One loading window is expected for the whole invitation, not one for each of its three
        // requests.
        busyWindows(1);
        EXPECT_TRUE(click(L"teamspace_invite"));
        pump();
        const std::vector<Json::Value> sent = batchBodies("POST");
        ASSERT_EQ(3u, sent.size());
        EXPECT_EQ(100u, sent[0]["userIds"].size());
        EXPECT_EQ(100u, sent[1]["userIds"].size());
        EXPECT_EQ(50u, sent[2]["userIds"].size());
        EXPECT_EQ(100, memberList()->GetCount());
    });
    const double inviteSeconds = secondsSince(start);
    auto members = serverMembers(kTeamOne);
    // The 250 invited and alice; that this equals North's head count is a coincidence.
    EXPECT_EQ(251u, members.size());
    EXPECT_EQ(0u, members.count(unpicked));
    for (int64_t id = kPeople; id < kPeople + 251; ++id)
        if (id != unpicked) {
            EXPECT_EQ(1u, members.count(id)) << id;
        }

    // Room for two more: the group goes in, the user after it would fill the space.
    Json::Value limit(Json::objectValue);
    limit["name"] = "Team One";
    // With 251 members the group makes 252. One more user would make 253, and the window is
    // expected to refuse on reaching the limit, not just on passing it.
    limit["maxMembers"] = 253;
    serverCall("PUT", spacePath(kTeamOne), limit, "alice", &status);
    ASSERT_EQ(200, status);
    // The page is updated and the tile selected again before the window reopens, since the limit
    // was changed on the server behind the page's back.
    handle(L"update_click", L"teamSpace_update");
    selectSpace(kTeamOne);
    runWindow([&](Vessa::TeamspaceMemberMgr&) {
        auto search = [&](const std::wstring& keyword) {
            dynamic_cast<Vessa::CSearchTxtUI*>(ctl(L"teamSpace_searchtxt"))->setSearchText(keyword);
            EXPECT_TRUE(click(L"teamSpace_fileSearchbtn"));
            pump();
        };
        // Answered notices add up over the test, so the refusal is recognised as exactly one more
        // than this count.
        const size_t answered = answeredNotices().size();
        search(L"north");
        // No user is called so: the warning, and the group.
        ASSERT_GE(resultList()->GetCount(), 1);
        auto* groupRow = dynamic_cast<Vessa::UserListContainerElement*>(resultList()->GetItemAt(0));
        ASSERT_NE(groupRow, nullptr);
        ASSERT_EQ(groupId, groupRow->memberItem.id);
        busyWindows(1);
        ASSERT_TRUE(clickIn(groupRow, L"listUser_username"));
        EXPECT_EQ(msgText(L"msg_teamSpace_add_manager_success_setting"), stripText());

        // Searches by login name for the one person left out of the invitation, u20058, who is
        // therefore not yet a member.
        search(L"u" + std::to_wstring(unpicked));
        ASSERT_EQ(1, resultList()->GetCount());
        // Drops the requests made so far, so the empty result below shows that the window refused
        // the user without asking the server.
        cloud().clearJournal();
        answerNotice(true);
        ASSERT_TRUE(clickIn(resultList()->GetItemAt(0), L"listUser_username"));
        ASSERT_EQ(answered + 1, answeredNotices().size());
        EXPECT_EQ(msgText(L"msg_teamSpace_upper_limit"), answeredNotices().back());
        EXPECT_TRUE(bodiesOf("POST", spacePath(kTeamOne) + "/memberships").empty());
    });
    members = serverMembers(kTeamOne);
    // The 251 from before and the group; the refused user is not among them.
    EXPECT_EQ(252u, members.size());
    EXPECT_EQ(1u, members.count(groupId));
    std::printf("member window: %zu users in the directory, 250 invited in %.2f s\n", people.size(),
                inviteSeconds);
}

}  // namespace
