// Group, role and access-control operations against the test cloud: what each request carries,
// the group roles the server checks, and access entries that change what a user may do.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/testkit/RestClientCloudTest.h"

namespace {

using testkit::RestClientCloudTest;

// The case tables call the clients through the fixture, so its members are public.
class RestClientGroupAccessTest : public RestClientCloudTest {
public:
    // Every test gets its own folder of alice's, which the access tests grant rights on. The
    // assertion stops a test early, since a folder id of 0 would turn later results into
    // misleading refusals.
    void SetUp() override {
        RestClientCloudTest::SetUp();
        folder = makeFolder(kAlice, 0, "plans");
        ASSERT_GT(folder, 0);
        cloud().clearJournal();
    }

    // The sort order is fixed to name, descending, so the expected bodies in the table can be
    // written out in full. It is static because it needs nothing from the fixture.
    static PageParam page(int64_t offset, int32_t limit) {
        PageParam p;
        p.offset = offset;
        p.limit = limit;
        p.order.push_back(OrderParam("name", "DESC"));
        return p;
    }

    int64_t folder = 0;
};

TEST_F(RestClientGroupAccessTest, EachOperationSendsItsRequest) {
    // The id is written out, so these rows also pin kGroup to 7001.
    const std::string g = "/ufm/api/v2/groups/7001";
    expectSent(
        {
            {"system roles",
             [&] {
                 std::vector<SysRoleInfoEx> r;
                 return client->listSystemRole(r);
             },
             0, "POST", "/uam/api/v2/roles", ""},
            {"combined roles",
             [&] {
                 std::vector<SysRoleInfo> r;
                 // The number is not sent in a body; it becomes the last segment of the path.
                 return client->listSystemComboRole(r, 12);
             },
             0, "POST", "/uam/api/v2/authorityRole/getAuthorityRoleList/zivraapp/12", ""},
            {"permission roles: same path, other service and method",
             [&] {
                 std::vector<PermissionRole> r;
                 return client->getSystemRoleList(r);
             },
             0, "GET", "/ufm/api/v2/roles", nullptr},
            {"my groups: the owner id is not sent, an empty keyword is",
             [&] {
                 int64_t total = 0;
                 std::vector<UserGroupNodeInfo> m;
                 // The owner id 424242 is chosen to stand out: it appears in neither the path nor
                 // the body, as the server takes the user from the token.
                 return client->getGroupListUser(424242, page(0, 5), "", "private", "all", total, m);
             },
             0, "POST", "/ufm/api/v2/groups/items",
             R"({"keyword":"","limit":5,"listRole":"all","offset":0,"order":[{"direction":"DESC","field":"name"}],"type":"private"})"},
            {"create with empty status and type: 201 is success",
             [&] {
                 GroupNode n;
                 // An empty status and type are left out of the body entirely, so the server sees
                 // no such keys.
                 return client->createGroup("Readers", "who reads", "", "", n);
             },
             0, "POST", "/ufm/api/v2/groups", R"({"description":"who reads","name":"Readers"})"},
            {"update",
             [&] {
                 GroupNode n;
                 // Here an empty description is sent as "" and not left out. Dropping empty values
                 // throughout would break this row.
                 return client->updateGroup(kGroup, "Group One", "", "public", "enable", n);
             },
             0, "PUT", g, R"({"description":"","name":"Group One","status":"enable","type":"public"})"},
            {"get",
             [&] {
                 GroupNode n;
                 return client->getGroup(kGroup, n);
             },
             0, "GET", g, nullptr},
            {"a group id of -1 is sent as it is", [&] { return client->deleteGroup(-1); }, -1404, "DELETE",
             "/ufm/api/v2/groups/-1", ""},
            {"add a member: 201 is success",
             [&] {
                 UserGroupNodeInfo m;
                 // The user is nested under "member" while the role stays beside it at the top
                 // level.
                 return client->addGroupMember(kGroup, "user", 1003, "member", m);
             },
             0, "POST", g + "/memberships",
             R"({"groupRole":"member","member":{"userId":1003,"userType":"user"}})"},
            {"change a member's role",
             [&] {
                 UserGroupNodeInfo m;
                 // The user is named only in the path; the body carries nothing but the new role.
                 return client->updateGroupUserInfo(kGroup, 1002, "manager", m);
             },
             0, "PUT", g + "/memberships/1002", R"({"groupRole":"manager"})"},
            {"remove a member", [&] { return client->deleteGroupMember(kGroup, 1002); }, 0, "DELETE",
             g + "/memberships/1002", ""},
            {"list members: the sort field under the server's key",
             [&] {
                 int64_t total = 0;
                 std::vector<UserGroupNodeInfo> m;
                 // The sort key is spelled "filed" in this body but "field" in the one for my
                 // groups above. The row holds the client to that spelling, so the two lists
                 // cannot share one way of writing the order. The role filter is named differently
                 // too: groupRole here, listRole there.
                 return client->getGroupListMemberInfo(kGroup, "", "all", page(0, 10), total, m);
             },
             0, "POST", g + "/memberships/items",
             R"({"groupRole":"all","keyword":"","limit":10,"offset":0,"order":[{"direction":"DESC","filed":"name"}]})"},
            {"list access entries: offset and limit as given",
             [&] {
                 int64_t total = 0;
                 std::vector<AccesNode> e;
                 // The row gives no expected body, because the body contains the folder id, which
                 // is only known once the folder has been made; it is checked after the table.
                 return client->listNodeAccesControl(1001, folder, 3, 7, total, e);
             },
             // nothing granted yet: the reader reports the empty list
             -4, "POST", "/ufm/api/v2/acl/ownerId/1001", nullptr},
            {"delete an entry has no acl prefix", [&] { return client->deleteNodeAccesControl(1001, 55); },
             -1404, "DELETE", "/ufm/api/v2/ownerId/1001/aclId/55", ""},
        },
        SentRule::LastRequest, [&] {
            // A fresh cloud no longer has the folder made before, so a new one is made and its id
            // stored in the member. The rows capture by reference and therefore use the new id.
            freshStart();
            folder = makeFolder(kAlice, 0, "plans");
        });
    // The access-entry list body itself.
    int64_t total = 0;
    // The result is ignored, as only the body matters. The expected text is put together around
    // the id: with folder 42 it would be {"limit":7,"nodeId":42,"offset":3}.
    std::vector<AccesNode> entries;
    client->listNodeAccesControl(kAlice, folder, 3, 7, total, entries);
    EXPECT_EQ(parse(lastRequest("/acl/ownerId/")["body"].asString()),
              parse(R"({"limit":7,"nodeId":)" + std::to_string(folder) + R"(,"offset":3})"));
}

// First creates a group and a member for real, then repeats both calls against scripted replies
// with status 200. The client fills the record only on a 201, yet returns 0 in both cases, so a
// caller that needs the new id has to check the record as well as the result.
TEST_F(RestClientGroupAccessTest, CreatingTakesOnlyACreatedReply) {
    GroupNode group;
    ASSERT_EQ(client->createGroup("Readers", "", "public", "enable", group), 0);
    EXPECT_GT(group.id, 0);
    EXPECT_EQ(group.name, "Readers");
    EXPECT_EQ(group.type, "public");
    EXPECT_EQ(group.ownedBy, kAlice);

    UserGroupNodeInfo member;
    ASSERT_EQ(client->addGroupMember(group.id, "user", kCarol, "member", member), 0);
    EXPECT_EQ(member.groupRole, "member");
    EXPECT_EQ(member.member.userId, kCarol);

    // An HTTP 200 where 201 belongs is passed on as 0 and the record stays as it was.
    scriptReply("POST", "/ufm/api/v2/groups", 200, R"({"id":99,"name":"Other"})");
    // The record starts with a marker, so that any use of the scripted body would show.
    GroupNode untouched;
    untouched.name = "kept";
    EXPECT_EQ(client->createGroup("Other", "", "", "", untouched), 0);
    EXPECT_EQ(untouched.name, "kept");
    scriptReply("POST", "/ufm/api/v2/groups/*/memberships", 200, R"({"groupRole":"admin"})");
    UserGroupNodeInfo same;
    same.groupRole = "kept";
    EXPECT_EQ(client->addGroupMember(group.id, "user", kBob, "member", same), 0);
    EXPECT_EQ(same.groupRole, "kept");

    int64_t total = 0;
    std::vector<UserGroupNodeInfo> mine;
    // Carol finds the group because she was added above. The keyword "read" matches "Readers"
    // without regard to case, and the empty type and role filters leave nothing out.
    ASSERT_EQ(carol->getGroupListUser(kCarol, page(0, 10), "read", "", "", total, mine), 0);
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(total, 1);
    EXPECT_EQ(mine[0].group.id, group.id);
}

// The call gets the fixture as an argument and captures nothing, so it uses the clients and the
// folder that are current when it runs and not those that existed when the table was built.
struct RoleCase {
    const char* name;
    std::function<int(RestClientGroupAccessTest&)> call;
    int result;
};

// Each row names who acts, through f.client for alice, f.bob or f.carol, and the exact code
// expected. In the group 7001 alice is the owner, bob with id 1002 a plain member and carol with
// id 1003 an outsider; a change to these roles in the test cloud would alter most results here.
TEST_F(RestClientGroupAccessTest, TheServerChecksGroupRoles) {
    const RoleCase cases[] = {
        {"a member cannot change the group",
         [](RestClientGroupAccessTest& f) {
             GroupNode n;
             return f.bob->updateGroup(kGroup, "Mine", "", "", "", n);
         },
         -1403},
        {"a member cannot add members",
         [](RestClientGroupAccessTest& f) {
             UserGroupNodeInfo m;
             return f.bob->addGroupMember(kGroup, "user", 1003, "member", m);
         },
         -1403},
        {"a member cannot set roles",
         [](RestClientGroupAccessTest& f) {
             UserGroupNodeInfo m;
             return f.bob->updateGroupUserInfo(kGroup, 1002, "admin", m);
         },
         -1403},
        {"a member cannot remove others",
         [](RestClientGroupAccessTest& f) { return f.bob->deleteGroupMember(kGroup, 1001); }, -1403},
        {"a member cannot delete the group",
         [](RestClientGroupAccessTest& f) { return f.bob->deleteGroup(kGroup); }, -1403},
        {"an outsider cannot read a private group",
         [](RestClientGroupAccessTest& f) {
             GroupNode n;
             return f.carol->getGroup(kGroup, n);
         },
         -1403},
        {"an unknown group",
         [](RestClientGroupAccessTest& f) {
             GroupNode n;
             return f.client->getGroup(7999, n);
         },
         -1404},
        {"a member twice",
         [](RestClientGroupAccessTest& f) {
             UserGroupNodeInfo m;
             // User 1002 is bob, who is already a member, so the server answers with a conflict
             // and does not add him again.
             return f.client->addGroupMember(kGroup, "user", 1002, "member", m);
         },
         -1409},
        {"a member leaves by himself",
         [](RestClientGroupAccessTest& f) { return f.bob->deleteGroupMember(kGroup, 1002); }, 0},
        {"the owner deletes the group",
         [](RestClientGroupAccessTest& f) { return f.client->deleteGroup(kGroup); }, 0},
        {"only who administers the node grants access",
         [](RestClientGroupAccessTest& f) {
             AccesNode e;
             return f.bob->addNodeAccesControl(1001, 1003, f.folder, "user", "viewer", e);
         },
         -1403},
        {"an unknown role",
         [](RestClientGroupAccessTest& f) {
             AccesNode e;
             return f.client->addNodeAccesControl(1001, 1003, f.folder, "user", "boss", e);
         },
         -1400},
        {"an unknown node",
         [](RestClientGroupAccessTest& f) {
             AccesNode e;
             return f.client->addNodeAccesControl(1001, 1003, 987654, "user", "viewer", e);
         },
         -1404},
        {"another user's permissions are not one's to read",
         [](RestClientGroupAccessTest& f) {
             AccesNode e;
             return f.carol->getNodeAccesControl(1001, f.folder, 1002, e);
         },
         -1403},
    };
    for (const RoleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows may destroy what others need: one lets bob leave the group and one deletes it. With
        // a reset before each row their order does not matter.
        ASSERT_TRUE(cloud().reset());
        // The clients are made anew after the reset so that nothing they hold from the earlier
        // cloud is carried over, and the folder is made again because the reset removed it.
        client = clientFor("alice");
        bob = clientFor("bob");
        carol = clientFor("carol");
        folder = makeFolder(kAlice, 0, "plans");
        // An expectation and not an assertion, so one wrong row does not hide the rows after it;
        // the trace above puts the row's name into the message.
        EXPECT_EQ(c.call(*this), c.result);
    }
}

// Follows one folder through its grants: none, carol as viewer, carol as editor, a grant to a
// group, and at last carol's entry removed. After each step the permissions are read back as the
// user concerned, so the test checks the effect and not only the reply.
TEST_F(RestClientGroupAccessTest, AccessEntriesChangeWhatAUserMayDo) {
    AccesNode before;
    // Asking for one's own permissions on a folder one cannot open is no error: the call returns 0
    // with the permissions at 0. Only asking about another user is refused.
    ASSERT_EQ(carol->getNodeAccesControl(kAlice, folder, kCarol, before), 0);
    EXPECT_EQ(before.resource.permission.browse, 0);

    AccesNode entry;
    // The order of the ids is owner, receiver, node, while getNodeAccesControl takes owner, node,
    // user. All are plain numbers, so the compiler will not notice a swap.
    ASSERT_EQ(client->addNodeAccesControl(kAlice, kCarol, folder, "user", "viewer", entry), 0);
    EXPECT_GT(entry.id, 0);
    EXPECT_EQ(entry.role, "viewer");
    EXPECT_EQ(entry.user.id, kCarol);
    EXPECT_EQ(entry.resource.nodeId, folder);
    // Resource and user are arrays in the body even though the client grants one node to one
    // receiver.
    EXPECT_EQ(parse(lastRequest("/acl")["body"].asString()),
              parse(R"({"resource":[{"nodeId":)" + std::to_string(folder) +
                    R"(,"ownerId":1001}],"role":"viewer","user":[{"id":1003,"type":"user"}]})"));

    AccesNode now;
    ASSERT_EQ(carol->getNodeAccesControl(kAlice, folder, kCarol, now), 0);
    EXPECT_EQ(now.resource.permission.download, 1);
    EXPECT_EQ(now.resource.permission.upload, 0);
    EXPECT_EQ(now.resource.nodeId, folder);

    AccesNode changed;
    // Changing an entry needs only its own id; node and user stay as they were, and the body holds
    // just the role.
    ASSERT_EQ(client->updateNodeAccesControl(kAlice, entry.id, "editor", changed), 0);
    EXPECT_EQ(changed.role, "editor");
    EXPECT_EQ(parse(lastRequest("/aclId/")["body"].asString()), parse(R"({"role":"editor"})"));
    ASSERT_EQ(carol->getNodeAccesControl(kAlice, folder, kCarol, now), 0);
    // Upload went from 0 as a viewer to 1 as an editor, which shows that the new role took effect.
    EXPECT_EQ(now.resource.permission.upload, 1);

    // A group's entry reaches its members.
    AccesNode groupEntry;
    // The group's id takes the place of the user's and the type says which it is. Bob has no entry
    // of his own, so the download right he gets can only come through his membership.
    ASSERT_EQ(client->addNodeAccesControl(kAlice, kGroup, folder, "group", "viewer", groupEntry), 0);
    ASSERT_EQ(bob->getNodeAccesControl(kAlice, folder, kBob, now), 0);
    EXPECT_EQ(now.resource.permission.download, 1);

    int64_t total = 0;
    std::vector<AccesNode> entries;
    // The total counts the whole list, carol's entry and the group's, although the page holds only
    // one.
    ASSERT_EQ(client->listNodeAccesControl(kAlice, folder, 0, 1, total, entries), 0);
    EXPECT_EQ(total, 2);
    ASSERT_EQ(entries.size(), 1u) << "one page of one";
    // The offset moves on by one and the same vector is passed again. To reload a list instead of
    // extending it, the caller has to clear the vector first.
    ASSERT_EQ(client->listNodeAccesControl(kAlice, folder, 1, 1, total, entries), 0);
    ASSERT_EQ(entries.size(), 2u) << "the reader appends the next page";
    EXPECT_EQ(entries[1].id, groupEntry.id);

    // Carol is not in the group, so the group's entry that remains gives her nothing and browse
    // falls back to 0.
    ASSERT_EQ(client->deleteNodeAccesControl(kAlice, entry.id), 0);
    ASSERT_EQ(carol->getNodeAccesControl(kAlice, folder, kCarol, now), 0);
    EXPECT_EQ(now.resource.permission.browse, 0);
    EXPECT_EQ(client->deleteNodeAccesControl(kAlice, entry.id), -1404);
}

// The roles come from two services, and the test expects the same number from both, with the same
// role first.
TEST_F(RestClientGroupAccessTest, RolesOfTheServer) {
    std::vector<SysRoleInfoEx> system;
    ASSERT_EQ(client->listSystemRole(system), 0);
    EXPECT_FALSE(system.empty());
    std::vector<PermissionRole> roles;
    ASSERT_EQ(client->getSystemRoleList(roles), 0);
    ASSERT_EQ(roles.size(), system.size());
    EXPECT_EQ(roles[0].name, system[0].name);
    std::vector<SysRoleInfo> combo;
    ASSERT_EQ(client->listSystemComboRole(combo, 1), 0);
    ASSERT_FALSE(combo.empty());
    // The enterprise id asked for is found again in the record.
    EXPECT_EQ(combo[0].enterpriseId, 1);

    scriptReply("POST", "/uam/api/v2/roles", 503, "");
    // The reply has no body, so the result comes from the HTTP status alone: 503 gives -1503.
    EXPECT_EQ(client->listSystemRole(system), -1503);
}

}  // namespace
