#pragma once
// One test cloud for a whole test program of the share, link and message operations: the uam and
// ufm addresses that a RestClient discovers stay cached for the process, so the server keeps its
// port and each test starts from a reset (the default seed, an empty journal) instead.
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>

#include "cloudwire/client/RestClient.h"
#include "platform/text/Text.h"
#include "tools/testcloud/fixture/TestCloud.h"
#include "tools/testkit/TempDir.h"

namespace sharetest {

constexpr int64_t kAlice = 1001;
constexpr int64_t kBob = 1002;
constexpr int64_t kCarol = 1003;
constexpr int64_t kTeam = 5001;
constexpr int64_t kGroup = 7001;

class ShareCloudTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new testkit::TempDir();
        cloud_ = new testcloud::TestCloud();
        ASSERT_TRUE(cloud_->start(dir_->path()));
    }
    static void TearDownTestSuite() {
        delete cloud_;
        cloud_ = nullptr;
        delete dir_;
        dir_ = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(cloud_, nullptr);
        ASSERT_TRUE(cloud_->reset());
        configure.StorageServerURL = zplat::utf8ToWide(cloud_->storageServerUrl());
        configure.CAPath = zplat::utf8ToWide(cloud_->caPath());
        aliceToken = cloud_->signIn("alice", "alice-pass");
        bobToken = cloud_->signIn("bob", "bob-pass");
        carolToken = cloud_->signIn("carol", "carol-pass");
        ASSERT_FALSE(aliceToken.empty());
        ASSERT_FALSE(bobToken.empty());
        ASSERT_FALSE(carolToken.empty());
        alice = clientFor(aliceToken);
        bob = clientFor(bobToken);
        carol = clientFor(carolToken);
    }

    std::unique_ptr<RestClient> clientFor(const std::string& token) {
        TOKEN t;
        t.token = token;
        return std::make_unique<RestClient>(t, configure);
    }

    testcloud::TestCloud& cloud() { return *cloud_; }

    // A folder of the owner, made directly on the server; 0 when that fails.
    int64_t makeFolder(const std::string& token, int64_t owner, int64_t parent, const std::string& name) {
        Json::Value body;
        body["name"] = name;
        body["parent"] = static_cast<Json::Int64>(parent);
        const testcloud::HttpResult r = cloud_->request(
            "POST", "/ufm/api/v2/folders/" + std::to_string(owner) + "/", writeJson(body), token);
        if (r.status != 201) return 0;
        return r.json()["id"].asInt64();
    }

    // The last journal entry whose target begins with the prefix (null when none).
    Json::Value lastRequest(const std::string& prefix) {
        const Json::Value entries = cloud_->journal();
        for (int i = static_cast<int>(entries.size()) - 1; i >= 0; --i) {
            if (entries[i]["target"].asString().compare(0, prefix.size(), prefix) == 0) return entries[i];
        }
        return Json::Value();
    }
    // How many journal entries have a target beginning with the prefix.
    int requestCount(const std::string& prefix) {
        int n = 0;
        for (const Json::Value& e : cloud_->journal()) {
            if (e["target"].asString().compare(0, prefix.size(), prefix) == 0) ++n;
        }
        return n;
    }
    static Json::Value bodyOf(const Json::Value& entry) {
        Json::Value out;
        Json::CharReaderBuilder b;
        std::string errors;
        const std::string text = entry["body"].asString();
        std::unique_ptr<Json::CharReader> reader(b.newCharReader());
        if (!reader->parse(text.data(), text.data() + text.size(), &out, &errors)) return Json::Value();
        return out;
    }
    static std::string writeJson(const Json::Value& v) {
        Json::StreamWriterBuilder b;
        b["indentation"] = "";
        return Json::writeString(b, v);
    }

    Configure configure;
    std::string aliceToken, bobToken, carolToken;
    std::unique_ptr<RestClient> alice, bob, carol;

private:
    static testkit::TempDir* dir_;
    static testcloud::TestCloud* cloud_;
};

inline testkit::TempDir* ShareCloudTest::dir_ = nullptr;
inline testcloud::TestCloud* ShareCloudTest::cloud_ = nullptr;

}  // namespace sharetest
