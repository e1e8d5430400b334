// The data facade over the share, link and user caches against the test cloud: when the
// shared-with-me list and the user's own shares come from the server and when from the cache, the
// 20-user bound of directory searches, and the signed-in user's record kept after one request.
#include <gtest/gtest.h>
#include <json/json.h>

#include <string>
#include <vector>

#include "common/session/NotifyMgr.h"
#include "metastore/ProxyMgrImpl.h"
#include "metastore/tests/support/ShareCloudSupport.h"
#include "tools/testkit/session/RecordingWindow.h"
#include "tools/testkit/session/SessionTestSupport.h"

using namespace sessiontest;
using sharecloud::CloudUser;

namespace {

std::vector<int64_t> nodeIds(const std::vector<ShareNode>& nodes) {
    std::vector<int64_t> out;
    for (const ShareNode& n : nodes) out.push_back(n.nodeId);
    return out;
}

class ProxyMgrSharesTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        ASSERT_TRUE(cloud().reset(sharecloud::seed(100)));
        ASSERT_TRUE(signIn("alice"));
        first()->getNotifyMgr()->addNotifyWnd(window_.handle());
        proxy_ = ProxyMgr::getInstance(first());
        ASSERT_NE(proxy_, nullptr);
    }
    void TearDown() override {
        delete proxy_;
        SessionTest::TearDown();
    }
    ShareNodeRef root() {
        ShareNodeRef ref;
        ref.id = 0;
        ref.ownerId = kAlice;
        return ref;
    }
    int received() { return cloud().countRequests("/shares/received"); }
    int distributed() { return cloud().countRequests("/shares/distributed"); }
    // Waits for the next notification 118 after the ones already seen.
    bool waitForRefreshNotice(size_t seen) {
        return waitFor(
            [&] {
                size_t notices = 0;
                for (const auto& m : window_.received()) notices += m.number == 118;
                return notices > seen;
            },
            std::chrono::seconds(30));
    }

    RecordingWindow window_;
    ProxyMgr* proxy_ = nullptr;
};

TEST_F(ProxyMgrSharesTest, TheSharedWithMeListComesFromTheServerOnceThenFromTheCache) {
    CloudUser bob(cloud(), "bob", kBob);
    ASSERT_TRUE(bob.ok());
    const int64_t first = bob.folder(0, "first");
    ASSERT_TRUE(bob.share(first, kAlice));

    // Never cached: fetched before the call returns.
    PageParam page;
    std::vector<ShareNode> out;
    int64_t total = 0;
    ASSERT_EQ(proxy_->listReceiveShare(nullptr, root(), out, page, total, false), 0);
    EXPECT_EQ(nodeIds(out), std::vector<int64_t>{first});
    EXPECT_EQ(total, 1);
    EXPECT_EQ(received(), 1);

    // Cached: the rows come back at once and a background refresh brings the new share.
    const int64_t second = bob.folder(0, "second");
    ASSERT_TRUE(bob.share(second, kAlice));
    out.clear();
    ASSERT_EQ(proxy_->listReceiveShare(nullptr, root(), out, page, total, false), 0);
    EXPECT_EQ(nodeIds(out), std::vector<int64_t>{first});
    ASSERT_TRUE(waitForRefreshNotice(0));
    EXPECT_EQ(received(), 2);

    // A caller that holds entries already gets the cached ones appended, and nothing is asked.
    ASSERT_EQ(proxy_->listReceiveShare(nullptr, root(), out, page, total, true), 0);
    EXPECT_EQ(out.size(), 3u);
    EXPECT_EQ(received(), 2);

    // With refresh the list is fetched on the calling thread.
    ASSERT_TRUE(bob.unshare(first));
    out.clear();
    ASSERT_EQ(proxy_->listReceiveShare(nullptr, root(), out, page, total, true), 0);
    EXPECT_EQ(nodeIds(out), std::vector<int64_t>{second});
    EXPECT_EQ(received(), 3);
}

TEST_F(ProxyMgrSharesTest, MySharesRefreshOnTheFirstPageOnly) {
    CloudUser alice(cloud(), "alice", kAlice);
    std::vector<int64_t> shared;
    for (int i = 0; i < 3; ++i) {
        shared.push_back(alice.folder(0, "mine" + std::to_string(i)));
        ASSERT_TRUE(alice.share(shared.back(), kBob));
    }
    EXPECT_FALSE(proxy_->isMyShareCacheExist());
    PageParam page;
    page.limit = 2;
    std::list<MyShareNode> out;
    int64_t total = 0;
    ASSERT_EQ(proxy_->listMyShare("", out, page, total, true), 0);
    EXPECT_EQ(out.size(), 2u);
    EXPECT_EQ(total, 3);
    const int asked = distributed();
    EXPECT_GE(asked, 1);
    EXPECT_TRUE(proxy_->isMyShareCacheExist());

    out.clear();
    page.offset = 2;
    ASSERT_EQ(proxy_->listMyShare("", out, page, total, true), 0);
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(distributed(), asked) << "a later page is read from the cache";
}

TEST_F(ProxyMgrSharesTest, DirectorySearchesFromTheCacheStopAtTwentyAndTheUserRecordIsKept) {
    for (int i = 0; i < 25; ++i) {
        ShareUserInfo user;
        user.id = 5000 + i;
        user.name = "Member " + std::to_string(i);
        user.loginName = "member" + std::to_string(i);
        ASSERT_EQ(proxy_->addUser(user), 0);
    }
    std::vector<ShareUserInfo> found;
    ASSERT_EQ(proxy_->listDomainUsers("member", found, true), 0);
    EXPECT_EQ(found.size(), 20u);
    std::vector<SystemUserInfo> system;
    ASSERT_EQ(proxy_->listDomainUsers("member", system, true), 0);
    EXPECT_EQ(system.size(), 20u);

    StorageUserInfo me;
    ASSERT_EQ(proxy_->getCurUserInfo(me), 0);
    EXPECT_EQ(me.loginName, "alice");
    const int asked = cloud().countRequests("/users/" + std::to_string(kAlice));
    EXPECT_GE(asked, 1);
    StorageUserInfo again;
    ASSERT_EQ(proxy_->getCurUserInfo(again), 0);
    EXPECT_EQ(again.loginName, "alice");
    EXPECT_EQ(again.cloudUserId, kAlice);
    EXPECT_EQ(cloud().countRequests("/users/" + std::to_string(kAlice)), asked)
        << "the second answer is cached";
}

}  // namespace
