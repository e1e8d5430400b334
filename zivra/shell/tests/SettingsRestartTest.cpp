// The settings window over the running main window, as the tray opens it: a changed thread count,
// then Cancel and yes to the restart, ends the run, and the main window's shutdown starts the
// program again with "restore" (the program here is the recorder, which writes down its start).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/session/UserContextMgr.h"
#include "platform/messages/Messages.h"
#include "tools/testkit/ProgramRun.h"
#include "tools/testkit/session/SessionTestSupport.h"
#include "zivra/patchstore/PatchstoreMgr.h"
#include "zivra/login/LoginFrame.h"
#include "zivra/shell/MainFrame.h"
#include "zivra/shell/SettingFrame.h"
#include "zivra/testkit/ProgramWindowTest.h"
#include "zivra/testkit/fakes/ShellFakes.h"
#include "zivra/ui_kit/UserConfig.h"

namespace {

using namespace DuiLib;

// Runs a real main window with a scripted sign-in, changes a setting in the modal settings window
// and follows the restart to the newly started program. SetUp points the data and install folders
// at the test's drive and resets the cloud and the shell script, so nothing carries over from an
// earlier test. The test then checks the stored values, the quit message and at last the arguments
// that the recorder wrote. The main window must be gone before that last check, because its
// shutdown is what starts the program.
class SettingsRestartTest : public zivratest::ProgramWindowTest {
protected:
    void SetUp() override {
        ProgramWindowTest::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so the failure has to be
        // checked here before going on.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(sessiontest::SharedCloud::get().started);
        ASSERT_TRUE(sessiontest::SharedCloud::get().cloud.reset());
        env_.emplace_back(new testkit::ScopedEnv("ZIVRA_LOCALAPPDATA", drivePath("local")));
        env_.emplace_back(new testkit::ScopedEnv("ZIVRA_INSTALL_DIR", installPath("")));
        ASSERT_TRUE(sessiontest::prepareClientFolders(installPath(""), drivePath("local")));
        ASSERT_TRUE(SetCurrentDirectoryW(installFolder().c_str()));
        zivratest::shellScript() = zivratest::ShellScript();
        zivratest::shellScript().signIn = [](UserContext* context) {
            return zivratest::signInWith(context, "alice", "alice-pass");
        };
        // This flag is static and outlives a test; cleared here, it can only be true later through
        // this test's own sign-in.
        Vessa::LoginFrame::loginSucceeded_ = false;
    }
    // The window goes before the managers its session uses, and the environment overrides go last,
    // so that the shutdown still sees the test's folders.
    void TearDown() override {
        main_.reset();
        PatchstoreMgr::release();
        UserContextMgr::releaseInstance();
        ProgramWindowTest::TearDown();
        env_.clear();
    }

    std::unique_ptr<Vessa::MainFrame> main_;
    std::vector<std::unique_ptr<testkit::ScopedEnv>> env_;
};

TEST_F(SettingsRestartTest, AChangedThreadCountRestartsTheProgramWithRestore) {
    std::filesystem::copy_file(ZIVRA_RECORDER_TOOL, installPath("zivra.exe"));
    std::filesystem::create_directories(installPath("records"));
    main_.reset(new Vessa::MainFrame());
    main_->Create(nullptr, L"Zivra", WS_OVERLAPPEDWINDOW, WS_EX_APPWINDOW | WS_EX_STATICEDGE, 0, 0, 0, 0);
    ASSERT_TRUE(Vessa::LoginFrame::loginSucceeded_);
    // Starting from 3 makes the choice of the first combo item, which is stored as 1, a real
    // change.
    Vessa::setUserConfigValue(L"TRANSTASK", L"MaxAsyncTransThread", 3);

    // The handlers are set up before ShowModal, which does not return until the window closes; the
    // two notices are answered in the order they are registered.
    onModal(L"DUI_SETTINGFRAME_CLS_NAME", [this](CWindowWnd&) {
        pump();
        ASSERT_TRUE(click(L"leftRegion_transfer_Setting"));
        static_cast<CComboUI*>(ctl(L"settingFrame_transfer_combo"))->SelectItem(0);
        // Cancel asks to store the change, then to restart.
        onModal(L"VessaNoticeMsgFrame", [this](CWindowWnd&) { EXPECT_TRUE(click(L"btn_ok")); });
        onModal(L"VessaNoticeMsgFrame", [this](CWindowWnd&) { EXPECT_TRUE(click(L"btn_restart")); });
        ASSERT_TRUE(click(L"settingFrame_btnCancel"));
    });
    {
        Vessa::CSettingFrame settings(main_->userContext, 0);
        settings.Create(main_->GetHWND(), L"DUI_SETTING", 0x80B, 0x100);
        settings.CenterWindow();
        settings.ShowModal();
    }
    // The fallback -1 differs from the expected value, so a missing entry fails too.
    EXPECT_EQ(1, Vessa::getUserConfigValue<int>(L"TRANSTASK", L"MaxAsyncTransThread", -1));
    EXPECT_EQ(2, Vessa::getUserInfoConfig<int>(L"IsLogOut", -1));
    MSG quit;
    // With WM_QUIT as both ends of the filter, other waiting messages are left alone.
    ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the run ends";
    EXPECT_EQ(0u, quit.wParam);
    EXPECT_TRUE(unscriptedModals().empty());

    main_.reset();
    UserContextMgr::releaseInstance();
    std::string arguments;
    EXPECT_TRUE(testkit::pollUntil(
        [&] {
            for (const auto& entry : std::filesystem::directory_iterator(installPath("records"))) {
                // The record can exist before its text is written, so an empty read counts as not
                // there yet and the poll goes on.
                if (entry.path().extension() == ".txt") arguments = testkit::readFile(entry.path().string());
            }
            return !arguments.empty();
        },
        30000))
        << "the program was not started again";
    // The line break makes the argument match to its end: "arg=restored" would not pass.
    EXPECT_NE(std::string::npos, arguments.find("arg=restore\n")) << arguments;
}

}  // namespace
