// Acceptance of the message listener: many pushed messages while a second cache object pages the
// file and the push connection is dropped several times; every message is stored once and posted
// once in push order, and stop ends the connection at once.
#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/session/NotifyMgr.h"
#include "metastore/CacheMsgInfoImpl.h"
#include "metastore/MsgListenerImpl.h"
#include "metastore/tests/support/MsgListenerCloudTest.h"
#include "platform/clock/Clock.h"
#include "tools/testkit/StressSize.h"
#include "tools/testkit/session/RecordingWindow.h"
#include "tools/testkit/session/SessionTestSupport.h"

using namespace sessiontest;

namespace {

class MsgListenerStressTest : public sharecloud::MsgListenerCloudTest {
protected:
    int64_t waitForConnectionOtherThan(int64_t old) {
        return MsgListenerCloudTest::waitForConnectionOtherThan(old, std::chrono::seconds(60));
    }
};

TEST_F(MsgListenerStressTest, EveryPushedMessageIsStoredAndPostedOnceInOrderAcrossDrops) {
    const int total = testkit::stressSize(5000, 200);
    const int drops = 5;
    zplat::setClockSpeed(100);  // the reconnect pause takes a tenth of a second
    RecordingWindow window(true);
    first()->getNotifyMgr()->addNotifyWnd(window.handle());
    listener_.reset(new MsgListenerImpl(first()));
    ASSERT_EQ(listener_->start(), 0);
    int64_t connection = waitForConnectionOtherThan(0);
    ASSERT_NE(connection, 0);

    // A reader on the same file pages through it all along, as the main program's readers do.
    CacheMsgInfoImpl reader(first(), MsgListenerImpl::userFolder(first()));
    std::atomic<bool> reading(true);
    std::atomic<int> readFailures(0), pagesRead(0);
    std::thread paging([&] {
        int64_t offset = 0;
        while (reading) {
            PageParam page;
            page.offset = offset;
            page.limit = 50;
            std::list<MsgNode> rows;
            int64_t count = 0;
            if (reader.getMsg(page, {}, rows, count, static_cast<MsgStatus>(0)) != 0) ++readFailures;
            ++pagesRead;
            offset = rows.empty() ? 0 : offset + 50;
        }
    });

    int64_t next = 1;
    for (int batch = 0; batch <= drops; ++batch) {
        SCOPED_TRACE("batch " + std::to_string(batch));
        const int64_t end = static_cast<int64_t>(total) * (batch + 1) / (drops + 1);
        Json::Value messages(Json::arrayValue);
        for (; next <= end; ++next) {
            Json::Value m;
            m["id"] = static_cast<Json::Int64>(next);
            m["type"] = next % 2 ? "share" : "nodeRename";
            m["providerId"] = static_cast<Json::Int64>(kBob);
            m["providerName"] = "Bob";
            m["receiverId"] = static_cast<Json::Int64>(kAlice);
            m["createdAt"] = static_cast<Json::Int64>(1700000000000LL + next);
            m["params"]["nodeName"] = "node " + std::to_string(next);
            messages.append(m);
        }
        ASSERT_EQ(push(messages), static_cast<uint64_t>(messages.size()));
        // All of this batch reached the window before the connection goes.
        ASSERT_TRUE(window.waitForCount(static_cast<size_t>(end), 120));
        if (batch == drops) break;
        drop(batch % 2 == 1);
        connection = waitForConnectionOtherThan(connection);
        ASSERT_NE(connection, 0);
    }
    reading = false;
    paging.join();
    EXPECT_EQ(readFailures.load(), 0);
    EXPECT_GT(pagesRead.load(), 0);

    const auto got = window.received();
    ASSERT_EQ(got.size(), static_cast<size_t>(total));
    for (int i = 0; i < total; ++i) {
        EXPECT_EQ(got[i].number, NOTIFY_MSG_PUSHED_MSG);
        const std::string id = std::to_string(i + 1);
        ASSERT_EQ(got[i].strings[6], std::u16string(id.begin(), id.end())) << "notification " << i;
    }
    std::map<int64_t, int> keys;
    ASSERT_EQ(reader.getAllMsgKeyInfo(keys), 0);
    ASSERT_EQ(keys.size(), static_cast<size_t>(total));
    EXPECT_EQ(keys.begin()->first, 1);
    EXPECT_EQ(keys.rbegin()->first, total);

    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(listener_->stop(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    EXPECT_TRUE(waitFor([&] { return state()["connections"].asUInt64() == 0; }));
}

}  // namespace
