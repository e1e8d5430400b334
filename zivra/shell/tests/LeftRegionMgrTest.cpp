// The left navigation over the page stand-ins, in a window of the main window's skin, on the
// test's held clock: page switches (first showings and later ones), the selections made by code,
// the full-backup refusal, and the refresh queue's coalescing, stale flags and page mapping.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/session/NotifyMgr.h"
#include "common/session/UserContext.h"
#include "platform/clock/Clock.h"
#include "tools/testkit/TempDir.h"
#include "tools/testkit/session/RecordingWindow.h"
#include "zivra/shell/LeftRegionMgr.h"
#include "zivra/shell/tests/PagesTestSupport.h"
#include "zivra/testkit/HostFrame.h"
#include "zivra/testkit/SignedInWindowTest.h"
#include "zivra/testkit/fakes/ShellFakes.h"
#include "zivra/ui_kit/UserConfig.h"

namespace {

using Vessa::LeftRegionMgr;

// The calls a step recorded, without the page managers' first makings.
std::vector<std::string> pageCalls() {
    std::vector<std::string> calls;
    for (const std::string& call : zivratest::recordedCalls()) {
        if (call.find("::getInstance") == std::string::npos && call.rfind("MyFileMgr share", 0) != 0)
            calls.push_back(call);
    }
    return calls;
}

class LeftRegionMgrTest : public zivratest::SignedInWindowTest {
protected:
    void SetUp() override {
        SignedInWindowTest::SetUp();
        holdClock();
        ASSERT_TRUE(shelltest::recordSignedInUser(userContext()));
        Vessa::setUserConfigValue(L"SETTINGS", L"PersonalOnOff", 1);
        host = std::make_unique<zivratest::HostFrame>(hostSkin());
        ASSERT_TRUE(host->open());
        userContext()->getNotifyMgr()->addNotifyWnd(mainWindow.handle());
        navigation = LeftRegionMgr::getInstance(userContext(), &host->manager());
        zivratest::clearRecordedCalls();
    }
    void TearDown() override {
        delete navigation;  // joins the worker
        if (userContext() != nullptr) userContext()->getNotifyMgr()->removeNotifyWnd(mainWindow.handle());
        host.reset();
        SignedInWindowTest::TearDown();
    }
    virtual std::wstring hostSkin() const { return L"mainFrame.xml"; }

    int shownTab() {
        auto* tabs = static_cast<DuiLib::CTabLayoutUI*>(host->find(L"tb_listView"));
        return tabs != nullptr ? tabs->GetCurSel() : -2;
    }
    void select(int page) {
        static const wchar_t* const keys[] = {
            L"myFile_selectchanged",     L"myLink_selectchanged",    L"share2Me_selectchanged",
            L"myShare_selectchanged",    L"teamSpace_selectchanged", L"transfersList_selectchanged",
            L"trashFrame_selectchanged", L"backup_selectchanged",    L"other_selectchanged"};
        DuiLib::TNotifyUI notification{};
        notification.sType = L"selectchanged";
        navigation->executeFunc(keys[page], notification);
    }

    // Starts the worker with a request of its own and waits until its first pass is over: from
    // then on it sleeps until the test moves the clock.
    void startWorker() {
        navigation->postRefresh(0, 1001, 1);
        ASSERT_TRUE(waitFor([] { return Vessa::leftregion_testing::completedRefreshPasses() >= 1; }));
    }
    // One pass of the worker: the clock moves 500 ms and the pass that this wakes ends.
    void pass() {
        const uint64_t before = Vessa::leftregion_testing::completedRefreshPasses();
        advance(500);
        ASSERT_TRUE(
            waitFor([before] { return Vessa::leftregion_testing::completedRefreshPasses() > before; }));
    }
    // The refresh notifications (118) received for that folder.
    size_t refreshesOf(int64_t folder) {
        size_t count = 0;
        for (const auto& received : mainWindow.received()) {
            if (received.number == 118 && received.strings.size() >= 3 &&
                received.strings[2] == std::u16string(ascii16(std::to_string(folder))))
                ++count;
        }
        return count;
    }
    size_t refreshCount() {
        size_t count = 0;
        for (const auto& received : mainWindow.received()) count += received.number == 118;
        return count;
    }
    static std::u16string ascii16(const std::string& ascii) {
        return std::u16string(ascii.begin(), ascii.end());
    }
    bool recorded(const std::string& call) {
        const auto calls = zivratest::recordedCalls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }

    std::unique_ptr<zivratest::HostFrame> host;
    sessiontest::RecordingWindow mainWindow;
    LeftRegionMgr* navigation = nullptr;
};

TEST_F(LeftRegionMgrTest, EachPageSwitchesTheTabAndBringsItsManagerUpOnFirstAndLaterShowings) {
    const struct {
        int page;
        std::vector<std::string> first;
        std::vector<std::string> later;
    } cases[] = {
        {0, {"MyFileMgr::initPage"}, {"MyFileMgr::focusView"}},
        {1, {"MyLinkMgr::initPage"}, {"MyLinkMgr::reloadPage"}},
        {2, {"Share2MeMgr::initPage"}, {"Share2MeMgr::focusView", "Share2MeMgr::reloadCurrentFolder"}},
        {3, {"MyShareMgr::initPage"}, {"MyShareMgr::reloadPage"}},
        {4, {"TeamSpaceMgr::initPage"}, {"TeamSpaceMgr::focusView", "TeamSpaceMgr::reloadCurrentView"}},
        {5, {"TransTaskMgr::initPage"}, {"TransTaskMgr::initPage"}},
        // Every selection through the router (re)initialises the recycle bin of the user.
        {6, {"TrashFrame::initPage 1001 myfile 1"}, {"TrashFrame::initPage 1001 myfile 1"}},
        {7, {"FullBackUpMgr::initPage"}, {}},
        {8, {}, {}},
    };
    host->find(L"msgFrame")->SetVisible(true);
    for (const auto& c : cases) {
        for (int showing = 0; showing < 2; ++showing) {
            SCOPED_TRACE("page " + std::to_string(c.page) + (showing == 0 ? " first" : " later"));
            host->find(L"msgFrame")->SetVisible(true);
            zivratest::clearRecordedCalls();
            select(c.page);
            EXPECT_EQ(pageCalls(), showing == 0 ? c.first : c.later);
            EXPECT_EQ(c.page, shownTab());
            EXPECT_EQ(c.page, navigation->getCurrentPage());
            EXPECT_TRUE(navigation->isPageOpen(c.page));
            EXPECT_FALSE(host->find(L"msgFrame")->IsVisible());
            EXPECT_TRUE(host->find(L"mainFrame")->IsVisible());
        }
    }
}

TEST_F(LeftRegionMgrTest, SelectionsByCodeSelectTheOptionOnlyWherePagesHaveOne) {
    const struct {
        int page;
        const wchar_t* option;  // selected afterwards; null: none
        bool switches;
    } cases[] = {
        {1, L"leftRegion_myLink", true},
        {2, L"leftRegion_share2Me", true},
        {4, L"leftRegion_teamSpace", true},
        {7, L"leftRegion_backup", true},
        {0, L"leftRegion_myFile", true},
        {6, nullptr, true},
        {3, nullptr, false},
        {5, nullptr, false},
        {8, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("page " + std::to_string(c.page));
        const int before = navigation->getCurrentPage();
        zivratest::clearRecordedCalls();
        navigation->selectLeftOption(c.page);
        EXPECT_EQ(c.switches ? c.page : before, navigation->getCurrentPage());
        EXPECT_EQ(c.switches ? c.page : before, shownTab());
        EXPECT_EQ(c.switches, navigation->isPageOpen(c.page));
        if (c.option != nullptr) {
            auto* option = static_cast<DuiLib::COptionUI*>(host->find(c.option));
            ASSERT_NE(nullptr, option);
            EXPECT_TRUE(option->IsSelected());
        }
        if (!c.switches) {
            EXPECT_TRUE(pageCalls().empty());
        }
    }
    // The recycle bin's page is initialised by the router's path alone.
    EXPECT_EQ(-1, zivratest::recordedIndex("TrashFrame::initPage"));
    EXPECT_FALSE(static_cast<DuiLib::COptionUI*>(host->find(L"leftRegion_trashFrame"))->IsSelected());
}

TEST_F(LeftRegionMgrTest, FullBackupIsRefusedWhileThePersonalSpaceIsOff) {
    select(2);
    Vessa::setUserConfigValue(L"SETTINGS", L"PersonalOnOff", 0);
    bool asked = false;
    onModal(L"VessaNoticeMsgFrame", [&](DuiLib::CWindowWnd&) {
        asked = true;
        EXPECT_TRUE(click(L"btn_ok"));
    });
    zivratest::clearRecordedCalls();
    select(7);
    EXPECT_TRUE(asked);
    EXPECT_EQ(2, navigation->getCurrentPage());
    EXPECT_EQ(2, shownTab());
    EXPECT_FALSE(navigation->isPageOpen(7));
    EXPECT_TRUE(pageCalls().empty());
}

TEST_F(LeftRegionMgrTest, ABurstOfOneChangeFiresOnceAfterItsDelayAndARepeatAfterTheFiringAtTheNextPass) {
    select(0);
    startWorker();
    const uint64_t first = GetTickCount();
    for (int i = 0; i < 3; ++i) navigation->postRefresh(0, 1001, 77);
    // Two repeats put it off by 6 000 ms from the first request's time: not due in the passes
    // up to then, due at the first pass after.
    for (int i = 0; i < 12; ++i) pass();
    EXPECT_EQ(0u, refreshesOf(77));
    pass();
    ASSERT_TRUE(mainWindow.waitForCount(2, 10));  // the start request's firing, then this one
    ASSERT_EQ(1u, refreshesOf(77));
    const uint64_t firedAfter = GetTickCount() - first;
    EXPECT_GT(firedAfter, 6000u);
    EXPECT_LE(firedAfter, 6500u);
    const auto fired = mainWindow.received().back();
    ASSERT_EQ(fired.strings.size(), 8u);
    EXPECT_EQ(u"0", fired.strings[0]);
    EXPECT_EQ(u"1001", fired.strings[1]);
    EXPECT_EQ(u"77", fired.strings[2]);

    // The same change again after the firing: measured from the old time it is due at once.
    const size_t before = mainWindow.count();
    navigation->postRefresh(0, 1001, 77);
    pass();
    ASSERT_TRUE(mainWindow.waitForCount(before + 1, 10));
    EXPECT_EQ(2u, refreshesOf(77));
}

TEST_F(LeftRegionMgrTest, ADifferentRequestMakesThePendingOneFireAtOnce) {
    select(0);
    startWorker();
    pass();  // the start request fires
    ASSERT_TRUE(mainWindow.waitForCount(1, 10));
    // 88 twice (a delay of 3 000 ms), then 99: 88 fires in this pass, 99 after its delay.
    navigation->postRefresh(0, 1001, 88);
    navigation->postRefresh(0, 1001, 88);
    navigation->postRefresh(0, 1001, 99);
    pass();
    ASSERT_TRUE(mainWindow.waitForCount(2, 10));
    EXPECT_EQ(1u, refreshesOf(88));
    EXPECT_EQ(0u, refreshesOf(99));
    for (int i = 0; i < 5; ++i) pass();  // 3 000 ms since 99 came: not yet beyond the delay
    EXPECT_EQ(0u, refreshesOf(99));
    pass();
    ASSERT_TRUE(mainWindow.waitForCount(3, 10));
    EXPECT_EQ(1u, refreshesOf(99));
    EXPECT_EQ(1u, refreshesOf(88));
}

TEST_F(LeftRegionMgrTest, KindsMapToTheirPagesAndAHiddenPageIsOnlyAskedWhetherItShowsTheFolder) {
    select(0);
    select(2);
    select(4);
    select(1);  // none of the three is shown
    startWorker();
    const struct {
        int kind;
        const char* manager;
    } cases[] = {{0, "MyFileMgr"}, {1, "MyFileMgr"},   {2, "TeamSpaceMgr"},
                 {3, "MyFileMgr"}, {4, "Share2MeMgr"}, {5, "MyFileMgr"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const int64_t folder = 100 + c.kind;
        navigation->postRefresh(c.kind, 1001, folder);
        pass();
        EXPECT_TRUE(recorded(std::string(c.manager) + "::isShowingFolder 1001 " + std::to_string(folder)));
    }
    pass();
    EXPECT_EQ(0u, refreshCount()) << "no hidden page is reloaded from the worker";
}

TEST_F(LeftRegionMgrTest, AStalePageReloadsOnceWhenShown) {
    zivratest::shellScript().shownFolders["MyFileMgr"] = {1001, 77};
    select(0);
    select(2);
    startWorker();
    navigation->postRefresh(0, 1001, 77);
    pass();
    ASSERT_TRUE(recorded("MyFileMgr::isShowingFolder 1001 77"));
    // Stale now: a further change of the page is not asked about while it stays hidden.
    zivratest::clearRecordedCalls();
    navigation->postRefresh(0, 1001, 78);
    pass();
    pass();
    EXPECT_EQ(-1, zivratest::recordedIndex("MyFileMgr::isShowingFolder"));

    select(0);
    EXPECT_EQ(pageCalls(),
              (std::vector<std::string>{"MyFileMgr::focusView", "MyFileMgr::refresh"}));
    select(2);
    zivratest::clearRecordedCalls();
    select(0);
    EXPECT_EQ(pageCalls(), (std::vector<std::string>{"MyFileMgr::focusView"}));
}

TEST_F(LeftRegionMgrTest, PausedOrNeverOpenedPagesQueueNothingAndStartNoThread) {
    const int threads = shelltest::threadCount();
    navigation->postRefresh(2, 5001, 10);  // team spaces never opened
    navigation->postRefresh(4, 1002, 10);  // shared with me never opened
    select(0);
    navigation->setPaused(true);
    EXPECT_TRUE(navigation->isPaused());
    navigation->postRefresh(0, 1001, 10);
    EXPECT_EQ(threads, shelltest::threadCount());
    EXPECT_EQ(0u, Vessa::leftregion_testing::completedRefreshPasses());
    // The first accepted request starts the worker.
    navigation->setPaused(false);
    navigation->postRefresh(0, 1001, 10);
    EXPECT_EQ(threads + 1, shelltest::threadCount());
}

TEST_F(LeftRegionMgrTest, EventsOfTheMainWindowReachOnlyTheOpenPages) {
    select(0);
    select(4);
    zivratest::shellScript().thumbnailTaker = "MyFileMgr";
    zivratest::clearRecordedCalls();
    navigation->refreshShownFolder(1001, 5);
    navigation->onFolderGone(1001, 6);
    navigation->updateThumbnail("thumb-1");
    EXPECT_EQ(pageCalls(),
              (std::vector<std::string>{
                  "MyFileMgr::refreshIfOpen 1001 5 0", "TeamSpaceMgr::reloadFolderIfShown 1001 5 1",
                  "MyFileMgr::leaveIfShowing 1001 6", "TeamSpaceMgr::resetIfShowingFolder 1001 6",
                  "MyFileMgr::onThumbnailReady thumb-1"}));
    // Nobody takes it: every open page is offered it in turn.
    select(2);
    select(3);
    zivratest::shellScript().thumbnailTaker.clear();
    zivratest::clearRecordedCalls();
    navigation->updateThumbnail("thumb-2");
    EXPECT_EQ(pageCalls(),
              (std::vector<std::string>{
                  "MyFileMgr::onThumbnailReady thumb-2", "Share2MeMgr::updateThumbnail thumb-2",
                  "MyShareMgr::updateThumbnail thumb-2", "TeamSpaceMgr::updateThumbnail thumb-2"}));
}

TEST_F(LeftRegionMgrTest, TheUserAreaOpensTheWebClientsSetupPageSignedIn) {
    shelltest::BrowserRecorder browser(ZIVRA_RECORDER_TOOL);
    DuiLib::TNotifyUI click{};
    click.sType = L"click";
    navigation->executeFunc(L"userRegion_click", click);
    ASSERT_TRUE(waitFor([&] { return browser.runs().size() == 1; }, 30000));
    const std::vector<std::string> arguments = browser.runs().front();
    ASSERT_EQ(1u, arguments.size());
    // The browser gets a private page that forwards, signed in, to the address.
    const std::string forwarding = testkit::readFile(arguments[0]);
    EXPECT_NE(std::string::npos, forwarding.find("myFlow")) << forwarding;
}

class LeftRegionWithoutPageAreaTest : public LeftRegionMgrTest {
protected:
    std::wstring hostSkin() const override {
        return L"<Window size=\"400,300\"><VerticalLayout><TabLayout "
               L"name=\"tb_listView\"><Control/><Control/>"
               L"</TabLayout></VerticalLayout></Window>";
    }
};

TEST_F(LeftRegionWithoutPageAreaTest, ASelectionChangesNothingButTheRecycleBinIsStillInitialised) {
    select(1);
    select(6);
    EXPECT_EQ(0, navigation->getCurrentPage());
    EXPECT_EQ(0, shownTab());
    EXPECT_FALSE(navigation->isPageOpen(1));
    EXPECT_EQ(pageCalls(), (std::vector<std::string>{"TrashFrame::initPage 1001 myfile 1"}));
}

}  // namespace
