// The shared-with-me cache against the test cloud: its file and the migration of an older table,
// the root list and folders of three owners three levels deep, searches and orders, unchanged and
// changed refreshes, a folder gone on the server, a failing share service, and the coalescing of
// background refreshes.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/foundation/CppSQLite3DB.h"
#include "common/foundation/Utility.h"
#include "common/session/NotifyMgr.h"
#include "metastore/CacheReceiveShareImpl.h"
#include "metastore/MsgListenerImpl.h"
#include "metastore/tests/support/ShareCacheTest.h"
#include "metastore/tests/support/ShareCloudSupport.h"
#include "tools/testkit/session/RecordingWindow.h"
#include "tools/testkit/session/SessionTestSupport.h"

using namespace sessiontest;
using sharecloud::CloudUser;
using sharecloud::kDave;

namespace {

// Checks a cache of nodes that other users share with alice, where a folder is addressed by its id
// together with its owner and folder 0 stands for the root list. Rows arrive through
// flushShareCache, and listPage and the lookups read what is already stored. Refreshing the root
// stores the shared top folders, and each deeper folder needs a refresh of its own before its
// children can be listed. A refresh with true is finished on return and gives its result directly,
// while one with false reports through messages in window_, which the tests wait for before they
// read the rows.
std::vector<int64_t> ids(const std::vector<ShareNode>& nodes) {
    std::vector<int64_t> out;
    for (const auto& n : nodes) out.push_back(n.nodeId);
    return out;
}

// Builds the reference used for listing and refreshing. The keyword stays unset, and tests that
// search fill it in afterwards.
ShareNodeRef folderRef(int64_t id, int64_t owner, const std::string& ownerName = "") {
    ShareNodeRef ref;
    ref.id = id;
    ref.ownerId = owner;
    ref.ownerName = ownerName;
    return ref;
}

// Widens the decimal digits one by one, which is enough because digits and the minus sign are
// ASCII. Messages carry their ids as such text.
std::u16string u16(int64_t value) {
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

// One owner's tree: top / middle / bottom, top shared with alice.
struct Tree {
    // Zero stands for not created yet; tree fills the ids in from the top down, since each folder
    // needs the id of its parent.
    int64_t owner = 0;
    std::string name;
    int64_t top = 0, middle = 0, bottom = 0;
};

// Binds the shared fixture to this cache and its database file, and adds helpers for building an
// owner's folders and for reading rows.
class CacheReceiveShareTest : public sharecloud::ShareCacheTest<CacheReceiveShareImpl> {
protected:
    CacheReceiveShareTest() : ShareCacheTest("cacheShare2Me8.1.db") {}
    // Creates the three folders as the owner and shares only the top one. Middle and bottom
    // therefore never appear in alice's root list and are reached by refreshing the folder above
    // them.
    Tree tree(const std::string& login, int64_t owner, const std::string& display) {
        CloudUser user(cloud(), login, owner);
        Tree t;
        t.owner = owner;
        t.name = display;
        t.top = user.folder(0, login + "-top");
        t.middle = user.folder(t.top, login + "-middle");
        t.bottom = user.folder(t.middle, login + "-bottom");
        EXPECT_TRUE(user.share(t.top, kAlice));
        return t;
    }
    std::vector<ShareNode> list(const ShareNodeRef& ref, int64_t* count = nullptr, const PageParam& page = all()) {
        std::vector<ShareNode> out;
        // Starts at -7 because -1 is a real answer, meaning that the folder was never refreshed. A
        // count the cache didn't set is thus recognisable.
        int64_t c = -7;
        EXPECT_EQ(cache().listPage(ref, out, page, c), 0);
        if (count) *count = c;
        return out;
    }
    // Limit 0 asks for the complete list. The function is static because list uses it as a default
    // argument, which can't call a non-static member.
    static PageParam all() {
        PageParam page;
        page.limit = 0;
        return page;
    }
    // Reads the row numbers through a second connection. A rewrite of a folder gives its rows new
    // numbers, so two equal sets mean that nothing was rewritten, even where the visible contents
    // would be the same. The root row's number is in the set too.
    std::set<int64_t> shareIds() {
        CppSQLite3DB db;
        db.open(dbPath().c_str());
        std::set<int64_t> out;
        for (CppSQLite3Query q = db.execQuery("SELECT share_id FROM tb_S2M_v5"); !q.eof(); q.nextRow())
            out.insert(q.getInt64Field(0, 0));
        return out;
    }
};

TEST_F(CacheReceiveShareTest, ANewFileHasTheTableItsIndexesAndTheRootRow) {
    cache();
    CppSQLite3DB db;
    db.open(dbPath().c_str());
    std::vector<std::string> columns;
    for (CppSQLite3Query q = db.execQuery("PRAGMA table_info(tb_S2M_v5)"); !q.eof(); q.nextRow())
        columns.push_back(q.getStringField(1, ""));
    EXPECT_EQ(columns, (std::vector<std::string>{"share_id", "id", "parent", "type", "name", "size", "stime", "count",
                                                 "owner_id", "owner_name", "extraType", "sharedUserName",
                                                 "sharedUserType", "sharedUserId", "permsion"}));
    for (const char* index : {"tb_S2M_idx1", "tb_S2M_idx2", "tb_S2M_idx3"})
        EXPECT_FALSE(db.execQuery(formatString("SELECT 1 FROM sqlite_master WHERE name='%s'", index).c_str()).eof())
            << index;
    // The root list has a row of its own with id 0. Its parent is -1, so it doesn't turn up among
    // the children of folder 0.
    CppSQLite3Query root = db.execQuery("SELECT parent, type, count FROM tb_S2M_v5 WHERE id = 0");
    ASSERT_FALSE(root.eof());
    EXPECT_EQ(root.getInt64Field(0, 0), -1);
    // Field 2 is the count; -1 marks a root list that was never refreshed, as distinct from one
    // that was refreshed and found empty, whose count would be 0.
    EXPECT_EQ(root.getInt64Field(2, 0), -1);
}

TEST_F(CacheReceiveShareTest, AnOlderTableIsEmptiedOnceAndGetsItsRootRowBack) {
    // The old table has to be in place before the cache first opens the file, so the test makes
    // the directory itself.
    createDirectories(folder());
    {
        // The inner block closes this connection before the cache opens the same file.
        CppSQLite3DB db;
        db.open(dbPath().c_str());
        // The table already bears the current name, so the name can't give its age away. It
        // differs by the missing sharedUserId column, and it has no root row.
        db.execDML("CREATE TABLE tb_S2M_v5(share_id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, id INTEGER NOT NULL, "
                   "parent INTEGER NOT NULL, type INTEGER NOT NULL, name VARCHAR, size INTEGER DEFAULT 0, stime "
                   "INTEGER DEFAULT 0, count INTEGER DEFAULT -1, owner_id INTEGER DEFAULT -1, owner_name VARCHAR, "
                   "extraType VARCHAR, sharedUserName VARCHAR, sharedUserType VARCHAR, permsion INTEGER DEFAULT 0)");
        // The row is a child of the root, so it would appear in the first listing if the old
        // contents were kept.
        db.execDML("INSERT INTO tb_S2M_v5(id, parent, type, name, owner_id) VALUES(77, 0, 0, 'old', 1002)");
    }
    // Bob's share exists on the server before the first listing, yet that listing is empty: the
    // old row is gone, and listing alone fetches nothing.
    Tree bob = tree("bob", kBob, "Bob");
    EXPECT_TRUE(list(folderRef(0, kAlice)).empty());
    // The root row is back, so a refresh stores the root's count and no listing has to repair it.
    ASSERT_EQ(cache().flushShareCache(folderRef(0, kAlice), true), 0);
    int64_t count = 0;
    EXPECT_EQ(ids(list(folderRef(0, kAlice), &count)), std::vector<int64_t>{bob.top});
    EXPECT_EQ(count, 1);
    CppSQLite3DB db;
    db.open(dbPath().c_str());
    // The refresh stores the count in the root row, which shows that the row was put back when the
    // table was emptied.
    EXPECT_EQ(db.execScalar("SELECT count FROM tb_S2M_v5 WHERE id = 0 AND parent = -1"), 1);
    // The query works only if the column now exists, and the root row holds -1 in it.
    EXPECT_EQ(db.execScalar("SELECT sharedUserId FROM tb_S2M_v5 WHERE id = 0"), -1);
    // Opened again, the table is of this layout and keeps its rows.
    cache_.reset();
    // Emptying the table on each opening would give 0 here; the one stored share has to survive a
    // second opening.
    EXPECT_EQ(list(folderRef(0, kAlice)).size(), 1u);
}

TEST_F(CacheReceiveShareTest, ThreeOwnersBrowsedThreeLevelsDeepThroughTheirContexts) {
    // The three trees are built before the refresh, so a single root listing has to bring the tops
    // of three different owners.
    const Tree trees[] = {tree("bob", kBob, "Bob"), tree("carol", kCarol, "Carol"), tree("dave", kDave, "Dave")};
    ASSERT_EQ(cache().flushShareCache(folderRef(0, kAlice), true), 0);
    int64_t count = 0;
    const auto root = list(folderRef(0, kAlice), &count);
    ASSERT_EQ(root.size(), 3u);
    EXPECT_EQ(count, 3);
    for (const Tree& t : trees) {
        SCOPED_TRACE(t.name);
        std::set<int64_t> tops;
        // Limited to one owner: the set holds that owner's top and not the other two, although the
        // root list has all three.
        ASSERT_EQ(cache().getSharePathRoot(t.owner, tops), 0);
        EXPECT_EQ(tops, std::set<int64_t>{t.top});
        // Each level is fetched through a context of the owner and cached under its folder.
        const int64_t levels[][2] = {{t.top, t.middle}, {t.middle, t.bottom}};
        // The order matters: top is refreshed before middle, as a user would browse, and each step
        // starts from a folder whose own contents aren't cached yet.
        for (const auto& level : levels) {
            const ShareNodeRef ref = folderRef(level[0], t.owner, t.name);
            // An empty result with count -1 tells the caller to refresh, while after the refresh
            // below the same call gives one child and count 1.
            EXPECT_EQ(list(ref, &count).size(), 0u);
            EXPECT_EQ(count, -1);  // never refreshed
            ASSERT_EQ(cache().flushShareCache(ref, true), 0);
            const auto children = list(ref, &count);
            ASSERT_EQ(ids(children), std::vector<int64_t>{level[1]});
            EXPECT_EQ(count, 1);
            // Each child is stored with its owner, and the lookup by id and owner just below finds
            // it again without naming the folder.
            EXPECT_EQ(children[0].ownerId, t.owner);
            EXPECT_EQ(children[0].ownerName, t.name);
            ShareNode node;
            ASSERT_EQ(cache().getShareNode(level[1], t.owner, node), 0);
            EXPECT_EQ(node.parentId, level[0]);
            std::set<int64_t> below;
            ASSERT_EQ(cache().getShareFileId(t.owner, level[0], below), 0);
            EXPECT_EQ(below, std::set<int64_t>{level[1]});
        }
        EXPECT_TRUE(registry()->createUserContext(first(), t.owner, UserContext_ShareUser, L"") != nullptr);
    }
    std::set<int64_t> everyTop;
    // Here an owner of -1 means any owner. Nine folders are cached by now, but only the three
    // directly below the root are returned, so the search doesn't descend.
    ASSERT_EQ(cache().getShareFileId(-1, 0, everyTop), 0);
    EXPECT_EQ(everyTop.size(), 3u);
    // Nothing was posted for the refreshes on the caller's thread.
    EXPECT_TRUE(window_.received().empty());

    // A folder gone on the server: -1404, 1004 with owner and folder, and the rows stay.
    CloudUser carol(cloud(), "carol", kCarol);
    ASSERT_TRUE(carol.remove(trees[1].middle));
    const ShareNodeRef gone = folderRef(trees[1].middle, kCarol, "Carol");
    // On the caller's thread the failure comes twice, as the return value and as a message to the
    // window.
    EXPECT_EQ(cache().flushShareCache(gone, true), -1404);
    ASSERT_TRUE(window_.waitForCount(1));
    EXPECT_EQ(window_.received()[0].number, 1004);
    // The first string is the owner's id and the second the folder's, both as decimal text.
    EXPECT_EQ(window_.received()[0].strings,
              (std::vector<std::u16string>{u"1003", u16(trees[1].middle), u"", u"", u"", u"", u"", u""}));
    // Middle is gone on the server, but the row of bottom below it is still listed: a failed
    // refresh doesn't clear what was cached.
    EXPECT_EQ(ids(list(gone)), std::vector<int64_t>{trees[1].bottom});
    // In the background alike.
    EXPECT_EQ(cache().flushShareCache(gone, false), 0);
    // The background call has already returned 0, so this second message is the only sign of the
    // failure.
    ASSERT_TRUE(window_.waitForCount(2));
    EXPECT_EQ(window_.received()[1].number, 1004);
    EXPECT_EQ(ids(list(gone)), std::vector<int64_t>{trees[1].bottom});
}

TEST_F(CacheReceiveShareTest, RootSearchesAndOrders) {
    CloudUser bob(cloud(), "bob", kBob), carol(cloud(), "carol", kCarol);
    // Each owner has two names that agree if the special character is read as a wildcard: "a_"
    // would also find "ab1", and "x%y" would also find "xzy".
    const int64_t a = bob.folder(0, "a_1"), b = bob.folder(0, "ab1"), c = carol.folder(0, "x%y"),
                  d = carol.folder(0, "xzy");
    for (int64_t n : {a, b}) ASSERT_TRUE(bob.share(n, kAlice));
    for (int64_t n : {c, d}) ASSERT_TRUE(carol.share(n, kAlice));
    ASSERT_EQ(cache().flushShareCache(folderRef(0, kAlice), true), 0);
    // "carol" occurs in neither of her folder names, so both hits come from the owner's side of
    // the row. A lone quote finds nothing and must not break the statement, and an empty keyword
    // gives the full list.
    struct Case {
        const char* keyword;
        std::set<int64_t> ids;
    } searches[] = {
        {"_", {a}}, {"%", {c}}, {"a_", {a}}, {"x%y", {c}}, {"carol", {c, d}}, {"'", {}}, {"", {a, b, c, d}},
    };
    for (const auto& s : searches) {
        SCOPED_TRACE(s.keyword);
        ShareNodeRef ref = folderRef(0, kAlice);
        ref.keyword = s.keyword;
        int64_t count = -1;
        const auto found = list(ref, &count);
        const std::vector<int64_t> got = ids(found);
        // Compared as a set, because the searches ask for no order; sorting has its own cases
        // below.
        EXPECT_EQ(std::set<int64_t>(got.begin(), got.end()), s.ids);
        // For a search the count is the number of matches, so "_" gives 1 and not the 4 entries of
        // the root.
        EXPECT_EQ(count, static_cast<int64_t>(s.ids.size()));
    }
    // By name, "a_1" comes before "ab1" and "x%y" before "xzy", so ascending order gives a, b, c,
    // d. A field or direction with anything added to it is refused.
    struct Order {
        std::vector<OrderParam> order;
        int result;
        std::vector<int64_t> ids;
    } orders[] = {
        {{{"name", "ASC"}}, 0, {a, b, c, d}},
        {{{"size", "ASC"}, {"name", "desc"}}, 0, {d, c, b, a}},  // the last entry counts
        {{{"name; DROP TABLE tb_S2M_v5", "ASC"}}, -1000, {}},
        {{{"name", "ASC LIMIT 1"}}, -1000, {}},
    };
    for (const auto& o : orders) {
        // Labels a case by its last entry, the one that decides the order; back requires the
        // vector to have at least one.
        SCOPED_TRACE(o.order.back().field + " " + o.order.back().direction);
        PageParam page = all();
        page.order.assign(o.order.begin(), o.order.end());
        std::vector<ShareNode> out;
        int64_t count = 0;
        EXPECT_EQ(cache().listPage(folderRef(0, kAlice), out, page, count), o.result);
        EXPECT_EQ(ids(out), o.ids);
    }
    std::vector<ShareNode> out;
    int64_t count = 0;
    // A negative folder id or owner is refused with -1000 when listing, and so are a negative
    // owner for the path roots and a negative folder for the file ids.
    EXPECT_EQ(cache().listPage(folderRef(-1, kAlice), out, all(), count), -1000);
    EXPECT_EQ(cache().listPage(folderRef(0, -1), out, all(), count), -1000);
    std::set<int64_t> none;
    EXPECT_EQ(cache().getSharePathRoot(-1, none), -1000);
    EXPECT_EQ(cache().getShareFileId(kBob, -1, none), -1000);
    ShareNode untouched;
    untouched.name = "kept";
    // A node that isn't cached gives 0 and leaves the output as it was. The result alone doesn't
    // tell a caller whether anything was found; the node has to be checked.
    EXPECT_EQ(cache().getShareNode(999, kBob, untouched), 0);
    EXPECT_EQ(untouched.name, "kept");
}

TEST_F(CacheReceiveShareTest, OnlyAChangedListingRewritesTheFolderAndTheBackgroundPostsIt) {
    CloudUser bob(cloud(), "bob", kBob);
    std::vector<int64_t> nodes;
    for (int i = 0; i < 12; ++i) {  // two pages of the server
        nodes.push_back(bob.folder(0, "n" + std::to_string(10 + i)));
        ASSERT_TRUE(bob.share(nodes.back(), kAlice));
    }
    const ShareNodeRef root = folderRef(0, kAlice);
    ASSERT_EQ(cache().flushShareCache(root, true), 0);
    ASSERT_EQ(list(root).size(), 12u);
    // Taken after the first refresh: twelve shares plus the root row.
    const auto before = shareIds();

    // The same listing writes nothing.
    ASSERT_EQ(cache().flushShareCache(root, true), 0);
    EXPECT_EQ(shareIds(), before);

    // A failing share service keeps the root list.
    scriptReply("POST", "*/shares/received", 500, "{}");
    // The exact code is left open here; what counts is that the caller learns of the failure and
    // that the row numbers below stay the same.
    EXPECT_NE(cache().flushShareCache(root, true), 0);
    EXPECT_EQ(shareIds(), before);

    // A rename rewrites the folder's rows; in the background that posts 118.
    ASSERT_TRUE(bob.rename(nodes[3], "renamed"));
    ASSERT_EQ(cache().flushShareCache(root, false), 0);
    // The first message of the test is the one for the rename, so none of the three refreshes
    // before it on the caller's thread, the failed one included, posted anything.
    ASSERT_TRUE(window_.waitForCount(1));
    const auto got = window_.received();
    EXPECT_EQ(got[0].number, 118);
    // The strings give the list "2", then alice's id and the folder, here 0 for the root.
    EXPECT_EQ(got[0].strings, (std::vector<std::u16string>{u"2", u"1001", u"0", u"", u"", u"", u"", u""}));
    const auto after = shareIds();
    // The old rows went as the new ones came; rows left over from before the rename would make the
    // set larger.
    EXPECT_EQ(after.size(), before.size());
    // The highest row number has changed, so rows were inserted anew and not updated in place.
    EXPECT_NE(*after.rbegin(), *before.rbegin());
    ShareNodeRef search = root;
    search.keyword = "renamed";
    EXPECT_EQ(ids(list(search)), std::vector<int64_t>{nodes[3]});
}

TEST_F(CacheReceiveShareTest, BackgroundRequestsKeepOneWaitingAndDropTheFolderBeingRefreshed) {
    const Tree bob = tree("bob", kBob, "Bob");
    CloudUser owner(cloud(), "bob", kBob);
    // Bob's top gets a second child, so three different folders can be refreshed: top, middle and
    // other.
    const int64_t other = owner.folder(bob.top, "other");
    ASSERT_GT(other, 0);
    const int64_t inside = owner.folder(other, "inside");
    ASSERT_EQ(cache().flushShareCache(folderRef(0, kAlice), true), 0);
    const ShareNodeRef a = folderRef(bob.top, kBob, "Bob"), b = folderRef(bob.middle, kBob, "Bob"),
                       c = folderRef(other, kBob, "Bob");
    // A route contains the owner and the folder id, so the journal can count the requests for each
    // folder separately.
    const std::string aRoute = "/folders/" + std::to_string(kBob) + "/" + std::to_string(bob.top) + "/items";
    const std::string bRoute = "/folders/" + std::to_string(kBob) + "/" + std::to_string(bob.middle) + "/items";
    const std::string cRoute = "/folders/" + std::to_string(kBob) + "/" + std::to_string(other) + "/items";
    // A's listing is held back until B and C have been asked for.
    Json::Value slow;
    slow["method"] = "POST";
    slow["path"] = "*" + aRoute;
    slow["count"] = 1;
    // Long enough for the three calls below to be made while A is in progress. The script gives no
    // status, so A's real listing still arrives afterwards.
    slow["delayMs"] = 3000;
    script(slow);
    cloud().clearJournal();
    ASSERT_EQ(cache().flushShareCache(a, false), 0);
    // Only when A's request has been seen is its refresh surely running; earlier, the next calls
    // might meet an idle cache.
    ASSERT_TRUE(waitFor([&] { return cloud().countRequests(aRoute) == 1; }));
    ASSERT_EQ(cache().flushShareCache(a, false), 0);  // being refreshed: dropped
    // B becomes the one waiting request, which the next call pushes out again before A has
    // finished.
    ASSERT_EQ(cache().flushShareCache(b, false), 0);
    ASSERT_EQ(cache().flushShareCache(c, false), 0);  // replaces B
    // A and C each post once when their rows are written.
    ASSERT_TRUE(window_.waitForCount(2, 60));
    // C's child is listed although C was requested while A was running: the waiting request is
    // carried out later and not lost.
    EXPECT_EQ(ids(list(c)), std::vector<int64_t>{inside});
    // Compared as sets, since the order of the two children doesn't matter here.
    EXPECT_EQ(std::set<int64_t>({bob.middle, other}),
              [&] {
                  const auto v = ids(list(a));
                  return std::set<int64_t>(v.begin(), v.end());
              }());
    // Both messages have arrived, so the counts can be read: A was fetched once despite two calls,
    // B was never fetched because C took its place, and C was fetched once.
    EXPECT_EQ(cloud().countRequests(aRoute), 1);
    EXPECT_EQ(cloud().countRequests(bRoute), 0);
    EXPECT_EQ(cloud().countRequests(cRoute), 1);
}

}  // namespace
