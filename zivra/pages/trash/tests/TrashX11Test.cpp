// The recycle bin on a real X server (Xvfb) in both languages: a right-click on a row through
// XTest opens the row menu, "restore" is chosen from it with a real click, and the item goes back
// to its folder. Screenshots go to ZIVRA_TEST_ARTEFACTS as trash_<language>_<page|menu>.png.
#include <gtest/gtest.h>

#include "zivra/pages/trash/tests/TrashPageFixture.h"
#include "zivra/testkit/X11WindowTest.h"

namespace {

using trashtest::kAlice;

class TrashX11Test : public zivratest::X11WindowTest<trashtest::TrashPage> {
protected:
    bool startsInSetUp() const override { return false; }
};

TEST_P(TrashX11Test, ARightClickOnARowRestoresItThroughTheMenu) {
    startMainWindow();
    const int64_t home = makeFolder(kAlice, 0, isChinese() ? "文档" : "Documents");
    const std::vector<int64_t> ids = makeChildren(kAlice, home, 3, "plan-", 1, true);
    openOwnTrash();
    ASSERT_TRUE(waitForPaths(0, 3));
    DuiLib::CPaintManagerUI* manager = &mainManager();
    ASSERT_TRUE(viewable(manager));
    screenshot("trash", manager, "page");

    // The row under the pointer is selected by the press, then the menu opens.
    Vessa::TrashListContainerElement* row = rowOf(ids[1]);
    ASSERT_NE(row, nullptr);
    list()->SelectItem(list()->GetItemIndex(row));
    const RECT pos = row->GetPos();
    POINT p{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2};
    ClientToScreen(manager->GetPaintWindow(), &p);
    bool chose = false;
    onModal(L"DuiMenuWnd", [&](DuiLib::CWindowWnd& window) {
        auto& menu = static_cast<DuiLib::CMenuWnd&>(window);
        ASSERT_TRUE(viewable(&menu.Manager()));
        screenshot("trash", &menu.Manager(), "menu");
        DuiLib::CMenuElementUI* restore = menu.GetMenuItemById(1);
        ASSERT_NE(restore, nullptr);
        const RECT r = restore->GetPos();
        POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(window.GetHWND(), &at);
        ASSERT_TRUE(dui::x11input::click(at.x, at.y));
        chose = waitFor([&] { return !IsWindow(window.GetHWND()) || !IsWindowVisible(window.GetHWND()); });
    });
    ASSERT_TRUE(dui::x11input::click(p.x, p.y, 3));
    ASSERT_TRUE(waitFor([&] { return !requests("PUT", "/trash/1001/batch/restore").empty(); }));
    EXPECT_TRUE(chose);
    ASSERT_TRUE(waitFor([&] { return rows().size() == 2u; }));
    EXPECT_EQ(nullptr, rowOf(ids[1]));
    EXPECT_EQ(msgText(L"msg_trash_restorebatch_succeed"), stripText());
    screenshot("trash", manager, "restored");
}

INSTANTIATE_TEST_SUITE_P(Languages, TrashX11Test, ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

}  // namespace
