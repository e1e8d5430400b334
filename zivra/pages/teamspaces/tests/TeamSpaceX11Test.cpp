// The team-space page on a real X server (Xvfb) in both languages, driven through XTest: a double
// click on a team space's tile opens its rows, a click on the search button searches the team
// space for the box's word, a click on a hit's folder opens that folder with the hit selected, and
// the breadcrumb's top-folder button goes back to the team space's top. Screenshots go to
// ZIVRA_TEST_ARTEFACTS as teamspace_<language>_<tiles|rows|search|folder|crumb>.png.
#include <gtest/gtest.h>

#include "zivra/pages/teamspaces/tests/TeamSpacePageFixture.h"
#include "zivra/testkit/X11WindowTest.h"

namespace {

using teamspacetest::kTeamOne;

class TeamSpaceX11Test : public zivratest::X11WindowTest<teamspacetest::TeamSpacePage> {
protected:
    bool startsInSetUp() const override { return false; }

    // The screen point at the centre of a control.
    POINT centre(DuiLib::CControlUI* control) {
        const RECT pos = control->GetPos();
        POINT p{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2};
        ClientToScreen(control->GetManager()->GetPaintWindow(), &p);
        return p;
    }
    ::testing::AssertionResult doubleClick(DuiLib::CControlUI* control) {
        if (control == nullptr) return ::testing::AssertionFailure() << "no control";
        const POINT p = centre(control);
        if (!dui::x11input::moveTo(p.x, p.y) || !dui::x11input::click(p.x, p.y) ||
            !dui::x11input::click(p.x, p.y))
            return ::testing::AssertionFailure() << "XTest refused the clicks";
        return ::testing::AssertionSuccess();
    }
    DuiLib::CControlUI* rowNamed(const std::wstring& name) {
        for (auto* row : itemsOf(fileRows()))
            if (row->getFileNode().fileInfo.name == name) return row;
        return nullptr;
    }
};

TEST_P(TeamSpaceX11Test, TilesRowsBreadcrumbAndSearchAnswerRealInput) {
    startMainWindow();
    const std::string folderName = isChinese() ? "项目文档" : "Project papers";
    const int64_t folder = makeFolder(kTeamOne, 0, folderName);
    children(kTeamOne, folder, 12, "plan-", 1, ".docx", 2048, 3600000);
    children(kTeamOne, 0, 3, "budget-", 1, ".xlsx", 4096, 86400000);
    openPage();
    DuiLib::CPaintManagerUI* manager = &mainManager();
    ASSERT_TRUE(viewable(manager));
    ASSERT_TRUE(waitFor([&] { return spaceElement(kTeamOne) != nullptr; }));
    screenshot("teamspace", manager, "tiles");

    // The team space's tile, double-clicked: its top folder as rows.
    ASSERT_TRUE(doubleClick(spaceElement(kTeamOne)));
    ASSERT_TRUE(waitFor([&] { return current().id == 0 && !itemsOf(fileRows()).empty(); }));
    EXPECT_EQ(1, current().viewMode);
    screenshot("teamspace", manager, "rows");

    // A word in the search box, then a click on its search button: the hits of the whole team
    // space. (The word is put into the box: keys sent through XTest did not reach the box's
    // native edit under Xvfb.)
    auto* search = dynamic_cast<Vessa::CSearchTxtUI*>(ctl(L"teamSpace_fileSearchtxt"));
    ASSERT_NE(search, nullptr);
    xclick(L"teamSpace_fileSearchtxt");
    pump();
    search->setSearchText(L"plan");
    xclick(L"teamSpace_fileSearch");
    ASSERT_TRUE(waitFor([&] { return current().keyword == L"plan" && itemsOf(searchRows()).size() == 12u; }))
        << "the box holds '" << zplat::wideToUtf8(text(L"teamSpace_fileSearchtxt")) << "'";
    EXPECT_TRUE(shown(L"teamSpace_count"));
    screenshot("teamspace", manager, "search");

    // The folder of a hit, clicked on its row (the row lets its children take the mouse while it
    // is under the pointer): that folder, with the hit selected.
    Vessa::CTeamspaceFileElementUI* hit = itemsOf(searchRows())[3];
    const int64_t hitId = hit->getFileNode().fileInfo.id;
    DuiLib::CControlUI* path = hit->FindSubControl(L"teamSpace_List_path");
    ASSERT_NE(path, nullptr);
    const POINT at = centre(path);
    ASSERT_TRUE(dui::x11input::moveTo(at.x - 2, at.y));
    ASSERT_TRUE(dui::x11input::moveTo(at.x, at.y));
    pump();
    ASSERT_TRUE(dui::x11input::click(at.x, at.y));
    ASSERT_TRUE(waitFor([&] { return current().id == folder && itemsOf(fileRows()).size() == 12u; }));
    EXPECT_TRUE(current().keyword.empty());
    EXPECT_FALSE(shown(L"teamSpace_count")) << "the count is the search's";
    const std::vector<int> selected = fileRows()->GetSelects();
    ASSERT_EQ(1u, selected.size());
    EXPECT_EQ(hitId, itemsOf(fileRows())[static_cast<size_t>(selected[0])]->getFileNode().fileInfo.id);
    screenshot("teamspace", manager, "folder");

    // The breadcrumb's button of the top folder.
    ASSERT_TRUE(waitFor([&] { return ctl(L"teamSpace_groupMain_0") != nullptr; }));
    xclick(L"teamSpace_groupMain_0");
    ASSERT_TRUE(
        waitFor([&] { return current().id == 0 && rowNamed(zplat::utf8ToWide(folderName)) != nullptr; }));
    screenshot("teamspace", manager, "crumb");
}

INSTANTIATE_TEST_SUITE_P(Languages, TeamSpaceX11Test,
                         ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

}  // namespace
