/*
 * Runs the client's sharing calls against a test server: sharing folders, listing and leaving
 * shares, searching the directory, mail texts and groups. The first test checks the requests
 * themselves; the others check rights, what receivers see, paging and the stored data. Tests that
 * use tables run their rows in order, and in several of them a row relies on shares or memberships
 * changed by earlier ones. A refusal by the server gives -(1000 + HTTP status), so 403 becomes
 * -1403, while -1000 is returned for arguments refused without sending a request.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "cloudwire/client/RestClient.h"
#include "tools/testkit/RestClientCloudTest.h"

namespace {

using testkit::kAlice;
using testkit::kBob;
using testkit::kCarol;
using testkit::kGroup;
using testkit::kTeam;

class RestClientShareTest : public testkit::RestClientCloudTest {
protected:
    // Builds the receiver of a share. The id is a user or a group depending on type, and a role
    // left empty suits calls that do not send one.
    static ShareNodeEx invite(int64_t id, const std::string& type, const std::string& role = "") {
        ShareNodeEx e;
        e.sharedUserId = id;
        e.type = type;
        e.roleName = role;
        return e;
    }
    // Names the first entry wanted and how many at most, so page(1, 10) skips one entry.
    static PageParam page(int64_t offset, int limit) {
        PageParam p;
        p.offset = offset;
        p.limit = limit;
        return p;
    }
};

// What each operation sends, in order on one folder of alice, and what it answers.
TEST_F(RestClientShareTest, EachOperationSendsItsRequestAndMapsTheReply) {
    const int64_t folder = makeFolder(kAlice, 0, "Plans", aliceToken);
    ASSERT_GT(folder, 0);
    const std::string f = std::to_string(folder);
    // Output for several rows. What lands here is not checked, because this test looks at requests
    // and result codes.
    std::vector<ShareNode> entries;
    std::list<MyShareNode> mine;
    std::vector<ShareUserInfo> users;
    std::vector<GroupNode> groups;
    int64_t next = 0, total = 0;
    EmailInfoNode mail;
    // The row that sets the text sends this record, and the reading rows then use the same object
    // for their reply.
    mail.source = "share";
    mail.subject = "About the plans";
    mail.message = "Have a look";

    // 1001 is alice's id in the path. Sharing, listing the members and withdrawing use this path
    // with different methods.
    const std::string shareships = "/ufm/api/v2/shareships/1001/" + f;
    // Rows depend on order: carol's share must exist before it is withdrawn, and bob can no longer
    // leave once everything is withdrawn. Receiver id -1 withdraws the whole share and sends no
    // query, while id 0 is sent like any other id and finds nothing. The keyword " Pl " goes out
    // trimmed as "Pl". A source such as "share&x=1 y" is escaped and stays one value, and an empty
    // source is sent for the server to refuse.
    expectSent({
        {"share with a user",
         [&] { return client->setShareRes(kAlice, folder, invite(kBob, "user", "editor")); }, 0, "PUT",
         shareships, SentBody::check([&](const Json::Value& sent) {
             // The invitation carries the role "editor", but this call sends just the receiver.
             // setShareResV2 in the next row is the one that passes the role on.
             EXPECT_EQ(sent["sharedUser"], parse(R"({"id":1002,"type":"user"})"));
             EXPECT_FALSE(sent.isMember("roleName")) << "the first form of sharing names no role";
         })},
        {"share with a role",
         [&] { return client->setShareResV2(kAlice, folder, invite(kCarol, "user", "viewer")); }, 0, "PUT",
         shareships,
         SentBody::members(parse(R"({"sharedUser":{"id":1003,"type":"user"},"roleName":"viewer"})"))},
        {"share with a group",
         [&] { return client->setShareResV2(kAlice, folder, invite(kGroup, "group", "lister")); }, 0, "PUT",
         shareships,
         SentBody::members(parse(R"({"sharedUser":{"id":7001,"type":"group"},"roleName":"lister"})"))},
        {"members of the share", [&] { return client->listShareRes(kAlice, folder, entries, next, 0, 100); },
         0, "GET", shareships + "?offset=0&limit=100&method=dept"},
        {"received shares", [&] { return bob->listReceiveShareRes("", page(0, 10), total, entries); }, 0,
         "POST", "/ufm/api/v2/shares/received",
         SentBody::members(parse(R"({"keyword":"","offset":0,"limit":10})"))},
        {"distributed shares",
         [&] { return client->listDistributeShareRes(" Pl ", page(0, 10), total, mine); }, 0, "POST",
         "/ufm/api/v2/shares/distributed",
         SentBody::members(parse(R"({"keyword":"Pl","offset":0,"limit":10})"))},
        {"directory search", [&] { return client->listDomainUsers("car", users, 10); }, 0, "POST",
         "/uam/api/v2/users/search",
         SentBody::members(parse(R"({"type":"auto","keyword":"car","offset":0,"limit":10})"))},
        {"set the mail text", [&] { return client->setMailInfo(kAlice, folder, mail); }, 0, "PUT",
         "/ufm/api/v2/mailmsgs/1001/" + f,
         SentBody::members(parse(R"({"source":"share","subject":"About the plans"})"))},
        {"read the mail text", [&] { return client->getMailInfo(kAlice, folder, "share", mail); }, 0, "GET",
         "/ufm/api/v2/mailmsgs/1001/" + f + "?source=share"},
        {"an empty source is still sent", [&] { return client->getMailInfo(kAlice, folder, "", mail); },
         -1400, "GET", "/ufm/api/v2/mailmsgs/1001/" + f + "?source="},
        {"a source cannot add to the query",
         [&] { return client->getMailInfo(kAlice, folder, "share&x=1 y", mail); }, -1400, "GET",
         "/ufm/api/v2/mailmsgs/1001/" + f + "?source=share%26x%3D1%20y"},
        {"groups", [&] { return client->listGroups("group", "", page(0, 10), total, groups); }, 0, "POST",
         "/ufm/api/v2/groups/all",
         SentBody::members(parse(R"({"keyword":"group","type":"","offset":0,"limit":10})"))},
        {"withdraw one share",
         [&] { return client->delShareResOwner(kAlice, folder, invite(kCarol, "user")); }, 0, "DELETE",
         shareships + "?userId=1003&type=user"},
        {"withdraw id 0 keeps the query",
         [&] { return client->delShareResOwner(kAlice, folder, invite(0, "")); }, -1404, "DELETE",
         shareships + "?userId=0&type="},
        {"withdraw all", [&] { return client->delShareResOwner(kAlice, folder, invite(-1, "user")); }, 0,
         "DELETE", shareships},
        {"leave a share that is gone", [&] { return bob->quitShared(folder, kAlice); }, -1404, "DELETE",
         "/ufm/api/v2/share/reject/1001/" + f},
        {"leave a group", [&] { return bob->exitGroup(kGroup, kBob); }, 0, "DELETE",
         "/ufm/api/v2/groups/7001/memberships/1002"},
    });
}

// Who may share, change and leave: the server's rights checks as the client sees them.
TEST_F(RestClientShareTest, OnlyOwnersAndRightRolesShare) {
    const int64_t folder = makeFolder(kAlice, 0, "Private", aliceToken);
    // Belongs to the team, so what bob and carol may do here comes from their roles in it and not
    // from a share.
    const int64_t teamFolder = makeFolder(kTeam, 0, "Shared work", aliceToken);
    ASSERT_GT(folder, 0);
    ASSERT_GT(teamFolder, 0);
    struct Case {
        const char* name;
        std::function<int()> call;
        int result;
    };
    // Later rows need the state left by earlier ones. Bob first gets a viewer share and may
    // neither share nor withdraw; sharing again with the role "editor" replaces it, and then he
    // may invite carol. She leaves once with success and a second time with -1404. The group rows
    // work the same way: once alice has removed bob, removing him again finds no member.
    const std::vector<Case> cases = {
        {"a stranger cannot share", [&] { return bob->setShareRes(kAlice, folder, invite(kCarol, "user")); },
         -1403},
        {"a viewer of the team cannot share",
         [&] { return carol->setShareRes(kTeam, teamFolder, invite(kBob, "user")); }, -1403},
        {"an author of the team shares",
         [&] { return bob->setShareResV2(kTeam, teamFolder, invite(kCarol, "user", "viewer")); }, 0},
        {"an unknown user", [&] { return client->setShareRes(kAlice, folder, invite(4242, "user")); }, -1404},
        {"an unknown group", [&] { return client->setShareRes(kAlice, folder, invite(4242, "group")); },
         -1404},
        {"not with oneself", [&] { return client->setShareRes(kAlice, folder, invite(kAlice, "user")); },
         -1400},
        {"an unknown role",
         [&] { return client->setShareResV2(kAlice, folder, invite(kBob, "user", "boss")); }, -1400},
        {"a viewer share",
         [&] { return client->setShareResV2(kAlice, folder, invite(kBob, "user", "viewer")); }, 0},
        {"a viewer cannot share further",
         [&] { return bob->setShareRes(kAlice, folder, invite(kCarol, "user")); }, -1403},
        {"a viewer cannot withdraw", [&] { return bob->delShareResOwner(kAlice, folder, invite(-1, "")); },
         -1403},
        {"an editor share",
         [&] { return client->setShareResV2(kAlice, folder, invite(kBob, "user", "editor")); }, 0},
        {"an editor shares further", [&] { return bob->setShareRes(kAlice, folder, invite(kCarol, "user")); },
         0},
        {"the receiver leaves", [&] { return carol->quitShared(folder, kAlice); }, 0},
        {"and is gone", [&] { return carol->quitShared(folder, kAlice); }, -1404},
        {"a member cannot remove another", [&] { return bob->exitGroup(kGroup, kCarol); }, -1403},
        {"the owner cannot leave his group", [&] { return client->exitGroup(kGroup, kAlice); }, -1403},
        {"the owner removes a member", [&] { return client->exitGroup(kGroup, kBob); }, 0},
        {"who is then gone", [&] { return client->exitGroup(kGroup, kBob); }, -1404},
        {"no such group", [&] { return bob->exitGroup(4242, kBob); }, -1404},
        {"a node that is not there",
         [&] { return client->setShareRes(kAlice, 987654, invite(kBob, "user")); }, -1404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.result);
    }
}

// What a receiver sees: the entry, its role and the rights the role gives.
TEST_F(RestClientShareTest, ReceiversListTheirSharesWithRoleAndRights) {
    // Bob gets the two folders by different routes, plans directly and notes through the group,
    // and his list must show both.
    const int64_t plans = makeFolder(kAlice, 0, "Plans", aliceToken);
    const int64_t notes = makeFolder(kAlice, 0, "Notes", aliceToken);
    ASSERT_EQ(client->setShareResV2(kAlice, plans, invite(kBob, "user", "viewer")), 0);
    ASSERT_EQ(client->setShareResV2(kAlice, notes, invite(kGroup, "group", "editor")), 0);

    struct Case {
        const char* keyword;
        int64_t offset;
        int limit;
        // Counts the matches before paging, so it can be larger than the number of names returned.
        int64_t total;
        std::vector<std::string> names;
    };
    // With offset 1 the total stays 2 although one name is left. "NOT" finds "Notes", so the
    // search ignores case, and a keyword without a match is a success with total 0.
    const std::vector<Case> cases = {
        {"", 0, 10, 2, {"Plans", "Notes"}}, {"", 1, 10, 2, {"Notes"}}, {"", 0, 1, 2, {"Plans"}},
        {"NOT", 0, 10, 1, {"Notes"}},       {"nothing", 0, 10, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keyword) + "/" + std::to_string(c.offset) + "/" + std::to_string(c.limit));
        std::vector<ShareNode> entries;
        // Starts at a value no reply gives, so a total of 0 must really have been written by the
        // call.
        int64_t total = -1;
        ASSERT_EQ(bob->listReceiveShareRes(c.keyword, page(c.offset, c.limit), total, entries), 0);
        EXPECT_EQ(total, c.total);
        std::vector<std::string> names;
        for (const ShareNode& e : entries) names.push_back(e.name);
        EXPECT_EQ(names, c.names);
    }

    std::vector<ShareNode> entries;
    int64_t total = 0;
    // Narrowed to one entry by the keyword, so the checks below do not depend on the order of the
    // list.
    ASSERT_EQ(bob->listReceiveShareRes("Plans", page(0, 10), total, entries), 0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].inodeId, plans);
    EXPECT_EQ(entries[0].ownerId, kAlice);
    EXPECT_EQ(entries[0].ownerName, "Alice");
    EXPECT_EQ(entries[0].roleName, "viewer");
    // The role is turned into permission bits: a viewer may browse but not upload.
    EXPECT_NE(entries[0].permission & FP_browse, 0);
    EXPECT_EQ(entries[0].permission & FP_upload, 0);

    // Carol is in no group and was given nothing; alice sees both nodes as her own shares.
    entries.clear();
    // Nothing received is a success here and sets total to 0.
    EXPECT_EQ(carol->listReceiveShareRes("", page(0, 10), total, entries), 0);
    EXPECT_EQ(total, 0);
    EXPECT_TRUE(entries.empty());
    std::list<MyShareNode> mine;
    ASSERT_EQ(client->listDistributeShareRes("", page(0, 10), total, mine), 0);
    EXPECT_EQ(total, 2);
    ASSERT_EQ(mine.size(), 2u);
    // The folder shared first is listed first.
    EXPECT_EQ(mine.front().nodeId, plans);
    EXPECT_EQ(mine.front().type, 0);

    // A group share reaches the group's members, and ends for one who leaves the group.
    entries.clear();
    // Done last because the checks above need bob in the group.
    ASSERT_EQ(bob->exitGroup(kGroup, kBob), 0);
    ASSERT_EQ(bob->listReceiveShareRes("", page(0, 10), total, entries), 0);
    // The direct share of plans is left; notes came through the group and is gone.
    EXPECT_EQ(total, 1);
}

// The cursor of the member list: pages of the share's receivers, and its moves at the edges.
TEST_F(RestClientShareTest, MemberListCursorMovesByTheLimitAndEndsAtZero) {
    // The receivers are added in a fixed order, bob, carol, group, and the checks on the list
    // expect them in that order.
    const int64_t folder = makeFolder(kAlice, 0, "Team plans", aliceToken);
    ASSERT_EQ(client->setShareRes(kAlice, folder, invite(kBob, "user")), 0);
    ASSERT_EQ(client->setShareRes(kAlice, folder, invite(kCarol, "user")), 0);
    ASSERT_EQ(client->setShareRes(kAlice, folder, invite(kGroup, "group")), 0);

    // Walk the real list two at a time, as the share manager loops.
    std::vector<ShareNode> all;
    // Serves as the offset to ask for and as the cursor the call moves. With three members and a
    // limit of 2 it goes from 0 to 2, and then to 0 because 2 + 2 reaches past the end.
    int64_t next = 0;
    int calls = 0;
    do {
        // Entries are added to the list and do not replace it, which is why it holds three after
        // two pages.
        ASSERT_EQ(client->listShareRes(kAlice, folder, all, next, next, 2), 0);
        // The count also bounds the loop at 10 calls, should the cursor never come back to 0.
        ++calls;
    } while (next != 0 && calls < 10);
    EXPECT_EQ(calls, 2);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].sharedUserId, kBob);
    EXPECT_EQ(all[2].sharedUserType, "group");
    EXPECT_EQ(all[2].sharedUserName, "Group One");

    struct Case {
        const char* name;
        // The cursor before the call. It is kept apart from offset to show that a refused call
        // leaves it as it was.
        int64_t next;
        int64_t offset;
        int limit;
        std::string scriptedBody;  // empty: the real reply
        int scriptedStatus;
        int result;
        int64_t nextAfter;
        // 0 proves that the arguments were refused before a request was sent.
        int requests;
    };
    // The new cursor is offset + limit while that is below totalCount, otherwise 0: 0 + 100 gives
    // 100, 100 + 100 gives 200, and 200 + 100 passes 250 and gives 0. The number of entries plays
    // no part, as contents is empty. A failed request also sets 0, so a loop like the one above
    // ends, while a negative argument leaves the 7 in place.
    const std::vector<Case> cases = {
        {"first of 250", 0, 0, 100, R"({"totalCount":250,"contents":[]})", 200, 0, 100, 1},
        {"second of 250", 100, 100, 100, R"({"totalCount":250,"contents":[]})", 200, 0, 200, 1},
        {"third of 250", 200, 200, 100, R"({"totalCount":250,"contents":[]})", 200, 0, 0, 1},
        {"limit 0 does not move", 0, 0, 0, "", 0, 0, 0, 1},
        {"a failed request ends the walk", 50, 50, 100, R"({"code":"NoSuchItem"})", 404, -1404, 0, 1},
        {"a negative offset", 7, -1, 100, "", 0, -1000, 7, 0},
        {"a negative limit", 7, 0, -1, "", 0, -1000, 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The number of requests is counted from the journal, so each case needs an empty one.
        ASSERT_TRUE(cloud().clearJournal());
        // Without this, a case that wants the real reply could be answered by an earlier script.
        ASSERT_TRUE(cloud().clearScripts());
        if (!c.scriptedBody.empty()) {
            Json::Value script;
            script["method"] = "GET";
            script["path"] = "/ufm/api/v2/shareships/*";
            script["status"] = c.scriptedStatus;
            script["body"] = c.scriptedBody;
            ASSERT_TRUE(cloud().script(script));
        }
        // Hides the fixture's page helper inside this loop, so the helper cannot be called here by
        // its short name.
        std::vector<ShareNode> page;
        int64_t cursor = c.next;
        EXPECT_EQ(client->listShareRes(kAlice, folder, page, cursor, c.offset, c.limit), c.result);
        EXPECT_EQ(cursor, c.nextAfter);
        EXPECT_EQ(countRequestsStartingWith("/ufm/api/v2/shareships/"), c.requests);
        // A limit of 0 must appear in the query as it is and not be left out or replaced. The
        // closing & keeps the search from matching a longer value.
        if (c.requests == 1 && c.limit == 0) {
            EXPECT_NE(
                lastRequestStartingWith("/ufm/api/v2/shareships/")["target"].asString().find("&limit=0&"),
                std::string::npos);
        }
    }
    ASSERT_TRUE(cloud().clearScripts());
}

// The directory search: both record kinds, the refused empty keyword, the limit.
TEST_F(RestClientShareTest, DirectorySearchFindsUsersOfBothRecordKinds) {
    struct Case {
        const char* keyword;
        int limit;
        int result;
        std::vector<int64_t> ids;
        // Requests for one call; the loop makes two calls per case.
        int requests;
    };
    // An empty keyword is refused by the client with no request sent. "EXAMPLE.test" finds alice
    // by her mail address whatever the case of the letters. "o" matches bob and carol, and with a
    // limit of 1 just the first of them is returned.
    const std::vector<Case> cases = {
        {"", 10, -1000, {}, 0},          {"ali", 10, 0, {kAlice}, 1}, {"EXAMPLE.test", 10, 0, {kAlice}, 1},
        {"o", 10, 0, {kBob, kCarol}, 1}, {"o", 1, 0, {kBob}, 1},      {"nobody", 10, 0, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        ASSERT_TRUE(cloud().clearJournal());
        std::vector<ShareUserInfo> users;
        EXPECT_EQ(client->listDomainUsers(c.keyword, users, c.limit), c.result);
        // The same search through the overload for the other record type, which must give the same
        // result and the same ids in the same order.
        std::vector<SystemUserInfo> system;
        EXPECT_EQ(client->listDomainUsers(c.keyword, system, c.limit), c.result);
        std::vector<int64_t> ids, systemIds;
        for (const auto& u : users) ids.push_back(u.id);
        for (const auto& u : system) systemIds.push_back(u.id);
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(systemIds, c.ids);
        // Two calls were made, so a case with one request per call shows 2 and the refused keyword
        // shows 0.
        EXPECT_EQ(countRequestsStartingWith("/uam/api/v2/users/search"), 2 * c.requests);
    }
    std::vector<ShareUserInfo> users;
    // Repeated as bob to check the single fields, and to show that the search is open to someone
    // other than alice.
    ASSERT_EQ(bob->listDomainUsers("alice", users, 5), 0);
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].loginName, "alice");
    EXPECT_EQ(users[0].name, "Alice");
    EXPECT_EQ(users[0].email, "alice@example.test");
}

// The mail text of a share: stored per user, node and source; a refused change leaves the record.
TEST_F(RestClientShareTest, MailTextIsStoredAndReadBack) {
    const int64_t folder = makeFolder(kAlice, 0, "Plans", aliceToken);
    EmailInfoNode fresh;
    // Nothing has been stored yet, and still the call succeeds: the text is empty while node,
    // owner and sender are filled in.
    ASSERT_EQ(client->getMailInfo(kAlice, folder, "share", fresh), 0);
    EXPECT_EQ(fresh.subject, "");
    EXPECT_EQ(fresh.nodeId, folder);
    EXPECT_EQ(fresh.ownedBy, kAlice);
    EXPECT_EQ(fresh.sender, kAlice);

    EmailInfoNode mail;
    mail.source = "link";
    // The & must come back unchanged, as the text travels in the body and not in a query.
    mail.subject = "Zeitplan & Budget";
    mail.message = "Bitte ansehen";
    ASSERT_EQ(client->setMailInfo(kAlice, folder, mail), 0);
    // The record passed in is also written from the reply, since nodeId was not set by the caller.
    EXPECT_EQ(mail.nodeId, folder);
    EmailInfoNode read;
    ASSERT_EQ(client->getMailInfo(kAlice, folder, "link", read), 0);
    EXPECT_EQ(read.subject, "Zeitplan & Budget");
    EXPECT_EQ(read.message, "Bitte ansehen");
    EmailInfoNode other;
    // Reads the other source of the same folder. It is still empty, so the text stored for "link"
    // did not spill over.
    ASSERT_EQ(client->getMailInfo(kAlice, folder, "share", other), 0);
    EXPECT_EQ(other.subject, "");

    EmailInfoNode refused;
    refused.source = "share";
    refused.subject = "mine";
    EXPECT_EQ(bob->setMailInfo(kAlice, folder, refused), -1403);
    EXPECT_EQ(refused.subject, "mine");
    // The refusal left the record as the caller made it; a successful call would have set nodeId.
    EXPECT_EQ(refused.nodeId, 0);
}

// Covers keyword, type and total of the group list, read by bob, who is a member of the group
// while alice owns it.
TEST_F(RestClientShareTest, GroupListIsFilteredAndPaged) {
    struct Case {
        const char* keyword;
        const char* type;
        int result;
        int64_t total;
        size_t count;
    };
    // "  one " finds the group named "Group One", so blanks around the keyword are dropped and
    // case is ignored. An unknown type is refused by the server, and total then keeps its starting
    // value.
    const std::vector<Case> cases = {
        {"", "", 0, 1, 1},
        {"  one ", "private", 0, 1, 1},
        {"none", "", 0, 0, 0},
        {"", "bogus", -1400, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keyword) + "/" + c.type);
        std::vector<GroupNode> groups;
        // The row with the unknown type expects this -1 back, which shows that a failed call does
        // not write total.
        int64_t total = -1;
        EXPECT_EQ(bob->listGroups(c.keyword, c.type, page(0, 10), total, groups), c.result);
        EXPECT_EQ(total, c.total);
        // Stops the test on a wrong count, because groups[0] is read next.
        ASSERT_EQ(groups.size(), c.count);
        if (c.count == 1) {
            EXPECT_EQ(groups[0].id, kGroup);
            EXPECT_EQ(groups[0].ownedBy, kAlice);
        }
    }
}

}  // namespace
