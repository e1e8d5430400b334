// The My Files page on a real X server (Xvfb) in both languages: through XTest a double-click on a
// folder row enters it, the back button returns, and a click on the name header sorts. Screenshots
// go to ZIVRA_TEST_ARTEFACTS as myfiles_<language>_<root|folder|sorted>.png.
#include <gtest/gtest.h>

#include "platform/dui/X11Input.h"
#include "zivra/pages/myfiles/tests/MyFilesPageFixture.h"
#include "zivra/testkit/X11WindowTest.h"

namespace {

using myfilestest::MyFilesPage;

class MyFilesX11Test : public zivratest::X11WindowTest<MyFilesPage> {
protected:
    POINT centreOnScreen(DuiLib::CControlUI* control) {
        const RECT pos = control->GetPos();
        POINT p{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2};
        ClientToScreen(mainManager().GetPaintWindow(), &p);
        return p;
    }
};

TEST_P(MyFilesX11Test, DoubleClickIntoAFolderBackAndAHeaderClick) {
    const int64_t folder = seedOne(0, isChinese() ? "项目" : "Projects", 0);
    seed(folder, 4, isChinese() ? "计划" : "plan-", 1, ".docx");
    seed(0, 6, isChinese() ? "报告" : "report-", 1, ".txt");
    openRoot();
    DuiLib::CPaintManagerUI* manager = &mainManager();
    ASSERT_TRUE(viewable(manager));
    screenshot("myfiles", manager, "root");

    Vessa::CMyFileElementUI* row = rowOf(list(), folder);
    ASSERT_NE(row, nullptr);
    // On the icon, which takes no mouse of its own: the row gets both clicks (its name would take
    // the second one once the first made the row active).
    DuiLib::CControlUI* icon = row->FindSubControl(L"myFile_icon");
    ASSERT_NE(icon, nullptr);
    const POINT p = centreOnScreen(icon);
    ASSERT_TRUE(dui::x11input::moveTo(p.x, p.y));
    ASSERT_TRUE(dui::x11input::click(p.x, p.y, 1));
    ASSERT_TRUE(dui::x11input::click(p.x, p.y, 1));
    const bool entered =
        waitTyping([&] { return page()->navStack.size() == 2u && idsOf(list()).size() == 4u; });
    std::string sent;
    for (const auto& n : notifications()) sent += zplat::wideToUtf8(n.sender + L":" + n.type) + " ";
    ASSERT_TRUE(entered) << sent << " selected " << list()->GetSelects().size();
    EXPECT_EQ(folder, page()->navStack.back().folder.fileInfo.id);
    screenshot("myfiles", manager, "folder");

    xclick(L"myFile_back");
    ASSERT_TRUE(waitTyping([&] { return page()->navIndex == 0u && idsOf(list()).size() == 7u; }));

    xclick(L"myFile_listHeaderItemName");
    ASSERT_TRUE(waitTyping(
        [&] { return page()->sortOrder.direction == "asc" && shown(L"myFile_listHeaderItemNameSortIcon"); }));
    xclick(L"myFile_listHeaderItemName");
    ASSERT_TRUE(waitTyping([&] { return page()->sortOrder.direction == "desc"; }));
    EXPECT_EQ("name", page()->sortOrder.field);
    screenshot("myfiles", manager, "sorted");
}

INSTANTIATE_TEST_SUITE_P(Languages, MyFilesX11Test,
                         ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

}  // namespace
