/*
 * Checks how JsonParser turns message JSON into MsgNode records on three paths: message lists,
 * single pushed frames and announcements. The first two share the name parseMsgInfo and are told
 * apart by the output argument, a list or one node. The same message text is sent through both,
 * since they treat ids, negative times and parameters differently. The remaining tests cover
 * skipped elements, refused frames and broken replies.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <list>
#include <string>

#include "cloudwire/codec/JsonParser.h"
#include "cloudwire/codec/JsonParserMessages.h"
#include "cloudwire/codec/tests/CodecTestKit.h"

namespace {

using codectest::reply;

// One message as the list and the push channel both carry it.
std::string message(const std::string& type, const std::string& extra = "") {
    // The type is pasted in without escaping, and extra lands right after the closing brace of
    // params, so it has to begin with a comma. The key "nodeOLdName" is spelled as the list reader
    // looks it up. The two ids given as text and the times 1999 and -1500 are there to expose
    // differences between the readers.
    return R"({"id":42,"providerId":3,"providerUsername":"ann","providerName":"Ann","receiverId":4,"appId":"app",
        "type":")" +
           type + R"(","status":"read","createdAt":1999,"expiredAt":-1500,"params":{"nodeId":5,"nodeName":"n",
        "nodeOLdName":"old","nodeType":"file","teamSpaceId":"123","teamSpaceName":"t","groupId":6,"groupName":"g",
        "originalRole":"viewer","currentRole":"editor","title":"T","content":"C","announcementId":"7",
        "parentId":8})" +
           extra + "}";
}

TEST(JsonParserMessagesTest, TypeNames) {
    // Names match by exact case: "Share" and "nodeAclUpdate" differ from known names only in
    // capitals and fall to MSG_TYPE_OTHER, as does the empty name. Each row runs through both
    // readers, so a type added to only one of them fails here.
    const struct {
        const char* name;
        MsgType type;
    } cases[] = {
        {"share", MSG_TYPE_SHARE},
        {"deleteShare", MSG_TYPE_DELETE_SHARE},
        {"teamspaceUpload", MSG_TYPE_TEAMSPACE_UPLOAD},
        {"teamspaceAddMember", MSG_TYPE_TEAMSPACE_ADD_MEMBER},
        {"teamspaceDeleteMember", MSG_TYPE_TEAMSPACE_DELETE_MEMBER},
        {"leaveTeamspace", MSG_TYPE_LEAVE_TEAMSPACE},
        {"groupAddMember", MSG_TYPE_GROUP_ADD_MEMBER},
        {"groupDeleteMember", MSG_TYPE_GROUP_DELETE_MEMBER},
        {"leaveGroup", MSG_TYPE_LEAVE_GROUP},
        {"teamspaceRoleUpdate", MSG_TYPE_TEAMSPACE_ROLE_UPDATE},
        {"groupRoleUpdate", MSG_TYPE_GROUP_ROLE_UPDATE},
        {"system", MSG_TYPE_SYSTEM},
        {"nodeRename", MSG_TYPE_NODE_RENAME},
        {"nodeACLUpdate", MSG_TYPE_NODE_ACL_UPDATE},
        {"nodeUpdate", MSG_TYPE_NODE_UPDATE},
        {"Share", MSG_TYPE_OTHER},
        {"nodeAclUpdate", MSG_TYPE_OTHER},
        {"", MSG_TYPE_OTHER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::list<MsgNode> list;
        int64_t total = 0;
        ASSERT_EQ(JsonParser::parseMsgInfo(*reply(R"({"messages":[)" + message(c.name) + "]}"), list, total),
                  0);
        // This has to stop the test on a wrong size, because calling front() on an empty list is
        // undefined.
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list.front().type, c.type);
        MsgNode pushed;
        ASSERT_EQ(JsonParser::parseMsgInfo(*reply(message(c.name)), pushed), 0);
        EXPECT_EQ(pushed.type, c.type);
        // System messages carry the negated id in both forms.
        EXPECT_EQ(list.front().id, c.type == MSG_TYPE_SYSTEM ? -42 : 42);
        EXPECT_EQ(pushed.id, c.type == MSG_TYPE_SYSTEM ? -42 : 42);
    }
}

TEST(JsonParserMessagesTest, ListAndPushReadTheParametersDifferently) {
    // The list starts with one node, so the parsed message is the second one and is reached
    // through back().
    std::list<MsgNode> list(1);
    int64_t total = 0;
    ASSERT_EQ(JsonParser::parseMsgInfo(*reply(R"({"totalCount":-2,"messages":[)" + message("share") + "]}"),
                                       list, total),
              0);
    // A negative total is passed through unchanged, and the message is still read.
    EXPECT_EQ(total, -2);
    ASSERT_EQ(list.size(), 2u);
    const MsgNode& a = list.back();
    EXPECT_EQ(a.providerId, 3);
    EXPECT_EQ(a.providerUsername, "ann");
    EXPECT_EQ(a.providerName, "Ann");
    EXPECT_EQ(a.receiverId, 4);
    EXPECT_EQ(a.appId, "app");
    EXPECT_EQ(a.status, MSG_STATUS_READ);
    // Milliseconds become whole seconds by integer division, so 1999 gives 1.
    EXPECT_EQ(a.createdAt, 1);
    EXPECT_EQ(a.expiredAt, -1);  // truncated toward zero
    EXPECT_EQ(a.params.nodeId, 5);
    EXPECT_EQ(a.params.nodeName, "n");
    EXPECT_EQ(a.params.nodeOldName, "old");
    // The node type arrives as a word: "file" becomes 1, and "folder" becomes 0 in the
    // ListElements test.
    EXPECT_EQ(a.params.nodeType, 1);
    EXPECT_EQ(a.params.teamSpaceId, 0);  // the list carries numbers; a text reads 0
    EXPECT_EQ(a.params.teamSpaceName, "t");
    EXPECT_EQ(a.params.groupId, 6);
    EXPECT_EQ(a.params.groupName, "g");
    EXPECT_EQ(a.params.originalRole, "viewer");
    EXPECT_EQ(a.params.currentRole, "editor");
    EXPECT_EQ(a.params.title, "T");
    EXPECT_EQ(a.params.content, "C");
    EXPECT_EQ(a.params.announcementId, 0);
    EXPECT_EQ(a.params.parentId, 8);

    MsgNode p;
    ASSERT_EQ(JsonParser::parseMsgInfo(*reply(message("share")), p), 0);
    EXPECT_EQ(p.createdAt, 1);
    EXPECT_EQ(p.expiredAt, 0);             // a negative time reads 0 when pushed
    EXPECT_EQ(p.params.teamSpaceId, 123);  // pushed ids come as decimal texts
    EXPECT_EQ(p.params.announcementId, 7);
    EXPECT_EQ(p.params.nodeOldName, "");  // not carried by pushes
    // The frame holds parentId 8, yet the pushed node ends with -1, so code that handles pushes
    // cannot rely on this field.
    EXPECT_EQ(p.params.parentId, -1);
    EXPECT_EQ(p.params.nodeId, 5);
    EXPECT_EQ(p.params.content, "C");
}

TEST(JsonParserMessagesTest, ListElements) {
    std::list<MsgNode> list;
    int64_t total = 0;
    // Three of the five entries are objects and only those become nodes; the text and the number
    // are dropped. The totalCount of 4 matches neither figure, so it plays no part in how many
    // entries are read.
    const std::string json = R"({"totalCount":4,"messages":[
        {"status":"READ","params":{"nodeType":"folder"}},
        {"status":"unread","createdAt":-1500},
        {"type":"system"},
        "garbage", 17]})";
    ASSERT_EQ(JsonParser::parseMsgInfo(*reply(json), list, total), 0);
    ASSERT_EQ(list.size(), 3u);
    auto it = list.begin();
    // Status is compared by exact case, so "READ" counts as unread.
    EXPECT_EQ(it->status, MSG_STATUS_UNREAD);
    EXPECT_EQ(it->params.nodeType, 0);
    EXPECT_EQ(it->id, 0);  // missing ids read 0 in a list, not -1
    EXPECT_EQ(it->providerId, 0);
    ++it;
    EXPECT_EQ(it->status, MSG_STATUS_UNREAD);
    EXPECT_EQ(it->createdAt, -1);
    EXPECT_EQ(it->params.nodeId, 0);  // no params: every id 0
    EXPECT_EQ(it->params.teamSpaceId, 0);
    EXPECT_EQ(it->params.parentId, 0);
    ++it;
    EXPECT_EQ(it->type, MSG_TYPE_SYSTEM);
    EXPECT_EQ(it->id, 0);

    // The most negative id has no negation; it must not overflow.
    std::list<MsgNode> extreme;
    // Negating -9223372036854775808 would need 9223372036854775808, one more than int64_t can
    // hold, and signed overflow is undefined in C++. The id is therefore expected to stay as it
    // is.
    ASSERT_EQ(JsonParser::parseMsgInfo(
                  *reply(R"({"messages":[{"type":"system","id":-9223372036854775808}]})"), extreme, total),
              0);
    ASSERT_EQ(extreme.size(), 1u);
    EXPECT_EQ(extreme.front().id, INT64_MIN);
}

TEST(JsonParserMessagesTest, Announcements) {
    std::list<MsgNode> list(1);
    int64_t total = 0;
    ASSERT_EQ(
        JsonParser::parseSysMsgInfo(
            *reply(R"({"totalCount":2,"announcements":[{"id":7,"createdAt":5999,"title":"T","content":"C",
                  "expiredAt":9000,"providerId":3},{},null,"x"]})"),
            list, total),
        0);
    EXPECT_EQ(total, 2);
    // One node was there before and three are added: the full object, the empty object and the
    // null, while the text is skipped.
    ASSERT_EQ(list.size(), 4u);
    auto it = std::next(list.begin());
    // Announcements get a negated id, as system messages do, which keeps 7 apart from an ordinary
    // message with id 7. The empty entry further down has id 0, where negation changes nothing.
    EXPECT_EQ(it->id, -7);
    EXPECT_EQ(it->type, MSG_TYPE_SYSTEM);
    // The entry carries no status; announcements are marked as read. Its expiredAt and providerId
    // are ignored too, giving 0 and -1 in spite of the 9000 and 3 in the reply.
    EXPECT_EQ(it->status, MSG_STATUS_READ);
    EXPECT_EQ(it->createdAt, 5);
    EXPECT_EQ(it->expiredAt, 0);
    EXPECT_EQ(it->providerId, -1);
    EXPECT_EQ(it->params.title, "T");
    EXPECT_EQ(it->params.content, "C");
    EXPECT_EQ(it->params.nodeId, -1);
    ++it;
    EXPECT_EQ(it->id, 0);
}

TEST(JsonParserMessagesTest, PushedFramesWithoutParametersAreRefused) {
    // A frame whose params is not an object gives -1003, but its id has been stored by then. The
    // first case is a system message and still shows 9, not -9, so the negation happens only for
    // frames that are accepted. An empty params object is enough to be accepted, and a negative id
    // then reads 0.
    struct Case {
        const char* name;
        std::string json;
        int result;
        int64_t id;
    } cases[] = {
        {"no params", R"({"id":9,"type":"system","status":"read","createdAt":3000})", -1003, 9},
        {"null params", R"({"id":9,"params":null})", -1003, 9},
        {"params not an object", R"({"id":9,"params":"x"})", -1003, 9},
        {"params an array", R"({"id":9,"params":[1]})", -1003, 9},
        {"negative id", R"({"id":-9,"params":{}})", 0, 0},
        {"not json", "ping", -1003, 0},
        {"empty", "", -1003, 0},
        {"nesting beyond any limit", codectest::deepArrays(100000), -1003, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MsgNode m;
        // The marker shows that a refused frame leaves the params already in the node untouched.
        m.params.title = "kept";
        EXPECT_EQ(JsonParser::parseMsgInfo(*reply(c.json), m), c.result);
        EXPECT_EQ(m.id, c.id);
        if (c.result != 0) {
            EXPECT_EQ(m.params.title, "kept");
        }
    }
    // Type, status and time are also filled in before the refusal, so a caller must look at the
    // result and not judge by the fields.
    MsgNode m;
    ASSERT_EQ(
        JsonParser::parseMsgInfo(*reply(R"({"id":9,"type":"system","status":"read","createdAt":3000})"), m),
        -1003);
    EXPECT_EQ(m.type, MSG_TYPE_SYSTEM);
    EXPECT_EQ(m.status, MSG_STATUS_READ);
    EXPECT_EQ(m.createdAt, 3);
}

TEST(JsonParserMessagesTest, BrokenListReplies) {
    for (const char* text : codectest::kBrokenReplies) {
        SCOPED_TRACE(text);
        std::list<MsgNode> list;
        int64_t total = -1;
        // The expected result depends on the text, so it is computed for each reply and not fixed.
        // Both readers must agree on it, and neither may add a node, which is why one list can
        // serve both calls.
        const int want = codectest::unreadable::resultFor(text);
        EXPECT_EQ(JsonParser::parseMsgInfo(*reply(text), list, total), want);
        EXPECT_TRUE(list.empty());
        EXPECT_EQ(JsonParser::parseSysMsgInfo(*reply(text), list, total), want);
        EXPECT_TRUE(list.empty());
    }
}

}  // namespace
