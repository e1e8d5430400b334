// The control API: scripted replies, the request journal, reset, and messages pushed over the
// websocket channel.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "tools/testcloud/fixture/TestCloudFixture.h"

namespace testcloud {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;

class ControlRoutesTest : public TestCloudFixture {
protected:
    // The base set-up goes first, because signing in needs a running cloud. If the assertion
    // fails, GoogleTest skips the test body, so tests can rely on a token being there.
    void SetUp() override {
        TestCloudFixture::SetUp();
        token_ = cloud().signIn("alice", "alice-pass");
        ASSERT_FALSE(token_.empty());
    }
    // Alice's access token. A reset ends it, so a test that resets must sign in again before its
    // next call as alice.
    std::string token_;
};

const char* const kRoot = "/ufm/api/v2/folders/1001/0/items";

// A script with a status answers in place of the route. With a count of 2, the first two calls get
// 503 and the third gets the real 200.
TEST_F(ControlRoutesTest, ScriptedRepliesReplaceTheNextRepliesOfARoute) {
    Json::Value s(Json::objectValue);
    s["method"] = "POST";
    // The star covers "1001/0" here, so it matches across a slash.
    s["path"] = "/ufm/api/v2/folders/*/items";
    s["count"] = 2;
    s["status"] = 503;
    s["body"] = "{\"code\":\"Busy\"}";
    s["headers"]["x-extra"] = "1";
    ASSERT_TRUE(cloud().script(s));
    for (int turn = 0; turn < 2; ++turn) {
        HttpResult r = cloud().request("POST", kRoot, "", token_);
        EXPECT_EQ(r.status, 503) << turn;
        EXPECT_EQ(r.body, "{\"code\":\"Busy\"}");
        EXPECT_EQ(r.headers["x-extra"], "1");
    }
    EXPECT_EQ(cloud().request("POST", kRoot, "", token_).status, 200);
    // Another method or path is left alone.
    s["count"] = 1;
    // This script stays waiting, as the GET below does not match its method or path. Without the
    // clearing that follows, the last POST would take the scripted 503.
    ASSERT_TRUE(cloud().script(s));
    EXPECT_EQ(cloud().request("GET", "/ufm/api/v2/folders/1001/0", "", token_).status, 200);
    ASSERT_TRUE(cloud().clearScripts());
    EXPECT_EQ(cloud().request("POST", kRoot, "", token_).status, 200);
}

// With no status in the script, the request runs for real and only its delivery changes: a header
// is added and the body is sent slowly. The real body must still arrive whole, which the parsed
// totalCount shows.
TEST_F(ControlRoutesTest, AScriptWithoutStatusShapesTheRealReply) {
    Json::Value s(Json::objectValue);
    s["path"] = kRoot;
    s["headers"]["x-network-type"] = "2";
    s["trickleBytesPerSecond"] = 2000;
    ASSERT_TRUE(cloud().script(s));
    HttpResult r = cloud().request("POST", kRoot, "", token_);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.headers["x-network-type"], "2");
    EXPECT_EQ(r.json()["totalCount"].asInt(), 0);
}

// The reply stops after 20 bytes, so curl must report an error. The script names no count and the
// next request succeeds, so it applies to one reply only.
TEST_F(ControlRoutesTest, ACutConnectionEndsTheReplyEarly) {
    Json::Value s(Json::objectValue);
    s["path"] = kRoot;
    s["cutAfterBytes"] = 20;
    ASSERT_TRUE(cloud().script(s));
    HttpResult r = cloud().request("POST", kRoot, "", token_);
    EXPECT_NE(r.curlCode, CURLE_OK);
    EXPECT_EQ(cloud().request("POST", kRoot, "", token_).status, 200);
}

// Covers a missing path, a status outside the HTTP range, a count of zero, a header value with a
// line break and a negative delay. Once the JSON is parsed, that header value holds a real CR LF,
// which would start a second header in the reply.
TEST_F(ControlRoutesTest, MalformedScriptsAreRefused) {
    for (const char* body :
         {"{}", "{\"path\":\"/x\",\"status\":42}", "{\"path\":\"/x\",\"count\":0}",
          "{\"path\":\"/x\",\"headers\":{\"a\":\"b\\r\\nc: d\"}}", "{\"path\":\"/x\",\"delayMs\":-1}"}) {
        EXPECT_EQ(cloud().request("POST", "/__control/script", body).status, 400) << body;
    }
}

TEST_F(ControlRoutesTest, JournalKeepsRequestsInOrder) {
    // The sign-in of the set-up is a request too, so the journal is emptied to let the entries
    // count from zero.
    ASSERT_TRUE(cloud().clearJournal());
    cloud().request("POST", kRoot, "{\"limit\":5}", token_);
    cloud().request("GET", "/api/v2/serverurl?type=ufm", "", "", {{"x-device-name", "my%20pc"}});
    // The length is given because the literal contains a zero byte, where a plain C string would
    // end.
    cloud().request("PUT", "/no/such/route", std::string("\x00\x01\xff", 3));
    Json::Value entries = cloud().journal();
    ASSERT_EQ(entries.size(), 3u) << "control requests must not be journaled";
    EXPECT_EQ(entries[0]["method"].asString(), "POST");
    EXPECT_EQ(entries[0]["target"].asString(), kRoot);
    EXPECT_EQ(entries[0]["body"].asString(), "{\"limit\":5}");
    EXPECT_EQ(entries[0]["headers"]["authorization"].asString(), token_);
    EXPECT_EQ(entries[1]["target"].asString(), "/api/v2/serverurl?type=ufm");
    EXPECT_EQ(entries[1]["headers"]["x-device-name"].asString(), "my%20pc");
    // These bytes are not valid text, so the journal gives them in base64: 00 01 FF becomes
    // "AAH/". The text body of the first entry stays readable under "body".
    EXPECT_EQ(entries[2]["bodyBase64"].asString(), "AAH/");
    EXPECT_EQ(entries[2]["bodySize"].asInt(), 3);
    // Reading on from a sequence number gives only what came later.
    EXPECT_EQ(cloud().journal(entries[1]["seq"].asInt64()).size(), 1u);
}

// An unknown path gives 404, while a known path with a method it does not serve gives 405.
TEST_F(ControlRoutesTest, UnknownPathsAndMethods) {
    HttpResult none = cloud().request("GET", "/ufm/api/v2/nothing/here", "", token_);
    EXPECT_EQ(none.status, 404);
    HttpResult method = cloud().request("PATCH", kRoot, "", token_);
    EXPECT_EQ(method.status, 405);
}

TEST_F(ControlRoutesTest, ResetGoesBackToTheSeed) {
    ASSERT_EQ(
        cloud().request("POST", "/ufm/api/v2/folders/1001/", "{\"name\":\"x\",\"parent\":0}", token_).status,
        201);
    ASSERT_TRUE(cloud().reset());
    // Looked at before any other request is sent, since the next one would be journaled.
    EXPECT_TRUE(cloud().journal().empty());
    EXPECT_EQ(cloud().request("POST", kRoot, "", token_).status, 401) << "tokens end with a reset";
    token_ = cloud().signIn("alice", "alice-pass");
    EXPECT_EQ(cloud().request("POST", kRoot, "", token_).json()["totalCount"].asInt(), 0);
}

// A seed given to a reset holds for that reset alone: dave exists after the first and is gone
// after the plain one. The refused seeds are text that is not JSON, JSON that is not an object,
// and a user without id and password.
TEST_F(ControlRoutesTest, AResetMayNameASeedOfItsOwn) {
    const std::string seed = R"({"users": [{"id": 2001, "loginName": "dave", "password": "dave-pass"}]})";
    ASSERT_TRUE(cloud().reset(seed));
    EXPECT_FALSE(cloud().signIn("dave", "dave-pass").empty());
    EXPECT_TRUE(cloud().signIn("alice", "alice-pass").empty()) << "the named seed replaces the start seed";

    ASSERT_TRUE(cloud().reset());
    EXPECT_TRUE(cloud().signIn("dave", "dave-pass").empty()) << "a plain reset loads the start seed";
    EXPECT_FALSE(cloud().signIn("alice", "alice-pass").empty());

    for (const char* bad : {"not json", "[1]", R"({"users": [{"loginName": "eve"}]})"}) {
        const HttpResult r = cloud().request("POST", "/__control/reset", bad);
        EXPECT_EQ(r.status, 400) << bad;
        EXPECT_EQ(r.json()["code"].asString(), "InvalidSeed") << bad;
    }
}

// Unlike a reset, a restart keeps folders, tokens and even the address, so a client can go on with
// the URL and token it already has.
TEST_F(ControlRoutesTest, StateSurvivesARestart) {
    HttpResult made =
        cloud().request("POST", "/ufm/api/v2/folders/1001/", "{\"name\":\"kept\",\"parent\":0}", token_);
    ASSERT_EQ(made.status, 201);
    std::string before = baseUrl();
    ASSERT_TRUE(cloud().restart());
    EXPECT_EQ(baseUrl(), before);
    HttpResult list = cloud().request("POST", kRoot, "", token_);
    ASSERT_EQ(list.status, 200) << "a token outlives a restart";
    EXPECT_EQ(list.json()["folders"][0]["name"].asString(), "kept");
}

TEST_F(ControlRoutesTest, PushedMessagesReachTheUsersWebsocket) {
    HttpResult listener = cloud().request("GET", "/ufm/api/v2/messages/listener", "", token_);
    ASSERT_EQ(listener.status, 200);
    std::string url = listener.json()["url"].asString();
    ASSERT_EQ(url.compare(0, 6, "wss://"), 0) << url;
    std::string rest = url.substr(6);
    std::string host = rest.substr(0, rest.find(':'));
    std::string port = rest.substr(rest.find(':') + 1, rest.find('/') - rest.find(':') - 1);
    std::string target = rest.substr(rest.find('/'));

    // A message pushed before the user connects waits for him.
    Json::Value early(Json::objectValue);
    early["type"] = "share";
    early["id"] = 1;
    // The result counts the connections reached: 0 here, as none is open, and 1 once the socket
    // below is connected.
    EXPECT_EQ(cloud().push(1001, early), 0);

    net::io_context io;
    net::ssl::context tls(net::ssl::context::tls_client);
    tls.load_verify_file(caPath());
    tls.set_verify_mode(net::ssl::verify_peer);
    websocket::stream<beast::ssl_stream<net::ip::tcp::socket>> ws(io, tls);
    net::ip::tcp::resolver resolver(io);
    // The layers come up from the bottom: TCP, then TLS, then the websocket upgrade. The host name
    // check must be set before the TLS handshake, which is when it runs.
    net::connect(beast::get_lowest_layer(ws), resolver.resolve(host, port));
    ws.next_layer().set_verify_callback(net::ssl::host_name_verification(host));
    ws.next_layer().handshake(net::ssl::stream_base::client);
    ws.handshake(host + ":" + port, target);

    beast::flat_buffer buffer;
    ws.read(buffer);
    // JsonCpp writes members sorted by key, so "id" comes before "type" although it was set after
    // it.
    EXPECT_EQ(beast::buffers_to_string(buffer.data()), "{\"id\":1,\"type\":\"share\"}");
    // A read appends to the buffer, so the first message must be removed or the next comparison
    // would see both.
    buffer.consume(buffer.size());

    Json::Value later(Json::objectValue);
    later["type"] = "group";
    EXPECT_EQ(cloud().push(1001, later), 1);
    ws.read(buffer);
    EXPECT_EQ(beast::buffers_to_string(buffer.data()), "{\"type\":\"group\"}");
    // Another user's messages do not arrive here.
    EXPECT_EQ(cloud().push(1002, later), 0);
    const auto newest = [&] {
        return cloud().request("GET", "/__control/websocket?userId=1001").json()["newest"].asInt64();
    };
    const int64_t open = newest();
    EXPECT_GT(open, 0);
    ws.close(websocket::close_code::normal);
    // Once the server has let the connection go, the user has no newest connection.
    bool gone = false;
    // The server notices the close in its own time, so this asks again every 10 ms, up to 3000
    // times or about 30 seconds, and stops at the first 0.
    for (int i = 0; i < 3000 && !gone; ++i) {
        gone = newest() == 0;
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);

    // A listener address that was never handed out is refused.
    websocket::stream<beast::ssl_stream<net::ip::tcp::socket>> stranger(io, tls);
    net::connect(beast::get_lowest_layer(stranger), resolver.resolve(host, port));
    stranger.next_layer().handshake(net::ssl::stream_base::client);
    beast::error_code ec;
    // The overload with an error code reports the refusal instead of throwing. TCP and TLS have
    // succeeded by now, so the failure belongs to the websocket upgrade.
    stranger.handshake(host + ":" + port, "/ws/0000", ec);
    EXPECT_TRUE(ec);
}

}  // namespace
}  // namespace testcloud
