// Discovery, TLS trust, sign-in, token checks, renewal, sign-out and rights, against a real
// test cloud process.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tools/testcloud/fixture/TestCloudFixture.h"

namespace testcloud {
namespace {

std::string compact(const Json::Value& v) {
    Json::StreamWriterBuilder b;
    b["indentation"] = "";
    return Json::writeString(b, v);
}

// Built as JSON rather than by joining strings, so quotes in a name or password are escaped.
std::string loginBody(const std::string& name, const std::string& password) {
    Json::Value v(Json::objectValue);
    v["loginName"] = name;
    v["password"] = password;
    return compact(v);
}

// The root folder, 0, of owner 1001, which is alice's id. Tests use it as a plain route that needs
// a valid token.
const char* const kListRoot = "/ufm/api/v2/folders/1001/0/items";

// Tests talk to the server through cloud(). They expect a cloud still in its seeded state: one of
// them, for example, needs alice never to have signed in before.
class AuthRoutesTest : public TestCloudFixture {};

// The two known service types answer an address made of the base URL and a suffix. An unknown type
// and an empty one both give 400, and their null suffix skips the address check.
TEST_F(AuthRoutesTest, DiscoveryAnswersTheServiceAddresses) {
    struct Case {
        const char* type;
        long status;
        const char* suffix;
    } cases[] = {{"uam", 200, "/uam"}, {"ufm", 200, "/ufm"}, {"cloudapp", 400, nullptr}, {"", 400, nullptr}};
    for (const auto& c : cases) {
        HttpResult r = cloud().request("GET", std::string("/api/v2/serverurl?type=") + c.type);
        EXPECT_EQ(r.status, c.status) << c.type;
        if (c.suffix) {
            EXPECT_EQ(r.json()["serverUrl"].asString(), baseUrl() + c.suffix) << c.type;
        }
    }
}

// Makes one request with two sets of trusted authorities. The fixture's client succeeds, while a
// bare curl handle with no CA file set must fail in the TLS handshake, before any HTTP reply.
TEST_F(AuthRoutesTest, CertificateVerifiesOnlyAgainstTheTestAuthority) {
    EXPECT_EQ(baseUrl().compare(0, 8, "https://"), 0);
    EXPECT_EQ(cloud().request("GET", "/api/v2/serverurl?type=uam").curlCode, CURLE_OK);
    // The same request trusting only the system's authorities is refused.
    CURL* curl = curl_easy_init();
    std::string url = baseUrl() + "/api/v2/serverurl?type=uam";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Asks for headers only. With no write callback set, libcurl would print a received body to
    // standard output.
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    EXPECT_EQ(rc, CURLE_PEER_FAILED_VERIFICATION);
    // And "localhost" is a name of the certificate as well as 127.0.0.1.
    std::string local = "https://localhost:" + baseUrl().substr(baseUrl().rfind(':') + 1);
    EXPECT_EQ(cloud().request("GET", local + "/api/v2/serverurl?type=ufm").status, 200);
}

// Checks exact values where the seed or the protocol fixes them. Tokens are random to the test, so
// they are held only to a minimum length and to being different from each other.
TEST_F(AuthRoutesTest, SignInAnswersTheLoginRecord) {
    HttpResult r = cloud().request("POST", "/api/v2/login", loginBody("alice", "alice-pass"));
    ASSERT_EQ(r.status, 200);
    Json::Value v = r.json();
    EXPECT_EQ(v["cloudUserId"].asInt64(), 1001);
    EXPECT_EQ(v["userId"].asInt64(), 1001);
    EXPECT_EQ(v["loginName"].asString(), "alice");
    EXPECT_GE(v["token"].asString().size(), 32u);
    EXPECT_GE(v["refreshToken"].asString().size(), 32u);
    EXPECT_NE(v["token"].asString(), v["refreshToken"].asString());
    EXPECT_EQ(v["timeout"].asInt(), 3600);
    // For these keys only their presence counts; a null value would pass too.
    for (const char* key : {"enterpriseId", "accountId", "uploadQos", "downloadQos", "needChangePassword",
                            "needDeclaration", "role"}) {
        EXPECT_TRUE(v.isMember(key)) << key;
    }
}

// Signs in twice, the first time with device headers and the second time without. The second reply
// must describe the first sign-in, so the server has to read the stored terminal before it records
// the new one.
TEST_F(AuthRoutesTest, SignInNamesThePreviousTerminal) {
    std::map<std::string, std::string> device = {{"x-device-sn", "SN1"},
                                                 {"x-device-os", "Windows%2010"},
                                                 {"x-device-name", "Alice%20PC"},
                                                 {"x-device-type", "pc"},
                                                 {"x-client-version", "1.2.3"}};
    HttpResult first = cloud().request("POST", "/api/v2/login", loginBody("alice", "alice-pass"), "", device);
    ASSERT_EQ(first.status, 200);
    // With no earlier sign-in the member is left out altogether, not sent empty.
    EXPECT_FALSE(first.json().isMember("lastAccessTerminal"));
    HttpResult second = cloud().request("POST", "/api/v2/login", loginBody("alice", "alice-pass"));
    ASSERT_EQ(second.status, 200);
    Json::Value last = second.json()["lastAccessTerminal"];
    // The header value was percent-encoded, so "Alice%20PC" must come back decoded as "Alice PC".
    EXPECT_EQ(last["deviceName"].asString(), "Alice PC");
    EXPECT_EQ(last["deviceOS"].asString(), "Windows 10");
    EXPECT_EQ(last["deviceType"].asString(), "pc");
    EXPECT_EQ(last["lastAccessIP"].asString(), "127.0.0.1");
    EXPECT_GT(last["lastAccessAt"].asInt64(), 0);
}

// A wrong password and an unknown name give the same status and code, so the reply does not tell
// whether an account exists. An empty password is treated like a missing one: 400, not 403.
TEST_F(AuthRoutesTest, SignInRefusals) {
    struct Case {
        std::string body;
        long status;
        const char* code;
    } cases[] = {
        {loginBody("alice", "wrong"), 403, "PasswordError"},
        {loginBody("nobody", "alice-pass"), 403, "PasswordError"},
        {loginBody("alice", ""), 400, "InvalidParameter"},
        {"{\"loginName\":\"alice\"}", 400, "InvalidParameter"},
        {"not json", 400, "InvalidParameter"},
    };
    for (const auto& c : cases) {
        HttpResult r = cloud().request("POST", "/api/v2/login", c.body);
        EXPECT_EQ(r.status, c.status) << c.body;
        EXPECT_EQ(r.json()["code"].asString(), c.code) << c.body;
    }
}

TEST_F(AuthRoutesTest, CallsWithoutAGoodTokenAreRefused) {
    std::string token = cloud().signIn("alice", "alice-pass");
    ASSERT_FALSE(token.empty());
    // Shows first that the route works with a good token, so that the refusals below can only come
    // from the token.
    EXPECT_EQ(cloud().request("POST", kListRoot, "", token).status, 200);
    struct Case {
        const char* name;
        std::string token;
        const char* code;
    } cases[] = {{"missing", "", "Unauthorized"}, {"wrong", token + "x", "InvalidToken"}};
    for (const auto& c : cases) {
        HttpResult r = cloud().request("POST", kListRoot, "", c.token);
        EXPECT_EQ(r.status, 401) << c.name;
        EXPECT_EQ(r.json()["code"].asString(), c.code) << c.name;
    }
    // One second past the 3600 that sign-in reports as the timeout. The server's clock is moved,
    // so the test need not wait an hour.
    ASSERT_TRUE(cloud().advanceClock(3601));
    // Sends the very token that was accepted above; only the time has changed. An expired token
    // gets its own code, apart from the one for an unknown token.
    HttpResult expired = cloud().request("POST", kListRoot, "", token);
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(expired.json()["code"].asString(), "TokenExpired");
    // None of the refusals names a keyword that would turn the client's -1401 into another code.
    for (const char* keyword : {"ClientUnauthorized", "IPUnauthorized", "NeedSignDeclaration",
                                "UseEmailLogin", "UnauthorizedOperation", "UseAccountMobileLoginException"}) {
        EXPECT_EQ(expired.body.find(keyword), std::string::npos) << keyword;
    }
}

// Follows one chain: sign in, renew with the first renewal token, use the new access token, then
// try the spent renewal token again. The order matters, because a renewal token is used up by the
// renewal that succeeds.
TEST_F(AuthRoutesTest, RenewalGivesANewPairAndUsesTheRenewalTokenOnce) {
    HttpResult login = cloud().request("POST", "/api/v2/login", loginBody("bob", "bob-pass"));
    std::string access = login.json()["token"].asString();
    std::string refresh = login.json()["refreshToken"].asString();
    // An access token is no renewal token.
    EXPECT_EQ(cloud().request("PUT", "/uam/api/v2/token", "", access).status, 401);
    HttpResult renewed = cloud().request("PUT", "/uam/api/v2/token", "", refresh);
    ASSERT_EQ(renewed.status, 200);
    std::string fresh = renewed.json()["token"].asString();
    EXPECT_NE(fresh, access);
    EXPECT_EQ(renewed.json()["cloudUserId"].asInt64(), 1002);
    EXPECT_EQ(cloud().request("POST", "/ufm/api/v2/folders/1002/0/items", "", fresh).status, 200);
    // The same token that worked a few lines above is refused the second time.
    EXPECT_EQ(cloud().request("PUT", "/uam/api/v2/token", "", refresh).status, 401);
    // A renewal token outlives the access token it came with.
    ASSERT_TRUE(cloud().advanceClock(2 * 3600));
    EXPECT_EQ(cloud().request("POST", "/ufm/api/v2/folders/1002/0/items", "", fresh).status, 401);
    // Uses the renewal token of the second pair, since the first one is already spent.
    EXPECT_EQ(
        cloud().request("PUT", "/uam/api/v2/token", "", renewed.json()["refreshToken"].asString()).status,
        200);
}

// The sign-out request carries only the access token, yet the renewal token from the same sign-in
// must end with it. Otherwise a signed-out client could renew its way back in.
TEST_F(AuthRoutesTest, SignOutEndsBothTokens) {
    HttpResult login = cloud().request("POST", "/api/v2/login", loginBody("alice", "alice-pass"));
    std::string access = login.json()["token"].asString();
    std::string refresh = login.json()["refreshToken"].asString();
    EXPECT_EQ(cloud().request("DELETE", "/uam/api/v2/token", "", access).status, 200);
    EXPECT_EQ(cloud().request("POST", kListRoot, "", access).status, 401);
    EXPECT_EQ(cloud().request("PUT", "/uam/api/v2/token", "", refresh).status, 401);
}

// Each row is one request by one user. Owner 5001 is a team space where alice is the owner, bob a
// member and carol a viewer: all may list, but a viewer may not create. An owner id that does not
// exist gives 403 like a foreign one, not 404.
TEST_F(AuthRoutesTest, RightsFollowOwnersAndTeamRoles) {
    std::string alice = cloud().signIn("alice", "alice-pass");
    std::string bob = cloud().signIn("bob", "bob-pass");
    std::string carol = cloud().signIn("carol", "carol-pass");
    struct Case {
        const char* who;
        std::string token;
        std::string method, path, body;
        long status;
    } cases[] = {
        {"own root", alice, "POST", "/ufm/api/v2/folders/1001/0/items", "", 200},
        {"another user's root", bob, "POST", "/ufm/api/v2/folders/1001/0/items", "", 403},
        {"another user's account", bob, "GET", "/uam/api/v2/users/1001", "", 403},
        {"own account", bob, "GET", "/uam/api/v2/users/1002", "", 200},
        {"team member lists", bob, "POST", "/ufm/api/v2/folders/5001/0/items", "", 200},
        {"viewer lists", carol, "POST", "/ufm/api/v2/folders/5001/0/items", "", 200},
        {"viewer creates", carol, "POST", "/ufm/api/v2/folders/5001/", "{\"name\":\"c\",\"parent\":0}", 403},
        {"member creates", bob, "POST", "/ufm/api/v2/folders/5001/", "{\"name\":\"b\",\"parent\":0}", 201},
        {"owner creates", alice, "POST", "/ufm/api/v2/folders/5001/", "{\"name\":\"a\",\"parent\":0}", 201},
        {"unknown owner", alice, "POST", "/ufm/api/v2/folders/999/0/items", "", 403},
    };
    // The rows run in order against one cloud, so folders made by earlier rows are still there for
    // later ones. The member and the owner therefore create under different names.
    for (const auto& c : cases) {
        HttpResult r = cloud().request(c.method, c.path, c.body, c.token);
        EXPECT_EQ(r.status, c.status) << c.who << ": " << r.body;
    }
}

TEST_F(AuthRoutesTest, PasswordsAndTokensAreNotStoredInTheClear) {
    std::string token = cloud().signIn("alice", "alice-pass");
    ASSERT_FALSE(token.empty());
    // Stopped first, so that the files are read when the server no longer writes to them.
    cloud().stop();
    std::ifstream in(cloud().dataDir() + "/cloud.db", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // SQLite may leave recent changes in the write-ahead log, so it is searched as well. If the
    // log is absent the stream yields nothing and the append adds no bytes.
    std::ifstream wal(cloud().dataDir() + "/cloud.db-wal", std::ios::binary);
    bytes.append((std::istreambuf_iterator<char>(wal)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find("alice-pass"), std::string::npos);
    EXPECT_EQ(bytes.find(token), std::string::npos);
}

}  // namespace
}  // namespace testcloud

namespace testcloud {
namespace {

// The account record carries the seed's personal-space switch, on unless the seed turns it off.
TEST_F(AuthRoutesTest, AccountRecordCarriesThePersonalSpaceSwitch) {
    // Alice's entry leaves the switch out, bob's is false and carol's true, which must give 1, 0
    // and 1. The passwords follow the pattern name plus "-pass" because the loop below builds them
    // that way.
    ASSERT_TRUE(cloud().reset(R"({"users": [
        {"id": 1001, "loginName": "alice", "password": "alice-pass"},
        {"id": 1002, "loginName": "bob", "password": "bob-pass", "personalSpace": false},
        {"id": 1003, "loginName": "carol", "password": "carol-pass", "personalSpace": true}]})"));
    const struct {
        const char* name;
        int64_t id;
        int perSpaceSwitch;
    } cases[] = {{"alice", 1001, 1}, {"bob", 1002, 0}, {"carol", 1003, 1}};
    for (const auto& c : cases) {
        // Signs in after the reset, as tokens from before it no longer work. Each user then asks
        // for his own record, since another user's is refused with 403.
        const std::string token = cloud().signIn(c.name, std::string(c.name) + "-pass");
        ASSERT_FALSE(token.empty()) << c.name;
        const HttpResult r = cloud().request("GET", "/uam/api/v2/users/" + std::to_string(c.id), "", token);
        EXPECT_EQ(r.status, 200) << c.name;
        EXPECT_EQ(r.json()["perSpaceSwitch"].asInt(), c.perSpaceSwitch) << c.name;
    }
}

}  // namespace
}  // namespace testcloud
