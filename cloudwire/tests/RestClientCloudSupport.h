#pragma once
// One test cloud for a whole test program, and a fixture that gives each test a fresh state on it
// and a client signed in as alice. The client library keeps the discovered service addresses for
// the life of the process, so every test of a program must talk to the same server address.
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>

#include "cloudwire/client/RestClient.h"
#include "platform/fs/DriveMap.h"
#include "platform/text/Text.h"
#include "tools/testcloud/fixture/TestCloud.h"
#include "tools/testkit/TempDir.h"

namespace cloudtest {

struct SharedCloud {
    testkit::TempDir dir;
    testcloud::TestCloud cloud;
    bool started = false;

    static SharedCloud& get() {
        static SharedCloud shared;
        if (!shared.started) shared.started = shared.cloud.start(shared.dir.sub("cloud"));
        return shared;
    }
    ~SharedCloud() { cloud.stop(); }
};

class CloudClientTest : public ::testing::Test {
protected:
    static constexpr int64_t kAlice = 1001;
    static constexpr int64_t kBob = 1002;
    static constexpr int64_t kCarol = 1003;
    static constexpr int64_t kTeam = 5001;

    void SetUp() override {
        ASSERT_TRUE(SharedCloud::get().started) << "the test cloud did not start";
        ASSERT_TRUE(cloud().reset());
        cloud().clearScripts();
        configure.StorageServerURL = zplat::utf8ToWide(cloud().storageServerUrl());
        configure.CAPath = zplat::utf8ToWide(cloud().caPath());
        configure.UserConfigFolder = windowsPath(work.sub("config"));
        client = clientFor("alice");
        ASSERT_TRUE(client) << "alice could not sign in";
        cloud().clearJournal();
    }

    testcloud::TestCloud& cloud() { return SharedCloud::get().cloud; }

    // The client takes paths in their Windows form.
    static std::wstring windowsPath(const std::string& linuxPath) {
        return zplat::linuxToWindowsPath(linuxPath);
    }

    std::unique_ptr<RestClient> clientFor(const std::string& name) {
        TOKEN token;
        token.token = cloud().signIn(name, name + "-pass");
        if (token.token.empty()) return nullptr;
        return std::make_unique<RestClient>(token, configure);
    }

    std::string tokenOf(const std::string& name) { return cloud().signIn(name, name + "-pass"); }

    Json::Value lastRequest(const std::string& pathPart) { return cloud().lastRequest(pathPart); }
    int countRequests(const std::string& pathPart) { return cloud().countRequests(pathPart); }

    static Json::Value parse(const std::string& text) {
        Json::Value v;
        Json::CharReaderBuilder builder;
        std::string errors;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        if (!reader->parse(text.data(), text.data() + text.size(), &v, &errors)) return Json::Value();
        return v;
    }

    // Scripts the next reply of requests whose path matches the pattern.
    void scriptReply(const std::string& method, const std::string& path, int status, const std::string& body,
                     int count = 1) {
        Json::Value s;
        if (!method.empty()) s["method"] = method;
        s["path"] = path;
        s["status"] = status;
        s["body"] = body;
        s["count"] = count;
        ASSERT_TRUE(cloud().script(s));
    }

    // A folder made through the server as alice; its id.
    int64_t makeFolder(int64_t owner, int64_t parent, const std::string& name,
                       const std::string& token = "") {
        Json::Value body;
        body["name"] = name;
        body["parent"] = static_cast<Json::Int64>(parent);
        const testcloud::HttpResult r =
            cloud().request("POST", "/ufm/api/v2/folders/" + std::to_string(owner) + "/", writeJson(body),
                            token.empty() ? tokenOf("alice") : token);
        return r.json()["id"].asInt64();
    }

    // A file with the content, uploaded through the server as alice; its id.
    int64_t makeFile(int64_t owner, int64_t parent, const std::string& name, const std::string& content) {
        const std::string token = tokenOf("alice");
        Json::Value body;
        body["name"] = name;
        body["parent"] = static_cast<Json::Int64>(parent);
        body["size"] = static_cast<Json::Int64>(content.size());
        const testcloud::HttpResult pre = cloud().request(
            "PUT", "/ufm/api/v2/files/" + std::to_string(owner) + "/", writeJson(body), token);
        const Json::Value info = pre.json();
        const testcloud::HttpResult put =
            cloud().request("PUT", info["uploadUrl"].asString(), content, token);
        return put.json()["id"].asInt64();
    }

    static std::string writeJson(const Json::Value& v) {
        Json::StreamWriterBuilder b;
        b["indentation"] = "";
        return Json::writeString(b, v);
    }

    testkit::TempDir work;
    Configure configure;
    std::unique_ptr<RestClient> client;
};

}  // namespace cloudtest
