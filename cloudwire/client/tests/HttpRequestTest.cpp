/*
 * Runs HttpRequest against a scripted test cloud and checks both ends of the exchange: the result
 * code and buffers on the client side, and the journal of what the server received. A test scripts
 * the reply first, then sends, then reads the last journal entry. The results show two ranges: a
 * libcurl error n comes back as -(2000 + n), and a refused HTTP status s mostly as -(1000 + s).
 * Later tests cover what outlasts a single request, namely connections, speed limits and copied
 * handles.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>

#include "cloudwire/client/HttpRequest.h"
#include "cloudwire/model/Configure.h"
#include "platform/text/Text.h"
#include "tools/testcloud/fixture/TestCloudFixture.h"
#include "tools/testkit/RecordingListener.h"
#include "tools/testkit/RestClientCloudTest.h"

namespace {

// Taking 0 bytes of a non-empty reply is a short write to libcurl, which ends the transfer with
// error 23.
int refuseReply(const void*, unsigned, DATA_BUFFER_STRU*) { return 0; }
// Any non-zero answer from a progress function makes libcurl abort with error 42.
int stopAtOnce(void*, int64_t, int64_t, int64_t, int64_t) { return 1; }

// The transport against the test cloud: every request goes to a probe path that the test scripts.
class HttpRequestTest : public testcloud::TestCloudFixture {
protected:
    // The base class goes first, because the server address and CA path read here belong to its
    // running cloud. Tests may change configure afterwards, since it is read when a request is
    // performed.
    void SetUp() override {
        TestCloudFixture::SetUp();
        configure.StorageServerURL = zplat::utf8ToWide(storageServerUrl());
        configure.CAPath = zplat::utf8ToWide(caPath());
    }

    // The trailing star lets one script answer whichever probe path the test picks. The default
    // headers value is a JSON null, not an object, so no headers entry is scripted then. The
    // function returns void because ASSERT_TRUE needs that.
    void scriptReply(int status, const std::string& body = "{}", const Json::Value& headers = Json::Value()) {
        Json::Value script;
        script["path"] = "/api/v2/probe*";
        script["status"] = status;
        script["body"] = body;
        if (headers.isObject()) script["headers"] = headers;
        ASSERT_TRUE(cloud().script(script));
    }

    // One request with a growing reply buffer and a header record.
    int send(HttpRequest& http, _HttpMethod method, const std::string& path, const std::string& body = "",
             const std::map<std::string, std::string>& headers = {}) {
        // The buffers are members so that a test can inspect them after param has gone. They are
        // renewed for each call, which also clears the done mark a previous reply left in the
        // header record; without that, new header lines would be dropped.
        reply = std::make_unique<Malloc_Buffer>(65536);
        bodyBuffer = std::make_unique<DATA_BUFFER_STRU>();
        responseHeaders = HeaderBuffer();
        RequestParam param;
        param.replyBuffer = reply.get();
        param.writeFunction = testkit::appendReply;
        param.headerRecord = &responseHeaders;
        // An empty body leaves both the body buffer and the read function unset, which is how a
        // request without a body is expressed.
        if (!body.empty()) {
            testkit::setBody(body, *bodyBuffer);
            param.bodyBuffer = bodyBuffer.get();
            param.readFunction = testkit::serveBody;
        }
        http.setHttpMethod(method);
        http.setUri(storageServerUrl(), path);
        return http.requestPerform(param, configure, headers);
    }

    Json::Value lastJournalEntry() {
        const Json::Value entries = cloud().journal();
        // The empty check matters because size() is unsigned and 0 - 1 would wrap. The null value
        // returned instead reads as empty strings and zeros, so a missing request shows up as a
        // failed comparison.
        return entries.empty() ? Json::Value() : entries[entries.size() - 1];
    }

    Configure configure;
    std::unique_ptr<Malloc_Buffer> reply;
    std::unique_ptr<DATA_BUFFER_STRU> bodyBuffer;
    HeaderBuffer responseHeaders;
};

TEST_F(HttpRequestTest, EachRequestGoesOutWithItsOwnMethodAndBodyOnly) {
    HttpRequest http;
    // All steps share one HttpRequest, so the order is the test: a GET follows a DELETE with a
    // body and a POST, and a bare DELETE comes late, so that a method or body left on the handle
    // would appear in the journal. HTTP_METHOD_NONE is expected to go out as GET.
    struct Step {
        _HttpMethod method;
        std::string body;
        std::string sentMethod;
        std::string sentBody;
    } steps[] = {
        {HTTP_METHOD_DELETE, R"({"ids":[1]})", "DELETE", R"({"ids":[1]})"},
        {HTTP_METHOD_GET, "", "GET", ""},
        {HTTP_METHOD_PUT, "put-body", "PUT", "put-body"},
        {HTTP_METHOD_POST, R"({"a":1})", "POST", R"({"a":1})"},
        {HTTP_METHOD_GET, "", "GET", ""},
        {HTTP_METHOD_DELETE, "", "DELETE", ""},
        {HTTP_METHOD_NONE, "", "GET", ""},
    };
    for (const Step& step : steps) {
        scriptReply(200);
        ASSERT_EQ(send(http, step.method, "/probe/x", step.body), 0) << step.sentMethod;
        const Json::Value entry = lastJournalEntry();
        EXPECT_EQ(entry["method"].asString(), step.sentMethod);
        EXPECT_EQ(entry["path"].asString(), "/api/v2/probe/x");
        EXPECT_EQ(entry["body"].asString(), step.sentBody) << step.sentMethod;
    }
}

TEST_F(HttpRequestTest, BinaryPostBodiesAreSentWhole) {
    HttpRequest http;
    // The explicit length is needed: built from the literal alone, the string would end at the
    // first zero byte and hold 2 bytes instead of 9.
    const std::string binary("ab\0cd\0\0ef", 9);
    scriptReply(200);
    ASSERT_EQ(send(http, HTTP_METHOD_POST, "/probe/binary", binary), 0);
    EXPECT_EQ(lastJournalEntry()["bodySize"].asInt64(), 9);
}

// Success is narrower than the 2xx range: 200 and 204 give 0 but 201 gives -1005. Of the others,
// 304 and 429 come back as positive numbers, while 401, 404, 412 and 503 become -(1000 + status),
// for example 404 to -1404.
struct StatusCase {
    int status;
    int result;
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.status << " -> " << c.result; }

class HttpRequestStatus : public HttpRequestTest, public testing::WithParamInterface<StatusCase> {};

TEST_P(HttpRequestStatus, MapsTheReplyStatus) {
    HttpRequest http;
    scriptReply(GetParam().status);
    EXPECT_EQ(send(http, HTTP_METHOD_GET, "/probe/status"), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Statuses, HttpRequestStatus,
                         testing::Values(StatusCase{200, 0}, StatusCase{201, -1005}, StatusCase{204, 0},
                                         StatusCase{304, 304}, StatusCase{401, -1401}, StatusCase{404, -1404},
                                         StatusCase{412, -1412}, StatusCase{429, 429},
                                         StatusCase{503, -1503}));

TEST_F(HttpRequestTest, HeadersOutsideThePlainSetAreEncoded) {
    HttpRequest http;
    scriptReply(200);
    // The first two names are outside the plain set and get their values percent-encoded, with the
    // slash and the apostrophe left alone. Range and Date are plain, so their "=", spaces and
    // colons must arrive unchanged.
    const std::map<std::string, std::string> headers = {
        {"x-client-name", "Ann's PC & more"},
        {"x-path", "a/b?c#d%e"},
        {"Range", "bytes=0-9"},
        {"Authorization", ""},
        {"Date", "Thu, 03 Nov 2011 02:27:39 GMT"},
    };
    ASSERT_EQ(send(http, HTTP_METHOD_GET, "/probe/headers", "", headers), 0);
    // The journal is looked up with lower-case names, whatever case the request used.
    const Json::Value sent = lastJournalEntry()["headers"];
    EXPECT_EQ(sent["x-client-name"].asString(), "Ann's%20PC%20%26%20more");
    EXPECT_EQ(sent["x-path"].asString(), "a/b%3Fc%23d%25e");
    EXPECT_EQ(sent["range"].asString(), "bytes=0-9");
    EXPECT_EQ(sent["date"].asString(), "Thu, 03 Nov 2011 02:27:39 GMT");
    EXPECT_FALSE(sent.isMember("authorization")) << "an empty value sends no header of that name";
}

TEST_F(HttpRequestTest, ResponseHeadersAreKeptByName) {
    HttpRequest http;
    Json::Value headers;
    headers["x-network-type"] = "2";
    headers["x-time"] = "10:20:30";
    scriptReply(200, "{}", headers);
    ASSERT_EQ(send(http, HTTP_METHOD_GET, "/probe/reply-headers"), 0);
    EXPECT_TRUE(responseHeaders.done);
    // Values keep the space after the colon, and only the first colon splits: "x-time: 10:20:30"
    // gives " 10:20:30".
    std::map<std::string, std::string>& kept = http.getResponseHeaders();
    EXPECT_EQ(kept["x-network-type"], " 2");
    EXPECT_EQ(kept["x-time"], " 10:20:30");
    // The status line has no colon and so yields no entry. count() is used because operator[]
    // would insert the very key being looked for.
    EXPECT_EQ(kept.count("HTTP/1.1 200 OK"), 0u);
}

TEST_F(HttpRequestTest, ReplyBodyArrivesInTheGrowingBuffer) {
    HttpRequest http;
    // The buffer starts at 65536 bytes, so 200000 bytes fit only if it grows during the transfer.
    const std::string big(200000, 'z');
    scriptReply(200, big);
    ASSERT_EQ(send(http, HTTP_METHOD_GET, "/probe/big"), 0);
    EXPECT_EQ(reply->length, 200000);
    // Size must exceed length to leave room for a terminating zero, which the next check relies on
    // when it reads the data as a C string.
    EXPECT_GT(reply->size, reply->length);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reply->data)), big);
}

TEST_F(HttpRequestTest, TrickleBelowTheLowSpeedLimitIsAborted) {
    HttpRequest http;
    Json::Value script;
    script["path"] = "/api/v2/probe*";
    script["status"] = 200;
    // 400 bytes at 10 per second would take about 40 seconds. The rate stays below the limit of
    // 100, so with a time of 1 the transfer is cut off long before that, with libcurl's timeout
    // error 28.
    script["body"] = std::string(400, 't');
    script["trickleBytesPerSecond"] = 10;
    ASSERT_TRUE(cloud().script(script));
    configure.RequestTimeOut = 1;
    configure.RequestLowSpeedLimit = 100;
    EXPECT_EQ(send(http, HTTP_METHOD_GET, "/probe/trickle"), -2028);
}

TEST_F(HttpRequestTest, SinksAndProgressFunctionsCanStopATransfer) {
    HttpRequest http;
    scriptReply(200, "some reply");
    Malloc_Buffer target(1024);
    RequestParam param;
    param.replyBuffer = &target;
    param.writeFunction = refuseReply;
    http.setHttpMethod(HTTP_METHOD_GET);
    http.setUri(storageServerUrl(), "/probe/refused");
    EXPECT_EQ(http.requestPerform(param, configure, {}), -2023);

    scriptReply(200, "some reply");
    param.writeFunction = testkit::appendReply;
    // The write function now accepts the data, so the abort can be due only to the progress
    // function, and the code changes from -2023 to -2042.
    param.progressFunction = stopAtOnce;
    EXPECT_EQ(http.requestPerform(param, configure, {}), -2042);

    // The next request on the same handle has no progress function any more.
    scriptReply(200, "some reply");
    param.progressFunction = nullptr;
    EXPECT_EQ(http.requestPerform(param, configure, {}), 0);
}

struct TlsCase {
    const char* name;
    bool useSsl;
    bool withTestAuthority;
    // Used only when withTestAuthority is false; empty then means that no CA file is configured.
    std::string caPathOverride;
    int result;
};

void PrintTo(const TlsCase& c, std::ostream* os) { *os << c.name; }

class HttpRequestTls : public HttpRequestTest, public testing::WithParamInterface<TlsCase> {};

TEST_P(HttpRequestTls, PeersAreVerified) {
    const TlsCase& c = GetParam();
    configure.UseSSL = c.useSsl;
    // The authority's path is chosen here and not in the parameter list, because caPath() belongs
    // to the fixture, which does not exist yet when the list is built.
    configure.CAPath =
        c.withTestAuthority ? zplat::utf8ToWide(caPath()) : zplat::utf8ToWide(c.caPathOverride);
    HttpRequest http;
    scriptReply(200);
    // Error 60 means that the peer's certificate could not be verified, and 77 that the CA file
    // could not be read. The two are kept apart so that a wrong path is not mistaken for an
    // untrusted server.
    EXPECT_EQ(send(http, HTTP_METHOD_GET, "/probe/tls"), c.result) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, HttpRequestTls,
    testing::Values(TlsCase{"test authority", true, true, "", 0},
                    // Without a CA file the system store decides, and it does not know the test authority.
                    TlsCase{"system store", true, false, "", -2060},
                    // With the TLS options off, the library's own default still verifies the peer.
                    TlsCase{"options off", false, false, "", -2060},
                    // With the TLS options off an https address still uses the configured authority.
                    TlsCase{"options off, test authority", false, true, "", 0},
                    TlsCase{"missing CA file", true, false, "/nonexistent/ca.pem", -2077}));

// Request objects live for one call; the next call goes out on the connection an earlier one left
// open, but only with the same TLS settings: a request that would not trust the server gets a new
// connection and is refused, whatever connection is open.
struct ReuseStep {
    const char* name;
    const char* authority;  // "test" for the test cloud's authority, else the CA file (empty: the system store)
    int result;
    bool sameConnectionAsFirst;
};

TEST_F(HttpRequestTest, ConnectionsAreReusedOnlyWithTheSameTlsSettings) {
    const ReuseStep steps[] = {
        {"first", "test", 0, true},
        {"same settings", "test", 0, true},
        {"system store", "", -2060, false},
        {"same settings again", "test", 0, true},
        {"missing CA file", "/nonexistent/ca.pem", -2077, false},
    };
    uint64_t first = 0;
    for (const ReuseStep& step : steps) {
        SCOPED_TRACE(step.name);
        const std::string authority = step.authority;
        configure.CAPath = zplat::utf8ToWide(authority == "test" ? caPath() : authority);
        scriptReply(200);
        // Remembered so that a refused step can prove that the journal did not move on.
        const Json::Value before = lastJournalEntry();
        {
            // The inner scope destroys the request object before the next step, so a connection
            // seen again must have been kept outside the object.
            HttpRequest http;
            // The loop variable is a reference into the array, so the pointer difference is the
            // step's index, and every step gets a path of its own.
            EXPECT_EQ(send(http, HTTP_METHOD_GET, std::string("/probe/reuse/") + std::to_string(&step - steps)),
                      step.result);
        }
        const Json::Value entry = lastJournalEntry();
        if (step.result != 0) {
            // Refused before any request went out on the new connection.
            EXPECT_EQ(entry["seq"], before["seq"]);
            continue;
        }
        // Makes sure that the entry belongs to this step before its connection number is trusted.
        ASSERT_EQ(entry["path"].asString(), "/api/v2/probe/reuse/" + std::to_string(&step - steps));
        const uint64_t connection = entry["connection"].asUInt64();
        ASSERT_NE(connection, 0u);
        // The first step sets the reference and so matches itself. The fourth step is the telling
        // one: it must return to that same connection although a refused attempt with other
        // settings came in between.
        if (first == 0) first = connection;
        EXPECT_EQ(connection == first, step.sameConnectionAsFirst) << connection << " vs " << first;
    }
}

TEST_F(HttpRequestTest, AConnectionTheServerClosedIsNotReused) {
    Json::Value closing;
    closing["Connection"] = "close";
    uint64_t previous = 0;
    for (int i = 0; i < 3; ++i) {
        scriptReply(200, "{}", closing);
        HttpRequest http;
        ASSERT_EQ(send(http, HTTP_METHOD_GET, "/probe/closing/" + std::to_string(i)), 0);
        const uint64_t connection = lastJournalEntry()["connection"].asUInt64();
        // Starting from 0, the first round checks for a non-zero number and the later ones for a
        // change of connection.
        EXPECT_NE(connection, previous) << i;
        previous = connection;
    }
}

TEST_F(HttpRequestTest, RefusedConnectionIsALibcurlCode) {
    HttpRequest http;
    RequestParam param;
    http.setHttpMethod(HTTP_METHOD_GET);
    // The whole address can go in the second argument when the first is empty. Error 7 is
    // libcurl's failure to connect, and since no reply ever arrives, param needs no buffers.
    http.setUri("", "https://127.0.0.1:1/api/v2/probe");
    EXPECT_EQ(http.requestPerform(param, configure, {}), -2007);
}

TEST_F(HttpRequestTest, OnlyWebAddressesAreFollowed) {
    HttpRequest http;
    RequestParam param;
    http.setHttpMethod(HTTP_METHOD_GET);
    http.setUri("file:///etc", "/passwd");
    EXPECT_EQ(http.requestPerform(param, configure, {}), -2001);  // unsupported protocol
    Json::Value headers;
    // A redirect to a scheme that is not allowed ends with libcurl's error 1, and not with the
    // redirect's status as -1302.
    headers["Location"] = "file:///etc/passwd";
    scriptReply(302, "", headers);
    EXPECT_EQ(send(http, HTTP_METHOD_GET, "/probe/redirect"), -2001);
}

// A redirect is followed only to https on the same host and port; any other ends the request with
// the redirect's status, and not one byte (not even a connection) goes to the address it names.
TEST_F(HttpRequestTest, RedirectsAreFollowedOnlyToTheSameServerOverTls) {
    // Stands in for a foreign server. It lives through all cases, so the two checks after the loop
    // cover every one of them.
    testkit::RecordingListener elsewhere;
    ASSERT_NE(elsewhere.port(), 0);
    const std::string other = std::to_string(elsewhere.port());
    const std::string base = baseUrl();  // https://127.0.0.1:PORT
    // The last colon is the one before the port; the first would be the one after "https".
    const std::string port = base.substr(base.rfind(':') + 1);
    const std::string secret = "loginName=alice&password=alice-pass";
    // A 307 or 308 repeats the method and body, which works for a POST but not for a PUT, whose
    // body is streamed and already consumed. A 303 turns the request into a GET without a body, so
    // those cases land with an empty landedBody even though a secret was sent first.
    struct Case {
        const char* name;
        int status;
        std::string location;
        _HttpMethod method;
        int result;
        std::string landedMethod;  // empty: the landing path is never asked
        std::string landedBody;
    } cases[] = {
        {"another host over http", 307, "http://localhost:" + other + "/steal", HTTP_METHOD_POST, -1307, "",
         ""},
        {"another port over https", 307, "https://127.0.0.1:" + other + "/steal", HTTP_METHOD_POST, -1307, "",
         ""},
        {"another host name of the server", 307, "https://localhost:" + port + "/api/v2/probe/landed",
         HTTP_METHOD_POST, -1307, "", ""},
        {"the server over http", 302, "http://127.0.0.1:" + port + "/api/v2/probe/landed", HTTP_METHOD_GET,
         -1302, "", ""},
        {"a streamed body cannot go twice", 307, base + "/api/v2/probe/landed", HTTP_METHOD_PUT, -1307, "",
         ""},
        {"the server over https keeps the body", 307, base + "/api/v2/probe/landed", HTTP_METHOD_POST, 0,
         "POST", secret},
        {"a relative address", 308, "/api/v2/probe/landed", HTTP_METHOD_POST, 0, "POST", secret},
        {"see other asks without a body", 303, base + "/api/v2/probe/landed", HTTP_METHOD_POST, 0, "GET", ""},
        {"moved after a delete", 303, base + "/api/v2/probe/landed", HTTP_METHOD_DELETE, 0, "GET", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty journal makes the counts below exact: one entry when the redirect was refused,
        // two when it was followed, with the landing request at index 1.
        ASSERT_TRUE(cloud().clearJournal());
        Json::Value redirect;
        redirect["path"] = "/api/v2/probe/redirect";
        redirect["status"] = c.status;
        redirect["body"] = "moved";
        redirect["headers"]["Location"] = c.location;
        Json::Value landed;
        landed["path"] = "/api/v2/probe/landed";
        landed["status"] = 200;
        landed["body"] = "landed";
        ASSERT_TRUE(cloud().script(redirect));
        ASSERT_TRUE(cloud().script(landed));
        HttpRequest http;
        EXPECT_EQ(send(http, c.method, "/probe/redirect", secret), c.result);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply->data)), c.result == 0 ? "landed" : "")
            << "a redirect's own body is dropped";
        const Json::Value journal = cloud().journal();
        ASSERT_EQ(journal.size(), c.landedMethod.empty() ? 1u : 2u);
        if (!c.landedMethod.empty()) {
            EXPECT_EQ(journal[1]["path"].asString(), "/api/v2/probe/landed");
            EXPECT_EQ(journal[1]["method"].asString(), c.landedMethod);
            EXPECT_EQ(journal[1]["body"].asString(), c.landedBody);
        }
        // The next case scripts the same two paths with another status or location, so the old
        // scripts must not remain to answer first.
        ASSERT_TRUE(cloud().clearScripts());
    }
    EXPECT_EQ(elsewhere.connections(), 0u);
    EXPECT_EQ(elsewhere.received(), "") << "the sign-in body went elsewhere";
}

TEST_F(HttpRequestTest, RedirectsEndAfterTen) {
    Json::Value loop;
    loop["path"] = "/api/v2/probe/loop";
    loop["status"] = 302;
    // More replies than the test can use up, so the loop ends at the client's limit and not
    // because the script ran out.
    loop["count"] = 20;
    loop["headers"]["Location"] = baseUrl() + "/api/v2/probe/loop";
    ASSERT_TRUE(cloud().script(loop));
    HttpRequest http;
    EXPECT_EQ(send(http, HTTP_METHOD_GET, "/probe/loop"), -2047);
    // The original request plus ten followed redirects make 11; the eleventh redirect is the one
    // refused, with libcurl's error 47.
    EXPECT_EQ(cloud().countRequests("/api/v2/probe/loop"), 11);
}

TEST(HttpRequestSpeed, LimitsAreSetOnlyWhenPositive) {
    HttpRequest http;
    // Zero and negative limits are accepted without an error, so a caller may pass an unset value
    // straight through.
    EXPECT_EQ(http.setUploadSpeedLimit(0), 0);
    EXPECT_EQ(http.setUploadSpeedLimit(-5), 0);
    EXPECT_EQ(http.setDownloadSpeedLimit(1024), 0);
    EXPECT_EQ(http.setSpeedLimit(true, 2048, 0), 0);
    EXPECT_EQ(http.setSpeedLimit(false, 2048, 2048), 0);
    // Both speeds read 0 while the object has made no transfer.
    EXPECT_EQ(http.getUploadSpeed(), 0.0);
    EXPECT_EQ(http.getDownloadSpeed(), 0.0);
}

}  // namespace

namespace {

// The limits stay on the handle for the later requests of the object, although each request
// starts from clean options. Only an upper bound is tested: a slow machine makes it slower still.
// (The upload side is measured: libcurl paces what it sends exactly, while a reply that the server
// pushes at once may already sit in the socket buffers.)
TEST_F(HttpRequestTest, SpeedLimitsHoldForEveryLaterRequest) {
    const int64_t limit = 64 * 1024;
    HttpRequest http;
    ASSERT_EQ(http.setDownloadSpeedLimit(limit), 0);
    ASSERT_EQ(http.setUploadSpeedLimit(limit), 0);
    // The second round is the real check: by then a PUT and a GET have each reset the options, and
    // the upload limit must still hold.
    for (int round = 0; round < 2; ++round) {
        scriptReply(200);
        // The body is 98304 bytes, one and a half times the limit, so about 1.5 seconds at full
        // pace. The bound below, three times the limit, leaves slack for the start of the
        // transfer.
        ASSERT_EQ(send(http, HTTP_METHOD_PUT, "/probe/upload", std::string(3 * limit / 2, 'u')), 0);
        EXPECT_GT(http.getUploadSpeed(), 0.0);
        EXPECT_LT(http.getUploadSpeed(), 3.0 * limit) << "round " << round;
        scriptReply(200, std::string(1024, 'd'));
        ASSERT_EQ(send(http, HTTP_METHOD_GET, "/probe/between"), 0);  // a request of another kind between
    }
}

}  // namespace

namespace {

// A copy owns a handle of its own: either object may go first, and both keep working.
TEST_F(HttpRequestTest, CopiesOutliveTheirSource) {
    auto original = std::make_unique<HttpRequest>(HTTP_METHOD_GET);
    original->setUri(storageServerUrl(), "/probe/original");
    HttpRequest copy(*original);
    HttpRequest assigned;
    assigned = *original;
    // Compared while the source still exists, since the next line destroys it.
    EXPECT_EQ(assigned.url(), original->url());
    original.reset();
    // Both copies are used after the source has gone, one made by the copy constructor and one by
    // assignment, so a handle shared with the source would fail here.
    for (HttpRequest* http : {&copy, &assigned}) {
        scriptReply(200);
        EXPECT_EQ(send(*http, HTTP_METHOD_GET, "/probe/copy"), 0);
    }
}

}  // namespace
