// The account manager against the test cloud: sign-in by each method, what an accepted reply
// leaves in the context, its credentials and the per-user file, the device identity and the
// account questions.
#include <grp.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cloudwire/client/RestClient.h"
#include "cloudwire/model/Configure.h"
#include "common/foundation/CInIHelper.h"
#include "common/foundation/Utility.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/CredentialMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserContextMgr.h"
#include "common/session/UserInfoMgr.h"
#include "tools/testkit/session/SessionTestSupport.h"
#include "tools/testcloud/fixture/TestCloud.h"
#include "tools/testkit/KerberosRealm.h"
#include "tools/testkit/TempDir.h"
#include "tools/testkit/TinyProxy.h"

using namespace sessiontest;

namespace {

// Parse errors are dropped: text that is not JSON gives a null or partly filled value. Reading a
// missing member of a null value gives an empty string, so a bad body shows up as a failed
// comparison in the calling test and not here.
Json::Value parse(const std::string& text) {
    Json::Value value;
    std::istringstream in(text);
    Json::CharReaderBuilder builder;
    std::string errors;
    Json::parseFromStream(builder, in, &value, &errors);
    return value;
}

// The closing brace is added last, so extra has to begin with a comma and hold whole members, as
// in `,"needChangePassword":true`. With no extra the text is already a complete reply. Callers
// also change the lifetime by replacing the text 3600, which occurs once in the fixed part.
std::string completeReply(const std::string& extra = std::string()) {
    return R"({"userId":1001,"cloudUserId":1001,"loginName":"alice","enterpriseId":1,"accountId":1,)"
           R"("token":"scripted-token","refreshToken":"scripted-refresh","timeout":3600)" +
           extra + "}";
}

}  // namespace

// Fixture for the account manager tests. A sign-in goes through account(), and its effects are
// then read back from three places: the context and its credentials, the per-user settings file
// through userValue(), and the cloud's journal through lastLogin(). The fixture's own code keeps
// no manager pointer or settings between calls, so each look shows the state of that moment.
class UserInfoMgrTest : public SessionTest {
protected:
    // The manager is fetched through the context on each call, so a test that releases the
    // registry holds no old pointer through this helper.
    UserInfoMgr* account() { return first()->getUserInfoMgr(); }

    // The signed-in user's own settings file, Linux form and Windows form.
    std::string userFile(int64_t id = kAlice) const {
        // The id stands twice in the path, once for each of two directory levels: for 1001 it ends
        // in UserData/1001/1001/Config.ini. It has to name the same file as userFileW(), because
        // tests write, stat and search the file by this form and read its keys by the other.
        return sub("local/Zivra/UserData/" + std::to_string(id) + "/" + std::to_string(id) + "/Config.ini");
    }
    std::wstring userFileW(int64_t id = kAlice) const {
        return L"C:\\local\\Zivra\\UserData\\" + std::to_wstring(id) + L"\\" + std::to_wstring(id) +
               L"\\Config.ini";
    }
    // The file is opened anew for each value, so the answer is what is stored now. The default
    // `<absent>` keeps a missing key apart from a key stored with an empty value; the automatic
    // domain sign-in relies on that when it expects an empty PassWord.
    std::wstring userValue(const wchar_t* key, int64_t id = kAlice) const {
        CInIHelper ini(userFileW(id));
        return ini.readString(L"USERINFO", key, L"<absent>");
    }
    // Returns a snapshot: changing it does not reach the session. A test that has to alter live
    // settings goes through getConfigure() instead.
    Configure settings() {
        Configure copy;
        first()->getConfigureMgr()->copyConfigure(copy);
        return copy;
    }
    // The entry's "body" is itself JSON kept as text, so callers pass it to parse() before they
    // look at its members, while "headers" can be read directly.
    Json::Value lastLogin() { return cloud().lastRequest("/api/v2/login"); }
    // Asks the test cloud which code it issued for a recipient. When the answer has no code the
    // result is an empty string, so callers assert that it is not empty before using it. The
    // recipient goes into the query as it stands and therefore has to be plain digits or similar.
    std::string code(const std::string& to) {
        return cloud().request("GET", "/__control/codes?to=" + to).json()["code"].asString();
    }
    // A status other than 200 gives false. Callers assert on it, since a control that was not
    // accepted would leave the cloud in its former state and make the later checks test something
    // else.
    bool control(const std::string& path, const Json::Value& body) {
        Json::StreamWriterBuilder writer;
        return cloud().request("POST", "/__control/" + path, Json::writeString(writer, body)).status == 200;
    }
    // A null mode removes the variable, which is not the same as setting it to an empty text.
    void setQuilletMode(const char* mode) {
        if (mode == nullptr) {
            unsetenv("ZIVRA_TEST_QUILLET");
        } else {
            // The last argument makes setenv replace a value that is already there. Without it, a
            // test that goes from "next" to "empty-name" would stay in the first mode.
            setenv("ZIVRA_TEST_QUILLET", mode, 1);
        }
    }
    void TearDown() override {
        // The environment belongs to the whole process, so a mode left set would change the device
        // identity in the next test. GoogleTest runs TearDown after a failed ASSERT too, which is
        // why the cleaning is here and not at the end of the tests.
        unsetenv("ZIVRA_TEST_QUILLET");
        SessionTest::TearDown();
    }
};

// ---- password sign-in ----

TEST_F(UserInfoMgrTest, APasswordSignInGivesTheContextItsIdentityTokensAndFile) {
    ASSERT_EQ(0, account()->authen(L"alice", L"alice-pass", false));
    EXPECT_EQ(kAlice, first()->id.id);
    EXPECT_EQ(0, first()->id.parentId);
    EXPECT_EQ(UserContext_User, first()->id.type);
    // For a signed-in user the two ids are the same. They part in a team space context, where
    // getCloudUserId() gives the team space and getUserId() still gives the user.
    EXPECT_EQ(kAlice, account()->getCloudUserId());
    EXPECT_EQ(kAlice, account()->getUserId());
    EXPECT_EQ(L"alice", account()->getUserName());
    EXPECT_EQ(L"alice", account()->getDisplayName()) << "from the server's user record";
    EXPECT_EQ(L"user", account()->getRole());
    const TOKEN token = first()->getCredentialMgr()->getToken();
    const TOKEN refresh = first()->getCredentialMgr()->getRefreshToken();
    EXPECT_FALSE(token.token.empty());
    EXPECT_FALSE(refresh.token.empty());
    // The server states lifetimes in seconds and the credentials keep whole minutes, so 3600
    // seconds are held as 60. Both tokens get the same lifetime.
    EXPECT_EQ(kTokenLifetimeSeconds / 60, token.lifetimeMinutes);
    EXPECT_EQ(kTokenLifetimeSeconds / 60, refresh.lifetimeMinutes);
    EXPECT_EQ(L"test-host", account()->getDeviceName());

    // The per-user file: the name as typed, the password enciphered, login type 0, owner only.
    EXPECT_EQ(L"alice", userValue(L"UserName"));
    const std::wstring stored = userValue(L"PassWord");
    EXPECT_NE(L"alice-pass", stored);
    EXPECT_EQ(L"alice-pass", unprotectPassword(stored));
    // Sealed for the user: the key built into the program (the older form's) opens nothing.
    EXPECT_TRUE(isProtectedPassword(stored)) << wstringToUtf8(stored);
    EXPECT_NE(L"alice-pass", decryptString(stored));
    // The older decryption is tried on the whole text and again without its first three
    // characters, so that a leading marker alone cannot be what makes it fail. The call needs at
    // least three characters, as substr throws when the start lies past the end.
    EXPECT_NE(L"alice-pass", decryptString(stored.substr(3)));
    EXPECT_EQ(L"0", userValue(L"LoginType"));
    struct stat st {};
    ASSERT_EQ(0, ::stat(userFile().c_str(), &st));
    // The mask 077 keeps the group and other permission bits: mode 0600 gives 0 and passes, 0640
    // gives 040 and fails.
    EXPECT_EQ(0u, st.st_mode & 077) << "the file is its owner's alone";
    const std::string text = testkit::readFile(userFile());
    // The raw text is searched, not single keys, so a secret written under any section or key name
    // would be found. The access token is looked for as well, because it belongs in memory and not
    // in this file.
    EXPECT_EQ(std::string::npos, text.find("alice-pass"));
    EXPECT_EQ(std::string::npos, text.find(token.token));
    EXPECT_EQ(L"alice", settings().UserName);
    EXPECT_EQ(L"test-host", settings().DeviceName);

    // The request carried the device identity.
    const Json::Value headers = lastLogin()["headers"];
    EXPECT_EQ("test-device-1", headers["x-device-sn"].asString());
    EXPECT_EQ("pc", headers["x-device-type"].asString());
    EXPECT_FALSE(headers["x-device-os"].asString().empty());
    EXPECT_FALSE(headers["x-device-name"].asString().empty());
    EXPECT_FALSE(headers["x-client-version"].asString().empty());

    // The token works for the session's next calls.
    StorageUserInfo me;
    EXPECT_EQ(0, account()->getCurUserInfo(kAlice, me));
    EXPECT_EQ("alice", me.loginName);
}

// A single backslash or slash splits the account into domain and user name. With two separators
// nothing is split: `a\b\c` is sent whole as the login name with an empty domain. The cases run in
// one session, so the terminal summary has to follow each attempt, even a refused one, while the
// stored name is compared only after a sign-in that was accepted.
TEST_F(UserInfoMgrTest, AccountTextsSplitIntoDomainAndUserName) {
    struct Case {
        const wchar_t* typed;
        const char* domain;
        const char* userName;
        bool signsIn;
    };
    const Case cases[] = {
        {L"CORP\\alice", "CORP", "alice", true}, {L"CORP/alice", "CORP", "alice", true},
        {L"alice", "", "alice", true},           {L"a\\b\\c", "", "a\\b\\c", false},
        {L"a/b/c", "", "a/b/c", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wstringToUtf8(c.typed));
        const int result = account()->authen(c.typed, L"alice-pass", false);
        EXPECT_EQ(c.signsIn, result == 0) << result;
        const Json::Value body = parse(lastLogin()["body"].asString());
        EXPECT_EQ(c.userName, body["loginName"].asString());
        std::string id, type, os, name, version, lastType, lastOs, lastName, lastAgent, user, domain, status;
        account()->getTerminalInfo(id, type, os, name, version, lastType, lastOs, lastName, lastAgent, user,
                                   domain, status);
        EXPECT_EQ(c.userName, user);
        EXPECT_EQ(c.domain, domain);
        if (c.signsIn) {
            EXPECT_EQ(c.typed, account()->getUserName()) << "kept as typed";
            EXPECT_EQ(c.typed, userValue(L"UserName"));
        }
    }
}

// Two kinds of failure are told apart. Empty input gives -1000 and sends nothing; an account the
// server refuses gives -1024 after one request, with the same code for a wrong password and an
// unknown user. The four cases share a context that never signed in, so the checks for an unknown
// type, id 0, no token and no file hold after each of them.
TEST_F(UserInfoMgrTest, BadInputAndRefusalsChangeNothing) {
    struct Case {
        const char* what;
        const wchar_t* account;
        const wchar_t* password;
        int result;
        bool sent;
    };
    const Case cases[] = {
        {"empty account", L"", L"alice-pass", -1000, false},
        {"empty password", L"alice", L"", -1000, false},
        {"wrong password", L"alice", L"wrong", -1024, true},
        {"unknown user", L"nobody", L"alice-pass", -1024, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The journal is emptied for each case, so the request count below belongs to this case
        // alone.
        cloud().clearJournal();
        EXPECT_EQ(c.result, account()->authen(c.account, c.password, false));
        EXPECT_EQ(c.sent ? 1 : 0, cloud().countRequests("/api/v2/login"));
        EXPECT_EQ(UserContext_Unknown, first()->id.type);
        EXPECT_EQ(0, account()->getCloudUserId());
        EXPECT_TRUE(first()->getCredentialMgr()->getToken().token.empty());
        EXPECT_FALSE(std::filesystem::exists(userFile()));
    }
}

// A reply counts as complete only with both tokens, a login name and a lifetime; lacking one of
// them it gives -1000 and stores nothing. A complete reply that demands a new password returns
// -1017 but is stored like a success, so a result other than 0 does not by itself mean that the
// session is unchanged.
TEST_F(UserInfoMgrTest, LoginRepliesAreStoredByTheirRules) {
    struct Case {
        const char* what;
        std::string body;
        int result;
        bool stored;
        int lifetimeMinutes;
    };
    // Lifetimes are cut down to whole minutes: 3599 seconds give 59, and 59 seconds give 0 and are
    // still accepted and stored. The replace calls swap the text 3600 inside a fresh
    // completeReply(), leaving the other members as they were.
    const Case cases[] = {
        {"a token without a renewal token",
         R"({"userId":1001,"cloudUserId":1001,"loginName":"alice","token":"t","timeout":3600})", -1000, false,
         0},
        {"no login name",
         R"({"userId":1001,"cloudUserId":1001,"token":"t","refreshToken":"r","timeout":3600})", -1000, false,
         0},
        {"no lifetime",
         R"({"userId":1001,"cloudUserId":1001,"loginName":"alice","token":"t","refreshToken":"r"})", -1000,
         false, 0},
        {"3599 seconds", completeReply().replace(completeReply().find("3600"), 4, "3599"), 0, true, 59},
        {"59 seconds", completeReply().replace(completeReply().find("3600"), 4, "59"), 0, true, 0},
        {"must change the password", completeReply(R"(,"needChangePassword":true)"), -1017, true, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both sides start over for each case, since a session or a file left by one case would
        // satisfy or spoil the checks of the next. The context is created again after the registry
        // is released, and pointers to the former one must not be used any more.
        ASSERT_TRUE(cloud().reset());
        UserContextMgr::releaseInstance();
        UserContext* context = UserContextMgr::getInstance()->createUserContext(kMainWindow);
        UserInfoMgr* manager = context->getUserInfoMgr();
        Json::Value s(Json::objectValue);
        s["method"] = "POST";
        s["path"] = "/api/v2/login";
        s["status"] = 200;
        s["body"] = c.body;
        // The header goes out with each of the replies, so a network type of 0 after the forced
        // password change comes from the client not taking it over, and not from the server
        // leaving it out.
        s["headers"]["x-network-type"] = "7";
        script(s);
        EXPECT_EQ(c.result, manager->authen(L"alice", L"alice-pass", false));
        const TOKEN token = context->getCredentialMgr()->getToken();
        // A rejected reply has to leave no trace at all in the session: no token, no identity, no
        // user id. The remaining checks read stored values and are skipped for it.
        if (!c.stored) {
            EXPECT_TRUE(token.token.empty());
            EXPECT_EQ(UserContext_Unknown, context->id.type);
            EXPECT_EQ(0, manager->getCloudUserId());
            continue;
        }
        EXPECT_EQ("scripted-token", token.token);
        EXPECT_EQ("scripted-refresh", context->getCredentialMgr()->getRefreshToken().token);
        EXPECT_EQ(c.lifetimeMinutes, token.lifetimeMinutes);
        EXPECT_EQ(kAlice, context->id.id);
        EXPECT_EQ(L"0", userValue(L"LoginType"));
        EXPECT_EQ(L"alice-pass", unprotectPassword(userValue(L"PassWord")));
        // The network type comes only with a sign-in that needs nothing more.
        EXPECT_EQ(c.result == 0 ? 7 : 0, manager->getNetworkType());
    }
}

// The server's quota arrives in units of 1024 and is pooled with the user's own limit; the smaller
// one wins, and 0 means no limit on that side. A quota of 100 is 102400, so an own limit of 50000
// stays in force, while without an own limit 102400 applies. A quota of 10 is 10240 and beats
// 50000. One quota other than 0 turns the limit on for both directions; with none it stays off,
// though the own values are still carried over.
TEST_F(UserInfoMgrTest, ServerQuotasMeetTheUsersOwnLimits) {
    struct Case {
        const char* what;
        int64_t uploadQos, downloadQos;
        int64_t ownUpload, ownDownload;
        bool spareOn;
        int64_t pooledUpload, pooledDownload;
    };
    const Case cases[] = {
        {"quota above the own limit", 100, 0, 50000, 0, true, 50000, 0},
        {"quota without an own limit", 100, 0, 0, 0, true, 102400, 0},
        {"no quota", 0, 0, 50000, 60000, false, 50000, 60000},
        {"quota below the own limit", 10, 20, 50000, 60000, true, 10240, 20480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::create_directories(std::filesystem::path(userFile()).parent_path());
        // The user's limits have to be in the file before the sign-in, which is when the two sides
        // are pooled. The directory is created first because no sign-in has made it yet in the
        // first round. UseSpeedLimit=0 shows that the own values count even while the user's
        // switch is off.
        ASSERT_TRUE(testkit::writeFile(
            userFile(), "[NETWORK]\r\nUseSpeedLimit=0\r\nMaxUploadSpeed=" + std::to_string(c.ownUpload) +
                            "\r\nMaxDownloadSpeed=" + std::to_string(c.ownDownload) + "\r\n"));
        scriptReply("POST", "/api/v2/login", 200,
                    completeReply(",\"uploadQos\":" + std::to_string(c.uploadQos) +
                                  ",\"downloadQos\":" + std::to_string(c.downloadQos)));
        ASSERT_EQ(0, account()->authen(L"alice", L"alice-pass", false));
        const Configure now = settings();
        EXPECT_EQ(c.spareOn, now.SpareSpeedLimit.UseSpeedLimit);
        EXPECT_EQ(c.uploadQos * 1024, now.SpareSpeedLimit.MaxUploadSpeed);
        EXPECT_EQ(c.downloadQos * 1024, now.SpareSpeedLimit.MaxDownloadSpeed);
        EXPECT_EQ(c.spareOn, now.PooledSpeedLimit.UseSpeedLimit);
        EXPECT_EQ(c.pooledUpload, now.PooledSpeedLimit.MaxUploadSpeed);
        EXPECT_EQ(c.pooledDownload, now.PooledSpeedLimit.MaxDownloadSpeed);
    }
}

TEST_F(UserInfoMgrTest, ADeclarationToSignIsFetchedWithTheSignIn) {
    // The cloud is started over with a single user who still has a declaration to accept, so the
    // sign-in below meets that state from the beginning.
    ASSERT_TRUE(cloud().reset(
        R"({"users":[{"id":1001,"loginName":"alice","password":"alice-pass","needDeclaration":true}]})"));
    ASSERT_EQ(0, account()->authen(L"alice", L"alice-pass", false));
    const DeclarationInfo declaration = account()->getDeclarationInfo();
    EXPECT_TRUE(declaration.needDeclaration);
    EXPECT_FALSE(declaration.declaration.empty());
    // One request in total, although the declaration has been read by now: getDeclarationInfo()
    // hands out what was fetched and does not ask a second time.
    EXPECT_EQ(1, cloud().countRequests("/declaration/pc"));
}

// ---- other sign-in methods ----

TEST_F(UserInfoMgrTest, AVerificationCodeSignsInByMobileNumber) {
    // The test cloud's numbers end in the user id: for alice, 1380000 and 1001 make 13800001001.
    const std::wstring mobile = L"1380000" + std::to_wstring(kAlice);
    TwoMsgCheck check;
    ASSERT_EQ(0, account()->getPhoneMsgInfo(mobile, check));
    const std::string sent = code(wstringToUtf8(mobile));
    ASSERT_FALSE(sent.empty());
    // The wrong code must differ from the one that was issued. It is 000000, unless that happens
    // to be the real code, in which case 111111 is used.
    EXPECT_NE(0, account()->authen(mobile, L"000000" == utf8ToWString(sent) ? L"111111" : L"000000", true))
        << "a wrong code";
    // A second code is requested so that the accepted sign-in does not depend on whether the first
    // code outlives a wrong attempt.
    ASSERT_EQ(0, account()->getPhoneMsgInfo(mobile, check));
    ASSERT_EQ(0, account()->authen(mobile, utf8ToWString(code(wstringToUtf8(mobile))), true));
    EXPECT_EQ(kAlice, first()->id.id);
    EXPECT_EQ(mobile, account()->getUserName());
    EXPECT_EQ(L"0", userValue(L"LoginType"));
    // Both attempts were checked by the server: the wrong code was not turned down by the client
    // on its own.
    EXPECT_EQ(2, cloud().countRequests("/verifyCodeLogin/verifyCodeCheck"));
}

TEST_F(UserInfoMgrTest, TheDomainAutoLoginSignsInTheWindowsUser) {
    // These two variables supply the domain and the user name that the automatic sign-in sends;
    // authenDomain() takes no arguments, so this is the only way the test can choose them.
    testkit::ScopedEnv domain("ZIVRA_DNSDOMAIN", kDomain);
    testkit::ScopedEnv user("ZIVRA_USERNAME", "bob");
    ASSERT_EQ(0, account()->authenDomain());
    EXPECT_EQ(kBob, first()->id.id);
    const Json::Value request = cloud().lastRequest("/login/pcAutoLogin");
    const Json::Value body = parse(request["body"].asString());
    EXPECT_EQ(kDomain, body["domain"].asString());
    EXPECT_EQ("bob", body["loginName"].asString());
    EXPECT_EQ(L"", account()->getUserName()) << "the auto-login keeps no login name";
    EXPECT_EQ(L"", userValue(L"PassWord", kBob)) << "nor a password";

    // This overrides a variable that the object above already set. Local objects end in reverse
    // order, so this override ends before the one for bob.
    testkit::ScopedEnv stranger("ZIVRA_USERNAME", "mallory");
    EXPECT_EQ(-1024, account()->authenDomain());
}

TEST_F(UserInfoMgrTest, SingleSignOnUsesTheStoredAccount) {
    LoginSSORespInfo cookie;
    // ssoLogin() is given no account; it takes the one left by an earlier sign-in. Before there is
    // one it fails with -1000, the same code as for empty input.
    EXPECT_EQ(-1000, account()->ssoLogin(cookie)) << "nobody signed in yet";
    ASSERT_EQ(0, account()->authen(L"alice", L"alice-pass", false));
    ASSERT_EQ(0, account()->ssoLogin(cookie));
    EXPECT_EQ(L"sso-session", cookie.name);
    EXPECT_FALSE(cookie.value.empty());
    const Json::Value body = parse(cloud().lastRequest("/ssologin")["body"].asString());
    EXPECT_EQ("alice", body["loginName"].asString());
}

TEST_F(UserInfoMgrTest, AQrCodeSignsInOnceThePhoneConfirms) {
    // The id is chosen by the client: it goes into the address shown as the QR code, and the same
    // id is then used for both polls and for the phone's side, which the test plays through the
    // control calls.
    const std::string uuid = "0123456789abcdef0123456789abcdef";
    std::string url;
    ASSERT_EQ(0, account()->getQrLoginUrl(uuid, url));
    EXPECT_NE(std::string::npos, url.find(uuid));
    // Both polls answer 1 for "not yet" and 0 for "done", but wait for different steps:
    // getQrScanConfirm() for the scan, getQrLoginuserInfo() for the confirmation. After "scanned"
    // the first therefore gives 0 while the second still gives 1.
    EXPECT_EQ(1, account()->getQrScanConfirm(uuid)) << "not scanned yet";
    Json::Value phone(Json::objectValue);
    phone["uuid"] = uuid;
    phone["state"] = "scanned";
    ASSERT_TRUE(control("qr", phone));
    EXPECT_EQ(0, account()->getQrScanConfirm(uuid));
    EXPECT_EQ(1, account()->getQrLoginuserInfo(uuid)) << "scanned, not confirmed";
    EXPECT_EQ(UserContext_Unknown, first()->id.type) << "nothing changes before the confirmation";
    phone["state"] = "confirmed";
    phone["userId"] = static_cast<Json::Int64>(kCarol);
    ASSERT_TRUE(control("qr", phone));
    // This poll is what completes the sign-in: once the phone has confirmed, it takes over the
    // identity and writes the per-user file with login type 2. Calling it earlier changes nothing.
    ASSERT_EQ(0, account()->getQrLoginuserInfo(uuid));
    EXPECT_EQ(kCarol, first()->id.id);
    EXPECT_EQ(L"2", userValue(L"LoginType", kCarol));
    EXPECT_EQ(L"", account()->getUserName()) << "the login name stays as it was";
    std::string id, type, os, name, version, lastType, lastOs, lastName, lastAgent, user, domain, status;
    account()->getTerminalInfo(id, type, os, name, version, lastType, lastOs, lastName, lastAgent, user,
                               domain, status);
    // The name from the reply goes into the terminal summary only; getUserName() keeps what was
    // typed in, which is nothing here.
    EXPECT_EQ("carol", user);
    EXPECT_EQ("test-device-1",
              cloud().lastRequest("/confirmLoginForPC")["headers"]["x-device-sn"].asString());

    // After a QR-code login in a fresh process nothing is stored to sign in with.
    UserContextMgr::releaseInstance();
    UserContext* fresh = UserContextMgr::getInstance()->createUserContext(kMainWindow);
    cloud().clearJournal();
    // No password came with the QR code, so signing in again has nothing to send and fails with
    // -1000 before any request. The journal was cleared just above so that the count covers this
    // call alone.
    EXPECT_EQ(-1000, fresh->getUserInfoMgr()->reLogin());
    EXPECT_EQ(0, cloud().countRequests("/api/v2/login"));
}

// A poll has three outcomes that must not be mixed up: 0 for signed in, 1 for not confirmed yet,
// anything else for a failure. A failure reported as 1 would look like a reason to go on polling.
// None of the cases may change the session.
TEST_F(UserInfoMgrTest, AQrPollReportsRefusalsAndFailuresAsThemselves) {
    struct Case {
        const char* what;
        Json::Value script;
        bool failed;  // any failure code, but never "not confirmed yet"
        int result;
    };
    // Both refusals come with status 401 and differ only in the code in the body, so the client
    // has to read the body to tell -1021 for the device from -1022 for the address.
    Json::Value device(Json::objectValue);
    device["path"] = "/api/v2/loginQRCode/confirmLoginForPC";
    device["status"] = 401;
    device["body"] = R"({"code":"ClientUnauthorized","message":"scripted"})";
    Json::Value address = device;
    address["body"] = R"({"code":"IPUnauthorized","message":"scripted"})";
    Json::Value cut(Json::objectValue);
    cut["path"] = "/api/v2/loginQRCode/confirmLoginForPC";
    // With no bytes let through, the connection ends before the reply begins, so the client has no
    // status to go by. The exact code is left open, as it is for the failing server.
    cut["cutAfterBytes"] = 0;
    Json::Value broken = device;
    broken["status"] = 500;
    broken["body"] = "scripted";
    const Case cases[] = {
        {"the device is refused", device, false, -1021},
        {"the address is refused", address, false, -1022},
        {"the connection is cut", cut, true, 0},
        {"the server fails", broken, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script(c.script);
        const int result = account()->getQrLoginuserInfo("feedfacefeedfacefeedfacefeedface");
        // For these cases only the meaning is fixed: the result is neither a success nor "not
        // confirmed yet".
        if (c.failed) {
            EXPECT_NE(0, result);
            EXPECT_NE(1, result);
        } else {
            EXPECT_EQ(c.result, result);
        }
        EXPECT_EQ(UserContext_Unknown, first()->id.type);
    }
}

// The two-factor calls pass on what the server says and leave the session alone: after switching
// the check on, requesting a code, and trying a wrong and a right one, the context still has no
// user. The result of the check is for the caller to act upon.
TEST_F(UserInfoMgrTest, TwoFactorChecksPassThroughTheServersAnswers) {
    TwoFactorAuthInfo info;
    ASSERT_EQ(0, account()->getTwoFactorAuth("alice", info));
    EXPECT_FALSE(info.twoFactorsAuthIsOn);
    Json::Value on(Json::objectValue);
    on["loginName"] = "alice";
    on["on"] = true;
    ASSERT_TRUE(control("twofactor", on));
    ASSERT_EQ(0, account()->getTwoFactorAuth("alice", info));
    EXPECT_TRUE(info.twoFactorsAuthIsOn);
    const std::string mobile = "1380000" + std::to_string(kAlice);
    EXPECT_EQ(mobile, info.mobile);

    TwoMsgCheck check;
    ASSERT_EQ(0, account()->getCheckMsgCode(mobile, "", check));
    const std::string sent = code(mobile);
    ASSERT_FALSE(sent.empty());
    // As with the sign-in by mobile number, the wrong code is chosen to differ from the issued
    // one, and a new code is requested afterwards for the accepted check.
    EXPECT_NE(0, account()->checkVerCode(mobile, "", sent == "000000" ? "111111" : "000000", check));
    ASSERT_EQ(0, account()->getCheckMsgCode(mobile, "", check));
    EXPECT_EQ(0, account()->checkVerCode(mobile, "", code(mobile), check));
    EXPECT_EQ(UserContext_Unknown, first()->id.type) << "the checks change no state";
}

// ---- signing in again and out ----

TEST_F(UserInfoMgrTest, ExpiredTokensAndARefusedRenewalSignInAgainByTheStoredType) {
    // The account is stored as typed, with its domain, yet the later request must name only alice.
    // So signing in again has to split the stored text the same way as the first sign-in did.
    ASSERT_EQ(0, account()->authen(L"CORP/alice", L"alice-pass", false));
    const std::string old = first()->getCredentialMgr()->getToken().token;
    // The token has to be out of date on both sides. Moving the cloud's clock by a hundred
    // lifetimes ends it on the server, and the lifetime of 0 set below makes the client see it as
    // due for renewal.
    ASSERT_TRUE(cloud().advanceClock(kTokenLifetimeSeconds * 100));
    TOKEN token = first()->getCredentialMgr()->getToken();
    token.lifetimeMinutes = 0;
    first()->getCredentialMgr()->setToken(token);
    // The renewal itself is refused, so updateCredentialInfo() has one way left to succeed: a full
    // sign-in with the stored account. The checks below see both steps, first one renewal request,
    // then a login request.
    scriptReply("PUT", "/uam/api/v2/token", 401, R"({"code":"TokenExpired","message":"scripted"})");
    cloud().clearJournal();
    ASSERT_EQ(0, first()->getCredentialMgr()->updateCredentialInfo());
    EXPECT_EQ(1, cloud().countRequests("/uam/api/v2/token")) << "the renewal was tried";
    const Json::Value body = parse(lastLogin()["body"].asString());
    EXPECT_EQ("alice", body["loginName"].asString()) << "with the stored account and password";
    EXPECT_NE(old, first()->getCredentialMgr()->getToken().token);
    StorageUserInfo me;
    // The server's clock is still far ahead, so a request that is accepted now cannot have used
    // the former token.
    EXPECT_EQ(0, account()->getCurUserInfo(kAlice, me)) << "the new token works";
}

TEST_F(UserInfoMgrTest, SignOutEndsTheServerSessionOnly) {
    ASSERT_EQ(0, account()->authen(L"alice", L"alice-pass", false));
    const std::string token = first()->getCredentialMgr()->getToken().token;
    ASSERT_EQ(0, account()->logout());
    // The request is made directly, with the old token and past the client, so the 401 comes from
    // the server having ended the session and not from something the client cleared.
    EXPECT_EQ(401, cloud().request("GET", "/uam/api/v2/users/1001", "", token).status);
    EXPECT_EQ(kAlice, account()->getCloudUserId()) << "the local state stays";
    // logout() leaves the token in place although the server no longer accepts it, so a token
    // being present does not prove that the session is alive.
    EXPECT_EQ(token, first()->getCredentialMgr()->getToken().token);
}

TEST_F(UserInfoMgrTest, OnlyTheSignedInContextSignsOutWhenItEnds) {
    ASSERT_EQ(0, account()->authen(L"alice", L"alice-pass", false));
    // The team space context hangs under alice's context. It has its own manager, which answers
    // with the team space as cloud user and alice as user.
    UserContext* team =
        registry()->createUserContext(first(), kFirstTeamspace, UserContext_Teamspace, L"Team");
    ASSERT_NE(nullptr, team);
    ASSERT_NE(nullptr, team->getUserInfoMgr());
    EXPECT_EQ(kFirstTeamspace, team->getUserInfoMgr()->getCloudUserId());
    EXPECT_EQ(kAlice, team->getUserInfoMgr()->getUserId());
    cloud().clearJournal();
    // The id is copied because removing the context ends the object it is stored in.
    const UserContextId teamId = team->id;
    ASSERT_EQ(0, registry()->removeUserContext(teamId));
    EXPECT_EQ(0, cloud().countRequests("/uam/api/v2/token"));
    UserContextMgr::releaseInstance();
    // Releasing the registry ends alice's own context, and that sends the DELETE. Since the
    // journal was cleared after the sign-in and the removal of the team space sent nothing to this
    // address, the last request there is the sign-out.
    const Json::Value signOut = cloud().lastRequest("/uam/api/v2/token");
    EXPECT_EQ("DELETE", signOut["method"].asString());
}

// ---- device identity ----

TEST_F(UserInfoMgrTest, TheDeviceIdentityIsReadFromTheLibraryAtEverySignIn) {
    // The library is put in place again within one process, so an identity that was read once and
    // kept would fail the first case: it would still say test-host where test-host-2 is expected.
    // When the reading fails, its code becomes the result of the sign-in and no login request goes
    // out.
    struct Case {
        const char* what;
        const char* library;
        const char* mode;
        int result;
        const wchar_t* deviceName;  // after the reading
    };
    // Each case starts from a reading of the first values.
    const Case cases[] = {
        {"another computer", "scripted", "next", 0, L"test-host-2"},
        {"an empty host name", "scripted", "empty-name", -1000, L""},
        {"a refused property", "scripted", "refuse-os", 1168, L"test-host"},
        {"no export", "noexport", nullptr, 127, L"test-host"},
        {"no library", "none", nullptr, -9103, L"test-host"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(installQuillet("scripted"));
        // The mode of the previous case is still in the environment, so it is removed before the
        // sign-in that restores the first values. Without this the device name expected after a
        // failure would be that of another case.
        setQuilletMode(nullptr);
        ASSERT_EQ(0, account()->authen(L"alice", L"alice-pass", false));
        ASSERT_TRUE(installQuillet(c.library));
        setQuilletMode(c.mode);
        cloud().clearJournal();
        EXPECT_EQ(c.result, account()->authen(L"alice", L"alice-pass", false));
        EXPECT_EQ(c.result == 0 ? 1 : 0, cloud().countRequests("/api/v2/login"))
            << "nothing is sent without it";
        EXPECT_EQ(c.deviceName, account()->getDeviceName()) << wstringToUtf8(account()->getDeviceName());
    }
    // A reading that stops at the host name keeps the new id and the former OS version.
    ASSERT_TRUE(installQuillet("scripted"));
    // The three values come from different readings. The "next" reading leaves OS version 2.0; the
    // following one replaces the id with test-device-3 and then stops at the empty host name,
    // before it gets to the OS version. Values are thus taken over one at a time and not rolled
    // back on failure.
    setQuilletMode("next");
    ASSERT_EQ(0, account()->authen(L"alice", L"alice-pass", false));
    setQuilletMode("empty-name");
    EXPECT_EQ(-1000, account()->authen(L"alice", L"alice-pass", false));
    std::string id, type, os, name, version, lastType, lastOs, lastName, lastAgent, user, domain, status;
    account()->getTerminalInfo(id, type, os, name, version, lastType, lastOs, lastName, lastAgent, user,
                               domain, status);
    EXPECT_EQ("test-device-3", id);
    EXPECT_EQ("Test OS 2.0", os);
}

TEST_F(UserInfoMgrTest, AValueOfTheWholeBufferIsReadWholeAndNoTailCarriesOver) {
    setQuilletMode("long-id");
    ASSERT_EQ(0, account()->authen(L"alice", L"alice-pass", false));
    std::string id, type, os, name, version, lastType, lastOs, lastName, lastAgent, user, domain, status;
    account()->getTerminalInfo(id, type, os, name, version, lastType, lastOs, lastName, lastAgent, user,
                               domain, status);
    // 1023 characters and the closing zero fill a buffer of 1024. The host name read afterwards is
    // a single "h"; with the old content still in the buffer, it could come back with a tail of
    // d's.
    EXPECT_EQ(std::string(1023, 'd'), id);
    EXPECT_EQ("h", name) << "the buffer is zeroed before each property";
}

TEST_F(UserInfoMgrTest, TheTerminalSummaryBeforeAnySignInHoldsOnlyTheTypeAndVersion) {
    // The output texts start as "x", so finding them empty proves that the call cleared them and
    // did not merely leave them alone. Type and version start empty for the opposite reason: they
    // have to be filled in.
    std::string id = "x", type, os = "x", name = "x", version, lastType = "x", lastOs = "x", lastName = "x",
                lastAgent = "x", user = "x", domain = "x", status = "x";
    account()->getTerminalInfo(id, type, os, name, version, lastType, lastOs, lastName, lastAgent, user,
                               domain, status);
    EXPECT_EQ("pc", type);
    EXPECT_EQ(wstringToUtf8(settings().Version), version);
    EXPECT_FALSE(version.empty());
    for (const std::string* empty :
         {&id, &os, &name, &lastType, &lastOs, &lastName, &lastAgent, &user, &domain, &status}) {
        EXPECT_TRUE(empty->empty()) << *empty;
    }
}

TEST_F(UserInfoMgrTest, TheShippedLibraryGivesStableValues) {
#ifndef ZIVRA_QUILLET_DLL
    // Skipping at run time keeps the test visible in the results of a build without the library,
    // where leaving it out would hide that it did not run.
    GTEST_SKIP() << "this build ships no device-information library";
#else
    ASSERT_TRUE(installQuillet("shipped"));
    ASSERT_EQ(0, account()->authen(L"alice", L"alice-pass", false));
    // In this test the name first is a local value and hides the fixture's first(). The values
    // depend on the machine, so two sign-ins are compared with each other and not with fixed
    // texts.
    const Json::Value first = lastLogin()["headers"];
    ASSERT_EQ(0, account()->authen(L"alice", L"alice-pass", false));
    const Json::Value second = lastLogin()["headers"];
    for (const char* header : {"x-device-sn", "x-device-os", "x-device-name"}) {
        EXPECT_FALSE(first[header].asString().empty()) << header;
        EXPECT_EQ(first[header], second[header]) << header;
    }
#endif
}

// ---- secrets ----

TEST_F(UserInfoMgrTest, NoPasswordTokenCodeOrCookieIsLeftInTheClear) {
    // Secrets are gathered along the way and searched for at the end in the files the session left
    // behind. Each sign-in can replace the tokens, so keepTokens() has to follow each successful
    // one; a token that was not collected would go unchecked.
    std::vector<std::string> secrets = {"alice-pass", "bob-pass"};
    auto keepTokens = [&] {
        secrets.push_back(first()->getCredentialMgr()->getToken().token);
        secrets.push_back(first()->getCredentialMgr()->getRefreshToken().token);
    };
    ASSERT_EQ(0, account()->authen(L"alice", L"alice-pass", false));
    keepTokens();
    // A refused password is collected too, because a failed sign-in also passes through the code
    // that logs and stores.
    EXPECT_EQ(-1024, account()->authen(L"bob", L"bob-wrong", false));
    secrets.push_back("bob-wrong");
    const std::wstring mobile = L"1380000" + std::to_wstring(kAlice);
    TwoMsgCheck check;
    ASSERT_EQ(0, account()->getPhoneMsgInfo(mobile, check));
    const std::string sent = code(wstringToUtf8(mobile));
    secrets.push_back(sent);
    ASSERT_EQ(0, account()->authen(mobile, utf8ToWString(sent), true));
    keepTokens();
    ASSERT_EQ(0, account()->getCheckMsgCode(wstringToUtf8(mobile), "", check));
    const std::string second = code(wstringToUtf8(mobile));
    secrets.push_back(second);
    ASSERT_EQ(0, account()->checkVerCode(wstringToUtf8(mobile), "", second, check));
    const std::string uuid = "00112233445566778899aabbccddeeff";
    std::string url;
    ASSERT_EQ(0, account()->getQrLoginUrl(uuid, url));
    Json::Value phone(Json::objectValue);
    phone["uuid"] = uuid;
    // The phone goes straight to "confirmed"; getQrLoginuserInfo() needs only that state, not a
    // poll between scan and confirmation.
    phone["state"] = "confirmed";
    phone["userId"] = static_cast<Json::Int64>(kAlice);
    ASSERT_TRUE(control("qr", phone));
    ASSERT_EQ(0, account()->getQrLoginuserInfo(uuid));
    keepTokens();
    // A password sign-in comes again here, after the ones by code and by QR code, so that
    // ssoLogin() and reLogin() below work from an account and password stored by the latest
    // sign-in.
    ASSERT_EQ(0, account()->authen(L"CORP\\alice", L"alice-pass", false));
    keepTokens();
    LoginSSORespInfo cookie;
    ASSERT_EQ(0, account()->ssoLogin(cookie));
    secrets.push_back(wstringToUtf8(cookie.value));
    ASSERT_EQ(0, account()->reLogin());
    keepTokens();
    UserContextMgr::releaseInstance();  // the logs are complete once the session ended

    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root())) {
        // Libraries are left out, as they are program files put there by the test setup and not
        // something the session wrote.
        if (!entry.is_regular_file() || entry.path().extension() == ".dll") continue;
        ++files;
        const std::string text = testkit::readFile(entry.path().string());
        for (const std::string& secret : secrets) {
            // An empty text is found at position 0 of any file, so an empty secret would be
            // reported for each file. It stops the test here instead, which also shows that a
            // token or code was not obtained in the first place.
            ASSERT_FALSE(secret.empty());
            EXPECT_EQ(std::string::npos, text.find(secret)) << entry.path() << " holds " << secret;
        }
    }
    // With no files the loop would pass without having looked at anything. The lower limit guards
    // against a wrong or empty directory.
    EXPECT_GE(files, 3) << "the logs and the settings were looked at";
}

// ---- account information and server switches ----

TEST_F(UserInfoMgrTest, AccountQuestionsAreAskedOfTheServer) {
    ASSERT_EQ(0, account()->authen(L"alice", L"alice-pass", false));
    // The service addresses are built from the address the session is configured with, one path
    // for each service.
    EXPECT_EQ(utf8ToWString(cloud().baseUrl() + "/uam/api/v2"), account()->getServerUrl(SERVICE_UAM));
    EXPECT_EQ(utf8ToWString(cloud().baseUrl() + "/ufm/api/v2"), account()->getServerUrl(SERVICE_UFM));
    SystemConfigInfo system;
    EXPECT_EQ(0, account()->getSystemConfig(system));
    UpdateInfoNew update;
    EXPECT_EQ(0, account()->getUpdateInfoNew(update));
    EXPECT_FALSE(update.version.empty());
    AppUserInfo app;
    EXPECT_EQ(0, account()->getAppUserInfo(kAlice, app));
    StorageUserInfo me;
    EXPECT_EQ(0, account()->getCurUserInfo(kAlice, me));
    EXPECT_EQ("alice", me.loginName);
    // The answer for an unknown id must be a failure, even though the record passed in still holds
    // alice's data from the call before.
    EXPECT_NE(0, account()->getCurUserInfo(999999, me));
    EXPECT_EQ(0, account()->getCompanyLogo(L"C:\\logo.png"));
    EXPECT_EQ(0, account()->getUserHeadPortrail(kAlice, L"C:\\alice.png"));

    // Sharing follows the account's entry of the enterprise dictionary.
    EXPECT_EQ(0, account()->allowShare());
    Json::Value entry(Json::objectValue);
    entry["accountId"] = static_cast<Json::Int64>(account()->getAccountId());
    entry["value"] = "1";
    ASSERT_TRUE(control("dict", entry));
    EXPECT_EQ(-1, account()->allowShare());
    // Without the device identity nothing is asked.
    ASSERT_TRUE(installQuillet("none"));
    cloud().clearJournal();
    // The missing library gives the same -9103 as it does for a sign-in, and the cleared journal
    // shows that no question was sent.
    EXPECT_EQ(-9103, account()->allowShare());
    EXPECT_EQ(0, cloud().countRequests("/getEnterpriseDict/"));
}

TEST_F(UserInfoMgrTest, AnUnreachableServerGivesEmptyAnswersAndClearedSwitches) {
    ASSERT_EQ(0, account()->authen(L"alice", L"alice-pass", false));
    // Two switches are turned on in the cache first; otherwise the cleared flags expected below
    // would be no different from a cache that was never filled.
    VipRespInfo on;
    on.secretLevel = true;
    on.ONLINEEDIT = true;
    account()->setVipFlags(on);
    // The connection is cut before any byte of a reply, for both requests below (the update and
    // the secret-level query). A request that went out on a reused connection and lost it before
    // the first reply byte is sent once more on a new connection by the transport itself (the
    // server may have closed the idle connection), so each request can use up two cuts.
    Json::Value cut(Json::objectValue);
    cut["path"] = "/uam/api/v2/increamentService/check";
    cut["cutAfterBytes"] = 0;
    cut["count"] = 4;
    script(cut);
    EXPECT_NE(0, account()->updateVipInfo());
    VipRespInfo flags;
    // The output is preset to true, so reading false afterwards proves that getVipFlags() wrote
    // this member.
    flags.fullSearchable = true;
    // The failed update cleared the cached switches instead of keeping the last known ones, while
    // reading the cache still succeeds. The list of online file types behaves the other way round
    // and survives a failed request.
    EXPECT_EQ(0, account()->getVipFlags(flags));
    for (bool flag : {flags.packageOnlineCompressionable, flags.PSD_CAD, flags.fullSearchable,
                      flags.secretLevel, flags.ONLINEEDIT}) {
        EXPECT_FALSE(flag);
    }
    EXPECT_FALSE(account()->getVipSecretLevel());
    // A service the client cannot name an address for gives an empty text.
    EXPECT_EQ(L"", account()->getServerUrl(static_cast<_SERVICE_TYPE>(7)));
    // The live settings are changed here, not a copy. The address points at port 1 on the
    // loopback, where nothing is expected to listen, so the call fails without leaving the
    // machine.
    first()->getConfigureMgr()->getConfigure()->StorageServerURL = L"https://127.0.0.1:1/api/v2";
    SystemConfigInfo system;
    EXPECT_NE(0, account()->getSystemConfig(system));
}

TEST_F(UserInfoMgrTest, TheValueAddedSwitchesAreCachedOrAskedAsTheyShouldBe) {
    ASSERT_EQ(0, account()->authen(L"alice", L"alice-pass", false));
    VipRespInfo flags;
    ASSERT_EQ(0, account()->getVipFlags(flags));
    EXPECT_FALSE(flags.secretLevel) << "nothing cached yet";
    VipRespInfo two;
    two.secretLevel = true;
    two.ONLINEEDIT = true;
    account()->setVipFlags(two);
    ASSERT_EQ(0, account()->getVipFlags(flags));
    // The members are listed in the same order on both sides: on-line compression, PSD_CAD, full
    // search, secret level, on-line editing. Comparing them as one vector shows all five in a
    // single failure message.
    EXPECT_EQ((std::vector<bool>{false, false, false, true, true}),
              (std::vector<bool>{flags.packageOnlineCompressionable, flags.PSD_CAD, flags.fullSearchable,
                                 flags.secretLevel, flags.ONLINEEDIT}));
    // Asked of the server every time, leaving the cache alone.
    EXPECT_TRUE(account()->getVipSecretLevel());
    // The cache says on-line editing is on and the server says it is off. The answer is the
    // server's, and the cached value read just below is still on, so the question did not touch
    // the cache. Only updateVipInfo() brings the two together, replacing all five switches.
    EXPECT_FALSE(account()->getVipOnlineEdit());
    ASSERT_EQ(0, account()->getVipFlags(flags));
    EXPECT_TRUE(flags.ONLINEEDIT);
    ASSERT_EQ(0, account()->updateVipInfo());
    ASSERT_EQ(0, account()->getVipFlags(flags));
    EXPECT_EQ((std::vector<bool>{true, false, true, true, false}),
              (std::vector<bool>{flags.packageOnlineCompressionable, flags.PSD_CAD, flags.fullSearchable,
                                 flags.secretLevel, flags.ONLINEEDIT}));
}

// The two lists follow different rules. For editing, dots in front of a list entry are ignored and
// the extension asked for has to come without one, so docx, xlsx and pptx match while .docx does
// not; upper and lower case differ. For preview, entries count as written, so .pdf matches and pdf
// does not.
TEST_F(UserInfoMgrTest, OnlineFileTypesMatchByTheirRules) {
    ASSERT_EQ(0, account()->authen(L"alice", L"alice-pass", false));
    EXPECT_FALSE(account()->isOnlineEditType(L"docx")) << "an empty list";
    struct Reply {
        const char* what;
        const char* body;
        int sizeMax;
    };
    // The size limit carries two special values. "10" is in units of 1024 * 1024 and becomes
    // 10485760, an empty text becomes -1 for no limit, and switched-off editing gives 0 whatever
    // the text says.
    const Reply replies[] = {
        {"editing on",
         R"({"canEdit":true,"preview":".pdf;txt","preedit":"docx;.xlsx;..pptx","sizemax":"10"})",
         10 * 1024 * 1024},
        {"no size limit",
         R"({"canEdit":true,"preview":".pdf;txt","preedit":"docx;.xlsx;..pptx","sizemax":""})", -1},
        {"editing off",
         R"({"canEdit":false,"preview":".pdf;txt","preedit":"docx;.xlsx;..pptx","sizemax":"10"})", 0},
    };
    for (const Reply& r : replies) {
        SCOPED_TRACE(r.what);
        scriptReply("GET", "/ufm/api/v2/fileOnline/filetype", 200, r.body);
        ASSERT_EQ(0, account()->getOnlineEditFileType());
        EXPECT_EQ(L".pdf;txt", account()->getOnlinePreviewTypes());
        EXPECT_EQ(L"docx;.xlsx;..pptx", account()->getOnlineEditTypes());
        EXPECT_EQ(r.sizeMax, account()->getOnlineEditSizeMax());
        struct Check {
            const wchar_t* extension;
            bool edit;
            bool preview;  // while editing is on
        };
        // Zero stands for editing switched off, so both -1 and 10485760 count as on. The preview
        // answer depends on this, whereas the edit list is matched in the same way in all three
        // replies.
        const bool canEdit = r.sizeMax != 0;
        for (const Check& c :
             {Check{L"docx", true, false}, Check{L"xlsx", true, false}, Check{L"pptx", true, false},
              Check{L"DOCX", false, false}, Check{L".docx", false, false}, Check{L".pdf", false, true},
              Check{L"txt", false, true}, Check{L"pdf", false, false}}) {
            EXPECT_EQ(c.edit, account()->isOnlineEditType(c.extension)) << wstringToUtf8(c.extension);
            EXPECT_EQ(canEdit && c.preview, account()->isOnlinePreviewType(c.extension))
                << wstringToUtf8(c.extension);
        }
    }
    // A failed request keeps what was cached.
    scriptReply("GET", "/ufm/api/v2/fileOnline/filetype", 500, "scripted");
    // The failed request follows the reply with editing off, and the lists of that reply are still
    // there afterwards.
    EXPECT_NE(0, account()->getOnlineEditFileType());
    EXPECT_EQ(L"docx;.xlsx;..pptx", account()->getOnlineEditTypes());
    // Lists separated by commas, as the rights check before an online address reads them, match
    // by the same rules.
    scriptReply("GET", "/ufm/api/v2/fileOnline/filetype", 200,
                R"({"canEdit":true,"preview":"doc,.pdf","preedit":"docx,.xlsx","sizemax":"10"})");
    ASSERT_EQ(0, account()->getOnlineEditFileType());
    for (const wchar_t* extension : {L"docx", L"xlsx"}) EXPECT_TRUE(account()->isOnlineEditType(extension));
    // Asking for the whole list text must fail: it would match if the commas were not taken as
    // separators and the list were treated as one long entry.
    EXPECT_FALSE(account()->isOnlineEditType(L"docx,.xlsx"));
    EXPECT_TRUE(account()->isOnlinePreviewType(L"doc"));
    EXPECT_FALSE(account()->isOnlinePreviewType(L"doc,.pdf"));
}

// Works out from the system's group database whether the process counts as an administrator, as a
// second opinion for the answer under test. The group lookup returns storage that the next lookup
// may overwrite, so each entry is used up before the loop goes on. A group the system does not
// have is passed over.
bool inAdministratorGroup() {
    // With a size of 0 getgroups only reports how many groups there are. The second call fills the
    // list, and if its count differs the answer is false, as the list cannot be relied on.
    const int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(count > 0 ? count : 0);
    if (count > 0 && getgroups(count, groups.data()) != count) return false;
    for (const char* name : {"sudo", "wheel"}) {
        const struct group* entry = getgrnam(name);
        if (entry == nullptr) continue;
        // The effective group is compared separately, because getgroups is not bound to include it
        // in its list.
        if (entry->gr_gid == getegid()) return true;
        for (gid_t id : groups) {
            if (id == entry->gr_gid) return true;
        }
    }
    return false;
}

TEST_F(UserInfoMgrTest, TheAdministratorCheckAsksTheSystemsShellLibrary) {
    // The built-in library answers for the effective user: root, or a member of sudo or wheel.
    EXPECT_EQ(geteuid() == 0 || inAdministratorGroup(), account()->isAdministratorUser());
}

// ---- server pages in the browser ----

namespace {

// Turns `%20` into a blank and leaves other characters alone. A plus sign stays a plus, so a value
// whose blanks were encoded that way would not compare equal.
std::string percentDecoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow the percent sign: in a text of three characters `%41` passes
        // with 2 < 3, while a cut-off `%4` is copied as it stands. Two characters that do not
        // begin with a hexadecimal digit make stoi throw.
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The query values of an address, decoded.
std::map<std::string, std::string> queryOf(const std::string& address) {
    std::map<std::string, std::string> values;
    const size_t question = address.find('?');
    // An address without a question mark has no values, and the empty map then makes the callers'
    // at() throw, which fails the test.
    if (question == std::string::npos) return values;
    std::istringstream in(address.substr(question + 1));
    std::string pair;
    // The text is split before it is decoded. From `a=1&key=x%26y` come a and key, and key then
    // decodes to `x&y`; decoding first would cut the key in two at its own ampersand.
    while (std::getline(in, pair, '&')) {
        // A name without an equals sign gets an empty value, and a name that occurs twice keeps
        // the last one. Names themselves are not decoded.
        const size_t equals = pair.find('=');
        values[pair.substr(0, equals)] =
            percentDecoded(equals == std::string::npos ? "" : pair.substr(equals + 1));
    }
    return values;
}

}  // namespace

// Replaces the browser starter with a script that writes down its arguments, then signs alice in.
// A test calls OpenIE() and reads the result with lastOpened(), once for each call: the script
// runs on its own, so the record has to be waited for, and it is removed after reading so that the
// next wait sees a new one.
class OpenPageTest : public UserInfoMgrTest {
protected:
    void SetUp() override {
        UserInfoMgrTest::SetUp();
        // The opener records its arguments, one per line after their count.
        record_ = sub("opener.txt");
        const std::string opener = sub("opener.sh");
        // printf repeats its format for each argument, so a start with one address writes "1" and
        // then the address, each on its own line. The count in front is what lets lastOpened()
        // tell a full record from a partial one, and quoting "$@" keeps blanks inside an argument
        // from splitting it.
        ASSERT_TRUE(
            testkit::writeFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> '" + record_ + "'\n"));
        // The script has to be executable to be started as a program; a newly written file
        // normally is not.
        std::filesystem::permissions(opener, std::filesystem::perms(0700));
        opener_.reset(new testkit::ScopedEnv("ZIVRA_OPENER", opener));
        ASSERT_EQ(0, account()->authen(L"alice", L"alice-pass", false));
    }
    // The arguments of the opener's start, once it has written them all (it runs on its own).
    std::vector<std::string> lastOpened() {
        std::vector<std::string> last;
        const bool complete = waitFor([&] {
            if (!std::filesystem::exists(record_)) return false;
            const std::string text = testkit::readFile(record_);
            // A last line without its newline may still be growing, so the wait goes on.
            if (text.empty() || text.back() != '\n') return false;
            std::istringstream in(text);
            std::string line;
            if (!std::getline(in, line) || line.empty()) return false;
            // Text that is not a number gives 0, which the final check refuses, so the wait
            // continues instead of returning an empty list.
            const int count = std::atoi(line.c_str());
            // The lambda runs again and again on the same vector, so lines from an incomplete look
            // are dropped first.
            last.clear();
            while (static_cast<int>(last.size()) < count && std::getline(in, line)) last.push_back(line);
            return count > 0 && static_cast<int>(last.size()) == count;
        });
        EXPECT_TRUE(complete) << "the opener was not started";
        // The script appends, so a record left in place would make the next call read the old
        // count and the old arguments. Removing a file that does not exist is no error here, which
        // matters after a wait that ended without one.
        std::filesystem::remove(record_);
        return last;
    }
    std::string record_;
    std::unique_ptr<testkit::ScopedEnv> opener_;
};

TEST_F(OpenPageTest, EveryKindOfPageReachesTheBrowserAsOneArgument) {
    const std::string page = "https://127.0.0.1/web/page?a=1";
    // Kind 1 opens the address exactly as given, with no request for a key.
    account()->OpenIE(utf8ToWString(page), 1);
    EXPECT_EQ((std::vector<std::string>{page}), lastOpened());

    // A one-time key holding quotes, blanks, "&" and "#" stays one value of the address.
    const std::string key = "k \"1\"&x=2#3";
    for (int kind : {2, 3}) {
        SCOPED_TRACE(kind);
        scriptReply("GET", "/uam/api/v2/token/loginForPc", 200, key);
        account()->OpenIE(utf8ToWString(page), kind);
        // The page already has a query, so the key must be added to it: a=1 has to survive, and
        // key has to come back as one value. Unencoded, the ampersand in it would start a new
        // value named x. Kind 3 differs from kind 2 by the additional from=modifyPwd.
        const std::vector<std::string> opened = lastOpened();
        ASSERT_EQ(1u, opened.size());
        const auto query = queryOf(opened[0]);
        EXPECT_EQ(key, query.at("key"));
        EXPECT_EQ("1", query.at("a"));
        EXPECT_EQ(kind == 3 ? 1u : 0u, query.count("from"));
        if (kind == 3) {
            EXPECT_EQ("modifyPwd", query.at("from"));
        }
    }

    // The session cookie goes through an owner-only page, never onto the command line.
    Json::Value cookie(Json::objectValue);
    // The cookie's fields hold quotes, blanks, an ampersand and a hash, which have a meaning in an
    // address or in a page. They have to pass through both and come back unchanged.
    cookie["name"] = "sso session";
    cookie["value"] = "v\"a l&u#e";
    cookie["domain"] = "127.0.0.1";
    cookie["version"] = "1";
    cookie["path"] = "/a b";
    Json::Value reply(Json::objectValue);
    reply["clientCookie"] = cookie;
    reply["secure"] = true;
    Json::StreamWriterBuilder writer;
    scriptReply("POST", "/api/v2/ssologin", 200, Json::writeString(writer, reply));
    // The redirect has its own question mark, ampersand and fragment, so it tests that a whole
    // address can travel as a single value of another one.
    const std::string redirect = "https://127.0.0.1/web/#/files?x=\"1\" 2&y=3";
    account()->OpenIE(utf8ToWString(redirect), 0);
    const std::vector<std::string> opened = lastOpened();
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ(std::string::npos, opened[0].find("v\"a")) << "the cookie is not on the command line";
    // The launcher hands the opener the page's own path.
    const std::string pagePath = opened[0];
    struct stat st {};
    // The argument is used as a path directly, which also proves that it names an existing file
    // and is not wrapped in some other form of address.
    ASSERT_EQ(0, ::stat(pagePath.c_str(), &st)) << pagePath;
    EXPECT_EQ(0u, st.st_mode & 077);
    const std::string text = testkit::readFile(pagePath);
    const size_t start = text.find("url=");
    ASSERT_NE(std::string::npos, start);
    // The target runs from behind "url=" to the next double quote, hence the 4 that is added to
    // the start and taken off the length. A bare quote inside the target would end it early, so
    // the cookie's quote has to be encoded for the checks below to pass.
    std::string target = text.substr(start + 4, text.find('"', start) - start - 4);
    // The page's own escaping is undone before the address is split, the reverse of the order in
    // which it was applied. Otherwise the name behind an escaped ampersand would read `amp;value`
    // instead of `value`.
    target = replaceAll(target, "&amp;", "&");
    EXPECT_EQ(0u, target.find(cloud().baseUrl() + "/remotelogin?"));
    const auto query = queryOf(target);
    EXPECT_EQ("sso session", query.at("name"));
    EXPECT_EQ("v\"a l&u#e", query.at("value"));
    EXPECT_EQ("/a b", query.at("path"));
    EXPECT_EQ("127.0.0.1", query.at("domain"));
    EXPECT_EQ("true", query.at("secure"));
    EXPECT_EQ(redirect, query.at("redirect"));
}

// ---- Windows-integrated sign-in ----

// A throwaway Kerberos realm on loopback and a test cloud of its own that checks the answers
// against the realm's service key: the shared cloud started before the realm existed.
class IntegratedSignInTest : public UserInfoMgrTest {
protected:
    void SetUp() override {
        UserInfoMgrTest::SetUp();
        // The reason is filled in by the start and becomes the message of the skip or the failure.
        std::string reason;
        realm_ = std::make_unique<testkit::KerberosRealm>();
        const testkit::KerberosRealm::Start started = realm_->start(reason);
        // A machine without Kerberos skips these tests instead of failing them. GoogleTest still
        // runs TearDown after a skip, so the steps there also happen with a server that was not
        // started.
        if (started == testkit::KerberosRealm::Start::NotInstalled) GTEST_SKIP() << reason;
        ASSERT_EQ(testkit::KerberosRealm::Start::Ready, started) << reason;
        realm_->useNtlmUsers(true);
        // The realm has to be running before the server starts, because the server checks tickets
        // against the realm's service key.
        ASSERT_TRUE(server_.start(dir_.sub("cloud")));
        // Keeps the port of the server's address and puts localhost in front of it: from an
        // address ending in :8443 the text behind the last colon is 8443. Kerberos names a service
        // by its host, so the name used here has to fit the realm's service.
        serverUrl_ =
            "https://localhost:" + server_.baseUrl().substr(server_.baseUrl().rfind(':') + 1) + "/api/v2";
        pointAt(serverUrl_);
    }
    void TearDown() override {
        // The order matters: ending a signed-in session sends a sign-out, so the session goes
        // first, while the server can still answer. The server in turn is stopped before the realm
        // it depends on.
        UserContextMgr::releaseInstance();
        server_.stop();
        realm_.reset();
        UserInfoMgrTest::TearDown();
    }
    // A fresh session whose settings name the address (and the proxy, when given).
    void pointAt(const std::string& address, const std::string& proxy = std::string()) {
        // Tests call pointAt() several times, and without the overwrite option the second copy
        // would throw because the file is already there.
        std::filesystem::copy_file(server_.caPath(), sub("install/own-ca.pem"),
                                   std::filesystem::copy_options::overwrite_existing);
        std::string ini =
            "[NETWORK]\r\nStorageServerURL=" + address + "\r\nCAPath=" + sub("install/own-ca.pem") + "\r\n";
        // The proxy text is appended to the same section, so it has to consist of whole lines that
        // end in a line break and must not open a section of its own.
        if (!proxy.empty()) ini += proxy;
        ASSERT_TRUE(testkit::writeFile(sub("install/Config.ini"), ini));
        // The file is written before the new context is made, since a fresh session is what picks
        // up the changed settings. Contexts from before this call are gone, so context_ is
        // replaced and managers obtained earlier must not be used.
        UserContextMgr::releaseInstance();
        context_ = UserContextMgr::getInstance()->createUserContext(kMainWindow);
        ASSERT_NE(nullptr, context_);
    }
    // Uses this fixture's context_, not first(): after pointAt() the session under test is the one
    // created there.
    UserInfoMgr* integrated() { return context_->getUserInfoMgr(); }
    void offer(const char* schemes) {
        // The schemes are JSON text already, pasted in without quotes: `["NTLM"]` makes
        // `{"schemes":["NTLM"]}`.
        ASSERT_EQ(
            200,
            server_.request("POST", "/__control/integrated", std::string("{\"schemes\":") + schemes + "}")
                .status);
    }
    // The integrated sign-in talks to the bare path "/", so counting those entries counts the
    // steps of its handshake, including the ones answered with a refusal.
    int rootRequests() {
        int count = 0;
        for (const Json::Value& entry : server_.journal()) count += entry["path"].asString() == "/" ? 1 : 0;
        return count;
    }

    // Members end in reverse order of declaration, so the directory outlives the server that keeps
    // its files in it.
    testkit::TempDir dir_;
    std::unique_ptr<testkit::KerberosRealm> realm_;
    testcloud::TestCloud server_;
    std::string serverUrl_;
    UserContext* context_ = nullptr;
};

TEST_F(IntegratedSignInTest, TheUsersOwnCredentialsSignInAndTheLoginTypeIsKept) {
    struct Case {
        const char* what;
        const char* schemes;
        bool tickets;
        bool ntlmUsers;
        int result;
        int requests;
    };
    // For a successful case the last number is an upper limit, for a refused one the exact count.
    // Negotiate takes at most two requests, the refused one and the one with the ticket; NTLM
    // takes at most three because of its extra challenge round. With only Basic on offer the
    // client stops after the first answer and sends no credentials.
    const Case cases[] = {
        {"Negotiate with the user's tickets", R"(["Basic","Negotiate","NTLM"])", true, false, 0, 2},
        {"NTLM alone, from the user file", R"(["NTLM"])", false, true, 0, 3},
        {"neither tickets nor an NTLM account", R"(["Negotiate","NTLM"])", false, false, 401, 2},
        {"only Basic, which never gets the logon credentials", R"(["Basic"])", true, true, 401, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new session, as the identity stored by a successful one would break the
        // check for an unknown type in a refused one.
        pointAt(serverUrl_);
        offer(c.schemes);
        if (c.tickets) {
            // Tickets are set or removed explicitly in each case, because those of the previous
            // case would still be valid.
            ASSERT_TRUE(realm_->signIn());
        } else {
            realm_->signOut();
        }
        realm_->useNtlmUsers(c.ntlmUsers);
        server_.clearJournal();
        EXPECT_EQ(c.result, integrated()->domainAuthen());
        if (c.result == 0) {
            EXPECT_LE(rootRequests(), c.requests);
            EXPECT_EQ(kAlice, context_->id.id);
            EXPECT_EQ(UserContext_User, context_->id.type);
            EXPECT_EQ(L"alice", integrated()->getUserName()) << "the reply's login name";
            EXPECT_FALSE(context_->getCredentialMgr()->getToken().token.empty());
            EXPECT_EQ(server_
                          .request("GET", "/uam/api/v2/users/1001", "",
                                   context_->getCredentialMgr()->getToken().token)
                          .status,
                      200)
                << "the token is the server's";
            EXPECT_EQ(L"1", userValue(L"LoginType"));
            EXPECT_GT(context_->getCredentialMgr()->getToken().lifetimeMinutes, 0)
                << "milliseconds became minutes";
            // The request carried the device identity as its own headers.
            Json::Value last;
            // Several requests to "/" belong to one sign-in; the loop ends with the last of them,
            // the one that was accepted.
            for (const Json::Value& entry : server_.journal()) {
                if (entry["path"].asString() == "/") last = entry;
            }
            EXPECT_EQ("test-device-1", last["headers"]["devicesn"].asString());
            // This sign-in names its headers differently and sends the type as "1", where the
            // password sign-in sends "pc" in x-device-type.
            EXPECT_EQ("1", last["headers"]["devicetype"].asString());
        } else {
            EXPECT_EQ(c.requests, rootRequests());
            EXPECT_EQ(UserContext_Unknown, context_->id.type) << "nothing stored";
        }
        realm_->useNtlmUsers(true);
    }
}

TEST_F(IntegratedSignInTest, RepliesOfTheServerAreReadWholeOrReportedAsTheyCame) {
    ASSERT_TRUE(realm_->signIn());
    // The integrated reply of this server for alice, padded to 256 KiB and sent in 1 KiB pieces.
    const std::string token = server_.signIn("alice", "alice-pass");
    ASSERT_FALSE(token.empty());
    Json::Value reply(Json::objectValue);
    reply["userId"] = static_cast<Json::Int64>(kAlice);
    reply["cloudUserId"] = static_cast<Json::Int64>(kAlice);
    reply["username"] = "alice";
    reply["token"] = token;
    reply["refreshToken"] = "renewal";
    // This reply gives the lifetime in milliseconds: 3600000 are 3600 seconds, which are held as
    // 60 minutes. The password sign-in gets seconds instead.
    reply["toExpiredAt"] = 3600000;
    reply["padding"] = std::string(256 * 1024, 'p');
    Json::StreamWriterBuilder writer;
    Json::Value big(Json::objectValue);
    big["method"] = "GET";
    big["path"] = "/";
    big["status"] = 200;
    big["body"] = Json::writeString(writer, reply);
    big["headers"]["x-network-type"] = " 3";
    // With more than 256 KiB in pieces of 1 KiB the reply takes over 256 pieces. A client that
    // took the first piece for the whole would have cut JSON and fail the sign-in.
    big["trickleChunkBytes"] = 1024;
    server_.script(big);
    ASSERT_EQ(0, integrated()->domainAuthen());
    EXPECT_EQ(3, integrated()->getNetworkType()) << "the header's number after its blank";
    EXPECT_EQ(60, context_->getCredentialMgr()->getToken().lifetimeMinutes);

    struct Case {
        const char* what;
        int status;
        std::string body;
        int result;
    };
    // A status other than success is handed through as the result, so 500 stays 500. A reply with
    // status 200 that lacks members or is not JSON gives -1, and nothing of it is stored.
    const Case cases[] = {
        {"a server failure", 500, "scripted failure", 500},
        {"an incomplete login reply", 200, R"({"username":"alice","token":"t"})", -1},
        {"not a login reply", 200, "<html>", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first part of the test signed in, so a new session is needed before the type can be
        // expected to be unknown.
        pointAt(serverUrl_);
        Json::Value s(Json::objectValue);
        s["method"] = "GET";
        s["path"] = "/";
        s["status"] = c.status;
        s["body"] = c.body;
        server_.script(s);
        EXPECT_EQ(c.result, integrated()->domainAuthen());
        EXPECT_EQ(UserContext_Unknown, context_->id.type);
    }
}

TEST_F(IntegratedSignInTest, SigningInAgainAfterAnIntegratedSignInGoesTheSameWay) {
    ASSERT_TRUE(realm_->signIn());
    ASSERT_EQ(0, integrated()->domainAuthen());
    // Here, too, a local first hides the fixture's function. The token is kept to show below that
    // a new one was issued.
    const std::string first = context_->getCredentialMgr()->getToken().token;
    server_.clearJournal();
    ASSERT_EQ(0, integrated()->reLogin());
    // The stored login type decides the way: after an integrated sign-in, reLogin() repeats the
    // handshake on "/" and leaves the password address alone.
    EXPECT_GE(rootRequests(), 1);
    EXPECT_EQ(0, server_.countRequests("/api/v2/login")) << "no password sign-in";
    EXPECT_NE(first, context_->getCredentialMgr()->getToken().token);
}

TEST_F(IntegratedSignInTest, AnAddressTheClientCannotParseIsRefusedBeforeAnyRequest) {
    pointAt("no address");
    server_.clearJournal();
    // An address that cannot be parsed gives -1, while the missing library further down gives
    // -9103. Both are found before the first request, which the unchanged count shows.
    EXPECT_EQ(-1, integrated()->domainAuthen());
    EXPECT_EQ(0, rootRequests());
    // The library is removed before the new session is made, so that session has had no chance to
    // read an identity.
    ASSERT_TRUE(installQuillet("none"));
    pointAt(serverUrl_);
    EXPECT_EQ(-9103, integrated()->domainAuthen());
    EXPECT_EQ(0, rootRequests());
}

TEST_F(IntegratedSignInTest, AProxyGetsTheConfiguredAccountAndASecondRefusalStands) {
    testkit::TinyProxy proxy("proxyuser", "proxy-secret");
    if (!proxy.start()) GTEST_SKIP() << "tinyproxy is not installed";
    ASSERT_TRUE(realm_->signIn());
    struct Case {
        const char* what;
        const char* password;
        int result;
    };
    // In the second row 407 only marks the case as a failure; the check below accepts 401 as well.
    // Kerberos tickets are in place in both rows, so the proxy password alone makes the
    // difference.
    for (const Case& c :
         {Case{"the right password", "proxy-secret", 0}, Case{"a wrong password", "wrong", 407}}) {
        // A wrong password is refused by the proxy a second time, with its 407 or its 401.
        SCOPED_TRACE(c.what);
        // The proxy lines name the account but no password. The password is set on the live
        // settings after pointAt(), which has just replaced them, and before domainAuthen() uses
        // them.
        pointAt(serverUrl_, "UseProxy=1\r\nProxyServerURL=127.0.0.1\r\nProxyServerPort=" +
                                std::to_string(proxy.port()) + "\r\nProxyUsername=proxyuser\r\n");
        // The settings hold the proxy password deciphered; the file keeps it enciphered.
        context_->getConfigureMgr()->getConfigure()->Proxy.ProxyPassword = utf8ToWString(c.password);
        const int result = integrated()->domainAuthen();
        if (c.result == 0) {
            EXPECT_EQ(0, result);
            EXPECT_EQ(kAlice, context_->id.id);
        } else {
            EXPECT_TRUE(result == 407 || result == 401) << result;
            EXPECT_EQ(UserContext_Unknown, context_->id.type);
        }
    }
}
