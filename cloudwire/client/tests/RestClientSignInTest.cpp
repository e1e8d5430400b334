/*
 * Drives a RestClient against the test cloud through sign-in by password, SMS code, domain, single
 * sign-on and QR code, then through token renewal, logout, two-factor checks and directory users.
 * A test either lets the server answer for itself or scripts a reply for one path, calls the
 * client, and then checks the result code, the caller's record and the request the server saw
 * last. Records are filled with marker values before a call, so a field the client should leave
 * alone shows any write. Failures mostly come back as -1000 minus the HTTP status, with separate
 * numbers for reasons the client knows. The parameterized suites keep their replies in tables, and
 * the flow tests depend on the order of their calls.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cloudwire/client/RestClient.h"
#include "platform/text/Text.h"
#include "tools/testkit/RecordingListener.h"
#include "tools/testkit/RestClientCloudTest.h"

namespace {

using testkit::RestClientCloudTest;

// The seeded number of alice: an SMS sign-in with it yields kAlice, and the two-factor state
// reports it as her mobile.
const char kMobile[] = "13800000001";

class RestClientSignInTest : public RestClientCloudTest {
protected:
    // The tests rely on what this seed holds, such as alice with her password and mobile number.
    std::string seed() const override { return testkit::accountSeed(); }

    // The false argument selects the password; the SMS tests pass true and put the code in the
    // password's place. The system and device names hold spaces on purpose, so that the header
    // checks can see them percent-encoded.
    int passwordLogin(RestClient& c, const std::string& domain, const std::string& name,
                      const std::string& password, LoginRespInfo& info) {
        return c.login(domain, name, password, info, false, "SN-1", "Linux 6", "My PC", "3.1.0", "pc");
    }
    // Asks the server's control interface for the code it issued to a number or mail address, so a
    // send call must come first.
    std::string codeSentTo(const std::string& target) {
        return control("GET", "/codes?to=" + target)["code"].asString();
    }
    // Looks at the last request whose path matches the given part, so call it before another
    // request to the same path replaces the one of interest.
    Json::Value headersOf(const std::string& pathPart) { return lastRequest(pathPart)["headers"]; }
};

TEST_F(RestClientSignInTest, PasswordLoginSendsTheDomainOnlyWhenGiven) {
    auto c = anonymous();
    LoginRespInfo info;
    ASSERT_EQ(passwordLogin(*c, "", "alice", "alice-pass", info), 0);
    EXPECT_FALSE(info.token.empty());
    EXPECT_EQ(info.userId, kAlice);
    Json::Value body = parse(lastRequest("/api/v2/login")["body"].asString());
    // JsonCpp returns member names sorted, and comparing the whole list means that a stray member,
    // such as an empty domain, fails the test.
    EXPECT_EQ(body.getMemberNames(), (std::vector<std::string>{"loginName", "password"}));

    ASSERT_EQ(passwordLogin(*c, "CORP", "alice", "alice-pass", info), 0);
    body = parse(lastRequest("/api/v2/login")["body"].asString());
    EXPECT_EQ(body["domain"].asString(), "CORP");

    const Json::Value headers = headersOf("/api/v2/login");
    EXPECT_EQ(headers["x-device-sn"].asString(), "SN-1");
    // Header values are percent-encoded: the space in "Linux 6" goes out as %20.
    EXPECT_EQ(headers["x-device-os"].asString(), "Linux%206");
    EXPECT_EQ(headers["x-device-name"].asString(), "My%20PC");
    EXPECT_EQ(headers["x-device-type"].asString(), "pc");
    EXPECT_EQ(headers["x-client-version"].asString(), "3.1.0");
}

// A sign-in answered with a redirect to another host fails there and then: the name and the
// password never go to the address the reply names.
TEST_F(RestClientSignInTest, ASignInRedirectedToAnotherHostSendsItNothing) {
    testkit::RecordingListener elsewhere;
    // The redirect below is built from this port, so without a real one the test would prove
    // nothing.
    ASSERT_NE(elsewhere.port(), 0);
    Json::Value redirect;
    redirect["method"] = "POST";
    redirect["path"] = "/api/v2/login";
    // A 307 asks for the same method and body at the new address, so a client that followed it
    // would post the password again.
    redirect["status"] = 307;
    redirect["headers"]["Location"] =
        "http://localhost:" + std::to_string(elsewhere.port()) + "/api/v2/login";
    ASSERT_TRUE(cloud().script(redirect));
    auto c = anonymous();
    LoginRespInfo info;
    // The status is folded into the result as -1000 - 307 = -1307, and no token is stored.
    EXPECT_EQ(passwordLogin(*c, "", "alice", "alice-pass", info), -1307);
    EXPECT_TRUE(info.token.empty());
    // Counting connections is stricter than searching the received bytes: even a connection that
    // sent nothing would fail here.
    EXPECT_EQ(elsewhere.connections(), 0u);
    EXPECT_EQ(elsewhere.received().find("alice-pass"), std::string::npos);
}

TEST_F(RestClientSignInTest, EmptyNamesOrPasswordsAreRefusedWithoutARequest) {
    auto c = anonymous();
    LoginRespInfo info;
    LoginSSORespInfo sso;
    EXPECT_EQ(passwordLogin(*c, "", "", "x", info), -1000);
    EXPECT_EQ(passwordLogin(*c, "", "alice", "", info), -1000);
    // With the SMS flag set, the empty third argument is the code rather than a password, and it
    // is refused in the same way.
    EXPECT_EQ(c->login("", kMobile, "", info, true, "SN", "os", "pc", "v", "pc"), -1000);
    EXPECT_EQ(c->ssoLogin("", "alice", "", sso, "SN", "os", "pc", "v", "pc"), -1000);
    // The journal must be empty after four refused calls, which shows that the arguments are
    // checked before anything is sent.
    EXPECT_EQ(cloud().journal().size(), 0u);
}

// The network type comes from the reply header, named exactly.
struct NetworkCase {
    const char* name;
    const char* headerName;  // null: no such header
    const char* value;
    // A 9 here equals the value set before the call and so means that the client left the field
    // alone.
    int32_t expected;
};

// Joins the sign-in helpers to a table of cases; the type must be declared before TEST_P and the
// instantiation can use it.
class RestClientNetworkType : public RestClientSignInTest,
                              public ::testing::WithParamInterface<NetworkCase> {};

TEST_P(RestClientNetworkType, IsReadFromTheReplyHeader) {
    const NetworkCase& c = GetParam();
    Json::Value headers(Json::objectValue);
    // Without a header name the reply carries no network type at all, which differs from carrying
    // an unusable value.
    if (c.headerName != nullptr) headers[c.headerName] = c.value;
    // The body is a complete sign-in, so the login succeeds in each case and only the header
    // decides what networkType becomes.
    scriptReply("POST", "/api/v2/login", 200, R"({"token":"t-1","userId":1001})", headers);
    LoginRespInfo info;
    info.networkType = 9;
    EXPECT_EQ(passwordLogin(*anonymous(), "", "alice", "alice-pass", info), 0) << c.name;
    EXPECT_EQ(info.networkType, c.expected) << c.name;
}

// Leading digits are enough: "3g" gives 3, while "lan" has none and leaves 9. The name is matched
// with its case, so X-NETWORK-TYPE with the value 2 also leaves 9.
INSTANTIATE_TEST_SUITE_P(Headers, RestClientNetworkType,
                         ::testing::Values(NetworkCase{"absent", nullptr, "", 9},
                                           NetworkCase{"two", "x-network-type", "2", 2},
                                           NetworkCase{"in capitals", "X-NETWORK-TYPE", "2", 9},
                                           NetworkCase{"not a number", "x-network-type", "lan", 9},
                                           NetworkCase{"number then text", "x-network-type", "3g", 3}));

// Here the reply is not scripted: the 2 comes from the server itself, and the starting 9 shows
// that it was really written.
TEST_F(RestClientSignInTest, TheServersNetworkTypeArrivesWithARealSignIn) {
    LoginRespInfo info;
    info.networkType = 9;
    ASSERT_EQ(passwordLogin(*anonymous(), "", "alice", "alice-pass", info), 0);
    EXPECT_EQ(info.networkType, 2);
}

TEST_F(RestClientSignInTest, SmsCodeLoginWithTheCodeTheServerSent) {
    auto c = anonymous();
    TwoMsgCheck check;
    // The device type is given as "laptop" here, yet the header is expected to say "pc": this call
    // does not pass the caller's value through.
    ASSERT_EQ(c->getPhoneMsgInfo(L"13800000001", check, "SN-1", "Linux", "PC", "3.1.0", "laptop"), 0);
    EXPECT_EQ(headersOf("/sendVerifyCode")["x-device-type"].asString(), "pc");
    EXPECT_EQ(parse(lastRequest("/sendVerifyCode")["body"].asString())["mobile"].asString(), kMobile);
    const std::string code = codeSentTo(kMobile);
    // Stops the test when no code was issued; an empty code would be refused by the client itself
    // and hide the real cause.
    ASSERT_EQ(code.size(), 6u);

    LoginRespInfo info;
    // A domain is given, but the SMS route does not send it, as the check for a missing domain
    // member below confirms.
    ASSERT_EQ(c->login("CORP", kMobile, code, info, true, "SN-1", "Linux", "PC", "3.1.0", "pc"), 0);
    EXPECT_EQ(info.userId, kAlice);
    EXPECT_EQ(info.networkType, 2);
    const Json::Value body = parse(lastRequest("/verifyCodeCheck")["body"].asString());
    EXPECT_EQ(body["mobile"].asString(), kMobile);
    EXPECT_EQ(body["verifyCode"].asString(), code);
    EXPECT_EQ(body["platformType"].asString(), "pc");
    EXPECT_FALSE(body.isMember("domain"));

    // A fresh record is needed here, because info already holds the token of the first sign-in and
    // could not show that the second stored none.
    LoginRespInfo again;
    EXPECT_EQ(c->login("", kMobile, code, again, true, "SN-1", "Linux", "PC", "3.1.0", "pc"), -1023)
        << "a code serves once";
    EXPECT_TRUE(again.token.empty());
}

// The verification-code family: 0 on success, -1 with the server's reason otherwise.
struct CodeCase {
    const char* name;
    int status;
    const char* body;
    // These calls give a plain -1 for a failed status, not the -1000 - status used by the sign-in
    // calls.
    int expected;
    const char* code;  // the reason the check holds afterwards
};

class RestClientCodeReplies : public RestClientSignInTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(RestClientCodeReplies, GiveZeroOrMinusOneWithTheReason) {
    const CodeCase& c = GetParam();
    // Calls and paths are paired by index, so both arrays must keep the same order. The lambdas
    // bring three different signatures down to one.
    const std::function<int(RestClient&, TwoMsgCheck&)> calls[] = {
        [](RestClient& r, TwoMsgCheck& k) {
            return r.getPhoneMsgInfo(L"139", k, "SN", "os", "pc", "v", "pc");
        },
        [](RestClient& r, TwoMsgCheck& k) { return r.checkVerCode("139", "", "123456", k); },
        [](RestClient& r, TwoMsgCheck& k) { return r.getCheckMsgCode("139", "", k); },
    };
    const char* paths[] = {"/api/v2/verifyCodeLogin/sendVerifyCode",
                           "/uam/api/v2/twoFactorAuth/validateVerificationCode",
                           "/uam/api/v2/twoFactorAuth/sendVerificationCode"};
    // The bound is written out, so a fourth call needs a new entry in both arrays and a new bound
    // here.
    for (int i = 0; i < 3; ++i) {
        scriptReply("POST", paths[i], c.status, c.body);
        TwoMsgCheck check;
        // The marker shows whether the reason was overwritten: it must survive a success and any
        // error reply without a readable reason.
        check.code = "before";
        EXPECT_EQ(calls[i](*client, check), c.expected) << c.name << " " << paths[i];
        EXPECT_EQ(check.code, c.code) << c.name << " " << paths[i];
    }
}

// A 200 leaves the check alone even when its body has a code. On an error only a string counts as
// a reason: 17 and "<html>" both give -1 and keep "before".
INSTANTIATE_TEST_SUITE_P(
    Replies, RestClientCodeReplies,
    ::testing::Values(CodeCase{"accepted", 200, R"({"code":"ignored"})", 0, "before"},
                      CodeCase{"reason given", 400, R"({"code":"verifycodeError"})", -1, "verifycodeError"},
                      CodeCase{"reason not a string", 400, R"({"code":17})", -1, "before"},
                      CodeCase{"not JSON", 500, "<html>", -1, "before"},
                      CodeCase{"refused", 403, R"({"code":"TooManyCodes"})", -1, "TooManyCodes"}));

TEST_F(RestClientSignInTest, TwoFactorCodesAreSentAndChecked) {
    TwoMsgCheck check;
    ASSERT_EQ(client->getCheckMsgCode("", "alice@example.test", check), 0);
    Json::Value body = parse(lastRequest("/sendVerificationCode")["body"].asString());
    // Both members go out although the mobile is empty, so an unused target is sent as an empty
    // string, not left out.
    EXPECT_EQ(body.getMemberNames(), (std::vector<std::string>{"email", "mobile"}));
    const std::string code = codeSentTo("alice@example.test");

    // The guess must be wrong whatever the server issued: 000000 is tried, unless that is the real
    // code, and then 111111.
    EXPECT_EQ(client->checkVerCode("", "alice@example.test", "000000" == code ? "111111" : "000000", check),
              -1);
    EXPECT_EQ(check.code, "verifycodeError");
    // A new code is requested so that the successful check does not depend on what the failed try
    // did to the first one.
    ASSERT_EQ(client->getCheckMsgCode("", "alice@example.test", check), 0);
    const std::string second = codeSentTo("alice@example.test");
    EXPECT_EQ(client->checkVerCode("", "alice@example.test", second, check), 0);
    body = parse(lastRequest("/validateVerificationCode")["body"].asString());
    EXPECT_EQ(body.getMemberNames(), (std::vector<std::string>{"email", "mobile", "verifyCode"}));

    // A successful call does not reset the reason, so the old verifycodeError is cleared to make
    // sure that NoSuchUser comes from the next call.
    check.code.clear();
    EXPECT_EQ(client->getPhoneMsgInfo(L"19999999999", check, "SN", "os", "pc", "v", "pc"), -1);
    EXPECT_EQ(check.code, "NoSuchUser");
}

TEST_F(RestClientSignInTest, TwoFactorStateFromTheServer) {
    TwoFactorAuthInfo info;
    ASSERT_EQ(client->getTwoFactorAuth("alice", info), 0);
    EXPECT_FALSE(info.twoFactorsAuthIsOn);
    EXPECT_EQ(info.mobile, kMobile);
    EXPECT_TRUE(info.mobileIsOpen);
    // The full target is compared because lastRequest was given only a part of the path, which
    // other two-factor requests would match as well.
    EXPECT_EQ(lastRequest("/twoFactorAuth/")["target"].asString(),
              "/uam/api/v2/twoFactorAuth/checkTwoFactorsAuthIsOn");
    EXPECT_EQ(parse(lastRequest("/twoFactorAuth/")["body"].asString())["name"].asString(), "alice");

    Json::Value on;
    on["loginName"] = "alice";
    on["on"] = true;
    // Turns the switch on at the server, so the second query must bring back a changed state into
    // the same record.
    control("POST", "/twofactor", on);
    ASSERT_EQ(client->getTwoFactorAuth("alice", info), 0);
    EXPECT_TRUE(info.twoFactorsAuthIsOn);
    // Puts alice's switch back to off, the state in which the test found it.
    on["on"] = false;
    control("POST", "/twofactor", on);
}

// A reply that does not state the switch is a failure, never "switched off".
struct SwitchCase {
    const char* name;
    int status;
    const char* body;
    int expected;
    // The expected value after the call. For the failure cases it is the true set beforehand, not
    // something the reply said.
    bool on;
};

class RestClientTwoFactorReplies : public RestClientSignInTest,
                                   public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(RestClientTwoFactorReplies, MapFailuresToFailures) {
    scriptReply("POST", "/uam/api/v2/twoFactorAuth/checkTwoFactorsAuthIsOn", GetParam().status,
                GetParam().body);
    TwoFactorAuthInfo info;
    // Starting from true makes the dangerous mistake visible: a failure that was read as "switched
    // off" would turn this to false.
    info.twoFactorsAuthIsOn = true;
    info.mobile = "kept";
    EXPECT_EQ(client->getTwoFactorAuth("alice", info), GetParam().expected) << GetParam().name;
    EXPECT_EQ(info.twoFactorsAuthIsOn, GetParam().on) << GetParam().name;
    // Only failures must keep the old mobile; a success may replace it with the reply's.
    if (GetParam().expected != 0) {
        EXPECT_EQ(info.mobile, "kept");
    }
}

// A 200 counts only if the switch is a real boolean: the text "false" gives -1000, as does an
// empty body. A plain 500 gives -1500, while 400 with EmailNotActive has its own number, -1029, in
// place of -1400.
INSTANTIATE_TEST_SUITE_P(
    Replies, RestClientTwoFactorReplies,
    ::testing::Values(SwitchCase{"off", 200, R"({"twoFactorsAuthIsOn":false,"mobile":"1"})", 0, false},
                      SwitchCase{"on", 200, R"({"twoFactorsAuthIsOn":true})", 0, true},
                      SwitchCase{"not JSON", 200, "<html>ok</html>", -1000, true},
                      SwitchCase{"empty", 200, "", -1000, true},
                      SwitchCase{"switch missing", 200, R"({"mobile":"1"})", -1000, true},
                      SwitchCase{"switch as text", 200, R"({"twoFactorsAuthIsOn":"false"})", -1000, true},
                      SwitchCase{"server fault", 500, "{}", -1500, true},
                      SwitchCase{"e-mail not active", 400, R"({"code":"EmailNotActive"})", -1029, true}));

// The two-factor address: separators made forward, the API path moved under uam.
struct BaseCase {
    const char* name;
    const char* apiPart;  // what follows scheme, host and port in the configured address
    const char* target;
};

class RestClientTwoFactorBase : public RestClientSignInTest,
                                public ::testing::WithParamInterface<BaseCase> {};

TEST_P(RestClientTwoFactorBase, IsDerivedFromTheConfiguredAddress) {
    // Works on a copy, so the changed address does not reach the fixture's own client settings.
    Configure other = configure;
    other.StorageServerURL = zplat::utf8ToWide(cloud().baseUrl() + GetParam().apiPart);
    TOKEN token;
    // The client built here needs its own valid token, since the fixture's client keeps the
    // original address.
    token.token = cloud().signIn("alice", "alice-pass");
    RestClient c(token, other);
    TwoMsgCheck check;
    // The result is ignored on purpose: an address such as /uam/uam/api/v2 need not be served, and
    // only the requested target matters.
    c.getCheckMsgCode("", "alice@example.test", check);
    EXPECT_EQ(lastRequest("/twoFactorAuth/")["target"].asString(), GetParam().target) << GetParam().name;
}

// The uam prefix is put in front without looking at what is there, so /uam/api/v2 becomes
// /uam/uam/api/v2. In the C++ literals each double backslash is a single one in the address.
INSTANTIATE_TEST_SUITE_P(
    Addresses, RestClientTwoFactorBase,
    ::testing::Values(
        BaseCase{"plain", "/api/v2", "/uam/api/v2/twoFactorAuth/sendVerificationCode"},
        BaseCase{"backslash", "\\api/v2", "/uam/api/v2/twoFactorAuth/sendVerificationCode"},
        BaseCase{"all backslashes", "\\api\\v2", "/uam/api/v2/twoFactorAuth/sendVerificationCode"},
        BaseCase{"already uam", "/uam/api/v2", "/uam/uam/api/v2/twoFactorAuth/sendVerificationCode"}));

TEST_F(RestClientSignInTest, DomainLoginUsesTheApplicationKey) {
    auto c = anonymous();
    LoginRespInfo info;
    ASSERT_EQ(c->loginDomain("CORP", "alice", info, "SN-1", "Linux", "PC", "3.1.0", "pc"), 0);
    EXPECT_EQ(info.userId, kAlice);
    EXPECT_EQ(info.networkType, 2);
    const Json::Value seen = lastRequest("/login/pcAutoLogin");
    // No password is involved: the request identifies itself with the application key in the
    // authorization header.
    EXPECT_EQ(seen["headers"]["authorization"].asString(), RestClient::getAppKey());
    // Parsing and writing the body again removes differences in spacing, so the comparison is
    // about members and values only.
    EXPECT_EQ(writeJson(parse(seen["body"].asString())), R"({"domain":"CORP","loginName":"alice"})");

    // Empty arguments still go out; the refusal does not become the client's last code.
    const int before = c->getErrorCode();
    EXPECT_EQ(c->loginDomain("", "", info, "SN-1", "Linux", "PC", "3.1.0", "pc"), -1024);
    EXPECT_EQ(writeJson(parse(lastRequest("/login/pcAutoLogin")["body"].asString())),
              R"({"domain":"","loginName":""})");
    EXPECT_EQ(c->getErrorCode(), before);
}

TEST_F(RestClientSignInTest, SingleSignOnGivesTheSessionCookie) {
    LoginSSORespInfo sso;
    ASSERT_EQ(anonymous()->ssoLogin("", "alice", "alice-pass", sso, "SN", "os", "pc", "v", "pc"), 0);
    EXPECT_EQ(sso.name, L"sso-session");
    EXPECT_FALSE(sso.value.empty());
    EXPECT_TRUE(sso.secure);

    LoginSSORespInfo refused;
    // Marks the record so that the refused sign-in can be seen to leave it untouched.
    refused.name = L"kept";
    EXPECT_EQ(anonymous()->ssoLogin("", "alice", "wrong", refused, "SN", "os", "pc", "v", "pc"), -1024);
    EXPECT_EQ(refused.name, L"kept");
}

TEST_F(RestClientSignInTest, QrCodeLoginWaitsForScanAndConfirmation) {
    auto c = anonymous();
    // The server tracks the state of a QR sign-in under this id, so each step below has to pass
    // the same one.
    const std::string uuid =
        "qr-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-flow";
    std::string url;
    ASSERT_EQ(c->getQrLoginUrl(uuid, url), 0);
    EXPECT_NE(url.find(uuid), std::string::npos);
    EXPECT_EQ(writeJson(parse(lastRequest("/getQRCodeLoginURL")["body"].asString())),
              R"({"platformType":"pc","uuid":")" + uuid + "\"}");

    // 1 means that nobody has scanned the code yet; after the scan the same call gives 0. The
    // "laptop" argument again goes out as "pc".
    EXPECT_EQ(c->getQrScanConfirm(uuid, "SN-1", "Linux", "PC", "3.1.0", "laptop"), 1);
    EXPECT_EQ(headersOf("/scanConfirm")["x-device-type"].asString(), "pc");
    // The control calls play the part of the phone: first the scan, later the confirmation with
    // the user who signs in.
    Json::Value scan;
    scan["uuid"] = uuid;
    scan["state"] = "scanned";
    control("POST", "/qr", scan);
    EXPECT_EQ(c->getQrScanConfirm(uuid, "SN-1", "Linux", "PC", "3.1.0", "pc"), 0);

    LoginRespInfo info;
    EXPECT_EQ(c->getQrLoginuserInfo(uuid, info, "SN-1", "Linux", "PC", "3.1.0", "pc"), -1000)
        << "not confirmed yet: the reply carries no token";
    EXPECT_TRUE(info.token.empty());
    scan["state"] = "confirmed";
    // The explicit cast settles which Json::Value constructor is used, whatever integer type
    // kAlice has.
    scan["userId"] = static_cast<Json::Int64>(kAlice);
    control("POST", "/qr", scan);
    ASSERT_EQ(c->getQrLoginuserInfo(uuid, info, "SN-1", "Linux", "PC", "3.1.0", "laptop"), 0);
    EXPECT_EQ(info.userId, kAlice);
    EXPECT_EQ(info.networkType, 2);
    EXPECT_EQ(headersOf("/confirmLoginForPC")["x-device-type"].asString(), "pc");
    EXPECT_EQ(writeJson(parse(lastRequest("/confirmLoginForPC")["body"].asString())),
              R"({"uuid":")" + uuid + "\"}");

    // Fetching the user consumed the code, so asking about it again gives -1000 - 404 = -1404.
    EXPECT_EQ(c->getQrScanConfirm(uuid, "SN-1", "Linux", "PC", "3.1.0", "pc"), -1404)
        << "a used code is gone";
}

// The scan state: 1 only for exactly "noScan"; an empty or failed reply is no state at all.
struct ScanCase {
    const char* name;
    int status;
    const char* body;
    // 1 for not scanned, 0 for scanned, and a negative code when the reply gives no state.
    int expected;
};

class RestClientQrScanReplies : public RestClientSignInTest,
                                public ::testing::WithParamInterface<ScanCase> {};

TEST_P(RestClientQrScanReplies, MapToTheScanState) {
    scriptReply("POST", "/api/v2/loginQRCode/scanConfirm", GetParam().status, GetParam().body);
    EXPECT_EQ(client->getQrScanConfirm("qr-x", "SN", "os", "pc", "v", "pc"), GetParam().expected)
        << GetParam().name;
}

// The match is exact, so "noScan " with a trailing space and "NOSCAN" both count as scanned. The
// status is judged before the body: a 500 that says "noScan" is still -1500.
INSTANTIATE_TEST_SUITE_P(Replies, RestClientQrScanReplies,
                         ::testing::Values(ScanCase{"not scanned", 200, "noScan", 1},
                                           ScanCase{"trailing space", 200, "noScan ", 0},
                                           ScanCase{"other case", 200, "NOSCAN", 0},
                                           ScanCase{"scanned", 200, "scanned", 0},
                                           ScanCase{"empty", 200, "", -1000},
                                           ScanCase{"expired", 404, R"({"code":"NoSuchQRCode"})", -1404},
                                           ScanCase{"server fault", 500, "noScan", -1500}));

// Sign-in replies that name no token sign nobody in, and leave the record alone.
struct TokenlessCase {
    const char* name;
    const char* path;
    // Wraps each operation in one common signature, so that a single test body can run sign-ins
    // with different arguments.
    std::function<int(RestClient&, LoginRespInfo&)> run;
};

class RestClientTokenlessReplies : public RestClientSignInTest,
                                   public ::testing::WithParamInterface<TokenlessCase> {};

TEST_P(RestClientTokenlessReplies, AreFailures) {
    // Four ways to lack a token: no body, a body that is not JSON, a missing member, and a member
    // that is present but empty.
    for (const char* body : {"", "not json", R"({"userId":1001})", R"({"token":""})"}) {
        // The method is left empty because the operations do not share one; the renewal, for
        // instance, is a PUT.
        scriptReply("", GetParam().path, 200, body);
        LoginRespInfo info;
        // Both fields are marked, because a reply with a userId but no token must not leave a
        // half-written record behind.
        info.token = "kept";
        info.userId = 5;
        EXPECT_EQ(GetParam().run(*client, info), -1000) << GetParam().name << ": " << body;
        EXPECT_EQ(info.token, "kept");
        EXPECT_EQ(info.userId, 5);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Operations, RestClientTokenlessReplies,
    ::testing::Values(TokenlessCase{"password", "/api/v2/login",
                                    [](RestClient& c, LoginRespInfo& i) {
                                        return c.login("", "alice", "alice-pass", i, false, "SN", "os", "pc",
                                                       "v", "pc");
                                    }},
                      TokenlessCase{"domain", "/api/v2/login/pcAutoLogin",
                                    [](RestClient& c, LoginRespInfo& i) {
                                        return c.loginDomain("CORP", "alice", i, "SN", "os", "pc", "v", "pc");
                                    }},
                      TokenlessCase{"qr", "/api/v2/loginQRCode/confirmLoginForPC",
                                    [](RestClient& c, LoginRespInfo& i) {
                                        return c.getQrLoginuserInfo("u", i, "SN", "os", "pc", "v", "pc");
                                    }},
                      TokenlessCase{"renewal", "/uam/api/v2/token",
                                    [](RestClient& c, LoginRespInfo& i) { return c.refreshToken(i); }}));

TEST_F(RestClientSignInTest, RenewalLogoutAndTheWebClientId) {
    LoginRespInfo first;
    ASSERT_EQ(passwordLogin(*anonymous(), "", "alice", "alice-pass", first), 0);

    // The renewing client is built with the refresh token in the place of an access token, and
    // that is what its authorization header then carries.
    TOKEN refresh;
    refresh.token = first.refreshToken;
    RestClient renewing(refresh, configure);
    LoginRespInfo renewed;
    ASSERT_EQ(renewing.refreshToken(renewed), 0);
    EXPECT_FALSE(renewed.token.empty());
    EXPECT_NE(renewed.token, first.token);
    const Json::Value seen = lastRequest("/uam/api/v2/token");
    EXPECT_EQ(seen["method"].asString(), "PUT");
    EXPECT_EQ(seen["headers"]["authorization"].asString(), first.refreshToken);
    LoginRespInfo twice;
    EXPECT_EQ(renewing.refreshToken(twice), -1401) << "a renewal token serves once";

    // From here on the renewed token is used, which also proves that it is accepted by the server.
    TOKEN access;
    access.token = renewed.token;
    RestClient signedIn(access, configure);
    std::wstring id;
    ASSERT_EQ(signedIn.getUrlID(id), 0);
    // An empty id would pass the digits check below, since a search in an empty string finds no
    // offending character.
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(id.find_first_not_of(L"0123456789"), std::wstring::npos);

    EXPECT_EQ(signedIn.logout(), 0);
    // Logout shares its path with the renewal and differs only in the method, DELETE instead of
    // PUT.
    EXPECT_EQ(lastRequest("/uam/api/v2/token")["method"].asString(), "DELETE");
    EXPECT_EQ(signedIn.getUrlID(id), -1401) << "the token ended with the logout";
    EXPECT_EQ(signedIn.logout(), -1401);
}

TEST_F(RestClientSignInTest, TheWebClientIdIsReadInTheAnsiCodePage) {
    // The last two bytes are the UTF-8 form of a single letter, so the four bytes must come out as
    // three wide characters.
    scriptReply("GET", "/uam/api/v2/token/loginForPc", 200, "12\xc3\xa9");
    std::wstring id = L"old";
    ASSERT_EQ(client->getUrlID(id), 0);
    EXPECT_EQ(id, L"12\u00e9");
    // The failed call must leave the id from the earlier success in place rather than clear it.
    scriptReply("GET", "/uam/api/v2/token/loginForPc", 500, "");
    EXPECT_EQ(client->getUrlID(id), -1500);
    EXPECT_EQ(id, L"12\u00e9");
}

TEST_F(RestClientSignInTest, DirectoryUsersAreCreatedOnce) {
    // A negative start value cannot be mistaken for an id from the server, which is expected to be
    // above zero.
    int64_t id = -7;
    ASSERT_EQ(client->createLdapUser("dave", id), 0);
    EXPECT_GT(id, 0);
    EXPECT_EQ(parse(lastRequest("/users/ldapuser")["body"].asString())["loginName"].asString(), "dave");

    int64_t again = -7;
    // The second call for the same name is still a success, so callers cannot take the result 0 as
    // a sign that the id was filled in.
    EXPECT_EQ(client->createLdapUser("dave", again), 0);
    EXPECT_EQ(again, -7) << "an existing user (HTTP 200) leaves the id alone";

    scriptReply("POST", "/uam/api/v2/users/ldapuser", 400, R"({"code":"InvalidParameter"})");
    EXPECT_EQ(client->createLdapUser("erin", again), -1400);
    EXPECT_EQ(again, -7);
}

}  // namespace

namespace {

using testkit::RestClientCloudTest;

// Refused sign-ins: status and body in, result out, and the caller's record as it was.
struct RefusalCase {
    const char* name;
    // The path to which the case applies, or "*" to run it against each operation in the test's
    // list.
    const char* path;
    int status;
    const char* body;
    int expected;
};

class RestClientSignInRefusals : public RestClientCloudTest,
                                 public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RestClientSignInRefusals, MapToResultCodes) {
    const RefusalCase& c = GetParam();
    // The string carries a marker in and the record's content out, so that one check can tell for
    // each operation whether its record was changed.
    const std::function<int(RestClient&, std::string&)> calls[] = {
        [](RestClient& r, std::string& kept) {
            LoginRespInfo i;
            i.token = kept;
            const int code = r.login("", "alice", "alice-pass", i, false, "SN", "os", "pc", "v", "pc");
            kept = i.token;
            return code;
        },
        [](RestClient& r, std::string& kept) {
            LoginRespInfo i;
            i.token = kept;
            const int code = r.login("", "13800000001", "123456", i, true, "SN", "os", "pc", "v", "pc");
            kept = i.token;
            return code;
        },
        [](RestClient& r, std::string& kept) {
            LoginSSORespInfo i;
            i.name = L"kept";
            const int code = r.ssoLogin("", "alice", "alice-pass", i, "SN", "os", "pc", "v", "pc");
            // This record has no token to hand back, so a changed name is reported by altering the
            // marker instead.
            if (i.name != L"kept") kept = "changed";
            return code;
        },
        [](RestClient& r, std::string& kept) {
            LoginRespInfo i;
            i.token = kept;
            const int code = r.refreshToken(i);
            kept = i.token;
            return code;
        },
        [](RestClient& r, std::string& kept) { return r.getQrLoginUrl("u", kept); },
        [](RestClient& r, std::string&) { return r.logout(); },
    };
    // Paired with the calls by index. The token path stands here twice, once for the renewal and
    // once for the logout.
    const char* paths[] = {
        "/api/v2/login",     "/api/v2/verifyCodeLogin/verifyCodeCheck", "/api/v2/ssologin",
        "/uam/api/v2/token", "/api/v2/loginQRCode/getQRCodeLoginURL",   "/uam/api/v2/token"};
    // The bound follows the paths array, so a path added without its call would read past the end
    // of calls.
    for (size_t i = 0; i < sizeof(paths) / sizeof(paths[0]); ++i) {
        if (std::string(c.path) != "*" && std::string(c.path) != paths[i]) continue;
        // Names the path in a failure message, since one case runs through several operations.
        SCOPED_TRACE(paths[i]);
        expectErrorReply({c.name, "", paths[i], c.status, c.body, calls[i], c.expected});
    }
}

// A reason the client knows wins over the status: 403 with PasswordError is -1024, while 403 with
// Forbidden falls back to -1403. A status outside the mapping, such as 429, is returned as it is
// and positive, so a check for negative results alone would miss it.
INSTANTIATE_TEST_SUITE_P(
    Replies, RestClientSignInRefusals,
    ::testing::Values(RefusalCase{"wrong password", "*", 403, R"({"code":"PasswordError"})", -1024},
                      RefusalCase{"forbidden", "*", 403, R"({"code":"Forbidden"})", -1403},
                      RefusalCase{"declaration to sign", "*", 401, R"({"code":"NeedSignDeclaration"})",
                                  -1020},
                      RefusalCase{"mail login", "*", 401, R"({"code":"UseEmailLogin"})", -1025},
                      RefusalCase{"client refused", "*", 401, R"({"code":"ClientUnauthorized"})", -1021},
                      RefusalCase{"address refused", "*", 401, R"({"code":"IPUnauthorized"})", -1022},
                      RefusalCase{"account or mobile login", "*", 401,
                                  R"({"code":"UseAccountMobileLoginException"})", -1030},
                      RefusalCase{"wrong code", "*", 400, R"({"code":"verifycodeError"})", -1023},
                      RefusalCase{"server fault", "*", 500, "", -1500},
                      RefusalCase{"unavailable", "*", 503, "<html>", -1503},
                      RefusalCase{"unknown status", "*", 429, "", 429}));

}  // namespace
