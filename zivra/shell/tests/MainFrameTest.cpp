// The main window's start-up and shutdown in the test's own process, over the recording stand-ins
// with a login that really signs alice in to the session tests' cloud.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "zivra/shell/tests/MainFrameFixture.h"

namespace {

using MainFrameTest = shelltest::MainFrameFixture;

TEST_F(MainFrameTest, SignedInStartUpRunsEveryStepInOrderAndShutdownStopsThemInReverse) {
    Vessa::MainFrame& frame = createFrame();
    EXPECT_FALSE(quitPosted());
    EXPECT_TRUE(Vessa::LoginFrame::loginSucceeded_);
    EXPECT_TRUE(IsWindowVisible(frame.GetHWND()));
    // The test cloud offers no update, so the prompt before the sign-in does not show.
    EXPECT_EQ(-1, zivratest::recordedIndex("UpgradeMgr::showPrompt"));
    const char* order[] = {"NotifyIconMgr::NotifyIconMgr", "NotifyIconMgr::setIconState 0",
                           "LoginMgr::login", "LoginInfo::show", "UpgradeMgr::checkAndShow",
                           "MyFileMgr::getInstance", "MyFileMgr::setMainWindow", "LeftRegionMgr::getInstance",
                           "Share2MeMgr::getInstance", "MyShareMgr::getInstance", "MyLinkMgr::getInstance",
                           "TeamSpaceMgr::getInstance", "MsgFrame::getInstance", "FullBackUpMgr::getInstance",
                           "TransTaskMgr::getInstance", "TrashFrame::getInstance", "TrashFrame::initPage 1001 myfile 1",
                           "LeftRegionMgr::selectPage 0", "NotifyIconMgr::setIconState 1",
                           "LoginStatusWatch::getInstance"};
    int last = -1;
    for (const char* call : order) {
        const int at = zivratest::recordedIndex(call);
        EXPECT_GT(at, last) << call;
        last = at;
    }
    EXPECT_EQ(0, selectedPage());
    EXPECT_EQ(L"alice", std::wstring(control(L"btn_userName")->GetText().GetData())) << "the shared seed's name";
    EXPECT_EQ(L"1", Vessa::getUserConfigValue<std::wstring>(L"SETTINGS", L"PersonalOnOff", L""));
    const auto icons = dui::trayIcons();
    ASSERT_FALSE(icons.empty());
    EXPECT_EQ(L".\\skin\\Image\\tsk_online.ico", icons.back().iconFile);

    zivratest::clearRecordedCalls();
    frame_.reset();
    const char* stops[] = {"delete NotifyIconMgr", "delete MyLinkMgr", "delete Share2MeMgr", "delete LeftRegionMgr",
                           "delete MyFileMgr", "delete MyShareMgr", "delete TransTaskMgr", "delete TeamSpaceMgr",
                           "delete TrashFrame", "LoginStatusWatch::release", "FullBackUpMgr::stopAll",
                           "delete MsgFrame", "delete FullBackUpMgr", "forgetUnrememberedPassword"};
    last = -1;
    for (const char* call : stops) {
        const int at = zivratest::recordedIndex(call);
        EXPECT_GT(at, last) << call;
        last = at;
    }
}

TEST_F(MainFrameTest, PersonalSpaceOffStartsOnTheTeamSpacePage) {
    const struct {
        int personalSpace;
        int page;
        bool myFilesShown;
        const wchar_t* registry;
    } cases[] = {{0, 4, false, L"0"}, {1, 0, true, L"1"}};
    for (const auto& c : cases) {
        answerAccount(c.personalSpace);
        createFrame();
        EXPECT_EQ(c.page, selectedPage()) << c.personalSpace;
        EXPECT_EQ(c.myFilesShown, control(L"leftRegion_myFile")->IsVisible()) << c.personalSpace;
        std::wstring stored;
        Vessa::readRegistryString(HKEY_CURRENT_USER, Vessa::kSettingKey, L"PersonalOnOff", stored);
        EXPECT_EQ(c.registry, stored);
        frame_.reset();
        UserContextMgr::releaseInstance();
        cloud().clearScripts();
    }
}

// A failed sign-in quits with 0, but a quit the login window already posted (its close quits
// with 1, the program's exit code) keeps its code.
TEST_F(MainFrameTest, FailedSignInQuitsBeforeTheSession) {
    for (int postedByLogin : {-1, 1, 0}) {
        SCOPED_TRACE(postedByLogin);
        zivratest::clearRecordedCalls();
        zivratest::shellScript().signIn = [postedByLogin](UserContext*) {
            if (postedByLogin >= 0) PostQuitMessage(postedByLogin);
            return false;
        };
        createFrame();
        MSG quit;
        ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
        EXPECT_EQ(postedByLogin == 1 ? 1u : 0u, quit.wParam);
        EXPECT_EQ(-1, zivratest::recordedIndex("LoginInfo::show"));
        EXPECT_EQ(-1, zivratest::recordedIndex("MyFileMgr::getInstance"));
        frame_.reset();
        UserContextMgr::releaseInstance();
    }
}

// The IPC server cannot publish its port: its start has already answered 0 once its worker ran,
// so the session starts without the plug-in service (the worker gives up on its own).
TEST_F(MainFrameTest, RefusedPortWriteLeavesTheSessionWithoutThePlugInService) {
    testkit::ScopedEnv deny("ZIVRA_REGISTRY_DENY_WRITE", "HKCU\\CLSID");
    Vessa::MainFrame& frame = createFrame();
    EXPECT_FALSE(quitPosted());
    EXPECT_NE(-1, zivratest::recordedIndex("MyFileMgr::getInstance"));
    EXPECT_TRUE(IsWindowVisible(frame.GetHWND()));
    std::wstring port;
    EXPECT_NE(0, Vessa::readRegistryString(HKEY_CURRENT_USER, L"CLSID\\{C74D3B8F-99A0-4221-9FAE-E4C8418C448C}",
                                           L"Port", port))
        << "no port published";
}

TEST_F(MainFrameTest, SkinWithoutTrayAttributesStaysHiddenWithoutASignIn) {
    editSkin("mainFrame.xml", "<Default name=\"NotifyIcon\"", "<Default name=\"NoTray\"");
    Vessa::MainFrame& frame = createFrame();
    EXPECT_FALSE(quitPosted());
    EXPECT_FALSE(IsWindowVisible(frame.GetHWND()));
    EXPECT_EQ(-1, zivratest::recordedIndex("NotifyIconMgr::NotifyIconMgr"));
    EXPECT_EQ(-1, zivratest::recordedIndex("LoginMgr::login"));
}

// The last reason to end decides whether the program starts itself again with "restore".
TEST_F(MainFrameTest, SignOutReasonsOneToThreeRestartTheProgram) {
    std::filesystem::copy_file(ZIVRA_RECORDER_TOOL, installPath("zivra.exe"));
    std::filesystem::create_directories(installPath("records"));
    for (int reason : {0, 1, 2, 3, 4}) {
        createFrame();
        Vessa::setUserInfoConfig(L"IsLogOut", reason);
        frame_.reset();
        UserContextMgr::releaseInstance();
        const bool restarts = reason >= 1 && reason <= 3;
        size_t records = 0;
        std::string arguments;
        testkit::pollUntil(
            [&] {
                records = 0;
                for (const auto& entry : std::filesystem::directory_iterator(installPath("records"))) {
                    if (entry.path().extension() != ".txt") continue;  // a record being written
                    ++records;
                    arguments = testkit::readFile(entry.path().string());
                }
                return records > 0 || !restarts;
            },
            30000);
        EXPECT_EQ(restarts ? 1u : 0u, records) << "IsLogOut " << reason;
        if (restarts) {
            EXPECT_NE(std::string::npos, arguments.find("arg=restore\n")) << arguments;
        }
        std::filesystem::remove_all(installPath("records"));
        std::filesystem::create_directories(installPath("records"));
    }
}

// A failed upgrade is told once and ends the start-up, however long it took. "slow-fail" holds
// the upgrade until the bubble of an upgrade outlasting its second is up; "fail" ends it at once,
// which the start-up's wait may or may not outlast.
class FailingUpgradeTest : public MainFrameTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FailingUpgradeTest, QuitsAfterItsNotice) {
    const char* mode = GetParam();
    testkit::ScopedEnv failing("ZIVRA_PATCHSTORE_TEST", mode);
    const bool held = std::string(mode) == "slow-fail";
    const std::string userFolder = drivePath("local/Zivra/UserData/1001/1001");
    std::filesystem::create_directories(userFolder);
    ASSERT_TRUE(testkit::writeFile(userFolder + "/patchstore.ini", "[DATA]\r\nVersion=1\r\n"));
    HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, L"ZivraPatchstoreGate");
    ASSERT_NE(gate, nullptr);
    std::thread opener([gate, held] {
        if (held) {
            testkit::pollUntil([] { return zivratest::recordedIndex("NotifyIconMgr::showBubble 0") != -1; },
                               60000);
        }
        SetEvent(gate);
    });
    int notices = 0;
    onModal(L"VessaNoticeMsgFrame", [&](DuiLib::CWindowWnd& notice) {
        ++notices;
        notice.Close(IDOK);
    });
    createFrame();
    opener.join();
    CloseHandle(gate);
    EXPECT_TRUE(quitPosted());
    EXPECT_EQ(1, notices) << "the failure is told once";
    EXPECT_EQ(-1, zivratest::recordedIndex("MyFileMgr::getInstance")) << "the pages started on old data";
    if (held) {
        EXPECT_NE(-1, zivratest::recordedIndex("NotifyIconMgr::showBubble 0"))
            << "the upgrade outlasted its second";
    }
    EXPECT_EQ(0, Vessa::getUserInfoConfig<int>(L"IsLogOut", -1));
}

INSTANTIATE_TEST_SUITE_P(Modes, FailingUpgradeTest, ::testing::Values("slow-fail", "fail"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "fail" ? std::string("AtOnce")
                                                                      : std::string("HeldPastItsSecond");
                         });

// An upgrade that ends within its second is not waited for and not told.
TEST_F(MainFrameTest, QuickUpgradeGoesOnWithoutABubble) {
    const std::string userFolder = drivePath("local/Zivra/UserData/1001/1001");
    std::filesystem::create_directories(userFolder);
    ASSERT_TRUE(testkit::writeFile(userFolder + "/patchstore.ini", "[DATA]\r\nVersion=1\r\n"));
    createFrame();
    EXPECT_FALSE(quitPosted());
    EXPECT_NE(-1, zivratest::recordedIndex("MyFileMgr::getInstance"));
    EXPECT_NE(std::string::npos, testkit::readFile(userFolder + "/patchstore.ini").find("Version=2"));
}

}  // namespace
