/*
 * Makes client calls fail against the test cloud and reads the library's log afterwards, to see
 * that the lines for the failures are written while tokens, passwords, access codes and address
 * keys stay out of them. Every test has its own log folder, named to the library by an environment
 * variable, which has to be set before initialize and is dropped after deinitialize. Replies are
 * scripted where the cloud would otherwise accept the request. Since a log starts out empty, the
 * checks search the whole text and so cover the preparing calls of a test as well.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cloudwire/client/RestClient.h"
#include "platform/fs/DriveMap.h"
#include "platform/text/Text.h"
#include "tools/testcloud/fixture/TestCloudFixture.h"
#include "tools/testkit/TempDir.h"

namespace {

// The root level is DEBUG, so a secret that shows up only in the most detailed lines is caught as
// well.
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
    void SetUp() override {
        TestCloudFixture::SetUp();
        std::filesystem::create_directories(logDir_.sub("Zivra"));
        ASSERT_TRUE(testkit::writeFile(logDir_.sub("Zivra/log4cpp.conf"), kLogConfig));
        env_ = std::make_unique<testkit::ScopedEnv>("ZIVRA_LOCALAPPDATA", logDir_.path());
        ASSERT_EQ(RestClient::initialize(), 0);
        configure.StorageServerURL = zplat::utf8ToWide(storageServerUrl());
        configure.CAPath = zplat::utf8ToWide(caPath());
        // Distinct marker texts for the secrets, so a search hit tells which one got into the log.
        configure.Proxy.ProxyPassword = L"proxy-password-1";
        token.token = "token-secret-1";
    }
    void TearDown() override {
        RestClient::deinitialize();
        env_.reset();
        TestCloudFixture::TearDown();
    }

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

TEST_F(RestClientLogTest, FailedRequestsAreLoggedWithTheirSecretsMasked) {
    RestClient client(token, configure);
    scriptReply("/api/v2/probe*", 401,
                R"({"code":"ClientUnauthorized","token":"reply-token-2","refreshToken":"reply-refresh-3"})");
    HttpRequest http;
    RequestParam param;
    param.method = HTTP_METHOD_GET;
    // -1021 belongs to a 401 with this code; a plain failure is -1000 minus the status, as with
    // 503 and -1503 in the next test.
    EXPECT_EQ(client.request({}, "/probe/x?accessCode=code-4&name=n", SERVICE_CLOUDAPP, http, param, false),
              -1021);

    const std::string log = logText();
    // Masking replaces the value of accessCode and leaves the name parameter readable, so the line
    // still shows what was asked.
    EXPECT_NE(log.find("request url: " + storageServerUrl() + "/probe/x?accessCode=***&name=n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(R"(writeData:{"code":"ClientUnauthorized","token":"***","refreshToken":"***"})"),
              std::string::npos)
        << log;
    // The first and last come from the fixture's settings, the two reply values from the scripted
    // body and code-4 from the query string.
    for (const char* secret :
         {"token-secret-1", "reply-token-2", "reply-refresh-3", "code-4", "proxy-password-1"}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
}

TEST_F(RestClientLogTest, FailedDiscoveryAndFaultReportWriteTheirLines) {
    RestClient client(token, configure);
    scriptReply("/api/v2/serverurl", 503, "{}");
    std::string address;
    EXPECT_EQ(client.getServerUrl(SERVICE_UFM, address), -1503);
    EXPECT_NE(logText().find("RestClient::getServerUrl type:ufm"), std::string::npos);

    scriptReply("/fault/report", 412, R"({"code":"FileScanning"})");
    char data[] = "zip";
    // The length 3 leaves out the terminating zero of data. A 412 with the code FileScanning is
    // expected as -1009 instead of -1412, and getErrorCode must give the same number afterwards.
    EXPECT_EQ(client.uploadLogZip("alice", "1", "x.zip", data, 3, "report-secret-5", baseUrl()), -1009);
    EXPECT_EQ(client.getErrorCode(), -1009);
    const std::string log = logText();
    EXPECT_NE(log.find("failed to upload log zip"), std::string::npos);
    EXPECT_EQ(log.find("report-secret-5"), std::string::npos);
}

// Upload and download addresses handed out by the server carry their access key in the last path
// segment: when a transfer to one fails, no line of the log shows the key or the whole address,
// only where it leads.
TEST_F(RestClientLogTest, FailedTransfersNeverLogTheAddressKey) {
    // Upload addresses are handed out to a signed-in user, so this test signs in rather than using
    // the fixture's made-up token.
    TOKEN alice;
    alice.token = cloud().signIn("alice", "alice-pass");
    ASSERT_FALSE(alice.token.empty());
    RestClient client(alice, configure);

    FileItem request;
    request.ownedBy = 1001;
    request.name = "held.bin";
    request.size = 4;
    request.fingerprint.algorithm = Fingerprint::NONE;
    FileItem existing;
    UploadInfo info;
    ASSERT_EQ(client.preUpload(request, existing, info, ""), 0);
    ASSERT_EQ(info.uploadUrl.rfind(baseUrl() + "/content/upload/", 0), 0u) << info.uploadUrl;

    PreUploadFile batched;
    batched.name = "batched.bin";
    batched.size = 4;
    BatchPreUploadRequest batch;
    batch.files = {batched};
    BatchPreUploadResponse answered;
    ASSERT_EQ(client.batchPreUpload(1001, batch, answered), 0);
    ASSERT_EQ(answered.uploadUrlList.size(), 1u);
    const std::string batchUrl = answered.uploadUrlList.front().uploadUrl;

    const std::string unknownDownload = baseUrl() + "/content/download/unknown-download-key-7";
    const std::string target = logDir_.sub("fetched.bin");
    // Upload addresses are live, so the content route is scripted to fail; the download key is
    // unknown and refused.
    struct Case {
        const char* what;
        bool scriptFailure;
        std::string url;
        // Captures the test's locals by reference, which works because they are declared before
        // the table and outlive it. The url field repeats the address so that the loop can cut out
        // the key.
        std::function<int()> send;
    };
    const std::vector<Case> cases = {
        {"whole upload", true, info.uploadUrl,
         [&] {
             unsigned char data[] = {'d', 'a', 't', 'a'};
             return client.totalUpload(info.uploadUrl, data, 4);
         }},
        // The batch pre-upload reply that handed out this address is in the log as well.
        {"part upload", true, batchUrl,
         [&] {
             unsigned char data[] = {'p', 'a', 'r', 't'};
             return client.partUpload(batchUrl, 1, data, 4);
         }},
        {"part list", true, batchUrl,
         [&] {
             std::vector<PartInfo> parts;
             return client.getUploadPart(batchUrl, parts);
         }},
        {"download by address", false, unknownDownload,
         [&] {
             return client.downloadByUrl(unknownDownload,
                                         zplat::wideToAnsi(zplat::linuxToWindowsPath(target)));
         }},
        {"ranged download", false, unknownDownload,
         [&] {
             unsigned char buffer[4];
             int64_t length = 4;
             return client.downloadFile(unknownDownload, buffer, length, 0);
         }},
    };
    for (const Case& c : cases) {
        // The scripted pattern covers upload addresses; the two download cases go to
        // /content/download/ and are refused by the cloud itself.
        if (c.scriptFailure) scriptReply("/content/upload/*", 500, "{}");
        EXPECT_NE(c.send(), 0) << c.what;
        // For an address ending in /content/download/unknown-download-key-7 the key is
        // unknown-download-key-7, and the log must show the address up to the last slash followed
        // by ***.
        const std::string key = c.url.substr(c.url.rfind('/') + 1);
        const std::string log = logText();
        EXPECT_NE(log.find("request url: " + c.url.substr(0, c.url.rfind('/') + 1) + "***"),
                  std::string::npos)
            << c.what << "\n"
            << log;
        EXPECT_EQ(log.find(key), std::string::npos) << c.what << "\n" << log;
    }
}

}  // namespace
