// The shared-with-me root at size on the test cloud: 3 000 received shares (reduced in the default
// run), half from one owner to the user, half from another to a group the user is in. The list
// asks 100 rows at a time and the tiles 200 as the view is scrolled to its end; each share shows
// once, none twice, newest first, and a scroll past the end asks nothing more.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>

#include "tools/testkit/StressSize.h"
#include "zivra/pages/sharedwithme/tests/Share2MePageFixture.h"

namespace {

using namespace share2metest;

class Share2MeStressTest : public Share2MePage {
protected:
    // Files of the owner under one folder, made in requests of at most 500, each shared in turn
    // (to the user or to the group) a second after the one before.
    std::vector<int64_t> shareMany(int64_t owner, const std::string& folder, int count, bool group) {
        const int64_t parent = folderOf(owner, 0, folder);
        std::vector<int64_t> ids;
        for (int start = 0; start < count; start += 500) {
            const int n = std::min(500, count - start);
            std::vector<int64_t> made =
                childrenOf(owner, parent, n, folder + std::to_string(start / 500) + "-", 1);
            ids.insert(ids.end(), made.begin(), made.end());
        }
        for (int64_t id : ids) {
            if (!shareWith(owner, id, "viewer", group)) {
                ADD_FAILURE() << "the server refused the share of " << id;
                return {};
            }
        }
        return ids;
    }
    // Scrolls the view to its end (as the scroll bar does: the view tells "nextPage" with its range
    // and the new position) until nothing more comes; checks each request's paging.
    template <class View>
    void scrollToEnd(View* view) {
        pump();
        view->SetPos(view->GetPos(), true);
        view->SetScrollPos(SIZE{0, view->GetScrollRange().cy});
        pump();
    }
    template <class View>
    void scrollThrough(View* view, int limit, size_t expected) {
        size_t before = rowsOf(view).size();
        while (before < expected) {
            scrollToEnd(view);
            ASSERT_EQ(limit, page()->page.limit);
            ASSERT_EQ(static_cast<int64_t>(before), page()->page.offset)
                << "the next page starts after the rows";
            const size_t now = rowsOf(view).size();
            ASSERT_GT(now, before);
            before = now;
        }
        const int64_t offset = page()->page.offset;
        scrollToEnd(view);
        EXPECT_EQ(offset, page()->page.offset) << "nothing asked after the end";
        EXPECT_EQ(expected, rowsOf(view).size());
    }
    template <class View>
    void expectEachOnceNewestFirst(View* view, const std::vector<int64_t>& newestFirst) {
        const std::vector<int64_t> listed = idsOf(view);
        EXPECT_EQ(listed.size(), std::set<int64_t>(listed.begin(), listed.end()).size()) << "no row twice";
        EXPECT_EQ(newestFirst, listed);
    }
};

TEST_F(Share2MeStressTest, ThousandsOfReceivedSharesPageToTheEndInListAndTilesNoneTwice) {
    const int count = testkit::stressSize(3000, 300);
    const auto seeding = std::chrono::steady_clock::now();
    const std::vector<int64_t> fromBob = shareMany(kBob, "b", count / 2, false);
    const std::vector<int64_t> fromCarol = shareMany(kCarol, "c", count - count / 2, true);
    ASSERT_FALSE(HasFailure());
    const double seedSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - seeding).count();
    // Shared one after the other: the newest is carol's last.
    std::vector<int64_t> newestFirst(fromCarol.rbegin(), fromCarol.rend());
    newestFirst.insert(newestFirst.end(), fromBob.rbegin(), fromBob.rend());

    const auto started = std::chrono::steady_clock::now();
    openRoot();
    ASSERT_EQ(0, page()->page.offset);
    ASSERT_EQ(100, page()->page.limit);
    ASSERT_EQ(100u, rowsOf(list()).size());
    EXPECT_EQ(count, page()->total);
    scrollThrough(list(), 100, newestFirst.size());
    expectEachOnceNewestFirst(list(), newestFirst);
    const double listSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    // The tiles ask twice as many a page.
    const auto tilesStarted = std::chrono::steady_clock::now();
    auto* tileOption = dynamic_cast<DuiLib::COptionUI*>(ctl(L"share2Me_tabloidOpt"));
    ASSERT_NE(tileOption, nullptr);
    tileOption->Selected(true);
    pump();
    ASSERT_FALSE(page()->currentNode().isListView);
    ASSERT_EQ(200u, rowsOf(tiles()).size());
    scrollThrough(tiles(), 200, newestFirst.size());
    expectEachOnceNewestFirst(tiles(), newestFirst);
    const double tileSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - tilesStarted).count();

    std::printf(
        "shared with me: %d received shares seeded in %.1f s; the list paged to the end (100 a page) in %.1f "
        "s, "
        "the tiles (200 a page) in %.1f s; %zu receive listings reached the server\n",
        count, seedSeconds, listSeconds, tileSeconds, requests("POST", "/shares/received").size());
}

}  // namespace
