/*
 * Checks which hosts receive the authorization header when the server speaks plain http. A
 * scripted discovery reply sends one service to a second host name of the same server, a scripted
 * probe path answers the calls, and the server's journal shows the headers they carried. Both
 * scripts must be in place before the first request, because discovery decides where the uam call
 * goes.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <string>

#include "cloudwire/client/RestClient.h"
#include "platform/text/Text.h"
#include "tools/testcloud/fixture/TestCloudFixture.h"

namespace {

// A plain-http server whose discovery names another host for the uam service: the token must
// not travel in the clear to that host, while the configured host still gets it.
class RestClientServiceOriginTest : public testcloud::TestCloudFixture {
protected:
    testcloud::TestCloud::Options cloudOptions() const override {
        testcloud::TestCloud::Options options;
        options.plain = true;
        return options;
    }
};

TEST_F(RestClientServiceOriginTest, PlainHttpCarriesTheTokenOnlyToTheConfiguredHost) {
    Configure configure;
    configure.StorageServerURL = zplat::utf8ToWide(storageServerUrl());
    configure.UseSSL = false;
    TOKEN token;
    token.token = "token-of-carol";
    RestClient client(token, configure);

    std::string elsewhere = baseUrl();
    elsewhere.replace(elsewhere.find("127.0.0.1"), 9, "localhost");
    Json::Value discovery;
    discovery["path"] = "/api/v2/serverurl";
    discovery["status"] = 200;
    discovery["body"] = R"({"serverUrl":")" + elsewhere + R"(/uam"})";
    ASSERT_TRUE(cloud().script(discovery));
    Json::Value probe;
    probe["path"] = "/*/probe*";
    probe["status"] = 200;
    probe["body"] = "{}";
    probe["count"] = 3;
    ASSERT_TRUE(cloud().script(probe));

    struct Case {
        _SERVICE_TYPE service;
        std::string target;
        bool carriesToken;
    } cases[] = {
        {SERVICE_UAM, "/uam/api/v2/probe", false},  // discovered, but plain http to another host
        {SERVICE_UFM, "/ufm/api/v2/probe", true},   // discovered on the configured host
        {SERVICE_CLOUDAPP, "/api/v2/probe", true},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so the checks below cannot read an entry left by the case before.
        cloud().clearJournal();
        HttpRequest http;
        RequestParam param;
        param.method = HTTP_METHOD_GET;
        ASSERT_EQ(client.request({}, "/probe", c.service, http, param, false), 0) << c.target;
        const Json::Value entries = cloud().journal();
        ASSERT_FALSE(entries.empty());
        // The probe is the last request of the call; a discovery request may stand before it in
        // the journal.
        const Json::Value last = entries[entries.size() - 1];
        EXPECT_EQ(last["target"].asString(), c.target);
        EXPECT_EQ(last["headers"].isMember("authorization"), c.carriesToken) << c.target;
        if (c.carriesToken) {
            EXPECT_EQ(last["headers"]["authorization"].asString(), "token-of-carol");
        }
    }
}

}  // namespace
