// The built program as a process: its verbs, one instance per user, the start tasks, and every
// fatal failure ending in one dump and exit code 1.
#include <signal.h>

#include <string>

#include "platform/crash/MiniDump.h"
#include "platform/messages/Messages.h"
#include "platform/messages/Window.h"
#include "tools/testkit/TempDir.h"
#include "zivra/shell/ProgramEntry.h"
#include "zivra/shell/tests/ProgramFixture.h"

namespace shelltest {
namespace {

// Exit codes as the system keeps them: the low eight bits.
int exitByte(int code) { return code & 0xFF; }

class ProgramProcessTest : public ProgramFixture {
protected:
    bool taskExists(const std::string& name) const { return !testkit::readFile(sub("tasks/" + name + ".xml")).empty(); }
    void createTask(const std::string& name) {
        const std::string definition = sub("task.xml");
        ASSERT_TRUE(testkit::writeFile(definition,
                                       "<Task><Principals><Principal><UserId>me</UserId></Principal></Principals>"
                                       "<Actions><Exec><Command>C:\\install\\zivra.exe</Command></Exec></Actions>"
                                       "</Task>"));
        const testkit::ProgramRun created =
            testkit::runProgram(ZIVRA_SCHTASKS_TOOL, {"/create", "/TN", name, "/XML", "C:\\task.xml"}, {}, true);
        ASSERT_EQ(0, created.exitCode) << (created.lines.empty() ? "" : created.lines[0]);
        ASSERT_TRUE(taskExists(name));
    }
};

TEST_F(ProgramProcessTest, VerbsWithoutARunningInstance) {
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
    } cases[] = {
        {{"Start"}, exitByte(-1000)},      // verbs are compared with their letter case
        {{"nonsense"}, exitByte(-1000)},
        {{"stop"}, 2},                      // the failed open of the event: nothing runs
        {{"deleteTask"}, 0},
    };
    for (const auto& c : cases) {
        const testkit::ProgramRun r = run(c.arguments);
        EXPECT_EQ(c.exitCode, r.exitCode) << c.arguments[0];
    }
    EXPECT_EQ(nullptr, storedWindow()) << "none of them started a window";
}

TEST_F(ProgramProcessTest, QueryTaskRecordsAutomaticStartOnlyWhenATaskExists) {
    const struct {
        const char* task;  // null: none
        const wchar_t* autoStart;
    } cases[] = {{nullptr, L""}, {"{B5882A3E-A410-474E-98E0-16BA7FAF86E1}", L"1"}, {"VessaCloud", L"1"}};
    for (const auto& c : cases) {
        removeSetting(L"AutoStart");
        if (c.task != nullptr) createTask(c.task);
        EXPECT_EQ(0, run({"queryTask"}).exitCode);
        EXPECT_EQ(c.autoStart, setting(L"AutoStart")) << (c.task ? c.task : "no task");
        run({"deleteTask"});
    }
}

TEST_F(ProgramProcessTest, AddTaskRemovesBothStartTasks) {
    createTask("VessaCloud");
    createTask("{B5882A3E-A410-474E-98E0-16BA7FAF86E1}");
    EXPECT_EQ(0, run({"addTask"}).exitCode);
    EXPECT_FALSE(taskExists("VessaCloud"));
    EXPECT_FALSE(taskExists("{B5882A3E-A410-474E-98E0-16BA7FAF86E1}"));
}

TEST_F(ProgramProcessTest, NoInstallFolderEndsQuietly) {
    removeSetting(L"AppPath");
    const testkit::ProgramRun r = run({});
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ(nullptr, storedWindow());
    EXPECT_TRUE(dataFiles(".log").empty()) << "it ends before logging starts";
}

// No verb starts a signed-in instance; "start" then brings it forward, "stop" ends it.
TEST_F(ProgramProcessTest, StartBringsTheRunningInstanceForwardAndStopEndsIt) {
    auto first = start({});
    HWND window = waitForMainWindow();
    ASSERT_NE(nullptr, window);
    EXPECT_TRUE(IsWindowVisible(window));

    ShowWindow(window, SW_HIDE);
    ASSERT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(0, run({"start"}).exitCode);
    EXPECT_TRUE(IsWindowVisible(window)) << "a hidden instance is shown";

    ShowWindow(window, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(window));
    run({"start"});
    EXPECT_TRUE(testkit::pollUntil([&] { return !IsIconic(window); }, 10000)) << "a minimised one is restored";

    for (const char* verb : {"autostart", "backuppage"}) {
        ShowWindow(window, SW_HIDE);
        run({verb});
        EXPECT_FALSE(IsWindowVisible(window)) << verb << " sends nothing to the running instance";
    }
    EXPECT_EQ(0, run({"stop"}).exitCode);
    EXPECT_EQ(0, first->wait(60000));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(2, run({"stop"}).exitCode) << "nothing runs any more";
}

// After a restart with the remembered name and password the program signs in without its login
// window and opens straight on the main window.
TEST_F(ProgramProcessTest, RestartWithARememberedSignInOpensStraightOnTheMainWindow) {
    for (int reason : {2, 3}) {
        SCOPED_TRACE(reason);
        rememberSignIn(1, reason);
        auto instance = start({});
        HWND window = waitForMainWindow();
        ASSERT_NE(nullptr, window);
        EXPECT_TRUE(IsWindowVisible(window)) << "the main window shows only once signed in";
        EXPECT_EQ(0, isLogOut()) << "the sign-in succeeded";
        EXPECT_FALSE(storedPassword().empty()) << "remembered, so kept";
        EXPECT_EQ(0, run({"stop"}).exitCode);
        EXPECT_EQ(0, instance->wait(60000));
    }
}

// The login window's close (the system close command, as its close button does) ends the program
// with exit code 1 and IsLogOut 0, starts nothing again, and takes an unremembered password along.
TEST_F(ProgramProcessTest, ClosingTheLoginWindowEndsWithExitCodeOne) {
    rememberSignIn(0, 1);  // a sign-out for a new sign-in: the window, no silent sign-in
    auto instance = start({});
    HWND login = waitForMainWindow();
    ASSERT_NE(nullptr, login) << "the login window records itself as it shows";
    EXPECT_TRUE(testkit::pollUntil([&] { return IsWindowVisible(login) != FALSE; }, 60000));
    ASSERT_TRUE(PostMessageW(login, WM_SYSCOMMAND, SC_CLOSE, 0));
    EXPECT_EQ(1, instance->wait(60000));
    EXPECT_EQ(0, isLogOut());
    EXPECT_EQ(L"", storedPassword()) << "not remembered, so gone with the run";
    EXPECT_EQ(2, run({"stop"}).exitCode) << "no instance started again";
}

// A stored handle that is not a running program's is never acted on.
TEST_F(ProgramProcessTest, StopLeavesAStrangeStoredWindowAlone) {
    auto first = start({});
    HWND window = waitForMainWindow();
    ASSERT_NE(nullptr, window);
    // Another window of the user (this test's) stands where the stored handle points.
    WNDCLASSW strangerClass{};
    strangerClass.lpfnWndProc = DefWindowProcW;
    strangerClass.lpszClassName = L"ZivraTestStranger";
    RegisterClassW(&strangerClass);
    HWND stranger = CreateWindowExW(0, L"ZivraTestStranger", L"stranger", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, stranger);
    setSetting(L"hWnd", std::to_wstring(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(stranger))));
    EXPECT_EQ(0, run({"stop"}).exitCode);
    EXPECT_TRUE(IsWindow(stranger));
    EXPECT_EQ(-2, first->wait(500)) << "the instance got no stop either";
    DestroyWindow(stranger);
    setSetting(L"hWnd", std::to_wstring(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window))));
    EXPECT_EQ(0, run({"stop"}).exitCode);
    EXPECT_EQ(0, first->wait(60000));
}

TEST_F(ProgramProcessTest, EightSimultaneousStartsLeaveOne) {
    std::vector<std::unique_ptr<testkit::ChildProcess>> starts;
    for (int i = 0; i < 8; ++i) starts.push_back(start({"start"}));
    HWND window = waitForMainWindow();
    ASSERT_NE(nullptr, window);
    int ended = 0;
    ASSERT_TRUE(testkit::pollUntil(
        [&] {
            ended = 0;
            for (auto& s : starts) {
                if (s->wait(0) != -2) ++ended;
            }
            return ended == 7;
        },
        60000))
        << ended << " of the eight ended";
    EXPECT_EQ(0, run({"stop"}).exitCode);
    for (auto& s : starts) EXPECT_NE(-2, s->wait(60000));
}

struct CrashCase {
    const char* kind;
    const char* signalName;
    const char* function;
};

std::ostream& operator<<(std::ostream& out, const CrashCase& c) { return out << c.kind; }

// The program over the login double, whose sign-in fails as the test asks.
class ProgramCrashTest : public ProgramFixture, public ::testing::WithParamInterface<CrashCase> {
protected:
    const char* builtProgram() const override { return ZIVRA_DOUBLED_PROGRAM; }
};

// A failure on the UI thread during the sign-in: one dump in the data folder naming the signal and
// the function, owner-only, and exit code 1.
TEST_P(ProgramCrashTest, FailureOnTheUiThreadLeavesOneDump) {
    const CrashCase& c = GetParam();
    testkit::ScopedEnv crash("ZIVRA_STANDIN_CRASH", c.kind);
    EXPECT_EQ(1, run({}).exitCode);
    const std::vector<std::string> dumps = dataFiles(".dmp");
    ASSERT_EQ(1u, dumps.size());
    zplat::DumpContents dump;
    ASSERT_TRUE(zplat::readDump(dumps[0], dump));
    EXPECT_TRUE(dump.complete);
    EXPECT_EQ(c.signalName, dump.signalName);
    bool named = false;
    for (const auto& frame : dump.frames) named = named || frame.symbol.find(c.function) != std::string::npos;
    EXPECT_TRUE(named) << "the stack does not name " << c.function;
    struct stat info;
    ASSERT_EQ(0, stat(dumps[0].c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777u);
}

INSTANTIATE_TEST_SUITE_P(Failures, ProgramCrashTest,
                         ::testing::Values(CrashCase{"null", "SIGSEGV", "standInNullDereference"},
                                           CrashCase{"abort", "SIGABRT", "standInAbort"},
                                           CrashCase{"terminate", "none", "standInTerminate"},
                                           CrashCase{"new", "none", "standInHugeNew"}),
                         [](const ::testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.kind); });

// Ctrl+C of a running instance dumps too: the stack is the message loop's.
TEST_F(ProgramProcessTest, InterruptOfARunningInstanceLeavesOneDump) {
    auto first = start({});
    HWND window = waitForMainWindow();
    ASSERT_NE(nullptr, window);
    // The window is recorded just before the loop starts: an answered message says it runs.
    DWORD_PTR answer = 0;
    ASSERT_NE(0, SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &answer));
    ASSERT_EQ(0, kill(processOf(window), SIGINT));
    EXPECT_EQ(1, first->wait(60000));
    const std::vector<std::string> dumps = dataFiles(".dmp");
    ASSERT_EQ(1u, dumps.size());
    zplat::DumpContents dump;
    ASSERT_TRUE(zplat::readDump(dumps[0], dump));
    EXPECT_EQ("SIGINT", dump.signalName);
    bool inLoop = false;
    for (const auto& frame : dump.frames) inLoop = inLoop || frame.symbol.find("MessageLoop") != std::string::npos;
    EXPECT_TRUE(inLoop);
}

}  // namespace
}  // namespace shelltest
