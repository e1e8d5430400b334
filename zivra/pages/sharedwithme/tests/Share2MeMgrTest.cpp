// The shared-with-me page in the real main window signed in to the test cloud: the root of the
// received shares, browsing into the owners' spaces with the path bar and the history, tiles,
// sorting, search, and the main window's notifications that open the page.
#include <gtest/gtest.h>

#include <algorithm>

#include "zivra/controls/CGroupButtonUI.h"
#include "zivra/controls/InputControls.h"
#include "zivra/pages/sharedwithme/Share2MeRows.h"
#include "zivra/pages/sharedwithme/tests/Share2MePageFixture.h"

namespace {

using namespace share2metest;

class Share2MeMgrTest : public Share2MePage {
protected:
    // Three owners share 40 items with alice, one of them with alice and with her group too; bob's
    // "Projects" holds Level2, which holds Level3 with three files.
    struct Tree {
        int64_t projects = 0, level2 = 0, level3 = 0, both = 0;
        std::vector<int64_t> deep, carolFiles, daveFiles;
    };
    Tree seedShares() {
        Tree t;
        t.projects = folderOf(kBob, 0, "Projects");
        t.level2 = folderOf(kBob, t.projects, "Level2");
        t.level3 = folderOf(kBob, t.level2, "Level3");
        t.deep = childrenOf(kBob, t.level3, 3, "deep", 1);
        EXPECT_TRUE(shareWith(kBob, t.projects, "editor"));
        for (int64_t id : childrenOf(kBob, 0, 12, "bobfile", 1)) EXPECT_TRUE(shareWith(kBob, id, "viewer"));
        t.carolFiles = childrenOf(kCarol, 0, 13, "carolfile", 1);
        for (int64_t id : t.carolFiles) EXPECT_TRUE(shareWith(kCarol, id, "viewer"));
        t.daveFiles = childrenOf(kDave, 0, 13, "davefile", 1);
        for (int64_t id : t.daveFiles) EXPECT_TRUE(shareWith(kDave, id, "viewer"));
        t.both = childrenOf(kBob, 0, 1, "Both", 1).front();
        EXPECT_TRUE(shareWith(kBob, t.both, "viewer"));
        EXPECT_TRUE(shareWith(kBob, t.both, "viewer", true));
        return t;
    }
    // The owners of the file rows, in list order (folders come first, each part sorted).
    std::vector<std::wstring> ownerNames() {
        std::vector<std::wstring> names;
        for (auto* row : rowsOf(list()))
            if (row->getFileNode().fileInfo.type == 1) names.push_back(row->shareData.ownerName);
        return names;
    }
    std::wstring barText(int64_t id) { return text((L"share2Me_groupMain_" + std::to_wstring(id)).c_str()); }
    void searchFor(const std::wstring& keyword) {
        auto* box = dynamic_cast<Vessa::CSearchTxtUI*>(ctl(L"share2Me_searchtxt"));
        ASSERT_NE(box, nullptr);
        box->setSearchText(keyword);
        ASSERT_TRUE(notify(L"share2Me_searchbtn", L"click"));
        pump();
    }
    std::vector<int> selectedIndexes() { return list()->GetSelects(); }
};

TEST_F(Share2MeMgrTest, TheRootListsEveryShareNewestFirstAndBrowsesThreeLevelsIntoTheOwnersSpaces) {
    const Tree t = seedShares();
    openRoot();

    const std::vector<Vessa::CShare2MeElementUI*> rows = rowsOf(list());
    ASSERT_EQ(41u, rows.size()) << "40 items, one of them twice";
    // Folders first, then the files; each newest first.
    EXPECT_EQ(t.projects, rows.front()->getFileNode().fileInfo.id);
    for (size_t i = 2; i < rows.size(); ++i)
        EXPECT_GE(rows[i - 1]->shareData.shareTime, rows[i]->shareData.shareTime) << i;
    EXPECT_EQ(t.both, rows[1]->getFileNode().fileInfo.id) << "the newest share first";
    ASSERT_NE(rowOf(list(), t.both, "user"), nullptr);
    ASSERT_NE(rowOf(list(), t.both, "group"), nullptr);
    EXPECT_EQ(L"Readers", rowOf(list(), t.both, "group")->shareData.sharerName);
    // Each root row lives in its owner's context, where its thumbnails are keyed too.
    Vessa::CShare2MeElementUI* carolRow = rowOf(list(), t.carolFiles[0]);
    ASSERT_NE(carolRow, nullptr);
    ASSERT_NE(carolRow->getFileNode().userContext, nullptr);
    EXPECT_EQ(kCarol, carolRow->getFileNode().userContext->id.id);
    EXPECT_EQ("1003_" + std::to_string(t.carolFiles[0]) + "_0", Vessa::thumbnailKey(carolRow));
    EXPECT_NE(text(L"share2Me_count").find(L"41"), std::wstring::npos);
    EXPECT_TRUE(shown(L"share2Me_searchLayout"));
    EXPECT_FALSE(shown(L"share2Me_upload"));

    // Three levels into bob's space: each folder listed in bob's context, the path bar from the root.
    enter(rowOf(list(), t.projects));
    enter(rowNamed(L"Level2"));
    enter(rowNamed(L"Level3"));
    EXPECT_EQ((std::vector<int64_t>{0, t.projects, t.level2, t.level3}), history());
    EXPECT_EQ(3u, rowsOf(list()).size());
    for (auto* row : rowsOf(list())) {
        ASSERT_NE(row->getFileNode().userContext, nullptr);
        EXPECT_EQ(kBob, row->getFileNode().userContext->id.id);
        EXPECT_EQ(t.level3, row->getFileNode().fileInfo.parent);
    }
    EXPECT_EQ(commonText(L"share2Me_base_name"), barText(0));
    EXPECT_EQ(L"Projects", barText(t.projects));
    EXPECT_EQ(L"Level2", barText(t.level2));
    EXPECT_EQ(L"Level3", barText(t.level3));
    EXPECT_FALSE(shown(L"share2Me_searchLayout")) << "search is for the root only";
    EXPECT_TRUE(shown(L"share2Me_upload")) << "an editor share";
    EXPECT_NE(page()->currentNode().permissions & FP_upload, 0);

    // A path-bar button opens its folder as a new history entry, with the owner's context.
    key((L"groupMain_" + std::to_wstring(t.projects) + L"_click").c_str());
    EXPECT_EQ((std::vector<int64_t>{0, t.projects, t.level2, t.level3, t.projects}), history());
    ASSERT_NE(rowNamed(L"Level2"), nullptr);
    EXPECT_EQ(kBob, page()->currentNode().userContext->id.id);
    EXPECT_EQ(kBob, page()->currentNode().ownerId);
    // Back twice, then a new folder: the two later entries go.
    key(L"back_click");
    key(L"back_click");
    EXPECT_EQ(2u, page()->current);
    enter(rowNamed(L"Level3"));
    EXPECT_EQ((std::vector<int64_t>{0, t.projects, t.level2, t.level3}), history());
    key(L"next_click");
    EXPECT_EQ(3u, page()->current) << "nothing follows the last entry";

    // Tiles ask twice the page limit.
    key(L"tabloidOpt_selectchanged");
    EXPECT_EQ(200, page()->page.limit);
    EXPECT_EQ(3u, rowsOf(tiles()).size());
    EXPECT_FALSE(page()->currentNode().isListView);
    key(L"groupMain_0_click");
    EXPECT_EQ(0, page()->currentNode().id);
    EXPECT_EQ(41u, rowsOf(tiles()).size());
}

TEST_F(Share2MeMgrTest, OwnerSortGoesBothWaysAndASearchRepeatedAddsOneEntry) {
    seedShares();
    openRoot();
    key(L"listHeaderItemOwner_click");
    ASSERT_EQ(1u, page()->page.order.size());
    EXPECT_EQ("owner_name", page()->page.order.back().field);
    EXPECT_EQ("asc", page()->page.order.back().direction);
    std::vector<std::wstring> names = ownerNames();
    ASSERT_EQ(40u, names.size());
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(L"Bob", names.front());
    auto* icon = dynamic_cast<DuiLib::CButtonUI*>(ctl(L"share2Me_listHeaderItemOwnerSortIcon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->IsVisible());
    EXPECT_FALSE(shown(L"share2Me_listHeaderItemTimeSortIcon"));
    EXPECT_EQ(std::wstring(L"file='..\\Image\\ic_tab_head_arrowup.png' source='0,0,6,6' dest='6,6,12,12'"),
              icon->GetNormalImage());

    key(L"listHeaderItemOwnerSortIcon_click");
    EXPECT_EQ("desc", page()->page.order.back().direction);
    names = ownerNames();
    EXPECT_TRUE(std::is_sorted(names.rbegin(), names.rend()));
    EXPECT_EQ(std::wstring(L"file='..\\Image\\ic_tab_head_arrowdown.png' source='0,0,6,6' dest='6,6,12,12'"),
              icon->GetNormalImage());
    // Another column starts ascending.
    key(L"listHeaderItemName_click");
    EXPECT_EQ("name", page()->page.order.back().field);
    EXPECT_EQ("asc", page()->page.order.back().direction);

    const size_t before = page()->history.size();
    searchFor(L"carol");
    searchFor(L"carol");
    EXPECT_EQ(before + 1, page()->history.size()) << "the same search is the same entry";
    EXPECT_EQ(L"carol", page()->currentNode().keyWord);
    EXPECT_EQ(13u, rowsOf(list()).size());
    const std::wstring hint = text(L"share2Me_count");
    EXPECT_NE(hint.find(commonText(L"share2Me_showbtn_start_keyword")), std::wstring::npos);
    EXPECT_NE(hint.find(L"13"), std::wstring::npos);
    // A search shows one page: scrolling asks no further one.
    const int64_t offset = page()->page.offset;
    key(L"List_nextPage", 100, 100);
    EXPECT_EQ(offset, page()->page.offset);
    key(L"clearsearchbtn_click");
    EXPECT_TRUE(page()->currentNode().keyWord.empty());
    EXPECT_EQ(41u, rowsOf(list()).size());
}

TEST_F(Share2MeMgrTest, TheMainWindowsNotificationsOpenTheRootAndAFolderWithTheItemSelected) {
    const Tree t = seedShares();
    openRoot();
    enter(rowOf(list(), t.projects));
    ASSERT_NO_FATAL_FAILURE(
        deliver(NotifyMsg(224, std::to_wstring(kCarol), std::to_wstring(t.carolFiles[5]))));
    EXPECT_EQ(0, page()->currentNode().id);
    Vessa::CShare2MeElementUI* row = rowOf(list(), t.carolFiles[5]);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ((std::vector<int>{list()->GetItemIndex(row)}), selectedIndexes());

    // The transfer list names the folder, its owner and the item to show in it.
    ASSERT_NO_FATAL_FAILURE(
        deliver(NotifyMsg(2241, std::to_wstring(t.level2), std::to_wstring(kBob), L"Level3")));
    EXPECT_EQ(t.level2, page()->currentNode().id);
    EXPECT_EQ(kBob, page()->currentNode().ownerId);
    EXPECT_EQ(L"Level2", page()->currentNode().name);
    ASSERT_EQ(2u, page()->currentNode().pathItems.size()) << "the root and the shared folder above";
    EXPECT_EQ(t.projects, page()->currentNode().pathItems[1].id);
    row = rowNamed(L"Level3");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ((std::vector<int>{list()->GetItemIndex(row)}), selectedIndexes());
    EXPECT_NE(page()->currentNode().permissions & FP_newFolder, 0) << "the rights were asked";
    // The empty name of a malformed notification opens nothing.
    const size_t entries = page()->history.size();
    page()->openShareFolder(t.level3, kBob, L"");
    EXPECT_EQ(entries, page()->history.size());
}

TEST_F(Share2MeMgrTest, APathMenuEntryOutsideTheHistoryIsBuiltFromTheShownPath) {
    const Tree t = seedShares();
    openRoot();
    enter(rowOf(list(), t.projects));
    enter(rowNamed(L"Level2"));
    enter(rowNamed(L"Level3"));
    // The history no longer holds Level2: as after leaving the page and coming back by a link.
    page()->history.erase(page()->history.begin() + 2);
    page()->current = page()->history.size() - 1;
    const Vessa::ShareDirNode target = page()->pathTarget(t.level2);
    EXPECT_EQ(t.level2, target.id);
    EXPECT_EQ(kBob, target.ownerId);
    ASSERT_NE(target.userContext, nullptr);
    EXPECT_EQ(kBob, target.userContext->id.id);
    EXPECT_EQ(L"Level2", target.name);
    ASSERT_EQ(2u, target.pathItems.size());
    EXPECT_EQ(t.projects, target.pathItems[1].id);
    // Loaded, it lists the owner's folder.
    page()->loadData(target, false, false);
    EXPECT_NE(rowNamed(L"Level3"), nullptr);
}

}  // namespace
