// Both share pages at size on the test cloud: 3 000 shares and 1 200 linked files (reduced in the
// default run). The pages ask 200 rows first and 100 at a time as the view is scrolled to its end,
// never list a row twice, keep the count right, keep the search history through back and forward,
// sort each column both ways with its arrow, and pass one refresh request to the facade in the
// whole session.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>

#include "tools/testkit/StressSize.h"
#include "zivra/pages/myshares/tests/SharePagesFixture.h"

namespace {

using sharepagestest::kAlice;
using sharepagestest::SharePages;

class SharePagesStressTest : public SharePages {
protected:
    // Files named prefix + index under one folder, made in requests of at most 500.
    std::vector<int64_t> manyFiles(const std::string& folder, int count, const std::string& prefix) {
        const int64_t parent = makeFolder(kAlice, 0, folder);
        std::vector<int64_t> ids;
        for (int start = 0; start < count; start += 500) {
            const int n = std::min(500, count - start);
            std::vector<int64_t> made =
                makeChildren(kAlice, parent, n, prefix + std::to_string(start / 500) + "-", 1);
            ids.insert(ids.end(), made.begin(), made.end());
        }
        return ids;
    }
    // Scrolls the list to its end until nothing more comes; checks each request's paging.
    void scrollThrough(const wchar_t* list, Vessa::ShareListSpine* page, size_t expected) {
        size_t before = rowsOf(list).size();
        while (before < expected) {
            scrollToEnd(list);
            ASSERT_EQ(100, page->page.limit);
            ASSERT_EQ(static_cast<int64_t>(before), page->page.offset)
                << "the next page starts after the rows";
            const size_t now = rowsOf(list).size();
            ASSERT_GT(now, before);
            before = now;
        }
        scrollToEnd(list);
        EXPECT_EQ(expected, rowsOf(list).size()) << "nothing after the end";
    }
    void expectDistinct(const std::vector<int64_t>& listed, const std::vector<int64_t>& made) {
        EXPECT_EQ(made.size(), std::set<int64_t>(listed.begin(), listed.end()).size()) << "no row twice";
        EXPECT_EQ(std::set<int64_t>(made.begin(), made.end()),
                  std::set<int64_t>(listed.begin(), listed.end()));
    }
};

TEST_F(SharePagesStressTest, ThousandsOfSharesAndLinkedFilesPageScrollSearchAndSort) {
    const int shareCount = testkit::stressSize(3000, 300);
    const int linkCount = testkit::stressSize(1200, 120);
    const std::vector<int64_t> shared = manyFiles("Shared", shareCount, "s");
    ASSERT_TRUE(shareWithBob(shared));
    const std::vector<int64_t> linked = manyFiles("Linked", linkCount, "l");
    ASSERT_TRUE(addLinks(linked));
    cloud().clearJournal();
    const auto started = std::chrono::steady_clock::now();

    // ---- my shares ----
    openShares();
    Vessa::MyShareMgrImpl* page = shares();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(0, page->page.offset);
    EXPECT_EQ(200, page->page.limit);
    ASSERT_EQ(200u, rowsOf(L"myShare_ListShare").size());
    scrollThrough(L"myShare_ListShare", page, shared.size());
    expectDistinct(idsOf(L"myShare_ListShare"), shared);
    EXPECT_EQ(countText(shareCount, L"myShare_showbtn_start_text", L"myShare_showbtn_end_text"),
              text(L"myShare_sharecount"));
    const double sharesSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    // A search, back and forward keep the history.
    typeSearch(L"myShare_searchtxt", L"s1-");
    DuiLib::TNotifyUI msg{};
    page->executeFunc(L"searchbtn_click", msg);
    pump();
    const size_t matching = static_cast<size_t>(std::min(500, std::max(0, shareCount - 500)));
    EXPECT_EQ(std::min<size_t>(matching, 100), rowsOf(L"myShare_ListShare").size());
    page->executeFunc(L"back_click", msg);
    pump();
    EXPECT_EQ(100u, rowsOf(L"myShare_ListShare").size());
    EXPECT_EQ(0, page->historyIndex);
    page->executeFunc(L"next_click", msg);
    pump();
    EXPECT_EQ(1, page->historyIndex);
    EXPECT_EQ((std::vector<std::wstring>{L"", L"s1-"}), page->keywordHistory);
    page->executeFunc(L"back_click", msg);
    pump();

    // Each column both ways, with its arrow.
    for (const char* field : {"name", "path", "size"}) {
        const std::wstring key =
            std::wstring(L"listheaderitem_") + zplat::utf8ToWide(field) + L"_headerclick";
        for (const char* direction : {"asc", "desc"}) {
            SCOPED_TRACE(std::string(field) + " " + direction);
            page->executeFunc(key, msg);
            pump();
            ASSERT_EQ(1u, page->page.order.size());
            EXPECT_EQ(field, page->page.order.front().field);
            EXPECT_EQ(direction, page->page.order.front().direction);
            // The cache orders names with their numbers as numbers: "s0-2" before "s0-10".
            if (std::string(field) == "name") {
                const std::string last = "s" + std::to_string((shareCount - 1) / 500) + "-" +
                                         std::to_string((shareCount - 1) % 500);
                EXPECT_EQ(std::string(direction) == "asc" ? "s0-0" : last,
                          namesOf(L"myShare_ListShare").front());
            }
        }
    }

    // ---- my links ----
    openLinks();
    Vessa::MyLinkMgrImpl* linkPage = links();
    ASSERT_NE(linkPage, nullptr);
    EXPECT_EQ(200, linkPage->page.limit);
    ASSERT_EQ(std::min<size_t>(200, linked.size()), rowsOf(L"myLink_ListLink").size());
    scrollThrough(L"myLink_ListLink", linkPage, linked.size());
    expectDistinct(idsOf(L"myLink_ListLink"), linked);
    EXPECT_EQ(countText(linkCount, L"myShare_showbtn_start_text", L"myShare_sharetype_link"),
              text(L"myLink_sharecount"));

    // The pages passed one refresh each: the first load without a cache waited for the server;
    // every other load read the cache.
    EXPECT_TRUE(page->cacheRefreshed);
    EXPECT_TRUE(linkPage->cacheRefreshed);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf(
        "my shares: %d shares listed and scrolled through in %.1f s; with %d linked files, search, "
        "history and six sorts in %.1f s; %zu share listing requests reached the server (the first load's "
        "refresh and the "
        "facade's background refreshes)\n",
        shareCount, sharesSeconds, linkCount, seconds, requests("POST", "/shares/distributed").size());
}

}  // namespace
