#include <gtest/gtest.h>
#include <json/json.h>

#include <string>
#include <vector>

#include "cloudwire/client/RestClient.h"
#include "platform/text/Text.h"
#include "tools/testcloud/fixture/TestCloudFixture.h"

namespace {

// The service addresses are cached for the whole process, so one test walks the discovery from a
// cold cache in order; it needs a process of its own, as CTest gives every test.
class RestClientDiscoveryTest : public testcloud::TestCloudFixture {
protected:
    void SetUp() override {
        TestCloudFixture::SetUp();
        configure.StorageServerURL = zplat::utf8ToWide(storageServerUrl());
        configure.CAPath = zplat::utf8ToWide(caPath());
        token.token = "token-of-bob";
    }

    int call(RestClient& client, _SERVICE_TYPE service, const std::string& path) {
        HttpRequest http;
        RequestParam param;
        param.method = HTTP_METHOD_GET;
        return client.request({}, path, service, http, param, false);
    }

    void scriptPath(const std::string& path, int status, const std::string& body) {
        Json::Value script;
        script["path"] = path;
        script["status"] = status;
        script["body"] = body;
        ASSERT_TRUE(cloud().script(script));
    }

    std::vector<std::string> journalTargets() {
        std::vector<std::string> targets;
        for (const Json::Value& entry : cloud().journal()) targets.push_back(entry["target"].asString());
        cloud().clearJournal();
        return targets;
    }

    TOKEN token;
    Configure configure;
};

TEST_F(RestClientDiscoveryTest, ServiceAddressesAreDiscoveredOnceAndOnlyFromRealAnswers) {
    RestClient client(token, configure);
    using Targets = std::vector<std::string>;
    const std::string discoverUam = "/api/v2/serverurl?type=uam";
    cloud().clearJournal();

    // A failed discovery: the operation is not sent and nothing is cached.
    scriptPath("/api/v2/serverurl", 500, "{}");
    EXPECT_EQ(call(client, SERVICE_UAM, "/probe/a"), -1500);
    EXPECT_EQ(journalTargets(), Targets{discoverUam});
    EXPECT_EQ(client.getErrorCode(), -1500);

    // An answer without an address is no answer either.
    scriptPath("/api/v2/serverurl", 200, R"({"other":"x"})");
    std::string address;
    EXPECT_EQ(client.getServerUrl(SERVICE_UAM, address), -1000);
    EXPECT_EQ(address, storageServerUrl());
    EXPECT_EQ(journalTargets(), Targets{discoverUam});

    // The first real answer is cached: the uam address is the answer followed by "/api/v2".
    scriptPath("/uam/api/v2/probe*", 200, "{}");
    EXPECT_EQ(call(client, SERVICE_UAM, "/probe/b"), 0);
    EXPECT_EQ(journalTargets(), (Targets{discoverUam, "/uam/api/v2/probe/b"}));
    ASSERT_EQ(client.getServerUrl(SERVICE_UAM, address), 0);
    EXPECT_EQ(address, baseUrl() + "/uam/api/v2");

    scriptPath("/uam/api/v2/probe*", 200, "{}");
    EXPECT_EQ(call(client, SERVICE_UAM, "/probe/c"), 0);
    const Json::Value entries = cloud().journal();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["target"].asString(), "/uam/api/v2/probe/c");
    EXPECT_EQ(entries[0]["headers"]["authorization"].asString(), "token-of-bob");
    cloud().clearJournal();

    // The ufm address is discovered on its own, and every client of the process shares both.
    RestClient second(token, configure);
    scriptPath("/ufm/api/v2/probe*", 200, "{}");
    EXPECT_EQ(call(second, SERVICE_UFM, "/probe/d"), 0);
    EXPECT_EQ(journalTargets(), (Targets{"/api/v2/serverurl?type=ufm", "/ufm/api/v2/probe/d"}));
    scriptPath("/uam/api/v2/probe*", 200, "{}");
    EXPECT_EQ(call(second, SERVICE_UAM, "/probe/e"), 0);
    EXPECT_EQ(journalTargets(), Targets{"/uam/api/v2/probe/e"});

    // The configured address needs no discovery.
    ASSERT_EQ(second.getServerUrl(SERVICE_CLOUDAPP, address), 0);
    EXPECT_EQ(address, storageServerUrl());
    EXPECT_TRUE(journalTargets().empty());
}

}  // namespace
