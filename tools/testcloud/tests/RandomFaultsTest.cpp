// The seeded random-fault mode of the control API: its rate, its kinds and routes, that a seed
// repeats its sequence, and that a cut reply has done its work.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/testcloud/fixture/TestCloudFixture.h"

namespace testcloud {
namespace {

// Switches the cloud's random faults on through its control API, sends ordinary requests and looks
// at what a client gets. The mode is state in the cloud, not in the fixture: setting a new one
// replaces the last, and it stays on until cleared. Tests therefore clear it before checking what
// a faulty request left behind.
const char* const kListing = "/ufm/api/v2/folders/1001/0/items";

class RandomFaultsTest : public TestCloudFixture {
protected:
    void SetUp() override {
        TestCloudFixture::SetUp();
        token_ = cloud().signIn("alice", "alice-pass");
        ASSERT_FALSE(token_.empty());
    }
    void TearDown() override {
        // Clears the mode even when a test stopped early at an ASSERT.
        cloud().clearFaults();
        TestCloudFixture::TearDown();
    }

    // An empty list of kinds or routes leaves that member out of the request, because append
    // creates the array only with its first entry.
    static Json::Value mode(double rate, const std::vector<std::string>& kinds, uint64_t seed = 7,
                            const std::vector<std::string>& routes = {"/ufm/api/v2/folders/*"}) {
        Json::Value m(Json::objectValue);
        m["seed"] = static_cast<Json::UInt64>(seed);
        m["rate"] = rate;
        for (const auto& k : kinds) m["kinds"].append(k);
        for (const auto& r : routes) m["routes"].append(r);
        m["trickleBytesPerSecond"] = 2000;
        return m;
    }

    // What the client saw of a listing: a broken connection (-1) or the status.
    long listing() {
        HttpResult r = cloud().request("POST", kListing, "", token_);
        // A curl error means that no complete reply arrived; -1 cannot be mistaken for an HTTP
        // status.
        return r.curlCode != 0 ? -1 : r.status;
    }

    std::string token_;
};

TEST_F(RandomFaultsTest, EachKindFailsTheRequestItsOwnWay) {
    struct Case {
        const char* kind;
        long seen;
    };
    for (const Case& c :
         {Case{"500", 500}, Case{"expiredToken", 401}, Case{"cut", -1}, Case{"trickle", 200}}) {
        // A rate of 1.0 makes every matching request fail, so one request per kind is enough and
        // chance plays no part.
        ASSERT_TRUE(cloud().faults(mode(1.0, {c.kind}))) << c.kind;
        HttpResult r = cloud().request("POST", kListing, "", token_);
        EXPECT_EQ(c.seen, r.curlCode != 0 ? -1 : r.status) << c.kind;
        if (c.seen == 401) {
            EXPECT_EQ("TokenExpired", r.json()["code"].asString());
        }
        // Routes outside the mode are left alone.
        EXPECT_EQ(200, cloud().request("GET", "/ufm/api/v2/users/1001", "", token_).status) << c.kind;
        // The count of 1 is the listing alone, so the users request above was not counted either.
        EXPECT_EQ(1, cloud().faultState()["injected"][c.kind].asInt()) << c.kind;
    }
    ASSERT_TRUE(cloud().clearFaults());
    EXPECT_EQ(200, listing());
    EXPECT_FALSE(cloud().faultState()["on"].asBool());
}

TEST_F(RandomFaultsTest, ASeedRepeatsItsSequenceAndTheRateHolds) {
    // Setting the mode again restarts its sequence, which is why the same seed can be run twice in
    // a row.
    auto run = [&](uint64_t seed) {
        EXPECT_TRUE(cloud().faults(mode(0.3, {"500", "expiredToken"}, seed)));
        std::vector<long> seen;
        for (int i = 0; i < 60; ++i) seen.push_back(listing());
        return seen;
    };
    const std::vector<long> first = run(42);
    EXPECT_EQ(first, run(42));
    EXPECT_NE(first, run(43));
    int failed = 0;
    // At a rate of 0.3, 60 requests give about 18 failures. The bounds accept 6 to 34.
    for (long status : first) failed += status != 200;
    EXPECT_GT(failed, 5);
    EXPECT_LT(failed, 35);
}

TEST_F(RandomFaultsTest, ACutReplyHasDoneItsWork) {
    // The pattern has no star, so it covers just the path that creates folders.
    ASSERT_TRUE(cloud().faults(mode(1.0, {"cut"}, 3, {"/ufm/api/v2/folders/1001/"})));
    HttpResult made =
        cloud().request("POST", "/ufm/api/v2/folders/1001/", "{\"name\":\"cutdir\",\"parent\":0}", token_);
    EXPECT_NE(0, made.curlCode);
    ASSERT_TRUE(cloud().clearFaults());
    HttpResult again =
        cloud().request("POST", "/ufm/api/v2/folders/1001/", "{\"name\":\"cutdir\",\"parent\":0}", token_);
    EXPECT_EQ(409, again.status) << "the folder was made although the client never heard it";
}

TEST_F(RandomFaultsTest, MalformedModesAreRefused) {
    // In turn: a rate above 1, an unknown kind, no rate, routes given as a string, and an array
    // instead of an object.
    for (const char* body : {"{\"rate\":2}", "{\"rate\":0.5,\"kinds\":[\"teapot\"]}", "{\"kinds\":[\"500\"]}",
                             "{\"rate\":0.1,\"routes\":\"/x\"}", "[]"}) {
        EXPECT_EQ(400, cloud().request("POST", "/__control/faults", body).status) << body;
    }
    EXPECT_FALSE(cloud().faultState()["on"].asBool());
}

}  // namespace
}  // namespace testcloud
