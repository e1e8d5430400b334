#pragma once
// The main window in the test's own process, over the recording stand-ins, with a login that
// really signs alice in to the session tests' cloud: createFrame runs the session start-up as the
// program's start does.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "common/session/UserContextMgr.h"
#include "platform/clock/Clock.h"
#include "platform/crypt/ProtectedData.h"
#include "platform/dui/Dui.h"
#include "platform/kobj/KernelObjects.h"
#include "platform/messages/Messages.h"
#include "platform/messages/Window.h"
#include "tools/testkit/ProgramRun.h"
#include "tools/testkit/session/SessionTestSupport.h"
#include "zivra/patchstore/PatchstoreMgr.h"
#include "zivra/login/LoginFrame.h"
#include "zivra/shell/MainFrame.h"
#include "zivra/testkit/ProgramWindowTest.h"
#include "zivra/testkit/fakes/ShellFakes.h"
#include "zivra/ui_kit/RegistryAccess.h"
#include "zivra/ui_kit/UserConfig.h"

namespace shelltest {

class MainFrameFixture : public zivratest::ProgramWindowTest {
protected:
    void SetUp() override {
        ProgramWindowTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(sessiontest::SharedCloud::get().started);
        ASSERT_TRUE(cloud().reset());
        cloud().clearScripts();
        localAppData_.reset(new testkit::ScopedEnv("ZIVRA_LOCALAPPDATA", drivePath("local")));
        installDir_.reset(new testkit::ScopedEnv("ZIVRA_INSTALL_DIR", installPath("")));
        ASSERT_TRUE(sessiontest::prepareClientFolders(installPath(""), drivePath("local")));
        ASSERT_TRUE(SetCurrentDirectoryW(installFolder().c_str()));
        zivratest::clearRecordedCalls();
        zivratest::shellScript() = zivratest::ShellScript();
        zivratest::shellScript().signIn = [](UserContext* context) {
            return zivratest::signInWith(context, "alice", "alice-pass");
        };
        Vessa::LoginFrame::loginSucceeded_ = false;
    }
    void TearDown() override {
        // The session's notify thread may be waiting in a send to the window, with a timeout on
        // the wait clock: a held clock would never end that wait while the window is torn down.
        zplat::setClockSpeed(1);
        pump();
        frame_.reset();
        PatchstoreMgr::release();
        UserContextMgr::releaseInstance();
        ProgramWindowTest::TearDown();
        installDir_.reset();
        localAppData_.reset();
    }

    testcloud::TestCloud& cloud() { return sessiontest::SharedCloud::get().cloud; }

    // Creates the main window as the start-up body does: its creation runs the session start-up.
    // A new administrator's first mouse move (a click's, too) arms the first-run backup guide, a
    // modal window 100 ms later: when a slow run reaches a pump after that, the guide would stand
    // in for what the test waits for. The guide has its own test, which arms it again.
    Vessa::MainFrame& createFrame() {
        frame_.reset(new Vessa::MainFrame());
        frame_->Create(nullptr, L"Zivra", WS_OVERLAPPEDWINDOW, WS_EX_APPWINDOW | WS_EX_STATICEDGE, 0, 0, 0, 0);
        frame_->firstRunGuidePending = false;
        return *frame_;
    }
    bool quitPosted() {
        MSG message;
        return PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
    }
    DuiLib::CControlUI* control(const wchar_t* name) {
        return frame_ ? ctl(name) : nullptr;
    }
    int selectedPage() {
        auto* pages = static_cast<DuiLib::CTabLayoutUI*>(control(L"tb_listView"));
        return pages != nullptr ? pages->GetCurSel() : -1;
    }
    void answerAccount(int personalSpace) {
        Json::Value reply(Json::objectValue);
        reply["cloudUserId"] = 1001;
        reply["loginName"] = "alice";
        reply["name"] = "Alice";
        reply["perSpaceSwitch"] = personalSpace;
        answerUser(reply);
    }
    // The test cloud answers the account query of user 1001 with this reply.
    void answerUser(const Json::Value& reply) {
        Json::StreamWriterBuilder writer;
        Json::Value rule(Json::objectValue);
        rule["method"] = "GET";
        rule["path"] = "/uam/api/v2/users/1001";
        rule["status"] = 200;
        rule["body"] = Json::writeString(writer, reply);
        rule["count"] = 100;
        ASSERT_TRUE(cloud().script(rule));
    }

    std::unique_ptr<Vessa::MainFrame> frame_;
    std::unique_ptr<testkit::ScopedEnv> localAppData_;
    std::unique_ptr<testkit::ScopedEnv> installDir_;
};

}  // namespace shelltest
