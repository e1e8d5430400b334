// The HTTP client against the test cloud: URL parts, headers, replies however they arrive, the
// resend error, verified TLS, and integrated sign-in with a throwaway Kerberos realm and NTLM.
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/text/Text.h"
#include "platform/win/LastError.h"
#include "platform/winhttp/WinHttp.h"
#include "tools/testkit/KerberosRealm.h"
#include "tools/testcloud/fixture/TestCloud.h"
#include "tools/testkit/TempDir.h"
#include "tools/testkit/TinyProxy.h"

namespace {

// Closes a WinHTTP handle once.
struct Handle {
    // Null when the call that should have made the handle failed. The destructor then closes
    // nothing, so a test can check h after building the Handle.
    HINTERNET h = nullptr;
    explicit Handle(HINTERNET handle) : h(handle) {}
    ~Handle() {
        if (h != nullptr) WinHttpCloseHandle(h);
    }
    // A copy would close the same handle a second time. Deleting the copies also leaves no move,
    // so a Handle that outlives the function that opened it is held in a unique_ptr.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

int portOf(const std::string& baseUrl) { return std::stoi(baseUrl.substr(baseUrl.rfind(':') + 1)); }

// One cloud for the tests of this file that need no realm.
class WinHttpTest : public testing::Test {
protected:
    // The cloud is started once for the suite and shared by its tests. Anything a test changes in
    // it therefore lasts into the next one unless SetUp or the test itself puts it back.
    static void SetUpTestSuite() {
        dir_ = new testkit::TempDir;
        cloud_ = new testcloud::TestCloud;
        ASSERT_TRUE(cloud_->start(dir_->sub("cloud")));
    }
    static void TearDownTestSuite() {
        // The cloud goes before the directory, because it was started in a subdirectory of it.
        delete cloud_;
        delete dir_;
        cloud_ = nullptr;
        dir_ = nullptr;
    }
    // Gives each test an empty script list, an empty journal, and a session and connection of its
    // own. Other settings of the shared cloud, such as the sign-in schemes it offers, are not
    // reset here.
    void SetUp() override {
        ASSERT_NE(nullptr, cloud_);
        cloud_->clearScripts();
        cloud_->clearJournal();
        session_ = std::make_unique<Handle>(WinHttpOpen(L"WinHTTP", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                                        WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
        ASSERT_NE(nullptr, session_->h);
        // Without this file the cloud's certificate does not verify and each secure request would
        // end in ERROR_WINHTTP_SECURE_FAILURE, as the TLS test below shows with a session that
        // lacks it.
        ASSERT_TRUE(zplat::winHttpSetCaFile(session_->h, zplat::utf8ToWide(cloud_->caPath())));
        connection_ = std::make_unique<Handle>(
            WinHttpConnect(session_->h, L"localhost", static_cast<INTERNET_PORT>(portOf(cloud_->baseUrl())), 0));
        ASSERT_NE(nullptr, connection_->h);
    }
    // Opens a TLS request on the fixture's connection without sending it. The check is an EXPECT
    // because the ASSERT macros return without a value and cannot stand in a function that returns
    // one.
    std::unique_ptr<Handle> open(const wchar_t* path, const wchar_t* verb = L"GET") {
        auto request = std::make_unique<Handle>(WinHttpOpenRequest(connection_->h, verb, path, nullptr,
                                                                   WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                                   WINHTTP_FLAG_SECURE));
        EXPECT_NE(nullptr, request->h);
        return request;
    }
    // True means that a whole reply came, whatever its status: a 401 or 407 counts as success
    // here. The && keeps the receive from running after a failed send, so the last error is still
    // that of the call that failed.
    static bool send(HINTERNET request) {
        return WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) &&
               WinHttpReceiveResponse(request, nullptr);
    }
    // WINHTTP_QUERY_FLAG_NUMBER asks for the code as a DWORD instead of text, so size is that of a
    // DWORD. If the query fails, the test is marked as failed and 0 comes back.
    static DWORD status(HINTERNET request) {
        DWORD value = 0, size = sizeof(value);
        EXPECT_TRUE(WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, nullptr,
                                        &value, &size, WINHTTP_NO_HEADER_INDEX));
        return value;
    }
    // Reads the reply as the sign-in does: what is available, in one read.
    static std::string readOnce(HINTERNET request) {
        DWORD available = 0;
        EXPECT_TRUE(WinHttpQueryDataAvailable(request, &available));
        std::string body(available, '\0');
        DWORD read = 0;
        EXPECT_TRUE(WinHttpReadData(request, &body[0], available, &read));
        // Cut to the count really read, so a short read shows up as a shorter body and not as
        // trailing zeros.
        body.resize(read);
        return body;
    }
    void script(const Json::Value& value) { ASSERT_TRUE(cloud_->script(value)); }

    static testkit::TempDir* dir_;
    static testcloud::TestCloud* cloud_;
    // Members are destroyed in reverse order, so the connection closes before its session. The
    // requests are locals of the test bodies and are gone before both.
    std::unique_ptr<Handle> session_;
    std::unique_ptr<Handle> connection_;
};

testkit::TempDir* WinHttpTest::dir_ = nullptr;
testcloud::TestCloud* WinHttpTest::cloud_ = nullptr;

// Runs each address through the 60-byte layout with parts pointing into the text, then checks the
// copying form and the refusal of an unknown structure size.
TEST(WinHttpCrackUrlTest, SplitsAddressesIntoTheirParts) {
    struct Case {
        const wchar_t* url;
        BOOL ok;
        DWORD error;
        const wchar_t* host;
        INTERNET_PORT port;
        const wchar_t* path;
        const wchar_t* extra;
    };
    // A missing port comes from the scheme (80 or 443), while a missing path stays empty and does
    // not become "/". Query and fragment together form the extra part. In the fourth row the
    // scheme is in capitals, the user information is not part of the host, and the colons inside
    // the brackets do not start the port. 99999 is refused because a port must fit in 16 bits.
    const Case cases[] = {
        {L"https://cloud.example:8443/web/app?x=1#f", TRUE, 0, L"cloud.example", 8443, L"/web/app", L"?x=1#f"},
        {L"http://cloud.example/", TRUE, 0, L"cloud.example", 80, L"/", L""},
        {L"https://cloud.example", TRUE, 0, L"cloud.example", 443, L"", L""},
        {L"HTTPS://user:pw@[::1]:9000/p", TRUE, 0, L"[::1]", 9000, L"/p", L""},
        {L"ftp://cloud.example/", FALSE, ERROR_WINHTTP_UNRECOGNIZED_SCHEME, nullptr, 0, nullptr, nullptr},
        {L"cloud.example/path", FALSE, ERROR_WINHTTP_UNRECOGNIZED_SCHEME, nullptr, 0, nullptr, nullptr},
        {L"https://:443/", FALSE, ERROR_WINHTTP_INVALID_URL, nullptr, 0, nullptr, nullptr},
        {L"https://h:99999/", FALSE, ERROR_WINHTTP_INVALID_URL, nullptr, 0, nullptr, nullptr},
        {L"https://h:80x/", FALSE, ERROR_WINHTTP_INVALID_URL, nullptr, 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zplat::wideToUtf8(c.url));
        URL_COMPONENTS parts{};
        parts.dwStructSize = 60;  // the size the callers of the 32-bit layout pass
        // The pointers are null from the initialiser, so a length other than 0 asks for a pointer
        // into the text. User name and password keep length 0 and are not asked for.
        parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
            static_cast<DWORD>(-1);
        // Cleared so that the code left by an earlier row cannot pass for the error of this one.
        SetLastError(0);
        ASSERT_EQ(c.ok, WinHttpCrackUrl(c.url, 0, 0, &parts));
        if (!c.ok) {
            EXPECT_EQ(c.error, GetLastError());
            // The expected texts of a refused address are null, and building a std::wstring from
            // null is undefined, so the row ends here.
            continue;
        }
        // The parts are not closed by a zero of their own, since the text goes on behind them.
        // Each has to be read with its length: the host of the first row is 13 characters,
        // followed directly by ":8443".
        EXPECT_EQ(std::wstring(c.host), std::wstring(parts.lpszHostName, parts.dwHostNameLength));
        EXPECT_EQ(c.port, parts.nPort);
        EXPECT_EQ(std::wstring(c.path), std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength));
        EXPECT_EQ(std::wstring(c.extra), std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength));
        // The parts point into the text itself.
        EXPECT_GE(parts.lpszHostName, c.url);
    }
    // Copies into buffers of the caller's, and the size a short buffer needs.
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    wchar_t host[4];
    parts.lpszHostName = host;
    parts.dwHostNameLength = 4;
    EXPECT_FALSE(WinHttpCrackUrl(L"https://cloud.example/", 0, 0, &parts));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    // "cloud.example" has 13 characters and the closing zero makes 14. On failure the length thus
    // holds the room to provide, in characters and not in bytes.
    EXPECT_EQ(14u, parts.dwHostNameLength);
    // 12 is neither 60 nor sizeof(URL_COMPONENTS), the two sizes the call takes.
    parts.dwStructSize = 12;
    EXPECT_FALSE(WinHttpCrackUrl(L"https://cloud.example/", 0, 0, &parts));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

// Applies the rows to one request, sends it, and compares what the cloud received. The rows build
// on each other, so their order matters.
TEST_F(WinHttpTest, HeadersGoOutAsAddedAndNoCallerCanSmuggleOneIn) {
    auto request = open(L"/api/v2/checkRealServerHealth");
    struct Case {
        const wchar_t* text;
        DWORD modifiers;
        BOOL ok;
    };
    // ADD with REPLACE sets a header whether or not it is there, so "second" takes the place of
    // "first". REPLACE alone fails when the name is not there yet, and ADD_IF_NEW fails when it
    // is: the last row is refused because the first row already set deviceType, which goes out as
    // "1".
    const Case cases[] = {
        {L"deviceType:1", WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE, TRUE},
        {L"deviceName:first", WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE, TRUE},
        {L"deviceName:second", WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE, TRUE},  // replaces
        {L"deviceOS:Linux\r\nX-Injected: yes", WINHTTP_ADDREQ_FLAG_ADD, TRUE},                 // two lines, both fine
        {L"Bad Name:x", WINHTTP_ADDREQ_FLAG_ADD, FALSE},
        {L"no colon", WINHTTP_ADDREQ_FLAG_ADD, FALSE},
        {L"X-Only-Replace:x", WINHTTP_ADDREQ_FLAG_REPLACE, FALSE},  // nothing to replace
        {L"deviceType:2", WINHTTP_ADDREQ_FLAG_ADD_IF_NEW, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zplat::wideToUtf8(c.text));
        EXPECT_EQ(c.ok, WinHttpAddRequestHeaders(request->h, c.text, static_cast<DWORD>(-1), c.modifiers));
    }
    ASSERT_TRUE(send(request->h));
    const Json::Value sent = cloud_->lastRequest("checkRealServerHealth");
    ASSERT_FALSE(sent.isNull());
    const Json::Value& headers = sent["headers"];
    // The journal is read with header names in lower case, whatever case they were added in.
    EXPECT_EQ("1", headers["devicetype"].asString());
    EXPECT_EQ("second", headers["devicename"].asString());
    EXPECT_EQ("Linux", headers["deviceos"].asString());
    EXPECT_EQ("yes", headers["x-injected"].asString());
    EXPECT_FALSE(headers.isMember("bad name"));
    // The agent name is the one given to WinHttpOpen in SetUp; no row adds this header.
    EXPECT_EQ("WinHTTP", headers["user-agent"].asString());
}

TEST_F(WinHttpTest, AReplyTrickledInSmallPiecesIsReadToItsLastByte) {
    // 1 << 20 is 1048576 bytes, which makes 1024 pieces at the 1024 bytes per piece set below.
    std::string body(1 << 20, '\0');
    // 7919 leaves 15 when divided by 26, so the text runs a, p, e, t and repeats every 26 bytes. A
    // piece of 1024 bytes is 10 more than a multiple of 26, so a lost, doubled or swapped piece
    // breaks the pattern and the comparison sees it.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + (i * 7919) % 26);
    Json::Value s;
    s["path"] = "/";
    s["status"] = 200;
    s["body"] = body;
    s["trickleChunkBytes"] = 1024;
    script(s);
    auto request = open(L"/");
    ASSERT_TRUE(send(request->h));
    EXPECT_EQ(200u, status(request->h));
    const std::string got = readOnce(request->h);
    EXPECT_EQ(body.size(), got.size());
    // Compared inside EXPECT_TRUE, a difference is reported without printing both texts of a
    // megabyte.
    EXPECT_TRUE(got == body);
    // Starts at a value other than 0, so the 0 checked below must have been written by the call.
    // Success with 0 bytes is how the end of the reply is told.
    DWORD available = 99;
    EXPECT_TRUE(WinHttpQueryDataAvailable(request->h, &available));
    EXPECT_EQ(0u, available);
}

TEST_F(WinHttpTest, AConnectionThatEndsBeforeTheReplyAsksForTheRequestAgain) {
    Json::Value s;
    s["path"] = "/";
    s["cutAfterBytes"] = 0;
    script(s);
    auto request = open(L"/");
    // The send itself succeeds even though the connection is cut. The loss is reported by
    // WinHttpReceiveResponse, which is why the two calls are checked apart here instead of through
    // send().
    ASSERT_TRUE(WinHttpSendRequest(request->h, nullptr, 0, nullptr, 0, 0, 0));
    EXPECT_FALSE(WinHttpReceiveResponse(request->h, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_WINHTTP_RESEND_REQUEST), GetLastError());
    // Sent again as it is, the request gets its reply.
    ASSERT_TRUE(send(request->h));
    // The script served one request only. With it used up, the cloud gives its usual answer to a
    // request without sign-in, a 401.
    EXPECT_EQ(401u, status(request->h));
    // A reply cut within it is a connection error, never a short success.
    s["cutAfterBytes"] = 40;
    // The script still names the path "/"; only the cut has changed. After 40 bytes part of the
    // reply has arrived, so the error is 12030 and no longer 12032, which is kept for a reply of
    // no bytes at all.
    script(s);
    ASSERT_TRUE(WinHttpSendRequest(request->h, nullptr, 0, nullptr, 0, 0, 0));
    EXPECT_FALSE(WinHttpReceiveResponse(request->h, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_WINHTTP_CONNECTION_ERROR), GetLastError());
}

TEST_F(WinHttpTest, TlsIsVerifiedAgainstTheGivenAuthority) {
    // A session of its own, because the one from SetUp already has the cloud's authority file.
    Handle bare(WinHttpOpen(L"WinHTTP", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0));
    // The option is passed by address as a DWORD; a buffer of another size is refused with 87.
    DWORD tls12 = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
    ASSERT_TRUE(WinHttpSetOption(bare.h, WINHTTP_OPTION_SECURE_PROTOCOLS, &tls12, sizeof(tls12)));
    Handle connection(WinHttpConnect(bare.h, L"localhost", static_cast<INTERNET_PORT>(portOf(cloud_->baseUrl())), 0));
    Handle request(WinHttpOpenRequest(connection.h, L"GET", L"/", nullptr, nullptr, nullptr, WINHTTP_FLAG_SECURE));
    // A certificate that does not verify fails the send, not the receive. No reply exists after
    // that, so the receive that follows reports the wrong state of the handle and not a second TLS
    // error.
    EXPECT_FALSE(WinHttpSendRequest(request.h, nullptr, 0, nullptr, 0, 0, 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_WINHTTP_SECURE_FAILURE), GetLastError());
    EXPECT_FALSE(WinHttpReceiveResponse(request.h, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_WINHTTP_INCORRECT_HANDLE_STATE), GetLastError());
    // With the authority of the settings, and TLS 1.2 alone, the same request goes through.
    ASSERT_TRUE(zplat::winHttpSetCaFile(bare.h, zplat::utf8ToWide(cloud_->caPath())));
    ASSERT_TRUE(send(request.h));
    EXPECT_EQ(401u, status(request.h));
    // Nothing listens: the connection error of the send.
    Handle nowhere(WinHttpConnect(bare.h, L"127.0.0.1", 1, 0));
    // Opened without WINHTTP_FLAG_SECURE, so TLS has no part in the error: it is the refused
    // connection alone.
    Handle refused(WinHttpOpenRequest(nowhere.h, L"GET", L"/", nullptr, nullptr, nullptr, 0));
    EXPECT_FALSE(WinHttpSendRequest(refused.h, nullptr, 0, nullptr, 0, 0, 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_WINHTTP_CANNOT_CONNECT), GetLastError());
}

TEST_F(WinHttpTest, ChallengesAndHeadersReadAsTheSignInReadsThem) {
    // Changes what the shared cloud offers, with Basic put first. This lasts beyond the request,
    // so the test sets the offer again at its end.
    ASSERT_EQ(200, cloud_->request("POST", "/__control/integrated", R"({"schemes":["Basic","Negotiate","NTLM"]})")
                       .status);
    auto request = open(L"/");
    ASSERT_TRUE(send(request->h));
    EXPECT_EQ(401u, status(request->h));
    // The target starts at 9 because WINHTTP_AUTH_TARGET_SERVER is 0, and a variable starting at 0
    // would pass the check below without being written.
    DWORD supported = 0, first = 0, target = 9;
    ASSERT_TRUE(WinHttpQueryAuthSchemes(request->h, &supported, &first, &target));
    EXPECT_EQ(static_cast<DWORD>(WINHTTP_AUTH_SCHEME_BASIC | WINHTTP_AUTH_SCHEME_NEGOTIATE | WINHTTP_AUTH_SCHEME_NTLM),
              supported);
    // The first scheme is the first one the server lists, not the strongest: Basic here, although
    // Negotiate and NTLM are in the mask as well.
    EXPECT_EQ(static_cast<DWORD>(WINHTTP_AUTH_SCHEME_BASIC), first);
    EXPECT_EQ(static_cast<DWORD>(WINHTTP_AUTH_TARGET_SERVER), target);
    // Raw headers: the size first, then the text, status line first and an empty line last.
    DWORD size = 0;
    EXPECT_FALSE(WinHttpQueryHeaders(request->h, WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, nullptr, &size, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    ASSERT_GT(size, 0u);
    // The size is in bytes, so it is divided by the size of wchar_t to get characters. The closing
    // zero is counted in it.
    std::vector<wchar_t> raw(size / sizeof(wchar_t));
    ASSERT_TRUE(WinHttpQueryHeaders(request->h, WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, raw.data(), &size, nullptr));
    // Built from the pointer, the text stops at the closing zero and leaves it out. The check for
    // the final empty line relies on this, since the last "\r\n\r\n" must start exactly 4
    // characters before the end.
    const std::wstring text(raw.data());
    EXPECT_EQ(0u, text.find(L"HTTP/1.1 401"));
    EXPECT_NE(std::wstring::npos, text.find(L"\r\nWWW-Authenticate: Negotiate\r\n"));
    EXPECT_EQ(text.size() - 4, text.rfind(L"\r\n\r\n"));
    wchar_t value[64];
    DWORD valueSize = sizeof(value);
    // The buffer has room for 64 characters, so the failure comes from the missing header and not
    // from a size.
    EXPECT_FALSE(WinHttpQueryHeaders(request->h, WINHTTP_QUERY_CUSTOM, L"x-no-such", value, &valueSize, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_WINHTTP_HEADER_NOT_FOUND), GetLastError());
    // Basic is offered first, but plain logon credentials never answer it, nor travel over http.
    Handle plain(WinHttpOpenRequest(connection_->h, L"GET", L"/", nullptr, nullptr, nullptr, 0));
    // Refused when the credentials are set, before anything is sent, because this request was
    // opened without TLS.
    EXPECT_FALSE(WinHttpSetCredentials(plain.h, WINHTTP_AUTH_TARGET_SERVER, WINHTTP_AUTH_SCHEME_BASIC, L"alice",
                                       L"alice-pass", nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    ASSERT_EQ(200, cloud_->request("POST", "/__control/integrated", R"({"schemes":["Basic"]})").status);
    DWORD low = WINHTTP_AUTOLOGON_SECURITY_LEVEL_LOW;
    auto basic = open(L"/");
    ASSERT_TRUE(send(basic->h));
    // The policy is lowered only after a first 401, the same order as in the real sign-in, so the
    // second send is one that could answer a challenge.
    ASSERT_TRUE(WinHttpSetOption(basic->h, WINHTTP_OPTION_AUTOLOGON_POLICY, &low, sizeof(low)));
    // Emptied so that the request looked up below can only be the second send.
    cloud_->clearJournal();
    ASSERT_TRUE(send(basic->h));
    EXPECT_EQ(401u, status(basic->h));
    const Json::Value again = cloud_->lastRequest("/");
    // A null value has no members, so without this check the test for a missing authorization
    // header would also pass if no request had arrived.
    ASSERT_FALSE(again.isNull());
    EXPECT_FALSE(again["headers"].isMember("authorization"));
    // SetUp does not reset the offered schemes, so the offer without Basic is put in place here
    // for the tests that follow on the same cloud.
    ASSERT_EQ(200, cloud_->request("POST", "/__control/integrated", R"({"schemes":["Negotiate","NTLM"]})").status);
}

// Each row sends twice on one request: first without credentials to get the proxy's 407, then with
// them. The first send does not reach the cloud, so the script is still there for the second.
TEST_F(WinHttpTest, AProxyGetsItsCredentialsWhenItAsksAndASecondRefusalStands) {
    testkit::TinyProxy proxy("proxyuser", "proxy-secret");
    ASSERT_TRUE(proxy.start()) << "tinyproxy must be installed (tools/install-deps.sh)";
    const std::wstring named = L"127.0.0.1:" + std::to_wstring(proxy.port());
    struct Case {
        const char* what;
        const wchar_t* password;
        bool reached;  // the server's reply came through the tunnel
    };
    const Case cases[] = {
        {"the right password", L"proxy-secret", true},
        {"a wrong password", L"wrong", false},  // the proxy's refusal comes back as it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json::Value s;
        s["path"] = "/through-proxy";
        s["status"] = 200;
        s["body"] = "served";
        script(s);
        Handle session(WinHttpOpen(L"WinHTTP", WINHTTP_ACCESS_TYPE_NAMED_PROXY, named.c_str(), nullptr, 0));
        ASSERT_TRUE(zplat::winHttpSetCaFile(session.h, zplat::utf8ToWide(cloud_->caPath())));
        Handle connection(
            WinHttpConnect(session.h, L"localhost", static_cast<INTERNET_PORT>(portOf(cloud_->baseUrl())), 0));
        Handle request(
            WinHttpOpenRequest(connection.h, L"GET", L"/through-proxy", nullptr, nullptr, nullptr, WINHTTP_FLAG_SECURE));
        // The proxy's refusal to open the tunnel comes back as an ordinary reply, so send() is
        // true and the status can be read.
        ASSERT_TRUE(send(request.h));
        EXPECT_EQ(407u, status(request.h));
        DWORD supported = 0, first = 0, target = 0;
        ASSERT_TRUE(WinHttpQueryAuthSchemes(request.h, &supported, &first, &target));
        EXPECT_NE(0u, supported & WINHTTP_AUTH_SCHEME_BASIC);
        EXPECT_EQ(static_cast<DWORD>(WINHTTP_AUTH_TARGET_PROXY), target);
        // The scheme is taken from the proxy's own challenge, so the credentials are set for one
        // it really offers.
        ASSERT_TRUE(WinHttpSetCredentials(request.h, WINHTTP_AUTH_TARGET_PROXY, first, L"proxyuser", c.password,
                                          nullptr));
        ASSERT_TRUE(send(request.h));
        const DWORD final = status(request.h);
        if (c.reached) {
            EXPECT_EQ(200u, final);
            EXPECT_EQ("served", readOnce(request.h));
        } else {
            // The cloud would have answered with the scripted 200, so either refusal shows that
            // the request was not served. The second 407 or 401 is handed back as it is and does
            // not start a further round.
            EXPECT_TRUE(final == 407 || final == 401) << final;
            // The script was not used in this row and would otherwise answer a later request for
            // the path.
            cloud_->clearScripts();
        }
    }
}

// Integrated sign-in as the client does it: a request, a 401, the logon policy lowered, the same
// request again, answered with the user's own credentials.
class IntegratedSignInTest : public testing::Test {
protected:
    // Each test gets its own realm and cloud. Without the Kerberos tools the test is skipped,
    // while a realm that is installed but does not start is a failure, so a broken setup does not
    // pass for a missing one.
    void SetUp() override {
        std::string reason;
        realm_ = std::make_unique<testkit::KerberosRealm>();
        const testkit::KerberosRealm::Start started = realm_->start(reason);
        if (started == testkit::KerberosRealm::Start::NotInstalled) GTEST_SKIP() << reason;
        ASSERT_EQ(testkit::KerberosRealm::Start::Ready, started) << reason;
        realm_->useNtlmUsers(true);  // the server checks NTLM answers against the user file
        ASSERT_TRUE(cloud_.start(dir_.sub("cloud")));
    }
    // The text must be a JSON array, as it is put into the body unchanged: ["NTLM"] becomes
    // {"schemes":["NTLM"]}.
    void offer(const char* schemes) {
        ASSERT_EQ(200, cloud_.request("POST", "/__control/integrated", std::string("{\"schemes\":") + schemes + "}")
                           .status);
    }
    // The status of the last pass and the login reply's text.
    DWORD signIn(const wchar_t* host, bool secure, std::string& body, DWORD expectedScheme) {
        // A new session and request for each call, so the lowered policy of one case does not
        // carry over to the next.
        Handle session(WinHttpOpen(L"WinHTTP", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0));
        zplat::winHttpSetCaFile(session.h, zplat::utf8ToWide(cloud_.caPath()));
        Handle connection(WinHttpConnect(session.h, host, static_cast<INTERNET_PORT>(portOf(cloud_.baseUrl())), 0));
        Handle request(
            WinHttpOpenRequest(connection.h, L"GET", L"", nullptr, nullptr, nullptr, secure ? WINHTTP_FLAG_SECURE : 0));
        DWORD previous = 0;
        // The first pass normally gets the 401, lowers the policy and notes the status in
        // previous. The second send then answers the challenge, and its result is final: 200 is
        // the login, and another 401 is a refusal, since previous is already 401. A first reply
        // other than 401 is returned at once.
        for (int pass = 0; pass < 3; ++pass) {
            if (!WinHttpSendRequest(request.h, nullptr, 0, nullptr, 0, 0, 0) ||
                !WinHttpReceiveResponse(request.h, nullptr))
                return GetLastError();
            DWORD status = 0, size = sizeof(status);
            WinHttpQueryHeaders(request.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, nullptr, &status,
                                &size, nullptr);
            if (status != 401 || previous == 401) {
                DWORD available = 0, read = 0;
                WinHttpQueryDataAvailable(request.h, &available);
                body.assign(available, '\0');
                WinHttpReadData(request.h, &body[0], available, &read);
                return status;
            }
            DWORD supported = 0, first = 0, target = 0;
            EXPECT_TRUE(WinHttpQueryAuthSchemes(request.h, &supported, &first, &target));
            // Negotiate is preferred whenever it is offered, whatever the order in the reply: a
            // mask of 0x12 holds both and gives 0x10. Basic is left out, so an offer of Basic
            // alone gives 0 and the 401 is returned without lowering the policy.
            const DWORD scheme = (supported & WINHTTP_AUTH_SCHEME_NEGOTIATE) ? WINHTTP_AUTH_SCHEME_NEGOTIATE
                                 : (supported & WINHTTP_AUTH_SCHEME_NTLM)    ? WINHTTP_AUTH_SCHEME_NTLM
                                                                             : 0;
            EXPECT_EQ(expectedScheme, scheme);
            if (scheme == 0) return status;
            DWORD low = WINHTTP_AUTOLOGON_SECURITY_LEVEL_LOW;
            EXPECT_TRUE(WinHttpSetOption(request.h, WINHTTP_OPTION_AUTOLOGON_POLICY, &low, sizeof(low)));
            previous = status;
        }
        return 0;
    }
    testkit::TempDir dir_;
    // Destroyed from the last to the first: the cloud ends before the realm, and both before the
    // directory the cloud was started in.
    std::unique_ptr<testkit::KerberosRealm> realm_;
    testcloud::TestCloud cloud_;
};

TEST_F(IntegratedSignInTest, TheUsersOwnCredentialsAnswerNegotiateAndNtlm) {
    struct Case {
        const char* what;
        const char* schemes;
        bool tickets;
        bool ntlmUsers;
        DWORD scheme;
        DWORD status;
    };
    // The two 401 rows show that the mechanisms do not stand in for each other: Negotiate without
    // tickets is refused, and held tickets do not answer a challenge that offers NTLM alone.
    const Case cases[] = {
        {"Negotiate with the user's tickets", R"(["Negotiate","NTLM"])", true, false, WINHTTP_AUTH_SCHEME_NEGOTIATE,
         200},
        {"NTLM alone, from the user file", R"(["NTLM"])", false, true, WINHTTP_AUTH_SCHEME_NTLM, 200},
        {"neither tickets nor an NTLM account", R"(["Negotiate","NTLM"])", false, false,
         WINHTTP_AUTH_SCHEME_NEGOTIATE, 401},
        {"NTLM offered, only tickets held", R"(["NTLM"])", true, false, WINHTTP_AUTH_SCHEME_NTLM, 401},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        offer(c.schemes);
        if (c.tickets) {
            ASSERT_TRUE(realm_->signIn());
        } else {
            // Needed because tickets from an earlier row would remain: the first row signs in, and
            // the second must succeed through NTLM without them.
            realm_->signOut();
        }
        // Switched only after the cloud was started with the NTLM users on, and switched back at
        // the end of the row, so a row without an account does not affect the next.
        realm_->useNtlmUsers(c.ntlmUsers);
        std::string body;
        EXPECT_EQ(c.status, signIn(L"localhost", true, body, c.scheme)) << body;
        if (c.status == 200) {
            Json::Value reply;
            ASSERT_TRUE(Json::Reader().parse(body, reply)) << body;
            // Both mechanisms must lead to the same account, so the name is checked the same way
            // for the Negotiate row and the NTLM row.
            EXPECT_EQ("alice", reply["loginName"].asString());
            EXPECT_FALSE(reply["token"].asString().empty());
            EXPECT_GT(reply["timeout"].asInt64(), 1000) << "milliseconds";
        }
        realm_->useNtlmUsers(true);
    }
}

}  // namespace
