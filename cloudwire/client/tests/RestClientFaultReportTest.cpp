/*
 * Uploads a log archive as a multipart form to a test server and compares the recorded request
 * with a body built here independently of the client. The fixture starts each test with a
 * configured client and an empty journal, so exactly one entry is expected after one upload.
 * Further tests cover input refused before sending, the mapping of error replies to results, and
 * which address may receive the authorization.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <ostream>
#include <string>

#include "cloudwire/client/RestClient.h"
#include "platform/text/Text.h"
#include "tools/testcloud/fixture/TestCloudFixture.h"

namespace {

// Fixed, because both the content-type header and the body are compared as exact text; it has to
// equal the boundary the client uses.
const std::string kBoundary = "----WebKitFormBoundaryONAb2yRTeMKj1NR0";

// One text part: delimiter line, header line, blank line, value, line end. Spacing counts, since
// the result is compared byte for byte.
std::string field(const std::string& name, const std::string& value) {
    return "--" + kBoundary + "\r\nContent-Disposition: form-data;name=\"" + name + "\"\r\n\r\n" + value +
           "\r\n";
}

// The file comes last, and the closing delimiter differs from the others by its trailing "--".
// osInfo is "pc" whatever the caller passes.
std::string expectedBody(const std::string& account, const std::string& version, const std::string& fileName,
                         const std::string& data) {
    return field("account", account) + field("clientVersion", version) + field("osInfo", "pc") + "--" +
           kBoundary + "\r\nContent-Disposition: form-data;name=\"files[]\";filename=\"" + fileName +
           "\"\r\nContent-Type: applicaiton/octet-stream\r\n\r\n" + data + "\r\n--" + kBoundary + "--\r\n";
}

class RestClientFaultReportTest : public testcloud::TestCloudFixture {
protected:
    void SetUp() override {
        TestCloudFixture::SetUp();
        configure.StorageServerURL = zplat::utf8ToWide(storageServerUrl());
        configure.CAPath = zplat::utf8ToWide(caPath());
        token.token = "token-of-alice";
        // Built only after the address, CA path and token are filled in, since they are handed
        // over here.
        client = std::make_unique<RestClient>(token, configure);
        // Drops whatever was recorded so far, so the single-entry check counts only the test's own
        // upload.
        cloud().clearJournal();
    }

    // EXPECT_EQ does not stop the test, so an empty journal yields a null value that callers can
    // still look members up in.
    Json::Value onlyJournalEntry() {
        const Json::Value entries = cloud().journal();
        EXPECT_EQ(entries.size(), 1u);
        return entries.empty() ? Json::Value() : entries[0];
    }

    TOKEN token;
    Configure configure;
    std::unique_ptr<RestClient> client;
};

TEST_F(RestClientFaultReportTest, TheFormCarriesTheFieldsAndTheFileExactly) {
    struct Case {
        const char* name;
        std::string data;
    } cases[] = {
        {"a 1,000-byte file", std::string(1000, 'q')},
        {"an empty file", std::string()},
    };
    for (const Case& c : cases) {
        cloud().clearJournal();
        std::string data = c.data;
        // An empty file still needs a non-null pointer, because a null one is refused; with length
        // 0 this byte is not part of the file.
        char empty = 0;
        ASSERT_EQ(client->uploadLogZip("alice", "2.1.0.7", "logs 01.zip", data.empty() ? &empty : &data[0],
                                       static_cast<int64_t>(data.size()), "report-auth", baseUrl()),
                  0)
            << c.name;
        const Json::Value entry = onlyJournalEntry();
        EXPECT_EQ(entry["method"].asString(), "POST");
        EXPECT_EQ(entry["target"].asString(), "/fault/report");
        EXPECT_EQ(entry["headers"]["authorization"].asString(), "report-auth");
        EXPECT_EQ(entry["headers"]["content-type"].asString(), "multipart/form-data;boundary=" + kBoundary);
        const std::string expected = expectedBody("alice", "2.1.0.7", "logs 01.zip", c.data);
        EXPECT_EQ(entry["bodySize"].asInt64(), static_cast<int64_t>(expected.size())) << c.name;
        EXPECT_EQ(entry["body"].asString(), expected) << c.name;
    }
}

TEST_F(RestClientFaultReportTest, BinaryContentIsSentWhole) {
    std::string data;
    // 3000 bytes run through all 256 values eleven times and then 184 more, so the data holds zero
    // bytes and line ends. Treating it as a C string would stop at the very first byte.
    for (int i = 0; i < 3000; ++i) data += static_cast<char>(i % 256);
    ASSERT_EQ(client->uploadLogZip("alice", "2.1.0.7", "dump.zip", &data[0],
                                   static_cast<int64_t>(data.size()), "report-auth", baseUrl()),
              0);
    EXPECT_EQ(onlyJournalEntry()["bodySize"].asInt64(),
              static_cast<int64_t>(expectedBody("alice", "2.1.0.7", "dump.zip", data).size()));
}

TEST_F(RestClientFaultReportTest, NoDataIsRefusedWithoutARequest) {
    // The null pointer decides, although the length says 10; the empty journal shows the refusal
    // came before any request.
    EXPECT_EQ(client->uploadLogZip("alice", "1", "x.zip", nullptr, 10, "auth", baseUrl()), -1000);
    EXPECT_EQ(cloud().journal().size(), 0u);
}

struct FailureCase {
    int status;
    std::string body;
    int result;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.status << " " << c.body; }

class RestClientFaultReportFailure : public RestClientFaultReportTest,
                                     public testing::WithParamInterface<FailureCase> {};

TEST_P(RestClientFaultReportFailure, FailuresUseTheFaultReportKeywords) {
    Json::Value script;
    script["path"] = "/fault/report";
    script["status"] = GetParam().status;
    script["body"] = GetParam().body;
    ASSERT_TRUE(cloud().script(script));
    char data[] = "zip";
    EXPECT_EQ(client->uploadLogZip("alice", "1", "x.zip", data, 3, "auth", baseUrl()), GetParam().result);
    // The client also keeps the code, and it has to be the one returned.
    EXPECT_EQ(client->getErrorCode(), GetParam().result);
}

// A known keyword outranks the status: the 401 rows give -1007 or -1020 depending on it. Other
// replies fall back to -(1000 + status), so PasswordError with 403 gives -1403 and an empty object
// with 507 gives -1507.
INSTANTIATE_TEST_SUITE_P(Replies, RestClientFaultReportFailure,
                         testing::Values(FailureCase{401, R"({"code":"ClientUnauthorized"})", -1007},
                                         FailureCase{401, R"({"code":"NeedSignDeclaration"})", -1020},
                                         FailureCase{401, R"({"code":"IPUnauthorized"})", -1007},
                                         FailureCase{403, R"({"code":"SecurityMatrixForbidden"})", -1006},
                                         FailureCase{403, R"({"code":"PasswordError"})", -1403},
                                         FailureCase{412, R"({"code":"TooManyRequests"})", -1010},
                                         FailureCase{507, "{}", -1507}));

TEST_F(RestClientFaultReportTest, TheAuthorizationGoesOnlyToTheConfiguredReportService) {
    std::string elsewhere = baseUrl();
    // Another name for the same machine: the request still arrives, but its host no longer
    // matches. The 9 is the length of the numeric address, which baseUrl() has to contain, or
    // replace() would throw.
    elsewhere.replace(elsewhere.find("127.0.0.1"), 9, "localhost");
    char data[] = "zip";
    // Not the configured report service: the server sees no credentials and refuses.
    EXPECT_EQ(client->uploadLogZip("alice", "1", "x.zip", data, 3, "auth", elsewhere), -1007);
    EXPECT_FALSE(onlyJournalEntry()["headers"].isMember("authorization"));

    cloud().clearJournal();
    configure.FaultReportUrl = zplat::utf8ToWide(elsewhere);
    // Hands the changed setting to the existing client. The same upload to the same address now
    // succeeds and carries the authorization.
    client->setConfigure(configure);
    EXPECT_EQ(client->uploadLogZip("alice", "1", "x.zip", data, 3, "auth", elsewhere), 0);
    EXPECT_EQ(onlyJournalEntry()["headers"]["authorization"].asString(), "auth");
}

}  // namespace
