// The thumbnail cache against the test cloud, which serves image files as their own thumbnails:
// fetched once, stored as file and row, announced with 222; refused replies stored nowhere,
// announced nowhere and not asked again for ten minutes; the queue while the worker is busy; and
// the worker's end.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "common/foundation/Utility.h"
#include "common/session/NotifyMgr.h"
#include "metastore/ThumbMgrImpl.h"
#include "metastore/tests/ThumbTestSupport.h"
#include "metastore/tests/support/SignedInCloudTest.h"
#include "platform/clock/Clock.h"
#include "platform/fs/DriveMap.h"
#include "tools/testkit/RecordingListener.h"
#include "tools/testkit/SqliteProbe.h"
#include "tools/testkit/TempDir.h"
#include "tools/testkit/session/RecordingWindow.h"
#include "tools/testkit/session/SessionTestSupport.h"

using namespace sessiontest;
using namespace thumbtest;

namespace {

class ThumbMgrTest : public sharecloud::SignedInCloudTest {
protected:
    void SetUp() override {
        SignedInCloudTest::SetUp();
        if (HasFatalFailure()) return;
        first()->getNotifyMgr()->addNotifyWnd(window_.handle());
    }
    void TearDown() override {
        thumbs_.reset();
        SessionTest::TearDown();
    }
    ThumbMgrImpl& thumbs() {
        if (!thumbs_) thumbs_.reset(new ThumbMgrImpl(first()));
        return *thumbs_;
    }
    int64_t put(const std::string& name, const std::string& content) {
        const int64_t id = putFile(cloud(), token_, kAlice, 0, name, content);
        EXPECT_NE(id, 0) << name;
        return id;
    }
    // The Linux path of a file of the thumb folder.
    std::string thumbFile(const std::string& name) {
        return zplat::windowsToLinuxPath(ansiToWString(thumbs().thumbFolder() + name));
    }
    std::wstring expected(int64_t node, bool large, const std::string& dest) {
        return ansiToWString("file='" + thumbs().thumbFolder() +
                             ThumbMgrImpl::makeFileName(kAlice, node, large) + "' dest=" + dest);
    }
    int thumbRequests(int64_t node) {
        return cloud().countRequests("/" + std::to_string(node) + "/thumbUrl");
    }
    bool idle() {
        return waitFor([&] { return !thumbs().workerRunning(); }, std::chrono::seconds(60));
    }
    // Holds the cloud's next answer to the node's thumbnail address back for the milliseconds.
    bool holdThumbUrl(int64_t node, int delayMs) {
        Json::Value hold;
        hold["method"] = "GET";
        hold["path"] = "/ufm/api/v2/files/*/" + std::to_string(node) + "/thumbUrl";
        hold["delayMs"] = delayMs;
        hold["count"] = 1;
        return cloud().script(hold);
    }

    RecordingWindow window_;
    std::unique_ptr<ThumbMgrImpl> thumbs_;
};

TEST_F(ThumbMgrTest, FetchesOnceThenAnswersFromDisk) {
    const std::string picture = png(72, 48);
    const int64_t id = put("photo.png", picture);
    const std::string key = ThumbMgrImpl::makeKey(kAlice, id, true);
    EXPECT_EQ(key, std::to_string(kAlice) + "_" + std::to_string(id) + "_1");

    EXPECT_EQ(thumbs().getThumbPath(kAlice, id, true), L"");
    ASSERT_TRUE(window_.waitForCount(1));
    const auto got = window_.received();
    EXPECT_EQ(got[0].number, NOTIFY_MSG_THUMB_READY);
    EXPECT_EQ(got[0].strings[0], std::u16string(key.begin(), key.end()));
    for (size_t i = 1; i < got[0].strings.size(); ++i) EXPECT_TRUE(got[0].strings[i].empty());

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(thumbs().getThumbPath(kAlice, id, true), expected(id, true, "'0,12,72,60'"));
    EXPECT_EQ(thumbRequests(id), 1);
    EXPECT_EQ(testkit::readFile(thumbFile(ThumbMgrImpl::makeFileName(kAlice, id, true))), picture);
    EXPECT_EQ(thumbs().thumbFolder(),
              "C:\\local\\Zivra\\UserData\\" + std::to_string(first()->id.id) + "\\thumb\\");

    // The small thumbnail of the same node is a key, a file and a row of its own.
    EXPECT_EQ(thumbs().getThumbPath(kAlice, id, false), L"");
    ASSERT_TRUE(window_.waitForCount(2));
    EXPECT_EQ(thumbs().getThumbPath(kAlice, id, false), expected(id, false, "'0,0,32,32'"));
    EXPECT_TRUE(std::filesystem::exists(thumbFile(ThumbMgrImpl::makeFileName(kAlice, id, false))));
    EXPECT_EQ(thumbRequests(id), 2);
    EXPECT_TRUE(cloud().lastRequest("/" + std::to_string(id) + "/thumbUrl")["target"].asString().find(
                    "height=32&width=32") != std::string::npos);
    {
        testkit::SqliteProbe probe(ansiToWString(thumbs().thumbFolder() + "thumbInfo.db"));
        EXPECT_EQ(probe.scalar("SELECT COUNT(*) FROM tb_thumb"), 2);
        EXPECT_EQ(probe.column("SELECT fileName FROM tb_thumb WHERE key = '" + key + "'"),
                  std::vector<std::string>{ThumbMgrImpl::makeFileName(kAlice, id, true)});
        EXPECT_EQ(probe.scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'tb_thumb_idx1'"), 1);
    }

    // The row answers even when its file is gone; nothing is fetched for it.
    std::filesystem::remove(thumbFile(ThumbMgrImpl::makeFileName(kAlice, id, true)));
    EXPECT_EQ(thumbs().getThumbPath(kAlice, id, true), expected(id, true, "'0,12,72,60'"));
    EXPECT_FALSE(thumbs().workerRunning());

    // A new object on the same folder finds what the last one stored.
    thumbs_.reset();
    EXPECT_EQ(thumbs().getThumbPath(kAlice, id, false), expected(id, false, "'0,0,32,32'"));
    EXPECT_EQ(thumbRequests(id), 2);
}

TEST_F(ThumbMgrTest, RefusedRepliesStoreNothingPostNothingAndRestTenMinutes) {
    const std::string host = cloud().baseUrl().substr(cloud().baseUrl().find("://") + 3);
    const int64_t fake = put("fake.png", "<html>no picture here</html>");
    const int64_t huge = put("huge.png", png(64, 64) + std::string(2 * 1024 * 1024, 'x'));
    const int64_t plain = put("plain.png", png(8, 8, "plain"));
    const int64_t elsewhere = put("elsewhere.png", png(8, 8, "elsewhere"));
    const int64_t text = put("notes.txt", "plain text");
    const int64_t failing = put("failing.png", png(8, 8, "failing"));
    const int64_t otherPort = put("other-port.png", png(8, 8, "other port"));
    const int64_t redirected = put("redirected.png", png(8, 8, "redirected"));
    // Whatever connects to another port of the server's host is seen here.
    testkit::RecordingListener squatter;
    ASSERT_NE(squatter.port(), 0);
    // A real address of the cloud, named by another host that the certificate would accept.
    const testcloud::HttpResult real =
        cloud().request("GET",
                        "/ufm/api/v2/files/" + std::to_string(kAlice) + "/" + std::to_string(elsewhere) +
                            "/thumbUrl?height=72&width=72",
                        "", token_);
    std::string other = real.json()["thumbnailUrl"].asString();
    ASSERT_NE(other.find("127.0.0.1"), std::string::npos);
    other.replace(other.find("127.0.0.1"), 9, "localhost");
    ASSERT_TRUE(cloud().clearJournal());

    struct Row {
        const char* name;
        int64_t node;
        Json::Value script;  // null: the cloud's own reply
        int downloads;       // requests for the picture itself
    };
    auto thumbReply = [](int64_t node, int status, const std::string& body) {
        Json::Value s;
        s["method"] = "GET";
        s["path"] = "/ufm/api/v2/files/*/" + std::to_string(node) + "/thumbUrl";
        s["status"] = status;
        s["body"] = body;
        s["count"] = 1;
        return s;
    };
    auto redirectTo = [](const std::string& location) {
        Json::Value s;
        s["method"] = "GET";
        s["path"] = "/content/download/*";
        s["status"] = 302;
        s["headers"]["Location"] = location;
        s["count"] = 1;
        return s;
    };
    const Row rows[] = {
        {"a body that is no picture", fake, Json::Value(), 1},
        {"a body over the limit", huge, Json::Value(), 1},
        {"a plain http address", plain,
         thumbReply(plain, 200, "{\"thumbnailUrl\":\"http://" + host + "/content/download/abc\"}"), 0},
        {"another host", elsewhere, thumbReply(elsewhere, 200, "{\"thumbnailUrl\":\"" + other + "\"}"), 0},
        {"no thumbnail for the type", text, Json::Value(), 0},
        {"a server failure", failing, thumbReply(failing, 500, "{\"code\":\"InternalError\"}"), 0},
        {"another port of the server's host", otherPort,
         thumbReply(otherPort, 200,
                    "{\"thumbnailUrl\":\"https://127.0.0.1:" + std::to_string(squatter.port()) +
                        "/content/download/abc\"}"),
         0},
        // The picture's own address answers with a redirect to the same picture under another
        // host name: not followed.
        {"a redirect to another host", redirected, redirectTo(other), 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (!row.script.isNull()) {
            ASSERT_TRUE(cloud().script(row.script));
        }
        const int downloadsBefore = cloud().countRequests("/content/download/");
        EXPECT_EQ(thumbs().getThumbPath(kAlice, row.node, true), L"");
        ASSERT_TRUE(idle());
        EXPECT_EQ(thumbRequests(row.node), 1);
        EXPECT_EQ(cloud().countRequests("/content/download/") - downloadsBefore, row.downloads);
        const std::string name = ThumbMgrImpl::makeFileName(kAlice, row.node, true);
        EXPECT_FALSE(std::filesystem::exists(thumbFile(name)));
        EXPECT_FALSE(std::filesystem::exists(thumbFile(name + ".new")));
        EXPECT_EQ(thumbs().getShowPath(ThumbMgrImpl::makeKey(kAlice, row.node, true)), "");
        // Asked again at once: not queued, not fetched.
        EXPECT_EQ(thumbs().getThumbPath(kAlice, row.node, true), L"");
        EXPECT_TRUE(thumbs().pendingKeys().empty());
        EXPECT_FALSE(thumbs().workerRunning());
        EXPECT_EQ(thumbRequests(row.node), 1);
    }
    EXPECT_EQ(squatter.connections(), 0u) << "nothing reached another port";
    for (const auto& entry : std::filesystem::directory_iterator(thumbFile(""))) {
        EXPECT_EQ(entry.path().filename(), "thumbInfo.db") << "nothing but the database is left";
    }

    // The windows heard of nothing: the first notification is the good picture's, asked last.
    const int64_t good = put("good.gif", gif(10, 20));
    EXPECT_EQ(thumbs().getThumbPath(kAlice, good, true), L"");
    ASSERT_TRUE(window_.waitForCount(1));
    const std::string goodKey = ThumbMgrImpl::makeKey(kAlice, good, true);
    EXPECT_EQ(window_.received()[0].strings[0], std::u16string(goodKey.begin(), goodKey.end()));
    EXPECT_EQ(thumbs().getThumbPath(kAlice, good, true), expected(good, true, "'31,26,41,46'"));

    // Nine minutes on, still resting; at ten the keys are fetched again.
    zplat::clockAdvance(std::chrono::minutes(9));
    for (const Row& row : rows) {
        EXPECT_EQ(thumbs().getThumbPath(kAlice, row.node, true), L"");
        EXPECT_FALSE(thumbs().workerRunning()) << row.name;
    }
    zplat::clockAdvance(std::chrono::minutes(1));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(thumbs().getThumbPath(kAlice, row.node, true), L"");
        ASSERT_TRUE(idle());
        EXPECT_EQ(thumbRequests(row.node), 2);
    }
    // The scripted addresses and the failure were one-off: the cloud's own replies succeed now.
    EXPECT_TRUE(window_.waitForCount(1 + 3));
    EXPECT_NE(thumbs().getShowPath(ThumbMgrImpl::makeKey(kAlice, plain, true)), "");
    EXPECT_EQ(thumbs().getShowPath(ThumbMgrImpl::makeKey(kAlice, fake, true)), "");
}

TEST_F(ThumbMgrTest, KeysQueueOnceWhileTheWorkerIsBusy) {
    const int64_t slow = put("slow.png", png(20, 20, "slow"));
    const int64_t next = put("next.png", png(20, 20, "next"));
    ASSERT_TRUE(holdThumbUrl(slow, 4000));

    EXPECT_EQ(thumbs().getThumbPath(kAlice, slow, true), L"");
    // The worker has taken the key: the queue is empty while it runs.
    ASSERT_TRUE(waitFor([&] { return thumbs().pendingKeys().empty(); }));
    ASSERT_TRUE(thumbs().workerRunning());
    // The key being fetched is not queued again; another key is queued once however often asked.
    EXPECT_EQ(thumbs().getThumbPath(kAlice, slow, true), L"");
    EXPECT_EQ(thumbs().getThumbPath(kAlice, next, false), L"");
    EXPECT_EQ(thumbs().getThumbPath(kAlice, next, false), L"");
    EXPECT_EQ(thumbs().pendingKeys(), std::set<std::string>{ThumbMgrImpl::makeKey(kAlice, next, false)});

    ASSERT_TRUE(window_.waitForCount(2));
    ASSERT_TRUE(idle());
    EXPECT_EQ(thumbRequests(slow), 1);
    EXPECT_EQ(thumbRequests(next), 1);

    // Once the worker has ended, the next miss starts a new one.
    const int64_t later = put("later.bmp", bmp(72, -36));
    EXPECT_EQ(thumbs().getThumbPath(kAlice, later, true), L"");
    ASSERT_TRUE(window_.waitForCount(3));
    EXPECT_EQ(thumbs().getThumbPath(kAlice, later, true), expected(later, true, "'0,18,72,54'"));
}

TEST_F(ThumbMgrTest, StoppingWaitsForTheWorkerAndStartsNoOther) {
    const int64_t slow = put("slow.jpg", jpeg(40, 30));
    const int64_t queued = put("queued.png", png(20, 20, "queued"));
    ASSERT_TRUE(holdThumbUrl(slow, 2000));

    EXPECT_EQ(thumbs().getThumbPath(kAlice, slow, true), L"");
    ASSERT_TRUE(waitFor([&] { return thumbs().pendingKeys().empty(); }));
    EXPECT_EQ(thumbs().getThumbPath(kAlice, queued, true), L"");
    thumbs().stopWorker();
    EXPECT_FALSE(thumbs().workerRunning());
    EXPECT_TRUE(thumbs().pendingKeys().empty());
    // The queued key never went out, and nothing starts any more.
    EXPECT_EQ(thumbRequests(queued), 0);
    EXPECT_EQ(thumbs().getThumbPath(kAlice, queued, true), L"");
    EXPECT_FALSE(thumbs().workerRunning());
    EXPECT_TRUE(thumbs().pendingKeys().empty());
}

TEST_F(ThumbMgrTest, TheProcessWideInstanceServesTheSignedInUser) {
    ThumbMgr* instance = ThumbMgr::getInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(ThumbMgr::getInstance(), instance);
    const int64_t id = put("shared.png", png(72, 72, "shared"));
    EXPECT_EQ(instance->getThumbPath(kAlice, id, true), L"");
    ASSERT_TRUE(window_.waitForCount(1));
    EXPECT_EQ(instance->getThumbPath(kAlice, id, true), expected(id, true, "'0,0,72,72'"));
    // The facade ends the worker while the session lives; the instance stays and answers from disk.
    ThumbMgrImpl::stopInstanceWorker();
    EXPECT_EQ(instance->getThumbPath(kAlice, id, true), expected(id, true, "'0,0,72,72'"));
    // Released when the session ends: the next one gets an instance whose worker fetches again.
    ThumbMgr::releaseInstance();
    ThumbMgr* next = ThumbMgr::getInstance();
    ASSERT_NE(next, nullptr);
    const int64_t later = put("later.png", png(40, 40, "later"));
    EXPECT_EQ(next->getThumbPath(kAlice, later, false), L"");
    ASSERT_TRUE(window_.waitForCount(2));
    EXPECT_EQ(next->getThumbPath(kAlice, later, false), expected(later, false, "'0,0,32,32'"));
    ThumbMgr::releaseInstance();
}

TEST(ThumbMgrAddressTest, OnlyHttpsOnTheServersHostAndPort) {
    const std::wstring server = L"https://Cloud.Example.com:8443/api/v2";
    struct Row {
        const char* url;
        bool allowed;
    };
    const Row rows[] = {
        {"https://cloud.example.com:8443/thumb/1", true},
        {"HTTPS://CLOUD.example.com:8443/thumb/1", true},
        {"https://user@cloud.example.com:8443/thumb/1", true},
        {"https://cloud.example.com/thumb/1", false},  // another port of the same host
        {"https://cloud.example.com:9443/thumb/1", false},
        {"http://cloud.example.com:8443/thumb/1", false},
        {"https://evil.example.com/thumb/1", false},
        {"https://cloud.example.com.evil.net/thumb/1", false},
        {"https://evil.net/cloud.example.com/thumb", false},
        {"https://evil.net?cloud.example.com", false},
        {"https://cloud.example.com@evil.net/thumb", false},
        {"ftp://cloud.example.com/thumb", false},
        {"file:///etc/passwd", false},
        {"cloud.example.com/thumb", false},
        {"", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        EXPECT_EQ(ThumbMgrImpl::isAllowedAddress(row.url, server), row.allowed);
    }
    EXPECT_FALSE(ThumbMgrImpl::isAllowedAddress("https://cloud.example.com/x", L""));
    EXPECT_TRUE(ThumbMgrImpl::isAllowedAddress("https://[::1]:8443/x", L"https://[::1]:8443/api"));
    EXPECT_FALSE(ThumbMgrImpl::isAllowedAddress("https://[::1]:9/x", L"https://[::1]:8443/api"));
    EXPECT_TRUE(
        ThumbMgrImpl::isAllowedAddress("https://cloud.example.com/x", L"https://cloud.example.com:443/api"));
}

}  // namespace
