// The My Files menu and moving by drag on a real X server (Xvfb) in both languages: through XTest a
// right-click on a file row opens its menu with the file's items, a click on "Rename" there opens
// the row's name, and the file pressed and dragged onto a folder row moves into it after the
// question; an empty folder shows its empty area, which takes dropped files. Screenshots go to
// ZIVRA_TEST_ARTEFACTS as myfilemenus_<language>_<menu|renaming|moved|empty>.png.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/dui/Menu.h"
#include "platform/dui/Picture.h"
#include "platform/dui/X11Input.h"
#include "zivra/pages/myfiles/tests/MyFileOperationsFixture.h"
#include "zivra/testkit/X11WindowTest.h"

namespace {

using myfilestest::MyFileOperationsTest;

class MyFileMenusX11Test : public zivratest::X11WindowTest<MyFileOperationsTest> {
protected:
    POINT centreOnScreen(DuiLib::CControlUI* control) {
        const RECT pos = control->GetPos();
        POINT p{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2};
        ClientToScreen(control->GetManager()->GetPaintWindow(), &p);
        return p;
    }
    // The pointer moved from one point to another in steps, as a hand moves it.
    void glide(POINT from, POINT to, int steps) {
        for (int i = 1; i <= steps; ++i) {
            ASSERT_TRUE(dui::x11input::moveTo(from.x + (to.x - from.x) * i / steps,
                                              from.y + (to.y - from.y) * i / steps));
            pump();
        }
    }
};

TEST_P(MyFileMenusX11Test, ARightClickOpensTheFilesMenuAndADragOntoAFolderMovesTheFile) {
    const int64_t box = seedOne(0, isChinese() ? "A资料" : "Abox", 0);
    const int64_t file = seed(0, 1, isChinese() ? "笔记" : "notes", 1, ".txt").front();  // "notes0.txt"
    const int64_t empty = seedOne(0, isChinese() ? "Z空" : "Zempty", 0);
    openPage();
    DuiLib::CPaintManagerUI* manager = &mainManager();
    ASSERT_TRUE(viewable(manager));
    ASSERT_EQ(box, rowsOf(list()).front()->getFileNode().fileInfo.id) << "the folder is the first row";

    // The menu of the file: its items, then "Rename" clicked in it.
    std::set<int> shown;
    onModal(L"DuiMenuWnd", [&](DuiLib::CWindowWnd& window) {
        auto& menu = dynamic_cast<DuiLib::CMenuWnd&>(window);
        ASSERT_TRUE(viewable(&menu.Manager()));
        DuiLib::CMenuUI* rows = menu.GetMenuUI();
        for (int i = 0; i < rows->GetCount(); ++i) {
            auto* row =
                static_cast<DuiLib::CMenuElementUI*>(rows->GetItemAt(i)->GetInterface(L"MenuElement"));
            if (row != nullptr && row->IsVisible()) shown.insert(row->GetId());
        }
        screenshot("myfilemenus", &menu.Manager(), "menu");
        DuiLib::CMenuElementUI* rename = menu.GetMenuItemById(9);
        ASSERT_NE(rename, nullptr);
        const POINT p = centreOnScreen(rename);
        ASSERT_TRUE(dui::x11input::moveTo(p.x, p.y));
        ASSERT_TRUE(dui::x11input::click(p.x, p.y, 1));
    });
    Vessa::CMyFileElementUI* row = rowOf(list(), file);
    ASSERT_NE(row, nullptr);
    DuiLib::CControlUI* icon = row->FindSubControl(L"myFile_icon");
    ASSERT_NE(icon, nullptr);
    const POINT over = centreOnScreen(icon);
    ASSERT_TRUE(dui::x11input::moveTo(over.x, over.y));
    ASSERT_TRUE(dui::x11input::click(over.x, over.y, 3));
    ASSERT_TRUE(waitTyping([&] { return !shown.empty(); })) << "no menu";
    // A text file, online preview off: open, cancel sync and set sync are a folder's; the online
    // items and unzip are not offered.
    EXPECT_EQ((std::set<int>{1, 2, 3, 6, 7, 8, 9, 10}), shown);
    DuiLib::CControlUI* name = rowOf(list(), file)->FindSubControl(L"myFile_listName");
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(waitTyping([&] { return name->IsFocused(); })) << "the menu's rename opened no name";
    screenshot("myfilemenus", manager, "renaming");
    // The keyboard follows the pointer: back over the page from the menu's place.
    const POINT typing = centreOnScreen(name);
    ASSERT_TRUE(dui::x11input::moveTo(typing.x + 5, typing.y));
    ASSERT_TRUE(dui::x11input::moveTo(typing.x, typing.y));
    pump();
    // Return keeps the name as it is.
    ASSERT_TRUE(dui::x11input::key(XK_Return, true));
    ASSERT_TRUE(dui::x11input::key(XK_Return, false));
    ASSERT_TRUE(waitTyping([&] { return !name->IsFocused(); }));
    EXPECT_EQ(1u, children(0).count(isChinese() ? "笔记0.txt" : "notes0.txt"));
    pump();

    // The file pressed and dragged onto the folder's row, the move confirmed.
    const size_t ends = taskEnds();
    const size_t asked = answeredNotices().size();
    answerNotice(true);
    row = rowOf(list(), file);
    const POINT from = centreOnScreen(row->FindSubControl(L"myFile_icon"));
    const POINT to = centreOnScreen(rowOf(list(), box)->FindSubControl(L"myFile_icon"));
    ASSERT_TRUE(dui::x11input::moveTo(from.x, from.y));
    // Away and back first: a press at the place of the last click would make a double-click.
    ASSERT_TRUE(dui::x11input::moveTo(from.x, from.y + 200));
    pump();
    ASSERT_TRUE(dui::x11input::moveTo(from.x, from.y));
    ASSERT_TRUE(dui::x11input::button(1, true));
    ASSERT_TRUE(waitTyping([&] { return list()->GetSelects().size() == 1u; }));
    glide(from, to, 12);
    ASSERT_TRUE(dui::x11input::button(1, false));
    ASSERT_TRUE(waitTyping([&] { return answeredNotices().size() == asked + 1; })) << "no question";
    EXPECT_EQ(msgText(L"msg_moveConfirm_notice"), answeredNotices().back());
    waitForTaskEnds(ends, 1);
    ASSERT_TRUE(waitTyping([&] { return children(box).size() == 1u; }));
    EXPECT_EQ(file, children(box).begin()->second);
    EXPECT_EQ(0u, children(0).count(isChinese() ? "笔记0.txt" : "notes0.txt"));
    ASSERT_TRUE(waitTyping([&] { return rowOf(list(), file) == nullptr; })) << "the moved row stays";
    screenshot("myfilemenus", manager, "moved");

    enter(empty);
    ASSERT_TRUE(waitTyping([&] { return ctl(L"myFile_noFiles")->IsVisible(); }));
    EXPECT_FALSE(ctl(L"myFile_files")->IsVisible());
    screenshot("myfilemenus", manager, "empty");
}

INSTANTIATE_TEST_SUITE_P(Languages, MyFileMenusX11Test,
                         ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

}  // namespace
