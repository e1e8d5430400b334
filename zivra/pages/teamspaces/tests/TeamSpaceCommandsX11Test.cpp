// A team space's commands on a real X server (Xvfb) in both languages, in the real main window:
// a file row selected by an XTest click (the tool bar then offers the file's commands) and its
// context menu opened by a click of the right button, "Copy or move" chosen in it by
// a click, the team space's folder picker driven by clicks until the copy lands in the folder
// chosen, and files dropped on a folder row uploaded into that folder. Screenshots go to
// ZIVRA_TEST_ARTEFACTS as teamspace_<language>_<commands|menu|picker|copied|dropped>.png.
#include <gtest/gtest.h>

#include "platform/dui/DragDrop.h"
#include "zivra/pages/teamspaces/tests/TeamSpaceCommandsFixture.h"
#include "zivra/testkit/X11WindowTest.h"

namespace {

using teamspacetest::kSpace;

class TeamSpaceCommandsX11Test : public zivratest::X11WindowTest<teamspacetest::TeamSpaceCommands> {
protected:
    bool startsAfterSeed() const override { return false; }

    POINT screenCentre(DuiLib::CControlUI* control) {
        const RECT pos = control->GetPos();
        POINT p{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2};
        ClientToScreen(control->GetManager()->GetPaintWindow(), &p);
        return p;
    }
    ::testing::AssertionResult xclickOn(DuiLib::CControlUI* control, int button = 1, bool twice = false) {
        if (control == nullptr) return ::testing::AssertionFailure() << "no control";
        const POINT p = screenCentre(control);
        if (!dui::x11input::moveTo(p.x - 2, p.y) || !dui::x11input::moveTo(p.x, p.y))
            return ::testing::AssertionFailure() << "XTest refused the move";
        pump();
        if (!dui::x11input::click(p.x, p.y, button) || (twice && !dui::x11input::click(p.x, p.y, button)))
            return ::testing::AssertionFailure() << "XTest refused the click";
        return ::testing::AssertionSuccess();
    }
    Vessa::CommonFileDialogTreeNode* pickerNode(DuiLib::CTreeViewUI* tree, const std::wstring& name) {
        for (int i = 0; tree != nullptr && i < tree->GetCount(); ++i) {
            auto* node = dynamic_cast<Vessa::CommonFileDialogTreeNode*>(tree->GetItemAt(i));
            if (node != nullptr && node->item()->name == name) return node;
        }
        return nullptr;
    }
};

TEST_P(TeamSpaceCommandsX11Test, TheMenuThePickerAndADropAnswerRealInput) {
    startMainWindow();
    const std::wstring folderName = isChinese() ? L"收件箱" : L"Inbox";
    const int64_t inbox = makeFolder(kSpace, 0, zplat::wideToUtf8(folderName));
    children(kSpace, 0, 3, isChinese() ? "计划-" : "plan-", 1, ".docx", 2048, 3600000);
    const std::wstring planName = isChinese() ? L"计划-1.docx" : L"plan-1.docx";
    openProjects();
    DuiLib::CPaintManagerUI* manager = &mainManager();
    ASSERT_TRUE(viewable(manager));
    ASSERT_TRUE(waitFor([&] { return row(planName) != nullptr && row(folderName) != nullptr; }));

    // The file row clicked, then its context menu by the right button.
    ASSERT_TRUE(xclickOn(row(planName)));
    ASSERT_TRUE(waitFor([&] { return fileRows()->GetSelects().size() == 1u; }));
    // The click's selection reaches the tool bar: the file's own buttons come.
    EXPECT_TRUE(waitFor([&] { return shown(L"teamSpace_downFile") && shown(L"teamSpace_more"); }));
    screenshot("teamspace", manager, "commands");
    bool menuShown = false, pickerShown = false;
    onModal(L"DuiMenuWnd", [&](DuiLib::CWindowWnd& window) {
        auto* menu = dynamic_cast<DuiLib::CMenuWnd*>(&window);
        ASSERT_NE(menu, nullptr);
        struct Closer {
            DuiLib::CWindowWnd& window;
            ~Closer() {
                if (IsWindow(window.GetHWND())) window.Close(0);
            }
        } closer{window};
        ASSERT_TRUE(viewable(&menu->Manager()));
        DuiLib::CMenuElementUI* copyMove = menu->GetMenuItemById(3);
        ASSERT_NE(copyMove, nullptr);
        ASSERT_TRUE(copyMove->IsVisible());
        EXPECT_FALSE(menu->GetMenuItemById(9)->IsVisible()) << "an unlocked file offers no unlock";
        menuShown = true;
        screenshot("teamspace", &menu->Manager(), "menu");
        ASSERT_TRUE(xclickOn(copyMove));
        waitFor([&] { return !IsWindow(window.GetHWND()); }, 5000);
    });
    onModal(L"CommonLoadingFrame", [](DuiLib::CWindowWnd&) {});
    onModal(commonText(L"comment_save"), [&](DuiLib::CWindowWnd& window) {
        struct Closer {
            DuiLib::CWindowWnd& window;
            ~Closer() {
                if (IsWindow(window.GetHWND())) window.Close(0);
            }
        } closer{window};
        DuiLib::CPaintManagerUI* own = managerOf(L"CommonFileDialog_treeView");
        ASSERT_NE(own, nullptr);
        ASSERT_TRUE(viewable(own));
        auto* tree = static_cast<DuiLib::CTreeViewUI*>(own->FindControl(L"CommonFileDialog_treeView"));
        Vessa::CommonFileDialogTreeNode* top = nullptr;
        ASSERT_TRUE(waitFor([&] { return (top = pickerNode(tree, spacesTop())) != nullptr; }, 30000));
        ASSERT_TRUE(xclickOn(top, 1, true));
        Vessa::CommonFileDialogTreeNode* target = nullptr;
        ASSERT_TRUE(waitFor([&] { return (target = pickerNode(tree, folderName)) != nullptr; }, 30000));
        ASSERT_TRUE(xclickOn(target));
        DuiLib::CControlUI* copy = own->FindControl(L"CommonFileDialog_button_copy");
        ASSERT_NE(copy, nullptr);
        ASSERT_TRUE(waitFor([&] { return copy->IsEnabled(); }));
        pickerShown = true;
        screenshot("teamspace", own, "picker");
        ASSERT_TRUE(xclickOn(copy));
        waitFor([&] { return !IsWindow(window.GetHWND()); }, 10000);
    });
    ASSERT_TRUE(xclickOn(row(planName), 3));
    ASSERT_TRUE(waitFor(
        [&] { return pickerShown && childrenOn(inbox).count(zplat::wideToUtf8(planName)) == 1; }, 60000))
        << "menu " << menuShown << " picker " << pickerShown << " strip " << zplat::wideToUtf8(stripText());
    EXPECT_EQ(1u, childrenOn(0).count(zplat::wideToUtf8(planName))) << "a copy leaves the file";
    screenshot("teamspace", manager, "copied");

    // Files dropped on the folder's row go into that folder.
    const std::wstring first = localFile("drop/notes.txt", "dropped on the folder's row");
    const std::wstring second =
        localFile(isChinese() ? "drop/备忘.txt" : "drop/memo.txt", "and a second one");
    onModal(L"CommonLoadingFrame", [](DuiLib::CWindowWnd&) {});
    const RECT place = row(folderName)->GetPos();
    dui::injectDrop(manager->GetPaintWindow(), POINT{place.left + 20, (place.top + place.bottom) / 2},
                    {first, second});
    pump();
    EXPECT_TRUE(dropStripShown());
    screenshot("teamspace", manager, "dropped");
    EXPECT_TRUE(waitFor([&] { return childrenOn(inbox).size() == 3u; }, 60000)) << childrenOn(inbox).size();
    EXPECT_TRUE(unscriptedModals().empty());
}

INSTANTIATE_TEST_SUITE_P(Languages, TeamSpaceCommandsX11Test,
                         ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

}  // namespace
