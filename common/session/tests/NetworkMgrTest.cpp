// Borrowed REST clients: their registry, the spreading of the pooled limits, the speed queries
// and the network state, with real requests to the test cloud.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "cloudwire/client/RestClient.h"
#include "cloudwire/model/Configure.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/ConnectionGuarder.h"
#include "common/session/CredentialMgr.h"
#include "common/session/NetworkMgr.h"
#include "common/session/UserContext.h"
#include "tools/testkit/session/SessionTestSupport.h"
#include "platform/clock/Clock.h"

using namespace sessiontest;

namespace {

// Borrows REST clients from the session's network manager, makes requests with them, and checks
// what the manager keeps afterwards: the shared speed limits, the clients still registered, and
// the network state. A client goes back either through releaseRestClient or through a guard at the
// end of its scope, and only then does the result of its call count. The queries change what they
// report on, since a speed query drops released clients and a state query clears the last code, so
// their order in a test matters.
class NetworkMgrTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        ASSERT_TRUE(signIn());
        network_ = first()->getNetworkMgr();
        ASSERT_NE(nullptr, network_);
    }
    // The clock speed is not part of the session, so it is put back here, even when a failed
    // assertion has ended the test early.
    void TearDown() override {
        zplat::setClockSpeed(1);
        SessionTest::TearDown();
    }

    void setPool(bool use, int64_t upload, int64_t download) {
        // A reference into the session's own configuration: the values are changed in place, and
        // the tests do so before they borrow a client.
        SpeedLimitConfig& pool = first()->getConfigureMgr()->getConfigure()->PooledSpeedLimit;
        pool.UseSpeedLimit = use;
        pool.MaxUploadSpeed = upload;
        pool.MaxDownloadSpeed = download;
    }
    std::vector<NetworkClientRecord> clients() { return listNetworkClients(network_); }
    // The limits of the clients of the kind that are not released, in registry order.
    std::vector<int64_t> liveLimits(int kind) {
        std::vector<int64_t> limits;
        for (const NetworkClientRecord& r : clients()) {
            if (r.kind == kind && !r.released) limits.push_back(r.speedLimit);
        }
        return limits;
    }
    // One real request on a borrowed client of the kind; its result.
    int requestWith(int kind) {
        RestClient* client = network_->getRestClient(kind);
        ConnectionGuarder guard(first(), client);
        StorageUserInfo info;
        // The return value is computed before the guard is destroyed, so the caller gets the
        // result of the call and finds the client already handed back.
        return client->getCurUserInfo(kAlice, info);
    }

    NetworkMgr* network_ = nullptr;
};

TEST_F(NetworkMgrTest, TheUploadPoolIsSpreadOverTheLiveUploadClients) {
    setPool(true, 300000, 0);
    RestClient* uploads[3];
    for (auto& client : uploads) client = network_->getRestClient(RestClient_Upload);
    RestClient* download = network_->getRestClient(RestClient_Download);
    // 300000 over three clients is 100000 each. Releasing one spreads the pool again over the two
    // that remain, 150000 each, without a new client being borrowed.
    EXPECT_EQ((std::vector<int64_t>{100000, 100000, 100000}), liveLimits(RestClient_Upload));
    EXPECT_EQ((std::vector<int64_t>{0}), liveLimits(RestClient_Download)) << "a pool of 0 sets no limit";
    network_->releaseRestClient(uploads[1]);
    EXPECT_EQ((std::vector<int64_t>{150000, 150000}), liveLimits(RestClient_Upload));
    network_->releaseRestClient(uploads[0]);
    network_->releaseRestClient(uploads[2]);
    network_->releaseRestClient(download);
}

TEST_F(NetworkMgrTest, WithoutSpeedLimitsNoClientGetsOne) {
    // Both pools have a value here, so only the switch can be the reason that the limits stay 0.
    setPool(false, 300000, 300000);
    RestClient* upload = network_->getRestClient(RestClient_Upload);
    RestClient* download = network_->getRestClient(RestClient_Download);
    EXPECT_EQ((std::vector<int64_t>{0}), liveLimits(RestClient_Upload));
    EXPECT_EQ((std::vector<int64_t>{0}), liveLimits(RestClient_Download));
    network_->releaseRestClient(upload);
    network_->releaseRestClient(download);
}

TEST_F(NetworkMgrTest, TransferClientsStayUntilTheSpeedQueryOfTheirKind) {
    ASSERT_EQ(0, requestWith(RestClient_Plain));
    EXPECT_TRUE(clients().empty()) << "a plain client goes at once";
    ASSERT_EQ(0, requestWith(RestClient_Upload));
    ASSERT_EQ(0, requestWith(RestClient_Download));
    ASSERT_EQ(2u, clients().size());
    // The query removes the released clients of its own kind only, so the upload client stays
    // until getUploadSpeed is called. The return value does not matter here.
    network_->getDownloadSpeed();
    ASSERT_EQ(1u, clients().size());
    EXPECT_EQ(RestClient_Upload, clients()[0].kind);
    EXPECT_TRUE(clients()[0].released);
    network_->getUploadSpeed();
    EXPECT_TRUE(clients().empty());
    EXPECT_EQ(0, network_->getUploadSpeed()) << "no clients, no speed";
}

TEST_F(NetworkMgrTest, TheGuardHandsTheClientBackWhenTheScopeThrows) {
    try {
        // A plain client leaves the registry as soon as it is released, so an empty list after the
        // throw proves that unwinding the stack ran the guard.
        RestClient* client = network_->getRestClient(RestClient_Plain);
        ConnectionGuarder guard(first(), client);
        throw std::runtime_error("the caller failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(clients().empty());
}

TEST_F(NetworkMgrTest, TheLastCallDecidesTheNetworkStateOnce) {
    struct Case {
        const char* what;
        int status;
        const char* body;
        int code;
        int state;
    };
    // The HTTP status alone does not decide the state. Both 401 replies fail, but the one asking
    // for the declaration has a code of its own, -1020, and counts as unreachable, while the other
    // becomes -1401 and leaves the network fine. Likewise 502 counts as unreachable and 500 does
    // not.
    const Case cases[] = {
        {"a good call", 0, "", 0, NetworkState_Fine},
        {"bad gateway", 502, "bad gateway", -1502, NetworkState_Unreachable},
        {"the declaration to sign", 401, R"({"code":"NeedSignDeclaration"})", -1020,
         NetworkState_Unreachable},
        // An expired or unknown token is refused (401) without the network counting as down.
        {"a refused token", 401, R"({"code":"Unauthorized"})", -1401, NetworkState_Fine},
        {"a server fault", 500, R"({"code":"InternalError"})", -1500, NetworkState_Fine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Status 0 means that no reply is scripted and the test cloud answers by itself.
        if (c.status != 0) scriptReply("GET", "/uam/api/v2/users/*", c.status, c.body);
        EXPECT_EQ(c.code, requestWith(RestClient_Plain));
        EXPECT_EQ(c.state, network_->getNetworkState());
        // This also gives the next case a clean start, with no code left over from this one.
        EXPECT_EQ(NetworkState_Fine, network_->getNetworkState()) << "the code was cleared";
    }
}

TEST_F(NetworkMgrTest, AServerThatCannotBeReachedMakesTheNetworkUnreachable) {
    first()->getConfigureMgr()->getConfigure()->StorageServerURL = L"https://127.0.0.1:1/api/v2";
    RestClient* client = network_->getRestClient(RestClient_Plain);
    {
        // The inner block ends the guard before the state is asked, because the result is recorded
        // when the client is handed back.
        ConnectionGuarder guard(first(), client);
        LoginRespInfo info;
        EXPECT_EQ(-2007, client->login("", "alice", "alice-pass", info, false, "", "", "", "", "pc"));
    }
    EXPECT_EQ(NetworkState_Unreachable, network_->getNetworkState());
    EXPECT_EQ(NetworkState_Fine, network_->getNetworkState());
}

TEST_F(NetworkMgrTest, ACallSlowerThanFiftySecondsMakesTheNetworkSlowUntilTheNextCall) {
    Json::Value slow(Json::objectValue);
    slow["path"] = "/uam/api/v2/users/*";
    slow["delayMs"] = 200;
    script(slow);
    zplat::setClockSpeed(500);  // 200 ms of real time are 100 s of the clock
    EXPECT_EQ(0, requestWith(RestClient_Plain));
    // At speed 500 the limit of 50 s is reached after 100 ms of real time, so the later ordinary
    // call could count as slow by accident.
    zplat::setClockSpeed(1);
    EXPECT_EQ(NetworkState_Slow, network_->getNetworkState());
    // Unlike an error code, the duration is not cleared by the query.
    EXPECT_EQ(NetworkState_Slow, network_->getNetworkState()) << "the duration stays until the next call";
    EXPECT_EQ(0, requestWith(RestClient_Plain));
    EXPECT_EQ(NetworkState_Fine, network_->getNetworkState());
}

TEST_F(NetworkMgrTest, AReleaseOfAnUnknownClientOnlyRecordsItsResult) {
    // Made on the stack and never borrowed, so the manager must neither delete it nor enter it in
    // its registry when it is released.
    RestClient stranger(first()->getCredentialMgr()->getToken(), *first()->getConfigureMgr()->getConfigure());
    scriptReply("GET", "/uam/api/v2/users/*", 502, "bad gateway");
    StorageUserInfo info;
    EXPECT_EQ(-1502, stranger.getCurUserInfo(kAlice, info));
    network_->releaseRestClient(&stranger);
    EXPECT_EQ(NetworkState_Unreachable, network_->getNetworkState());
    EXPECT_TRUE(clients().empty());
    // A null client must be accepted without a crash.
    network_->releaseRestClient(nullptr);
}

}  // namespace
