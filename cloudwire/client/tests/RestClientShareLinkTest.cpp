/*
 * Runs the client's share link calls against a test server and checks the request sent, the result
 * code and the record filled from the reply. The first test is one long table whose later rows use
 * links made by earlier ones. The others cover the reply status, rights and refused settings, a
 * visitor's access as the clock moves, and approval flows. A refusal by the server comes back as
 * -(1000 + HTTP status), so 404 gives -1404, while -1000 stands for a call that is expected to
 * send nothing.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstring>
#include <ctime>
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
using testkit::kTeam;

// Unix milliseconds to FILETIME (100 ns since 1601).
int64_t fileTimeOfMs(int64_t ms) { return (ms + 11644473600000LL) * 10000; }
// Whole seconds scaled up, so the value can lag the real clock by up to 999 ms. The offsets added
// to it below are an hour or more, so the lag does not change a result.
int64_t nowMs() { return static_cast<int64_t>(std::time(nullptr)) * 1000; }

class RestClientShareLinkTest : public testkit::RestClientCloudTest {};

// Every link operation in order on alice's folders: the request it sends and the result it maps.
TEST_F(RestClientShareLinkTest, EachOperationSendsItsRequestAndMapsTheReply) {
    // Both folders are needed: plans collects several links, while notes shares the batch link and
    // later gets a link of its own.
    const int64_t plans = makeFolder(kAlice, 0, "Plans", aliceToken);
    const int64_t notes = makeFolder(kAlice, 0, "Notes", aliceToken);
    ASSERT_GT(plans, 0);
    ASSERT_GT(notes, 0);
    const std::string p = std::to_string(plans), n = std::to_string(notes);
    // 1001 is alice's id as it appears in the path; the node id follows it.
    const std::string links = "/ufm/api/v2/links/1001/";

    ShareLinkNode link;
    // A marker that the reply must overwrite. The first row fails with -1404, so the id can only
    // come from the row that adds the default link.
    link.id = "untouched";
    // v2, batch and created keep the links that later rows address by id. scratch takes replies
    // whose content is not checked, so rows may overwrite it freely.
    ShareLinkNode v2, batch, created, scratch;
    std::vector<ShareLinkNode> list;
    std::list<MyShareNode> nodes;
    std::vector<ApplyList> flows;
    // Shared by the two listing rows, so after the table it holds the value of the later one, the
    // count of nodes with links.
    int64_t total = -1;
    std::string firstBody;
    std::vector<std::string> two = {"ann@example.test", "ben@example.test"}, none;
    ShareLinkNodeEx settings;
    settings.plainAccessCode = "1234";
    // -1 means no time is set: the row that sends these settings checks that expireAt is missing
    // from the body.
    settings.effectiveAt = -1;
    settings.expireAt = -1;
    ShareLinkNodeEx settingsV2;
    settingsV2.plainAccessCode = "9876";
    settingsV2.role = "downloader";
    settingsV2.accessCodeMode = "static";
    settingsV2.identities = {"ann@example.test"};
    // One day ahead, given as FILETIME. For scale, fileTimeOfMs(0) is 116444736000000000, the
    // start of 1970 counted in 100 ns steps from 1601.
    settingsV2.expireAt = fileTimeOfMs(nowMs() + 86400000LL);
    EmailNode mail;
    mail.type = "link";
    mail.email = "ann@example.test";
    mail.params.linkUrl = "https://example.test/p/x";
    FileItem item;

    // The rows run in order and build on each other, so moving one can break those after it.
    // Expected targets are lambdas because v2.id, batch.id and created.id are empty until an
    // earlier row has filled them. Rows with an empty method and target expect -1000 and no
    // request. Text from the caller is escaped in both path and query: the id list "1/../2?x"
    // becomes 1%2F..%2F2%3Fx, and the code "x&type=dynamic" stays one linkCode value.
    expectSent({
        {"no link yet", [&] { return client->getShareLink(plans, kAlice, link); }, -1404, "GET",
         [&] { return links + p; }},
        {"a default link", [&] { return client->addShareLink(plans, kAlice, link); }, 0, "POST",
         [&] { return links + p; }, SentBody::check([&](const Json::Value& body) {
             // A default link still sends the access code, as an empty string, but names no role.
             EXPECT_EQ(body["plainAccessCode"].asString(), "");
             EXPECT_FALSE(body.isMember("role"));
             // Kept for the next row, which must send exactly the same body although its record
             // holds a code and an end time.
             firstBody = writeJson(body);
         })},
        {"the caller's record is not read",
         [&] {
             // Values that would show up in the body if addShareLink took its input from the
             // record it is meant to fill.
             scratch.plainAccessCode = "secret";
             scratch.expireAt = 5;
             return client->addShareLink(plans, kAlice, scratch);
         },
         0, "POST", [&] { return links + p; },
         SentBody::check([&](const Json::Value& body) { EXPECT_EQ(writeJson(body), firstBody); })},
        {"a link of a mode", [&] { return client->addShareLink(plans, kAlice, "static", v2); }, 0, "POST",
         [&] { return links + p; }, SentBody::check([&](const Json::Value& body) {
             // The call passes nothing but the mode, yet flowNo and an identities array are part
             // of the body as well.
             EXPECT_EQ(body["accessCodeMode"].asString(), "static");
             EXPECT_TRUE(body.isMember("flowNo"));
             EXPECT_TRUE(body["identities"].isArray());
         })},
        {"one link for two nodes",
         [&] {
             return client->batchAddShareLink(std::to_wstring(plans) + L"," + std::to_wstring(notes), kAlice,
                                              "random", batch);
         },
         0, "POST", [&] { return "/ufm/api/v2/links/batch/1001/" + p + "," + n; },
         SentBody::check(
             [&](const Json::Value& body) { EXPECT_EQ(body["accessCodeMode"].asString(), "random"); })},
        {"an id list stays one path segment",
         [&] { return client->batchAddShareLink(L"1/../2?x", kAlice, "", scratch); }, -1400, "POST",
         [&] { return std::string("/ufm/api/v2/links/batch/1001/1%2F..%2F2%3Fx"); }},
        {"read the link by its code", [&] { return client->getShareLink(plans, kAlice, v2.id, scratch); }, 0,
         "GET", [&] { return links + p + "?linkCode=" + v2.id; }},
        {"change the first link", [&] { return client->modifyShareLink(plans, kAlice, settings, scratch); },
         0, "PUT", [&] { return links + p; }, SentBody::check([&](const Json::Value& body) {
             // The code is sent, while the end time of -1 is left out instead of being sent as a
             // number.
             EXPECT_EQ(body["plainAccessCode"].asString(), "1234");
             EXPECT_FALSE(body.isMember("expireAt"));
         })},
        {"change a link by its code",
         [&] { return client->modifyShareLink(plans, kAlice, v2.id, settingsV2, v2); }, 0, "PUT",
         [&] { return links + p + "?linkCode=" + v2.id; }, SentBody::check([&](const Json::Value& body) {
             // Each plain string in identities is wrapped in an object with an identity member.
             EXPECT_EQ(body["role"].asString(), "downloader");
             EXPECT_EQ(body["identities"][0]["identity"].asString(), "ann@example.test");
         })},
        {"links of a node", [&] { return client->listShareLinkByFile(plans, kAlice, total, list); }, 0, "GET",
         [&] { return "/ufm/api/v2/nodes/1001/" + p + "/links"; }},
        {"nodes with links", [&] { return client->listFilesHadShareLink(kAlice, PageParam(), total, nodes); },
         0, "POST", [&] { return std::string("/ufm/api/v2/links/items"); },
         SentBody::check([&](const Json::Value& body) { EXPECT_EQ(body["ownedBy"].asInt64(), kAlice); })},
        {"mail a link", [&] { return client->sendShareLinkByEmail(plans, kAlice, link.url, two); }, 0, "PUT",
         [&] { return "/ufm/api/v2/link/1001/" + p + "/sendemail"; },
         SentBody::check([&](const Json::Value& body) {
             // Addresses are joined into one string with a semicolon after each, the last
             // included. An empty list therefore gives no address at all, and the next row shows
             // the server refusing it with -1400.
             EXPECT_EQ(body["linkUrl"].asString(), link.url);
             EXPECT_EQ(body["emails"].asString(), "ann@example.test;ben@example.test;");
         })},
        {"mail to nobody is still asked",
         [&] { return client->sendShareLinkByEmail(plans, kAlice, link.url, none); }, -1400, "PUT",
         [&] { return "/ufm/api/v2/link/1001/" + p + "/sendemail"; }},
        {"mail without a link", [&] { return client->sendShareLinkByEmail(plans, kAlice, "", two); }, -1000,
         "", ""},
        {"the node of a link names none", [&] { return client->getFileInfoByShareLink(scratch, item); },
         -1400, "POST", [&] { return std::string("/ufm/api/v2/links/node"); }},
        {"create without access",
         [&] { return client->createShareLink(notes, kAlice, "", settings, created); }, -1000, "", ""},
        {"create with access",
         [&] { return client->createShareLink(notes, kAlice, "public", settings, created); }, 0, "POST",
         [&] { return links + n; },
         SentBody::check([&](const Json::Value& body) { EXPECT_EQ(body["access"].asString(), "public"); })},
        {"a prepared mail", [&] { return client->sendEmail(mail); }, 0, "POST",
         [&] { return std::string("/uam/api/v2/mails"); }, SentBody::check([&](const Json::Value& body) {
             // The single address of the record becomes the first entry of a mailTo array.
             EXPECT_EQ(body["mailTo"][0]["email"].asString(), "ann@example.test");
         })},
        {"approval flows", [&] { return client->getLinkapply(kTeam, flows, 0); }, 0, "GET",
         [&] { return std::string("/ufm/api/v2/teamspaces/getTeamApprovalProcessApplyList/5001/0"); }},
        {"a code cannot add to the query",
         [&] { return client->delShareLink(plans, kAlice, "x&type=dynamic", "static"); }, -1404, "DELETE",
         [&] { return links + p + "?linkCode=x%26type%3Ddynamic&type=static"; }},
        {"delete one of two nodes' link, empty type",
         [&] { return client->batchDelShareLink(notes, kAlice, batch.id, ""); }, 0, "DELETE",
         [&] { return links + n + "?linkCode=" + batch.id + "&type=static"; }},
        {"delete every link of a node, empty code",
         [&] { return client->delShareLink(plans, kAlice, "", "dynamic"); }, 0, "DELETE",
         [&] { return links + p + "?linkCode=&type=dynamic"; }},
        {"nothing left to delete", [&] { return client->delShareLink(plans, kAlice); }, -1404, "DELETE",
         [&] { return links + p; }},
        {"the batch type is passed on",
         [&] { return client->batchDelShareLink(notes, kAlice, created.id, "dynamic"); }, 0, "DELETE",
         [&] { return links + n + "?linkCode=" + created.id + "&type=dynamic"; }},
    });

    // What the replies filled in.
    EXPECT_EQ(link.nodeId, plans);
    // These checks run after the whole table. link was last written by the row that added the
    // default link, because the row that changes it puts its reply into scratch.
    EXPECT_EQ(link.ownedBy, kAlice);
    EXPECT_FALSE(link.id.empty());
    EXPECT_NE(link.id, "untouched");
    // The mode comes from both the creating and the changing row; the role and the code below can
    // only come from the change, whose reply was read back into v2.
    EXPECT_EQ(v2.accessCodeMode, "static");
    EXPECT_EQ(v2.role, "downloader");
    EXPECT_EQ(v2.plainAccessCode, "9876");
    ASSERT_EQ(v2.identities.size(), 1u);
    EXPECT_FALSE(batch.plainAccessCode.empty()) << "a random code is made by the server";
    // Four links were on plans when the list was read: the default one, the one put into scratch,
    // the static one and the batch link it shares with notes. Changing links added none, and the
    // refused id list made none.
    EXPECT_EQ(list.size(), 4u);
    EXPECT_EQ(total, 2) << "plans and notes have links";
    EXPECT_EQ(nodes.size(), 2u);
    // Ties the new link to notes, the folder passed in. The call without access sent nothing, so
    // it cannot have filled this record.
    EXPECT_EQ(created.nodeId, notes);
    // No flows were set up for the team in this test, so success with an empty list is the
    // expected answer.
    EXPECT_TRUE(flows.empty());
}

// Only a 201 reply fills the record of a new link; the empty node and the link list.
TEST_F(RestClientShareLinkTest, NewLinksAreReadOnlyFromACreatedReply) {
    // One folder serves the three cases, so links made in the first are still there for the count
    // at the end.
    const int64_t plans = makeFolder(kAlice, 0, "Plans", aliceToken);
    struct Case {
        const char* name;
        int status;  // 0: the real reply
        int result;
        // Whether the caller's record takes its id from the reply. It is separate from result
        // because a 200 counts as success and still leaves the record alone.
        bool filled;
    };
    const std::vector<Case> cases = {
        {"created", 0, 0, true},
        {"plain success", 200, 0, false},
        {"refused", 412, -1412, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the script of the case before, so that a case with status 0 really reaches the
        // server.
        ASSERT_TRUE(cloud().clearScripts());
        if (c.status != 0) {
            Json::Value script;
            script["method"] = "POST";
            // The pattern has to cover both shapes of the path, links/1001/ for a single node and
            // links/batch/1001/ for the batch call.
            script["path"] = "/ufm/api/v2/links/*";
            script["status"] = c.status;
            // Three, one for each form tried in the loop below.
            script["count"] = 3;
            // A complete looking record. Were it read from the 200 reply, the id would change from
            // "before" to "scripted" and the check on filled would fail.
            script["body"] = R"({"id":"scripted","iNodeId":1,"nodeId":1})";
            ASSERT_TRUE(cloud().script(script));
        }
        // The three ways to create a link: default, with a mode, and the batch call, here with a
        // single node. They must treat the reply status alike.
        for (int form = 0; form < 3; ++form) {
            ShareLinkNode link;
            // A fresh record with a known id for each form; a changed id is the sign that the
            // reply was read.
            link.id = "before";
            int result = 0;
            if (form == 0) result = client->addShareLink(plans, kAlice, link);
            if (form == 1) result = client->addShareLink(plans, kAlice, "mail", link);
            if (form == 2) result = client->batchAddShareLink(std::to_wstring(plans), kAlice, "mail", link);
            EXPECT_EQ(result, c.result) << form;
            EXPECT_EQ(link.id != "before", c.filled) << form;
        }
    }
    ASSERT_TRUE(cloud().clearScripts());
    std::vector<ShareLinkNode> links;
    int64_t total = 0;
    ASSERT_EQ(client->listShareLinkByFile(plans, kAlice, total, links), 0);
    // The three links of the first case. The six scripted replies of the other two cases created
    // nothing on the server.
    EXPECT_EQ(total, 3);
    ASSERT_EQ(links.size(), 3u);
    // The list follows the order of creation, so index 1 is the link of form 1, which was made
    // with a mode. Index 0 is the default link of form 0.
    EXPECT_EQ(links[1].accessCodeMode, "mail");
    EXPECT_EQ(links[0].nodeId, plans);

    // A node without links: the list is empty, the reader of linked nodes reports its empty list.
    const int64_t bare = makeFolder(kAlice, 0, "Bare", aliceToken);
    links.clear();
    // Success with nothing in the list; total is set to 0 and does not keep the 3 of the call
    // before.
    ASSERT_EQ(client->listShareLinkByFile(bare, kAlice, total, links), 0);
    EXPECT_EQ(total, 0);
    std::list<MyShareNode> nodes;
    // Bob owns no node with a link. Here the empty list comes back as -4 and not as 0, so a caller
    // must not take that code for a failed request.
    EXPECT_EQ(bob->listFilesHadShareLink(kBob, PageParam(), total, nodes), -4);
    EXPECT_TRUE(nodes.empty());
}

// Who may manage links, and the settings the server refuses.
TEST_F(RestClientShareLinkTest, OnlyWritersManageLinksAndBadSettingsAreRefused) {
    const int64_t plans = makeFolder(kAlice, 0, "Plans", aliceToken);
    // Owned by the team and not by alice, so the rows using it test rights that come from a role
    // in the team.
    const int64_t team = makeFolder(kTeam, 0, "Team work", aliceToken);
    ShareLinkNode link;
    // Must succeed first: rows below need its id to change the link and its url to mail it.
    ASSERT_EQ(client->addShareLink(plans, kAlice, link), 0);
    ShareLinkNodeEx backwards;
    // Starts in two hours and ends in one. Both times lie in the future, so the refusal can only
    // come from their order.
    backwards.effectiveAt = fileTimeOfMs(nowMs() + 7200000LL);
    backwards.expireAt = fileTimeOfMs(nowMs() + 3600000LL);
    ShareLinkNodeEx past;
    // Ends an hour ago, which is well beyond the one second that nowMs can be off.
    past.expireAt = fileTimeOfMs(nowMs() - 3600000LL);
    ShareLinkNodeEx badRole;
    badRole.role = "boss";
    ShareLinkNodeEx badMode;
    badMode.accessCodeMode = "carrier pigeon";
    // Takes the reply of many rows; its content is not checked, only the result codes are.
    ShareLinkNode out;
    struct Case {
        const char* name;
        std::function<int()> call;
        int result;
    };
    // Rows run from top to bottom on the same folders. The lambdas hold references to the locals
    // above, so those must outlive the loop that calls them.
    const std::vector<Case> cases = {
        {"a stranger reads no link", [&] { return bob->getShareLink(plans, kAlice, out); }, -1403},
        {"a stranger adds no link", [&] { return bob->addShareLink(plans, kAlice, out); }, -1403},
        {"a stranger lists no links",
         [&] {
             int64_t t = 0;
             std::vector<ShareLinkNode> l;
             return bob->listShareLinkByFile(plans, kAlice, t, l);
         },
         -1403},
        {"a stranger lists no linked nodes",
         [&] {
             int64_t t = 0;
             std::list<MyShareNode> l;
             return bob->listFilesHadShareLink(kAlice, PageParam(), t, l);
         },
         -1403},
        {"a stranger deletes no link", [&] { return bob->delShareLink(plans, kAlice); }, -1403},
        {"a team viewer adds no link", [&] { return carol->addShareLink(team, kTeam, out); }, -1403},
        {"a team author adds a link", [&] { return bob->addShareLink(team, kTeam, out); }, 0},
        {"a viewer share gives no link right",
         [&] {
             // Gives carol a viewer share of plans first, so the refusal below is about a receiver
             // with too weak a role and not about a stranger.
             ShareNodeEx e;
             e.sharedUserId = kCarol;
             e.type = "user";
             e.roleName = "viewer";
             const int shared = client->setShareResV2(kAlice, plans, e);
             // If sharing fails, its code is returned and adding a link is not tried.
             return shared != 0 ? shared : carol->addShareLink(plans, kAlice, out);
         },
         -1403},
        {"an end before the start",
         [&] { return client->modifyShareLink(plans, kAlice, link.id, backwards, out); }, -1400},
        {"an end in the past", [&] { return client->modifyShareLink(plans, kAlice, past, out); }, -1400},
        {"an unknown role", [&] { return client->modifyShareLink(plans, kAlice, link.id, badRole, out); },
         -1400},
        {"an unknown mode", [&] { return client->addShareLink(plans, kAlice, badMode.accessCodeMode, out); },
         -1400},
        {"an unknown code", [&] { return client->getShareLink(plans, kAlice, "nope", out); }, -1404},
        {"a node that is not there", [&] { return client->addShareLink(987654, kAlice, out); }, -1404},
        {"a mail to a bad address",
         [&] {
             // The link itself is valid, which leaves the address as the reason for the refusal.
             std::vector<std::string> bad = {"not an address"};
             return client->sendShareLinkByEmail(plans, kAlice, link.url, bad);
         },
         -1400},
        {"a mail about another node's link",
         [&] {
             // The address is fine but the url belongs to a link on plans, while the call names
             // the team folder. The server then answers as if the link did not exist.
             std::vector<std::string> ok = {"ann@example.test"};
             return client->sendShareLinkByEmail(team, kTeam, link.url, ok);
         },
         -1404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.result);
    }
}

// A visitor reaches a link's node only with the right access code and inside the validity window.
TEST_F(RestClientShareLinkTest, TheAccessCodeAndValidityAreCheckedOnAccess) {
    const int64_t plans = makeFolder(kAlice, 0, "Plans", aliceToken);
    // Three links on one node: open has no code, coded needs 4711 and ends after one hour, later
    // is open from two to three hours from now.
    ShareLinkNode open, coded, later;
    ASSERT_EQ(client->addShareLink(plans, kAlice, "static", open), 0);
    ASSERT_EQ(client->addShareLink(plans, kAlice, "static", coded), 0);
    ShareLinkNodeEx code;
    code.plainAccessCode = "4711";
    code.accessCodeMode = "static";
    code.expireAt = fileTimeOfMs(nowMs() + 3600000LL);
    // coded is both the source of the id and the target of the reply. The cases below use coded.id
    // again, so it must still name the same link afterwards.
    ASSERT_EQ(client->modifyShareLink(plans, kAlice, coded.id, code, coded), 0);
    ASSERT_EQ(client->addShareLink(plans, kAlice, "static", later), 0);
    ShareLinkNodeEx window;
    // Must lie more than an hour ahead, so that a single step of the clock can land after the end
    // of coded and inside this window.
    window.effectiveAt = fileTimeOfMs(nowMs() + 7200000LL);
    window.expireAt = fileTimeOfMs(nowMs() + 10800000LL);
    ASSERT_EQ(client->modifyShareLink(plans, kAlice, later.id, window, later), 0);

    struct Case {
        const char* name;
        // Seconds to move the server's clock before the request. The move stays in force for later
        // cases, so 0 means no further step and not the starting time.
        int64_t advanceSeconds;
        std::string body;
        long status;
        // Three different refusals share status 404, so the code in the reply is needed to tell an
        // unknown link, one not open yet and an ended one apart.
        const char* code;
    };
    // The order matters because of the one clock step. 9000 seconds are 2.5 hours: past the end of
    // coded at 1 hour, and between the start of later at 2 hours and its end at 3. Cases before
    // the step see the links as they were set up, and the last case relies on the step of the one
    // before it.
    const std::vector<Case> cases = {
        {"no link named", 0, "{}", 400, "InvalidParameter"},
        {"an unknown link", 0, R"({"linkCode":"nope"})", 404, "NoSuchLink"},
        {"a link without a code", 0, R"({"linkCode":")" + open.id + R"("})", 200, ""},
        {"no access code", 0, R"({"linkCode":")" + coded.id + R"("})", 403, "Forbidden"},
        {"a wrong access code", 0, R"({"linkCode":")" + coded.id + R"(","accessCode":"0000"})", 403,
         "Forbidden"},
        {"the right access code", 0, R"({"linkCode":")" + coded.id + R"(","accessCode":"4711"})", 200, ""},
        {"not open yet", 0, R"({"linkCode":")" + later.id + R"("})", 404, "LinkNotEffective"},
        {"an ended link", 9000, R"({"linkCode":")" + coded.id + R"(","accessCode":"4711"})", 404,
         "LinkExpired"},
        {"now open", 0, R"({"linkCode":")" + later.id + R"("})", 200, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.advanceSeconds > 0) {
            ASSERT_TRUE(cloud().advanceClock(c.advanceSeconds));
            // The visitor's token ends with the time moved on; he signs in again.
            bobToken = cloud().signIn("bob", "bob-pass");
        }
        // Sent directly and not through the client, so the status here is the plain HTTP one, 403
        // and not -1403.
        const testcloud::HttpResult r = cloud().request("POST", "/ufm/api/v2/links/node", c.body, bobToken);
        EXPECT_EQ(r.status, c.status);
        if (c.status == 200) {
            // The visitor learns the node from the link alone; his request names no node.
            EXPECT_EQ(r.json()["nodeId"].asInt64(), plans);
            EXPECT_FALSE(r.json().isMember("plainAccessCode")) << "a visitor never sees the code";
        } else {
            EXPECT_EQ(r.json()["code"].asString(), c.code);
        }
    }
    // The owner's own view still carries the code (signed in again after the clock moved on).
    client = clientFor("alice");
    ShareLinkNode read;
    // The link ended when the clock moved, yet its owner can still read it. The end of the
    // validity stops visitors, not the owner.
    ASSERT_EQ(client->getShareLink(plans, kAlice, coded.id, read), 0);
    EXPECT_EQ(read.plainAccessCode, "4711");
}

// Approval flows as the server lists them for the two ids, in argument order.
TEST_F(RestClientShareLinkTest, ApprovalFlowsAreReadForBothIds) {
    Json::Value plant;
    // The flows are stored for this pair in this order, the team first and 0 second.
    plant["firstId"] = static_cast<Json::Int64>(kTeam);
    plant["secondId"] = 0;
    Json::Value flow;
    flow["no"] = "F-1";
    flow["name"] = "Review";
    flow["designerName"] = "Alice";
    flow["publish"] = 1;
    plant["flows"].append(flow);
    // append stored a copy, so changing the number now yields a second flow with the other fields
    // the same and leaves F-1 as it is.
    flow["no"] = "F-2";
    plant["flows"].append(flow);
    // Set up through the server's control path; without this the cases below would find no flows.
    ASSERT_EQ(cloud().request("POST", "/__control/approvalflows", writeJson(plant)).status, 200);
    struct Case {
        int64_t first;
        int64_t second;
        std::vector<std::string> numbers;
    };
    // The pair as stored finds both flows. The same ids swapped, or another second id, find none,
    // so neither id may be ignored or exchanged on the way.
    const std::vector<Case> cases = {
        {kTeam, 0, {"F-1", "F-2"}},
        {0, kTeam, {}},
        {kTeam, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "/" + std::to_string(c.second));
        std::vector<ApplyList> flows;
        // The output list stands between the two ids in the call, which makes it easy to mix them
        // up.
        EXPECT_EQ(client->getLinkapply(c.first, flows, c.second), 0) << "a count of flows is a success";
        std::vector<std::string> numbers;
        for (const ApplyList& f : flows) numbers.push_back(f.no);
        // Compares the order too: F-1 was stored before F-2.
        EXPECT_EQ(numbers, c.numbers);
    }
}

}  // namespace
