// The message cache: schema, paging and totals, filters, order checks, trimming of system
// messages, text round trips, and two objects on one file.
#include <gtest/gtest.h>

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/foundation/CppSQLite3DB.h"
#include "common/foundation/Utility.h"
#include "metastore/CacheMsgInfoImpl.h"
#include "platform/fs/DriveMap.h"
#include "tools/testkit/TempDir.h"

namespace {

// Several fields are derived from the id, so mixed-up rows or columns show: id 3 gets provider
// 103, node 5003 and the name "node3".
MsgNode message(int64_t id, MsgType type, MsgStatus status, int64_t createdAt) {
    MsgNode m;
    m.id = id;
    m.providerId = 100 + id;
    m.receiverId = 7;
    m.type = type;
    m.status = status;
    m.createdAt = createdAt;
    m.expiredAt = createdAt + 1000;
    m.params.nodeId = 5000 + id;
    m.params.nodeName = "node" + std::to_string(id);
    return m;
}

class CacheMsgTest : public ::testing::Test {
protected:
    // A folder below the temporary one that does not exist yet: the cache makes it.
    std::wstring folder() const { return zplat::linuxToWindowsPath(dir_.path()) + L"\\user\\7"; }
    // The cache is made on first use and not in SetUp. A test can therefore spoil the folder
    // beforehand, or reset cache_ and have the next call open the same file again.
    CacheMsgInfoImpl& cache() {
        if (!cache_) cache_.reset(new CacheMsgInfoImpl(nullptr, folder()));
        return *cache_;
    }
    // Keeps the order of the list, so comparing the result checks the sorting as well as the
    // selection.
    std::vector<int64_t> ids(const std::list<MsgNode>& nodes) {
        std::vector<int64_t> out;
        for (const MsgNode& m : nodes) out.push_back(m.id);
        return out;
    }
    // Ten messages: ids 1..10, createdAt 10*id, types alternating share / deleteShare, the even
    // ids read.
    void fillTen() {
        std::list<MsgNode> nodes;
        for (int64_t id = 1; id <= 10; ++id)
            nodes.push_back(message(id, id % 2 ? MSG_TYPE_SHARE : MSG_TYPE_DELETE_SHARE,
                                    id % 2 ? MSG_STATUS_UNREAD : MSG_STATUS_READ, 10 * id));
        ASSERT_EQ(cache().replaceMsg(nodes), 0);
    }

    // Declared before cache_ on purpose of order: members are destroyed in reverse, so the
    // database is closed before its temporary folder goes.
    testkit::TempDir dir_;
    std::unique_ptr<CacheMsgInfoImpl> cache_;
};

TEST_F(CacheMsgTest, CreatesFolderFileAndTableInColumnOrder) {
    // Making the object is enough to create the folder, the file and the table. No message has to
    // be written first.
    cache();
    CppSQLite3DB probe;
    probe.open(wstringToUtf8(folder() + L"\\cacheMsg8.2.db").c_str());
    CppSQLite3Query q = probe.execQuery("PRAGMA table_info(tb_msg)");
    std::vector<std::string> columns;
    for (; !q.eof(); q.nextRow()) columns.push_back(std::string(q.getStringField(1)) + ":" + q.getStringField(2));
    const std::vector<std::string> expected = {
        "id:INTEGER", "providerId:INTEGER", "receiverId:INTEGER", "appId:VARCHAR", "type:INTEGER",
        "status:INTEGER", "createdAt:INTEGER", "expiredAt:INTEGER", "providerUsername:VARCHAR",
        "providerName:VARCHAR", "nodeId:INTEGER", "nodeName:VARCHAR", "nodeoldName:VARCHAR", "nodeType:INTEGER",
        "teamSpaceId:INTEGER", "teamSpaceName:VARCHAR", "groupId:INTEGER", "groupName:VARCHAR",
        "originalRole:VARCHAR", "currentRole:VARCHAR", "title:VARCHAR", "content:VARCHAR",
        "announcementId:INTEGER", "nodeParentId:INTEGER"};
    // The vectors compare position by position, so a column that is moved, added or retyped fails
    // just like a missing one.
    EXPECT_EQ(columns, expected);
    EXPECT_EQ(probe.execScalar("SELECT COUNT(1) FROM sqlite_master WHERE type='index' AND name='tb_msg_idx1'"), 1);
}

TEST_F(CacheMsgTest, RowsSurviveReopening) {
    fillTen();
    // Destroying the object closes the database. The next cache() call opens the file anew, so the
    // rows found came from disk.
    cache_.reset();
    std::map<int64_t, int> keys;
    ASSERT_EQ(cache().getAllMsgKeyInfo(keys), 0);
    EXPECT_EQ(keys.size(), 10u);
    // The map goes from message id to status. fillTen marked the even ids read and left the odd
    // ones unread.
    EXPECT_EQ(keys[2], MSG_STATUS_READ);
    EXPECT_EQ(keys[3], MSG_STATUS_UNREAD);
}

// A plain TEST is enough, since makeFilter is static and works on its arguments without a
// database.
TEST(CacheMsgFilterTest, BuildsWhereClauses) {
    struct Case {
        std::list<int32_t> types;
        int32_t status;
        std::string filter;
    };
    // An empty type list and a status of 0 each add no condition. With neither there is no WHERE
    // at all, so the text can be put into a query as it is.
    const std::vector<Case> cases = {
        {{}, 0, ""},
        {{1, 2, 3}, 1, "WHERE type IN(1,2,3) AND status = 1"},
        {{}, 2, "WHERE status = 2"},
        {{12}, 0, "WHERE type IN(12)"},
    };
    for (const Case& c : cases) EXPECT_EQ(CacheMsgInfoImpl::makeFilter(c.types, c.status), c.filter);
}

TEST_F(CacheMsgTest, PagesFilterAndCountEveryMatch) {
    fillTen();
    struct Case {
        const char* name;
        int64_t offset;
        int32_t limit;
        std::list<OrderParam> order;
        std::list<int32_t> types;
        MsgStatus status;
        std::vector<int64_t> ids;
        int64_t total;
    };
    // A short page that has rows gives the total by itself: offset 8 plus 2 rows is 10. A full
    // page, or an empty one past the end, does not: offset 40 plus 0 rows would give 40 where 10
    // is right.
    const std::vector<Case> cases = {
        {"no limit: all rows newest first, total counted", 0, 0, {}, {}, MSG_STATUS_ALL,
         {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 10},
        {"full first page counts the rest", 0, 3, {}, {}, MSG_STATUS_ALL, {10, 9, 8}, 10},
        {"short last page: offset plus its rows", 8, 3, {}, {}, MSG_STATUS_ALL, {2, 1}, 10},
        {"short only page", 0, 20, {}, {MSG_TYPE_SHARE}, MSG_STATUS_ALL, {9, 7, 5, 3, 1}, 5},
        {"page past the end still counts", 40, 3, {}, {}, MSG_STATUS_ALL, {}, 10},
        {"status alone", 0, 2, {}, {}, MSG_STATUS_READ, {10, 8}, 5},
        {"types and status", 0, 0, {}, {MSG_TYPE_SHARE, MSG_TYPE_DELETE_SHARE}, MSG_STATUS_UNREAD,
         {9, 7, 5, 3, 1}, 5},
        {"last order element wins, any case", 0, 4, {{"id", "DESC"}, {"createdAt", "asc"}}, {}, MSG_STATUS_ALL,
         {1, 2, 3, 4}, 10},
        {"order by id descending", 0, 2, {{"id", "DESC"}}, {}, MSG_STATUS_ALL, {10, 9}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageParam page;
        page.offset = c.offset;
        page.limit = c.limit;
        page.order = c.order;
        std::list<MsgNode> nodes;
        // The odd starting value shows up if a path returns 0 without setting the total.
        int64_t total = -5;
        ASSERT_EQ(cache().getMsg(page, c.types, nodes, total, c.status), 0);
        EXPECT_EQ(ids(nodes), c.ids);
        EXPECT_EQ(total, c.total);
    }
}

TEST_F(CacheMsgTest, RecordsAlreadyInTheListNeitherVanishNorCount) {
    fillTen();
    PageParam page;
    page.limit = 20;
    // The 30 records stand for an earlier result. Taking the size of the whole list for the page
    // would give 35, more than the limit of 20, and a short page of 5 would pass for a full one.
    std::list<MsgNode> nodes(30, MsgNode());
    int64_t total = 0;
    ASSERT_EQ(cache().getMsg(page, {MSG_TYPE_SHARE}, nodes, total, MSG_STATUS_ALL), 0);
    EXPECT_EQ(nodes.size(), 35u);
    // The total comes from offset 0 plus the 5 rows this call added, not from the 35 now in the
    // list.
    EXPECT_EQ(total, 5);
}

TEST_F(CacheMsgTest, RefusesOrderOutsideTheTable) {
    fillTen();
    // Column names and directions cannot be bound as SQL parameters, so they are checked against
    // known words. The field must match exactly, as "CREATEDAT" shows, while the direction may be
    // in any case, as "asc" does in the paging test.
    const std::vector<OrderParam> bad = {
        {"createdAt; DROP TABLE tb_msg", "DESC"}, {"createdAt", "DESC; DELETE FROM tb_msg"},
        {"name", "ASC"},                          {"createdAt", ""},
        {"(SELECT 1)", "ASC"},                    {"CREATEDAT", "ASC"},
    };
    for (const OrderParam& o : bad) {
        SCOPED_TRACE(o.field + " / " + o.direction);
        PageParam page;
        page.order.push_back(o);
        std::list<MsgNode> nodes;
        int64_t total = -5;
        EXPECT_EQ(cache().getMsg(page, {}, nodes, total, MSG_STATUS_ALL), -1000);
        EXPECT_TRUE(nodes.empty());
        // The order is refused before any output is touched: the list stays empty and the total
        // keeps its starting value.
        EXPECT_EQ(total, -5);
    }
    // Ten rows remaining show that neither the DROP nor the DELETE in the refused texts was run.
    std::map<int64_t, int> keys;
    ASSERT_EQ(cache().getAllMsgKeyInfo(keys), 0);
    EXPECT_EQ(keys.size(), 10u);
}

TEST_F(CacheMsgTest, ReadsOneMessageBackUnchanged) {
    MsgNode m = message(42, MSG_TYPE_TEAMSPACE_ROLE_UPDATE, MSG_STATUS_UNREAD, 1700000000);
    // This is 2^53 + 1. Passed through a double it would come back as 9007199254740992.
    m.providerId = 9007199254740993LL;  // beyond a double's exact range
    m.providerUsername = "o'brien";
    m.providerName = "O'Brien ''quoted''";
    m.appId = "app'1";
    // Text made of digits must stay text: treated as a number on the way in or out, "007" would
    // come back as "7".
    m.params.nodeName = "007";
    m.params.nodeOldName = "it's";
    m.params.nodeType = 1;
    m.params.teamSpaceId = 77;
    m.params.teamSpaceName = "Räume ∑";
    m.params.groupId = 88;
    m.params.groupName = "g'";
    m.params.originalRole = "viewer";
    m.params.currentRole = "editor";
    m.params.title = "T";
    // A newline, a quote and a backslash check that the text is stored unchanged, with no escaping
    // left in it.
    m.params.content = "line1\nline2 ' \\";
    m.params.announcementId = 99;
    m.params.parentId = 66;
    ASSERT_EQ(cache().replaceMsg({m}), 0);

    auto read = std::make_shared<MsgNode>();
    ASSERT_EQ(cache().getMsg(42, read), 0);
    EXPECT_EQ(read->id, 42);
    EXPECT_EQ(read->providerId, m.providerId);
    EXPECT_EQ(read->receiverId, m.receiverId);
    EXPECT_EQ(read->appId, m.appId);
    EXPECT_EQ(read->type, m.type);
    EXPECT_EQ(read->status, m.status);
    EXPECT_EQ(read->createdAt, m.createdAt);
    EXPECT_EQ(read->expiredAt, m.expiredAt);
    EXPECT_EQ(read->providerUsername, m.providerUsername);
    EXPECT_EQ(read->providerName, m.providerName);
    EXPECT_EQ(read->params.nodeId, m.params.nodeId);
    EXPECT_EQ(read->params.nodeName, "007");
    EXPECT_EQ(read->params.nodeOldName, m.params.nodeOldName);
    EXPECT_EQ(read->params.nodeType, 1);
    EXPECT_EQ(read->params.teamSpaceId, 77);
    EXPECT_EQ(read->params.teamSpaceName, m.params.teamSpaceName);
    EXPECT_EQ(read->params.groupId, 88);
    EXPECT_EQ(read->params.groupName, m.params.groupName);
    EXPECT_EQ(read->params.originalRole, "viewer");
    EXPECT_EQ(read->params.currentRole, "editor");
    EXPECT_EQ(read->params.title, "T");
    EXPECT_EQ(read->params.content, m.params.content);
    EXPECT_EQ(read->params.announcementId, 99);
    EXPECT_EQ(read->params.parentId, 66);

    // An id that is not cached leaves the record alone.
    auto untouched = std::make_shared<MsgNode>(m);
    untouched->providerName = "keep";
    // A missing message gives the same -9300 as a database error, so the caller cannot tell the
    // two apart by the result.
    EXPECT_EQ(cache().getMsg(43, untouched), -9300);
    EXPECT_EQ(untouched->providerName, "keep");
}

TEST_F(CacheMsgTest, KeepsOnlyTheThreeNewestSystemMessages) {
    std::list<MsgNode> nodes;
    // Here createdAt falls as the id rises, from 99 for id 1 to 95 for id 5. The newest three are
    // thus 1, 2 and 3, and trimming by id would keep the wrong ones.
    for (int64_t id = 1; id <= 5; ++id) nodes.push_back(message(id, MSG_TYPE_SYSTEM, MSG_STATUS_UNREAD, 100 - id));
    // These are older than all the system messages, with createdAt from 11 to 15, and still stay:
    // the limit applies to the system type alone.
    for (int64_t id = 11; id <= 15; ++id) nodes.push_back(message(id, MSG_TYPE_SHARE, MSG_STATUS_UNREAD, id));
    ASSERT_EQ(cache().replaceMsg(nodes), 0);
    std::map<int64_t, int> keys;
    ASSERT_EQ(cache().getAllMsgKeyInfo(keys), 0);
    std::set<int64_t> left;
    for (const auto& k : keys) left.insert(k.first);
    EXPECT_EQ(left, (std::set<int64_t>{1, 2, 3, 11, 12, 13, 14, 15}));

    // A newer one pushes the oldest of the three out, also when it comes alone.
    ASSERT_EQ(cache().replaceMsg({message(6, MSG_TYPE_SYSTEM, MSG_STATUS_UNREAD, 500)}), 0);
    ASSERT_EQ(cache().getAllMsgKeyInfo(keys), 0);
    EXPECT_EQ(keys.count(3), 0u);
    EXPECT_EQ(keys.count(6), 1u);
    EXPECT_EQ(keys.size(), 8u);
}

TEST_F(CacheMsgTest, UpdatesDeletesAndCountsUnread) {
    fillTen();
    // An empty type list counts unread messages of all types, here the five odd ids.
    EXPECT_EQ(cache().hasUnRead({}), 5);
    EXPECT_EQ(cache().hasUnRead({MSG_TYPE_DELETE_SHARE}), 0);
    EXPECT_EQ(cache().updateMsg(2, MSG_STATUS_UNREAD), 0);
    EXPECT_EQ(cache().updateMsg(999, MSG_STATUS_READ), 0);  // no row: still fine
    EXPECT_EQ(cache().hasUnRead({MSG_TYPE_DELETE_SHARE}), 1);
    // The five odd share messages and id 2, which was just set back to unread, make 6.
    EXPECT_EQ(cache().hasUnRead({MSG_TYPE_SHARE, MSG_TYPE_DELETE_SHARE}), 6);

    // An empty set deletes nothing and succeeds. It must not be taken for "no condition", which
    // would empty the table.
    EXPECT_EQ(cache().deleteMsg(std::set<int64_t>{}), 0);
    EXPECT_EQ(cache().deleteMsg(std::set<int64_t>{1, 3, 404}), 0);
    EXPECT_EQ(cache().deleteMsg(int64_t(2)), 0);
    // The entry for -1 is there to show that getAllMsgKeyInfo clears the map before it fills it.
    std::map<int64_t, int> keys{{-1, 0}};
    ASSERT_EQ(cache().getAllMsgKeyInfo(keys), 0);
    // Ids 1, 3 and 2 are gone, and 404 was never there, which is no error. Of the seven left, 5, 7
    // and 9 are the unread ones counted below.
    EXPECT_EQ(keys.size(), 7u);
    EXPECT_EQ(keys.count(-1), 0u);
    EXPECT_EQ(cache().hasUnRead({}), 3);

    EXPECT_EQ(cache().deleteAll(), 0);
    ASSERT_EQ(cache().getAllMsgKeyInfo(keys), 0);
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(cache().hasUnRead({}), 0);
}

TEST_F(CacheMsgTest, AFailedOpenFailsEveryOperation) {
    // A file where the folder should be: neither the folder nor the database can be made.
    ASSERT_TRUE(testkit::writeFile(dir_.sub("user"), "x"));
    std::list<MsgNode> nodes;
    int64_t total = 0;
    std::map<int64_t, int> keys;
    EXPECT_EQ(cache().replaceMsg({message(1, MSG_TYPE_SHARE, MSG_STATUS_UNREAD, 1)}), -9300);
    EXPECT_EQ(cache().getMsg(PageParam(), {}, nodes, total, MSG_STATUS_ALL), -9300);
    EXPECT_EQ(cache().getMsg(1, std::make_shared<MsgNode>()), -9300);
    EXPECT_EQ(cache().getAllMsgKeyInfo(keys), -9300);
    EXPECT_EQ(cache().updateMsg(1, MSG_STATUS_READ), -9300);
    EXPECT_EQ(cache().deleteMsg(int64_t(1)), -9300);
    EXPECT_EQ(cache().deleteAll(), -9300);
    // hasUnRead returns a count, so it has a failure value of its own: 0 would read as "nothing
    // unread".
    EXPECT_EQ(cache().hasUnRead({}), -1);
}

// A writer on one object and a reader on another: each page the reader sees holds whole batches.
TEST_F(CacheMsgTest, TwoObjectsOnOneFileSeeWholeBatches) {
    // Called first so that the folder, the file and the table exist before the reader opens them
    // and the two threads start.
    cache();
    CacheMsgInfoImpl reader(nullptr, folder());
    const int batches = 40, perBatch = 25;
    std::atomic<bool> done(false);
    // The reading thread only counts what goes wrong, and the totals are checked after it was
    // joined.
    std::atomic<int> torn(0), failed(0);
    std::thread reading([&] {
        while (!done) {
            std::map<int64_t, int> keys;
            // A reader that meets the writer's lock must still get an answer, so any result but 0
            // counts as a failure.
            if (reader.getAllMsgKeyInfo(keys) != 0) ++failed;
            // Each batch adds 25 rows, so a read between two batches finds a multiple of 25, with
            // 0 before the first. A remainder means that part of a batch was visible.
            if (keys.size() % perBatch != 0) ++torn;
        }
    });
    for (int b = 0; b < batches; ++b) {
        std::list<MsgNode> nodes;
        for (int i = 0; i < perBatch; ++i)
            nodes.push_back(message(b * perBatch + i + 1, MSG_TYPE_SHARE, MSG_STATUS_UNREAD, b));
        ASSERT_EQ(cache().replaceMsg(nodes), 0);
    }
    // Set before the join, since the reader loops until it sees this flag.
    done = true;
    reading.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(reader.hasUnRead({}), batches * perBatch);
}

}  // namespace
