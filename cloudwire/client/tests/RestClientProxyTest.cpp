/*
 * Sends one GET through a real tinyproxy for each combination of plain or TLS server and absent,
 * wrong or right proxy credentials. A ProxyCase row sets up both the test cloud and the client's
 * Configure, then names the expected result. The server's journal gives the second half of the
 * proof: one entry after a success, none after a refusal by the proxy.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "cloudwire/client/RestClient.h"
#include "platform/text/Text.h"
#include "tools/testcloud/fixture/TestCloudFixture.h"
#include "tools/testkit/TempDir.h"
#include "tools/testkit/TinyProxy.h"

namespace {

const char kProxyUser[] = "proxyuser";
const char kProxyPassword[] = "proxy-secret";

struct ProxyCase {
    const char* name;
    bool plainServer;
    bool authenticate;
    std::string password;
    int result;
};

// GoogleTest finds this by argument lookup and prints the row's name in failure messages instead
// of a dump of its bytes.
void PrintTo(const ProxyCase& c, std::ostream* os) { *os << c.name; }

class RestClientProxyTest : public testcloud::TestCloudFixture,
                            public testing::WithParamInterface<ProxyCase> {
protected:
    // The server's mode comes from the same flag that the test negates for UseSSL, so the client
    // and the server agree on TLS.
    testcloud::TestCloud::Options cloudOptions() const override {
        testcloud::TestCloud::Options options;
        options.plain = GetParam().plainServer;
        return options;
    }
};

TEST_P(RestClientProxyTest, RequestsGoThroughTheConfiguredProxy) {
    const ProxyCase& c = GetParam();
    // The proxy is given the right credentials in every row; just the client's side varies.
    testkit::TinyProxy proxy(kProxyUser, kProxyPassword);
    ASSERT_TRUE(proxy.start()) << "tinyproxy must be installed (tools/install-deps.sh)";

    Configure configure;
    configure.StorageServerURL = zplat::utf8ToWide(storageServerUrl());
    configure.CAPath = zplat::utf8ToWide(caPath());
    configure.UseSSL = !c.plainServer;
    configure.Proxy.UseProxy = true;
    configure.Proxy.ProxyServerURL = L"127.0.0.1";
    configure.Proxy.ProxyServerPort = static_cast<uint16_t>(proxy.port());
    // User name and password are set even when this is false, so the rows without credentials show
    // that the switch alone holds them back.
    configure.Proxy.UseProxyAuthen = c.authenticate;
    configure.Proxy.ProxyUsername = zplat::utf8ToWide(kProxyUser);
    configure.Proxy.ProxyPassword = zplat::utf8ToWide(c.password);
    TOKEN token;
    token.token = "token-through-proxy";
    RestClient client(token, configure);

    Json::Value script;
    script["path"] = "/api/v2/probe*";
    script["status"] = 200;
    script["body"] = "{}";
    ASSERT_TRUE(cloud().script(script));
    // Emptied right before the request, so the entry count below covers this request alone.
    cloud().clearJournal();

    HttpRequest http;
    RequestParam param;
    param.method = HTTP_METHOD_GET;
    EXPECT_EQ(client.request({}, "/probe/proxied", SERVICE_CLOUDAPP, http, param, false), c.result) << c.name;
    EXPECT_EQ(client.getErrorCode(), c.result);
    const Json::Value entries = cloud().journal();
    if (c.result == 0) {
        ASSERT_EQ(entries.size(), 1u) << c.name;
        EXPECT_EQ(entries[0]["target"].asString(), "/api/v2/probe/proxied");
        // The server sees the client's token here, not the proxy credentials.
        EXPECT_EQ(entries[0]["headers"]["authorization"].asString(), "token-through-proxy");
    } else {
        EXPECT_EQ(entries.size(), 0u) << "a refused request must not reach the server: " << c.name;
    }
}

// A 407 is handed back unchanged as a positive number, while 401 follows the usual -(1000 +
// status) and becomes -1401.
INSTANTIATE_TEST_SUITE_P(
    Proxies, RestClientProxyTest,
    // This proxy answers wrong credentials with 401 rather than another 407; either way the request
    // fails with the proxy's status and never reaches the server.
    testing::Values(ProxyCase{"plain, no credentials", true, false, kProxyPassword, 407},
                    ProxyCase{"plain, wrong password", true, true, "wrong", -1401},
                    ProxyCase{"plain, credentials", true, true, kProxyPassword, 0},
                    ProxyCase{"tls tunnel, no credentials", false, false, kProxyPassword, 407},
                    ProxyCase{"tls tunnel, wrong password", false, true, "wrong", -1401},
                    ProxyCase{"tls tunnel, credentials", false, true, kProxyPassword, 0}),
    [](const testing::TestParamInfo<ProxyCase>& info) {
        // GoogleTest allows just letters, digits and underscores in these names, so "plain, no
        // credentials" becomes plain__no_credentials. The cast matters because isalnum is
        // undefined for negative char values. Rows must still differ after the replacement, as
        // duplicate names are rejected.
        std::string name;
        for (const char* p = info.param.name; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

}  // namespace
