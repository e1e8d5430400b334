// The toolbar of the My Files page against the selection: kinds of items, their scan verdict and
// extra types, how many, the folder shown and searches.
#include <gtest/gtest.h>

#include <map>

#include "zivra/controls/InputControls.h"
#include "zivra/pages/myfiles/tests/MyFilesPageFixture.h"

namespace {

using myfilestest::MyFilesPage;

// Runs the real My Files page against seeded items and checks which toolbar buttons show for a
// given selection, folder or search. Each test seeds the server first, opens the root, then enters
// a folder or searches, and drives the selection by the same notifications the controls send. The
// outcome is read back in two ways: as one string of the visible buttons, and as the size of the
// page's own selection. The page keeps its state between the steps of a test, so later
// expectations also cover what an earlier selection may have left behind.
class MyFilesToolbarTest : public MyFilesPage {
protected:
    // The toolbar buttons that show, in a fixed order.
    std::string visibleButtons() {
        std::string out;
        // The order of this array fixes the order of the words in the result, so expected strings
        // must follow it: share comes before download, and recover before delete, wherever the
        // buttons sit on screen.
        for (const wchar_t* name :
             {L"myFile_upload", L"myFile_create", L"myFile_share", L"myFile_download", L"myFile_more",
              L"myFile_recover", L"myFile_delete", L"myFile_versionview"}) {
            if (!shown(name)) continue;
            if (!out.empty()) out += " ";
            // Drops the seven characters of "myFile_", so "myFile_upload" gives "upload"; a name
            // added to the array needs the same prefix.
            out += zplat::wideToUtf8(std::wstring(name).substr(7));
        }
        return out;
    }
};

TEST_F(MyFilesToolbarTest, ButtonsFollowTheSelection) {
    const int64_t folder = seedOne(0, "T", 0);
    const std::vector<int64_t> plain = seed(folder, 2, "plain", 1, ".txt");
    const int64_t virus5 = seedOne(folder, "virus5-", 1, "", 5);
    const int64_t virus6 = seedOne(folder, "virus6-", 1, "", 6);
    const int64_t disk = seedOne(folder, "disk", 0, "disk");
    const int64_t computer = seedOne(folder, "pc", 0, "computer");
    const int64_t sub = seedOne(folder, "sub", 0);
    // These two files lie in the root beside the folder T, which makes the three ordinary rows
    // that the last select-all of this test counts.
    seed(0, 2, "top", 1, ".txt");
    openRoot();
    enter(folder);
    // Two plain files, two infected ones, a disk, a computer and a subfolder: all must have rows,
    // since select() looks its ids up among the rows of the list.
    ASSERT_EQ(7u, idsOf(list()).size());

    // In order: each row starts from the toolbar the one before it left.
    const struct {
        const char* what;
        std::vector<int64_t> selected;
        const char* buttons;
    } cases[] = {
        {"nothing", {}, "upload create"},
        {"one file", {plain[0]}, "upload create share download more"},
        {"one folder", {sub}, "upload create share download more"},
        {"an infected file (5)", {virus5}, "upload create recover delete versionview"},
        // Two ordinary items after the infected one: what two items offer, not what it left.
        {"two files after it", {plain[0], plain[1]}, "upload create download more"},
        {"an infected file (6)", {virus6}, "upload create recover delete versionview"},
        {"a file and a folder after it", {plain[1], sub}, "upload create download more"},
        {"a file and a disk", {plain[0], disk}, "upload create download"},
        {"a file and a computer", {plain[0], computer}, "upload create download"},
        {"two files after the disk", {plain[0], plain[1]}, "upload create download more"},
        {"a file and an infected file", {plain[0], virus5}, "upload create"},
        {"two files after that", {plain[0], plain[1]}, "upload create download more"},
        {"nothing again", {}, "upload create"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        select(c.selected);
        EXPECT_EQ(c.buttons, visibleButtons());
        // Checked beside the buttons, so that a right-looking toolbar over a stale selection still
        // fails.
        EXPECT_EQ(c.selected.size(), page()->selection.size());
    }

    // Select-all here: the infected files take download away.
    select({});
    ASSERT_TRUE(notify(L"myFile_listView", L"listselectall"));
    EXPECT_EQ(7u, page()->selection.size());
    EXPECT_EQ("upload create", visibleButtons());
    // Select-all from nothing in a folder of ordinary items: download offered.
    ASSERT_TRUE(notify(L"myFile_back", L"click"));
    // Starts from an empty selection in the root, so the buttons seen next come from the
    // select-all alone.
    select({});
    EXPECT_EQ("upload create", visibleButtons());
    ASSERT_TRUE(notify(L"myFile_listView", L"listselectall"));
    EXPECT_EQ(3u, page()->selection.size());
    EXPECT_EQ("upload create download more", visibleButtons());
}

TEST_F(MyFilesToolbarTest, AComputerFolderOffersNoUploadOrCreateWhateverIsSelected) {
    const int64_t computer = seedOne(0, "pc", 0, "computer");
    const std::vector<int64_t> disks = seed(computer, 3, "disk", 0, "", "disk");
    openRoot();
    enter(computer);
    ASSERT_EQ(3u, idsOf(list()).size());
    for (const std::vector<int64_t>& selected :
         {std::vector<int64_t>{}, std::vector<int64_t>{disks[0]}, std::vector<int64_t>{disks[0], disks[1]}}) {
        SCOPED_TRACE(selected.size());
        select(selected);
        EXPECT_FALSE(shown(L"myFile_upload"));
        EXPECT_FALSE(shown(L"myFile_create"));
    }
    // The loop's last selection, two disks, still stands here: download shows for them, more does
    // not.
    EXPECT_FALSE(shown(L"myFile_more")) << "disks take no more menu";
    EXPECT_TRUE(shown(L"myFile_download"));
}

TEST_F(MyFilesToolbarTest, SearchHidesUploadAndCreateAndWithoutSelectionTheItemButtons) {
    const std::vector<int64_t> hits = seed(0, 3, "hit", 1, ".txt");
    openRoot();
    auto* box = dynamic_cast<Vessa::CSearchTxtUI*>(ctl(L"myFile_searchtxt"));
    ASSERT_NE(box, nullptr);
    box->setSearchText(L"  hit ");
    ASSERT_TRUE(notify(L"myFile_searchtxt", L"return"));
    ASSERT_TRUE(Vessa::isSearchNode(page()->navStack.back()));
    EXPECT_EQ(L"hit", page()->navStack.back().keyword) << "the text trimmed";
    EXPECT_EQ("", visibleButtons());
    // The hits are rows of the search list, so that view is passed; by default select() would look
    // in the folder list.
    select({hits[0]}, found());
    EXPECT_EQ("share download more", visibleButtons());
    select({hits[0], hits[1]}, found());
    EXPECT_EQ("download more", visibleButtons());
    EXPECT_TRUE(shown(L"myFile_count"));
    EXPECT_FALSE(shown(L"myFile_Total"));
}

TEST_F(MyFilesToolbarTest, SelectAllOfAFolderCoversItemsOfPagesNotYetShown) {
    const int64_t folder = seedOne(0, "big", 0);
    seed(folder, 300, "i", 1, ".txt");
    openRoot();
    enter(folder);
    // Only the first page of 100 rows is loaded and nothing scrolls here, so a selection of 300
    // must include 200 items without a row.
    ASSERT_EQ(100u, idsOf(list()).size());
    ASSERT_TRUE(notify(L"myFile_listView", L"itemselectall", 1));
    EXPECT_EQ(300u, page()->selection.size());
    // The last argument is the select-all state: 1 selected everything above, 0 clears it, again
    // including the items without rows.
    ASSERT_TRUE(notify(L"myFile_listView", L"itemselectall", 0));
    EXPECT_TRUE(page()->selection.empty());
}

}  // namespace
