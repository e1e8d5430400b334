#pragma once
// The message listener's fixture on the test cloud: alice signed in, the listener stopped and the
// clock at its own speed again after each test, and the test cloud's push connection driven
// through its control routes.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "tools/testkit/session/SessionTestSupport.h"
#include "metastore/MsgListenerImpl.h"
#include "metastore/tests/support/ShareCloudSupport.h"
#include "platform/clock/Clock.h"

namespace sharecloud {

class MsgListenerCloudTest : public sessiontest::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        ASSERT_TRUE(signIn("alice"));
    }
    void TearDown() override {
        if (listener_) listener_->stop();
        listener_.reset();
        zplat::setClockSpeed(1);
        SessionTest::TearDown();
    }
    // The test cloud's view of alice's push connections: "connections" open, "newest" id (0: none).
    Json::Value state() {
        return cloud()
            .request("GET", "/__control/websocket?userId=" + std::to_string(sessiontest::kAlice))
            .json();
    }
    // Waits for an open connection other than the one given (0: any) and answers its id, 0 when
    // none came within the bound.
    int64_t waitForConnectionOtherThan(int64_t old, std::chrono::seconds bound) {
        int64_t current = 0;
        const bool came = waitFor(
            [&] {
                current = state()["newest"].asInt64();
                return current != 0 && current != old;
            },
            bound);
        return came ? current : 0;
    }
    // Pushes the messages down alice's connection; how many the cloud delivered.
    uint64_t push(const Json::Value& messages) {
        Json::Value body;
        body["userId"] = static_cast<Json::Int64>(sessiontest::kAlice);
        body["messages"] = messages;
        return cloud()
            .request("POST", "/__control/websocket/push", compact(body))
            .json()["delivered"]
            .asUInt64();
    }
    // Drops alice's connection, closing it cleanly or cutting it off.
    void drop(bool abrupt) {
        Json::Value body;
        body["userId"] = static_cast<Json::Int64>(sessiontest::kAlice);
        body["abrupt"] = abrupt;
        cloud().request("POST", "/__control/websocket/drop", compact(body));
    }

    std::unique_ptr<MsgListenerImpl> listener_;
};

}  // namespace sharecloud
