/*
 * Drives WebsocketClient::getMsg against test clouds and checks its return codes, the messages
 * that reach the callback, the threads it leaves and the text it logs. One shared set of clouds is
 * built on first use; before a test runs, the fixture checks that they started and signs alice in
 * at the plain cloud. A test may script the next listener reply, then usually runs getMsg on a
 * thread of its own and waits until the cloud reports the connection. Only then does it push
 * messages or drop the connection, because the counts it checks depend on an open connection.
 * Joining the thread yields the result of getMsg. TLS runs still ask the plain cloud for the
 * listener address; the scripted reply merely points elsewhere.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cloudwire/client/RestClient.h"
#include "cloudwire/client/WebsocketClient.h"
#include "platform/clock/Clock.h"
#include "platform/text/Text.h"
#include "tools/testcloud/fixture/TestCloud.h"
#include "tools/testkit/TempDir.h"

namespace {

// The pattern writes the bare message and a newline, and the DEBUG level lets low-priority lines
// through, so tests can search for message text. They read ZivraSDK.log, not the file named here,
// and so rely on the library logging there.
const char kLogConfig[] =
    "log4cpp.rootCategory=DEBUG, file\n"
    "log4cpp.appender.file=org.apache.log4cpp.FileAppender\n"
    "log4cpp.appender.file.fileName=placeholder.log\n"
    "log4cpp.appender.file.layout=org.apache.log4cpp.PatternLayout\n"
    "log4cpp.appender.file.layout.ConversionPattern=%m%n\n";

// The control requests address users by these numbers while sign-in uses names, so they must match
// the ids of the accounts alice and bob in the test clouds.
constexpr int64_t kAlice = 1001;
constexpr int64_t kBob = 1002;

// The library keeps the discovered service addresses for the whole process, so every test talks
// to one plain cloud for its REST requests ("rest"). The listener reply of that cloud can be
// scripted to send the client to the push channel of a TLS cloud ("tls"); a second TLS cloud
// ("stranger") only provides an authority that did not sign the first one's certificate.
struct Clouds {
    // Declared first because the members below use it: it is built before them and destroyed after
    // them, so the clouds never outlive their directory.
    testkit::TempDir dir;
    // Has to be in place before the constructor body calls RestClient::initialize, as the log
    // configuration is written below this same directory.
    testkit::ScopedEnv localAppData{"ZIVRA_LOCALAPPDATA", dir.path()};
    testcloud::TestCloud rest;
    testcloud::TestCloud tls;
    testcloud::TestCloud stranger;
    bool started = false;
    // True only if the configuration was written and the library initialised; it also decides
    // whether the destructor deinitialises the library.
    bool logging = false;

    // The function-local static is built on the first call and lives until the process exits, so
    // the clouds start once however many tests run.
    static Clouds& get() {
        static Clouds clouds;
        return clouds;
    }
    Clouds() {
        testcloud::TestCloud::Options plain;
        plain.plain = true;
        // The chain stops at the first cloud that fails to start, and SetUp then fails the test
        // instead of letting it run against a partial set.
        started = rest.start(dir.sub("rest"), plain) && tls.start(dir.sub("tls")) &&
                  stranger.start(dir.sub("stranger"));
        std::filesystem::create_directories(dir.sub("Zivra"));
        logging =
            testkit::writeFile(dir.sub("Zivra/log4cpp.conf"), kLogConfig) && RestClient::initialize() == 0;
    }
    ~Clouds() {
        if (logging) RestClient::deinitialize();
        rest.stop();
        tls.stop();
        stranger.stop();
    }
    // Reads the whole file anew on each call. A test that wants only its own lines remembers the
    // earlier length and cuts there.
    std::string logText() const { return testkit::readFile(dir.sub("Zivra/ZivraSDK.log")); }
};

// Counts occurrences that do not overlap: "aa" is found twice in "aaaa", at 0 and 2. The searched
// text must not be empty, because the search advances by its length.
size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// Waits (with a generous bound) until the condition holds; never a fixed sleep.
bool eventually(const std::function<bool()>& condition) {
    // A steady clock does not jump when the system time is set, so the bound stays 60 real
    // seconds.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last check after the deadline catches a condition that became true during the final
    // sleep.
    return condition();
}

// On Linux this directory holds one entry per thread of the process. The number includes threads
// that have nothing to do with the client, so it is meaningful only when compared with a count
// taken earlier in the same test.
size_t threadCount() {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++n;
    }
    return n;
}

// Everything derives from the id, so a received message can be traced back: id 4 gives nodeId 40
// and nodeName "file 4". The params object is what makes the client deliver it.
Json::Value message(int64_t id) {
    Json::Value m;
    m["id"] = static_cast<Json::Int64>(id);
    m["type"] = "share";
    m["providerId"] = static_cast<Json::Int64>(kBob);
    m["params"]["nodeId"] = static_cast<Json::Int64>(id * 10);
    m["params"]["nodeName"] = "file " + std::to_string(id);
    return m;
}

class WebsocketClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(clouds().started) << "the test clouds did not start";
        ASSERT_TRUE(clouds().logging) << "the library log could not be set up";
        // The clouds outlive the single test, so replies scripted by an earlier one could
        // otherwise still be waiting.
        rest().clearScripts();
        settings.StorageServerURL = zplat::utf8ToWide(rest().storageServerUrl());
        // The authority comes from the TLS cloud although the REST address is the plain one: it is
        // needed when a scripted reply sends the client to a wss: address.
        settings.CAPath = zplat::utf8ToWide(tls().caPath());
        // The REST cloud of these tests is plain, so its push channel is a ws: address, which the
        // client takes only with SSL switched off.
        settings.UseSSL = false;
        token.token = rest().signIn("alice", "alice-pass");
        ASSERT_FALSE(token.token.empty());
    }
    // Also runs after a failed ASSERT, so a raised clock speed or an unused script does not carry
    // over into the next test.
    void TearDown() override {
        rest().clearScripts();
        zplat::setClockSpeed(1);
    }

    static Clouds& clouds() { return Clouds::get(); }
    static testcloud::TestCloud& rest() { return clouds().rest; }
    static testcloud::TestCloud& tls() { return clouds().tls; }

    // The next listener reply of the REST cloud.
    void scriptListener(int status, const std::string& body) {
        Json::Value script;
        script["method"] = "GET";
        script["path"] = "/ufm/api/v2/messages/listener";
        // The script serves a single request, so a test that connects several times through the
        // TLS cloud has to script the reply again before each connection.
        script["count"] = 1;
        script["status"] = status;
        script["body"] = body;
        ASSERT_TRUE(rest().script(script));
    }
    void listenAt(const std::string& url) {
        Json::Value body;
        body["url"] = url;
        scriptListener(200, Json::FastWriter().write(body));
    }
    // The push-channel address that a cloud gives the user.
    static std::string listenerOf(testcloud::TestCloud& cloud, const std::string& name) {
        // The test accounts follow one password scheme: the name "alice" signs in with
        // "alice-pass".
        const std::string userToken = cloud.signIn(name, name + "-pass");
        return cloud.request("GET", "/ufm/api/v2/messages/listener", "", userToken).json()["url"].asString();
    }

    static Json::Value state(testcloud::TestCloud& cloud, int64_t user) {
        return cloud.request("GET", "/__control/websocket?userId=" + std::to_string(user)).json();
    }
    // A reply without the field counts as 0, since jsoncpp converts a null value to 0.
    static size_t connections(testcloud::TestCloud& cloud, int64_t user) {
        return state(cloud, user)["connections"].asUInt64();
    }
    // Ends the user's open connections and returns how many there were. With abrupt set the
    // connection is lost and getMsg reports an error; otherwise it is closed cleanly and getMsg
    // returns 0.
    static size_t drop(testcloud::TestCloud& cloud, int64_t user, bool abrupt) {
        Json::Value body;
        body["userId"] = static_cast<Json::Int64>(user);
        body["abrupt"] = abrupt;
        return cloud.request("POST", "/__control/websocket/drop", Json::FastWriter().write(body))
            .json()["dropped"]
            .asUInt64();
    }
    // Returns the number of messages, not of receivers: one message to a user with three open
    // connections still counts as 1.
    static uint64_t pushAll(testcloud::TestCloud& cloud, int64_t user, const Json::Value& messages) {
        Json::Value body;
        body["userId"] = static_cast<Json::Int64>(user);
        body["messages"] = messages;
        return cloud.request("POST", "/__control/websocket/push", Json::FastWriter().write(body))
            .json()["delivered"]
            .asUInt64();
    }

    // Runs getMsg on a thread of its own until the connection is over.
    struct Listening {
        std::thread thread;
        // Written by the listening thread and read after the join in finish, which orders the two
        // accesses without a lock.
        int result = 1234567;
        // The thread keeps a pointer to this object, so the object must stay where it is until the
        // thread has ended. The client is passed by value, and getMsg runs on a copy.
        void start(WebsocketClient client, WebsocketClient::Callback callback) {
            thread = std::thread([this, client, callback]() mutable { result = client.getMsg(callback); });
        }
        // Blocks until getMsg returns, so the connection must be dropped or closed first. A second
        // call skips the join and returns the stored result.
        int finish() {
            if (thread.joinable()) thread.join();
            return result;
        }
        // Destroying a joinable std::thread terminates the process, which an early return from an
        // ASSERT would otherwise cause. Variables a callback captures by reference must be
        // declared before the Listening object, so that they are still alive during this join.
        ~Listening() { finish(); }
    };

    TOKEN token;
    // Defaults for a plain connection; a test that needs other values changes a copy.
    Configure settings;
};

// ---- the listener address and the connection attempt ----

struct AddressCase {
    const char* name;
    // Builds the listener reply (status and body) and the settings changes.
    std::function<void(WebsocketClientTest&, Configure&, int& status, std::string& body)> arrange;
    bool expectPositive;  // a positive error value of the websocket or socket layer
    int expected;         // otherwise this code
    const char* logged;   // text the log must gain once, or null
};

class WebsocketClientAddressTest : public WebsocketClientTest {
public:
    // Static, so that case lambdas without a capture can call it too.
    static std::string urlBody(const std::string& url) {
        Json::Value body;
        body["url"] = url;
        return Json::FastWriter().write(body);
    }
};

// Each case scripts one listener reply and calls getMsg on the test thread, where it must fail by
// itself. The codes fall into two groups: negative ones for the listener step, such as -1401 for
// status 401 and -1000 for an unusable address, and positive ones for failures while connecting.
TEST_F(WebsocketClientAddressTest, FailuresBeforeAndDuringTheConnectionAreReportedWithTheirCodes) {
    const std::string tlsUrl = listenerOf(tls(), "alice");
    const std::string tlsPort =
        tlsUrl.substr(tlsUrl.rfind(':') + 1, tlsUrl.find("/ws/") - tlsUrl.rfind(':') - 1);
    const std::string key = tlsUrl.substr(tlsUrl.find("/ws/") + 4);
    const std::string strangerCa = clouds().stranger.caPath();
    const std::string notACertificate = clouds().dir.sub("not-a-certificate.pem");
    const std::string plainUrl = listenerOf(rest(), "alice");
    // This file exists and can be read but holds no certificate, which sets its case apart from
    // the one with a missing file.
    ASSERT_TRUE(testkit::writeFile(notACertificate, "no certificate here\n"));

    using S = std::string;
    const std::vector<AddressCase> cases = {
        {"the listener request is refused", [](auto&, Configure&, int& st, S& b) { st = 401, b = "{}"; },
         false, -1401, nullptr},
        {"an empty address", [](auto&, Configure&, int& st, S& b) { st = 200, b = urlBody(""); }, false,
         -1000, nullptr},
        {"a reply without an address",
         [](auto&, Configure&, int& st, S& b) { st = 200, b = R"({"other":1})"; }, false, -1000, nullptr},
        {"an http address",
         [&](auto&, Configure&, int& st, S& b) {
             // Port and key are those of a working address, so the scheme alone is the reason for
             // the refusal.
             st = 200, b = urlBody("http://127.0.0.1:" + tlsPort + "/ws/" + key);
         },
         false, -1000, "is invalid."},
        {"a plain address while SSL is on",
         [&](auto&, Configure& c, int& st, S& b) {
             // The address itself is valid for alice; only the UseSSL setting makes it
             // unacceptable.
             st = 200, b = urlBody(plainUrl);
             c.UseSSL = true;
         },
         false, -1000, "a plain websocket address is refused"},
        {"an address the library cannot read",
         [](auto&, Configure&, int& st, S& b) { st = 200, b = urlBody("ws://[127.0.0.1/ws/x"); }, true, 0,
         "failed to create the connection"},
        {"nobody listens at the address",
         [](auto&, Configure&, int& st, S& b) { st = 200, b = urlBody("ws://127.0.0.1:1/ws/x"); }, true, 0,
         "websocket failed, error code"},
        {"the authority file cannot be read",
         [&](auto&, Configure& c, int& st, S& b) {
             st = 200, b = urlBody(tlsUrl);
             c.CAPath = zplat::utf8ToWide(clouds().dir.sub("missing-ca.pem"));
         },
         true, 0, nullptr},
        {"the authority file holds no certificate",
         [&](auto&, Configure& c, int& st, S& b) {
             st = 200, b = urlBody(tlsUrl);
             c.CAPath = zplat::utf8ToWide(notACertificate);
         },
         true, 0, nullptr},
        {"the certificate was signed by another authority",
         [&](auto&, Configure& c, int& st, S& b) {
             // The file holds a real authority, so reading it succeeds and the failure comes from
             // verifying the server. UseSSL is still false here, so the check follows from the
             // wss: address.
             st = 200, b = urlBody(tlsUrl);
             c.CAPath = zplat::utf8ToWide(strangerCa);
         },
         true, 0, "websocket failed, error code"},
        {"the certificate does not name the host",
         [&](auto&, Configure&, int& st, S& b) {
             st = 200, b = urlBody("wss://[::ffff:127.0.0.1]:" + tlsPort + "/ws/" + key);
         },
         true, 0, "websocket failed, error code"},
    };
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Works on a copy, so a case that turns SSL on or replaces the authority file does not
        // affect the cases after it.
        Configure configure = settings;
        int status = 200;
        std::string body;
        c.arrange(*this, configure, status, body);
        scriptListener(status, body);
        const std::string logBefore = clouds().logText();
        // Counted before the watchdog starts and compared after it has been joined, so the
        // watchdog itself does not show up as a leftover thread.
        const size_t threadsBefore = threadCount();
        bool called = false;
        // A connection that should have been refused but opened is ended here, so that the call
        // returns and the case fails instead of waiting for ever.
        std::atomic<bool> done{false};
        // A plain bool is enough: the watchdog writes it, and the test reads it only after the
        // join.
        bool reached = false;
        std::thread watchdog([&] {
            while (!done) {
                // Both clouds are watched, because the cases use addresses of either one.
                if (connections(tls(), kAlice) > 0 || connections(rest(), kAlice) > 0) {
                    reached = true;
                    drop(tls(), kAlice, true);
                    drop(rest(), kAlice, true);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        const int result =
            WebsocketClient(token, configure).getMsg([&](const MsgNode&) { return called = true; });
        done = true;
        watchdog.join();
        EXPECT_FALSE(reached) << "the connection reached the push channel";
        if (c.expectPositive) {
            EXPECT_GT(result, 0);
        } else {
            EXPECT_EQ(result, c.expected);
        }
        EXPECT_FALSE(called);
        EXPECT_EQ(threadCount(), threadsBefore) << "getMsg left a thread behind";
        if (c.logged != nullptr) {
            // The log only grows at its end, so cutting off the earlier length leaves the lines of
            // this case.
            const std::string added = clouds().logText().substr(logBefore.size());
            // Exactly one occurrence is required: a failure reported twice is as wrong as one not
            // reported.
            EXPECT_EQ(countOf(added, c.logged), 1u) << added;
        }
    }
}

// ---- connections that open, carry messages and end ----

struct EndCase {
    const char* name;
    bool secure;
    bool abrupt;
};

// The kind of drop decides the result of getMsg, and the same must hold on both channels, hence
// the four combinations.
TEST_F(WebsocketClientTest, AConnectionThatEndsReturnsZeroAfterACleanCloseAndAnErrorAfterALoss) {
    const std::vector<EndCase> cases = {
        {"plain, closed cleanly", false, false},
        {"plain, connection lost", false, true},
        {"TLS, closed cleanly", true, false},
        {"TLS, connection lost", true, true},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        testcloud::TestCloud& server = c.secure ? tls() : rest();
        if (c.secure) listenAt(listenerOf(tls(), "alice"));
        const size_t threadsBefore = threadCount();
        std::vector<int64_t> received;
        {
            Listening listening;
            listening.start(WebsocketClient(token, settings), [&](const MsgNode& m) {
                received.push_back(m.id);
                return 0;
            });
            ASSERT_TRUE(eventually([&] { return connections(server, kAlice) == 1; }));
            Json::Value messages(Json::arrayValue);
            messages.append(message(1));
            messages.append(message(2));
            EXPECT_EQ(pushAll(server, kAlice, messages), 2u);
            // Messages sent before the drop arrive before it: the server writes them in order.
            EXPECT_EQ(drop(server, kAlice, c.abrupt), 1u);
            const int result = listening.finish();
            // After a loss only the error is checked: messages still on their way may not have
            // arrived. The received ids are compared after a clean close alone.
            if (c.abrupt) {
                EXPECT_GT(result, 0);
            } else {
                EXPECT_EQ(result, 0);
                EXPECT_EQ(received, (std::vector<int64_t>{1, 2}));
            }
        }
        EXPECT_EQ(threadCount(), threadsBefore) << "the event loop or the ping thread outlived getMsg";
        // The cloud may notice the end later than the client. Waiting for 0 keeps an old
        // connection from satisfying the next case's wait for 1.
        ASSERT_TRUE(eventually([&] { return connections(server, kAlice) == 0; }));
    }
}

// The listener address carries its access key in its last path segment: no log line shows it,
// neither the library's own channels nor the report of a lost connection.
TEST_F(WebsocketClientTest, CloseEndsAnOpenConnectionAndAClosedClientNeverConnectsAgain) {
    for (bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "TLS" : "plain");
        testcloud::TestCloud& server = secure ? tls() : rest();
        if (secure) listenAt(listenerOf(tls(), "alice"));
        const size_t threadsBefore = threadCount();
        WebsocketClient client(token, settings);
        {
            Listening listening;
            listening.start(client, [](const MsgNode&) { return 0; });
            ASSERT_TRUE(eventually([&] { return connections(server, kAlice) == 1; }));
            // The thread runs getMsg on a copy of this client, so the call ends only because
            // copies share the closed state.
            client.close();
            EXPECT_EQ(listening.finish(), 0);
        }
        EXPECT_TRUE(eventually([&] { return connections(server, kAlice) == 0; }));
        EXPECT_EQ(threadCount(), threadsBefore) << "close left a thread behind";
        // A copy shares the closed state: no listener request, no connection.
        const int requests = rest().countRequests("/messages/listener");
        // The code -1 marks a client that was closed before the call, unlike the 0 above for a
        // connection that close ended.
        EXPECT_EQ(WebsocketClient(client).getMsg([](const MsgNode&) { return 0; }), -1);
        EXPECT_EQ(rest().countRequests("/messages/listener"), requests);
        rest().clearScripts();
    }
}

TEST_F(WebsocketClientTest, TheListenerKeyNeverReachesTheLog) {
    for (bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "TLS" : "plain");
        testcloud::TestCloud& server = secure ? tls() : rest();
        // Must come before listenAt: for the plain cloud this sends the same listener request,
        // which would use up the scripted reply.
        const std::string url = listenerOf(server, "alice");
        const std::string key = url.substr(url.rfind('/') + 1);
        // An empty key would be found in any log and a very short one could match by chance, so
        // the length is checked before the search means anything.
        ASSERT_GE(key.size(), 8u) << url;
        listenAt(url);
        {
            Listening listening;
            listening.start(WebsocketClient(token, settings), [](const MsgNode&) { return 0; });
            ASSERT_TRUE(eventually([&] { return connections(server, kAlice) == 1; }));
            // An abrupt drop, so that the report of a lost connection is among the lines searched.
            EXPECT_EQ(drop(server, kAlice, true), 1u);
            EXPECT_GT(listening.finish(), 0);
        }
        ASSERT_TRUE(eventually([&] { return connections(server, kAlice) == 0; }));
        const std::string log = clouds().logText();
        // Proves that the address was logged in some form; otherwise a log without that line would
        // pass the key check as well.
        EXPECT_NE(log.find("the websocket uri is"), std::string::npos);
        const size_t at = log.find(key);
        EXPECT_EQ(at, std::string::npos)
            << "the key is in the log: " << log.substr(at < 200 ? 0 : at - 200, 300);
    }
}

TEST_F(WebsocketClientTest, OnlyFramesWithParamsReachTheCallbackAndAThrowingCallbackEndsNothing) {
    struct Frame {
        const char* what;
        Json::Value value;  // sent as its text
        bool delivered;
    };
    // Differs from a deliverable message only in the missing member, so nothing else can explain
    // why it is dropped.
    Json::Value noParams = message(2);
    noParams.removeMember("params");
    Json::Value paramsNotObject = message(3);
    paramsNotObject["params"] = "nodeId=30";
    const std::vector<Frame> frames = {
        {"a message", message(1), true},
        {"no params", noParams, false},
        {"params that are no object", paramsNotObject, false},
        {"no JSON at all", Json::Value("this is not json {"), false},
        {"a JSON array", Json::Value("[1,2,3]"), false},
        {"the callback throws a standard exception", message(100), true},
        {"the callback throws something else", message(101), true},
        {"a message after the throws", message(4), true},
    };
    Json::Value messages(Json::arrayValue);
    std::vector<int64_t> expected;
    for (const Frame& f : frames) {
        // String values go out as they are, while objects are first turned into text, so the cloud
        // receives a list of raw frame texts, malformed ones included.
        messages.append(f.value.isString() ? f.value : Json::Value(Json::FastWriter().write(f.value)));
        // The expected ids come out as 1, 100, 101 and 4, in sending order.
        if (f.delivered) expected.push_back(f.value["id"].asInt64());
    }
    std::vector<int64_t> seen;
    std::vector<std::string> names;
    Listening listening;
    listening.start(WebsocketClient(token, settings), [&](const MsgNode& m) -> int {
        seen.push_back(m.id);
        names.push_back(m.params.nodeName);
        if (m.id == 100) throw std::runtime_error("callback failure");
        if (m.id == 101) throw 7;
        // The last deliverable frame ends the connection from inside the callback. It is reached
        // only if the two throws before it left the connection open.
        if (m.id == 4) drop(rest(), kAlice, false);
        return 0;
    });
    ASSERT_TRUE(eventually([&] { return connections(rest(), kAlice) == 1; }));
    // The cloud counts what it sends, so the frames that the client discards are included.
    EXPECT_EQ(pushAll(rest(), kAlice, messages), messages.size());
    EXPECT_EQ(listening.finish(), 0);
    EXPECT_EQ(seen, expected);
    // Stops here on an empty list, because front() on an empty vector is undefined.
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "file 1");
    const std::string log = clouds().logText();
    EXPECT_NE(log.find("failed to parse message json: this is not json {"), std::string::npos);
    EXPECT_NE(log.find("the websocket is interrupted."), std::string::npos);
}

TEST_F(WebsocketClientTest, AnEmptyCallbackLosesTheMessagesButNotTheConnection) {
    Listening listening;
    listening.start(WebsocketClient(token, settings), WebsocketClient::Callback());
    ASSERT_TRUE(eventually([&] { return connections(rest(), kAlice) == 1; }));
    Json::Value messages(Json::arrayValue);
    messages.append(message(1));
    // Delivery is counted at the cloud, so the message counts even though no callback can take it.
    EXPECT_EQ(pushAll(rest(), kAlice, messages), 1u);
    EXPECT_EQ(drop(rest(), kAlice, false), 1u);
    EXPECT_EQ(listening.finish(), 0);
}

TEST_F(WebsocketClientTest, AnOpenConnectionPingsOnTheWaitClockAndStopsPingingWhenItEnds) {
    // Fast enough that many pings pass while the test waits, on either channel.
    ASSERT_TRUE(zplat::setClockSpeed(2000));
    for (bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "TLS" : "plain");
        testcloud::TestCloud& server = secure ? tls() : rest();
        if (secure) listenAt(listenerOf(tls(), "alice"));
        const size_t threadsBefore = threadCount();
        // The cloud's counter can already hold pings from earlier connections, so only the
        // increase counts: from 5, the test waits for 8. Three pings show that the client repeats
        // them.
        const size_t pingsBefore = state(server, kAlice)["pings"].asUInt64();
        Listening listening;
        listening.start(WebsocketClient(token, settings), [](const MsgNode&) { return 0; });
        ASSERT_TRUE(eventually([&] { return state(server, kAlice)["pings"].asUInt64() >= pingsBefore + 3; }));
        EXPECT_EQ(drop(server, kAlice, false), 1u);
        EXPECT_EQ(listening.finish(), 0);
        EXPECT_EQ(threadCount(), threadsBefore);
    }
}

TEST_F(WebsocketClientTest, CopiesShareTheSettingsAndEachCallOpensItsOwnConnection) {
    WebsocketClient first(token, settings);
    WebsocketClient second(first);
    // Starts with an empty token and settings, so it can connect only if the assignment below
    // carries both over.
    WebsocketClient third{TOKEN(), Configure()};
    third = first;
    std::atomic<int> calls{0};
    Listening a, b, c;
    // Runs on three threads, hence the atomic counter. It returns 1, 2 and 3, and the connections
    // must stay open regardless of these nonzero values.
    auto count = [&](const MsgNode&) { return ++calls; };
    a.start(first, count);
    b.start(second, count);
    c.start(third, count);
    ASSERT_TRUE(eventually([&] { return connections(rest(), kAlice) == 3; }));
    Json::Value messages(Json::arrayValue);
    messages.append(message(1));
    // One message is pushed, yet the callback has to run three times, once per connection.
    EXPECT_EQ(pushAll(rest(), kAlice, messages), 1u);
    ASSERT_TRUE(eventually([&] { return calls == 3; }));
    EXPECT_EQ(drop(rest(), kAlice, false), 3u);
    EXPECT_EQ(a.finish(), 0);
    EXPECT_EQ(b.finish(), 0);
    EXPECT_EQ(c.finish(), 0);
}

// ---- many messages to one client while another comes and goes ----

TEST_F(WebsocketClientTest, TenThousandMessagesArriveInOrderWhileAnotherClientDropsRepeatedly) {
    constexpr int kMessages = 10000;
    constexpr int kBatch = 500;
    constexpr int kRounds = 20;

    std::vector<int64_t> received;
    received.reserve(kMessages);
    // Lets the test thread watch the progress while the listening thread is still filling the
    // vector; the vector itself is read only after finish.
    std::atomic<int> count{0};
    Listening alice;
    alice.start(WebsocketClient(token, settings), [&](const MsgNode& m) {
        received.push_back(m.id);
        ++count;
        return 0;
    });
    ASSERT_TRUE(eventually([&] { return connections(rest(), kAlice) == 1; }));

    TOKEN bobToken;
    bobToken.token = rest().signIn("bob", "bob-pass");
    ASSERT_FALSE(bobToken.token.empty());
    std::vector<int> bobResults;
    std::vector<bool> bobAbrupt;
    // An ASSERT here would leave only the lambda, so a failed wait breaks the loop instead, and
    // the check of the number of results reports the missing rounds.
    std::thread bob([&] {
        // The same client serves all rounds, which shows that getMsg can be called again after a
        // clean close as well as after a loss.
        WebsocketClient client(bobToken, settings);
        for (int round = 0; round < kRounds; ++round) {
            // Even rounds close cleanly and odd ones lose the connection, ten of each.
            const bool abrupt = round % 2 == 1;
            Listening listening;
            listening.start(client, [](const MsgNode&) { return 0; });
            if (!eventually([&] { return connections(rest(), kBob) == 1; })) break;
            drop(rest(), kBob, abrupt);
            bobResults.push_back(listening.finish());
            bobAbrupt.push_back(abrupt);
            // Without this wait the next round could mistake the old connection for its own and
            // drop too early.
            if (!eventually([&] { return connections(rest(), kBob) == 0; })) break;
        }
    });

    uint64_t delivered = 0;
    // Sends 10000 / 500 = 20 batches with the ids 1 to 500, 501 to 1000 and so on up to 10000. The
    // total must be a multiple of the batch size, or the last batch would run past it.
    for (int first = 1; first <= kMessages; first += kBatch) {
        Json::Value batch(Json::arrayValue);
        for (int id = first; id < first + kBatch; ++id) batch.append(message(id));
        delivered += pushAll(rest(), kAlice, batch);
    }
    EXPECT_EQ(delivered, static_cast<uint64_t>(kMessages));
    bob.join();
    // Waits for the last message before the drop, so that a shortfall is reported here with the
    // number that arrived.
    EXPECT_TRUE(eventually([&] { return count == kMessages; })) << count.load() << " messages arrived";
    EXPECT_EQ(drop(rest(), kAlice, false), 1u);
    EXPECT_EQ(alice.finish(), 0);

    ASSERT_EQ(received.size(), static_cast<size_t>(kMessages));
    for (int i = 0; i < kMessages; ++i) {
        // Ids start at 1, so index i must hold i + 1. The ASSERT stops at the first mismatch, as
        // one lost message would shift all that follow.
        ASSERT_EQ(received[i], i + 1) << "message " << i + 1 << " out of order";
    }
    ASSERT_EQ(bobResults.size(), static_cast<size_t>(kRounds));
    for (size_t i = 0; i < bobResults.size(); ++i) {
        SCOPED_TRACE("round " + std::to_string(i));
        if (bobAbrupt[i]) {
            EXPECT_GT(bobResults[i], 0);
        } else {
            EXPECT_EQ(bobResults[i], 0);
        }
    }
}

}  // namespace
