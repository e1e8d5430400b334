// The My Files page in the real main window signed in to the test cloud: listing in pages as the
// views scroll, sorting, the history and the path bar, search, the core's notifications, the busy
// window of a slow listing, and the recycle bin.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "metastore/tests/ThumbTestSupport.h"
#include "zivra/controls/CGroupButtonUI.h"
#include "zivra/controls/InputControls.h"
#include "zivra/pages/myfiles/tests/MyFilesPageFixture.h"
#include "zivra/pages/trash/TrashFrame.h"

namespace {

using myfilestest::kAlice;
using myfilestest::MyFilesPage;
using myfilestest::unique;

// The tests below seed the cloud before they open the page, so the first listing already holds the
// items they check. The helpers here build expected texts and drive the page through its own
// controls rather than through its members.
class MyFileMgrTest : public MyFilesPage {
protected:
    // The seeded tree of the acceptance: the root holds 250 items (folders A, B, C nested three
    // levels below A, a computer folder with its disks, infected files, pictures and plain files).
    struct Tree {
        // Ids of the nested folders: b lies in a, c lies in b, while a and computer lie in the
        // root.
        int64_t a = 0, b = 0, c = 0, computer = 0;
        std::vector<int64_t> disks, infected, pictures;
    };
    // Fills the root with exactly 250 items: 2 folders, 3 infected files, 50 pictures and 250 - 2
    // - 3 - 50 = 195 text files. A new item placed in the root must be subtracted from the last
    // figure too, or the page offsets and totals the scrolling test expects no longer hold.
    Tree seedTree() {
        Tree t;
        t.a = seedOne(0, "A", 0);
        t.b = seedOne(t.a, "B", 0);
        t.c = seedOne(t.b, "C", 0);
        t.computer = seedOne(0, "pc", 0, "computer");
        // The disks go below the computer folder and so do not count towards the root's 250.
        t.disks = seed(t.computer, 2, "disk", 0, "", "disk");
        t.infected = seed(0, 3, "virus", 1, ".exe", "", 5);
        for (int i = 0; i < 50; ++i)
            t.pictures.push_back(thumbtest::putFile(cloud(), tokenOf("alice"), kAlice, 0,
                                                    "pic" + std::to_string(i) + ".png",
                                                    thumbtest::png(64, 48, "pic" + std::to_string(i))));
        // 2 folders and 3 + 50 files so far: plain files up to 250.
        seed(0, 250 - 2 - 3 - 50, "file", 1, ".txt");
        // These five files lie three levels down, in C, and leave the root's count as it is.
        seed(t.c, 5, "deep", 1, ".txt");
        return t;
    }
    // Builds the count text the page should show above its search results. The sentence about the
    // limit follows only when there are more hits than the limit: 250 hits with a limit of 100 add
    // it, while exactly 100 hits would not.
    std::wstring searchCountText(int64_t hits, int limit) {
        std::wstring text = commonText(L"share2Me_showbtn_start_keyword") + L" " + std::to_wstring(hits) +
                            L" " + commonText(L"share2Me_showbtn_end_keyword");
        if (hits > limit) {
            std::wstring format = msgText(L"msg_search_limit_info");
            const size_t at = format.find(L"%d");
            // Replaces just the two characters of the placeholder. The check before it matters
            // because replace() throws when it is given npos as its position.
            if (at != std::wstring::npos) format.replace(at, 2, std::to_wstring(limit));
            text += format;
        }
        return text;
    }
    // Puts the keyword into the search box and clicks the search button, then pumps so that the
    // results are there for the caller. A failed ASSERT in here ends this helper but not the
    // calling test, which goes on to its own checks.
    void searchFor(const std::wstring& keyword) {
        auto* box = dynamic_cast<Vessa::CSearchTxtUI*>(ctl(L"myFile_searchtxt"));
        ASSERT_NE(box, nullptr);
        box->setSearchText(keyword);
        ASSERT_TRUE(notify(L"myFile_search", L"click"));
        pump();
    }
    // Each button of the path bar carries its folder's id in its control name, so the text is
    // found by id; id 0 is the root.
    std::wstring pathBarText(int64_t id) {
        return text((L"myFile_groupMain_" + std::to_wstring(id)).c_str());
    }
};

TEST_F(MyFileMgrTest, ScrollingToTheEndAsksEachPageOnceAndShowsEveryRowOnce) {
    seedTree();
    openRoot();
    ASSERT_EQ(100u, idsOf(list()).size()) << "the first page";
    EXPECT_EQ(totalText(250), text(L"myFile_Total"));
    EXPECT_TRUE(shown(L"myFile_Total"));
    // Starts with the offset of the page already loaded; the loop adds an offset when it differs
    // from the last one, so a page asked for again out of order would show up in the list.
    std::vector<int64_t> offsets{page()->pageParam.offset};
    // The guard ends the loop after 20 scrolls even if the view keeps reporting that it moved; 250
    // rows at 100 a page need far fewer.
    for (int guard = 0; guard < 20 && scrollToEnd(list()); ++guard) {
        if (page()->pageParam.offset != offsets.back()) offsets.push_back(page()->pageParam.offset);
    }
    // Three pages cover the 250 items: 100 from offset 0, 100 from 100 and the last 50 from 200.
    EXPECT_EQ((std::vector<int64_t>{0, 100, 200}), offsets);
    const std::vector<int64_t> ids = idsOf(list());
    EXPECT_EQ(250u, ids.size());
    // Together with the count of 250 this shows that no row was left out to make room for a
    // repeated one.
    EXPECT_TRUE(unique(ids)) << "a row shown twice";
    EXPECT_EQ(totalText(250), text(L"myFile_Total"));

    // The tile view asks twice as many per page.
    ASSERT_TRUE(notify(L"myFile_largeIcon", L"selectchanged"));
    EXPECT_EQ(200, page()->pageParam.limit);
    EXPECT_EQ(200u, idsOf(tiles()).size());
    EXPECT_EQ(0u, idsOf(list()).size()) << "the list gave its rows up";
    EXPECT_FALSE(shown(L"myFile_Total"));
    // With 200 a page, a single further page brings the remaining 50 tiles.
    EXPECT_EQ((std::vector<size_t>{200, 250}), scrollThrough(tiles()));
    EXPECT_TRUE(unique(idsOf(tiles())));
}

TEST_F(MyFileMgrTest, NameHeaderClicksSortAscendingThenDescendingWithTheArrowImages) {
    seed(0, 5, "n", 1, ".txt");
    openRoot();
    // The steps build on each other: the second click flips the order the first one set, and the
    // third and fourth each move to a new column, which starts ascending. Reordering them changes
    // the expected directions.
    const struct {
        const wchar_t* control;
        const char* direction;
        const wchar_t* normal;
        const wchar_t* hot;
        bool nameArrow, sizeArrow, timeArrow;
    } steps[] = {
        {L"myFile_listHeaderItemName", "asc", L"file='..\\Image\\ic_tab_head_arrowup.png' source='0,0,6,6'",
         L"file='..\\Image\\ic_tab_head_arrowup.png' source='0,16,6,22'", true, false, false},
        {L"myFile_listHeaderItemNameSortIcon", "desc",
         L"file='..\\Image\\ic_tab_head_arrowdown.png' source='0,0,6,6'",
         L"file='..\\Image\\ic_tab_head_arrowdown.png' source='0,16,6,22'", true, false, false},
        {L"myFile_listHeaderItemSize", "asc", L"file='..\\Image\\ic_tab_head_arrowup.png' source='0,0,6,6'",
         L"file='..\\Image\\ic_tab_head_arrowup.png' source='0,16,6,22'", false, true, false},
        {L"myFile_listHeaderItemCtime", "asc", L"file='..\\Image\\ic_tab_head_arrowup.png' source='0,0,6,6'",
         L"file='..\\Image\\ic_tab_head_arrowup.png' source='0,16,6,22'", false, false, true},
    };
    // The field names sent to the server, one for each step. The Ctime header sorts by "mtime".
    const char* fields[] = {"name", "name", "size", "mtime"};
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i) {
        const auto& step = steps[i];
        SCOPED_TRACE(i);
        ASSERT_TRUE(notify(step.control, L"click"));
        EXPECT_EQ(fields[i], page()->sortOrder.field);
        EXPECT_EQ(step.direction, page()->sortOrder.direction);
        // A new sort takes the place of the old one in the request instead of being added behind
        // it, so there is one order entry after each click.
        ASSERT_EQ(1u, page()->pageParam.order.size());
        EXPECT_EQ(step.direction, page()->pageParam.order.front().direction);
        EXPECT_EQ(step.nameArrow, shown(L"myFile_listHeaderItemNameSortIcon"));
        EXPECT_EQ(step.sizeArrow, shown(L"myFile_listHeaderItemSizeSortIcon"));
        EXPECT_EQ(step.timeArrow, shown(L"myFile_listHeaderItemCtimeSortIcon"));
        const wchar_t* icons[] = {L"myFile_listHeaderItemNameSortIcon", L"myFile_listHeaderItemSizeSortIcon",
                                  L"myFile_listHeaderItemCtimeSortIcon"};
        // Maps the step to its arrow: steps 0 and 1 both use the name arrow, step 2 gives index 1
        // for size and step 3 gives index 2 for time.
        auto* arrow = dynamic_cast<DuiLib::CButtonUI*>(ctl(icons[i < 2 ? 0 : i - 1]));
        ASSERT_NE(arrow, nullptr);
        EXPECT_EQ(std::wstring(step.normal), arrow->GetNormalImage());
        EXPECT_EQ(std::wstring(step.hot), arrow->GetHotImage());
        EXPECT_EQ(std::wstring(step.hot), arrow->GetPushedImage());
        // The rows themselves are checked in the descending step. Reading the names from the back
        // must give ascending order, which is descending from the front; the count of 5 keeps an
        // empty list from passing as sorted.
        if (i == 1) {
            std::vector<std::wstring> names;
            for (auto* row : rowsOf(list())) names.push_back(row->getFileNode().fileInfo.name);
            EXPECT_TRUE(std::is_sorted(names.rbegin(), names.rend())) << "descending by name";
            EXPECT_EQ(5u, names.size());
        }
    }
}

TEST_F(MyFileMgrTest, HistoryKeepsTheRoadTakenAndBackThenAnotherFolderCutsTheRest) {
    const int64_t a = seedOne(0, "A", 0);
    const int64_t b = seedOne(a, "B", 0);
    const int64_t c = seedOne(b, "C", 0);
    const int64_t d = seedOne(a, "D", 0);
    openRoot();
    EXPECT_FALSE(ctl(L"myFile_back")->IsEnabled());
    // The notification is sent although the button is disabled, so it is the page's handler that
    // has to stop at the first entry.
    ASSERT_TRUE(notify(L"myFile_back", L"click"));
    EXPECT_EQ((std::vector<int64_t>{0}), history()) << "back from the root does nothing";
    enter(a);
    enter(b);
    enter(c);
    EXPECT_EQ((std::vector<int64_t>{0, a, b, c}), history());
    EXPECT_TRUE(ctl(L"myFile_back")->IsEnabled());
    EXPECT_FALSE(ctl(L"myFile_next")->IsEnabled());
    ASSERT_TRUE(notify(L"myFile_next", L"click"));
    // Four entries give the indexes 0 to 3, so 3 is the end of the road.
    EXPECT_EQ(3u, page()->navIndex) << "forward at the end does nothing";
    ASSERT_TRUE(notify(L"myFile_back", L"click"));
    ASSERT_TRUE(notify(L"myFile_back", L"click"));
    // Two steps back from C at index 3 lead over B to A at index 1; the entries of B and C stay
    // behind it for going forward.
    EXPECT_EQ(1u, page()->navIndex);
    EXPECT_EQ((std::vector<int64_t>{b, d}), idsOf(list())) << "A's rows again";
    EXPECT_TRUE(ctl(L"myFile_next")->IsEnabled());
    // Entering D from index 1 drops the entries of B and C after it and appends D, so {0, a, b, c}
    // becomes {0, a, d} with index 2.
    enter(d);
    EXPECT_EQ((std::vector<int64_t>{0, a, d}), history());
    EXPECT_EQ(2u, page()->navIndex);

    // Reloading the shown folder adds nothing; a view switch adds one entry and back returns to
    // the list of the same folder.
    ASSERT_TRUE(notify(L"myFile_update", L"click"));
    EXPECT_EQ(3u, history().size());
    ASSERT_TRUE(notify(L"myFile_largeIcon", L"selectchanged"));
    EXPECT_EQ((std::vector<int64_t>{0, a, d, d}), history());
    // In these entries viewMode 0 stands for the tiles and 1 for the list. The mode belongs to the
    // history entry, which is why back can return to the same folder in its earlier view.
    EXPECT_EQ(0, page()->navStack.back().viewMode);
    ASSERT_TRUE(notify(L"myFile_back", L"click"));
    EXPECT_EQ(1, page()->navStack[page()->navIndex].viewMode);
    EXPECT_EQ(d, page()->navStack[page()->navIndex].folder.fileInfo.id);

    // initPage twice: exactly the root.
    openRoot();
    // The second opening must start the history anew, not append another root to it.
    openRoot();
    EXPECT_EQ((std::vector<int64_t>{0}), history());
    EXPECT_EQ(0u, page()->navIndex);
}

TEST_F(MyFileMgrTest, BackToAFolderThatWentShowsTheNoticeAndStays) {
    const int64_t a = seedOne(0, "A", 0);
    const int64_t b = seedOne(a, "B", 0);
    openRoot();
    enter(a);
    enter(b);
    // A goes to the trash on the server while the page shows B inside it, so the history still
    // holds an entry for A that can no longer be opened.
    ASSERT_TRUE(trashNode(kAlice, a, 0));
    // The answer has to be set up before the click, since the notice comes up while the click is
    // being handled.
    answerNotice(true);
    ASSERT_TRUE(notify(L"myFile_back", L"click"));
    pump();
    EXPECT_EQ(std::vector<std::wstring>{msgText(L"NoSuchDest")}, answeredNotices());
    EXPECT_EQ(2u, page()->navIndex) << "the page stays where it was";
    // The entry of the vanished folder is kept as well; a failed step back changes neither the
    // index nor the entries.
    EXPECT_EQ((std::vector<int64_t>{0, a, b}), history());
}

TEST_F(MyFileMgrTest, PathBarShowsTheAncestorsAndLoadsAFolderOutsideTheHistoryByIdNamedByTheServer) {
    const int64_t a = seedOne(0, "A", 0);
    const int64_t b = seedOne(a, "B", 0);
    const int64_t c = seedOne(b, "C", 0);
    seed(b, 3, "inB", 1, ".txt");
    openRoot();
    // C opened straight from a notice: A and B never were in the history, C has no name yet.
    page()->openFolderAndSelect(c, L"");
    pump();
    EXPECT_EQ((std::vector<int64_t>{0, c}), history());
    // The folder was opened with an empty name, so this name can only have come from the server.
    // The 0 at its end is the number the seeding appends to the given prefix.
    EXPECT_EQ(L"C0", page()->navStack.back().folder.fileInfo.name) << "named from the server";
    EXPECT_EQ(commonText(L"myFile_base_name"), pathBarText(0));
    EXPECT_EQ(L"A0", pathBarText(a));
    EXPECT_EQ(L"B0", pathBarText(b));
    EXPECT_EQ(L"C0", pathBarText(c));
    EXPECT_FALSE(ctl((L"myFile_groupMain_" + std::to_wstring(c)).c_str())->IsEnabled()) << "the shown folder";

    ASSERT_TRUE(click((L"myFile_groupMain_" + std::to_wstring(b)).c_str()));
    pump();
    // B is not in the history yet, so the click appends it after C instead of moving back.
    EXPECT_EQ((std::vector<int64_t>{0, c, b}), history());
    EXPECT_EQ(L"B0", page()->navStack.back().folder.fileInfo.name);
    EXPECT_EQ(4u, idsOf(list()).size()) << "C and the three files";

    // A folder of the history keeps its record: the root from the path bar.
    ASSERT_TRUE(click(L"myFile_groupMain_0"));
    pump();
    // The root is in the history at index 0, yet a click in the path bar adds a fourth entry
    // rather than jumping back to the first. Its name is the localised one, taken over from the
    // existing record.
    EXPECT_EQ((std::vector<int64_t>{0, c, b, 0}), history());
    EXPECT_EQ(commonText(L"myFile_base_name"), page()->navStack.back().folder.fileInfo.name);
}

TEST_F(MyFileMgrTest, ServerNamesReachRowsAndPathBarAsPlainText) {
    // A name made of tags and an entity: if it were drawn as markup, the tags would vanish and the
    // entity would turn into a plain ampersand.
    const int64_t folder = seedOne(0, "<b>bold</b>&amp;", 0);
    openRoot();
    enter(folder);
    const std::wstring name = L"<b>bold</b>&amp;0";
    EXPECT_EQ(name, pathBarText(folder));
    auto* crumb =
        dynamic_cast<DuiLib::CButtonUI*>(ctl((L"myFile_groupMain_" + std::to_wstring(folder)).c_str()));
    ASSERT_NE(crumb, nullptr);
    // The text alone does not prove it, because the control keeps the raw string in either case;
    // the flag decides whether the tags are interpreted when it is drawn.
    EXPECT_FALSE(crumb->IsShowHtml());
    ASSERT_TRUE(notify(L"myFile_back", L"click"));
    Vessa::CMyFileElementUI* row = rowOf(list(), folder);
    ASSERT_NE(row, nullptr);
    auto* label = dynamic_cast<DuiLib::CLabelUI*>(row->FindSubControl(L"myFile_listName"));
    // Whether HTML is shown can be asked of a label; for a name control of another class this
    // check does not apply.
    if (label != nullptr) {
        EXPECT_FALSE(label->IsShowHtml());
    }
}

TEST_F(MyFileMgrTest, SearchShowsTheCountAndLimitHidesUploadAndCreateAndItsPathOpensTheParent) {
    const int64_t a = seedOne(0, "A", 0);
    // A's 150 hits and the root's 100 make 250. The search is started inside A and still counts
    // all of them, so it is not confined to the shown folder.
    const std::vector<int64_t> inA = seed(a, 150, "hit", 1, ".txt");
    // "hit42" is on A's first page of 100 by name.
    seed(0, 100, "hit", 1, ".doc");
    seed(0, 7, "other", 1, ".txt");
    openRoot();
    enter(a);
    searchFor(L"hit");
    // A search is a history entry of its own that keeps the folder it was started from, so back
    // and clear can find their way to that folder.
    ASSERT_TRUE(Vessa::isSearchNode(page()->navStack.back()));
    EXPECT_EQ(a, page()->navStack.back().folder.fileInfo.id) << "the search keeps its folder";
    EXPECT_EQ(100u, idsOf(found()).size()) << "one page of hits";
    EXPECT_TRUE(shown(L"myFile_count"));
    EXPECT_EQ(searchCountText(250, 100), text(L"myFile_count"));
    EXPECT_FALSE(shown(L"myFile_Total"));
    EXPECT_FALSE(shown(L"myFile_upload"));
    EXPECT_FALSE(shown(L"myFile_create"));
    EXPECT_TRUE(shown(L"myFile_clearsearchbtn"));
    EXPECT_EQ(2, static_cast<DuiLib::CTabLayoutUI*>(ctl(L"myFile_listTab"))->GetCurSel());
    // A search never pages.
    EXPECT_FALSE(scrollToEnd(found()) && idsOf(found()).size() != 100u);

    // A second search, then clearing: back to A.
    searchFor(L"hit1");
    // The entries are the root, A, the first search and the second. Clearing passes over both
    // searches and lands on A at index 1, not on the first search.
    EXPECT_EQ(4u, history().size());
    ASSERT_TRUE(notify(L"myFile_clearsearchbtn", L"click"));
    EXPECT_EQ(1u, page()->navIndex);
    EXPECT_FALSE(Vessa::isSearchNode(page()->navStack[page()->navIndex]));
    EXPECT_EQ(100u, idsOf(list()).size()) << "A's first page";
    EXPECT_FALSE(shown(L"myFile_clearsearchbtn"));

    // A hit's folder link opens its folder with the hit selected.
    openRoot();
    searchFor(L"hit42.txt");
    ASSERT_EQ(1u, idsOf(found()).size());
    Vessa::CMyFileElementUI* hit = rowsOf(found()).front();
    // Seeding numbers its files from 0, so index 42 is "hit42.txt". The extension in the keyword
    // keeps out the root's "hit42.doc". In plain text order 87 of A's names come before it, so it
    // lies within the first 100 rows and can be selected.
    EXPECT_EQ(inA[42], hit->getFileNode().fileInfo.id);
    DuiLib::CControlUI* link = hit->FindSubControl(L"myFile_path");
    ASSERT_NE(link, nullptr);
    // The notification is sent from this row's own link control, because the handler has to learn
    // from the sender which hit is meant.
    mainManager().SendNotify(link, L"click");
    pump();
    EXPECT_FALSE(Vessa::isSearchNode(page()->navStack[page()->navIndex]));
    EXPECT_EQ(a, page()->navStack[page()->navIndex].folder.fileInfo.id);
    ASSERT_EQ(1u, list()->GetSelects().size());
    auto* selected = dynamic_cast<Vessa::CMyFileElementUI*>(list()->GetItemAt(list()->GetSelects().front()));
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(inA[42], selected->getFileNode().fileInfo.id);
}

TEST_F(MyFileMgrTest, ChangeNoticeReloadsOnlyTheShownFolderOutsideASearch) {
    const int64_t a = seedOne(0, "A", 0);
    const int64_t other = seedOne(0, "other", 0);
    seed(a, 3, "x", 1, ".txt");
    openRoot();
    enter(a);
    const auto owner = std::to_wstring(ownId());
    // The cases run one after the other on the same page. The third leaves it in a search that
    // still has A as its folder, which is what separates "same folder" from "folder shown as a
    // list".
    const struct {
        const char* what;
        std::function<void()> before;
        int64_t folder;
        bool reloads;
    } cases[] = {
        {"the shown folder", [] {}, a, true},
        {"another folder", [] {}, other, false},
        {"the shown folder under a search", [this] { searchFor(L"x"); }, a, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        // Looked up after the case's own step, since a search shows its rows in another list.
        std::vector<Vessa::CMyFileElementUI*> before =
            Vessa::isSearchNode(page()->navStack[page()->navIndex]) ? rowsOf(found()) : rowsOf(list());
        ASSERT_FALSE(before.empty());
        // The mark is how a reload is noticed: rows made anew do not carry it, rows left alone
        // still do.
        for (auto* row : before) row->SetUserData(L"before");
        deliver(NotifyMsg(118, L"0", owner, std::to_wstring(c.folder)));
        // The rows are fetched again because a reload replaces them, and the pointers taken before
        // must not be used after it.
        std::vector<Vessa::CMyFileElementUI*> after =
            Vessa::isSearchNode(page()->navStack[page()->navIndex]) ? rowsOf(found()) : rowsOf(list());
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(c.reloads, std::wstring(after.front()->GetUserData().GetData()) != L"before")
            << "rows rebuilt";
    }
}

// A change the cache learns of reloads the shown folder and makes its rows again; what the user had
// selected there stays selected, and the page's selection follows.
TEST_F(MyFileMgrTest, AReloadOfTheShownFolderKeepsItsSelectedItems) {
    const int64_t a = seedOne(0, "A", 0);
    const std::vector<int64_t> ids = seed(a, 4, "x", 1, ".txt");
    openRoot();
    enter(a);
    // Selects two rows that are not neighbours, so a selection restored as a range would not pass.
    select({ids[1], ids[3]});
    ASSERT_EQ(2u, page()->selection.size());
    for (auto* row : rowsOf(list())) row->SetUserData(L"before");
    deliver(NotifyMsg(118, L"0", std::to_wstring(ownId()), std::to_wstring(a)));
    const std::vector<Vessa::CMyFileElementUI*> after = rowsOf(list());
    ASSERT_FALSE(after.empty());
    // Without this the test would prove nothing: rows that were never rebuilt keep their selection
    // anyway.
    ASSERT_NE(L"before", std::wstring(after.front()->GetUserData().GetData())) << "rows rebuilt";
    std::vector<int64_t> selected;
    // The list gives its selection as row indexes; they are turned into ids through the new rows,
    // as the ids are what has to survive the reload.
    for (int index : list()->GetSelects())
        selected.push_back(after[static_cast<size_t>(index)]->getFileNode().fileInfo.id);
    // Both sides are sorted because the order in which the rows were selected again does not
    // matter.
    std::sort(selected.begin(), selected.end());
    std::vector<int64_t> expected{ids[1], ids[3]};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, selected);
    EXPECT_EQ(2u, page()->selection.size());
}

TEST_F(MyFileMgrTest, ThumbnailsReachTheirRows) {
    std::vector<int64_t> pictures;
    for (int i = 0; i < 5; ++i)
        pictures.push_back(thumbtest::putFile(cloud(), tokenOf("alice"), kAlice, 0,
                                              "p" + std::to_string(i) + ".png",
                                              thumbtest::png(64, 48, "p" + std::to_string(i))));
    openRoot();
    ASSERT_EQ(5u, rowsOf(list()).size());
    // Thumbnails arrive one by one, so the rows are read afresh on each try, until none of them is
    // pending.
    ASSERT_TRUE(waitFor(
        [&] {
            for (auto* row : rowsOf(list()))
                if (row->isThumbnailPending()) return false;
            return true;
        },
        60000))
        << "every row took its thumbnail";
    // At least one notice is required rather than five, so the check does not depend on how many
    // notices the five thumbnails take.
    EXPECT_GE(received(NOTIFY_MSG_THUMB_READY).size(), 1u);
    // Nobody waits any more: a late key is taken by no row.
    EXPECT_FALSE(page()->onThumbnailReady("1_1_0"));
}

TEST_F(MyFileMgrTest, SlowListingShowsTheBusyWindowUntilTheWorkerEndsAndAQuickOneNone) {
    const int64_t slow = seedOne(0, "slow", 0);
    const int64_t quick = seedOne(0, "quick", 0);
    const int64_t broken = seedOne(0, "broken", 0);
    seed(slow, 4, "s", 1, ".txt");
    seed(quick, 2, "q", 1, ".txt");
    seed(broken, 2, "b", 1, ".txt");
    openRoot();
    // The busy window is due after 1000 ms of waiting. The scripted delays lie clearly on either
    // side of it: 1500 ms must bring the window up, 50 ms must not.
    EXPECT_EQ(1000, configuredDelay) << "the configuration's default";
    page()->delayLoading = configuredDelay;
    // The address of one folder's listing. The cloud matches its script by method and path, so the
    // delay and the failure strike the chosen folder and leave the other listings alone.
    const auto route = [](int64_t folder) {
        return "/ufm/api/v2/folders/" + std::to_string(kAlice) + "/" + std::to_string(folder) + "/items";
    };
    Json::Value delay(Json::objectValue);
    delay["method"] = "POST";
    delay["path"] = route(slow);
    delay["delayMs"] = 1500;
    ASSERT_TRUE(cloud().script(delay));
    int busyWindows = 0;
    bool rowsWhileBusy = false;
    // Runs while the busy window is open, that is inside enter(slow), and so sees the page in the
    // middle of loading. The counters are checked after enter() has returned.
    onModal(L"CommonLoadingFrame", [&](DuiLib::CWindowWnd&) {
        ++busyWindows;
        // Notes whether rows of the slow folder are on view already; rows still left from the root
        // do not count, as their parent is another folder.
        rowsWhileBusy =
            !rowsOf(list()).empty() && rowsOf(list()).front()->getFileNode().fileInfo.parent == slow;
        EXPECT_TRUE(page()->busy);
        // While the worker fills the lists, the core's notifications leave the page alone.
        const size_t root = page()->navStack.size();
        page()->refreshIfShowing(ownId(), slow, false);
        page()->refresh();
        EXPECT_FALSE(page()->onThumbnailReady("1001_1_0"));
        EXPECT_FALSE(page()->leaveIfShowing(ownId(), slow));
        EXPECT_EQ(root, page()->navStack.size());
    });
    enter(slow);
    EXPECT_EQ(1, busyWindows);
    EXPECT_FALSE(rowsWhileBusy) << "rows are built after the worker";
    EXPECT_FALSE(page()->busy);
    EXPECT_FALSE(page()->loading);
    EXPECT_EQ(4u, rowsOf(list()).size());

    // 50 ms: no busy window (an unscripted one would fail the test).
    ASSERT_TRUE(notify(L"myFile_back", L"click"));
    // The same script object is used again with another path and delay; its method stays POST.
    delay["path"] = route(quick);
    delay["delayMs"] = 50;
    ASSERT_TRUE(cloud().script(delay));
    enter(quick);
    // Still the one window from the slow folder.
    EXPECT_EQ(1, busyWindows);
    EXPECT_EQ(2u, rowsOf(list()).size());

    // A failed listing: the empty area, the history kept.
    ASSERT_TRUE(notify(L"myFile_back", L"click"));
    Json::Value failure(Json::objectValue);
    failure["method"] = "POST";
    failure["path"] = route(broken);
    failure["status"] = 500;
    failure["count"] = 20;
    ASSERT_TRUE(cloud().script(failure));
    enter(broken);
    EXPECT_TRUE(shown(L"myFile_noFiles"));
    EXPECT_FALSE(shown(L"myFile_files"));
    // The folder that could not be listed has its entry all the same, so back leads from it to the
    // root in the usual way.
    EXPECT_EQ((std::vector<int64_t>{0, broken}), history());
    ASSERT_TRUE(notify(L"myFile_back", L"click"));
    EXPECT_FALSE(shown(L"myFile_noFiles"));
    EXPECT_EQ(3u, rowsOf(list()).size()) << "the root's three folders";
}

TEST_F(MyFileMgrTest, RecycleButtonShowsTheTrashAndAFavouritesFolderOpensHereWithItsItemSelected) {
    const int64_t a = seedOne(0, "A", 0);
    const std::vector<int64_t> files = seed(a, 120, "f", 1, ".txt");
    seed(0, 2, "trashed", 1, ".txt");
    openRoot();
    ASSERT_TRUE(notify(L"myFile_recycle", L"click"));
    // The trash is loaded after the click, so its message is awaited before the tab is looked at.
    ASSERT_TRUE(waitForReceived(416, 1));
    pump();
    EXPECT_EQ(6, static_cast<DuiLib::CTabLayoutUI*>(ctl(L"tb_listView"))->GetCurSel());

    // The favourites window's notice: the folder, then the item (past the first page it is not shown).
    deliver(NotifyMsg(223, std::to_wstring(a), std::to_wstring(files[42]), L""));
    // The notice arrives while the trash is shown, so the page has to bring its own tab, index 0,
    // to the front before the selection can be seen.
    EXPECT_EQ(0, static_cast<DuiLib::CTabLayoutUI*>(ctl(L"tb_listView"))->GetCurSel());
    EXPECT_EQ(a, page()->navStack[page()->navIndex].folder.fileInfo.id);
    ASSERT_EQ(1u, list()->GetSelects().size());
    auto* row = dynamic_cast<Vessa::CMyFileElementUI*>(list()->GetItemAt(list()->GetSelects().front()));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(files[42], row->getFileNode().fileInfo.id);
    // The item is scrolled to the top of the view, so the scroll position is the height of all the
    // rows before it.
    EXPECT_EQ(list()->GetItemIndex(row) * row->GetFixedHeight(), list()->GetScrollPos().cy)
        << "scrolled to it";
    // Rules out that the line above holds merely because both sides are 0, as they would be for
    // the first row.
    EXPECT_GT(list()->GetScrollPos().cy, 0);
}

TEST_F(MyFileMgrTest, EachKeyOfTheMapHasItsEffect) {
    const int64_t a = seedOne(0, "A", 0);
    seed(a, 3, "k", 1, ".txt");
    seed(0, 2, "r", 1, ".txt");
    openRoot();
    enter(a);
    ASSERT_TRUE(notify(L"myFile_back", L"click"));
    // Each case starts from the root with A's page behind it in the history.
    auto reset = [&] {
        openRoot();
        enter(a);
        ASSERT_TRUE(notify(L"myFile_back", L"click"));
    };
    // Calls the page's dispatcher directly with a key, without the window's notification path. The
    // message type is what follows the last underscore: "listheaderitem_name_headerclick" gives
    // "headerclick". Searching from the front would cut such keys in the wrong place. The list
    // stands in as sender where a case names none.
    auto key = [&](const std::wstring& k, WPARAM w = 0, LPARAM l = 0, DuiLib::CControlUI* sender = nullptr) {
        DuiLib::TNotifyUI msg{};
        const size_t at = k.rfind(L'_');
        msg.sType = k.substr(at + 1).c_str();
        msg.pSender = sender != nullptr ? sender : list();
        msg.wParam = w;
        msg.lParam = l;
        page()->executeFunc(k, msg);
        pump();
    };
    for (const wchar_t* back :
         {L"back_click", L"listItem_back", L"largeIconItem_back", L"SearchlistView_back", L"noFiles_back",
          L"listView_back", L"tileLayout_listView_back"}) {
        SCOPED_TRACE(zplat::wideToUtf8(back));
        reset();
        // Forward to A first, as back would have nowhere to go from index 0.
        ASSERT_TRUE(notify(L"myFile_next", L"click"));
        ASSERT_EQ(1u, page()->navIndex) << "next_click";
        key(back);
        EXPECT_EQ(0u, page()->navIndex);
    }
    for (const wchar_t* sort : {L"listHeaderItemNameSortIcon_click", L"listheaderitem_name_headerclick",
                                L"listHeaderItemName_click", L"listHeaderItemSizeSortIcon_click",
                                L"listheaderitem_size_headerclick", L"listHeaderItemSize_click",
                                L"listHeaderItemCtimeSortIcon_click", L"listheaderitem_ctime_headerclick",
                                L"listHeaderItemCtime_click"}) {
        SCOPED_TRACE(zplat::wideToUtf8(sort));
        reset();
        const std::wstring k = sort;
        // The first letter is left out so that both spellings match: "ame" is found in
        // "listHeaderItemName_click" and in "listheaderitem_name_headerclick". What is neither
        // name nor size is the time column.
        const std::string field = k.find(L"ame") != std::wstring::npos   ? "name"
                                  : k.find(L"ize") != std::wstring::npos ? "size"
                                                                         : "mtime";
        // Another column sorted first: this one is unsorted again.
        key(field == "name" ? L"listHeaderItemSize_click" : L"listHeaderItemName_click");
        key(sort);
        EXPECT_EQ(field, page()->sortOrder.field);
        EXPECT_EQ("asc", page()->sortOrder.direction) << "an unsorted column starts ascending";
        if (field == "name") {
            key(sort);
            EXPECT_EQ("desc", page()->sortOrder.direction);
        }
    }
    // Views, search, reload, selection, rows.
    reset();
    key(L"largeIcon_selectchanged");
    EXPECT_EQ(0, page()->navStack.back().viewMode);
    key(L"list_selectchanged");
    EXPECT_EQ(1, page()->navStack.back().viewMode);
    dynamic_cast<Vessa::CSearchTxtUI*>(ctl(L"myFile_searchtxt"))->setSearchText(L"r");
    key(L"searchtxt_return");
    EXPECT_TRUE(Vessa::isSearchNode(page()->navStack.back()));
    EXPECT_TRUE(shown(L"myFile_clearsearchbtn")) << "searchtxt_textchanged";
    key(L"clearsearchbtn_click");
    EXPECT_FALSE(Vessa::isSearchNode(page()->navStack[page()->navIndex]));
    dynamic_cast<Vessa::CSearchTxtUI*>(ctl(L"myFile_searchtxt"))->setSearchText(L"r");
    key(L"search_click");
    EXPECT_TRUE(Vessa::isSearchNode(page()->navStack.back()));
    reset();
    rowsOf(list()).front()->SetUserData(L"before");
    key(L"update_click");
    EXPECT_NE(L"before", std::wstring(rowsOf(list()).front()->GetUserData().GetData())) << "reloaded";
    for (const wchar_t* all : {L"listItem_itemselectall", L"largeIconItem_itemselectall",
                               L"listView_listselectall", L"tileLayout_listView_listselectall"}) {
        SCOPED_TRACE(zplat::wideToUtf8(all));
        reset();
        // The root holds folder A and two files, hence three selected items both in the page and
        // in the list.
        key(all);
        EXPECT_EQ(3u, page()->selection.size()) << "the root's items";
        EXPECT_EQ(3u, list()->GetSelects().size());
    }
    // Here wParam carries the state of the select-all box: 1 selects every item, 0 clears the
    // selection.
    for (const wchar_t* all : {L"listView_itemselectall", L"tileLayout_listView_itemselectall"}) {
        key(all, 1);
        EXPECT_EQ(3u, page()->selection.size());
        key(all, 0);
        EXPECT_TRUE(page()->selection.empty());
    }
    for (const wchar_t* changed :
         {L"listView_selectItemChanged", L"SearchlistView_selectItemChanged", L"listView_selectchanged",
          L"SearchlistView_selectchanged", L"tileLayout_listView_selectItemChanged",
          L"tileLayout_listView_selectchanged"}) {
        SCOPED_TRACE(zplat::wideToUtf8(changed));
        // The selection is changed in the list first; the key then makes the page take it over and
        // show or hide the download button accordingly.
        list()->UnSelectAllItems();
        list()->SelectMultiItem(1, false, false);
        key(changed);
        EXPECT_EQ(1u, page()->selection.size());
        EXPECT_TRUE(shown(L"myFile_download"));
        list()->UnSelectAllItems();
        key(changed);
        EXPECT_FALSE(shown(L"myFile_download"));
    }
    Vessa::CMyFileElementUI* row = rowsOf(list())[1];
    // The row itself is the sender, which is how the page knows that index 1 is under the pointer;
    // leaving it resets the index to -1.
    key(L"listItem_mouseenter", 0, 0, row);
    EXPECT_EQ(1, list()->GetCurEnter());
    key(L"listItem_mouseleave", 0, 0, row);
    EXPECT_EQ(-1, list()->GetCurEnter());
    // The double-click of a folder row enters it.
    Vessa::CMyFileElementUI* folderRow = rowOf(list(), a);
    // No mouse press precedes this key, so the row is selected by hand, as the first click of a
    // real double-click would do.
    list()->SelectItem(list()->GetItemIndex(folderRow));
    key(L"listItem_itemdbclick", 0, 0, folderRow);
    EXPECT_EQ(a, page()->navStack[page()->navIndex].folder.fileInfo.id);
    ASSERT_TRUE(notify(L"myFile_largeIcon", L"selectchanged"));
    Vessa::CMyFileElementUI* tile = rowsOf(tiles()).front();
    tiles()->SelectItem(0);
    // Two steps back are needed: the switch to tiles added an entry for A, so the history runs
    // root, A as list, A as tiles.
    ASSERT_TRUE(notify(L"myFile_back", L"click"));
    ASSERT_TRUE(notify(L"myFile_back", L"click"));
    ASSERT_EQ(0, page()->navStack[page()->navIndex].folder.fileInfo.id);
    (void)tile;
    // The root in tiles: A's tile double-clicked.
    ASSERT_TRUE(notify(L"myFile_largeIcon", L"selectchanged"));
    Vessa::CMyFileElementUI* aTile = rowOf(tiles(), a);
    ASSERT_NE(aTile, nullptr);
    tiles()->SelectItem(tiles()->GetItemIndex(aTile));
    key(L"largeIconItem_itemdbclick", 0, 0, aTile);
    EXPECT_EQ(a, page()->navStack[page()->navIndex].folder.fileInfo.id);
    EXPECT_EQ(0, page()->navStack[page()->navIndex].viewMode) << "the tile view goes on";
    // The recycle bin.
    key(L"recycle_click");
    EXPECT_TRUE(waitForReceived(416, 1));
}

}  // namespace
