// The my-shares and my-links cache: its file, listing (keywords, orders, totals) and rebuilds from
// the test cloud, on the caller's thread and in the background, with failed pages and changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/foundation/CppSQLite3DB.h"
#include "common/foundation/CppSQLiteUtility.h"
#include "common/foundation/Utility.h"
#include "common/session/NotifyMgr.h"
#include "metastore/CacheMyShareImpl.h"
#include "metastore/MsgListenerImpl.h"
#include "metastore/tests/support/MyShareCacheTest.h"
#include "metastore/tests/support/ShareCloudSupport.h"
#include "tools/testkit/session/RecordingWindow.h"
#include "tools/testkit/session/SessionTestSupport.h"

using namespace sessiontest;
using sharecloud::CloudUser;

namespace {

// Exercises the share and link tables of one local cache through two ways in: plant inserts rows
// straight into the database file, and the flush calls fetch pages from the test cloud. The tests
// read the result back through the listing calls, mostly by way of all and idSet. A flush with
// true has finished when it returns. A flush with false runs in the background, so its end has to
// be observed through window_, the request journal or the table contents before anything is
// asserted. The cloud side is prepared by a CloudUser, and replies are delayed or failed by
// scripts that are set before the flush.
MyShareNode row(int64_t id, const std::string& name, int32_t type, int64_t size, int64_t links,
                const std::string& path = "") {
    MyShareNode n;
    n.nodeId = id;
    // Derived so that callers need not pass a parent: id 45 gives 4, and ids below 10 give 0.
    n.parent = id / 10;
    n.name = name;
    n.pathStr = path;
    n.type = type;
    n.size = size;
    n.linkCount = links;
    n.extraType = "x";
    return n;
}

// Keeps the order of the list, so a comparison with an expected vector checks the sorting as well
// as the membership.
std::vector<int64_t> ids(const std::list<MyShareNode>& nodes) {
    std::vector<int64_t> out;
    for (const auto& n : nodes) out.push_back(n.nodeId);
    return out;
}

// Adds planting and reading helpers that take a links flag: true selects the link table and its
// calls, false the share table.
class CacheMyShareTest : public sharecloud::MyShareCacheTest {
protected:
    // Rows written straight into the file, as an earlier run left them.
    void plant(const std::vector<MyShareNode>& rows, bool links) {
        // The cache has to open the file first, because that creates the tables the inserts below
        // rely on. The rows then go in through a second connection.
        cache();
        CppSQLite3DB db;
        db.open(dbPath().c_str());
        for (const auto& n : rows) {
            // The inserts name no columns, so the values must follow each table's own order: links
            // begin with name, id, parent, while shares begin with id, parent, name and have no
            // linkCount. The name is escaped because tests plant names with a quote, such as "it's
            // mine".
            const std::string sql =
                links ? formatString("INSERT INTO tb_MyLink_v4 VALUES('%s',%lld,%lld,'%s',%d,%lld,%lld,'%s')",
                                     CppSQLiteUtility::formatSqlStr(n.name).c_str(), static_cast<long long>(n.nodeId),
                                     static_cast<long long>(n.parent),
                                     n.pathStr.c_str(), n.type, static_cast<long long>(n.size),
                                     static_cast<long long>(n.linkCount), n.extraType.c_str())
                      : formatString("INSERT INTO tb_MyShare_v4 VALUES(%lld,%lld,'%s','%s',%d,%lld,'%s')",
                                     static_cast<long long>(n.nodeId), static_cast<long long>(n.parent),
                                     CppSQLiteUtility::formatSqlStr(n.name).c_str(), n.pathStr.c_str(), n.type,
                                     static_cast<long long>(n.size),
                                     n.extraType.c_str());
            db.execDML(sql.c_str());
        }
    }
    // Reads a whole list in the default order. A failed listing is reported but doesn't stop the
    // test, and the caller then gets whatever was filled in.
    std::list<MyShareNode> all(bool links, const std::string& keyword = "", int64_t* total = nullptr) {
        PageParam page;
        // A limit of 0 means no limit, so the tests see the complete table and not just a first
        // page.
        page.limit = 0;
        std::list<MyShareNode> out;
        // Starts at -1 so that a listing which never sets the total can't pass for an empty one
        // with total 0.
        int64_t count = -1;
        EXPECT_EQ(links ? cache().listMyLink(keyword, out, page, count) : cache().listMyShare(keyword, out, page, count),
                  0);
        if (total) *total = count;
        return out;
    }
    // Drops order and duplicates: the size is the number of distinct nodes, which suits the tests
    // that only ask which nodes are cached.
    std::set<int64_t> idSet(bool links) {
        std::set<int64_t> out;
        for (const auto& n : all(links)) out.insert(n.nodeId);
        return out;
    }
};

TEST_F(CacheMyShareTest, ANewFileHasBothTablesInTheirColumnOrderAndNoLinks) {
    // Besides checking the answer, this call creates the file that the second connection opens
    // next. The link table exists at this point but is empty, so the answer depends on its rows
    // and not on the table.
    EXPECT_FALSE(cache().isMyShareLinkCacheExist());
    CppSQLite3DB db;
    db.open(dbPath().c_str());
    struct Table {
        const char* name;
        std::vector<std::string> columns;
        const char* index;
    } tables[] = {
        {"tb_MyShare_v4", {"id", "parent", "name", "path", "type", "size", "extraType"}, "tb_MyShare_idx1"},
        {"tb_MyLink_v4", {"name", "id", "parent", "path", "type", "size", "linkCount", "extraType"}, "tb_MyLink_idx1"},
    };
    for (const auto& t : tables) {
        SCOPED_TRACE(t.name);
        CppSQLite3Query q = db.execQuery(formatString("PRAGMA table_info(%s)", t.name).c_str());
        std::vector<std::string> columns;
        for (; !q.eof(); q.nextRow()) columns.push_back(q.getStringField(1, ""));
        EXPECT_EQ(columns, t.columns);
        // An index is found by its name in sqlite_master; a query at its end right away would mean
        // that it is missing.
        EXPECT_FALSE(db.execQuery(formatString("SELECT 1 FROM sqlite_master WHERE name='%s'", t.index).c_str()).eof());
    }
    // A single link row is enough to turn the answer to true.
    plant({row(5, "l", 1, 0, 1)}, true);
    EXPECT_TRUE(cache().isMyShareLinkCacheExist());
}

TEST_F(CacheMyShareTest, KeywordsMatchTheNameLiterally) {
    // The names come in pairs that a LIKE pattern with unescaped wildcards would mix up: 2 with 3,
    // and 4 with 5. Node 6 is of type 0 and is planted last, so its first place in the results
    // comes from the type.
    plant({row(1, "it's mine", 1, 1, 0), row(2, "100% done", 1, 2, 0), row(3, "100 percent", 1, 3, 0),
           row(4, "a_b", 1, 4, 0), row(5, "axb", 1, 5, 0), row(6, "plain", 0, 6, 0)},
          false);
    // Taken as a wildcard, "_" would find any non-empty name, "a_b" would also find "axb", and
    // "0%" would also find "100 percent". "PLAIN" finds "plain", so letter case is ignored. The
    // last keyword holds a quote and SQL text and must match nothing, where closing the literal
    // would return the table.
    struct Case {
        const char* keyword;
        std::vector<int64_t> ids;
    } cases[] = {
        {"", {6, 1, 2, 3, 4, 5}},  // folders first; in a type, the table's order
        {"'s", {1}},
        {"0%", {2}},
        {"_", {4}},
        {"a_b", {4}},
        {"PLAIN", {6}},
        {"') OR 1=1 --", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword);
        int64_t total = -1;
        auto got = all(false, c.keyword, &total);
        // Nothing is sorted here: the ids stay in the order of the listing, so the comparison
        // below checks that order too.
        std::vector<int64_t> sorted = ids(got);
        EXPECT_EQ(sorted, c.ids);
        // The total belongs to the keyword: "_" reports 1, although the table holds six rows.
        EXPECT_EQ(total, static_cast<int64_t>(c.ids.size()));
    }
}

TEST_F(CacheMyShareTest, OrdersAreTypeFirstThenTheKnownColumnsAndAnythingElseIsRefused) {
    // Node 4 is of type 0 and has the largest name, size and path. Ascending by any of these it
    // would come last, so its place at the front shows that the type is sorted before the
    // requested column.
    plant({row(1, "a10", 1, 30, 1, "p/"), row(2, "a2", 1, 10, 3, "q/"), row(3, "B1", 1, 20, 2, "p/"),
           row(4, "z", 0, 99, 9, "z/")},
          false);
    plant({row(1, "a10", 1, 30, 1, "p/"), row(2, "a2", 1, 10, 3, "q/"), row(3, "B1", 1, 20, 2, "p/"),
           row(4, "z", 0, 99, 9, "z/")},
          true);
    // Traced for path ASC, size DESC: node 4 leads by type, then "p/" holds node 1 with size 30
    // before node 3 with size 20, and node 2 in "q/" ends the list, giving 4, 1, 3, 2. By name,
    // "a2" comes before "a10" because 2 is less than 10, and "B1" follows both. Field names must
    // match in case, so "Size" is refused, while a direction may be written "desc".
    struct Case {
        bool links;
        std::vector<OrderParam> order;
        int result;
        std::vector<int64_t> ids;
    } cases[] = {
        // Names in the logical order: digits by value, letters without case.
        {false, {{"name", "ASC"}}, 0, {4, 2, 1, 3}},
        {false, {{"name", "desc"}}, 0, {4, 3, 1, 2}},
        {false, {{"size", "ASC"}}, 0, {4, 2, 3, 1}},
        {false, {{"path", "ASC"}, {"size", "DESC"}}, 0, {4, 1, 3, 2}},
        // The share list has no link count: that entry is skipped.
        {false, {{"linkCount", "DESC"}, {"size", "ASC"}}, 0, {4, 2, 3, 1}},
        {true, {{"linkCount", "DESC"}}, 0, {4, 2, 3, 1}},
        {true, {{"name", "ASC"}}, 0, {4, 2, 1, 3}},
        {false, {{"size; DROP TABLE tb_MyShare_v4", "ASC"}}, -1000, {}},
        {false, {{"Size", "ASC"}}, -1000, {}},
        {false, {{"size", "ASC, id"}}, -1000, {}},
        {true, {{"owner", "ASC"}}, -1000, {}},
    };
    for (const auto& c : cases) {
        // The label reads the first entry, so a case added here needs at least one order entry;
        // front on an empty vector is undefined.
        SCOPED_TRACE(c.order.front().field + " " + c.order.front().direction);
        PageParam page;
        page.limit = 0;
        page.order.assign(c.order.begin(), c.order.end());
        std::list<MyShareNode> out;
        int64_t total = -1;
        const int result = c.links ? cache().listMyLink("", out, page, total) : cache().listMyShare("", out, page, total);
        EXPECT_EQ(result, c.result);
        // For a refused order this compares with an empty vector: the error must come without
        // partial rows.
        EXPECT_EQ(ids(out), c.ids);
    }
    EXPECT_EQ(all(false).size(), 4u);  // the table is still there
    // Without an order the rows come by type and then in table order, so the last one is node 3,
    // planted with 2 links and path "p/".
    auto links = all(true);
    ASSERT_EQ(links.size(), 4u);
    EXPECT_EQ(links.back().linkCount, 2);
    EXPECT_EQ(links.back().pathStr, "p/");
    // The share table has no column for links, so node 3 reads back as 0 although it was planted
    // with 2.
    EXPECT_EQ(all(false).back().linkCount, 0);
}

TEST_F(CacheMyShareTest, PageTotalsCountEveryMatchingRow) {
    std::vector<MyShareNode> rows;
    // The names run from n101 to n145, all of one length, so ordering them by text or by number
    // gives the same sequence.
    for (int i = 1; i <= 45; ++i) rows.push_back(row(i, "n" + std::to_string(100 + i), 1, i, 0));
    plant(rows, false);
    // Offset 40 with limit 20 leaves 5 of the 45 rows. Offset 60 lies past the end, which is no
    // error: no rows come back and the total is still 45.
    struct Case {
        int64_t offset;
        int32_t limit;
        size_t rows;
        int64_t total;
    } cases[] = {
        {0, 0, 45, 45}, {0, 20, 20, 45}, {20, 20, 20, 45}, {40, 20, 5, 45}, {60, 20, 0, 45}, {0, 50, 45, 45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.limit));
        PageParam page;
        page.offset = c.offset;
        page.limit = c.limit;
        std::list<MyShareNode> out(3);  // what the caller's list held before counts for nothing
        int64_t total = -1;
        ASSERT_EQ(cache().listMyShare("", out, page, total), 0);
        // The listing appends and doesn't clear: with offset 40 the caller ends up with 5 new
        // nodes behind the 3 it already had.
        EXPECT_EQ(out.size(), c.rows + 3);
        EXPECT_EQ(total, c.total);
    }
}

TEST_F(CacheMyShareTest, RebuildsFollowTheServerAndBackgroundChangesPostOneNotification) {
    CloudUser alice(cloud(), "alice", kAlice);
    ASSERT_TRUE(alice.ok());
    const int64_t top = alice.folder(0, "top");
    ASSERT_GT(top, 0);
    std::vector<int64_t> nodes;
    // Each folder is shared as soon as it is created, so the server's share list holds 25 entries
    // under one parent.
    for (int i = 0; i < 25; ++i) {
        nodes.push_back(alice.folder(top, "s" + std::to_string(100 + i)));
        ASSERT_GT(nodes.back(), 0);
        ASSERT_TRUE(alice.share(nodes.back(), kBob));
    }
    // One call covers three nodes, and the first one listed later reports a link count of 1.
    ASSERT_TRUE(alice.link({nodes[0], nodes[1], nodes[2]}));

    // On the caller's thread: three pages of shares, each with its path; nothing is posted.
    ASSERT_EQ(cache().flushMyShareCache(true), 0);
    ASSERT_EQ(cache().flushMyLinkCache(true), 0);
    auto shares = all(false);
    ASSERT_EQ(shares.size(), 25u);
    for (const auto& n : shares) {
        EXPECT_EQ(n.parent, top);
        // The path is that of the parent folder, with a slash at its end and without the node's
        // own name.
        EXPECT_EQ(n.pathStr, "top/");
        EXPECT_EQ(n.type, 0);
    }
    auto links = all(true);
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links.front().linkCount, 1);
    EXPECT_EQ(links.front().pathStr, "top/");

    // In the background, a rebuild that only finds new entries writes them and posts too.
    ASSERT_TRUE(alice.share(alice.folder(0, "new"), kBob));
    ASSERT_EQ(cache().flushMyShareCache(false), 0);
    // The wait comes before the table is read, because the call above returns while the rebuild
    // may still be running. The counts passed to waitForCount add up over the test: 1, 2, then 3.
    ASSERT_TRUE(window_.waitForCount(1));
    EXPECT_EQ(all(false).size(), 26u);

    // A rename and a removal: one more notification, "3" for the shares.
    ASSERT_TRUE(alice.rename(nodes[3], "renamed"));
    ASSERT_TRUE(alice.unshare(nodes[4]));
    ASSERT_EQ(cache().flushMyShareCache(false), 0);
    ASSERT_TRUE(window_.waitForCount(2));
    std::set<int64_t> expected;
    for (const auto& n : all(false)) expected.insert(n.nodeId);
    EXPECT_EQ(expected.count(nodes[4]), 0u);
    // 25 shares plus the new one make 26, and the removal takes one away. The rename changes a row
    // but not the number of rows.
    EXPECT_EQ(expected.size(), 25u);
    EXPECT_EQ(all(false, "renamed").size(), 1u);

    // Links: a removed link goes, "1" is posted.
    ASSERT_TRUE(alice.unlink(nodes[0]));
    ASSERT_EQ(cache().flushMyLinkCache(false), 0);
    ASSERT_TRUE(window_.waitForCount(3));
    EXPECT_EQ(all(true).size(), 2u);
    const auto got = window_.received();
    // Exactly three messages for three background rebuilds: had either rebuild on the caller's
    // thread posted, there would be more.
    ASSERT_EQ(got.size(), 3u);
    // The first string tells which list changed, "3" for shares and "1" for links; the other seven
    // stay empty.
    const std::vector<std::u16string> slots[] = {
        {u"3", u"", u"", u"", u"", u"", u"", u""},
        {u"3", u"", u"", u"", u"", u"", u"", u""},
        {u"1", u"", u"", u"", u"", u"", u"", u""},
    };
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].number, 118);
        EXPECT_EQ(got[i].strings, slots[i]);
    }
}

TEST_F(CacheMyShareTest, ARebuildWithAFailedPageWritesNothingAndPostsNothing) {
    CloudUser alice(cloud(), "alice", kAlice);
    std::vector<int64_t> nodes;
    // Fifteen entries don't fit on one page, which the cases with a failing second page depend on.
    for (int i = 0; i < 15; ++i) {
        nodes.push_back(alice.folder(0, "f" + std::to_string(i)));
        ASSERT_TRUE(alice.share(nodes.back(), kCarol));
    }
    ASSERT_TRUE(alice.link(nodes));
    ASSERT_EQ(cache().flushMyShareCache(true), 0);
    ASSERT_EQ(cache().flushMyLinkCache(true), 0);
    ASSERT_EQ(idSet(false).size(), 15u);
    ASSERT_EQ(idSet(true).size(), 15u);
    // Called after both tables are filled, so that the inserts of these first rebuilds don't show
    // up among the changes checked below.
    audit();
    // One node leaves each list on the server. A rebuild that succeeds therefore has a row to
    // delete, and a failed one that wrote anyway would be noticed.
    ASSERT_TRUE(alice.unshare(nodes[0]));
    ASSERT_TRUE(alice.unlink(nodes[0]));

    struct Case {
        const char* route;
        bool links;
        int failingRequest;  // 1: the server cannot be reached at all; 2: the second page fails
    } cases[] = {
        {"/shares/distributed", false, 2},
        {"/links/items", true, 2},
        {"/shares/distributed", false, 1},
        {"/links/items", true, 1},
    };
    // The cases share the tables: the first recovery of each list removes nodes[0], so the later
    // rebuilds for request 1 find nothing left to change.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.route) + " request " + std::to_string(c.failingRequest));
        Json::Value scripts(Json::arrayValue);
        // Builds one script per expected request. For failingRequest 2 the first entry sets no
        // status and lets page one through, and the second answers page two with 500; for 1 there
        // is just the failing entry.
        for (int i = 1; i <= c.failingRequest; ++i) {
            Json::Value one;
            one["method"] = "POST";
            one["path"] = std::string("*") + c.route;
            // Each entry serves one request, so the rebuild after the failed one gets real replies
            // again.
            one["count"] = 1;
            if (i == c.failingRequest) {
                one["status"] = 500;
                one["body"] = "{}";
            }
            scripts.append(one);
        }
        Json::Value body;
        body["scripts"] = scripts;
        script(body);
        // Cleared before the first flush, so the count below holds requests of this case alone.
        cloud().clearJournal();
        // Background requests are dropped while a rebuild runs, so the first request of the next
        // rebuild shows that the failed one has ended.
        ASSERT_TRUE(waitFor(
            [&] {
                c.links ? cache().flushMyLinkCache(false) : cache().flushMyShareCache(false);
                // With failingRequest 2, requests one and two belong to the failed rebuild, so a
                // third can only come from a new one. The flush is repeated on each poll because
                // requests made too early are dropped.
                return cloud().countRequests(c.route) > c.failingRequest;
            },
            std::chrono::seconds(60)));
        // Only the rebuild after it may have written, and that one only the removed node.
        for (const auto& change : changes()) EXPECT_EQ(change.second, nodes[0]) << change.first;
    }
    // The last good rebuild may still be running after the loop, so both lists are polled until
    // they have gone from 15 to 14.
    ASSERT_TRUE(waitFor([&] { return idSet(false).size() == 14u && idSet(true).size() == 14u; }));

    // One more change is the last notification: before it came one for each list, none for a
    // failed rebuild.
    ASSERT_TRUE(alice.unshare(nodes[1]));
    // The flush sits inside the poll because a link rebuild from the last case could still be
    // running and would drop a single request.
    ASSERT_TRUE(waitFor([&] {
        cache().flushMyShareCache(false);
        return idSet(false).size() == 13u;
    }));
    ASSERT_TRUE(window_.waitForCount(3));
    std::vector<std::u16string> lists;
    for (const auto& got : window_.received()) lists.push_back(got.strings[0]);
    // The order follows the cases: shares recover first, then links, and the last "3" is the
    // change just made. A post for a failed or unchanged rebuild would shift this list.
    EXPECT_EQ(lists, (std::vector<std::u16string>{u"3", u"1", u"3"}));
}

TEST_F(CacheMyShareTest, ANodeChangeRewritesItsShareRowOrStartsALinkRebuild) {
    CloudUser alice(cloud(), "alice", kAlice);
    const int64_t top = alice.folder(0, "top");
    const int64_t node = alice.folder(top, "node");
    ASSERT_TRUE(alice.link({node}));
    // The planted name differs from the server's "node", so the name read back tells whether a row
    // was rewritten.
    plant({row(node, "stale", 0, 0, 0)}, false);
    plant({row(node, "stale", 0, 0, 1)}, true);

    // The item carries no path and no parent id, so the "top/" and top expected below have to be
    // looked up by flushMyShare.
    FILE_DIR_INFO item;
    item.id = node;
    item.name = L"node";
    item.type = 0;
    item.extraType = L"kind";
    // The cases build on each other: flags 0 delete the stale row, FLAG_SHARE writes a new one,
    // and the further bit 0x8 still leaves one row for the node.
    struct Case {
        int32_t flags;
        bool shareRow;
    } cases[] = {{0, false}, {FILE_DIR_INFO::FLAG_SHARE, true}, {FILE_DIR_INFO::FLAG_SHARE | 0x8, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        item.flags = c.flags;
        ASSERT_EQ(cache().flushMyShare(item), 0);
        auto shares = all(false);
        ASSERT_EQ(shares.size(), c.shareRow ? 1u : 0u);
        if (c.shareRow) {
            EXPECT_EQ(shares.front().name, "node");
            EXPECT_EQ(shares.front().parent, top);
            EXPECT_EQ(shares.front().pathStr, "top/");
            EXPECT_EQ(shares.front().extraType, "kind");
        }
        // The link table is left alone.
        ASSERT_EQ(all(true).size(), 1u);
        // Still the planted name, so no link rebuild has replaced the row by now.
        EXPECT_EQ(all(true).front().name, "stale");
    }
    // A link alone: the share row goes and a link rebuild brings the server's link list.
    cloud().clearJournal();
    item.flags = FILE_DIR_INFO::FLAG_SHARELINK;
    ASSERT_EQ(cache().flushMyShare(item), 0);
    // The share row is gone when the call returns, while the links arrive later from a background
    // rebuild and have to be waited for.
    EXPECT_TRUE(all(false).empty());
    ASSERT_TRUE(waitFor([&] {
        auto links = all(true);
        return links.size() == 1u && links.front().name == "node";
    }));
    EXPECT_GE(cloud().countRequests("/links/items"), 1);

    EXPECT_EQ(cache().deleteMyShareRes({}), 0);
    // An id that isn't cached is no error, and in the next call it doesn't keep the known id
    // beside it from being deleted.
    EXPECT_EQ(cache().deleteMyShareRes({424242}), 0);
    EXPECT_EQ(cache().deleteMyLinkRes({424242, node}), 0);
    EXPECT_TRUE(all(true).empty());
    EXPECT_FALSE(cache().isMyShareLinkCacheExist());
}

TEST_F(CacheMyShareTest, ABackgroundRequestWhileARebuildRunsIsDroppedAndTheDestructorEndsAShareRebuild) {
    CloudUser alice(cloud(), "alice", kAlice);
    // Twelve entries need a second page, so a rebuild stopped during its first page can be told
    // from a complete one by the request count.
    for (int i = 0; i < 12; ++i) {
        const int64_t n = alice.folder(0, "n" + std::to_string(i));
        ASSERT_TRUE(alice.share(n, kBob));
        ASSERT_TRUE(alice.link({n}));
    }
    // The first share page is held back: the link request comes while the share rebuild runs.
    Json::Value slow;
    slow["method"] = "POST";
    slow["path"] = "*/shares/distributed";
    slow["count"] = 1;
    // The script sets a delay but no status, so the real page still arrives, just late enough for
    // the calls below.
    slow["delayMs"] = 1500;
    script(slow);
    cloud().clearJournal();
    ASSERT_EQ(cache().flushMyShareCache(false), 0);
    // Once the request is in the journal the share rebuild is certainly running; without this wait
    // the link request could be the one that starts first.
    ASSERT_TRUE(waitFor([&] { return cloud().countRequests("/shares/distributed") == 1; }));
    // A dropped request returns 0 as well, so the caller can't tell it from an accepted one.
    ASSERT_EQ(cache().flushMyLinkCache(false), 0);
    ASSERT_TRUE(window_.waitForCount(1));
    EXPECT_EQ(all(false).size(), 12u);
    // Read after the share rebuild has posted: the link request was not sent during that rebuild,
    // and no link rows were written.
    EXPECT_EQ(cloud().countRequests("/links/items"), 0);
    EXPECT_TRUE(all(true).empty());

    // Destroyed while a page is on its way, the rebuild stops before the next page and writes
    // nothing.
    ASSERT_EQ(cache().deleteMyShareRes({all(false).front().nodeId}), 0);
    // The cache now has 11 rows against 12 on the server, so a rebuild that ran to its end would
    // show by bringing the row back.
    ASSERT_EQ(all(false).size(), 11u);
    // The first script was used up by the earlier rebuild, so the delay has to be set again.
    script(slow);
    cloud().clearJournal();
    ASSERT_EQ(cache().flushMyShareCache(false), 0);
    ASSERT_TRUE(waitFor([&] { return cloud().countRequests("/shares/distributed") == 1; }));
    cache_.reset();
    EXPECT_EQ(cloud().countRequests("/shares/distributed"), 1);
    // The listing goes through a new cache object on the same file, so it shows what the destroyed
    // one left there.
    EXPECT_EQ(all(false).size(), 11u);
}

}  // namespace
