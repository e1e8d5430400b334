// The transfer list in the real main window on a real X server (Xvfb), in both languages: the
// page opened from the left navigation, both tabs chosen and the failure list of a failed folder
// upload opened, each by a real XTest click. Screenshots go to ZIVRA_TEST_ARTEFACTS as
// transfers_<language>_<running|completed|failures>.png.
#include <gtest/gtest.h>

#include "zivra/pages/transfers/tests/TransfersPageFixture.h"
#include "zivra/testkit/X11WindowTest.h"

namespace {

class TransfersX11Test : public zivratest::X11WindowTest<transferstest::TransfersPage> {
protected:
    bool startsInSetUp() const override { return false; }
};

TEST_P(TransfersX11Test, BothTabsAndTheFailureListOpenByClicks) {
    startMainWindow();
    ASSERT_TRUE(uploadFailing(makeLocalFolder(isChinese() ? "报告" : "reports", 3), L"failed-group", 3));
    auto done = std::make_shared<st_AsyncTransCompleteNode>();
    done->groupId = L"done-group";
    done->name = isChinese() ? L"季度计划.docx" : L"quarterly plan.docx";
    done->type = 2;
    done->fileType = 1;
    done->size = 48213;
    done->parent = L"C:\\down";
    done->completeTime = Vessa::unixNowSeconds();
    ASSERT_EQ(0, engine()->addHistoricalTask(done));
    DuiLib::CPaintManagerUI* manager = &mainManager();
    ASSERT_TRUE(viewable(manager));

    xclick(L"leftRegion_transfersList");
    ASSERT_TRUE(waitFor([&] { return page()->findRunningRow(L"failed-group") != nullptr; }));
    // The failure's notice strip floats over the tabs until it goes.
    hideStrip();
    screenshot("transfers", manager, "running");

    xclick(L"transTask_completeTable");
    ASSERT_TRUE(
        waitFor([&] { return groupsOf(completedList()) == std::vector<std::wstring>{L"done-group"}; }));
    screenshot("transfers", manager, "completed");

    // Choosing the running tab counts the engine's transfers again: the badge shows the failed one.
    xclick(L"transTask_uploadTable");
    EXPECT_TRUE(
        waitFor([&] { return badge() == L"1" && page()->findRunningRow(L"failed-group") != nullptr; }));
    screenshot("transfers", manager, "badge");
    int rows = -1;
    onModal(L"TransTaskShowErrorDialog", [&](DuiLib::CWindowWnd& window) {
        DuiLib::CPaintManagerUI* dialog = managerOf(L"BackUpError_ListView");
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(viewable(dialog));
        auto* list = dynamic_cast<DuiLib::CListUI*>(ctl(L"BackUpError_ListView"));
        rows = list != nullptr ? list->GetCount() : -1;
        screenshot("transfers", dialog, "failures");
        xclick(L"BackUpError_cancel");
        EXPECT_TRUE(
            waitFor([&] { return !IsWindow(window.GetHWND()) || !IsWindowVisible(window.GetHWND()); }));
    });
    Vessa::TransTaskListContainerElement* row = page()->findRunningRow(L"failed-group");
    ASSERT_NE(row, nullptr);
    const RECT pos = part(row, L"transTask_item_status_describe")->GetPos();
    POINT p{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2};
    ClientToScreen(manager->GetPaintWindow(), &p);
    ASSERT_TRUE(dui::x11input::click(p.x, p.y));
    EXPECT_TRUE(waitFor([&] { return rows != -1; }, 30000));
    EXPECT_EQ(3, rows);
}

INSTANTIATE_TEST_SUITE_P(Languages, TransfersX11Test,
                         ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

}  // namespace
