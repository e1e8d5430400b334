/*
 * Checks the message calls of the client against the test cloud: the requests they send, how
 * replies turn into result codes and message nodes, and what stays untouched when a reply is
 * refused or incomplete. Messages are planted through a control address of the cloud or come from
 * a real share, and are then read as Bob. The two services ufm and uam keep separate messages, so
 * a call has to reach the right one. Where a test scripts replies, it clears the scripts before
 * each case and at its end, so that an unused reply cannot answer a later request.
 */
#include <gtest/gtest.h>
#include <json/json.h>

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

class RestClientMessageTest : public testkit::RestClientCloudTest {
protected:
    // Plants a message for a user on one service address; its id.
    int64_t plant(int64_t user, const std::string& service, const std::string& type,
                  const std::string& status, int64_t expiredAtMs = 0) {
        Json::Value body;
        body["userId"] = static_cast<Json::Int64>(user);
        body["service"] = service;
        body["type"] = type;
        body["status"] = status;
        // Provider and node name are fixed, and the list test relies on getting them back as Alice
        // and Plans.
        body["providerId"] = static_cast<Json::Int64>(kAlice);
        // 0 stands for no end: messages planted with it are listed, while one with 1000 has
        // expired and is left out.
        body["expiredAt"] = static_cast<Json::Int64>(expiredAtMs);
        body["params"]["nodeName"] = "Plans";
        const testcloud::HttpResult r = cloud().request("POST", "/__control/messages", writeJson(body));
        // 0 tells the caller that planting failed; real ids are expected to be above 0.
        return r.status == 200 ? r.json()["id"].asInt64() : 0;
    }
    void announce(const std::string& title) {
        Json::Value body;
        body["announcement"]["title"] = title;
        body["announcement"]["content"] = "Text of " + title;
        ASSERT_EQ(cloud().request("POST", "/__control/messages", writeJson(body)).status, 200);
    }
};

// Each message operation: its request, the address its flag picks, and what it maps.
TEST_F(RestClientMessageTest, EachOperationSendsItsRequestAndMapsTheReply) {
    const int64_t first = plant(kBob, "ufm", "share", "unread");
    const int64_t onUam = plant(kBob, "uam", "system", "unread");
    ASSERT_GT(first, 0);
    ASSERT_GT(onUam, 0);
    announce("Maintenance");
    std::list<MsgNode> messages;
    int64_t total = -1;
    std::string listener = "kept";

    const std::string id = std::to_string(first), uamId = std::to_string(onUam);
    // The rows build on one another, so their order counts. Alice's attempt to delete Bob's
    // message gives -1404 and leaves it for his own delete, after which a second delete finds
    // nothing. The start-id form posts to message/items, the offset form to messages/items.
    // MSG_STATUS_ALL is a filter and no state of a message, so updateMsg sends an empty status and
    // the cloud answers 400. A uam message looked for on ufm is not found.
    expectSent({
        {"from a start id", [&] { return bob->getMsg(first, messages, MSG_STATUS_UNREAD); }, 0, "POST",
         "/ufm/api/v2/message/items",
         SentBody::json(R"({"limit":100,"startId":)" + id + R"(,"status":"unread"})")},
        {"by offset on ufm", [&] { return bob->getMsg(0, messages, total, false, MSG_STATUS_ALL); }, 0,
         "POST", "/ufm/api/v2/messages/items", SentBody::json(R"({"limit":100,"offset":0,"status":"all"})")},
        {"by offset on uam", [&] { return bob->getMsg(0, messages, total, true, MSG_STATUS_READ); }, 0,
         "POST", "/uam/api/v2/messages/items", SentBody::json(R"({"limit":100,"offset":0,"status":"read"})")},
        {"announcements", [&] { return bob->getSysMsg(0, messages, total); }, 0, "POST",
         "/uam/api/v2/announcements/items", SentBody::json(R"({"limit":100,"offset":0})")},
        {"read on ufm", [&] { return bob->updateMsg(first, false, MSG_STATUS_READ); }, 0, "PUT",
         "/ufm/api/v2/messages/" + id, SentBody::json(R"({"status":"read"})")},
        {"unread on uam", [&] { return bob->updateMsg(onUam, true, MSG_STATUS_UNREAD); }, 0, "PUT",
         "/uam/api/v2/messages/" + uamId, SentBody::json(R"({"status":"unread"})")},
        {"an unknown state is sent empty", [&] { return bob->updateMsg(first, false, MSG_STATUS_ALL); },
         -1400, "PUT", "/ufm/api/v2/messages/" + id, SentBody::json(R"({"status":""})")},
        {"a message of the other address", [&] { return bob->updateMsg(onUam, false, MSG_STATUS_READ); },
         -1404, "PUT", "/ufm/api/v2/messages/" + uamId, SentBody::json(R"({"status":"read"})")},
        {"not one's own", [&] { return client->deleteMsg(first); }, -1404, "DELETE",
         "/ufm/api/v2/messages/" + id},
        {"delete", [&] { return bob->deleteMsg(first); }, 0, "DELETE", "/ufm/api/v2/messages/" + id},
        {"delete again", [&] { return bob->deleteMsg(first); }, -1404, "DELETE",
         "/ufm/api/v2/messages/" + id},
        {"the push channel", [&] { return bob->getMsgListener(listener); }, 0, "GET",
         "/ufm/api/v2/messages/listener"},
    });
    // The rest of the address is the cloud's choice, so the check stops at the scheme.
    EXPECT_EQ(listener.compare(0, 6, "wss://"), 0) << listener;
}

// The lists: read states, paging with totals, each address its own messages, the announcements.
TEST_F(RestClientMessageTest, ListsFilterByStateAndPageWithTotals) {
    std::vector<int64_t> ids;
    // The middle message is the read one, which gives Bob two unread and one read on ufm. Neither
    // the message on uam, Alice's own nor the expired one may show up in these numbers.
    for (int i = 0; i < 3; ++i) ids.push_back(plant(kBob, "ufm", "share", i == 1 ? "read" : "unread"));
    plant(kBob, "uam", "system", "unread");
    plant(kAlice, "ufm", "share", "unread");
    plant(kBob, "ufm", "share", "unread", 1000);  // ended long ago
    announce("First");
    announce("Second");

    struct Case {
        const char* name;
        bool uam;
        MsgStatus status;
        int64_t offset;
        // Counts all matches, whereas count is the size of the returned page: at offset 100 the
        // total is still 3 and the page is empty.
        int64_t total;
        size_t count;
    };
    const std::vector<Case> cases = {
        {"all on ufm", false, MSG_STATUS_ALL, 0, 3, 3},
        {"unread on ufm", false, MSG_STATUS_UNREAD, 0, 2, 2},
        {"read on ufm", false, MSG_STATUS_READ, 0, 1, 1},
        {"past the end", false, MSG_STATUS_ALL, 100, 3, 0},
        {"all on uam", true, MSG_STATUS_ALL, 0, 1, 1},
        {"read on uam", true, MSG_STATUS_READ, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::list<MsgNode> messages;
        int64_t total = -1;
        ASSERT_EQ(bob->getMsg(c.offset, messages, total, c.uam, c.status), 0);
        EXPECT_EQ(total, c.total);
        EXPECT_EQ(messages.size(), c.count);
        for (const MsgNode& m : messages) EXPECT_EQ(m.receiverId, kBob);
    }

    // The fields of one message, and the start-id form that reads from that id on.
    std::list<MsgNode> fromSecond;
    ASSERT_EQ(bob->getMsg(ids[1], fromSecond, MSG_STATUS_ALL), 0);
    // The start message itself is included: ids[1] and ids[2] come back, and the expired message
    // planted after them does not.
    ASSERT_EQ(fromSecond.size(), 2u);
    EXPECT_EQ(fromSecond.front().id, ids[1]);
    EXPECT_EQ(fromSecond.front().status, MSG_STATUS_READ);
    EXPECT_EQ(fromSecond.front().type, MSG_TYPE_SHARE);
    EXPECT_EQ(fromSecond.front().providerId, kAlice);
    EXPECT_EQ(fromSecond.front().providerName, "Alice");
    EXPECT_EQ(fromSecond.front().params.nodeName, "Plans");

    // A changed state shows in the next list.
    ASSERT_EQ(bob->updateMsg(ids[0], false, MSG_STATUS_READ), 0);
    std::list<MsgNode> unread;
    int64_t total = 0;
    ASSERT_EQ(bob->getMsg(0, unread, total, false, MSG_STATUS_UNREAD), 0);
    // ids[0] is now read, which leaves ids[2] as the one unread message.
    EXPECT_EQ(total, 1);

    std::list<MsgNode> announcements;
    ASSERT_EQ(bob->getSysMsg(0, announcements, total), 0);
    EXPECT_EQ(total, 2);
    ASSERT_EQ(announcements.size(), 2u);
    EXPECT_EQ(announcements.front().type, MSG_TYPE_SYSTEM);
    EXPECT_LT(announcements.front().id, 0) << "announcements carry the negated id";
}

// A share tells its receiver: the message arrives on ufm with the node it is about.
TEST_F(RestClientMessageTest, ASharedNodeBringsTheReceiverAMessage) {
    const int64_t folder = makeFolder(kAlice, 0, "Plans", aliceToken);
    ShareNodeEx e;
    e.sharedUserId = kBob;
    e.type = "user";
    ASSERT_EQ(client->setShareRes(kAlice, folder, e), 0);
    std::list<MsgNode> messages;
    int64_t total = 0;
    ASSERT_EQ(bob->getMsg(0, messages, total, false, MSG_STATUS_UNREAD), 0);
    // Nothing was planted here, so the single message can only be the one the share brought about.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.front().type, MSG_TYPE_SHARE);
    EXPECT_EQ(messages.front().params.nodeId, folder);
    EXPECT_EQ(messages.front().providerId, kAlice);
}

// Only the offset form sharpens a refused list by the server's code.
TEST_F(RestClientMessageTest, TheOffsetFormSharpensRefusalsByTheServerCode) {
    struct Case {
        const char* name;
        int status;
        const char* body;
        bool offsetForm;
        int result;
    };
    // The offset form turns a known server code into a number of its own, NoSuchUser into -9511
    // and InvalidParameter into -9501. Without a known code, or with a body that cannot be parsed,
    // the status decides: 404 gives -1404. The 403 row keeps -1403 although its body carries a
    // code.
    const std::vector<Case> cases = {
        {"a known not-found code", 404, R"({"code":"NoSuchUser"})", true, -9511},
        {"an unknown not-found code", 404, R"({"code":"SomethingElse"})", true, -1404},
        {"a known bad-request code", 400, R"({"code":"InvalidParameter"})", true, -9501},
        {"the start-id form is not sharpened", 400, R"({"code":"InvalidParameter"})", false, -1400},
        {"other refusals stay", 403, R"({"code":"Forbidden"})", true, -1403},
        {"a reply that is no JSON", 404, "not json", true, -1404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(cloud().clearScripts());
        Json::Value script;
        script["method"] = "POST";
        // The star lets one script answer both forms, message/items and messages/items.
        script["path"] = "/ufm/api/v2/message*/items";
        script["status"] = c.status;
        script["body"] = c.body;
        ASSERT_TRUE(cloud().script(script));
        std::list<MsgNode> messages;
        int64_t total = 0;
        // The arguments pick the overload: with a total and a service flag it is the offset form,
        // without them the 0 is a start id.
        const int result = c.offsetForm ? bob->getMsg(0, messages, total, false, MSG_STATUS_ALL)
                                        : bob->getMsg(0, messages, MSG_STATUS_ALL);
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(messages.empty());
    }
    ASSERT_TRUE(cloud().clearScripts());
}

// The listener address is taken as the server names it, and kept when the reply names none.
TEST_F(RestClientMessageTest, TheListenerAddressIsKeptWhenTheReplyNamesNone) {
    struct Case {
        const char* name;
        int status;
        const char* body;
        int result;
        const char* address;
    };
    // A result of 0 does not mean that an address was delivered: a 200 reply whose url is absent
    // or a number returns 0 as well and leaves the caller's string alone.
    const std::vector<Case> cases = {
        {"named", 200, R"({"url":"wss://push.example.test/ws/k"})", 0, "wss://push.example.test/ws/k"},
        {"no url", 200, R"({"other":"x"})", 0, "kept"},
        {"url is no text", 200, R"({"url":7})", 0, "kept"},
        {"refused", 401, R"({"code":"InvalidToken"})", -1401, "kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(cloud().clearScripts());
        Json::Value script;
        script["method"] = "GET";
        script["path"] = "/ufm/api/v2/messages/listener";
        script["status"] = c.status;
        script["body"] = c.body;
        ASSERT_TRUE(cloud().script(script));
        // Set anew for each case, so an address taken over in an earlier one cannot pass for this
        // one's.
        std::string address = "kept";
        EXPECT_EQ(bob->getMsgListener(address), c.result);
        EXPECT_EQ(address, c.address);
    }
    ASSERT_TRUE(cloud().clearScripts());
}

}  // namespace
