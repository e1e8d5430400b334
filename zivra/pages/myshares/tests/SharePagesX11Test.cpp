// Both share pages on a real X server (Xvfb) in both languages: each page opened from the left
// navigation by an XTest click, its tile switch and a column header clicked the same way.
// Screenshots go to ZIVRA_TEST_ARTEFACTS as sharepages_<language>_<page>.png.
#include <gtest/gtest.h>

#include "zivra/pages/myshares/tests/SharePagesFixture.h"
#include "zivra/testkit/X11WindowTest.h"

namespace {

using sharepagestest::kAlice;

// Input goes through real X clicks while the checks read the page objects and lists directly
// through the SharePages helpers, so a failing check tells whether the click arrived or the page
// answered it wrongly.
class SharePagesX11Test : public zivratest::X11WindowTest<sharepagestest::SharePages> {
protected:
    // With false here the window is not started by the fixture, and the test body calls
    // startMainWindow() itself before it makes any files.
    bool startsInSetUp() const override { return false; }
};

TEST_P(SharePagesX11Test, BothPagesShowTheirRowsSwitchToTilesAndSortByAHeaderClick) {
    startMainWindow();
    waitWithoutBusyWindows();
    const int64_t folder = makeFolder(kAlice, 0, isChinese() ? "项目" : "Projects");
    // Four names ending in 0 to 3, so a descending sort by name must put the one ending in 3
    // first.
    const std::vector<int64_t> shared = makeChildren(kAlice, folder, 4, isChinese() ? "计划-" : "plan-", 1);
    ASSERT_TRUE(shareWithBob(shared));
    // The first file gets three links and the second a single one; these two files are the two
    // rows expected on the links page, and the uneven counts make the sort by links visible.
    ASSERT_TRUE(addLinks({shared[0]}, 3));
    ASSERT_TRUE(addLinks({shared[1]}));
    DuiLib::CPaintManagerUI* manager = &mainManager();
    ASSERT_TRUE(viewable(manager));

    // ---- my shares ----
    xclick(L"leftRegion_myShare");
    // A click travels through the X server and the rows arrive later, so each result is polled for
    // instead of being read straight after the click.
    ASSERT_TRUE(waitFor([&] { return rowsOf(L"myShare_ListShare").size() == 4u; }));
    screenshot("sharepages", manager, "myshares");
    xclick(L"myShare_listHeaderItemName");
    ASSERT_TRUE(waitFor([&] { return shown(L"myShare_listHeaderItemNameSortIcon"); }));
    EXPECT_EQ("asc", shares()->page.order.front().direction);
    xclick(L"myShare_listHeaderItemName");
    // A second click on the same header turns the direction round.
    ASSERT_TRUE(waitFor([&] { return shares()->page.order.front().direction == "desc"; }));
    EXPECT_EQ(isChinese() ? "计划-3" : "plan-3", rowsOf(L"myShare_ListShare").front()->shareNode.name);
    screenshot("sharepages", manager, "myshares_sorted");
    xclick(L"myShare_tabloidOpt");
    ASSERT_TRUE(waitFor(
        [&] { return tabPage(L"myShare_listTabShare") == 1 && rowsOf(L"myShare_TileShare").size() == 4u; }));
    screenshot("sharepages", manager, "myshares_tiles");

    // ---- my links ----
    xclick(L"leftRegion_myLink");
    ASSERT_TRUE(waitFor([&] { return rowsOf(L"myLink_ListLink").size() == 2u; }));
    screenshot("sharepages", manager, "mylinks");
    xclick(L"myLink_listHeaderItemLink");
    // The emptiness test comes first because this runs repeatedly, perhaps before the click has
    // set an order, and front() on an empty vector is undefined.
    ASSERT_TRUE(waitFor(
        [&] { return !links()->page.order.empty() && links()->page.order.front().field == "linkCount"; }));
    // Waits for both rows again after the sort, since front() in the next check needs a filled
    // list.
    ASSERT_TRUE(waitFor([&] { return rowsOf(L"myLink_ListLink").size() == 2u; }));
    EXPECT_EQ(1, rowsOf(L"myLink_ListLink").front()->shareNode.linkCount) << "fewest links first";
    xclick(L"myLink_tabloidOpt");
    ASSERT_TRUE(waitFor(
        [&] { return tabPage(L"myLink_listTabLink") == 1 && rowsOf(L"myLink_TileLink").size() == 2u; }));
    screenshot("sharepages", manager, "mylinks_tiles");
}

INSTANTIATE_TEST_SUITE_P(Languages, SharePagesX11Test,
                         ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

}  // namespace
