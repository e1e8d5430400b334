/*
 * Runs the account calls of RestClient against a test server and checks both sides: what the
 * caller gets back and what the server recorded. Replies come either from state set through
 * control() or from scriptReply(), which fixes status and body for a path. A result of 0 is
 * success, an HTTP failure in these tests is -(1000 + status), and -1000 marks a reply or argument
 * that cannot be used. On failure the caller's output has to keep its earlier value, so the tests
 * fill it beforehand. The health check suffix is shared by all clients of the process, so the test
 * that changes it also restores it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cloudwire/client/RestClient.h"
#include "tools/testkit/RestClientCloudTest.h"

namespace {

using testkit::RestClientCloudTest;

class RestClientAccountTest : public RestClientCloudTest {
protected:
    // The record values expected below, such as account 7 and enterprise 3, have to agree with
    // this seed.
    std::string seed() const override { return testkit::accountSeed(); }

    // Sets the value on the server itself, so a later AllowShare reads it through the ordinary
    // request. The value is text, as the dictionary tests need: "0" and the number 0 give
    // different answers.
    void setDictionary(int64_t account, const std::string& value) {
        Json::Value v;
        // int64_t and Json::Int64 can be different types on some platforms, and the conversion to
        // Json::Value could then be ambiguous without the cast.
        v["accountId"] = static_cast<Json::Int64>(account);
        v["value"] = value;
        control("POST", "/dict", v);
    }
    // Varies only the account. "all" is the dictionary key and ends up as the last path segment. 0
    // allows sharing, -1 forbids it, and other results are failures of the request.
    int allowShare(int64_t account) {
        return client->AllowShare("alice", "all", account, "SN", "os", "pc", "v", "pc");
    }
};

TEST_F(RestClientAccountTest, SharingFollowsTheEnterpriseDictionary) {
    setDictionary(7, "0");
    EXPECT_EQ(allowShare(7), 0);
    const Json::Value seen = lastRequest("/getEnterpriseDict/");
    EXPECT_EQ(seen["method"].asString(), "POST");
    EXPECT_EQ(seen["target"].asString(), "/ufm/api/v2/accounts/getEnterpriseDict/7/all");
    // Parsing and writing again puts the members in a fixed order and drops spacing, so the check
    // depends on content and not on how the client laid out its JSON.
    EXPECT_EQ(writeJson(parse(seen["body"].asString())), R"({"accountId":7,"key":"all"})");
    setDictionary(7, "1");
    // The same question now gets the other answer, which shows that the first reply was not kept
    // for the account.
    EXPECT_EQ(allowShare(7), -1);
    setDictionary(7, "0");
    // The key is caller text: one encoded path segment, never more segments or a query.
    client->AllowShare("alice", "all/../x?y=1", 7, "SN", "os", "pc", "v", "pc");
    EXPECT_EQ(lastRequest("/getEnterpriseDict/")["target"].asString(),
              "/ufm/api/v2/accounts/getEnterpriseDict/7/all%2F..%2Fx%3Fy%3D1");
}

// The dictionary reply: the first entry of the account decides; none allows.
struct DictCase {
    const char* name;
    int status;
    const char* body;
    // The account asked for, which need not be the one in the reply: asking for 8 when only 7 is
    // listed finds no entry and gives 0.
    int64_t account;
    int expected;
};

class RestClientDictionaryReplies : public RestClientAccountTest,
                                    public ::testing::WithParamInterface<DictCase> {};

TEST_P(RestClientDictionaryReplies, DecideSharing) {
    // The pattern ends in "*" because account and key are part of the path, and the rows ask for
    // both 7 and 8.
    scriptReply("POST", "/ufm/api/v2/accounts/getEnterpriseDict/*", GetParam().status, GetParam().body);
    EXPECT_EQ(allowShare(GetParam().account), GetParam().expected) << GetParam().name;
}

// Only the text "0" allows once an entry matches, so the number 0 gives -1. A body that is no
// list, or is cut off, is an error and not a permission: -1000. The refused row gives -(1000 +
// 403) = -1403.
INSTANTIATE_TEST_SUITE_P(
    Replies, RestClientDictionaryReplies,
    ::testing::Values(DictCase{"allowed", 200, R"([{"accountId":7,"value":"0"}])", 7, 0},
                      DictCase{"forbidden", 200, R"([{"accountId":7,"value":"1"}])", 7, -1},
                      DictCase{"other account", 200, R"([{"accountId":7,"value":"1"}])", 8, 0},
                      DictCase{"empty list", 200, "[]", 7, 0},
                      DictCase{"value not a text", 200, R"([{"accountId":7,"value":0}])", 7, -1},
                      DictCase{"first entry decides", 200,
                               R"([{"accountId":7,"value":"1"},{"accountId":7,"value":"0"}])", 7, -1},
                      DictCase{"not a list", 200, R"({"accountId":7,"value":"0"})", 7, -1000},
                      DictCase{"cut short", 200, R"([{"accountId":7,"val)", 7, -1000},
                      DictCase{"refused", 403, R"({"code":"Forbidden"})", 7, -1403}));

TEST_F(RestClientAccountTest, UserRecordsFromBothServices) {
    StorageUserInfo fromUam, fromUfm;
    ASSERT_EQ(client->getCurUserInfo(kAlice, fromUam), 0);
    ASSERT_EQ(client->getUserInfo(kAlice, fromUfm), 0);
    EXPECT_EQ(fromUam.loginName, "alice");
    EXPECT_EQ(fromUam.mobile, "13800000001");
    EXPECT_EQ(fromUfm.cloudUserId, kAlice);
    // Both services use the same path after their prefix, so one request counted under each shows
    // that neither call went to the other service.
    EXPECT_EQ(countRequests("/uam/api/v2/users/1001"), 1);
    EXPECT_EQ(countRequests("/ufm/api/v2/users/1001"), 1);

    AppUserInfo app;
    ASSERT_EQ(client->GetAppUserInfo(kAlice, app), 0);
    // The number in this path is the user's id, 1001, although the path says accounts; the account
    // id, 7, comes back in the reply.
    EXPECT_EQ(lastRequest("/accounts/1001")["target"].asString(), "/ufm/api/v2/accounts/1001");
    EXPECT_EQ(app.id, kAlice);
    EXPECT_EQ(app.loginName, "alice");
    EXPECT_EQ(app.accountId, 7);
    EXPECT_EQ(app.enterpriseId, 3);

    VipRespInfo vip;
    ASSERT_EQ(client->getVipInfo(vip), 0);
    // The expected flags are mixed, so reading them all as the same value would fail.
    EXPECT_TRUE(vip.packageOnlineCompressionable);
    EXPECT_FALSE(vip.PSD_CAD);
    EXPECT_TRUE(vip.secretLevel);
    const Json::Value seen = lastRequest("/increamentService/check");
    EXPECT_EQ(seen["method"].asString(), "POST");
    EXPECT_EQ(seen["target"].asString(), "/uam/api/v2/increamentService/check");
    // The check is a POST that carries no body at all, not even an empty JSON object.
    EXPECT_EQ(seen["bodySize"].asInt64(), 0);
}

// Failed requests: the result code, and the caller's record as it was.
class RestClientAccountErrors : public RestClientAccountTest,
                                public ::testing::WithParamInterface<testkit::ErrorReplyRow> {};

// A row scripts one reply, makes one call and names the result expected. The text f goes into the
// call as the caller's old value and comes back out, so a record that was overwritten shows up as
// a changed f.
TEST_P(RestClientAccountErrors, KeepTheRecord) { expectErrorReply(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Replies, RestClientAccountErrors,
    ::testing::Values(
        testkit::ErrorReplyRow{"cur user gone", "GET", "/uam/api/v2/users/*", 404, R"({"code":"NoSuchUser"})",
                               [](RestClient& c, std::string& f) {
                                   // The record is local to the lambda, so its login name is
                                   // copied in from f before the call and back afterwards;
                                   // otherwise a change to the record would go unseen.
                                   StorageUserInfo i;
                                   i.loginName = f;
                                   const int r = c.getCurUserInfo(1001, i);
                                   f = i.loginName;
                                   return r;
                               },
                               -1404},
        testkit::ErrorReplyRow{"user fault", "GET", "/ufm/api/v2/users/*", 500, "",
                               [](RestClient& c, std::string& f) {
                                   StorageUserInfo i;
                                   i.loginName = f;
                                   const int r = c.getUserInfo(1001, i);
                                   f = i.loginName;
                                   return r;
                               },
                               -1500},
        testkit::ErrorReplyRow{"app user refused", "GET", "/ufm/api/v2/accounts/*", 401,
                               R"({"code":"InvalidToken"})",
                               [](RestClient& c, std::string& f) {
                                   AppUserInfo i;
                                   i.loginName = f;
                                   const int r = c.GetAppUserInfo(1001, i);
                                   f = i.loginName;
                                   return r;
                               },
                               -1401},
        testkit::ErrorReplyRow{"vip refused", "POST", "/uam/api/v2/increamentService/check", 403, "{}",
                               [](RestClient& c, std::string&) {
                                   VipRespInfo i;
                                   // This row carries no text through f, so a flag does the same
                                   // work: if the failed call clears it, the lambda returns 1,
                                   // which cannot match -1403.
                                   i.ONLINEEDIT = true;
                                   const int r = c.getVipInfo(i);
                                   return i.ONLINEEDIT ? r : 1;
                               },
                               -1403},
        testkit::ErrorReplyRow{"status fault", "POST", "/uam/api/v2/loginStatus", 503,
                               R"({"loginStatus":"x"})",
                               [](RestClient& c, std::string& f) {
                                   // The status is itself an output text, so f is passed straight
                                   // in. The scripted 503 body does hold a loginStatus, and it
                                   // must not be taken over.
                                   return c.GetLoginStatus("alice", "", "SN", "pc", "os", "n", "v", f);
                               },
                               -1503},
        testkit::ErrorReplyRow{
            "switch refused", "POST", "/uam/api/v2/users/switchDevices", 400, R"({"sendResult":"x"})",
            [](RestClient& c, std::string& f) {
                return c.SwitchDevices("1", "", "SN", "pc", "os", "n", "v", "en", f);
            },
            -1400},
        testkit::ErrorReplyRow{
            "status without the member", "POST", "/uam/api/v2/loginStatus", 200, R"({"other":"x"})",
            [](RestClient& c, std::string& f) {
                // A 200 without the expected member still counts as success, so a caller learns
                // from the unchanged text, not from the result, that no status arrived.
                return c.GetLoginStatus("alice", "", "SN", "pc", "os", "n", "v", f);
            },
            0},
        testkit::ErrorReplyRow{
            "switch without the member", "POST", "/uam/api/v2/users/switchDevices", 200, "not json",
            [](RestClient& c, std::string& f) {
                // Even a body that is not JSON gives 0 here, unlike the dictionary call, where a
                // cut-off body gives -1000.
                return c.SwitchDevices("1", "", "SN", "pc", "os", "n", "v", "en", f);
            },
            0}));

// The steps depend on their order: one device takes the session, a second takes it over, and the
// first then finds itself signed out.
TEST_F(RestClientAccountTest, LoginStatusAndDeviceSwitch) {
    auto bob = clientFor("bob");
    ASSERT_TRUE(bob);
    std::string status;
    const std::string device = "SN-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed());
    ASSERT_EQ(client->GetLoginStatus("alice", "", device, "pc", "Linux 6", "My PC", "3.1.0", status), 0);
    Json::Value seen = lastRequest("/loginStatus");
    EXPECT_EQ(seen["target"].asString(), "/uam/api/v2/loginStatus");
    // An empty domain is sent as the word "empty" instead of being left out; the call with "CORP"
    // below shows a given domain passing through unchanged.
    EXPECT_EQ(writeJson(parse(seen["body"].asString())), R"({"domain":"empty","loginName":"alice"})");
    EXPECT_EQ(seen["headers"]["x-device-sn"].asString(), device);
    EXPECT_EQ(seen["headers"]["x-device-type"].asString(), "pc");
    // Device texts travel as header values, so a space is sent as %20.
    EXPECT_EQ(seen["headers"]["x-device-os"].asString(), "Linux%206");
    EXPECT_EQ(seen["headers"]["x-device-name"].asString(), "My%20PC");
    EXPECT_EQ(seen["headers"]["x-client-version"].asString(), "3.1.0");

    ASSERT_EQ(client->GetLoginStatus("alice", "CORP", device, "pc", "os", "n", "v", status), 0);
    EXPECT_EQ(parse(lastRequest("/loginStatus")["body"].asString())["domain"].asString(), "CORP");
    EXPECT_EQ(status, "login") << "the first device that asks holds the session";

    std::string result = "before";
    // Derived from the first serial, so the two are sure to differ.
    const std::string other = device + "-other";
    ASSERT_EQ(client->SwitchDevices("13800000001", "x", other, "pc", "os", "n", "v", "en", result), 0);
    EXPECT_EQ(result, "success");
    seen = lastRequest("/switchDevices");
    // Only the language and the mobile number are in the body; the second argument, "x", is not.
    // The device that takes over is named by its header.
    EXPECT_EQ(writeJson(parse(seen["body"].asString())), R"({"language":"en","mobile":"13800000001"})");
    EXPECT_EQ(seen["headers"]["x-device-sn"].asString(), other);
    ASSERT_EQ(client->GetLoginStatus("alice", "", device, "pc", "os", "n", "v", status), 0);
    // The switch moved the session: the old device is refused while the new one, asked next, is
    // signed in.
    EXPECT_EQ(status, "kickedOut");
    ASSERT_EQ(client->GetLoginStatus("alice", "", other, "pc", "os", "n", "v", status), 0);
    EXPECT_EQ(status, "login");

    result = "before";
    // Bob's client sends the number that worked for alice. The server answers 400, and the earlier
    // result text has to survive it.
    EXPECT_EQ(bob->SwitchDevices("13800000001", "", other, "pc", "os", "n", "v", "en", result), -1400)
        << "not bob's number";
    EXPECT_EQ(result, "before");
}

// The listen reply is a number in text.
struct ListenCase {
    const char* body;
    int expected;
};

class RestClientListenReplies : public RestClientAccountTest,
                                public ::testing::WithParamInterface<ListenCase> {};

TEST_P(RestClientListenReplies, GiveTheLeadingNumber) {
    scriptReply("GET", "/ufm/api/v2/event/listen", 200, GetParam().body);
    // No row's reply is the number -5, so finding it afterwards means the call left the version
    // alone.
    int version = -5;
    EXPECT_EQ(client->listen(3, version), 0);
    EXPECT_EQ(version, GetParam().expected) << GetParam().body;
}

// Leading spaces are skipped and text after the digits is ignored, so " 42abc" gives 42. With no
// number, or one too large for an int, the call still returns 0 and the version keeps its old
// value.
INSTANTIATE_TEST_SUITE_P(Replies, RestClientListenReplies,
                         ::testing::Values(ListenCase{"42", 42}, ListenCase{" 42abc", 42},
                                           ListenCase{"-3", -3}, ListenCase{"", -5}, ListenCase{"none", -5},
                                           ListenCase{"99999999999999", -5}));

TEST_F(RestClientAccountTest, ListenAnswersTheServersVersion) {
    Json::Value v;
    v["userId"] = static_cast<Json::Int64>(kAlice);
    v["version"] = 17;
    // Gives the server a version for alice that differs from the 12 sent below, so the 17 that
    // comes back can only be the server's.
    control("POST", "/syncversion", v);
    int version = 0;
    ASSERT_EQ(client->listen(12, version), 0);
    EXPECT_EQ(version, 17);
    EXPECT_EQ(lastRequest("/event/listen")["target"].asString(), "/ufm/api/v2/event/listen?syncVersion=12");

    // The body "8" would be a valid version, but with status 500 it must not be read: the version
    // stays 17.
    scriptReply("GET", "/ufm/api/v2/event/listen", 500, "8");
    EXPECT_EQ(client->listen(12, version), -1500);
    EXPECT_EQ(version, 17);
}

TEST_F(RestClientAccountTest, HealthCheckAddressesTheRootWithTheApplicationKey) {
    EXPECT_EQ(client->checkHealthy(), 0);
    // The second call would show it if the first had altered the address the client works from;
    // both entries must have the same target.
    EXPECT_EQ(client->checkHealthy(), 0);
    const Json::Value entries = cloud().journal();
    ASSERT_EQ(entries.size(), 2u);
    for (const Json::Value& e : entries) {
        // The target starts at the root, without the "/api/v2" of the other requests, and carries
        // the application key in place of the user's token.
        EXPECT_EQ(e["target"].asString(), "/checkRealServerHealth.7e1c94a06b3f52d8e9a17c40b6d2f9e3");
        EXPECT_EQ(e["headers"]["authorization"].asString(), RestClient::getAppKey());
    }
    // The configured address is unchanged for later requests.
    StorageUserInfo info;
    EXPECT_EQ(client->getCurUserInfo(kAlice, info), 0);

    // A suffix the server does not know is refused by it; a malformed one never becomes the setting.
    struct RestoreSuffix {
        // A failed ASSERT leaves the test at once, so the restoring is done by a destructor, which
        // runs on that way out as well.
        ~RestoreSuffix() { RestClient::setHealthCheckSuffix(kDefaultHealthCheckSuffix); }
    } restore;
    // Well formed, 32 lower-case hex digits, so it is accepted here and refused only by the
    // server, with 404. The same digits in upper case are turned down by the setter.
    ASSERT_EQ(RestClient::setHealthCheckSuffix("0123456789abcdef0123456789abcdef"), 0);
    EXPECT_EQ(client->checkHealthy(), -1404);
    EXPECT_EQ(RestClient::setHealthCheckSuffix("../../etc/passwd"), -1000);
    EXPECT_EQ(RestClient::setHealthCheckSuffix("0123456789ABCDEF0123456789ABCDEF"), -1000);
    // A refused value leaves the last accepted one in force.
    EXPECT_EQ(RestClient::getHealthCheckSuffix(), "0123456789abcdef0123456789abcdef");
}

TEST_F(RestClientAccountTest, AShortConfiguredAddressIsUsedWhole) {
    // A copy, so the fixture's own configuration keeps its working address.
    Configure shortOne = configure;
    // Shorter than "/api/v2", the part the health check target goes without, so there is nothing
    // of that length to cut off.
    shortOne.StorageServerURL = L"abc";
    RestClient c(TOKEN(), shortOne);
    // Not an address at all: the request fails in the transport, and no server sees it.
    EXPECT_NE(c.checkHealthy(), 0);
    EXPECT_EQ(cloud().journal().size(), 0u);
}

}  // namespace
