#pragma once
// The test kit of everything that talks to the server through RestClient: one test cloud for a
// whole test program, a fixture that gives each test a fresh state on it and signed-in clients, and
// the two table runners the operation families feed: "what was sent" rows and "error reply in,
// result out" rows.
//
// The client library keeps the discovered service addresses for the life of the process, so every
// test of a program talks to the same server; a fixture that needs other accounts names its own
// seed (seed()) and the server is reset to it before each test.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "cloudwire/client/RestClient.h"
#include "cloudwire/codec/DataBuffer.h"
#include "tools/testcloud/fixture/TestCloud.h"
#include "tools/testkit/TempDir.h"

namespace testkit {

// The accounts of the default seed (TestCloud::defaultSeed()).
constexpr int64_t kAlice = 1001;
constexpr int64_t kBob = 1002;
constexpr int64_t kCarol = 1003;
constexpr int64_t kTeam = 5001;
constexpr int64_t kGroup = 7001;

// The seed of the sign-in, account and server-setting tests: the default accounts with the mobile
// numbers, domains, network types and account ids those operations read.
const char* accountSeed();

// --- Reply sinks and body sources, standing where the library's own buffer callbacks stand ---

// Appends to a growing malloc'd block and keeps a zero byte after the text.
int appendReply(const void* source, unsigned count, DATA_BUFFER_STRU* buffer);
// Serves a body from its read position.
int serveBody(void* destination, unsigned count, DATA_BUFFER_STRU* body);
// Gives the buffer a malloc'd copy of the text (without a closing zero) to send.
void setBody(const std::string& text, DATA_BUFFER_STRU& body);
std::string textOf(const DATA_BUFFER_STRU& buffer);

// --- JSON ---
// Null for text that is not JSON.
Json::Value parseJson(const std::string& text);
// Compact, keys sorted.
std::string writeJson(const Json::Value& value);

// A text given directly or computed when the row runs (ids known only after earlier rows).
class LateText {
public:
    LateText() = default;
    LateText(const char* text) : text_(text == nullptr ? "" : text) {}
    LateText(std::string text) : text_(std::move(text)) {}
    template <class F, class = std::enable_if_t<std::is_invocable_r_v<std::string, F>>>
    LateText(F compute) : compute_(std::move(compute)) {}

    std::string operator()() const { return compute_ ? compute_() : text_; }

private:
    std::string text_;
    std::function<std::string()> compute_;
};

// How a row checks the body of the request it sent.
class SentBody {
public:
    // Not checked.
    static SentBody any() { return SentBody(Kind::Any); }
    // No body at all (size 0).
    static SentBody none() { return SentBody(Kind::None); }
    // The same JSON value as the text.
    static SentBody json(const std::string& text);
    // Holds at least these members with these values.
    static SentBody members(const Json::Value& members);
    // Checked by the function (the body parsed; null when it is not JSON).
    static SentBody check(std::function<void(const Json::Value& body)> check);

    // The short forms of the tables: nullptr is any(), "" is none(), other text is json(text).
    SentBody(std::nullptr_t) : SentBody(Kind::Any) {}
    SentBody(const char* text);
    SentBody(const std::string& text) : SentBody(text.c_str()) {}

    void expectOn(const Json::Value& journalEntry) const;

private:
    enum class Kind { Any, None, Json, Members, Check };
    explicit SentBody(Kind kind) : kind_(kind) {}

    Kind kind_;
    Json::Value value_;
    std::function<void(const Json::Value&)> check_;
};

// One row of a "what was sent" table: the operation, its result, and the one request it sends
// (method "" when nothing may reach the server).
struct SentRow {
    std::string name;
    std::function<int()> call;
    int result;
    std::string method;
    LateText target;
    SentBody body = SentBody::any();
};

// Which journal entry a row is checked against; requests for the service addresses never count.
enum class SentRule {
    OnlyRequest,  // the operation sends exactly one request
    LastRequest,  // the operation's last request (it may look something up first)
};

// One row of an "error reply in, result out" table: the reply scripted for the route, the
// operation, and the result it must give. The operation copies a field of the caller's record
// into `kept` after the call, so the runner sees that a failure left the record alone.
struct ErrorReplyRow {
    const char* name;
    const char* method;  // "" for any
    const char* path;    // a route pattern of the test cloud's scripts ("*" matches a segment)
    int status;
    const char* body;
    std::function<int(RestClient& client, std::string& kept)> run;
    int expected;
};

// The test cloud shared by every test of the program, started on first use.
testcloud::TestCloud& sharedCloud();
bool sharedCloudStarted();

class RestClientCloudTest : public ::testing::Test {
protected:
    static constexpr int64_t kAlice = testkit::kAlice;
    static constexpr int64_t kBob = testkit::kBob;
    static constexpr int64_t kCarol = testkit::kCarol;
    static constexpr int64_t kTeam = testkit::kTeam;
    static constexpr int64_t kGroup = testkit::kGroup;
    using SentRow = testkit::SentRow;
    using SentRule = testkit::SentRule;
    using SentBody = testkit::SentBody;
    using ErrorReplyRow = testkit::ErrorReplyRow;

    // Resets the cloud to seed(), fills the settings record and signs in alice (client), bob and
    // carol; the journal is then empty.
    void SetUp() override;
    // Back to seed() with the clients signed in anew and an empty journal (also between the rows
    // of a table that must not see each other's changes).
    void freshStart();
    // "" for the default seed.
    virtual std::string seed() const { return std::string(); }

    testcloud::TestCloud& cloud() { return sharedCloud(); }

    // The client takes paths in their Windows form.
    static std::wstring windowsPath(const std::string& linuxPath);

    std::string tokenOf(const std::string& name) { return cloud().signIn(name, name + "-pass"); }
    // A client of the user signed in with "<name>-pass"; null when the sign-in fails.
    std::unique_ptr<RestClient> clientFor(const std::string& name);
    std::unique_ptr<RestClient> clientWithToken(const std::string& token);
    // A client with no token at all, as before a sign-in.
    std::unique_ptr<RestClient> anonymous();

    // Journal look-ups: by a part of the target, or by its beginning.
    Json::Value lastRequest(const std::string& targetPart) { return cloud().lastRequest(targetPart); }
    int countRequests(const std::string& targetPart) { return cloud().countRequests(targetPart); }
    Json::Value lastRequestStartingWith(const std::string& prefix);
    int countRequestsStartingWith(const std::string& prefix);
    // The journal without the requests for the service addresses.
    Json::Value operationRequests();
    static Json::Value bodyOf(const Json::Value& journalEntry) {
        return parseJson(journalEntry["body"].asString());
    }
    static Json::Value parse(const std::string& text) { return parseJson(text); }
    static std::string writeJson(const Json::Value& value) { return testkit::writeJson(value); }

    // Scripts the next replies of requests whose path matches the pattern.
    void scriptReply(const std::string& method, const std::string& path, int status, const std::string& body,
                     int count = 1, const Json::Value& headers = Json::Value());
    void scriptReply(const std::string& method, const std::string& path, int status, const std::string& body,
                     const Json::Value& headers) {
        scriptReply(method, path, status, body, 1, headers);
    }
    // A request to the control API of the test cloud; its JSON reply.
    Json::Value control(const std::string& method, const std::string& path,
                        const Json::Value& body = Json::Value());

    // A folder made directly on the server (as alice unless a token is given); 0 when refused.
    int64_t makeFolder(int64_t owner, int64_t parent, const std::string& name, const std::string& token = "");
    // A file with the content, uploaded directly to the server as alice; its id.
    int64_t makeFile(int64_t owner, int64_t parent, const std::string& name, const std::string& content);

    // The table runners. Each row runs under its name; beforeEach runs before the journal is
    // cleared for the row (a reset, a fresh client, ...).
    void expectSent(const std::vector<SentRow>& rows, SentRule rule = SentRule::OnlyRequest,
                    const std::function<void()>& beforeEach = nullptr);
    void expectErrorReply(const ErrorReplyRow& row);

public:
    // Public, so that the rows of a table may call the clients through the fixture.
    TempDir work;
    Configure configure;
    std::unique_ptr<RestClient> client;  // alice
    std::unique_ptr<RestClient> bob, carol;
    std::string aliceToken, bobToken, carolToken;
};

}  // namespace testkit
