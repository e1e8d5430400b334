// The cache manager on a signed-in session: one instance bound to its first context, one metadata
// cache per owner in that owner's folder with the owner kind of its notifications, the message
// cache behind the message operations, and the my-shares file test that makes no cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "common/foundation/Utility.h"
#include "common/session/UserContextMgr.h"
#include "metastore/CacheMgrImpl.h"
#include "metastore/CacheMsgInfoImpl.h"
#include "metastore/ShareNodeRef.h"
#include "metastore/tests/support/MetaDataCloudTest.h"

using namespace sessiontest;
using metastoretest::MetaDataCloudTest;

namespace {

class CacheMgrTest : public MetaDataCloudTest {
protected:
    void TearDown() override {
        // getInstance(nullptr) hands back the instance the test made, without binding a new one.
        // It is deleted before the base fixture's teardown, and the next test starts with no
        // instance left over.
        delete CacheMgr::getInstance(nullptr);
        MetaDataCloudTest::TearDown();
    }
    // Tests call this more than once and rely on every context it returns leading to the same
    // teamspace folder, for example when one call writes a row and the next one looks for its
    // file.
    UserContext* teamspace() {
        return registry()->createUserContext(first(), kFirstTeamspace, UserContext_Teamspace,
                                             utf8ToWString(teamspaceName(kFirstTeamspace)));
    }
};

TEST_F(CacheMgrTest, OneInstanceKeepsItsFirstContextUntilItIsDeleted) {
    CacheMgr* one = CacheMgr::getInstance(first());
    ASSERT_NE(one, nullptr);
    // The context passed to a later call is ignored: neither the teamspace nor null binds the
    // manager again or makes a second one.
    EXPECT_EQ(CacheMgr::getInstance(teamspace()), one);
    EXPECT_EQ(CacheMgr::getInstance(nullptr), one);
    delete one;
    // A new one after the old one went: the pointer was cleared.
    CacheMgr* two = CacheMgr::getInstance(first());
    // The address of the new instance is not compared with the old one, since the allocator may
    // hand out the same memory again. What counts is that a live instance is registered.
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(CacheMgr::getInstance(nullptr), two);
}

TEST_F(CacheMgrTest, EachOwnerHasACacheInItsOwnFolderAnnouncingItsOwnKind) {
    // getCacheMetaData is called on the implementation class. The cast is unchecked and holds as
    // long as getInstance makes a CacheMgrImpl.
    auto* manager = static_cast<CacheMgrImpl*>(CacheMgr::getInstance(first()));
    UserContext* team = teamspace();
    ASSERT_NE(team, nullptr);
    CacheMetaData* own = manager->getCacheMetaData(first());
    CacheMetaData* theirs = manager->getCacheMetaData(team);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(theirs, nullptr);
    EXPECT_NE(own, theirs);
    // Asking again for the same owner gives the same object, so an owner's refreshes all go
    // through one cache and its one waiting place.
    EXPECT_EQ(manager->getCacheMetaData(team), theirs);
    // The database file is there as soon as the cache is made, before anything was listed.
    EXPECT_TRUE(isPathExist(CacheMgrImpl::userFolder(team) + L"\\cacheMetaData8.2.db"));
    EXPECT_NE(CacheMgrImpl::userFolder(team), CacheMgrImpl::userFolder(first()));

    const int64_t mine = newFolder("mine");
    addChildren(mine, 2, "m");
    const int64_t shared = newFolder("shared", kFirstTeamspace);
    addChildren(shared, 3, "t", 1, kFirstTeamspace);
    ASSERT_EQ(manager->flushCache(first(), folder(mine), false), 0);
    ASSERT_EQ(manager->flushCache(team, folder(shared, kFirstTeamspace), false), 0);
    // Each owner's cache refreshes on its own, so both folders are waited for, and either one may
    // finish first.
    ASSERT_TRUE(waitForWorker(mine));
    ASSERT_TRUE(waitForWorker(shared));
    std::vector<std::vector<std::u16string>> announced;
    for (const auto& r : delivered(118)) announced.push_back({r.strings[0], r.strings[1], r.strings[2]});
    // Both the received and the expected messages are sorted, because the order in which two
    // independent refreshes end is not fixed.
    std::sort(announced.begin(), announced.end());
    // This hides the helper style of taking text and takes the id itself, since just the two
    // folder ids need converting.
    auto u16 = [](int64_t value) {
        const std::string text = std::to_string(value);
        return std::u16string(text.begin(), text.end());
    };
    // The first string is the owner kind, "0" for the signed-in user and "4" for the teamspace,
    // and the second is that owner's id.
    std::vector<std::vector<std::u16string>> sortedExpected = {{u"0", u"1001", u16(mine)},
                                                               {u"4", u"5001", u16(shared)}};
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(announced, sortedExpected);

    // Each owner's rows are in its own file.
    std::list<FILE_DIR_INFO> rows;
    PageParam page;
    // A limit of 0 means no limit, so one call returns the whole folder.
    page.limit = 0;
    int64_t total = -1;
    ASSERT_EQ(manager->listPage(team, shared, rows, page, total), 0);
    EXPECT_EQ(rows.size(), 3u);
    rows.clear();
    // The same folder id asked of the user's own cache succeeds with no rows: an unknown folder is
    // not an error here, and the teamspace's rows do not leak across.
    ASSERT_EQ(manager->listPage(first(), shared, rows, page, total), 0);
    EXPECT_TRUE(rows.empty());

    // Local writes go to the owner's cache.
    FILE_DIR_INFO made;
    // This id was never created on the server, so finding it below proves that saveCreate itself
    // put the row into the teamspace's cache.
    made.id = 777777;
    made.parent = shared;
    made.name = L"made here";
    ASSERT_EQ(manager->saveCreate(team, made), 0);
    std::set<int64_t> ids;
    ASSERT_EQ(manager->getAllFileId(team, shared, ids), 0);
    EXPECT_EQ(ids.count(777777), 1u);
    Path item = file(777777, shared, kFirstTeamspace);
    ASSERT_EQ(manager->saveName(team, item, L"renamed"), 0);
    ASSERT_EQ(manager->saveDelete(team, item), 0);
    // The set is cleared first so that a count of 0 reflects the cache and not an entry left from
    // the earlier call.
    ids.clear();
    ASSERT_EQ(manager->getAllFileId(team, shared, ids), 0);
    EXPECT_EQ(ids.count(777777), 0u);
}

TEST_F(CacheMgrTest, TheMessageOperationsReachTheMessageCacheOfTheBoundUser) {
    CacheMgr* manager = CacheMgr::getInstance(first());
    {
        // A second object writes to the same database file that the manager uses, as both start
        // from userFolder of the same user. The block closes it again before the manager reads.
        CacheMsgInfoImpl writer(first(), CacheMgrImpl::userFolder(first()));
        std::list<MsgNode> messages;
        for (int64_t id : {1, 2, 3}) {
            MsgNode m;
            m.id = id;
            m.type = MSG_TYPE_SHARE;
            m.status = MSG_STATUS_UNREAD;
            m.createdAt = id;
            messages.push_back(m);
        }
        ASSERT_EQ(writer.replaceMsg(messages), 0);
    }
    EXPECT_EQ(manager->hasUnRead({MSG_TYPE_SHARE}), 3);
    ASSERT_EQ(manager->updateMsg(2, MSG_STATUS_READ), 0);
    ASSERT_EQ(manager->deleteMsg(3), 0);
    // Of three unread messages, number 2 was marked read and number 3 deleted, which leaves number
    // 1.
    EXPECT_EQ(manager->hasUnRead({MSG_TYPE_SHARE}), 1);
    auto one = std::make_shared<MsgNode>();
    ASSERT_EQ(manager->getMsg(2, one), 0);
    EXPECT_EQ(one->status, MSG_STATUS_READ);
    PageParam page;
    std::list<MsgNode> listed;
    int64_t total = 0;
    // The empty type list and MSG_STATUS_ALL filter nothing, so the total of 2 covers the unread
    // message 1 and the read message 2.
    ASSERT_EQ(manager->getMsg(page, {}, listed, total, MSG_STATUS_ALL), 0);
    EXPECT_EQ(total, 2);
}

TEST_F(CacheMgrTest, TheMyShareFileTestMakesNoCache) {
    CacheMgr* manager = CacheMgr::getInstance(first());
    const std::wstring file = CacheMgrImpl::userFolder(first()) + L"\\cacheMyShare8.2.db";
    EXPECT_FALSE(manager->isMyShareCacheExist());
    // The file is looked for after the question was asked, so a file made by isMyShareCacheExist
    // itself would be noticed.
    EXPECT_FALSE(isPathExist(file));
}

TEST_F(CacheMgrTest, EveryFamilyReachesItsOwnCacheMadeOnFirstUse) {
    CacheMgr* manager = CacheMgr::getInstance(first());
    // User directory: what is added is found again, and names the rows of another owner's files.
    ShareUserInfo bob;
    bob.id = kBob;
    bob.name = "Bob Builder";
    bob.loginName = "bob";
    bob.email = "bob@example.test";
    // The user has to be added before saveCreate below, which finds the name to store through the
    // id in modifiedBy.
    ASSERT_EQ(manager->addUser(bob), 0);
    std::vector<ShareUserInfo> found;
    ASSERT_EQ(manager->listDomainUsers("Builder", found, 20), 0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, kBob);
    EXPECT_EQ(manager->getUserName(kFirstTeamspace, kBob), "Bob Builder");
    FILE_DIR_INFO made;
    made.id = 888888;
    made.parent = 0;
    made.name = L"by bob";
    // Only the id is set. The teamspace's row must get its name from the user directory that
    // addUser filled.
    made.modifiedBy = kBob;
    ASSERT_EQ(manager->saveCreate(teamspace(), made), 0);
    // The probe reads the database file directly, so the name is seen as stored and not as the
    // manager might fill it in when listing.
    testkit::SqliteProbe team(CacheMgrImpl::userFolder(teamspace()) + L"\\cacheMetaData8.2.db");
    EXPECT_EQ(team.column("SELECT mname FROM tb_CMD_v3 WHERE id = 888888"), std::vector<std::string>{"Bob Builder"});

    // My shares and my links: the cache and its file exist once used.
    EXPECT_FALSE(manager->isMyShareCacheExist());
    std::list<MyShareNode> shares;
    PageParam page;
    int64_t total = 0;
    // Listing is the first use. It finds no shares and still answers 0, and from then on the cache
    // exists, unlike after the question alone.
    EXPECT_EQ(manager->listMyShare("", shares, page, total), 0);
    EXPECT_TRUE(manager->isMyShareCacheExist());

    // Shared with me: the cache answers (a missing one is -1); an empty cache lists nothing.
    std::vector<ShareNode> received;
    // Just -1 is ruled out, as that would mean the cache could not be had. Other results are
    // accepted for this empty cache.
    EXPECT_NE(manager->listReceiveShare(ShareNodeRef(), received, page, total), -1);
    EXPECT_TRUE(received.empty());
    std::set<int64_t> roots;
    EXPECT_EQ(manager->getSharePathRoot(kAlice, roots), 0);
    EXPECT_TRUE(roots.empty());
}

}  // namespace
