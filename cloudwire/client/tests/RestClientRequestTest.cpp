/*
 * Exercises RestClient::request from the outside: a test scripts a reply for /api/v2/probe*, sends
 * a request, then compares the result code, the remembered last code and the headers or target in
 * the server's journal. The fixture holds the token, the settings and a client built from them, so
 * a test can change its client without touching the next one. Covered are the headers sent, the
 * choice between token and app key, the mapping of failures to codes, the bounds on replies and
 * the replacing of settings.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <map>
#include <ostream>
#include <regex>
#include <string>

#include "cloudwire/client/RestClient.h"
#include "cloudwire/codec/BufferCallbacks.h"
#include "platform/text/Text.h"
#include "tools/testcloud/fixture/TestCloudFixture.h"

namespace {

// The request pipeline on the configured address (service 0) against the test cloud.
class RestClientRequestTest : public testcloud::TestCloudFixture {
protected:
    // The base class goes first because the addresses read below belong to the running test cloud.
    // The client comes last because it receives the token and settings in its constructor.
    void SetUp() override {
        TestCloudFixture::SetUp();
        configure.StorageServerURL = zplat::utf8ToWide(storageServerUrl());
        configure.CAPath = zplat::utf8ToWide(caPath());
        token.token = "token-of-alice";
        client = std::make_unique<RestClient>(token, configure);
    }

    // The wildcard covers the probe paths used by the tests, so one script fits them all.
    // ASSERT_TRUE needs a void function and leaves just this helper: on failure the calling test
    // is marked failed but goes on.
    void scriptReply(int status, const std::string& body = "{}", int64_t delayMs = 0) {
        Json::Value script;
        script["path"] = "/api/v2/probe*";
        script["status"] = status;
        script["body"] = body;
        if (delayMs > 0) script["delayMs"] = static_cast<Json::Int64>(delayMs);
        ASSERT_TRUE(cloud().script(script));
    }

    // Goes through the client's configured address, so "/probe/fixed" reaches the server as
    // "/api/v2/probe/fixed". The request and its parameters are new for each call, and nothing
    // carries over but the client's own state.
    int get(const std::string& path, bool useAppKey = false,
            const std::map<std::string, std::string>& headers = {}) {
        HttpRequest http;
        RequestParam param;
        param.method = HTTP_METHOD_GET;
        return client->request(headers, path, SERVICE_CLOUDAPP, http, param, useAppKey);
    }

    // An empty journal gives a null value, whose fields read as empty text, so a comparison fails
    // cleanly. Without the check, size() - 1 would wrap around, being unsigned.
    Json::Value lastJournalEntry() {
        const Json::Value entries = cloud().journal();
        return entries.empty() ? Json::Value() : entries[entries.size() - 1];
    }

    TOKEN token;
    Configure configure;
    std::unique_ptr<RestClient> client;
};

TEST_F(RestClientRequestTest, EveryRequestCarriesTheFixedHeaders) {
    scriptReply(200);
    // Content-Type collides with a fixed header and loses to application/json, while x-extra has
    // no rival and passes through.
    const std::map<std::string, std::string> callerHeaders = {{"Content-Type", "text/plain"},
                                                              {"x-extra", "1"}};
    ASSERT_EQ(get("/probe/fixed", false, callerHeaders), 0);
    const Json::Value entry = lastJournalEntry();
    EXPECT_EQ(entry["method"].asString(), "GET");
    EXPECT_EQ(entry["target"].asString(), "/api/v2/probe/fixed");
    const Json::Value headers = entry["headers"];
    EXPECT_EQ(headers["authorization"].asString(), "token-of-alice");
    EXPECT_EQ(headers["content-type"].asString(), "application/json");
    EXPECT_EQ(headers["x-extra"].asString(), "1");
    // regex_match must cover the whole value, so trailing text fails too. The eight characters of
    // the time are digits and colons, as in 10:20:30.
    EXPECT_TRUE(std::regex_match(headers["date"].asString(),
                                 std::regex("[A-Z][a-z]{2}, [0-9]{2} [A-Z][a-z]{2} [0-9]{4} [0-9:]{8} GMT")))
        << headers["date"].asString();
    // The caller's map is a copy source only.
    EXPECT_EQ(callerHeaders.at("Content-Type"), "text/plain");
    EXPECT_EQ(callerHeaders.size(), 2u);
}

TEST_F(RestClientRequestTest, TheAppKeyReplacesTheTokenAndLeavesTheLastCodeAlone) {
    // Plants -1404 as the last code, so that the app-key failure below, which returns -1503, can
    // be seen to leave it in place.
    scriptReply(404, R"({"code":"NoSuchItem"})");
    EXPECT_EQ(get("/probe/first"), -1404);
    ASSERT_EQ(client->getErrorCode(), -1404);

    // The 150 ms delay gives the request time a known lower bound, checked below.
    scriptReply(503, "{}", 150);
    EXPECT_EQ(get("/probe/app-key", true), -1503);
    EXPECT_EQ(lastJournalEntry()["headers"]["authorization"].asString(), kDefaultAppKey);
    EXPECT_EQ(client->getErrorCode(), -1404);
    EXPECT_GE(client->getRequstTime(), 150u) << "the request time is recorded also for the app key";

    RestClient::setAppKey("another-key");
    scriptReply(200);
    EXPECT_EQ(get("/probe/app-key", true), 0);
    EXPECT_EQ(lastJournalEntry()["headers"]["authorization"].asString(), "another-key");
    // The app key is static and shared by the clients of this process, so it is put back for later
    // tests. The checks since the change are EXPECTs, which do not end the test early and skip
    // this line.
    RestClient::setAppKey(kDefaultAppKey);
}

struct RefineCase {
    int status;
    std::string body;
    int result;
};

void PrintTo(const RefineCase& c, std::ostream* os) { *os << c.status << " " << c.body; }

// Joins the fixture's scriptReply and get with a row parameter, so the table below needs just a
// status, a body and a result.
class RestClientRefinement : public RestClientRequestTest, public testing::WithParamInterface<RefineCase> {};

TEST_P(RestClientRefinement, FailedRepliesAreSharpenedByTheirKeywords) {
    scriptReply(GetParam().status, GetParam().body);
    EXPECT_EQ(get("/probe/refine"), GetParam().result);
    EXPECT_EQ(client->getErrorCode(), GetParam().result);
}

// A keyword beats the status: 511 with cooperWebConnectionFail gives -1032, and with an empty
// object -(1000 + 511). ClientUnauthorized contains the word Unauthorized yet has its own code,
// -1021, so a match on the shorter word would be wrong. Where SecurityMatrixForbidden and
// PasswordError occur together, the first one decides. 429 stays positive.
INSTANTIATE_TEST_SUITE_P(
    Replies, RestClientRefinement,
    testing::Values(RefineCase{401, R"({"code":"ClientUnauthorized"})", -1021},
                    RefineCase{401, R"({"code":"Unauthorized"})", -1401},
                    RefineCase{403, R"({"code":"SecurityMatrixForbidden","message":"PasswordError"})", -1006},
                    RefineCase{403, R"({"code":"PasswordError"})", -1024},
                    RefineCase{412, R"({"code":"ExceedUserMaxNodeNum","message":"ExceedQuota"})", -1012},
                    RefineCase{511, R"({"code":"cooperWebConnectionFail"})", -1032},
                    RefineCase{511, "{}", -1511}, RefineCase{429, "TooManyRequests", 429},
                    // A created reply is no failure: no keyword is looked at.
                    RefineCase{201, R"({"code":"ClientUnauthorized"})", -1005}));

TEST_F(RestClientRequestTest, ServicesOutsideTheTableAreRefusedWithoutARequest) {
    cloud().clearJournal();
    for (int service : {3, -1}) {
        HttpRequest http;
        RequestParam param;
        EXPECT_EQ(client->request({}, "/probe/x", static_cast<_SERVICE_TYPE>(service), http, param, false),
                  -1000);
        std::string address;
        EXPECT_EQ(client->getServerUrl(static_cast<_SERVICE_TYPE>(service), address), -1000);
        // The address is filled with the storage server's even though the call is refused, so a
        // caller must go by the code and not by the address.
        EXPECT_EQ(address, storageServerUrl());
    }
    EXPECT_EQ(cloud().journal().size(), 0u);
}

TEST_F(RestClientRequestTest, AFullUrlIsSentAsItIsWithoutDiscovery) {
    scriptReply(200);
    cloud().clearJournal();
    HttpRequest http;
    RequestParam param;
    param.method = HTTP_METHOD_GET;
    // A complete URL skips the lookup of the service's address. The single journal entry below
    // proves it, since a discovery request would have been a second one.
    ASSERT_EQ(client->request({}, storageServerUrl() + "/probe/full?x=1", SERVICE_UAM, http, param, false),
              0);
    const Json::Value entries = cloud().journal();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["target"].asString(), "/api/v2/probe/full?x=1");
    EXPECT_EQ(entries[0]["headers"]["authorization"].asString(), "token-of-alice");
}

TEST_F(RestClientRequestTest, TheTokenNeverGoesToAnotherHost) {
    // localhost is the same server under another origin, named as if by a reply.
    std::string elsewhere = baseUrl();
    elsewhere.replace(elsewhere.find("127.0.0.1"), 9, "localhost");
    scriptReply(200);
    HttpRequest http;
    RequestParam param;
    param.method = HTTP_METHOD_GET;
    ASSERT_EQ(
        client->request({}, elsewhere + "/api/v2/probe/elsewhere", SERVICE_CLOUDAPP, http, param, false), 0);
    EXPECT_FALSE(lastJournalEntry()["headers"].isMember("authorization"));
    scriptReply(200);
    ASSERT_EQ(client->request({}, elsewhere + "/api/v2/probe/elsewhere", SERVICE_CLOUDAPP, http, param, true),
              0);
    EXPECT_FALSE(lastJournalEntry()["headers"].isMember("authorization")) << "nor does the app key";
}

TEST_F(RestClientRequestTest, ThePipelineSuppliesItsOwnReplyBufferAndLeavesTheParamAlone) {
    scriptReply(400, R"({"code":"verifycodeError"})");
    HttpRequest http;
    RequestParam param;
    param.method = HTTP_METHOD_GET;
    // The status alone would give -1400; -1023 can come just from the body, although the caller
    // supplied no buffer. The null checks below make sure that no pointer to the pipeline's
    // internal buffer stays behind in the caller's param.
    EXPECT_EQ(client->request({}, "/probe/own-buffer", SERVICE_CLOUDAPP, http, param, false), -1023)
        << "the keywords are read from the pipeline's own buffer";
    EXPECT_EQ(param.replyBuffer, nullptr);
    EXPECT_EQ(param.writeFunction, nullptr);
}

// A reply the pipeline holds in memory stops at its bound, whether it announces its size or not,
// and so does a reply whose header lines never end.
TEST_F(RestClientRequestTest, RepliesPastTheirBoundFailAndStopThere) {
    // The first row sits on the limit and must pass; the others go far beyond it, with 64 MiB of
    // body or 8 MiB of headers, and share the result -2063. The row without an announced length
    // can be stopped just by counting what arrives.
    struct Case {
        const char* name;
        int64_t bodyBytes;
        int64_t headerBytes;
        bool announceLength;
        int result;
    } cases[] = {
        {"the largest reply taken", kMaxReplyBytes, 0, true, 0},
        {"an announced size past the bound", 64 * 1024 * 1024, 0, true, -2063},
        {"a reply that never says its size", 64 * 1024 * 1024, 0, false, -2063},
        {"header lines without end", 0, 8 * 1024 * 1024, false, -2063},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json::Value script;
        script["path"] = "/api/v2/probe/huge";
        script["status"] = 200;
        script["body"] = "[0,";
        script["repeatBodyBytes"] = static_cast<Json::Int64>(c.bodyBytes);
        script["repeatHeaderBytes"] = static_cast<Json::Int64>(c.headerBytes);
        script["announceLength"] = c.announceLength;
        ASSERT_TRUE(cloud().script(script));
        HttpRequest http;
        HeaderBuffer headers;
        RequestParam param;
        param.method = HTTP_METHOD_GET;
        // The record is a local of this round and is declared before the request, so it outlives
        // the call that writes into it.
        param.headerRecord = &headers;
        EXPECT_EQ(client->request({}, "/probe/huge", SERVICE_CLOUDAPP, http, param, false), c.result);
        // Holds in the last row too, where the server offers 8 MiB of header lines against a bound
        // of 262144 bytes.
        EXPECT_LE(headers.text.size(), 256u * 1024u) << "the header record stays bounded";
    }
}

TEST_F(RestClientRequestTest, SettingsAndTokenAreTheClientsOwnCopies) {
    scriptReply(200);
    TOKEN other;
    other.token = "renewed";
    client->setToken(other);
    ASSERT_EQ(get("/probe/token"), 0);
    EXPECT_EQ(lastJournalEntry()["headers"]["authorization"].asString(), "renewed");

    // A copy is altered so that the fixture's own settings stay usable for the recovery below.
    Configure broken = configure;
    broken.StorageServerURL = L"https://127.0.0.1:1/api/v2";
    client->setConfigure(broken);
    EXPECT_EQ(get("/probe/token"), -2007);
    EXPECT_EQ(client->getErrorCode(), -2007);
    client->setConfigure(configure);
    scriptReply(200);
    EXPECT_EQ(get("/probe/token"), 0);
    // A success resets the last code, so the earlier -2007 does not linger.
    EXPECT_EQ(client->getErrorCode(), 0);
}

}  // namespace

namespace {

// This overload takes the authorization and content type from the caller, and both arrive
// unchanged: text/plain is kept here, where the first form would send application/json.
TEST_F(RestClientRequestTest, TheSecondFormSendsTheCallersCredentialsAndMaySkipTheLastCode) {
    scriptReply(404);
    EXPECT_EQ(get("/probe/first"), -1404);
    struct Case {
        bool skipLastCode;
        // The order of the rows matters: the skipping call runs first, while -1404 from the
        // request above is still the last code, and the second call then replaces it with -1503.
        // The returned result is -1503 both times.
        int lastCode;
    } cases[] = {{true, -1404}, {false, -1503}};
    for (const Case& c : cases) {
        scriptReply(503);
        HttpRequest http;
        RequestParam param;
        param.method = HTTP_METHOD_GET;
        EXPECT_EQ(client->request({}, "/probe/form2", SERVICE_CLOUDAPP, http, param, "own-auth", "text/plain",
                                  c.skipLastCode),
                  -1503);
        EXPECT_EQ(client->getErrorCode(), c.lastCode);
        const Json::Value headers = lastJournalEntry()["headers"];
        EXPECT_EQ(headers["authorization"].asString(), "own-auth");
        EXPECT_EQ(headers["content-type"].asString(), "text/plain");
    }
}

}  // namespace
