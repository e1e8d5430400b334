/*
 * Starts one test cloud on first use and, before each test, resets it to a seed, signs in three
 * users and builds their clients. The table runners perform an operation through such a client and
 * compare its result, and for sent rows also the requests in the cloud's journal, with the row.
 * The journal is shared state, so it is emptied after the sign-ins and again before each sent row.
 * In the buffer helpers, length is the write position while a reply is gathered and the read
 * position while a body is served.
 */
#include "tools/testkit/RestClientCloudTest.h"

#include <cstdlib>
#include <cstring>

#include "platform/fs/DriveMap.h"
#include "platform/text/Text.h"

namespace testkit {

// The passwords must keep the form "<name>-pass", which tokenOf() builds, and alice, bob and carol
// must all be present, because freshStart() signs in all three. Bob has no email and carol no
// accountId, so records with absent fields are covered too.
const char* accountSeed() {
    return R"({
  "users": [
    {"id": 1001, "loginName": "alice", "password": "alice-pass", "name": "Alice", "email": "alice@example.test",
     "mobile": "13800000001", "domain": "CORP", "networkType": 2, "accountId": 7, "enterpriseId": 3},
    {"id": 1002, "loginName": "bob", "password": "bob-pass", "name": "Bob", "accountId": 8},
    {"id": 1003, "loginName": "carol", "password": "carol-pass", "name": "Carol", "email": "carol@example.test"}
  ]
})";
}

// Returns the bytes taken, or 0 when there is no block to append to or it cannot grow; a failed
// realloc leaves the old block and its text in place.
int appendReply(const void* source, unsigned count, DATA_BUFFER_STRU* buffer) {
    if (source == nullptr || buffer == nullptr || buffer->data == nullptr) return 0;
    // The extra 1 reserves room for the closing zero. With size 16, length 10 and count 20, the 6
    // free bytes are fewer than 21, so the block grows to 2 * (16 + 20) = 72.
    if (buffer->size - buffer->length < static_cast<int64_t>(count) + 1) {
        const int64_t grown = 2 * (buffer->size + count);
        void* block = std::realloc(buffer->data, static_cast<size_t>(grown));
        if (block == nullptr) return 0;
        buffer->data = static_cast<unsigned char*>(block);
        // realloc leaves the new part undefined; zeroing it is what puts a zero byte after the
        // text once the block has grown.
        std::memset(buffer->data + buffer->size, 0, static_cast<size_t>(grown - buffer->size));
        buffer->size = grown;
    }
    std::memcpy(buffer->data + buffer->length, source, count);
    buffer->length += count;
    return static_cast<int>(count);
}

// Returns 0 once the body is used up, which a reader takes as its end. With size 10, length 8 and
// count 4, it copies the last 2 bytes and moves length to 10.
int serveBody(void* destination, unsigned count, DATA_BUFFER_STRU* body) {
    if (destination == nullptr || body == nullptr || body->data == nullptr || body->length >= body->size)
        return 0;
    const int64_t left = body->size - body->length;
    const size_t n = static_cast<size_t>(left < count ? left : count);
    std::memcpy(destination, body->data + body->length, n);
    body->length += static_cast<int64_t>(n);
    return static_cast<int>(n);
}

void setBody(const std::string& text, DATA_BUFFER_STRU& body) {
    // The added byte keeps the request above zero for an empty text; size leaves it out, so it is
    // not sent.
    body.data = static_cast<unsigned char*>(std::malloc(text.size() + 1));
    std::memcpy(body.data, text.data(), text.size());
    body.size = static_cast<int64_t>(text.size());
    body.length = 0;
    body.release = std::free;
}

// Reads up to the first zero byte and ignores length, so it suits blocks filled by appendReply,
// not those made by setBody, which have no closing zero.
std::string textOf(const DATA_BUFFER_STRU& buffer) {
    return buffer.data == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(buffer.data));
}

Json::Value parseJson(const std::string& text) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // A fresh null is returned so that nothing parsed before the error reaches the caller.
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) return Json::Value();
    return value;
}

std::string writeJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// --- SentBody ---

SentBody SentBody::json(const std::string& text) {
    SentBody body(Kind::Json);
    body.value_ = parseJson(text);
    return body;
}

SentBody SentBody::members(const Json::Value& members) {
    SentBody body(Kind::Members);
    body.value_ = members;
    return body;
}

SentBody SentBody::check(std::function<void(const Json::Value& body)> check) {
    SentBody body(Kind::Check);
    body.check_ = std::move(check);
    return body;
}

SentBody::SentBody(const char* text) : kind_(Kind::Any) {
    if (text == nullptr) return;
    if (*text == '\0') {
        kind_ = Kind::None;
        return;
    }
    kind_ = Kind::Json;
    value_ = parseJson(text);
}

// Mismatches are reported without ending the test, so the other checks of the row still run.
void SentBody::expectOn(const Json::Value& entry) const {
    const std::string text = entry["body"].asString();
    switch (kind_) {
        case Kind::Any:
            return;
        case Kind::None:
            EXPECT_EQ(entry["bodySize"].asInt64(), 0) << text;
            return;
        case Kind::Json:
            EXPECT_EQ(parseJson(text), value_) << text;
            return;
        case Kind::Members: {
            const Json::Value sent = parseJson(text);
            // The look-up on a const value gives null for an absent member, so a missing member
            // differs from any expected value but null. Members that the row does not name are
            // ignored.
            for (const std::string& key : value_.getMemberNames()) EXPECT_EQ(sent[key], value_[key]) << key;
            return;
        }
        case Kind::Check:
            check_(parseJson(text));
            return;
    }
}

// --- The shared cloud ---

namespace {

// The destructor stops the cloud before the members go, and dir, declared first, is removed last,
// so the cloud's folder outlives the cloud.
struct SharedCloud {
    TempDir dir;
    testcloud::TestCloud cloud;
    bool started = false;
    bool tried = false;
    ~SharedCloud() { cloud.stop(); }
};

SharedCloud& shared() {
    static SharedCloud instance;
    // A failed start is remembered as well: later tests fail at once in SetUp() instead of trying
    // again.
    if (!instance.tried) {
        instance.tried = true;
        instance.started = instance.cloud.start(instance.dir.sub("cloud"));
    }
    return instance;
}

}  // namespace

testcloud::TestCloud& sharedCloud() { return shared().cloud; }

bool sharedCloudStarted() { return shared().started; }

// --- The fixture ---

void RestClientCloudTest::SetUp() {
    ASSERT_TRUE(sharedCloudStarted()) << "the test cloud did not start";
    // The settings must be complete before freshStart(), which hands them to each client it makes.
    configure.StorageServerURL = zplat::utf8ToWide(cloud().storageServerUrl());
    configure.CAPath = zplat::utf8ToWide(cloud().caPath());
    configure.UserConfigFolder = windowsPath(work.sub("config"));
    freshStart();
}

// The order matters: the reset comes first, then the sign-ins against the new state, then the
// clients made from those tokens.
void RestClientCloudTest::freshStart() {
    ASSERT_TRUE(cloud().reset(seed())) << "the seed was refused";
    aliceToken = tokenOf("alice");
    client = clientWithToken(aliceToken);
    ASSERT_FALSE(aliceToken.empty()) << "alice could not sign in";
    bobToken = tokenOf("bob");
    carolToken = tokenOf("carol");
    ASSERT_FALSE(bobToken.empty() || carolToken.empty()) << "bob or carol could not sign in";
    bob = clientWithToken(bobToken);
    carol = clientWithToken(carolToken);
    // Cleared last, so that nothing the sign-ins leave there counts towards the test.
    cloud().clearJournal();
}

std::wstring RestClientCloudTest::windowsPath(const std::string& linuxPath) {
    return zplat::linuxToWindowsPath(linuxPath);
}

std::unique_ptr<RestClient> RestClientCloudTest::clientFor(const std::string& name) {
    const std::string token = tokenOf(name);
    if (token.empty()) return nullptr;
    return clientWithToken(token);
}

std::unique_ptr<RestClient> RestClientCloudTest::clientWithToken(const std::string& token) {
    TOKEN t;
    t.token = token;
    return std::make_unique<RestClient>(t, configure);
}

std::unique_ptr<RestClient> RestClientCloudTest::anonymous() {
    return std::make_unique<RestClient>(TOKEN(), configure);
}

// Walks back from the newest entry and returns null when none matches. The match is plain text: a
// prefix ending in "/files/10" also fits "/files/1001", so end it with a slash to pin an id.
Json::Value RestClientCloudTest::lastRequestStartingWith(const std::string& prefix) {
    const Json::Value entries = cloud().journal();
    for (int i = static_cast<int>(entries.size()) - 1; i >= 0; --i) {
        if (entries[i]["target"].asString().compare(0, prefix.size(), prefix) == 0) return entries[i];
    }
    return Json::Value();
}

int RestClientCloudTest::countRequestsStartingWith(const std::string& prefix) {
    int n = 0;
    for (const Json::Value& e : cloud().journal()) {
        if (e["target"].asString().compare(0, prefix.size(), prefix) == 0) ++n;
    }
    return n;
}

Json::Value RestClientCloudTest::operationRequests() {
    Json::Value out(Json::arrayValue);
    for (const Json::Value& e : cloud().journal()) {
        // The first use of a service address asks the server for it.
        if (e["target"].asString().find("/serverurl") == std::string::npos) out.append(e);
    }
    return out;
}

// The ASSERT leaves just this helper when the script is refused; the test is marked failed, but
// its caller goes on.
void RestClientCloudTest::scriptReply(const std::string& method, const std::string& path, int status,
                                      const std::string& body, int count, const Json::Value& headers) {
    Json::Value s;
    if (!method.empty()) s["method"] = method;
    s["path"] = path;
    s["status"] = status;
    s["body"] = body;
    s["count"] = count;
    if (headers.isObject()) s["headers"] = headers;
    ASSERT_TRUE(cloud().script(s)) << path;
}

Json::Value RestClientCloudTest::control(const std::string& method, const std::string& path,
                                         const Json::Value& body) {
    // A null body is sent as empty text, since writeJson would turn it into the word null.
    const testcloud::HttpResult r =
        cloud().request(method, "/__control" + path, body.isNull() ? std::string() : writeJson(body));
    EXPECT_EQ(r.status, 200) << path << ": " << r.body;
    return r.json();
}

int64_t RestClientCloudTest::makeFolder(int64_t owner, int64_t parent, const std::string& name,
                                        const std::string& token) {
    Json::Value body;
    body["name"] = name;
    body["parent"] = static_cast<Json::Int64>(parent);
    const testcloud::HttpResult r =
        cloud().request("POST", "/ufm/api/v2/folders/" + std::to_string(owner) + "/", writeJson(body),
                        token.empty() ? tokenOf("alice") : token);
    // Any status but 201 counts as refused.
    if (r.status != 201) return 0;
    return r.json()["id"].asInt64();
}

// Takes two requests: the first announces name, parent and size in bytes and is answered with an
// upload address; the second puts the content there, and its reply holds the id.
int64_t RestClientCloudTest::makeFile(int64_t owner, int64_t parent, const std::string& name,
                                      const std::string& content) {
    const std::string token = tokenOf("alice");
    Json::Value body;
    body["name"] = name;
    body["parent"] = static_cast<Json::Int64>(parent);
    body["size"] = static_cast<Json::Int64>(content.size());
    const testcloud::HttpResult pre =
        cloud().request("PUT", "/ufm/api/v2/files/" + std::to_string(owner) + "/", writeJson(body), token);
    const Json::Value info = pre.json();
    const testcloud::HttpResult put = cloud().request("PUT", info["uploadUrl"].asString(), content, token);
    return put.json()["id"].asInt64();
}

void RestClientCloudTest::expectSent(const std::vector<SentRow>& rows, SentRule rule,
                                     const std::function<void()>& beforeEach) {
    for (const SentRow& row : rows) {
        SCOPED_TRACE(row.name);
        if (beforeEach) beforeEach();
        // Stops the table when beforeEach failed fatally, as the rows would then run on an unknown
        // state.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(cloud().clearJournal());
        EXPECT_EQ(row.call(), row.result);
        if (row.method.empty()) {
            // Checks the whole journal, so here even a request for a service address counts as
            // sent.
            EXPECT_EQ(cloud().journal().size(), 0u) << "nothing may be sent";
            continue;
        }
        const Json::Value sent = operationRequests();
        if (rule == SentRule::OnlyRequest) {
            ASSERT_EQ(sent.size(), 1u) << "one request per operation";
        } else {
            ASSERT_GE(sent.size(), 1u);
        }
        // The newest entry is checked under both rules. If a LastRequest row sends a GET and then
        // a POST, the POST is compared.
        const Json::Value& entry = sent[sent.size() - 1];
        EXPECT_EQ(entry["method"].asString(), row.method);
        // The target is computed after the call, so it may use an id that the call itself
        // produced.
        EXPECT_EQ(entry["target"].asString(), row.target());
        row.body.expectOn(entry);
    }
}

void RestClientCloudTest::expectErrorReply(const ErrorReplyRow& row) {
    SCOPED_TRACE(row.name);
    scriptReply(row.method, row.path, row.status, row.body);
    // The row's record should start with "kept" in the field that run copies out; any other text
    // there shows that the failed call wrote to it.
    std::string kept = "kept";
    EXPECT_EQ(row.run(*client, kept), row.expected);
    EXPECT_EQ(kept, "kept") << "a failure leaves the caller's record alone";
}

}  // namespace testkit
