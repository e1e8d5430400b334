// The first-run backup guide in the real main window signed in to the test cloud: an
// administrator's first mouse move opens the install page on timer 1001; OK and the system close
// lead to the backup page, its close button stays; with the backup started, only the informative
// page shows and any click closes it. The page kit leaves the guide off; these tests arm it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fullsave/engine/FullsaveMgr.h"
#include "zivra/shell/MainFrame.h"
#include "zivra/testkit/PageWindowTest.h"

namespace {

const wchar_t kInstall[] = L"DUI_CBACKLEAD_2_CLS_NAME";
const wchar_t kUpgrade[] = L"DUI_CBACKLEAD_1_CLS_NAME";

class BackupGuideTest : public zivratest::PageWindowTest {
protected:
    // The page the main window's page area shows.
    int shownPage() {
        auto* pages = dynamic_cast<DuiLib::CTabLayoutUI*>(mainManager().FindControl(L"tb_listView"));
        return pages != nullptr ? pages->GetCurSel() : -1;
    }
    // The guide armed as a first run arms it, then the first mouse move and the timer.
    void firstMouseMove() {
        mainFrame().firstRunGuidePending = true;
        holdClock();
        PostMessageW(mainFrame().GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(400, 300));
        pump();
        advance(99);
        ASSERT_TRUE(unscriptedModals().empty()) << "nothing before the timer";
        advance(1);
        pump();
    }
};

struct InstallCase {
    const char* what;
    int closeWith;  // 0 OK, 1 the system close, 2 the page's close button
    bool backupPageShown;
};

TEST_F(BackupGuideTest, TheInstallPageLeadsToTheBackupPageUnlessItsCloseButtonWasUsed) {
    const InstallCase cases[] = {
        {"OK", 0, true},
        {"the system close", 1, true},
        {"the page's close button", 2, false},
    };
    for (const InstallCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(notify(L"leftRegion_myFile", L"selectchanged"));
        pump();
        const int before = shownPage();
        ASSERT_NE(7, before);
        int shown = 0;
        onModal(kInstall, [&](DuiLib::CWindowWnd& window) {
            ++shown;
            pump();
            EXPECT_NE(nullptr, ctl(L"backupguide_close"));
            if (c.closeWith == 0) {
                EXPECT_TRUE(click(L"backupguide_ok"));
            } else if (c.closeWith == 1) {
                PostMessageW(window.GetHWND(), WM_SYSCOMMAND, SC_CLOSE, 0);
            } else {
                EXPECT_TRUE(click(L"backupguide_close"));
            }
        });
        firstMouseMove();
        EXPECT_EQ(1, shown);
        EXPECT_EQ(c.backupPageShown ? 7 : before, shownPage());
        if (c.backupPageShown) {
            auto* option = dynamic_cast<DuiLib::COptionUI*>(mainManager().FindControl(L"leftRegion_backup"));
            ASSERT_NE(nullptr, option);
            EXPECT_TRUE(option->IsSelected());
        }
    }
}

TEST_F(BackupGuideTest, WithTheBackupStartedOnlyTheInformativePageShowsAndAnyClickClosesIt) {
    std::filesystem::create_directories(drivePath("data"));
    FullsaveMgr* engine = FullsaveMgr::getInstance(userContext());
    ASSERT_EQ(0, engine->setBackupTask({L"C:\\data"}, {}, 0, L"", L"Backup of guide"));
    // The engine's own thread starts the first run.
    ASSERT_TRUE(waitFor([&] { return engine->hasStarted(); }, 60000));
    int shown = 0;
    onModal(kUpgrade, [&](DuiLib::CWindowWnd&) {
        ++shown;
        pump();
        EXPECT_EQ(nullptr, ctl(L"backupguide_close"));
        // Any click closes it, even one on its picture.
        EXPECT_TRUE(notify(L"backupguide_picture", L"click"));
    });
    const int before = shownPage();
    firstMouseMove();
    EXPECT_EQ(1, shown);
    EXPECT_EQ(before, shownPage()) << "the informative page leads nowhere";
}

TEST_F(BackupGuideTest, TheGuideComesOnceForTheFirstMouseMove) {
    int shown = 0;
    onModal(kInstall, [&](DuiLib::CWindowWnd&) {
        ++shown;
        EXPECT_TRUE(click(L"backupguide_close"));
    });
    firstMouseMove();
    PostMessageW(mainFrame().GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(410, 310));
    pump();
    advance(200);
    pump();
    EXPECT_EQ(1, shown);
}

}  // namespace
