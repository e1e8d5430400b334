// The my-shares page in the real main window signed in to the test cloud: loading in pages, the
// search history, sorting, the toolbar and count, the rows, cancelling shares with some refused,
// the share dialog, a row's path opening My Files, and the switch that makes the operations inert.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "common/session/NotifyNumbers.h"
#include "metastore/ProxyMgr.h"
#include "metastore/tests/ThumbTestSupport.h"
#include "platform/dui/Menu.h"
#include "zivra/pages/myshares/tests/SharePagesFixture.h"

namespace {

using sharepagestest::kAlice;
using sharepagestest::SharePages;

// These name the list, the tile view and the tab that switches between them. Through tabPage the
// tests see the tab at 0 with rows in the list, 1 with the tile view chosen and 2 when a search
// matches nothing.
const wchar_t kList[] = L"myShare_ListShare";
const wchar_t kTile[] = L"myShare_TileShare";
const wchar_t kTab[] = L"myShare_listTabShare";

// Tests here make their shares on the test cloud first, then open the page, because the first load
// waits for the server while a share made later shows up only after a background refresh. Actions
// go in as executeFunc with the key a control would send, and pump runs before the outcome is
// read.
class MyShareMgrTest : public SharePages {
protected:
    // The paging numbers in the tests hang on this 10: a first request asks for 20 rows and the
    // next one for 10. Changing it means choosing new file counts and limits in the paging and
    // tile tests.
    std::map<std::wstring, std::wstring> configValues() const override { return {{L"PageLimit", L"10"}}; }

    // n files shared with bob, named prefix + index; their ids.
    std::vector<int64_t> sharedFiles(const std::string& folder, int n, const std::string& prefix = "f") {
        // EXPECT is used because ASSERT cannot stand in a function that returns a value. A refused
        // share therefore marks the test as failed, but the ids still come back and the test runs
        // on.
        std::vector<int64_t> ids = files(folder, n, prefix);
        EXPECT_TRUE(shareWithBob(ids));
        return ids;
    }
    // What the my-shares cache answers for everything.
    std::set<int64_t> cachedShares() {
        // Limit 0 stands for no limit here, in contrast to the 20 and 10 the page asks for. The
        // total is needed only for the call and is dropped. The result is a set so that it
        // compares with serverShares whatever the order.
        std::list<MyShareNode> out;
        PageParam all;
        all.offset = 0;
        all.limit = 0;
        int64_t total = 0;
        ProxyMgr::getInstance(userContext())->listMyShare("", out, all, total, false);
        std::set<int64_t> ids;
        for (const MyShareNode& node : out) ids.insert(node.nodeId);
        return ids;
    }
    // The toolbar words its count differently while a search is shown, so the caller must say
    // which wording it expects. The whole markup is compared, fonts and colours included, so a
    // change of style in the toolbar must be made in countText too.
    std::wstring countOf(int64_t total, bool keyword = false) {
        return keyword ? countText(total, L"share2Me_showbtn_start_keyword", L"share2Me_showbtn_end_keyword")
                       : countText(total, L"myShare_showbtn_start_text", L"myShare_showbtn_end_text");
    }
};

TEST_F(MyShareMgrTest, FirstLoadAsksTwiceThePageAndScrollingAppendsTheRestWithoutARowTwice) {
    // 25 lies between the 20 rows of the first request and the 30 that the first two cover
    // together, so the second request comes back with 5 rows and is also the last.
    const std::vector<int64_t> ids = sharedFiles("Shared", 25);
    openShares();
    Vessa::MyShareMgrImpl* page = shares();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(0, page->page.offset);
    EXPECT_EQ(20, page->page.limit) << "twice PageLimit";
    EXPECT_EQ(20u, rowsOf(kList).size());
    EXPECT_EQ(0, tabPage(kTab));
    EXPECT_TRUE(shown(L"myShare_sharecount"));
    EXPECT_EQ(countOf(25), text(L"myShare_sharecount"));

    // Scrolled more than 100 above the end: nothing is asked.
    ASSERT_TRUE(notify(kList, L"nextPage", 5000, 4800));
    EXPECT_EQ(20u, rowsOf(kList).size());

    // This reports position 5000 of 5000, a distance of 0 from the end, where the call before it
    // left 200.
    scrollToEnd(kList);
    // The offset moves by the 20 rows already asked for and not by the new limit of 10. An offset
    // of 10 would fetch rows 10 to 19 a second time and leave out 20 to 24.
    EXPECT_EQ(20, page->page.offset) << "right after the rows the first request asked for";
    EXPECT_EQ(10, page->page.limit);
    // The size and the set are checked together. A row listed twice vanishes in the set, and the
    // size alone would accept one share twice with another left out.
    std::vector<int64_t> listed = idsOf(kList);
    ASSERT_EQ(25u, listed.size());
    EXPECT_EQ(std::set<int64_t>(ids.begin(), ids.end()), std::set<int64_t>(listed.begin(), listed.end()))
        << "no share twice, none left out";

    // Offset and limit reach the total: nothing more is asked.
    scrollToEnd(kList);
    // The last request covered offset 20 plus limit 10, which is 30 and past the total of 25, so
    // the offset must not move on to 30.
    EXPECT_EQ(20, page->page.offset);
    EXPECT_EQ(25u, rowsOf(kList).size());
}

TEST_F(MyShareMgrTest, SearchesKeepAHistoryThatBackAndForwardWalkAndANewSearchCuts) {
    sharedFiles("Alpha", 3, "alpha");
    sharedFiles("Beta", 2, "beta");
    openShares();
    Vessa::MyShareMgrImpl* page = shares();
    ASSERT_EQ(5u, rowsOf(kList).size());
    EXPECT_FALSE(ctl(L"myShare_back")->IsEnabled());

    // A step starts from the history and index the step before it left, so the rows of the table
    // cannot be reordered or run alone.
    struct Step {
        const char* what;
        std::wstring search;  // typed and searched; empty: the button below is clicked
        const wchar_t* button;
        size_t rows;
        std::vector<std::wstring> history;
        int index;
        bool backEnabled, nextEnabled;
    };
    // The history opens with an empty entry for the unsearched page, at index 0. The keyword is
    // trimmed, so "  alpha " is stored as "alpha", and repeating it adds nothing. After going back
    // twice and forward once the index is 1, so searching "al" cuts "beta" and lands at index 2.
    // It matches the three alpha files, and the empty keyword brings back all 3 + 2 = 5.
    const Step steps[] = {
        {"search alpha", L"  alpha ", nullptr, 3, {L"", L"alpha"}, 1, true, false},
        {"the same keyword again", L"alpha", nullptr, 3, {L"", L"alpha"}, 1, true, false},
        {"search beta", L"beta", nullptr, 2, {L"", L"alpha", L"beta"}, 2, true, false},
        {"back", L"", L"back_click", 3, {L"", L"alpha", L"beta"}, 1, true, true},
        {"back again", L"", L"back_click", 5, {L"", L"alpha", L"beta"}, 0, false, true},
        {"forward", L"", L"next_click", 3, {L"", L"alpha", L"beta"}, 1, true, true},
        {"a new search drops the forward entries", L"al", nullptr, 3, {L"", L"alpha", L"al"}, 2, true, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        DuiLib::TNotifyUI msg{};
        // The button pointer decides the branch, not the empty search text. A step with neither
        // would type an empty keyword and search for it.
        if (step.button == nullptr) {
            typeSearch(L"myShare_searchtxt", step.search);
            page->executeFunc(L"searchtxt_return", msg);
        } else {
            page->executeFunc(step.button, msg);
        }
        pump();
        EXPECT_EQ(step.rows, rowsOf(kList).size());
        EXPECT_EQ(step.history, page->keywordHistory);
        EXPECT_EQ(step.index, page->historyIndex);
        // In the table back is enabled when the index is above 0, and forward when it is below the
        // last entry. With three entries and index 1 both are enabled.
        EXPECT_EQ(step.backEnabled, ctl(L"myShare_back")->IsEnabled());
        EXPECT_EQ(step.nextEnabled, ctl(L"myShare_next")->IsEnabled());
        // The wording follows the keyword in force: stepping back to index 0 empties it, so that
        // step expects the plain count text for 5 and not the search one.
        EXPECT_EQ(countOf(static_cast<int64_t>(step.rows), !page->shownKeyword().empty()),
                  text(L"myShare_sharecount"));
    }
}

TEST_F(MyShareMgrTest, NoMatchShowsTheEmptyPageAndACountOfNought) {
    sharedFiles("Alpha", 2, "alpha");
    openShares();
    typeSearch(L"myShare_searchtxt", L"nothing-like-it");
    DuiLib::TNotifyUI msg{};
    shares()->executeFunc(L"searchbtn_click", msg);
    pump();
    EXPECT_TRUE(rowsOf(kList).empty());
    // Page 2 of the tab replaces the list, so a search without a match is told apart from a list
    // that merely has no rows yet.
    EXPECT_EQ(2, tabPage(kTab));
    EXPECT_EQ(countOf(0, true), text(L"myShare_sharecount"));
    // Clearing the search shows the shares again and hides the clear button.
    shares()->executeFunc(L"clearsearchbtn_click", msg);
    pump();
    EXPECT_EQ(2u, rowsOf(kList).size());
    EXPECT_EQ(0, tabPage(kTab));
    EXPECT_FALSE(shown(L"myShare_clearsearchbtn"));
}

TEST_F(MyShareMgrTest, EachHeaderSortsAscendingFirstThenDescendingWithItsArrowAndTheDirectionLasts) {
    // Names and sizes in different orders: "b" is the largest, "c" the smallest.
    const int64_t folder = makeFolder(kAlice, 0, "Sorted");
    const std::vector<int64_t> ids = makeChildren(kAlice, folder, 3, "n", 1);
    ASSERT_TRUE(shareWithBob(ids));
    openShares();
    Vessa::MyShareMgrImpl* page = shares();
    ASSERT_EQ(3u, rowsOf(kList).size());
    // An empty order leaves the rows as the cache gives them, and the type header's icon is the
    // one showing until a header is clicked.
    EXPECT_TRUE(page->page.order.empty()) << "no order before the first click";
    EXPECT_TRUE(shown(L"myShare_listHeaderItemTypeSortIcon"));
    EXPECT_FALSE(shown(L"myShare_listHeaderItemNameSortIcon"));

    struct Click {
        const wchar_t* key;
        const wchar_t* icon;
        const char* field;
        const char* direction;
    };
    // Two different keys reach the same header, and both must flip the same remembered direction:
    // the first name key gives asc, the second desc. The clicks run in this order, and the last
    // leaves size descending, which the link header check after the loop relies on.
    const Click clicks[] = {
        {L"listheaderitem_name_headerclick", L"myShare_listHeaderItemNameSortIcon", "name", "asc"},
        {L"listHeaderItemName_click", L"myShare_listHeaderItemNameSortIcon", "name", "desc"},
        {L"listHeaderItemPathSortIcon_click", L"myShare_listHeaderItemPathSortIcon", "path", "asc"},
        {L"listheaderitem_size_headerclick", L"myShare_listHeaderItemSizeSortIcon", "size", "asc"},
        {L"listHeaderItemSize_click", L"myShare_listHeaderItemSizeSortIcon", "size", "desc"},
    };
    for (const Click& click : clicks) {
        SCOPED_TRACE(zplat::wideToUtf8(click.key) + " " + click.direction);
        DuiLib::TNotifyUI msg{};
        page->executeFunc(click.key, msg);
        pump();
        ASSERT_EQ(1u, page->page.order.size());
        EXPECT_EQ(click.field, page->page.order.front().field);
        EXPECT_EQ(click.direction, page->page.order.front().direction);
        // A failed cast gives null, and the ASSERT then ends the test before the image is read.
        auto* icon = dynamic_cast<DuiLib::CButtonUI*>(ctl(click.icon));
        ASSERT_NE(icon, nullptr);
        const std::wstring image = icon->GetNormalImage();
        EXPECT_NE(image.find(std::string(click.direction) == "asc" ? L"arrowup" : L"arrowdown"),
                  std::wstring::npos);
        // Just one of these four icons may show after a click. The names are compared as wstring
        // because comparing two literals directly would compare their addresses.
        for (const wchar_t* other :
             {L"myShare_listHeaderItemNameSortIcon", L"myShare_listHeaderItemPathSortIcon",
              L"myShare_listHeaderItemSizeSortIcon", L"myShare_listHeaderItemLinkSortIcon"})
            EXPECT_EQ(std::wstring(other) == click.icon, shown(other)) << zplat::wideToUtf8(other);
        // The rows follow the order the cache gives for it.
        std::vector<std::string> names = namesOf(kList);
        // The expected order is built from the rows' own names, sorted byte by byte as std::string
        // does and reversed for desc. It checks the order only, and a path click passes through
        // without a check on its rows.
        std::vector<std::string> sorted = names;
        if (std::string(click.field) == "name") {
            std::sort(sorted.begin(), sorted.end());
            if (std::string(click.direction) == "desc") std::reverse(sorted.begin(), sorted.end());
            EXPECT_EQ(sorted, names);
        }
        // Sizes are compared instead of ids, so rows of equal size may stand in either order.
        if (std::string(click.field) == "size") {
            std::vector<int64_t> sizes;
            for (auto* row : rowsOf(kList)) sizes.push_back(row->shareNode.size);
            std::vector<int64_t> ordered = sizes;
            std::sort(ordered.begin(), ordered.end());
            if (std::string(click.direction) == "desc") std::reverse(ordered.begin(), ordered.end());
            EXPECT_EQ(ordered, sizes);
        }
    }

    // The link-count header of the share views keeps the order and shows an up arrow.
    DuiLib::TNotifyUI msg{};
    // The order must stay at the size descending left by the last click of the table, though the
    // arrow now stands on the link header.
    page->executeFunc(L"listheaderitem_link_headerclick", msg);
    pump();
    EXPECT_EQ("size", page->page.order.front().field);
    EXPECT_EQ("desc", page->page.order.front().direction);
    EXPECT_TRUE(shown(L"myShare_listHeaderItemLinkSortIcon"));
    EXPECT_NE(
        std::wstring(
            dynamic_cast<DuiLib::CButtonUI*>(ctl(L"myShare_listHeaderItemLinkSortIcon"))->GetNormalImage())
            .find(L"arrowup"),
        std::wstring::npos);

    // Leaving and re-entering the page keeps the directions: the next name click sorts ascending.
    openFromNavigation(L"leftRegion_myFile");
    openShares();
    // Name was last sorted descending, so this click turns it to asc.
    page->executeFunc(L"listheaderitem_name_headerclick", msg);
    pump();
    EXPECT_EQ("asc", page->page.order.front().direction);
}

TEST_F(MyShareMgrTest, TheToolbarFollowsTheSelectionAndTheRowMenuLosesItsShareItemForSeveral) {
    const std::vector<int64_t> ids = sharedFiles("Shared", 3);
    openShares();
    // Sharing needs exactly one selected row, cancelling needs at least one, and the count takes
    // their place when nothing is selected. The last field is read only when the menu stays open,
    // so its value in the first case has no effect.
    struct Case {
        std::vector<int64_t> picked;
        bool share, cancel, count, menuShown, shareItem;
    };
    const Case cases[] = {
        {{}, false, false, true, false, true},
        {{ids[0]}, true, true, false, true, true},
        {{ids[0], ids[2]}, false, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picked.size());
        // The selection must be in place before the menu is made, as the handler decides by it
        // whether the menu stays and which items it keeps.
        select(kList, c.picked);
        pump();
        EXPECT_EQ(c.share, shown(L"myShare_setShare"));
        EXPECT_EQ(c.cancel, shown(L"myShare_canclShare"));
        EXPECT_EQ(c.count, shown(L"myShare_sharecount"));

        auto* menu = new DuiLib::CMenuWnd(ctl(kList), L"myshareContextMenu.xml");
        ASSERT_TRUE(menu->Init(mainFrame().GetHWND(), POINT{10, 10}));
        // The handle is taken before the handler runs, because with nothing selected the handler
        // closes the window. After that the menu pointer may be used only once IsWindow has
        // confirmed the handle.
        HWND handle = menu->GetHWND();
        DuiLib::TNotifyUI msg{};
        msg.pSender = ctl(kList);
        // The handler gets the menu as a pointer carried in wParam, so it must be a live CMenuWnd
        // when the call is made.
        msg.wParam = reinterpret_cast<WPARAM>(menu);
        shares()->executeFunc(L"ListShare_menuadded", msg);
        pump();
        EXPECT_EQ(c.menuShown, IsWindow(handle) != 0);
        if (IsWindow(handle)) {
            EXPECT_EQ(c.shareItem, menu->GetMenuItemById(1)->IsVisible());
            EXPECT_TRUE(menu->GetMenuItemById(0)->IsVisible());
            // An open menu is closed here so that it does not stay over the main window into the
            // next case.
            DestroyWindow(handle);
        }
        pump();
    }
}

TEST_F(MyShareMgrTest, CancellingFiveSharesOfWhichTheServerRefusesTwoKeepsTheTwoAndNamesThem) {
    const int64_t folder = makeFolder(kAlice, 0, "Shared");
    const std::vector<int64_t> ids = makeChildren(kAlice, folder, 7, "f", 1);
    ASSERT_TRUE(shareWithBob(ids));
    // My Files shows the folder; a file arrives there on the server meanwhile.
    mainFrame().myFileMgr->openFolderAndSelectItem(folder, -1, L"");
    pump();
    ASSERT_EQ(7u, myFilesRows().size());
    // The late file is made after My Files has listed its 7 rows, so it can appear there only if
    // the page asks the server again.
    makeChildren(kAlice, folder, 1, "late", 1);
    openShares();
    ASSERT_EQ(7u, rowsOf(kList).size());
    const std::vector<int64_t> picked(ids.begin(), ids.begin() + 5);
    // Of the five picked shares, ids 1 and 3 will be refused. With the two never picked, 5 and 6,
    // four shares must remain.
    for (int64_t refused : {ids[1], ids[3]})
        refuse("DELETE", "/ufm/api/v2/shareships/" + std::to_string(kAlice) + "/" + std::to_string(refused));
    select(kList, picked);
    // The answer has to be set before the click, since the confirmation comes up while the click
    // is being handled.
    answerNotice(true);
    DuiLib::TNotifyUI msg{};
    shares()->executeFunc(L"canclShare_click", msg);
    pump();

    ASSERT_EQ(1u, answeredNotices().size());
    EXPECT_EQ(msgText(L"msg_canclShareConfirm_Notice"), answeredNotices()[0]);
    EXPECT_EQ(5u, requests("DELETE", "/shareships/").size()) << "every selected share is tried";
    // The same four ids are expected from the server, the cache and the list. A refused share
    // dropped from the cache, or a cancelled one left in it, would make the three disagree. The
    // size check after them catches a row listed twice, which the set would hide.
    const std::set<int64_t> kept{ids[1], ids[3], ids[5], ids[6]};
    EXPECT_EQ(kept, serverShares());
    EXPECT_EQ(kept, cachedShares());
    const std::vector<int64_t> listed = idsOf(kList);
    EXPECT_EQ(kept, std::set<int64_t>(listed.begin(), listed.end()));
    EXPECT_EQ(4u, listed.size());
    EXPECT_EQ(4, stripType());
    // The digit is the number of refused shares, 2 of the 5 tried.
    EXPECT_NE(stripText().find(L"2"), std::wstring::npos) << zplat::wideToUtf8(stripText());
    // My Files reloaded its folder with a refresh from the server, which brings the late file.
    EXPECT_TRUE(waitFor([&] { return myFilesRows().size() == 8u; })) << myFilesRows().size();
    EXPECT_FALSE(shown(L"myShare_canclShare")) << "the selection is gone";
}

TEST_F(MyShareMgrTest, DecliningTheConfirmationCancelsNothing) {
    const std::vector<int64_t> ids = sharedFiles("Shared", 2);
    openShares();
    select(kList, ids);
    answerNotice(false);
    DuiLib::TNotifyUI msg{};
    // This is the key the list sends for deleting an item, and it must lead to the same
    // confirmation as the toolbar button.
    shares()->executeFunc(L"ListShare_itemdelete", msg);
    pump();
    EXPECT_EQ(1u, answeredNotices().size());
    EXPECT_TRUE(requests("DELETE", "/shareships/").empty());
    EXPECT_EQ(2u, rowsOf(kList).size());
    EXPECT_EQ(-1, stripType());
}

TEST_F(MyShareMgrTest, ARowsPathOpensItsFolderInMyFilesWithTheItemSelected) {
    const int64_t folder = makeFolder(kAlice, 0, "Deep");
    const std::vector<int64_t> ids = makeChildren(kAlice, folder, 1, "report", 1);
    ASSERT_TRUE(shareWithBob(ids));
    openShares();
    Vessa::CMyShareElementUI* row = rowOf(kList, ids[0]);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(folder, row->shareNode.parent);
    DuiLib::CControlUI* path = row->FindSubControl(L"myShare_sharePath");
    ASSERT_NE(path, nullptr);
    // The path starts with the display name of the root and ends with the parent folder and a
    // slash. The item's own name is not part of it.
    EXPECT_EQ(commonText(L"myFile_base_name") + L"/Deep/", std::wstring(path->GetText().GetData()));
    EXPECT_NE(L"-", std::wstring(row->FindSubControl(L"myShare_fileSize")->GetText().GetData()))
        << "a file shows its size";
    DuiLib::TNotifyUI msg{};
    // No row has been selected, so the sender is the only thing that tells the handler which row's
    // path was clicked.
    msg.pSender = path;
    shares()->executeFunc(L"sharePath_click", msg);
    // The request to My Files travels as a notification, so the test waits for its arrival before
    // reading it. Both ids come as decimal text, the folder in s1 and the item in s2.
    ASSERT_TRUE(waitForReceived(NOTIFY_MSG_SHOW_IN_MYFILES, 1));
    pump();
    const NotifyMsg shownIn = received(NOTIFY_MSG_SHOW_IN_MYFILES).front();
    EXPECT_EQ(std::to_wstring(folder), shownIn.s1) << "the folder first";
    EXPECT_EQ(std::to_wstring(ids[0]), shownIn.s2);
    EXPECT_EQ(0, dynamic_cast<DuiLib::CTabLayoutUI*>(ctl(L"tb_listView"))->GetCurSel()) << "My Files shows";
    EXPECT_TRUE(myFilesShows(folder));
    EXPECT_EQ(std::vector<int64_t>{ids[0]}, myFilesRows(true)) << "with the item selected";
}

TEST_F(MyShareMgrTest, ARefreshReachesTheFacadeOnlyOnceInTheSession) {
    sharedFiles("First", 2);
    openShares();
    Vessa::MyShareMgrImpl* page = shares();
    ASSERT_EQ(2u, rowsOf(kList).size()) << "the first load without a cache waits for the server";
    EXPECT_TRUE(page->cacheRefreshed);
    // Later refreshes read the cache as it is; the facade refreshes it in the background.
    sharedFiles("Later", 1, "later");
    DuiLib::TNotifyUI msg{};
    page->executeFunc(L"flush_click", msg);
    pump();
    EXPECT_EQ(2u, rowsOf(kList).size()) << "the refresh button passes no second refresh";
    // The background refresh the first page started reaches the page's next load.
    for (int i = 0; i < 100 && rowsOf(kList).size() != 3; ++i) {
        Sleep(50);
        page->reloadPage();
        pump();
    }
    EXPECT_EQ(3u, rowsOf(kList).size());
}

TEST_F(MyShareMgrTest, TheShareButtonOpensTheShareDialogAndTheListReloadsAfter) {
    const std::vector<int64_t> ids = sharedFiles("Shared", 2);
    openShares();
    select(kList, {ids[0]});
    bool opened = false;
    // The handler is registered before the click, because the dialog opens inside it. The close is
    // posted and not sent, so the dialog handles it in its own message loop after this callback
    // has returned.
    onModal(L"VessaShareFrame", [&](DuiLib::CWindowWnd& window) {
        opened = true;
        PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
    });
    EXPECT_TRUE(shown(L"myShare_setShare"));
    DuiLib::TNotifyUI msg{};
    shares()->executeFunc(L"setShare_click", msg);
    pump();
    EXPECT_TRUE(opened);
    EXPECT_FALSE(shown(L"myShare_setShare")) << "the reload emptied the selection";
    EXPECT_EQ(2u, rowsOf(kList).size());
}

TEST_F(MyShareMgrTest, TheTileViewAsksTwiceThePageAndFillsTiles) {
    sharedFiles("Shared", 25);
    openShares();
    auto* tiles = dynamic_cast<DuiLib::COptionUI*>(ctl(L"myShare_tabloidOpt"));
    ASSERT_NE(tiles, nullptr);
    // Selecting the option is what switches the view, and the tiles then load from the start with
    // the same doubled limit of 2 x 10.
    tiles->Selected(true);
    pump();
    EXPECT_EQ(1, tabPage(kTab));
    EXPECT_EQ(20, shares()->page.limit);
    // This local hides the fixture's method of the same name for the rest of the test, so
    // shown(...) cannot be called below it.
    std::vector<Vessa::CMyShareElementUI*> shown = rowsOf(kTile);
    ASSERT_EQ(20u, shown.size());
    EXPECT_EQ(shown[0]->shareNode.name,
              zplat::wideToUtf8(shown[0]->FindSubControl(L"myShare_name")->GetText().GetData()));
    EXPECT_FALSE(shown[0]->isSameNode("x")) << "a tile takes no thumbnail";
}

TEST_F(MyShareMgrTest, ThumbnailsReachTheRowsThatWaitForThem) {
    std::vector<int64_t> pictures;
    for (int i = 0; i < 3; ++i)
        pictures.push_back(thumbtest::putFile(cloud(), tokenOf("alice"), kAlice, 0,
                                              "p" + std::to_string(i) + ".png",
                                              thumbtest::png(64, 48, "p" + std::to_string(i))));
    ASSERT_TRUE(shareWithBob(pictures));
    openShares();
    ASSERT_EQ(3u, rowsOf(kList).size());
    // A row without an icon button gives an empty string, so the comparison does not crash on it.
    auto iconOf = [](Vessa::CMyShareElementUI* row) {
        auto* icon = dynamic_cast<DuiLib::CButtonUI*>(row->FindSubControl(L"myShare_fileicon"));
        return icon != nullptr ? std::wstring(icon->GetNormalImage()) : std::wstring();
    };
    // The icons must be noted before the wait, and only for rows still pending. A row whose
    // thumbnail came earlier has no type icon left to compare with.
    std::map<int64_t, std::wstring> before;
    for (auto* row : rowsOf(kList))
        if (row->thumbnailPending) before[row->shareNode.nodeId] = iconOf(row);
    ASSERT_TRUE(waitFor(
        [&] {
            // The rows are looked up afresh on each try, so no row pointer is kept while messages
            // are being handled.
            for (auto* row : rowsOf(kList))
                if (row->thumbnailPending) return false;
            return true;
        },
        60000))
        << "every row took its thumbnail";
    EXPECT_GE(received(NOTIFY_MSG_THUMB_READY).size(), 1u);
    // A row that waited shows its thumbnail in place of the type icon.
    EXPECT_FALSE(before.empty()) << "the rows waited for their thumbnails";
    for (auto* row : rowsOf(kList)) {
        // The id is looked up with count first, since operator[] would add an empty entry for a
        // row that never waited and compare against that.
        if (before.count(row->shareNode.nodeId) != 0) {
            EXPECT_NE(before[row->shareNode.nodeId], iconOf(row)) << row->shareNode.name;
        }
    }
    // Nobody waits any more: a late key is taken by no row.
    EXPECT_FALSE(shares()->containsItem("1001_" + std::to_string(pictures[0]) + "_0"));
}

// ---- with the personal space switched off ----

class MySharesOffTest : public MyShareMgrTest {
protected:
    // Returning 0 switches the personal space off for tests of this fixture. The other settings
    // come from the base class, whose own tests are not run again here.
    int personalOnOff() const override { return 0; }
};

TEST_F(MySharesOffTest, TheShareOperationsAreInertWithoutAMessage) {
    const std::vector<int64_t> ids = sharedFiles("Shared", 2);
    openShares();
    ASSERT_EQ(2u, rowsOf(kList).size());
    select(kList, {ids[0]});
    Vessa::CMyShareElementUI* row = rowOf(kList, ids[0]);
    ASSERT_NE(row, nullptr);
    struct Op {
        const wchar_t* key;
        const wchar_t* sender;
    };
    // The first two act on the selection and need no sender. The other two are clicks inside a
    // row, so the loop passes the row's own control as the sender.
    const Op ops[] = {{L"canclShare_click", nullptr},
                      {L"setShare_click", nullptr},
                      {L"sharePath_click", L"myShare_sharePath"},
                      {L"shareLink_click", L"myShare_shareLink"}};
    for (const Op& op : ops) {
        SCOPED_TRACE(zplat::wideToUtf8(op.key));
        DuiLib::TNotifyUI msg{};
        // The row pointer was taken before the loop and is used again here, which holds only while
        // no operation reloads the list.
        if (op.sender != nullptr) msg.pSender = row->FindSubControl(op.sender);
        shares()->executeFunc(op.key, msg);
        pump();
    }
    // The checks cover the possible traces of an operation: a question, a request to the server, a
    // jump to My Files, a message strip and a changed list.
    EXPECT_TRUE(answeredNotices().empty());
    EXPECT_TRUE(requests("DELETE", "/shareships/").empty());
    EXPECT_TRUE(received(NOTIFY_MSG_SHOW_IN_MYFILES).empty());
    EXPECT_EQ(-1, stripType());
    EXPECT_EQ(2u, rowsOf(kList).size());
}

}  // namespace
