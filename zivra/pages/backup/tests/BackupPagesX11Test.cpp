// The backup pages on a real X server (Xvfb) in both languages, in the real main window: the
// panel shown by an XTest click on the navigation, the folder chooser opened by the start button
// with its computer opened, and the failure list opened by the failed count, each closed by real
// clicks. Screenshots go to ZIVRA_TEST_ARTEFACTS as backup_<language>_<panel|chooser|failures>.png.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zivra/controls/TreeNodes.h"
#include "zivra/pages/backup/tests/BackupPageFixture.h"
#include "zivra/testkit/PageWindowTest.h"
#include "zivra/testkit/X11WindowTest.h"

namespace {

class BackupPagesX11Test
    : public backuptest::BackupPage<zivratest::X11WindowTest<zivratest::PageWindowTest>> {
protected:
    bool startsInSetUp() const override { return false; }
};

TEST_P(BackupPagesX11Test, ThePanelTheChooserAndTheFailureListByRealClicks) {
    startMainWindow();
    ASSERT_TRUE(viewable(&mainManager()));
    xclick(L"leftRegion_backup");
    ASSERT_TRUE(waitFor([&] { return ctl(L"fullBackup_noTask")->IsVisible(); }));
    screenshot("backup", &mainManager(), "panel_notask");

    bool chooserShown = false;
    onModal(L"StartFullBackUpDialog", [&](DuiLib::CWindowWnd&) {
        DuiLib::CPaintManagerUI* manager = managerOf(L"fullBackUpTree_localTreeView");
        ASSERT_NE(nullptr, manager);
        ASSERT_TRUE(viewable(manager));
        xclick(L"fullBackup_treeItem_expand");  // the computer's
        auto* tree =
            dynamic_cast<DuiLib::CTreeViewUI*>(manager->FindControl(L"fullBackUpTree_localTreeView"));
        ASSERT_TRUE(waitFor([&] { return tree->GetCount() >= 2; }));
        screenshot("backup", manager, "chooser");
        chooserShown = true;
        xclick(L"fullBackUpTree_cancel");
    });
    xclick(L"fullBackup_start");
    ASSERT_TRUE(
        waitFor([&] { return chooserShown && FindWindowW(L"StartFullBackUpDialog", nullptr) == nullptr; }));

    std::vector<std::wstring> names;
    for (int i = 0; i < 12; ++i) names.push_back(L"report-" + std::to_wstring(i) + L".docx");
    failedTask(names);
    screenshot("backup", &mainManager(), "panel_failures");
    bool listShown = false;
    onModal(L"FullBackUpErrorDialog", [&](DuiLib::CWindowWnd&) {
        DuiLib::CPaintManagerUI* manager = managerOf(L"FullBackUpError_ListView");
        ASSERT_NE(nullptr, manager);
        ASSERT_TRUE(viewable(manager));
        auto* list = dynamic_cast<DuiLib::CListUI*>(manager->FindControl(L"FullBackUpError_ListView"));
        EXPECT_EQ(12, list->GetCount());
        screenshot("backup", manager, "failures");
        listShown = true;
        xclick(L"FullBackUpError_close_btn");
    });
    xclick(L"fullBackup_failed_count");
    ASSERT_TRUE(
        waitFor([&] { return listShown && FindWindowW(L"FullBackUpErrorDialog", nullptr) == nullptr; }));
}

INSTANTIATE_TEST_SUITE_P(Languages, BackupPagesX11Test,
                         ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

}  // namespace
