/*
 * Keeps one server running for the whole process and gives each test a clean start on it. SetUp
 * resets the server, fills configure from its addresses and signs alice in, so tests begin with a
 * working client. A test then prepares replies with scriptReply or changes the server through
 * control, calls the client, and checks what arrived with lastRequest and countRequests.
 */
#pragma once
// One test cloud for a whole test program of the sign-in, account and server-setting operations,
// seeded with the mobile numbers, domains and network types those operations need, and a fixture
// that resets it for each test and gives a client signed in as alice.
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>

#include "cloudwire/client/RestClient.h"
#include "platform/text/Text.h"
#include "tools/testcloud/fixture/TestCloud.h"
#include "tools/testkit/TempDir.h"

namespace accounttest {

// The ids must match kAlice and kBob, and each password must be the login name plus "-pass",
// because clientFor builds it that way. Bob has no email and carol no accountId, which gives tests
// users with fields left out.
inline const char* seed() {
    return R"({
  "users": [
    {"id": 1001, "loginName": "alice", "password": "alice-pass", "name": "Alice", "email": "alice@example.test",
     "mobile": "13800000001", "domain": "CORP", "networkType": 2, "accountId": 7, "enterpriseId": 3},
    {"id": 1002, "loginName": "bob", "password": "bob-pass", "name": "Bob", "accountId": 8},
    {"id": 1003, "loginName": "carol", "password": "carol-pass", "name": "Carol", "email": "carol@example.test"}
  ]
})";
}

struct SharedCloud {
    testkit::TempDir dir;
    testcloud::TestCloud cloud;
    bool started = false;

    static SharedCloud& get() {
        static SharedCloud shared;
        // A failed start leaves started false, so the next call tries again; after a success the
        // server is never started twice.
        if (!shared.started) {
            testcloud::TestCloud::Options options;
            options.seed = seed();
            shared.started = shared.cloud.start(shared.dir.sub("cloud"), options);
        }
        return shared;
    }
    // Runs at process exit. The cloud is stopped first, and dir, declared before it, is destroyed
    // last, so the server's folder outlives the server.
    ~SharedCloud() { cloud.stop(); }
};

class AccountCloudTest : public ::testing::Test {
protected:
    static constexpr int64_t kAlice = 1001;
    static constexpr int64_t kBob = 1002;

    void SetUp() override {
        ASSERT_TRUE(SharedCloud::get().started) << "the test cloud did not start";
        ASSERT_TRUE(cloud().reset());
        cloud().clearScripts();
        configure.StorageServerURL = zplat::utf8ToWide(cloud().storageServerUrl());
        configure.CAPath = zplat::utf8ToWide(cloud().caPath());
        configure.UserConfigFolder = zplat::utf8ToWide(work.sub("config"));
        // Must come after configure is filled, because clientFor passes it to the new client.
        client = clientFor("alice");
        ASSERT_TRUE(client) << "alice could not sign in";
        // Cleared last, so that requests made during set-up do not count in the test.
        cloud().clearJournal();
    }

    testcloud::TestCloud& cloud() { return SharedCloud::get().cloud; }

    // Gives null when the sign-in yields no token, so callers must check the result.
    std::unique_ptr<RestClient> clientFor(const std::string& name) {
        TOKEN token;
        token.token = cloud().signIn(name, name + "-pass");
        if (token.token.empty()) return nullptr;
        return std::make_unique<RestClient>(token, configure);
    }

    // A client with no token at all, as before a sign-in.
    std::unique_ptr<RestClient> anonymous() { return std::make_unique<RestClient>(TOKEN(), configure); }

    Json::Value lastRequest(const std::string& pathPart) { return cloud().lastRequest(pathPart); }
    int countRequests(const std::string& pathPart) { return cloud().countRequests(pathPart); }

    static Json::Value parse(const std::string& text) {
        Json::Value v;
        Json::CharReaderBuilder builder;
        std::string errors;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        // A failed parse gives a null value instead of a partly filled one.
        if (!reader->parse(text.data(), text.data() + text.size(), &v, &errors)) return Json::Value();
        return v;
    }

    static std::string writeJson(const Json::Value& v) {
        Json::StreamWriterBuilder b;
        b["indentation"] = "";
        return Json::writeString(b, v);
    }

    // An empty method is left out of the script, and headers are added only when they are an
    // object. A failed assertion here ends this helper only; the calling test goes on.
    void scriptReply(const std::string& method, const std::string& path, int status, const std::string& body,
                     const Json::Value& headers = Json::Value()) {
        Json::Value s;
        if (!method.empty()) s["method"] = method;
        s["path"] = path;
        s["status"] = status;
        s["body"] = body;
        s["count"] = 1;
        if (headers.isObject()) s["headers"] = headers;
        ASSERT_TRUE(cloud().script(s));
    }

    // A request to the control API of the test cloud; its JSON reply.
    Json::Value control(const std::string& method, const std::string& path,
                        const Json::Value& body = Json::Value()) {
        // A null body is sent as an empty string, not as the text "null".
        const testcloud::HttpResult r =
            cloud().request(method, "/__control" + path, body.isNull() ? std::string() : writeJson(body));
        EXPECT_EQ(r.status, 200) << path << ": " << r.body;
        return r.json();
    }

    testkit::TempDir work;
    Configure configure;
    std::unique_ptr<RestClient> client;
};

}  // namespace accounttest
