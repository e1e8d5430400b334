// The data facade against the test cloud: when a folder listing comes from the server and when
// from the cache, the cache kept in step by the file operations, the same-name checks before an
// upload, the first page of messages, and the facade's own lifetime and log.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "common/foundation/Utility.h"
#include "common/session/PathMgr.h"
#include "common/session/UserContextMgr.h"
#include "tools/testkit/session/SessionTestSupport.h"
#include "metastore/CacheMgrImpl.h"
#include "metastore/CacheMsgInfoImpl.h"
#include "metastore/ProxyMgrImpl.h"
#include "metastore/tests/ThumbTestSupport.h"
#include "metastore/tests/support/SignedInCloudTest.h"
#include "tools/testkit/TempDir.h"

using namespace sessiontest;
using thumbtest::compact;

namespace {

// Each test signs in to a freshly prepared cloud, builds the server side over HTTP, calls the
// facade, and then judges it in two independent ways. The cloud's request journal tells how often
// the server was asked, and a cache-only read or a second writer on the same user folder shows
// what is held locally. Most server content is made behind the facade's back, so a row that
// appears in the cache must have come through a listing or through the operation under test. One
// facade pointer is shared by the fixture and the test bodies, and it must go before the session
// does.
constexpr int kRemoteFolder = 3;

// Keeps the order of the rows, so a comparison with a vector checks the sorting of a page as well
// as its content.
std::vector<std::wstring> names(const std::list<FILE_DIR_INFO>& items) {
    std::vector<std::wstring> out;
    for (const FILE_DIR_INFO& item : items) out.push_back(item.name);
    return out;
}

class ProxyMgrTest : public sharecloud::SignedInCloudTest {
protected:
    void SetUp() override {
        SignedInCloudTest::SetUp();
        // A fatal assertion in the base set-up only leaves that function, so without this check
        // the facade would be requested with no signed-in session behind it.
        if (HasFatalFailure()) return;
        proxy_ = ProxyMgr::getInstance(first());
        ASSERT_NE(proxy_, nullptr);
    }
    // Deleting a null pointer does nothing, so this also holds when the set-up stopped early or a
    // test has already deleted the facade and cleared the pointer.
    void TearDown() override {
        delete proxy_;  // as the main program does at exit, before the session goes
        SessionTest::TearDown();
    }

    // Creates the folder with the user's own token and not through the facade, so the cache learns
    // nothing of it. The checks are EXPECT because ASSERT cannot be used in a function that
    // returns a value; after a failed creation the test therefore runs on with whatever id the
    // reply held.
    int64_t makeFolder(int64_t parent, const std::string& name) {
        Json::Value body;
        body["name"] = name;
        body["parent"] = static_cast<Json::Int64>(parent);
        const testcloud::HttpResult r = cloud().request(
            "POST", "/ufm/api/v2/folders/" + std::to_string(kAlice) + "/", compact(body), token_);
        EXPECT_EQ(r.status, 201) << r.body;
        return r.json()["id"].asInt64();
    }
    // Plants children through the cloud's control address, which takes the owner from the body
    // instead of a token. Names are the prefix and a number that starts at 0 in each call, so a
    // count of 1 with "late" gives "late0".
    std::vector<int64_t> makeChildren(int64_t parent, int count, const std::string& prefix, int type = 1) {
        Json::Value body;
        body["ownerId"] = static_cast<Json::Int64>(kAlice);
        body["parent"] = static_cast<Json::Int64>(parent);
        body["count"] = count;
        body["prefix"] = prefix;
        body["type"] = type;
        const testcloud::HttpResult r = cloud().request("POST", "/__control/nodes", compact(body));
        EXPECT_EQ(r.status, 200) << r.body;
        std::vector<int64_t> ids;
        for (const Json::Value& id : r.json()["ids"]) ids.push_back(id.asInt64());
        return ids;
    }
    Path folderPath(int64_t id) {
        Path path = first()->getPathMgr()->makePath();
        path.id = id;
        path.ownerId = kAlice;
        return path;
    }
    // The parent is whatever the caller states, not what the server or the cache knows, so after a
    // move the test has to pass the new one itself.
    Path itemPath(int64_t id, int64_t parent, int type = 1) {
        Path path = folderPath(id);
        path.parentId = parent;
        path.type = type;
        return path;
    }
    // The count runs on through a test, so the expected values grow from step to step: 1 after the
    // first fetch, 2 after the background refresh, 3 after the forced one.
    int listings(int64_t folder) {
        return cloud().countRequests("/folders/" + std::to_string(kAlice) + "/" + std::to_string(folder) +
                                     "/items");
    }
    // Looks into the cache without adding a listing request, which lets a test poll it and still
    // demand an exact number of requests afterwards.
    std::list<FILE_DIR_INFO> cached(int64_t folder) {
        std::list<FILE_DIR_INFO> out;
        EXPECT_EQ(proxy_->listFolder(first(), folderPath(folder), out), 0);
        return out;
    }
    // The message cache the facade reads, written directly.
    void cacheMessages(const std::list<MsgNode>& messages) {
        CacheMsgInfoImpl writer(first(), CacheMgrImpl::userFolder(first()));
        // A failure here ends only this helper, not the calling test, which would go on with an
        // unfilled cache.
        ASSERT_EQ(writer.replaceMsg(messages), 0);
    }

    // Owned by the fixture. A test that deletes it early must set it to null or to a new instance,
    // or the tear-down would delete it twice.
    ProxyMgr* proxy_ = nullptr;
};

TEST_F(ProxyMgrTest, TheFirstPageOfAFolderNeverListedComesFromTheServerThenFromTheCache) {
    const int64_t folder = makeFolder(0, "listed");
    makeChildren(folder, 12, "child");
    PageParam page;
    page.limit = 5;
    std::list<FILE_DIR_INFO> out;
    int64_t total = 0;
    // Not cached, no refresh asked: fetched before the call returns.
    ASSERT_EQ(proxy_->listPage(first(), folderPath(folder), out, page, total, false), 0);
    EXPECT_EQ(listings(folder), 1) << "twelve children come in one page of the server";
    EXPECT_EQ(total, 12);
    // Only five rows are handed out, but the total of 12 shows that the whole folder was stored.
    // The later page at offset 10 depends on that.
    EXPECT_EQ(names(out), (std::vector<std::wstring>{L"child0", L"child1", L"child2", L"child3", L"child4"}));

    // Cached now: the rows come back and one background refresh asks the server.
    makeChildren(folder, 1, "late");
    out.clear();
    total = 0;
    ASSERT_EQ(proxy_->listPage(first(), folderPath(folder), out, page, total, false), 0);
    // The new child is already on the server, yet the answer is still the old twelve: the rows are
    // read from the cache, and the refresh shows only in later calls.
    EXPECT_EQ(total, 12);
    EXPECT_EQ(out.size(), 5u);
    ASSERT_TRUE(waitFor([&] { return cached(folder).size() == 13; }, std::chrono::seconds(30)));
    EXPECT_EQ(listings(folder), 2);

    // A later page never asks the server, even when a refresh is asked for.
    out.clear();
    page.offset = 10;
    ASSERT_EQ(proxy_->listPage(first(), folderPath(folder), out, page, total, true), 0);
    // Offset 10 of 13 rows leaves three, fewer than the limit of 5. The numbered children keep
    // their numeric order here, with "child10" after the first ten and not behind "child1".
    EXPECT_EQ(names(out), (std::vector<std::wstring>{L"child10", L"child11", L"late0"}));
    EXPECT_EQ(total, 13);
    EXPECT_EQ(listings(folder), 2);

    // A refresh of the first page fetches on the calling thread.
    makeChildren(folder, 1, "zz");
    out.clear();
    page.offset = 0;
    page.limit = 100;
    ASSERT_EQ(proxy_->listPage(first(), folderPath(folder), out, page, total, true), 0);
    EXPECT_EQ(listings(folder), 3);
    EXPECT_EQ(out.size(), 14u);
    EXPECT_EQ(total, 14);
}

TEST_F(ProxyMgrTest, ListingWithoutTheServerOrWithoutTheFolder) {
    const int64_t folder = makeFolder(0, "never");
    makeChildren(folder, 3, "x");
    // listFolder reads the cache only.
    EXPECT_TRUE(cached(folder).empty());
    EXPECT_EQ(listings(folder), 0);

    std::list<FILE_DIR_INFO> out;
    int64_t total = 0;
    PageParam page;
    // This folder does not exist and was never cached, so neither mode has rows to fall back on.
    // The error reaches the caller with and without a refresh, and the output list stays empty.
    EXPECT_EQ(proxy_->listPage(first(), folderPath(987654), out, page, total, true), -1404);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(proxy_->listPage(first(), folderPath(987654), out, page, total, false), -1404);
    EXPECT_TRUE(out.empty());
}

TEST_F(ProxyMgrTest, FileOperationsKeepTheCacheInStepOnlyWhenTheServerAgrees) {
    const int64_t target = makeFolder(0, "target");
    std::list<FILE_DIR_INFO> out;
    int64_t total = 0;
    PageParam page;
    // Both folders are listed once so that the cache knows them. From here on the test reads only
    // the cache, so each change it sees was made by the operation itself and not by a new listing.
    ASSERT_EQ(proxy_->listPage(first(), folderPath(0), out, page, total, true), 0);
    ASSERT_EQ(proxy_->listPage(first(), folderPath(target), out, page, total, true), 0);

    FILE_DIR_INFO made;
    // The id filled in here is used by the rename, copy, move and remove steps below, so their
    // order matters.
    ASSERT_EQ(proxy_->create(first(), folderPath(0), L"made", made, kRemoteFolder), 0);
    EXPECT_GT(made.id, 0);
    auto root = names(cached(0));
    EXPECT_NE(std::find(root.begin(), root.end(), L"made"), root.end());

    // A refused creation (the name is taken) changes nothing.
    FILE_DIR_INFO again;
    EXPECT_NE(proxy_->create(first(), folderPath(0), L"made", again, kRemoteFolder), 0);
    root = names(cached(0));
    // Counting, rather than finding, also catches a second row that a refused creation might have
    // added beside the first.
    EXPECT_EQ(std::count(root.begin(), root.end(), L"made"), 1);

    ASSERT_EQ(proxy_->rename(first(), itemPath(made.id, 0, 0), L"renamed", kRemoteFolder), 0);
    root = names(cached(0));
    EXPECT_NE(std::find(root.begin(), root.end(), L"renamed"), root.end());
    EXPECT_EQ(std::find(root.begin(), root.end(), L"made"), root.end());
    // Renaming onto the name of a sibling is refused by the server; the cache keeps the old name.
    EXPECT_NE(proxy_->rename(first(), itemPath(made.id, 0, 0), L"target", kRemoteFolder), 0);
    root = names(cached(0));
    EXPECT_NE(std::find(root.begin(), root.end(), L"renamed"), root.end());

    // Copy leaves the cache alone, even though the server now holds a copy.
    ASSERT_EQ(proxy_->copy(first(), itemPath(made.id, 0, 0), folderPath(target), true, kRemoteFolder), 0);
    EXPECT_TRUE(cached(target).empty());

    ASSERT_EQ(proxy_->move(first(), itemPath(made.id, 0, 0), folderPath(target), true, kRemoteFolder), 0);
    // The comparison is with the whole list: exactly one row has arrived, and the copy made in the
    // step before is still not among the cached ones.
    EXPECT_EQ(names(cached(target)), std::vector<std::wstring>{L"renamed"});
    root = names(cached(0));
    EXPECT_EQ(std::find(root.begin(), root.end(), L"renamed"), root.end());

    // The item now lives in the target folder, so the path names that as its parent; the root
    // would be the wrong cached list to change.
    ASSERT_EQ(proxy_->remove(first(), itemPath(made.id, target, 0), kRemoteFolder), 0);
    EXPECT_TRUE(cached(target).empty());
    // An item the server does not have: refused, and the cache stays as it is.
    EXPECT_NE(proxy_->rename(first(), itemPath(987654, target, 0), L"x", kRemoteFolder), 0);
    EXPECT_TRUE(cached(target).empty());
}

TEST_F(ProxyMgrTest, SameNamesBeforeAnUpload) {
    const int64_t folder = makeFolder(0, "uploads");
    makeFolder(folder, "Docs");
    makeChildren(folder, 1, "a.txt");  // "a.txt0"
    std::list<FILE_DIR_INFO> out;
    int64_t total = 0;
    PageParam page;
    // Fills the cache the checks compare with. Without this listing every count would be 0, as for
    // the unlisted folder at the end.
    ASSERT_EQ(proxy_->listPage(first(), folderPath(folder), out, page, total, true), 0);

    std::filesystem::create_directories(sub("up/Docs"));
    std::filesystem::create_directories(sub("up2"));
    // The two local paths ending in "Docs" differ only in what is on disk, a folder in one case
    // and a file in the other, so the different answers must come from looking at the disk.
    ASSERT_TRUE(testkit::writeFile(sub("up2/Docs"), "a file named like the cached folder"));
    ASSERT_TRUE(testkit::writeFile(sub("up/a.txt0"), "a file"));
    struct Row {
        const char* name;
        std::list<std::wstring> paths;
        bool same;
        int count;
    };
    // The two calls answer different questions. The count takes each path whose last part is a
    // cached name, whatever its kind; the yes or no answer needs a local folder that meets a
    // cached folder. In "several pairs" the two "Docs" and "a.txt0" count, which makes 3, "b"
    // matches nothing, and the folder "Docs" alone makes the answer true.
    const Row rows[] = {
        {"a local folder meets the cached folder", {L"C:\\up\\Docs"}, true, 1},
        {"a local file meets the cached folder", {L"C:\\up2\\Docs"}, false, 1},
        {"a local file meets the cached file", {L"C:\\up\\a.txt0"}, false, 1},
        {"names compare case-sensitively", {L"C:\\up\\docs", L"C:\\up\\A.TXT0"}, false, 0},
        {"a path without a backslash has no name", {L"Docs"}, false, 0},
        {"several pairs", {L"C:\\up2\\Docs", L"C:\\up\\Docs", L"C:\\up\\a.txt0", L"C:\\new\\b"}, true, 3},
        {"nothing asked", {}, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(proxy_->hasSameName(row.paths, first(), folder), row.same);
        EXPECT_EQ(proxy_->countSameName(row.paths, first(), folder), row.count);
    }
    // Against what the cache holds: a folder never listed has no names.
    const int64_t unlisted = makeFolder(0, "unlisted");
    makeFolder(unlisted, "Docs");
    EXPECT_FALSE(proxy_->hasSameName({L"C:\\up\\Docs"}, first(), unlisted));
    EXPECT_EQ(proxy_->countSameName({L"C:\\up\\Docs"}, first(), unlisted), 0);
    // The check itself did not list the folder, although the server does hold a "Docs" in it.
    EXPECT_EQ(listings(unlisted), 0);
}

TEST_F(ProxyMgrTest, TheFirstPageOfMessagesBeginsWithTheNewestAnnouncements) {
    std::list<MsgNode> messages;
    for (int i = 0; i < 5; ++i) {
        MsgNode m;
        m.id = 100 + i;
        m.type = static_cast<MsgType>(ProxyMgrImpl::kAnnouncementType);
        // Older than every ordinary message below, so their place at the head of the page comes
        // from their type and not from their time.
        m.createdAt = 1000 + i;
        messages.push_back(m);
    }
    for (int i = 0; i < 20; ++i) {
        MsgNode m;
        m.id = 200 + i;
        // Types run from 1 to 15 and then start again, so i = 15 to 19 get types 1 to 5 a second
        // time. The first four messages are read, which leaves 16 unread.
        m.type = static_cast<MsgType>(1 + i % 15);
        m.status = i < 4 ? MSG_STATUS_READ : MSG_STATUS_UNREAD;
        m.createdAt = 2000 + i;
        messages.push_back(m);
    }
    cacheMessages(messages);

    struct Row {
        const char* name;
        int64_t offset;
        int limit;
        int status;
        size_t announcements;
        size_t ordinary;
        int64_t total;
    };
    // Up to three announcements come first and use up the limit: 10 leaves 7 ordinary rows. A
    // limit of 3 would leave 0, which means no limit, so at least one row is asked for and four
    // come back. Offset and total count ordinary messages only: from offset 15 five of the 20
    // remain.
    const Row rows[] = {
        {"limit 10", 0, 10, 0, 3, 7, 20},
        {"limit 3 still reads one ordinary message, not all", 0, 3, 0, 3, 1, 20},
        {"limit 1", 0, 1, 0, 3, 1, 20},
        {"limit 0 reads every row", 0, 0, 0, 3, 20, 20},
        {"unread only", 0, 10, MSG_STATUS_UNREAD, 3, 7, 16},
        {"a later page has no announcements", 15, 10, 0, 0, 5, 20},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PageParam page;
        page.offset = row.offset;
        page.limit = row.limit;
        std::list<MsgNode> out;
        // A value no count can have, so a total the call never wrote would fail the check.
        int64_t total = -5;
        ASSERT_EQ(proxy_->getMsg(page, out, total, row.status), 0);
        EXPECT_EQ(total, row.total);
        ASSERT_EQ(out.size(), row.announcements + row.ordinary);
        auto at = out.begin();
        for (size_t i = 0; i < row.announcements; ++i, ++at) {
            EXPECT_EQ(at->type, ProxyMgrImpl::kAnnouncementType);
            // Of the ids 100 to 104 the page holds 104, 103 and 102; the two oldest are left out.
            EXPECT_EQ(at->id, 104 - static_cast<int64_t>(i)) << "newest first";
        }
        for (; at != out.end(); ++at) EXPECT_NE(at->type, ProxyMgrImpl::kAnnouncementType);
    }
    // Types 1 to 3 belong to i = 0, 1 and 2, which are read, and to i = 15, 16 and 17, which are
    // unread, hence 3.
    EXPECT_EQ(proxy_->hasUnRead({1, 2, 3}), 3);
    auto one = std::make_shared<MsgNode>();
    ASSERT_EQ(proxy_->getMsg(203, one), 0);
    EXPECT_EQ(one->createdAt, 2003);
}

TEST_F(ProxyMgrTest, MessageChangesReachTheCacheOnlyAfterTheServer) {
    Json::Value planted;
    planted["userId"] = static_cast<Json::Int64>(kAlice);
    planted["service"] = "ufm";
    planted["type"] = "share";
    planted["status"] = "unread";
    const int64_t id =
        cloud().request("POST", "/__control/messages", compact(planted)).json()["id"].asInt64();
    ASSERT_GT(id, 0);
    MsgNode onServer, notOnServer;
    onServer.id = id;
    onServer.type = MSG_TYPE_SHARE;
    onServer.status = MSG_STATUS_UNREAD;
    // Cached like the other message but unknown to the server, so the refused calls have a row of
    // their own to leave untouched.
    notOnServer.id = id + 5000;
    notOnServer.type = MSG_TYPE_SHARE;
    notOnServer.status = MSG_STATUS_UNREAD;
    cacheMessages({onServer, notOnServer});

    ASSERT_EQ(proxy_->updateMsg(id, MSG_STATUS_READ), 0);
    auto read = std::make_shared<MsgNode>();
    ASSERT_EQ(proxy_->getMsg(id, read), 0);
    EXPECT_EQ(read->status, MSG_STATUS_READ);

    // The server refuses: -1, and the cached message stays as it was.
    scriptReply("PUT", "/ufm/api/v2/messages/*", 500, "{\"code\":\"InternalError\"}", 5);
    EXPECT_EQ(proxy_->updateMsg(notOnServer.id, MSG_STATUS_READ), -1);
    scriptReply("DELETE", "/ufm/api/v2/messages/*", 500, "{\"code\":\"InternalError\"}", 5);
    EXPECT_EQ(proxy_->deleteMsg(notOnServer.id), -1);
    auto kept = std::make_shared<MsgNode>();
    ASSERT_EQ(proxy_->getMsg(notOnServer.id, kept), 0);
    EXPECT_EQ(kept->status, MSG_STATUS_UNREAD);
    // The scripted refusal matches any message id, so it has to go before the real deletion below
    // can succeed.
    cloud().clearScripts();

    ASSERT_EQ(proxy_->deleteMsg(id), 0);
    auto gone = std::make_shared<MsgNode>();
    EXPECT_NE(proxy_->getMsg(id, gone), 0);

    // The failures were logged in the library's own log.
    delete proxy_;
    proxy_ = nullptr;
    const std::string log = testkit::readFile(sub("local/Zivra/Metastore.log"));
    EXPECT_NE(log.find("updateMsg failed"), std::string::npos);
    EXPECT_NE(log.find("deleteMsg failed"), std::string::npos);
}

TEST_F(ProxyMgrTest, UsersSharesAndTheInstance) {
    // Directory searches on the server ask for 20 at most.
    std::vector<ShareUserInfo> users;
    proxy_->listDomainUsers("bo", users, false);
    const Json::Value search = cloud().lastRequest("/users/search");
    ASSERT_FALSE(search.isNull());
    Json::Value sent;
    std::string errors;
    const std::string text = search["body"].asString();
    // The builder hands ownership of the reader to the caller, so the unique_ptr is what frees it.
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &sent, &errors)) << text;
    EXPECT_EQ(sent["limit"].asInt(), 20) << text;

    // The signed-in user's record comes from the server when the cache has none.
    StorageUserInfo me;
    ASSERT_EQ(proxy_->getCurUserInfo(me), 0);
    EXPECT_EQ(me.loginName, "alice");
    EXPECT_EQ(me.cloudUserId, kAlice);

    // Empty lists are accepted as success, with nothing to delete.
    EXPECT_EQ(proxy_->deleteMyShareRes({}), 0);
    EXPECT_EQ(proxy_->deleteMyLinkRes({}), 0);
    EXPECT_FALSE(proxy_->isMyShareCacheExist());

    // A path with no shared root in it ends up empty.
    std::list<std::pair<int64_t, std::wstring>> path = {{1, L"a"}, {2, L"b"}};
    EXPECT_EQ(proxy_->getSharePathRoot(first(), path), 0);
    EXPECT_TRUE(path.empty());

    // Another context still gets the facade of the first; deleting it lets a new one be made.
    UserContext* team =
        registry()->createUserContext(first(), kFirstTeamspace, UserContext_Teamspace, L"Team");
    ASSERT_NE(team, nullptr);
    EXPECT_EQ(ProxyMgr::getInstance(team), proxy_);
    EXPECT_TRUE(std::filesystem::exists(sub("local/Zivra/Metastore.log")));
    // The new instance is judged by a working listing and not by its address, since the allocator
    // may hand out the same address again.
    delete proxy_;
    proxy_ = ProxyMgr::getInstance(first());
    ASSERT_NE(proxy_, nullptr);
    std::list<FILE_DIR_INFO> out;
    int64_t total = 0;
    PageParam page;
    EXPECT_EQ(proxy_->listPage(first(), folderPath(0), out, page, total, true), 0);
}

}  // namespace
