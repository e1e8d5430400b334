// The small managers against the test cloud: groups and their paged listings, access control,
// team spaces, favourites and messages.
#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "common/foundation/ResultCodes.h"
#include "common/resources/FavorResMgr.h"
#include "common/resources/GroupResMgr.h"
#include "common/resources/MsgMgr.h"
#include "common/resources/NodeControlResMgr.h"
#include "common/resources/TeamspaceResMgr.h"
#include "common/resources/tests/support/ResourceCloudTest.h"

using namespace resourcetest;

namespace {

using GroupResMgrTest = ResourceCloudTest;

// Alice belongs to many groups, and the big group has more members than one page.
class PagedGroupsTest : public ResourceCloudTest {
protected:
    // With 120 members the big group cannot be listed in one request; the member test counts on
    // exactly two.
    int groupMembers() const override { return 120; }
    // The 248 groups come on top of the two Alice has otherwise, which gives the 250 the listing
    // test expects.
    int extraGroups() const override { return 248; }
};

TEST_F(PagedGroupsTest, GroupListingReadsEveryPageAndLeavesThePageAtTheStart) {
    GroupResMgr* groups = first()->getGroupMgr();
    ASSERT_NE(nullptr, groups);
    std::vector<UserGroupNodeInfo> out;
    PageParam page;
    ASSERT_EQ(0, groups->getGroupListUser(out, page, "", "all", "all"));
    EXPECT_EQ(250u, out.size());
    // The page goes in as a plain variable, and its offset must be 0 again once the last page is
    // read, so the caller can pass the same object for another listing.
    EXPECT_EQ(0, page.offset);
    // Three requests for 250 groups fit pages of 100: 100, 100 and 50. A fourth would mean that
    // the loop does not stop at the total.
    EXPECT_EQ(3u, requests("POST", "/ufm/api/v2/groups/items").size());
    // The size alone would still be 250 if one page were read twice and another skipped; counting
    // distinct ids rules that out.
    std::set<int64_t> distinct;
    for (const UserGroupNodeInfo& one : out) distinct.insert(one.group.id);
    EXPECT_EQ(250u, distinct.size());
}

TEST_F(PagedGroupsTest, MemberListingReadsEveryPageWithoutTouchingTheCallersPage) {
    GroupResMgr* groups = first()->getGroupMgr();
    // Because the page is const, the listing has to keep its moving offset somewhere else.
    const PageParam page;
    int64_t total = 0;
    std::vector<UserGroupNodeInfo> out;
    ASSERT_EQ(0, groups->getGroupListMemberInfo(kBigGroup, "", "all", page, total, out));
    EXPECT_EQ(total, static_cast<int64_t>(out.size()));
    // A lower bound only: the exact size is tied to the server's total by the check before it.
    EXPECT_GE(out.size(), 120u);
    // 7001 is the id of kBigGroup as it appears in the path. Its 120 or more members need a second
    // request.
    EXPECT_EQ(2u, requests("POST", "/groups/7001/memberships/items").size());
    EXPECT_EQ(0, page.offset);
}

TEST_F(GroupResMgrTest, GroupsAreMadeChangedAndRemovedWithTheServersCodes) {
    GroupResMgr* groups = first()->getGroupMgr();
    GroupNode made;
    ASSERT_EQ(0, groups->createGroup(made, "Readers", "who reads", "private", "enable"));
    ASSERT_GT(made.id, 0);
    // A group with its owner alone: one page, one request.
    cloud().clearJournal();
    int64_t total = -1;
    std::vector<UserGroupNodeInfo> members;
    ASSERT_EQ(0, groups->getGroupListMemberInfo(made.id, "", "all", PageParam(), total, members));
    EXPECT_EQ(1u, requests("POST", "/memberships/items").size());

    EXPECT_EQ(0, groups->updateGroup(made.id, "Writers", "who writes", "private", "enable"));
    GroupNode read;
    ASSERT_EQ(0, groups->getGroup(read, made.id));
    EXPECT_EQ("Writers", read.name);
    UserGroupNodeInfo added;
    // Bob is added and taken out again while the group still exists, since both calls need a group
    // on the server.
    EXPECT_EQ(0, groups->addGroupMember(added, made.id, "user", kBob, "member"));
    EXPECT_EQ(0, groups->deleteGroupMember(made.id, kBob));
    EXPECT_EQ(0, groups->deleteGroup(made.id));
    // Once the group is gone, reading it and deleting it again both fail. This differs from
    // MsgMgr::deleteMsg, which answers 0 for a message the server no longer has.
    EXPECT_NE(0, groups->getGroup(read, made.id));
    EXPECT_NE(0, groups->deleteGroup(made.id));
}

TEST_F(GroupResMgrTest, AccessEntriesAndRoles) {
    NodeControlResMgr* access = first()->getNodeControlMgr();
    ASSERT_NE(nullptr, access);
    const int64_t node = makeFolder("guarded");
    std::vector<SysRoleInfoEx> roles;
    EXPECT_EQ(0, access->listSystemRole(roles));
    std::vector<PermissionRole> permissionRoles;
    EXPECT_EQ(0, access->getSystemRoleList(permissionRoles));
    EXPECT_FALSE(permissionRoles.empty());
    AccesNode entry;
    ASSERT_EQ(0, access->addNodeAccesControl(kAlice, kBob, node, "user", "viewer", entry));
    int64_t total = 0;
    std::vector<AccesNode> entries;
    ASSERT_EQ(0, access->listNodeAccesControl(kAlice, node, 0, 10, total, entries));
    // The folder was just made, so the entry added for Bob must be the only one listed.
    ASSERT_EQ(1u, entries.size());
    // Removal goes by the entry's own id, which is taken from the listing, and not by Bob's user
    // id.
    EXPECT_EQ(0, access->deleteNodeAccesControl(kAlice, entries[0].id));
    // An entry the server no longer has: its refusal comes back unchanged.
    const int32_t again = access->deleteNodeAccesControl(kAlice, entries[0].id);
    EXPECT_NE(0, again);
    // Server refusals lie below -1000: in RestFileTest an HTTP 403 comes back as -1403. The check
    // asks for a code in that range without fixing the status.
    EXPECT_LT(again, -1000);
}

TEST_F(GroupResMgrTest, TeamSpacesGoThroughWithTheCallersIds) {
    TeamspaceResMgr* spaces = first()->getTeamspaceResMgr();
    ASSERT_NE(nullptr, spaces);
    TeamspaceNode made;
    ASSERT_EQ(0, spaces->createTeamspace(made, "Projects", "work", -1, TeamspaceStatus(), -1, -1, 0));
    ASSERT_GT(made.id, 0);
    TeamspaceNode read;
    ASSERT_EQ(0, spaces->getTeamspace(read, made.id));
    EXPECT_EQ("Projects", read.name);
    std::list<TeamspaceMembership> memberships;
    int64_t total = 0;
    ASSERT_EQ(0, spaces->listTeamspacesByUser(memberships, total, kAlice, 0, 100, "", ""));
    // A lower bound, so other team spaces of Alice do not break the check.
    EXPECT_GE(total, 1);
    EXPECT_EQ(0, spaces->addTeamspaceMembers(made.id, {kBob}, "viewer"));
    std::list<TeamspaceMembership> members;
    ASSERT_EQ(0, spaces->listTeamspaceMembers(members, total, made.id, "", TeamspaceRoleType(3), 0, 100, "", ""));
    // Bob was the only one added, so a second member has to be there from the creation of the
    // space.
    EXPECT_GE(members.size(), 2u);
    EXPECT_EQ(0, spaces->deleteTeamspace(made.id));
    // No guards: -1 goes to the server as it is.
    cloud().clearJournal();
    EXPECT_NE(0, spaces->getTeamspace(read, -1));
    // The failure above could also come from a local check; the one journalled request shows that
    // the id really reached the server.
    EXPECT_EQ(1u, requests("GET", "/teamspaces/-1").size());
}

TEST_F(GroupResMgrTest, FavouritesAreListedReadAndRemoved) {
    FavorResMgr* favourites = first()->getFavorResMgr();
    ASSERT_NE(nullptr, favourites);
    const int64_t node = makeFolder("starred");
    // The favourite is made by a direct request under Alice's own token, so the manager's listing,
    // reading and removal start from a record it did not create.
    const std::string token = cloud().signIn("alice", "alice-pass");
    Json::Value body(Json::objectValue);
    body["node"]["id"] = static_cast<Json::Int64>(node);
    body["node"]["ownedBy"] = static_cast<Json::Int64>(kAlice);
    ASSERT_LT(cloud().request("POST", "/ufm/api/v2/favorites", compact(body), token).status, 300);
    std::list<FavorNodeInfo> listed;
    int64_t total = 0;
    ASSERT_EQ(0, favourites->listFavorFile(kAlice, listed, total));
    ASSERT_EQ(1u, listed.size());
    FavorNodeInfo one;
    // Reading and deleting take the id of the favourite entry from the listing, not the id of the
    // folder it points to.
    ASSERT_EQ(0, favourites->getFavorFileInfo(listed.front().id, one));
    EXPECT_EQ(listed.front().id, one.id);
    EXPECT_EQ(0, favourites->deleteFavorFile(one.id));
    EXPECT_NE(0, favourites->getFavorFileInfo(one.id, one));
    EXPECT_NE(0, favourites->deleteFavorFile(one.id));
}

class MsgMgrTest : public ResourceCloudTest {
protected:
    // Puts messages for Alice straight into the cloud through its control address, without a
    // sign-in. ASSERT_EQ leaves only this helper, which is why it returns void; the test itself
    // goes on after a failed plant and then misses messages in its counts.
    void plant(int count, const std::string& service, const std::string& status) {
        for (int i = 0; i < count; ++i) {
            Json::Value body(Json::objectValue);
            body["userId"] = static_cast<Json::Int64>(kAlice);
            body["service"] = service;
            body["status"] = status;
            body["type"] = "share";
            ASSERT_EQ(200, cloud().request("POST", "/__control/messages", compact(body)).status);
        }
    }
};

TEST_F(MsgMgrTest, AllMessagesOfBothServicesOnceEachUfmFirst) {
    plant(250, "ufm", "unread");
    plant(20, "ufm", "read");
    plant(30, "uam", "unread");
    MsgMgr* messages = first()->getMsgMgr();
    ASSERT_NE(nullptr, messages);
    std::list<MsgNode> all(4);  // cleared first
    ASSERT_EQ(0, messages->getAllMsg(all, MSG_STATUS_UNREAD));
    // 250 unread from ufm and 30 from uam. The 20 read ones are filtered out, and the four entries
    // the list started with would make it 284 if they stayed.
    ASSERT_EQ(280u, all.size());
    // The 250 matching ufm messages take pages of 100, 100 and 50; the 30 from uam fit in one.
    EXPECT_EQ(3u, requests("POST", "/ufm/api/v2/messages/items").size());
    EXPECT_EQ(1u, requests("POST", "/uam/api/v2/messages/items").size());
    // An id is compared only within its service, as the two services may number alike. The
    // position stands in for the service: the first 250 entries are ufm's, the rest uam's.
    std::set<std::pair<bool, int64_t>> distinct;
    size_t index = 0;
    for (const MsgNode& message : all) distinct.insert({index++ >= 250, message.id});
    EXPECT_EQ(280u, distinct.size());
}

TEST_F(MsgMgrTest, AnInterruptedReaderStopsAtTheNextPage) {
    plant(350, "ufm", "unread");
    // The second page comes late; the reader is stopped while it waits.
    Json::Value prompt(Json::objectValue);
    prompt["path"] = "/ufm/api/v2/messages/items";
    // This entry changes nothing about the reply. It uses up the first request, so the delay in
    // the next entry falls on the second page.
    prompt["count"] = 1;
    Json::Value late = prompt;
    late["delayMs"] = 700;
    Json::Value both(Json::objectValue);
    both["scripts"].append(prompt);
    both["scripts"].append(late);
    script(both);
    MsgMgr* messages = first()->getMsgMgr();
    std::list<MsgNode> read;
    // Written by the reader thread and read by the test thread, hence atomic. The list has no such
    // protection and is looked at only after join().
    std::atomic<bool> interrupted{false};
    boost::thread reader([&] {
        try {
            messages->getAllMsg(read, MSG_STATUS_ALL);
        } catch (const boost::thread_interrupted&) {
            // Boost ends a thread quietly on this exception, so the flag is the only sign that the
            // interruption came out of getAllMsg.
            interrupted = true;
        }
    });
    // Asked to stop while the second page is on its way: that page is kept, the third never asked.
    ASSERT_TRUE(waitFor([&] { return requests("POST", "/ufm/api/v2/messages/items").size() >= 2; }));
    // interrupt() only marks the thread; the exception is raised at the next interruption point,
    // which must come after the second page is stored and before the third request.
    reader.interrupt();
    reader.join();
    EXPECT_TRUE(interrupted.load());
    EXPECT_EQ(2u, requests("POST", "/ufm/api/v2/messages/items").size());
    // Two pages of 100 out of 350: what was read before the interruption stays in the caller's
    // list.
    EXPECT_EQ(200u, read.size());
}

TEST_F(MsgMgrTest, StatusChangesAndDeletionsPickTheService) {
    // For updateMsg the sign picks the service: -42 becomes message 42 of uam, while 42 stays with
    // ufm. deleteMsg makes no such choice, so -5 goes to ufm with its sign.
    struct Case {
        int64_t id;
        const char* method;
        const char* path;
        std::function<int32_t(MsgMgr*, int64_t)> call;
    } cases[] = {
        {-42, "PUT", "/uam/api/v2/messages/42", [](MsgMgr* m, int64_t id) { return m->updateMsg(id, MSG_STATUS_READ); }},
        {42, "PUT", "/ufm/api/v2/messages/42", [](MsgMgr* m, int64_t id) { return m->updateMsg(id, MSG_STATUS_READ); }},
        {-5, "DELETE", "/ufm/api/v2/messages/-5", [](MsgMgr* m, int64_t id) { return m->deleteMsg(id); }},
    };
    MsgMgr* messages = first()->getMsgMgr();
    for (const Case& item : cases) {
        cloud().clearJournal();
        // The result is ignored, since these ids need not exist; what counts is which request went
        // out. The journal is cleared per row so that the two updates are counted apart.
        item.call(messages, item.id);
        EXPECT_EQ(1u, requests(item.method, item.path).size()) << item.path;
    }
    // A message the server no longer has counts as deleted.
    EXPECT_EQ(0, messages->deleteMsg(987654));
    // Changing a message that is gone is an error, unlike deleting it.
    EXPECT_NE(0, messages->updateMsg(987654, MSG_STATUS_READ));
    // Copies share one implementation.
    MsgMgr copy(*messages);
    std::list<MsgNode> none;
    EXPECT_EQ(0, copy.getAllMsg(none, MSG_STATUS_ALL));
}

}  // namespace
