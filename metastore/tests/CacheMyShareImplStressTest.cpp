// Acceptance of the my-shares and my-links cache on the test cloud: many shares and links listed
// in every order after a rebuild on the caller's thread; a background rebuild whose second page
// fails changes nothing and posts nothing; the next one writes only the renamed and removed nodes
// and posts once.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/foundation/CppSQLite3DB.h"
#include "common/foundation/Utility.h"
#include "common/session/NotifyMgr.h"
#include "metastore/CacheMyShareImpl.h"
#include "metastore/MsgListenerImpl.h"
#include "metastore/tests/support/MyShareCacheTest.h"
#include "metastore/tests/support/ShareCloudSupport.h"
#include "tools/testkit/StressSize.h"
#include "tools/testkit/session/RecordingWindow.h"
#include "tools/testkit/session/SessionTestSupport.h"

using namespace sessiontest;
using sharecloud::CloudUser;

namespace {

struct Scale {
    int shares, links, changes, page;
};

class CacheMyShareStressTest : public sharecloud::MyShareCacheTest {
protected:
    int pageLimit() const override { return scale_.page; }
    std::list<MyShareNode> list(bool links, const std::vector<OrderParam>& order = {}, int* result = nullptr) {
        PageParam page;
        page.limit = 0;
        page.order.assign(order.begin(), order.end());
        std::list<MyShareNode> out;
        int64_t total = 0;
        const int r = links ? cache().listMyLink("", out, page, total) : cache().listMyShare("", out, page, total);
        if (result) *result = r;
        EXPECT_EQ(r, 0);
        EXPECT_EQ(total, static_cast<int64_t>(out.size()));
        return out;
    }
    Scale scale_ = testkit::stressSize(Scale{3000, 1200, 20, 1000}, Scale{60, 24, 4, 20});
};

// Whether a and b are in the order of the field and direction, type first.
bool inOrder(const MyShareNode& a, const MyShareNode& b, const std::string& field, bool asc) {
    if (a.type != b.type) return a.type < b.type;
    int c = 0;
    if (field == "name") c = a.name.compare(b.name);
    if (field == "path") c = a.pathStr.compare(b.pathStr);
    if (field == "size") c = a.size < b.size ? -1 : a.size > b.size;
    if (field == "linkCount") c = a.linkCount < b.linkCount ? -1 : a.linkCount > b.linkCount;
    if (field == "id") c = a.nodeId < b.nodeId ? -1 : a.nodeId > b.nodeId;
    return asc ? c <= 0 : c >= 0;
}

TEST_F(CacheMyShareStressTest, ManySharesAndLinksSurviveAFailedPageAndOnlyChangesAreWritten) {
    CloudUser alice(cloud(), "alice", kAlice);
    ASSERT_TRUE(alice.ok());
    const int64_t folders[] = {alice.folder(0, "p1"), alice.folder(0, "p2"), alice.folder(0, "p3")};
    std::vector<int64_t> shared, linked;
    for (int i = 0; i < scale_.shares; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "s%05d", i);
        shared.push_back(alice.folder(folders[i % 3], name));
        ASSERT_GT(shared.back(), 0);
        ASSERT_TRUE(alice.share(shared.back(), kBob));
    }
    for (int i = 0; i < scale_.links; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "l%05d", i);
        linked.push_back(alice.folder(folders[(i + 1) % 3], name));
        ASSERT_GT(linked.back(), 0);
        ASSERT_TRUE(alice.link({linked.back()}));
        if (i % 3 == 0) {
            ASSERT_TRUE(alice.link({linked.back()}));  // two links
        }
    }

    ASSERT_EQ(cache().flushMyShareCache(true), 0);
    ASSERT_EQ(cache().flushMyLinkCache(true), 0);
    struct Table {
        bool links;
        size_t rows;
        std::vector<std::string> fields;
    } tables[] = {
        {false, static_cast<size_t>(scale_.shares), {"name", "path", "size", "id"}},
        {true, static_cast<size_t>(scale_.links), {"name", "path", "size", "id", "linkCount"}},
    };
    for (const auto& t : tables) {
        for (const auto& field : t.fields) {
            for (bool asc : {true, false}) {
                SCOPED_TRACE((t.links ? "links by " : "shares by ") + field + (asc ? " ASC" : " DESC"));
                const auto rows = list(t.links, {{field, asc ? "ASC" : "DESC"}});
                ASSERT_EQ(rows.size(), t.rows);
                std::set<int64_t> distinct;
                for (const auto& r : rows) distinct.insert(r.nodeId);
                EXPECT_EQ(distinct.size(), t.rows);
                for (auto a = rows.begin(), b = std::next(rows.begin()); b != rows.end(); ++a, ++b)
                    ASSERT_TRUE(inOrder(*a, *b, field, asc)) << a->nodeId << " before " << b->nodeId;
            }
        }
    }
    EXPECT_EQ(list(false).front().pathStr.size(), 3u);

    // Changes on the server: renames and removals of shares and of links.
    std::set<int64_t> renamed[2], removed[2];
    for (int i = 0; i < scale_.changes; ++i) {
        ASSERT_TRUE(alice.rename(shared[2 * i], "renamed-s" + std::to_string(i)));
        renamed[0].insert(shared[2 * i]);
        ASSERT_TRUE(alice.unshare(shared[2 * i + 1]));
        removed[0].insert(shared[2 * i + 1]);
        ASSERT_TRUE(alice.rename(linked[2 * i], "renamed-l" + std::to_string(i)));
        renamed[1].insert(linked[2 * i]);
        ASSERT_TRUE(alice.unlink(linked[2 * i + 1]));
        removed[1].insert(linked[2 * i + 1]);
    }
    audit();
    for (const auto& t : tables) {
        SCOPED_TRACE(t.links ? "links" : "shares");
        const char* route = t.links ? "/links/items" : "/shares/distributed";
        Json::Value pass, fail;
        pass["method"] = fail["method"] = "POST";
        pass["path"] = fail["path"] = std::string("*") + route;
        pass["count"] = fail["count"] = 1;
        fail["status"] = 500;
        fail["body"] = "{}";
        Json::Value body;
        body["scripts"].append(pass);
        body["scripts"].append(fail);
        script(body);
        cloud().clearJournal();
        // The failed rebuild has ended when the next one sends its first page request.
        ASSERT_TRUE(waitFor(
            [&] {
                t.links ? cache().flushMyLinkCache(false) : cache().flushMyShareCache(false);
                return cloud().countRequests(route) > 2;
            },
            std::chrono::seconds(600)));
        const size_t posted = t.links ? 2 : 1;
        ASSERT_TRUE(window_.waitForCount(posted, 600));
        // Only the changed rows were written: the renamed ones again, the removed ones deleted.
        const int k = t.links ? 1 : 0;
        std::set<int64_t> changed = renamed[k];
        changed.insert(removed[k].begin(), removed[k].end());
        EXPECT_EQ(audited("INSERT"), renamed[k]);
        EXPECT_EQ(audited("DELETE"), changed);
        audit();
        EXPECT_EQ(list(t.links).size(), t.rows - removed[k].size());
    }
    // One more change is the last notification: one came for each list, none for a failed page.
    ASSERT_TRUE(alice.rename(shared.back(), "last"));
    // A link rebuild may still run, which drops a background request.
    ASSERT_TRUE(waitFor(
        [&] {
            cache().flushMyShareCache(false);
            PageParam page;
            std::list<MyShareNode> out;
            int64_t total = 0;
            return cache().listMyShare("last", out, page, total) == 0 && out.size() == 1;
        },
        std::chrono::seconds(600)));
    ASSERT_TRUE(window_.waitForCount(3, 600));
    std::vector<std::u16string> lists;
    for (const auto& got : window_.received()) lists.push_back(got.strings[0]);
    EXPECT_EQ(lists, (std::vector<std::u16string>{u"3", u"1", u"3"}));
}

}  // namespace
