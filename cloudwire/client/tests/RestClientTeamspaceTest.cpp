// Team-space and membership operations against the test cloud: what each request carries, how
// replies and refusals come back, and the team roles the server enforces.
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "tools/testkit/RestClientCloudTest.h"

namespace {

using testkit::RestClientCloudTest;

// The case tables call the clients through the fixture, so its members are public.
class RestClientTeamspaceTest : public RestClientCloudTest {
public:
    // The membership id of a user in a team space (-1 when none).
    int64_t membershipOf(int64_t team, int64_t userId) {
        // Asks through client for one page of at most 100 members, with no keyword and
        // TEAMSPACE_ROLE_ALL as the role, and searches it for the user. A refused listing and an
        // absent user both come back as -1. The lookup sends a request of its own, so where the
        // last request is inspected it has to run before the operation under test, as it does as
        // an argument in the change-roles row below.
        std::list<TeamspaceMembership> members;
        int64_t total = 0;
        if (client->listTeamspaceMembers(members, total, team, "", TEAMSPACE_ROLE_ALL, 0, 100, "name",
                                         "ASC") != 0)
            return -1;
        for (const auto& m : members) {
            if (m.member.id == userId) return m.id;
        }
        return -1;
    }

    // The user behind client becomes the owner of the new team space. The conditional finishes the
    // call before it reads t.id, so the id returned is the one taken from the reply; a refusal
    // gives -1.
    int64_t makeTeam(const std::string& name) {
        TeamspaceNode t;
        return client->createTeamspace(t, name, "", -1, TEAMSPACE_STATUS_DEFAULT, -1, -1, -1) == 0 ? t.id
                                                                                                   : -1;
    }
};

// A row holds a name, the call, its expected result, and then the method, target and body of the
// request. Rows that expect -1000 leave method and target empty, because the client itself refuses
// the argument. The change-roles row has nullptr for its body: the membership id in it is looked
// up at run time, so there is no fixed text to compare.
TEST_F(RestClientTeamspaceTest, EachOperationSendsItsRequest) {
    const std::string t = "/ufm/api/v2/teamspaces/5001";
    expectSent(
        {
            {"list all without keyword",
             [&] {
                 std::list<TeamspaceNode> l;
                 int64_t total = 0;
                 // An empty keyword is left out of the body rather than sent as "". The paging
                 // test below sends "team" through the same call and finds the field there.
                 return client->listAllTeamspaces(l, total, "", 0, 10, "name", "ASC");
             },
             0, "POST", "/ufm/api/v2/teamspaces/all",
             R"({"limit":10,"offset":0,"order":[{"direction":"ASC","field":"name"}]})"},
            {"list by user",
             [&] {
                 std::list<TeamspaceMembership> l;
                 int64_t total = 0;
                 // The result 0 sets this page past the end apart from a listing whose total is 0,
                 // which the paging test below sees reported as -1003.
                 return client->listTeamspacesByUser(l, total, 1001, 5, 20, "name", "DESC");
             },
             // a page past the end: the total stays positive, nothing is appended
             0, "POST", "/ufm/api/v2/teamspaces/items",
             R"({"limit":20,"offset":5,"order":[{"direction":"DESC","field":"name"}],"userId":1001})"},
            {"create without description and region",
             [&] {
                 TeamspaceNode n;
                 // The empty description and the region -1 leave no field in the body. The other
                 // numbers keep their argument order: quota 1024, versions 5, members 10.
                 return client->createTeamspace(n, "Plans", "", 1024, TEAMSPACE_STATUS_DEFAULT, 5, 10, -1);
             },
             0, "POST", "/ufm/api/v2/teamspaces",
             R"({"maxMembers":10,"maxVersions":5,"name":"Plans","spaceQuota":1024,"status":2})"},
            {"update with region 0",
             [&] {
                 TeamspaceNode n;
                 // Region 0 is a real value and has to be sent, so the client may not treat it
                 // like the -1 that creation leaves out. The -1 given for quota, versions and
                 // members is sent as it stands.
                 return client->updateTeamspace(n, 5001, "Team One", "ours", -1, TEAMSPACE_STATUS_DEFAULT, -1,
                                                -1, 0);
             },
             0, "PUT", t,
             R"({"description":"ours","maxMembers":-1,"maxVersions":-1,"name":"Team One","regionId":0,"spaceQuota":-1,"status":2})"},
            {"pin", [&] { return client->SetTeamSpaceTop(5001); }, 0, "PUT", t + "/memberships/top", ""},
            {"unpin", [&] { return client->DeleteTeamSpaceTop(5001); }, 0, "DELETE", t + "/memberships/top",
             ""},
            {"set attribute", [&] { return client->setTeamspaceExtAttribute(5001, "a", "b"); }, 0, "PUT",
             t + "/attributes", R"({"name":"a","value":"b"})"},
            {"get attribute, name encoded",
             [&] {
                 std::string v;
                 // A bare & would end the name and begin another query parameter, so it goes out
                 // as %26. The space becomes %20, not a plus sign.
                 return client->getTeamspaceExtAttribute(v, 5001, "a&b c");
             },
             0, "GET", t + "/attributes?name=a%26b%20c", ""},
            {"add members, 201 is success",
             [&] { return client->addTeamspaceMembers(5001, {1003}, "viewer"); }, 0, "POST",
             t + "/memberships/batch", R"({"role":"viewer","userIds":[{"id":1003,"type":"user"}]})"},
            {"add one member",
             [&] {
                 TeamspaceMembership m;
                 // The two roles are separate fields: the constant becomes the text in teamRole,
                 // while "editor" is copied to role. The member type becomes a text too and
                 // travels beside the id, which is how 7001 is marked as a group and not a user.
                 return client->addTeamspaceMember(m, 5001, TEAMSPACE_ROLE_MANAGER, "editor", 7001,
                                                   TEAMSPACE_MEMBER_GROUP);
             },
             0, "POST", t + "/memberships",
             R"({"member":{"id":7001,"type":"group"},"role":"editor","teamRole":"manager"})"},
            {"list members: method dept, unknown role as empty text",
             [&] {
                 std::list<TeamspaceMembership> l;
                 int64_t total = 0;
                 // TEAMSPACE_ROLE_NONE keeps its field with an empty text, whereas the empty
                 // keyword loses its field altogether. A change that drops every empty text alike
                 // would break this row.
                 return client->listTeamspaceMembers(l, total, 5001, "", TEAMSPACE_ROLE_NONE, 0, 2, "name",
                                                     "ASC");
             },
             0, "POST", t + "/memberships/items",
             R"({"limit":2,"method":"dept","offset":0,"order":[{"direction":"ASC","field":"name"}],"teamRole":""})"},
            {"department users",
             [&] {
                 std::list<std::shared_ptr<TeamMemberlist>> u, d;
                 // The flags are true, false, true and the body has a single false, in onlyDept,
                 // which ties the middle flag to that field.
                 return client->listTeamMembers(u, d, 0, true, false, true);
             },
             0, "POST", "/uam/api/v2/memberManager/queryDepartmentUsers",
             R"({"id":0,"onlyDept":false,"onlyUsers":true,"recursion":true})"},
            {"enterprise name",
             [&] {
                 TeamMemberlist e;
                 return client->getEnterpriseName(e);
             },
             0, "POST", "/uam/api/v2/memberManager/queryEnterpriseName", ""},
            {"search users",
             [&] {
                 std::vector<TeamMemberlist> u;
                 return client->searchUsers("car", u);
             },
             0, "POST", "/uam/api/v2/memberManager/queryUsers", R"({"searchName":"car"})"},
            {"change roles, 201 or 200 is success",
             [&] { return client->changeTeamspaceMembersRole(5001, {membershipOf(5001, 1002)}, "editor"); },
             0, "PUT", t + "/memberships/batch", nullptr},
            {"negative team id: nothing sent",
             [&] { return client->addTeamspaceMembers(-1, {1003}, "viewer"); }, -1000, "", "", ""},
            {"negative user id: nothing sent",
             [&] {
                 // The check of ids differs by operation. Here -5 stops the call before a request
                 // is made, while the delete in the last row sends -7 and brings back the server's
                 // -1404.
                 std::list<TeamspaceMembership> l;
                 int64_t total = 0;
                 return client->listTeamspacesByUser(l, total, -5, 0, 10, "name", "ASC");
             },
             -1000, "", "", ""},
            {"empty name: nothing sent",
             [&] {
                 TeamspaceNode n;
                 // The empty name alone is refused: makeTeam passes the same description, status
                 // and -1 values and succeeds.
                 return client->createTeamspace(n, "", "", -1, TEAMSPACE_STATUS_DEFAULT, -1, -1, -1);
             },
             -1000, "", "", ""},
            {"negative membership id: nothing sent",
             [&] {
                 TeamspaceMembership m;
                 // The team id is a valid one, so the refusal comes from the membership id -2.
                 return client->updateTeamspaceMembership(m, 5001, -2, TEAMSPACE_ROLE_MEMBER, "viewer");
             },
             -1000, "", "", ""},
            {"negative id of a delete is sent with its sign", [&] { return client->deleteTeamspace(-7); },
             -1404, "DELETE", "/ufm/api/v2/teamspaces/-7", ""},
        },
        SentRule::LastRequest, [&] { freshStart(); });
}

// The steps build on one another: bob (1002) and carol (1003) get a share, carol's role is edited,
// and both shares are removed. The refusal at the end needs that removal, so the order matters.
TEST_F(RestClientTeamspaceTest, SharedUsersBodiesAndQueries) {
    const int64_t folder = makeFolder(kAlice, 0, "shared");
    ASSERT_GT(folder, 0);
    const std::string node = std::to_string(kAlice) + "/" + std::to_string(folder);

    // The ids travel as one comma-separated string, "1002,1003", and not as a JSON array.
    EXPECT_EQ(client->addSharedMembers(kAlice, folder, {1002, 1003}, "viewer"), 0);
    Json::Value add = lastRequest("/addShares/");
    EXPECT_EQ(add["method"].asString(), "PUT");
    EXPECT_EQ(add["target"].asString(), "/ufm/api/v2/addShares/" + node);
    EXPECT_EQ(parse(add["body"].asString()), parse(R"({"roleName":"viewer","sharedUserIds":"1002,1003"})"));

    EXPECT_EQ(client->editRoleName(kAlice, folder, {1003}, "editor"), 0);
    EXPECT_EQ(lastRequest("/editRoleName/")["target"].asString(), "/ufm/api/v2/editRoleName/" + node);

    // Here the ids go into the query, and the comma between them stays unencoded.
    EXPECT_EQ(client->deleteSharedUser(kAlice, folder, {1002, 1003}, "user"), 0);
    EXPECT_EQ(lastRequest("/deleteSharedUsers/")["target"].asString(),
              "/ufm/api/v2/deleteSharedUsers/" + node + "?userId=1002,1003&type=user");
    // The type "user" is passed here as well but does not appear in the target: with no ids the
    // whole query is dropped, not just userId.
    EXPECT_EQ(client->deleteSharedUser(kAlice, folder, {}, "user"), 0);
    EXPECT_EQ(lastRequest("/deleteSharedUsers/")["target"].asString(),
              "/ufm/api/v2/deleteSharedUsers/" + node)
        << "no query at all for an empty list";
    // This call goes to another path that also contains deleteSharedUsers. Looking up "/ShareAPI/"
    // keeps the check from matching one of the earlier requests.
    EXPECT_EQ(client->deleteSharedMembers(kAlice, folder), 0);
    EXPECT_EQ(lastRequest("/ShareAPI/")["target"].asString(),
              "/ufm/api/v2/share/ShareAPI/deleteSharedUsers/" + node);

    // Only who owns the node shares it; an unknown role is the server's to refuse.
    EXPECT_EQ(bob->addSharedMembers(kAlice, folder, {1003}, "viewer"), -1403);
    // The result is -1400 and not the -1000 of a local check, so the role name did reach the
    // server. The client has no list of permitted names.
    EXPECT_EQ(client->addSharedMembers(kAlice, folder, {1003}, "boss"), -1400);
    EXPECT_EQ(client->editRoleName(kAlice, folder, {1002}, "viewer"), -1404) << "nothing shared with bob now";
}

// One team space is followed from creation to deletion. Later steps use the ids and roles left by
// earlier ones, so creating it and adding bob are ASSERTs: without them the rest would run on
// meaningless ids.
TEST_F(RestClientTeamspaceTest, LifeOfATeamSpace) {
    TeamspaceNode team;
    ASSERT_EQ(client->createTeamspace(team, "Plans", "numbers", 4096, TEAMSPACE_STATUS_DEFAULT, 3, 5, -1), 0);
    EXPECT_GT(team.id, 0);
    EXPECT_EQ(team.name, "Plans");
    EXPECT_EQ(team.description, "numbers");
    EXPECT_EQ(team.ownedBy, kAlice);
    EXPECT_EQ(team.maxMembers, 5);
    // The owner counts as a member from the start, so a limit of 5 leaves room for four others.
    EXPECT_EQ(team.curNumbers, 1);

    TeamspaceMembership bobIn;
    ASSERT_EQ(client->addTeamspaceMember(bobIn, team.id, TEAMSPACE_ROLE_MEMBER, "viewer", kBob,
                                         TEAMSPACE_MEMBER_USER),
              0);
    EXPECT_EQ(bobIn.member.id, kBob);
    EXPECT_EQ(bobIn.teamRole, TEAMSPACE_ROLE_MEMBER);
    EXPECT_EQ(bobIn.role, "viewer");
    EXPECT_EQ(bobIn.teamspace.id, team.id);

    TeamspaceMembership read;
    // Bob reads his own record here, which shows that a plain member may do so and that the id in
    // the reply to the add is the stored one.
    EXPECT_EQ(bob->getTeamspaceMembership(read, team.id, bobIn.id), 0);
    EXPECT_EQ(read.member.id, kBob);

    TeamspaceMembership changed;
    // This update replaces the caller's content role with a fixed text, so "ignored" never reaches
    // the request. The call with a secret level below differs: it sends the role it is given.
    EXPECT_EQ(
        client->updateTeamspaceMembership(changed, team.id, bobIn.id, TEAMSPACE_ROLE_MANAGER, "ignored"), 0);
    EXPECT_EQ(changed.teamRole, TEAMSPACE_ROLE_MANAGER);
    EXPECT_EQ(changed.role, "auther") << "the content role always goes out as auther";
    EXPECT_EQ(parse(lastRequest("/memberships/")["body"].asString()),
              parse(R"({"role":"auther","teamRole":"manager"})"));

    // Besides checking the body, this puts bob back from manager to member. The refused attribute
    // change below expects him to be a plain member.
    EXPECT_EQ(client->updateTeamspaceMemberSecurity(team.id, bobIn.id, TEAMSPACE_ROLE_MEMBER, "viewer", 3),
              0);
    EXPECT_EQ(parse(lastRequest("/memberships/")["body"].asString()),
              parse(R"({"role":"viewer","secretLevelId":3,"teamRole":"member"})"));

    EXPECT_EQ(bob->setTeamspaceExtAttribute(team.id, "colour", "blue"), -1403)
        << "a plain member sets nothing";
    EXPECT_EQ(client->setTeamspaceExtAttribute(team.id, "colour", "blue"), 0);
    // The starting text "old" makes a read that returns 0 without filling the value show up. Bob
    // may read the attribute although he was just refused when setting it.
    std::string value = "old";
    EXPECT_EQ(bob->getTeamspaceExtAttribute(value, team.id, "colour"), 0);
    EXPECT_EQ(value, "blue");

    // Pinned team spaces come first in the user's list.
    EXPECT_EQ(bob->SetTeamSpaceTop(team.id), 0);
    std::list<TeamspaceMembership> mine;
    int64_t total = 0;
    // Bob belongs to two team spaces, this one and kTeam, hence the total of 2. The list has to be
    // filled before front() is read, so a failed listing ends the test here.
    ASSERT_EQ(bob->listTeamspacesByUser(mine, total, kBob, 0, 10, "name", "DESC"), 0);
    ASSERT_EQ(total, 2);
    EXPECT_EQ(mine.front().teamspace.id, team.id);
    EXPECT_EQ(bob->DeleteTeamSpaceTop(team.id), 0);

    // The membership id is alice's own and valid, so the refusal is about her being the owner and
    // not about an unknown id.
    EXPECT_EQ(client->exitTeamspace(team.id, membershipOf(team.id, kAlice)), -1403) << "the owner stays";
    EXPECT_EQ(bob->exitTeamspace(team.id, bobIn.id), 0);
    TeamspaceNode gone;
    // The two codes tell different states apart. Bob has left, but the team space still exists, so
    // he is refused with -1403; after the deletion even alice gets -1404, because there is nothing
    // left to find.
    EXPECT_EQ(bob->getTeamspace(gone, team.id), -1403);
    EXPECT_EQ(client->deleteTeamspace(team.id), 0);
    EXPECT_EQ(client->getTeamspace(gone, team.id), -1404);
}

// One row of the role table. The call receives the fixture as a parameter rather than capturing
// clients, because the loop replaces the clients for every row. The two ids are passed in for the
// same reason: they exist only once the row's team space has been made.
struct RoleCase {
    const char* name;
    std::function<int(RestClientTeamspaceTest&, int64_t team, int64_t bobsMembership)> call;
    int result;
};

// The rows are independent of one another, so they can be added or reordered freely. Their results
// are the server's answers to well-formed requests; local refusals, which give -1000, belong to
// the table of requests above.
TEST_F(RestClientTeamspaceTest, TheServerChecksTeamRoles) {
    // In a fresh team space of alice, bob is a member with the viewer role and carol an outsider.
    const RoleCase cases[] = {
        {"a member cannot change the team space",
         [](RestClientTeamspaceTest& f, int64_t t, int64_t) {
             TeamspaceNode n;
             return f.bob->updateTeamspace(n, t, "Mine", "", -1, TEAMSPACE_STATUS_DEFAULT, -1, -1, -1);
         },
         -1403},
        {"a member cannot add members",
         [](RestClientTeamspaceTest& f, int64_t t, int64_t) {
             return f.bob->addTeamspaceMembers(t, {1003}, "viewer");
         },
         -1403},
        {"a member cannot raise himself",
         [](RestClientTeamspaceTest& f, int64_t t, int64_t m) {
             TeamspaceMembership out;
             // The membership is bob's own, so the row shows that owning the record gives no right
             // to change the team role in it.
             return f.bob->updateTeamspaceMembership(out, t, m, TEAMSPACE_ROLE_ADMIN, "");
         },
         -1403},
        {"a member cannot delete the team space",
         [](RestClientTeamspaceTest& f, int64_t t, int64_t) { return f.bob->deleteTeamspace(t); }, -1403},
        {"an outsider cannot read it",
         [](RestClientTeamspaceTest& f, int64_t t, int64_t) {
             TeamspaceNode n;
             // Carol is signed in but has no membership here, so she gets -1403. Compare -1404 for
             // a team space that does not exist and -1401 for a client without a token.
             return f.carol->getTeamspace(n, t);
         },
         -1403},
        {"an outsider cannot leave for another",
         [](RestClientTeamspaceTest& f, int64_t t, int64_t m) { return f.carol->exitTeamspace(t, m); },
         -1403},
        {"nobody lists another user's team spaces",
         [](RestClientTeamspaceTest& f, int64_t, int64_t) {
             std::list<TeamspaceMembership> l;
             int64_t total = 0;
             // 1001 is alice's id while the request carries carol's token, so the server has to
             // compare the two.
             return f.carol->listTeamspacesByUser(l, total, 1001, 0, 10, "name", "ASC");
         },
         -1403},
        {"an unknown team space",
         [](RestClientTeamspaceTest& f, int64_t t, int64_t) {
             TeamspaceNode n;
             // After a reset the row's team space is the newest, so an id 999 higher belongs to
             // none.
             return f.client->getTeamspace(n, t + 999);
         },
         -1404},
        {"an unknown membership",
         [](RestClientTeamspaceTest& f, int64_t t, int64_t) {
             return f.client->deleteTeamspaceMember(t, 99999);
         },
         -1404},
        {"an unknown user",
         [](RestClientTeamspaceTest& f, int64_t t, int64_t) {
             TeamspaceMembership m;
             return f.client->addTeamspaceMember(m, t, TEAMSPACE_ROLE_MEMBER, "viewer", 4242,
                                                 TEAMSPACE_MEMBER_USER);
         },
         -1404},
        {"a member twice",
         [](RestClientTeamspaceTest& f, int64_t t, int64_t) {
             TeamspaceMembership m;
             // 1002 is bob, whom the loop has already added before the row runs. The second add is
             // a conflict and does not update his role.
             return f.client->addTeamspaceMember(m, t, TEAMSPACE_ROLE_MEMBER, "viewer", 1002,
                                                 TEAMSPACE_MEMBER_USER);
         },
         -1409},
        {"an unknown team role",
         [](RestClientTeamspaceTest& f, int64_t t, int64_t) {
             TeamspaceMembership m;
             // TEAMSPACE_ROLE_ALL works as a filter when members are listed but is no role that a
             // member can have. Carol (1003) is not in the team space, so the refusal cannot be
             // the conflict of the row above.
             return f.client->addTeamspaceMember(m, t, TEAMSPACE_ROLE_ALL, "viewer", 1003,
                                                 TEAMSPACE_MEMBER_USER);
         },
         -1400},
        {"the owner cannot be removed",
         [](RestClientTeamspaceTest& f, int64_t t, int64_t) {
             // Alice asks for this herself, with the right to remove others, as the next row
             // shows. The owner's membership is protected even from its holder.
             return f.client->deleteTeamspaceMembers(t, {f.membershipOf(t, 1001)});
         },
         -1403},
        {"the admin removes members in a batch",
         [](RestClientTeamspaceTest& f, int64_t t, int64_t m) {
             return f.client->deleteTeamspaceMembers(t, {m});
         },
         0},
        {"a member leaves by himself",
         [](RestClientTeamspaceTest& f, int64_t t, int64_t m) { return f.bob->exitTeamspace(t, m); }, 0},
        {"a signed-out client",
         [](RestClientTeamspaceTest& f, int64_t t, int64_t) {
             // An empty token replaces bob's. He is a member, so the -1401 comes from the missing
             // sign-in and not from his role. The change does not reach the next row, since the
             // loop makes a new client for bob.
             TOKEN none;
             f.bob->setToken(none);
             TeamspaceNode n;
             return f.bob->getTeamspace(n, t);
         },
         -1401},
    };
    // The order inside the loop matters: reset the cloud, make the clients again, and then create
    // the team space, because makeTeam works through client. The ASSERTs end the whole test when a
    // row cannot be prepared, while a wrong result is an EXPECT and lets the remaining rows run.
    for (const RoleCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(cloud().reset());
        client = clientFor("alice");
        bob = clientFor("bob");
        carol = clientFor("carol");
        const int64_t team = makeTeam("Plans");
        TeamspaceMembership bobs;
        ASSERT_EQ(client->addTeamspaceMember(bobs, team, TEAMSPACE_ROLE_MEMBER, "viewer", kBob,
                                             TEAMSPACE_MEMBER_USER),
                  0);
        EXPECT_EQ(c.call(*this, team, bobs.id), c.result);
    }
}

// Places the manager between owner and member: bob may add, change and remove plain members, but
// may neither appoint another manager nor remove the owner.
TEST_F(RestClientTeamspaceTest, AManagerAddsMembersButNoManagers) {
    const int64_t team = makeTeam("Plans");
    TeamspaceMembership m;
    ASSERT_EQ(
        client->addTeamspaceMember(m, team, TEAMSPACE_ROLE_MANAGER, "editor", kBob, TEAMSPACE_MEMBER_USER),
        0);
    EXPECT_EQ(
        bob->addTeamspaceMember(m, team, TEAMSPACE_ROLE_MANAGER, "viewer", kCarol, TEAMSPACE_MEMBER_USER),
        -1403);
    // Only the team role differs from the refused call above, so that is what the server objected
    // to. From here on m holds carol's membership instead of bob's, and the calls below use m.id
    // as hers.
    EXPECT_EQ(
        bob->addTeamspaceMember(m, team, TEAMSPACE_ROLE_MEMBER, "viewer", kCarol, TEAMSPACE_MEMBER_USER), 0);
    EXPECT_EQ(bob->changeTeamspaceMembersRole(team, {m.id}, "editor"), 0);
    TeamspaceMembership carolIn;
    // Carol reads the record back herself, which confirms both that m.id is her membership and
    // that the batch change was stored.
    EXPECT_EQ(carol->getTeamspaceMembership(carolIn, team, m.id), 0);
    EXPECT_EQ(carolIn.role, "editor");
    EXPECT_EQ(carol->changeTeamspaceMembersRole(team, {m.id}, "viewer"), -1403);
    // The lookup runs through client, so alice finds her own id; the removal itself is bob's and
    // is refused.
    EXPECT_EQ(bob->deleteTeamspaceMember(team, membershipOf(team, kAlice)), -1403);
    EXPECT_EQ(bob->deleteTeamspaceMember(team, m.id), 0);
}

// The limit is 2 and the owner already takes one place. Bob makes it 2 of 2, and carol would be
// the third, which is refused with -1013.
TEST_F(RestClientTeamspaceTest, AFullTeamSpaceRefusesMembers) {
    TeamspaceNode team;
    ASSERT_EQ(client->createTeamspace(team, "Small", "", -1, TEAMSPACE_STATUS_DEFAULT, -1, 2, -1), 0);
    EXPECT_EQ(client->addTeamspaceMembers(team.id, {kBob}, "viewer"), 0);
    EXPECT_EQ(client->addTeamspaceMembers(team.id, {kCarol}, "viewer"), -1013);
}

// A caller's paging loop: it ends when the pages have brought the total, and on an empty page.
TEST_F(RestClientTeamspaceTest, PagingLoopsEndOnTheLastAndOnAnEmptyPage) {
    // With three members and pages of 2, offset 0 brings two entries and 2 < 3 goes on. Offset 2
    // brings the third, and 3 >= 3 ends the loop after two pages. The listing appends, so the same
    // list can be passed for each page.
    std::list<TeamspaceMembership> all;
    int64_t total = 0, offset = 0;
    int pages = 0;
    while (true) {
        // The size before the call is what reveals an empty page. Without that comparison, a total
        // larger than what the pages deliver would keep the loop going.
        const size_t before = all.size();
        ASSERT_EQ(
            client->listTeamspaceMembers(all, total, kTeam, "", TEAMSPACE_ROLE_ALL, offset, 2, "name", "ASC"),
            0);
        ++pages;
        // Stops the test if neither exit is reached, instead of letting it hang.
        ASSERT_LT(pages, 10);
        if (all.size() == before || static_cast<int64_t>(all.size()) >= total) break;
        // The step has to equal the page size of 2 in the call, or entries would be skipped or
        // read twice.
        offset += 2;
    }
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(total, 3);
    std::vector<int64_t> ids;
    for (const auto& m : all) ids.push_back(m.member.id);
    EXPECT_EQ(ids, (std::vector<int64_t>{kAlice, kBob, kCarol}))
        << "by name, pages in order, the list appended";

    // A page past the end comes back empty while the total stays: the loop ends there too.
    std::list<TeamspaceMembership> past;
    EXPECT_EQ(client->listTeamspaceMembers(past, total, kTeam, "", TEAMSPACE_ROLE_ALL, 6, 2, "name", "ASC"),
              0);
    EXPECT_TRUE(past.empty());
    EXPECT_EQ(total, 3);

    // A listing with no match at all has a total of 0: the reader says so and leaves the list alone.
    std::list<TeamspaceMembership> none(1);
    // The list starts with one entry so that clearing or filling it would show. The total is still
    // written: it was 3 before this call and is 0 afterwards, even though the call reports an
    // error.
    EXPECT_EQ(
        client->listTeamspaceMembers(none, total, kTeam, "nobody", TEAMSPACE_ROLE_ALL, 0, 2, "name", "ASC"),
        -1003);
    EXPECT_EQ(none.size(), 1u);
    EXPECT_EQ(total, 0);

    std::list<TeamspaceNode> teams;
    EXPECT_EQ(client->listAllTeamspaces(teams, total, "team", 0, 10, "name", "ASC"), 0);
    ASSERT_EQ(teams.size(), 1u);
    EXPECT_EQ(teams.front().id, kTeam);
    EXPECT_EQ(parse(lastRequest("/teamspaces/all")["body"].asString())["keyword"].asString(), "team");
}

TEST_F(RestClientTeamspaceTest, RepliesThatAreNotWhatTheServerSends) {
    // A created team space is read from the 201 reply; a 201 where none is created passes on.
    scriptReply("POST", "/ufm/api/v2/teamspaces/all", 201, R"({"totalCount":1,"teamspaces":[]})");
    std::list<TeamspaceNode> teams;
    int64_t total = 0;
    // The body would be a proper listing, but the status 201 decides: the call returns -1005
    // instead of 0. Adding members just below accepts 200 although its usual reply is 201, so what
    // counts as success is fixed per operation.
    EXPECT_EQ(client->listAllTeamspaces(teams, total, "", 0, 10, "name", "ASC"), -1005);

    scriptReply("POST", "/ufm/api/v2/teamspaces/5001/memberships/batch", 200, "");
    EXPECT_EQ(client->addTeamspaceMembers(kTeam, {kCarol}, "viewer"), 0);
    scriptReply("POST", "/ufm/api/v2/teamspaces", 412, R"({"code":"ExceedQuota"})");
    TeamspaceNode made;
    // The name set beforehand shows whether the record was touched; the refusal with the code
    // ExceedQuota must come back as -1019 and leave it as it is.
    made.name = "kept";
    EXPECT_EQ(client->createTeamspace(made, "New", "", -1, TEAMSPACE_STATUS_DEFAULT, -1, -1, -1), -1019);
    EXPECT_EQ(made.name, "kept") << "a refusal leaves the record alone";

    scriptReply("GET", "/ufm/api/v2/teamspaces/5001", 200, "not json");
    TeamspaceNode t;
    EXPECT_NE(client->getTeamspace(t, kTeam), 0) << "a reply that is not JSON is an error, not a crash";

    // The star in the path lets the script match the query with the attribute name as well. The
    // reader does not look for "a" among the entries: it goes through both, so "one" is replaced
    // by the result for 7, which is no text and gives an empty value.
    scriptReply("GET", "/ufm/api/v2/teamspaces/5001/attributes*", 200,
                R"({"attributes":[{"name":"a","value":"one"},{"name":"b","value":7}]})");
    std::string value = "kept";
    EXPECT_EQ(client->getTeamspaceExtAttribute(value, kTeam, "a"), 0);
    EXPECT_EQ(value, "") << "the last attribute's value that is not a text reads as empty";
}

TEST_F(RestClientTeamspaceTest, TheDirectoryOfTheEnterprise) {
    std::list<std::shared_ptr<TeamMemberlist>> users, departments;
    // The users and departments arrive in two separate lists. The count of users is checked as a
    // lower bound, so the test cloud may hold more people than the three used here.
    ASSERT_EQ(client->listTeamMembers(users, departments, 0, false, false, false), 0);
    EXPECT_GE(users.size(), 3u);
    EXPECT_TRUE(departments.empty());
    // No department has the id 77, so the server answers -1404 rather than with two empty lists.
    EXPECT_EQ(client->listTeamMembers(users, departments, 77, false, false, false), -1404);

    TeamMemberlist enterprise;
    EXPECT_EQ(client->getEnterpriseName(enterprise), 0);
    EXPECT_FALSE(enterprise.name.empty());

    std::vector<TeamMemberlist> found;
    // The search text is part of the name and in lower case, yet it finds "Carol": neither the
    // whole name nor its case has to match. The size is an ASSERT because found[0] is read next.
    ASSERT_EQ(client->searchUsers("caro", found), 0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "Carol");
}

}  // namespace
