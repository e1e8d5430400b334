/*
 * Runs the client against scripted failures and then searches the log file it wrote. SetUp places
 * a logger configuration in a temporary folder, points the library there through an environment
 * variable and initializes it, so each test has a log of its own. Known secrets are planted in the
 * token, the proxy settings, the URL and the replies, and the tests check that none of those they
 * list reaches the log.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "cloudwire/client/RestClient.h"
#include "platform/text/Text.h"
#include "tools/testcloud/fixture/TestCloudFixture.h"
#include "tools/testkit/TempDir.h"

namespace {

// The layout writes the bare message and a line end, so tests can match text without times or
// levels. The tests read ZivraSDK.log, not the file named here.
const char kLogConfig[] =
    "log4cpp.rootCategory=DEBUG, file\n"
    "log4cpp.appender.file=org.apache.log4cpp.FileAppender\n"
    "log4cpp.appender.file.fileName=placeholder.log\n"
    "log4cpp.appender.file.layout=org.apache.log4cpp.PatternLayout\n"
    "log4cpp.appender.file.layout.ConversionPattern=%m%n\n";

// What the library writes to its log while requests fail: the lines the failures call for, and
// never a secret.
class RestClientLogTest : public testcloud::TestCloudFixture {
protected:
    // The configuration file and the environment variable must be in place before initialize, or
    // the log would not land in logDir_.
    void SetUp() override {
        TestCloudFixture::SetUp();
        std::filesystem::create_directories(logDir_.sub("Zivra"));
        ASSERT_TRUE(testkit::writeFile(logDir_.sub("Zivra/log4cpp.conf"), kLogConfig));
        env_ = std::make_unique<testkit::ScopedEnv>("ZIVRA_LOCALAPPDATA", logDir_.path());
        ASSERT_EQ(RestClient::initialize(), 0);
        configure.StorageServerURL = zplat::utf8ToWide(storageServerUrl());
        configure.CAPath = zplat::utf8ToWide(caPath());
        configure.Proxy.ProxyPassword = L"proxy-password-1";
        token.token = "token-secret-1";
    }
    // Undoes SetUp in reverse: the library shuts down while the variable still points at logDir_,
    // and the server goes last.
    void TearDown() override {
        RestClient::deinitialize();
        env_.reset();
        TestCloudFixture::TearDown();
    }

    // Reads the whole file again on each call, so the text also holds lines from earlier steps of
    // the same test.
    std::string logText() const { return testkit::readFile(logDir_.sub("Zivra/ZivraSDK.log")); }

    void scriptReply(const std::string& path, int status, const std::string& body) {
        Json::Value script;
        script["path"] = path;
        script["status"] = status;
        script["body"] = body;
        ASSERT_TRUE(cloud().script(script));
    }

    testkit::TempDir logDir_;
    std::unique_ptr<testkit::ScopedEnv> env_;
    Configure configure;
    TOKEN token;
};

// Each planted secret has its own ending, so a failure message shows which route leaked: client
// token, reply token, refresh token, access code or proxy password.
TEST_F(RestClientLogTest, FailedRequestsAreLoggedWithTheirSecretsMasked) {
    RestClient client(token, configure);
    scriptReply("/api/v2/probe*", 401,
                R"({"code":"ClientUnauthorized","token":"reply-token-2","refreshToken":"reply-refresh-3"})");
    HttpRequest http;
    RequestParam param;
    param.method = HTTP_METHOD_GET;
    EXPECT_EQ(client.request({}, "/probe/x?accessCode=code-4&name=n", SERVICE_CLOUDAPP, http, param, false),
              -1021);

    const std::string log = logText();
    // The harmless name=n must survive, which shows that masking replaces single values and not
    // the whole query.
    EXPECT_NE(log.find("request url: " + storageServerUrl() + "/probe/x?accessCode=***&name=n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(R"(writeData:{"code":"ClientUnauthorized","token":"***","refreshToken":"***"})"),
              std::string::npos)
        << log;
    // The checks above find the masked lines; this loop makes sure no other line holds the plain
    // values.
    for (const char* secret :
         {"token-secret-1", "reply-token-2", "reply-refresh-3", "code-4", "proxy-password-1"}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
}

// The bare 503 is expected as -1503, while the 412 with code FileScanning is expected as -1009.
TEST_F(RestClientLogTest, FailedDiscoveryAndFaultReportWriteTheirLines) {
    RestClient client(token, configure);
    scriptReply("/api/v2/serverurl", 503, "{}");
    std::string address;
    EXPECT_EQ(client.getServerUrl(SERVICE_UFM, address), -1503);
    EXPECT_NE(logText().find("RestClient::getServerUrl type:ufm"), std::string::npos);

    scriptReply("/fault/report", 412, R"({"code":"FileScanning"})");
    char data[] = "zip";
    EXPECT_EQ(client.uploadLogZip("alice", "1", "x.zip", data, 3, "report-secret-5", baseUrl()), -1009);
    // The client must also remember the result that the call returned.
    EXPECT_EQ(client.getErrorCode(), -1009);
    const std::string log = logText();
    EXPECT_NE(log.find("failed to upload log zip"), std::string::npos);
    EXPECT_EQ(log.find("report-secret-5"), std::string::npos);
}

}  // namespace
