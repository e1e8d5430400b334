// The my-links page in the real main window signed in to the test cloud: its rows with their link
// counts, the entries the server flags as batches, loading in pages, the toolbar and count,
// deleting every link of the selected files with one refused, a row's link list and path, and the
// switch that makes the link operations inert.
#include <gtest/gtest.h>

#include <set>

#include "common/session/NotifyNumbers.h"
#include "metastore/ProxyMgr.h"
#include "platform/dui/Menu.h"
#include "zivra/pages/myshares/tests/SharePagesFixture.h"

namespace {

using sharepagestest::kAlice;
using sharepagestest::SharePages;

// Full control names, with the page's prefix already joined on.
const wchar_t kList[] = L"myLink_ListLink";
const wchar_t kTab[] = L"myLink_listTabLink";

// Runs each test against a page limit of 10, small enough for a few dozen files to need more than
// one load.
class MyLinkMgrTest : public SharePages {
protected:
    std::map<std::wstring, std::wstring> configValues() const override { return {{L"PageLimit", L"10"}}; }

    // Makes n files in a new folder and gives each one the same number of links. The check is an
    // EXPECT because a function that returns a value cannot use ASSERT.
    std::vector<int64_t> linkedFiles(const std::string& folder, int n, int links = 1) {
        std::vector<int64_t> ids = files(folder, n, "f");
        EXPECT_TRUE(addLinks(ids, links));
        return ids;
    }
    // Asks for the links with refresh off, to see what the cache holds rather than what a new
    // server listing would bring. A set is returned because the order does not matter to the
    // callers.
    std::set<int64_t> cachedLinks() {
        std::list<MyShareNode> out;
        PageParam all;
        all.offset = 0;
        all.limit = 0;
        int64_t total = 0;
        ProxyMgr::getInstance(userContext())->listMyLink("", out, all, total, false);
        std::set<int64_t> ids;
        for (const MyShareNode& node : out) ids.insert(node.nodeId);
        return ids;
    }
    // Builds the expected text from the same end key the page gives the spine, so the comparison
    // holds in whatever language the texts are loaded.
    std::wstring countOf(int64_t total) {
        return countText(total, L"myShare_showbtn_start_text", L"myShare_sharetype_link");
    }
};

// Two files with one link, one file with three and one linked folder make the four rows and the
// total of 4.
TEST_F(MyLinkMgrTest, RowsShowTheirLinkCountsAndTheCountTextEndsWithTheLinkType) {
    const std::vector<int64_t> one = linkedFiles("One", 2, 1);
    const std::vector<int64_t> three = linkedFiles("Three", 1, 3);
    const int64_t folder = makeFolder(kAlice, 0, "AFolder");
    ASSERT_TRUE(addLinks({folder}));
    openLinks();
    ASSERT_EQ(4u, rowsOf(kList).size());
    EXPECT_EQ(0, tabPage(kTab));
    EXPECT_EQ(countOf(4), text(L"myLink_sharecount"));
    // The expected count texts include the space on either side of the number.
    struct Row {
        int64_t id;
        const wchar_t* count;
        bool folder;
    };
    for (const Row& r :
         {Row{one[0], L" 1 ", false}, Row{three[0], L" 3 ", false}, Row{folder, L" 1 ", true}}) {
        // Names the file id in a failure message, since the same checks run for three rows.
        SCOPED_TRACE(r.id);
        Vessa::CMyShareElementUI* row = rowOf(kList, r.id);
        ASSERT_NE(row, nullptr);
        DuiLib::CControlUI* count = row->FindSubControl(L"myLink_linkCount");
        ASSERT_NE(count, nullptr);
        // Both sides must be text: comparing the two raw pointers would compare addresses.
        EXPECT_EQ(r.count, std::wstring(count->GetText().GetData()));
        EXPECT_TRUE(count->IsVisible()) << "sharing is allowed in this session";
        // The count control's tag has to hold the address of the very row it sits in.
        EXPECT_EQ(reinterpret_cast<UINT_PTR>(row), count->GetTag());
        const std::wstring size = row->FindSubControl(L"myLink_fileSize")->GetText().GetData();
        // Comparing two booleans checks both directions: the folder must show "-" and the files
        // must not.
        EXPECT_EQ(r.folder, size == L"-");
    }
}

// The server reports two entries, one of them a batch: one row is expected, yet the count text
// still says 2.
TEST_F(MyLinkMgrTest, BatchEntriesNeverGetARowWhileTheCountKeepsTheServersTotal) {
    const std::vector<int64_t> ids = linkedFiles("Real", 1);
    // The server's list names the real file and an entry it flags as a batch of files.
    Json::Value reply(Json::objectValue);
    reply["totalCount"] = 2;
    Json::Value file(Json::objectValue);
    file["id"] = static_cast<Json::Int64>(ids[0]);
    file["parent"] = 0;
    file["type"] = 1;
    file["name"] = "f0";
    file["size"] = 10;
    file["linkCount"] = 1;
    // Copied once the shared fields are set, so the batch has the same parent, size and link count
    // as the file and differs only in what follows.
    Json::Value batch = file;
    batch["id"] = 987654;
    batch["type"] = 0;
    batch["name"] = "three files";
    // Apart from this flag the entry looks like an ordinary linked folder, which would get a row.
    batch["fictitiousTag"] = 1;
    // The server flags a batch of linked files as a folder entry.
    reply["folders"].append(batch);
    reply["files"].append(file);
    Json::Value script(Json::objectValue);
    script["method"] = "POST";
    script["path"] = "/ufm/api/v2/links/items";
    script["count"] = 1;
    script["status"] = 200;
    script["body"] = Json::writeString(Json::StreamWriterBuilder(), reply);
    ASSERT_TRUE(cloud().script(script));

    openLinks();
    EXPECT_EQ(std::vector<int64_t>{ids[0]}, idsOf(kList));
    EXPECT_EQ(countOf(2), text(L"myLink_sharecount"));
}

// The order of the visits is the point: opening the shares page first creates the database that
// both lists use. The links page must then ask whether links were cached, not whether the database
// exists, or it would show no rows.
TEST_F(MyLinkMgrTest, TheFirstVisitAfterTheSharesPageStillWaitsForTheLinksFromTheServer) {
    const std::vector<int64_t> shared = linkedFiles("Shared", 2);
    ASSERT_TRUE(shareWithBob(shared));
    openShares();
    ASSERT_EQ(2u, rowsOf(L"myShare_ListShare").size());
    // The shares' database exists now, the links in it do not yet.
    openLinks();
    EXPECT_EQ(2u, rowsOf(kList).size());
    EXPECT_TRUE(links()->cacheRefreshed);
}

// With a page limit of 10 the first load asks for 20 of the 25 files. Scrolling to the end asks
// for 10 more from offset 20 and gets the remaining 5.
TEST_F(MyLinkMgrTest, FirstLoadAsksTwiceThePageAndScrollingAppendsTheRest) {
    const std::vector<int64_t> ids = linkedFiles("Linked", 25);
    openLinks();
    Vessa::MyLinkMgrImpl* page = links();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(20, page->page.limit);
    EXPECT_EQ(20u, rowsOf(kList).size());
    scrollToEnd(kList);
    EXPECT_EQ(20, page->page.offset);
    EXPECT_EQ(10, page->page.limit);
    const std::vector<int64_t> listed = idsOf(kList);
    // The size is checked on the list before the sets are compared, because a set would hide a
    // file that was appended twice.
    EXPECT_EQ(25u, listed.size());
    EXPECT_EQ(std::set<int64_t>(ids.begin(), ids.end()), std::set<int64_t>(listed.begin(), listed.end()));
}

// The three files have 3, 1 and 1 links, so the first row must show 1 when ascending and 3 when
// descending.
TEST_F(MyLinkMgrTest, HeadersSortAscendingFirstAndTheSecondClickDescendsWithTheDownArrow) {
    linkedFiles("A", 1, 3);
    linkedFiles("B", 2, 1);
    openLinks();
    Vessa::MyLinkMgrImpl* page = links();
    EXPECT_TRUE(page->page.order.empty());
    // The passes depend on each other: the second sends the same click and gets "desc" only
    // because the first left the column ascending.
    for (const char* direction : {"asc", "desc"}) {
        DuiLib::TNotifyUI msg{};
        page->executeFunc(L"listheaderitem_link_headerclick", msg);
        pump();
        ASSERT_EQ(1u, page->page.order.size());
        EXPECT_EQ("linkCount", page->page.order.front().field);
        EXPECT_EQ(direction, page->page.order.front().direction);
        std::vector<int64_t> counts;
        for (auto* row : rowsOf(kList)) counts.push_back(row->shareNode.linkCount);
        ASSERT_EQ(3u, counts.size());
        EXPECT_EQ(std::string(direction) == "asc" ? 1 : 3, counts.front());
        auto* icon = dynamic_cast<DuiLib::CButtonUI*>(ctl(L"myLink_listHeaderItemLinkSortIcon"));
        EXPECT_NE(std::wstring(icon->GetNormalImage())
                      .find(std::string(direction) == "asc" ? L"arrowup" : L"arrowdown"),
                  std::wstring::npos);
        // Sorting by link count must not leave an arrow on the name column.
        EXPECT_FALSE(shown(L"myLink_listHeaderItemNameSortIcon"));
    }
}

// Goes through no, one and two selected files and checks the toolbar buttons, the count text and
// the context menu each time.
TEST_F(MyLinkMgrTest, TheToolbarAndTheMenuFollowTheSelection) {
    const std::vector<int64_t> ids = linkedFiles("Linked", 3);
    openLinks();
    struct Case {
        std::vector<int64_t> picked;
        bool open, remove, count, menuShown, openItem;
    };
    // With nothing picked only the count text shows and the menu is closed, so the last value of
    // that case is never checked. One file allows both opening and removing; two allow removing
    // only.
    const Case cases[] = {
        {{}, false, false, true, false, true},
        {{ids[1]}, true, true, false, true, true},
        {{ids[0], ids[1]}, false, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picked.size());
        select(kList, c.picked);
        pump();
        EXPECT_EQ(c.open, shown(L"myLink_setShare"));
        EXPECT_EQ(c.remove, shown(L"myLink_canclShare"));
        EXPECT_EQ(c.count, shown(L"myLink_sharecount"));
        auto* menu = new DuiLib::CMenuWnd(ctl(kList), L"mylinkContextMenu.xml");
        ASSERT_TRUE(menu->Init(mainFrame().GetHWND(), POINT{10, 10}));
        // The handle is taken before the handler runs, because the handler may destroy the menu
        // window. From then on the menu pointer is used only if the handle still names a window.
        HWND handle = menu->GetHWND();
        DuiLib::TNotifyUI msg{};
        msg.pSender = ctl(kList);
        // The handler receives the menu itself through wParam, with the list as the sender.
        msg.wParam = reinterpret_cast<WPARAM>(menu);
        links()->executeFunc(L"ListLink_menuadded", msg);
        pump();
        EXPECT_EQ(c.menuShown, IsWindow(handle) != 0);
        if (IsWindow(handle)) {
            EXPECT_EQ(c.openItem, menu->GetMenuItemById(1)->IsVisible());
            DestroyWindow(handle);
        }
        pump();
    }
}

// Four files have two links each; the first three are selected and the server refuses the second.
// The second and the untouched fourth must stay on the server, in the cache and in the list.
TEST_F(MyLinkMgrTest, DeletingTheLinksOfThreeFilesWithOneRefusedKeepsThatOneListed) {
    const int64_t folder = makeFolder(kAlice, 0, "Linked");
    const std::vector<int64_t> ids = makeChildren(kAlice, folder, 4, "f", 1);
    ASSERT_TRUE(addLinks(ids, 2));
    // My Files is opened on the folder while it holds four files. The file made afterwards can
    // appear there only if the removal makes that page load again.
    mainFrame().myFileMgr->openFolderAndSelectItem(folder, -1, L"");
    pump();
    ASSERT_EQ(4u, myFilesRows().size());
    makeChildren(kAlice, folder, 1, "late", 1);
    openLinks();
    ASSERT_EQ(4u, rowsOf(kList).size());
    refuse("DELETE", "/ufm/api/v2/links/" + std::to_string(kAlice) + "/" + std::to_string(ids[1]));
    select(kList, {ids[0], ids[1], ids[2]});
    // Prepared before the click, because the question is asked inside the handler, which does not
    // go on without an answer.
    answerNotice(true);
    DuiLib::TNotifyUI msg{};
    links()->executeFunc(L"canclShare_click", msg);
    pump();

    const std::vector<Json::Value> deletes = requests("DELETE", "/links/");
    // One request per selected file, not per link: type=all covers both links of a file.
    ASSERT_EQ(3u, deletes.size());
    for (const Json::Value& request : deletes)
        EXPECT_NE(request["target"].asString().find("type=all"), std::string::npos)
            << request["target"].asString();
    const std::set<int64_t> kept{ids[1], ids[3]};
    EXPECT_EQ(kept, serverLinkedNodes());
    EXPECT_EQ(kept, cachedLinks());
    const std::vector<int64_t> listed = idsOf(kList);
    EXPECT_EQ(kept, std::set<int64_t>(listed.begin(), listed.end()));
    EXPECT_EQ(4, stripType());
    // The message names the number of files that failed, here 1.
    EXPECT_NE(stripText().find(L"1"), std::wstring::npos) << zplat::wideToUtf8(stripText());
    // My Files reloaded its folder with a refresh from the server, which brings the late file.
    EXPECT_TRUE(waitFor([&] { return myFilesRows().size() == 5u; })) << myFilesRows().size();
}

TEST_F(MyLinkMgrTest, ARowsLinkCountOpensItsLinkListAndItsPathOpensMyFiles) {
    const int64_t folder = makeFolder(kAlice, 0, "Deep");
    const std::vector<int64_t> ids = makeChildren(kAlice, folder, 1, "report", 1);
    ASSERT_TRUE(addLinks(ids, 2));
    openLinks();
    Vessa::CMyShareElementUI* row = rowOf(kList, ids[0]);
    ASSERT_NE(row, nullptr);
    bool listed = false;
    // Registered before the click, since the handler does not return until the dialog closes. The
    // close message is posted, not sent, so it is handled by the dialog's own message loop.
    onModal(L"CreateLinkDialogClass", [&](DuiLib::CWindowWnd& window) {
        listed = true;
        PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
    });
    DuiLib::TNotifyUI msg{};
    msg.pSender = row->FindSubControl(L"myLink_linkCount");
    links()->executeFunc(L"linkCount_click", msg);
    pump();
    EXPECT_TRUE(listed);

    // Closing the link list reloads the page, so the row found earlier may be gone and has to be
    // looked up again.
    row = rowOf(kList, ids[0]);
    ASSERT_NE(row, nullptr);
    msg.pSender = row->FindSubControl(L"myLink_linkPath");
    links()->executeFunc(L"linkPath_click", msg);
    ASSERT_TRUE(waitForReceived(NOTIFY_MSG_SHOW_IN_MYFILES, 1));
    const NotifyMsg shownIn = received(NOTIFY_MSG_SHOW_IN_MYFILES).front();
    // The notification carries the parent folder in s1 and the file to select in s2, both as
    // decimal text.
    EXPECT_EQ(std::to_wstring(folder), shownIn.s1);
    EXPECT_EQ(std::to_wstring(ids[0]), shownIn.s2);
    pump();
    EXPECT_TRUE(myFilesShows(folder));
    EXPECT_EQ(std::vector<int64_t>{ids[0]}, myFilesRows(true));
}

// Repeats the setup with the personal space switched off. Only the tests written for this fixture
// run with it; those of the base fixture are not repeated.
class MyLinksOffTest : public MyLinkMgrTest {
protected:
    int personalOnOff() const override { return 0; }
};

TEST_F(MyLinksOffTest, TheLinkOperationsAreInertWithoutAMessage) {
    const std::vector<int64_t> ids = linkedFiles("Linked", 2);
    openLinks();
    // One file is selected so that the toolbar operations have a valid target; without it they
    // could stop for lack of a selection and the switch would go untested.
    select(kList, {ids[0]});
    Vessa::CMyShareElementUI* row = rowOf(kList, ids[0]);
    ASSERT_NE(row, nullptr);
    // The toolbar operations work on the selection and need no sender; the two row operations find
    // their row through the clicked control, named second.
    const std::pair<const wchar_t*, const wchar_t*> ops[] = {{L"canclShare_click", nullptr},
                                                             {L"setShare_click", nullptr},
                                                             {L"linkPath_click", L"myLink_linkPath"},
                                                             {L"linkCount_click", L"myLink_linkCount"}};
    for (const auto& op : ops) {
        DuiLib::TNotifyUI msg{};
        if (op.second != nullptr) msg.pSender = row->FindSubControl(op.second);
        links()->executeFunc(op.first, msg);
        pump();
    }
    // No question may have been asked either: removal tests the switch before it asks for
    // confirmation.
    EXPECT_TRUE(answeredNotices().empty());
    EXPECT_TRUE(requests("DELETE", "/links/").empty());
    EXPECT_TRUE(received(NOTIFY_MSG_SHOW_IN_MYFILES).empty());
    EXPECT_EQ(2u, rowsOf(kList).size());
}

}  // namespace
