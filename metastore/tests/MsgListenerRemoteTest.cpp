// The message listener against the test cloud: the start-up load, stored and posted pushes with
// the former role, reconnection after a dropped connection, and stop.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/resources/MsgMgr.h"
#include "common/session/NotifyMgr.h"
#include "metastore/CacheMsgInfoImpl.h"
#include "metastore/MsgListenerImpl.h"
#include "metastore/tests/support/MsgListenerCloudTest.h"
#include "platform/clock/Clock.h"
#include "tools/testkit/session/RecordingWindow.h"
#include "tools/testkit/session/SessionTestSupport.h"

using namespace sessiontest;

namespace {

using sharecloud::compact;

Json::Value pushed(int64_t id, const std::string& type, const Json::Value& params) {
    Json::Value m;
    m["id"] = static_cast<Json::Int64>(id);
    m["type"] = type;
    m["providerId"] = static_cast<Json::Int64>(kBob);
    m["providerName"] = "Bob";
    m["receiverId"] = static_cast<Json::Int64>(kAlice);
    m["createdAt"] = static_cast<Json::Int64>(1700000000 + id);
    m["params"] = params.isNull() ? Json::Value(Json::objectValue) : params;
    return m;
}

class MsgListenerTest : public sharecloud::MsgListenerCloudTest {
protected:
    MsgListenerImpl& listener() {
        if (!listener_) listener_.reset(new MsgListenerImpl(first()));
        return *listener_;
    }
    // A second object on the same file, as the main program's readers have.
    CacheMsgInfoImpl& reader() {
        if (!reader_) reader_.reset(new CacheMsgInfoImpl(first(), MsgListenerImpl::userFolder(first())));
        return *reader_;
    }
    size_t cached() {
        std::map<int64_t, int> keys;
        return reader().getAllMsgKeyInfo(keys) == 0 ? keys.size() : 0;
    }
    // What the server holds for the user, which the start-up load brings.
    size_t onServer() {
        std::list<MsgNode> all;
        return first()->getMsgMgr()->getAllMsg(all, MSG_STATUS_ALL) == 0 ? all.size() : 0;
    }
    size_t connections() { return state()["connections"].asUInt64(); }
    int64_t waitForConnectionOtherThan(int64_t old) {
        return MsgListenerCloudTest::waitForConnectionOtherThan(old, std::chrono::seconds(30));
    }
    void plant(int count) {
        for (int i = 0; i < count; ++i) {
            Json::Value body;
            body["userId"] = static_cast<Json::Int64>(kAlice);
            body["service"] = "ufm";
            body["status"] = "unread";
            body["type"] = "share";
            ASSERT_EQ(200, cloud().request("POST", "/__control/messages", compact(body)).status);
        }
    }

    std::unique_ptr<CacheMsgInfoImpl> reader_;
};

TEST_F(MsgListenerTest, LoadsTheServersMessagesThenStoresAndPostsPushesWithTheFormerRole) {
    plant(3);
    // Rows of an earlier run go: the start-up load replaces the table.
    MsgNode stale;
    stale.id = 999999;
    ASSERT_EQ(reader().replaceMsg({stale}), 0);

    RecordingWindow window;
    first()->getNotifyMgr()->addNotifyWnd(window.handle());
    ASSERT_EQ(listener().start(), 0);
    ASSERT_EQ(listener().start(), 0);  // already running: still one connection
    ASSERT_TRUE(waitFor([&] { return connections() == 1; }, std::chrono::seconds(30)));
    EXPECT_EQ(cached(), onServer());
    EXPECT_GE(cached(), 3u);

    Json::Value role40, role41, role42, role50, system;
    role40["currentRole"] = "viewer";
    role40["teamSpaceName"] = "Team T";
    role41["currentRole"] = "editor";
    role41["teamSpaceName"] = "Team T";
    role42["groupName"] = "Group G";
    role42["originalRole"] = "owner";
    role42["currentRole"] = "member";
    role50["teamSpaceName"] = "Team T";
    role50["originalRole"] = "owner";
    role50["currentRole"] = "viewer";
    system["title"] = "Notice";
    Json::Value messages(Json::arrayValue);
    messages.append(pushed(40, "teamspaceRoleUpdate", role40));
    messages.append(pushed(41, "teamspaceRoleUpdate", role41));
    messages.append(pushed(42, "groupDeleteMember", role42));
    messages.append(pushed(50, "teamspaceRoleUpdate", role50));
    messages.append(pushed(60, "system", system));
    ASSERT_EQ(push(messages), 5u);
    ASSERT_TRUE(window.waitForCount(5));
    EXPECT_EQ(connections(), 1u);

    struct Expect {
        int64_t id;
        std::vector<std::u16string> strings;
        std::string storedOriginalRole;
    };
    const std::vector<Expect> expected = {
        {40, {u"10", u"Bob", u"", u"Team T", u"", u"viewer", u"40", u""}, ""},
        {41, {u"10", u"Bob", u"", u"Team T", u"", u"editor", u"41", u"viewer"}, "viewer"},
        // The former role is the cached message 41's, not the one the server sent.
        {42, {u"8", u"Bob", u"", u"Group G", u"", u"member", u"42", u"editor"}, "editor"},
        // No message 49 is cached: no former role, whatever the server sent.
        {50, {u"10", u"Bob", u"", u"Team T", u"", u"viewer", u"50", u""}, ""},
        // A system message carries the negated server id.
        {-60, {u"12", u"Bob", u"", u"", u"Notice", u"", u"-60", u""}, ""},
    };
    const auto got = window.received();
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(got[i].number, NOTIFY_MSG_PUSHED_MSG);
        EXPECT_EQ(got[i].strings, expected[i].strings);
        auto row = std::make_shared<MsgNode>();
        ASSERT_EQ(reader().getMsg(expected[i].id, row), 0);
        EXPECT_EQ(row->params.originalRole, expected[i].storedOriginalRole);
    }
    auto gone = std::make_shared<MsgNode>();
    EXPECT_EQ(reader().getMsg(999999, gone), -9300);
}

TEST_F(MsgListenerTest, ReconnectsAfterEachDropAndStopEndsTheConnectionAtOnce) {
    zplat::setClockSpeed(100);  // the 10 s pause takes 100 ms
    RecordingWindow window(false);
    first()->getNotifyMgr()->addNotifyWnd(window.handle());
    ASSERT_EQ(listener().start(), 0);
    const size_t loaded = onServer();
    int64_t id = 100;
    // After a drop the closing connection can still be attached for a moment: each push waits for
    // the connection that replaced it.
    int64_t connection = waitForConnectionOtherThan(0);
    ASSERT_NE(connection, 0);
    for (bool abrupt : {false, true, false}) {
        SCOPED_TRACE(abrupt ? "abrupt" : "clean");
        Json::Value one(Json::arrayValue);
        one.append(pushed(++id, "share", Json::Value()));
        ASSERT_EQ(push(one), 1u);
        ASSERT_TRUE(window.waitForCount(static_cast<size_t>(id - 100)));
        drop(abrupt);
        connection = waitForConnectionOtherThan(connection);
        ASSERT_NE(connection, 0);
    }
    EXPECT_EQ(cached(), loaded + 3);

    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(listener().stop(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    EXPECT_TRUE(waitFor([&] { return connections() == 0; }));
    EXPECT_EQ(listener().stop(), 0);

    // A new start runs one listener again.
    ASSERT_EQ(listener().start(), 0);
    ASSERT_NE(waitForConnectionOtherThan(connection), 0);
    EXPECT_EQ(connections(), 1u);
    EXPECT_EQ(listener().stop(), 0);
    EXPECT_TRUE(waitFor([&] { return connections() == 0; }));
}

TEST_F(MsgListenerTest, TheProcessWideListenerKeepsItsFirstContext) {
    MsgListener* one = MsgListener::getInstance(first());
    MsgListener* two = MsgListener::getInstance(nullptr);
    EXPECT_EQ(one, two);
    ASSERT_NE(one->getCacheMsgInfo(), nullptr);
    EXPECT_EQ(one->getCacheMsgInfo(), two->getCacheMsgInfo());
}

}  // namespace
