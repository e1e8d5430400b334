// The process reaper as a program: the commands it builds and runs through the interpreter, the
// processes they end, the file manager's restart, and the start task with its automatic-start
// value.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fs/DriveMap.h"
#include "platform/knownfolders/KnownFolders.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "platform/text/Text.h"
#include "taskreaper/ProcessReaper.h"
#include "tools/testkit/ProgramRun.h"
#include "tools/testkit/TargetProcesses.h"
#include "tools/testkit/TempDir.h"
#include "tools/testkit/TestWindow.h"

namespace {

// Spelled out again instead of using the constants of the taskreaper namespace, so that a changed
// key in the program makes these tests fail.
const wchar_t kRunKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kSettingKey[] = L"SOFTWARE\\Halvern\\ZivraApp\\Zivra\\Setting";

// One line of the interpreter's record: the command, a tab, and the folder it ran in.
struct Record {
    std::string command;
    std::string folder;
};

// Drive C with the Windows folder and the install folder (the shipped definition in it), a
// registry and a tasks folder of the test's own, and the stand-in tools with the interpreter's
// record.
class TaskReaperTest : public testing::Test {
protected:
    TaskReaperTest()
        : drives_("ZIVRA_DRIVES", "C=" + dir_.sub("c")),
          windows_("ZIVRA_WINDOWS", "C:\\Windows"),
          registry_("ZIVRA_REGISTRY_DIR", dir_.sub("registry")),
          tasks_("ZIVRA_TASKS_DIR", dir_.sub("tasks")),
          cmd_("ZIVRA_CMD", REAPER_CMD),
          taskkill_("ZIVRA_TASKKILL", REAPER_TASKKILL),
          schtasks_("ZIVRA_SCHTASKS", REAPER_SCHTASKS),
          explorer_("ZIVRA_EXPLORER", REAPER_EXPLORER),
          record_("ZIVRA_CMD_RECORD", dir_.sub("cmd-record")) {}

    void SetUp() override {
        testkit::useTemporaryRuntimeFolder();
        std::filesystem::create_directories(dir_.sub("c/Windows/System32"));
        std::filesystem::create_directories(dir_.sub("c/Zivra"));
        std::filesystem::create_directories(dir_.sub("bin"));
        std::filesystem::create_directories(dir_.sub("registry"));
        std::filesystem::copy_file(REAPER_SETTING, dir_.sub("c/Zivra/setting.xml"));
        // Reachable by the other user of the test that needs one.
        chmod(dir_.path().c_str(), 0755);
        chmod(dir_.sub("bin").c_str(), 0755);
        // This process uses the registry too, through setAppPath and runValue, so its own drive
        // map and registry are refreshed along with the new folders.
        zplat::reloadDriveMap();
        zplat::reopenRegistry();
    }
    void TearDown() override {
        zplat::reloadDriveMap();
        zplat::reopenRegistry();
    }

    testkit::ProgramRun reaper(const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environment = {}) {
        // Runs the built program as a process of its own, so the tests cover main and the
        // conversion of its arguments as well.
        return testkit::runProgram(REAPER_PROGRAM, arguments, environment);
    }

    std::vector<Record> records() {
        std::vector<Record> out;
        std::istringstream in(testkit::readFile(dir_.sub("cmd-record")));
        std::string line;
        while (std::getline(in, line)) {
            // The last tab is the separator, which leaves tabs within the command alone. A line
            // without one becomes a command with an empty folder.
            const size_t tab = line.rfind('\t');
            out.push_back({line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1)});
        }
        return out;
    }

    HANDLE startAs(const std::string& imageName, const zplat::StartOptions& options = zplat::StartOptions()) {
        return targets_.startAs(imageName, options);
    }
    HANDLE startTitled(const std::string& title) { return targets_.startTitled(title); }
    static bool endedByKill(HANDLE p) { return testkit::TargetProcesses::endedByKill(p); }
    static bool running(HANDLE p) { return testkit::TargetProcesses::running(p); }

    // ---- the registry and the tasks folder ----
    void setAppPath(const std::wstring& value) {
        HKEY key = nullptr;
        // A failing ASSERT leaves only this helper. The test that called it is marked as failed
        // but goes on.
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettingKey, 0, nullptr, 0,
                                                 KEY_SET_VALUE, nullptr, &key, nullptr));
        ASSERT_EQ(ERROR_SUCCESS,
                  RegSetValueExW(key, L"AppPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))));
        RegCloseKey(key);
    }
    // The Run value, or "(none)".
    std::wstring runValue() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
            return L"(none)";
        wchar_t data[1024] = {};
        // One character less than the array holds, so the zeroed last one always ends the text.
        DWORD size = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        const LONG result =
            RegQueryValueExW(key, L"Vessa", nullptr, &type, reinterpret_cast<LPBYTE>(data), &size);
        RegCloseKey(key);
        // A value of another type reads as absent.
        return result == ERROR_SUCCESS && type == REG_SZ ? std::wstring(data) : L"(none)";
    }
    void setRunValue(const std::wstring& value) {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, nullptr, 0, KEY_SET_VALUE,
                                                 nullptr, &key, nullptr));
        RegSetValueExW(key, L"Vessa", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    void plantTask() {
        std::filesystem::create_directories(dir_.sub("tasks"));
        // Puts the file straight into the tasks folder under the name taskStored looks for,
        // without running the task tool, so that nothing is added to the command record.
        ASSERT_TRUE(testkit::writeFile(dir_.sub("tasks/Vessa.xml"), testkit::readFile(REAPER_SETTING)));
    }
    bool taskStored() { return std::filesystem::exists(dir_.sub("tasks/Vessa.xml")); }

    static std::string account() {
        WCHAR computer[MAX_PATH];
        DWORD length = MAX_PATH;
        EXPECT_TRUE(GetComputerNameW(computer, &length));
        return zplat::wideToUtf8(computer) + "\\" + getpwuid(geteuid())->pw_name;
    }

    // Must stay the first member. The others take their paths from it while they are constructed,
    // and members are built in the order of declaration.
    testkit::TempDir dir_;
    testkit::ScopedEnv drives_;
    testkit::ScopedEnv windows_;
    testkit::ScopedEnv registry_;
    testkit::ScopedEnv tasks_;
    testkit::ScopedEnv cmd_;
    testkit::ScopedEnv taskkill_;
    testkit::ScopedEnv schtasks_;
    testkit::ScopedEnv explorer_;
    testkit::ScopedEnv record_;
    // Last, and therefore destroyed first, while the folder its programs lie in still exists.
    testkit::TargetProcesses targets_{REAPER_SLEEPER, REAPER_TITLED_WINDOW, dir_.sub("bin")};
};

// The double spaces belong to the expected text; the comparison is exact.
const char kEndByName[] = "Cmd.exe /C %SystemRoot%\\System32\\Taskkill  /F /FI \"imagename  eq victim.exe\"";

TEST_F(TaskReaperTest, EveryProcessOfTheImageNameEndsThroughTheExactCommand) {
    std::vector<HANDLE> victims;
    for (int i = 0; i < 5; ++i) victims.push_back(startAs("victim.exe"));
    // Its name begins with the whole of victim.exe, so it would end too if the filter matched only
    // the beginning.
    HANDLE bystander = startAs("victim.exe.old");
    // A switch that goes on after its text still selects it.
    const testkit::ProgramRun run = reaper({"/names", "victim.exe"});
    EXPECT_EQ(0, run.exitCode);
    for (HANDLE v : victims) EXPECT_TRUE(endedByKill(v));
    EXPECT_TRUE(running(bystander));
    const std::vector<Record> got = records();
    // One command has to end all five processes.
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(kEndByName, got[0].command);
}

TEST_F(TaskReaperTest, AnotherUsersProcessOfTheNameRunsOn) {
    if (geteuid() != 0) GTEST_SKIP() << "starting a process as another user needs root";
    const struct passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "the machine has no account nobody";
    zplat::StartOptions asNobody;
    // The foreign process gets the user, group and name of the other account, while the reaper
    // itself runs as root. That it could end the process is therefore not enough reason for it to
    // do so.
    asNobody.asUser = true;
    asNobody.userId = nobody->pw_uid;
    asNobody.groupId = nobody->pw_gid;
    asNobody.userName = "nobody";
    // A name of this test alone, so that the other test of victim.exe cannot end its processes.
    const std::string name = "victim-" + std::to_string(getpid()) + ".exe";
    HANDLE foreign = startAs(name, asNobody);
    HANDLE own = startAs(name);
    EXPECT_EQ(0, reaper({"/name", name}).exitCode);
    EXPECT_TRUE(endedByKill(own));
    EXPECT_TRUE(running(foreign));
}

TEST_F(TaskReaperTest, ArgumentsThatWouldChangeTheCommandRunNothing) {
    const std::string tag = std::to_string(getpid());
    HANDLE victim = startAs("vic" + tag + ".exe");
    // Each argument holds one refused character: a wildcard, a quote, a percent sign, an
    // exclamation point or a control character. The tag is joined on separately after \x07, as
    // digits in the same literal would be read as part of the escape.
    const std::vector<std::string> refused = {"*",   "vic*", "vic" + tag + ".ex?", "a\"b",
                                              "50%", "x!",   "vic\x07" + tag,      "vic" + tag + ".exe\n"};
    for (const std::string& argument : refused) {
        for (const char* selector : {"/name", "/title"}) {
            SCOPED_TRACE(std::string(selector) + " " + argument);
            // The exit code is 0 for refused arguments as well, so it proves little here. The
            // empty record and the living victim below are the real evidence.
            EXPECT_EQ(0, reaper({selector, argument}).exitCode);
        }
    }
    EXPECT_TRUE(records().empty());
    EXPECT_TRUE(running(victim));
    // No switch, or an unknown one, runs nothing either.
    EXPECT_EQ(0, reaper({}).exitCode);
    // Letter case and the leading slash both count in a switch, so neither of these two is
    // "/name".
    EXPECT_EQ(0, reaper({"/Name", "vic" + tag + ".exe"}).exitCode);
    EXPECT_EQ(0, reaper({"name", "vic" + tag + ".exe"}).exitCode);
    EXPECT_TRUE(records().empty());
    EXPECT_TRUE(running(victim));
}

TEST_F(TaskReaperTest, AProcessEndsByTheTitleOfItsWindow) {
    const std::string tag = std::to_string(getpid());
    HANDLE target = startTitled("Zivra sync " + tag);
    // This title continues the target's title, so it would be caught by a comparison of
    // beginnings.
    HANDLE other = startTitled("Zivra sync " + tag + " (2)");
    EXPECT_EQ(0, reaper({"/title", "Zivra sync " + tag}).exitCode);
    EXPECT_TRUE(endedByKill(target));
    EXPECT_TRUE(running(other));
    const std::vector<Record> got = records();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(
        "Cmd.exe /C %SystemRoot%\\System32\\Taskkill  /F /FI \"WINDOWTITLE  eq Zivra sync " + tag + "\"",
        got[0].command);
}

TEST_F(TaskReaperTest, TheFileManagerStartsAgainInTheWindowsFolderWithoutBeingWaitedFor) {
    // The file manager started again stays until it is ended: the reaper must not wait for it.
    const std::string restartedPid = dir_.sub("restarted.pid");
    // A program that keeps running stands in for the file manager; one that ended at once could
    // not show whether the reaper waits.
    std::filesystem::copy_file(REAPER_SLEEPER, dir_.sub("bin/restarted-manager"));
    testkit::ScopedEnv restartWith("ZIVRA_EXPLORER", dir_.sub("bin/restarted-manager"));
    HANDLE manager = startAs("explorer.exe");
    // Returns only if the reaper does not wait for the restarted program. The extra variable tells
    // that program where to leave its process id.
    EXPECT_EQ(0, reaper({"/name", "explorer.exe"}, {"SLEEPER_PIDFILE=" + restartedPid}).exitCode);
    EXPECT_TRUE(endedByKill(manager));
    // The reaper may be done before the new program has written its id, hence the polling.
    ASSERT_TRUE(testkit::pollUntil([&] { return std::filesystem::exists(restartedPid); }, 60000));
    const pid_t restarted = static_cast<pid_t>(std::stol(testkit::readFile(restartedPid)));
    // Signal 0 delivers nothing and only asks whether the process exists.
    EXPECT_EQ(0, kill(restarted, 0)) << "the restarted file manager still runs";
    // Nothing else ends this process: it was started by the interpreter, not through targets_.
    kill(restarted, SIGKILL);
    const std::vector<Record> got = records();
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ("Cmd.exe /C %SystemRoot%\\System32\\Taskkill  /F /FI \"imagename  eq explorer.exe\"",
              got[0].command);
    EXPECT_EQ("Cmd.exe /C %SystemRoot%\\explorer.exe", got[1].command);
    EXPECT_EQ("C:\\Windows", got[1].folder);
    // Only the restart is given the Windows folder; the ending command keeps the folder it was
    // started in.
    EXPECT_NE("C:\\Windows", got[0].folder);

    // The name in other letter case ends it too, but starts nothing again.
    std::filesystem::remove(dir_.sub("cmd-record"));
    HANDLE again = startAs("explorer.exe");
    EXPECT_EQ(0, reaper({"/name", "Explorer.EXE"}).exitCode);
    EXPECT_TRUE(endedByKill(again));
    // A single record means the ending command ran and no restart followed, because runReaper
    // compares the name exactly.
    ASSERT_EQ(1u, records().size());
}

TEST_F(TaskReaperTest, TheStartTaskIsStoredWithTheAccountAndTheStartProgramAndRunsAtSignIn) {
    // The closing backslash is there to be dropped: the paths below must not contain a double one.
    setAppPath(L"C:\\Zivra\\");
    plantTask();  // an older task goes first
    EXPECT_EQ(0, reaper({"/createTask"}).exitCode);
    const std::vector<Record> got = records();
    ASSERT_EQ(2u, got.size());
    // The order matters: the old task is removed before the new one is created.
    EXPECT_EQ("Cmd.exe /C schtasks /delete /TN vessa /F", got[0].command);
    EXPECT_EQ("Cmd.exe /C schtasks /create /Tn Vessa /xml \"C:\\Zivra\\setting.xml\"", got[1].command);
    ASSERT_TRUE(taskStored());
    const std::string task = testkit::readFile(dir_.sub("tasks/Vessa.xml"));
    EXPECT_NE(std::string::npos, task.find("<UserId>" + account() + "</UserId>")) << task;
    EXPECT_NE(std::string::npos, task.find("<Command>C:\\Zivra\\VessaStart.exe</Command>")) << task;
    // The trigger comes from the shipped definition and has to survive the rewriting, which
    // touches only the account and the command.
    EXPECT_NE(std::string::npos, task.find("<LogonTrigger>")) << task;
    // The definition was rewritten in place, and stays UTF-8.
    EXPECT_EQ(task, testkit::readFile(dir_.sub("c/Zivra/setting.xml")));
    EXPECT_NE(std::string::npos, task.find("encoding=\"UTF-8\""));
    EXPECT_EQ(L"\"C:\\Zivra\\VessaStart.exe\" autorun", runValue());

    // Removing the task leaves the automatic-start value.
    EXPECT_EQ(0, reaper({"/cancelTask"}).exitCode);
    EXPECT_FALSE(taskStored());
    EXPECT_EQ(L"\"C:\\Zivra\\VessaStart.exe\" autorun", runValue());
}

TEST_F(TaskReaperTest, ALongInstallFolderIsReadWhole) {
    // 200 characters: more than 260 bytes of UTF-16 hold, yet short enough for the tools' paths.
    const std::string name(200, 'z');
    std::filesystem::create_directories(dir_.sub("c/" + name));
    std::filesystem::copy_file(REAPER_SETTING, dir_.sub("c/" + name + "/setting.xml"));
    // The folder has 203 characters, and with "\VessaStart.exe" the longer of the two paths has
    // 218, below the limit of 260. In UTF-16 the value itself takes over 400 bytes, so a fixed
    // buffer of 260 bytes would not hold it.
    setAppPath(L"C:\\" + zplat::utf8ToWide(name));
    EXPECT_EQ(0, reaper({"/createTask"}).exitCode);
    const std::string task = testkit::readFile(dir_.sub("tasks/Vessa.xml"));
    EXPECT_NE(std::string::npos, task.find("<Command>C:\\" + name + "\\VessaStart.exe</Command>")) << task;
    EXPECT_EQ(L"\"C:\\" + zplat::utf8ToWide(name) + L"\\VessaStart.exe\" autorun", runValue());
}

TEST_F(TaskReaperTest, AFailingTaskToolWritesNoAutomaticStartInAnyLanguage) {
    setAppPath(L"C:\\Zivra");
    // A tasks folder that cannot be made: the tool fails, in the user's language.
    ASSERT_TRUE(testkit::writeFile(dir_.sub("blocked"), "a file"));
    testkit::ScopedEnv blocked("ZIVRA_TASKS_DIR", dir_.sub("blocked/tasks"));
    for (const char* locale : {"en_US.UTF-8", "zh_CN.UTF-8", "de_DE.UTF-8"}) {
        SCOPED_TRACE(locale);
        EXPECT_EQ(0, reaper({"/createTask"}, {std::string("LC_ALL=") + locale}).exitCode);
        // Success is judged by the tool's exit code, so the language of its message must make no
        // difference.
        EXPECT_EQ(L"(none)", runValue());
    }
    EXPECT_EQ(6u, records().size());  // each run removed and tried to create
}

TEST_F(TaskReaperTest, WithoutAUsableInstallFolderTheTaskIsOnlyRemoved) {
    const std::wstring hostile[] = {
        L"",
        L"Zivra",
        L"\\\\server\\share\\Zivra",
        L"C:\\Zivra\" /F & calc",
        L"C:\\Zivra\\%USERNAME%",
        L"C:\\Zivra!x",
        L"C:\\Zivra\nx",
        // Paths that would not fit the tools' buffers are refused, not cut.
        L"C:\\" + std::wstring(250, L'z'),
        L"C:\\" + std::wstring(120, L'\u4e2d'),
    };
    // The count is cast to int because a comparison with the unsigned size would turn -1 into a
    // huge number and skip the loop. The round without AppPath has to come first, as a value once
    // set stays in the registry for the later rounds.
    for (int i = -1; i < static_cast<int>(sizeof hostile / sizeof hostile[0]); ++i) {
        SCOPED_TRACE(i);
        std::filesystem::remove(dir_.sub("cmd-record"));
        if (i >= 0) setAppPath(hostile[i]);  // -1: no AppPath at all
        // Planted anew each round, since the round before has removed it.
        plantTask();
        EXPECT_EQ(0, reaper({"/createTask"}).exitCode);
        const std::vector<Record> got = records();
        // Only the removal is recorded: the program gave up before it reached the creating
        // command. The 250-letter folder, for one, makes a definition path of 3 + 250 + 12 = 265
        // bytes, over the limit.
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ("Cmd.exe /C schtasks /delete /TN vessa /F", got[0].command);
        EXPECT_FALSE(taskStored());
        EXPECT_EQ(L"(none)", runValue());
    }
    // A definition that cannot be loaded stops there too.
    setAppPath(L"C:\\Zivra");
    // Neither element is closed, so parsing fails and rewriteDefinition returns before saving.
    ASSERT_TRUE(testkit::writeFile(dir_.sub("c/Zivra/setting.xml"), "<Task><Principals>"));
    std::filesystem::remove(dir_.sub("cmd-record"));
    EXPECT_EQ(0, reaper({"/createTask"}).exitCode);
    EXPECT_EQ(1u, records().size());
    EXPECT_EQ(L"(none)", runValue());
}

TEST_F(TaskReaperTest, ADefinitionWithoutAnAccountTextKeepsItEmptyAndTheToolRefusesIt) {
    setAppPath(L"C:\\Zivra");
    // <UserId/> has no text node for setText to change, while <Command> has one. The two fields
    // can therefore be told apart in the result.
    ASSERT_TRUE(
        testkit::writeFile(dir_.sub("c/Zivra/setting.xml"),
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Task><Principals><Principal>"
                           "<UserId/></Principal></Principals><Actions><Exec><Command>old</Command></Exec>"
                           "</Actions></Task>\n"));
    EXPECT_EQ(0, reaper({"/createTask"}).exitCode);
    const std::string definition = testkit::readFile(dir_.sub("c/Zivra/setting.xml"));
    // The space before the slash is the printer's way of writing an empty element, and shows that
    // the file was saved again.
    EXPECT_NE(std::string::npos, definition.find("<UserId />")) << definition;
    // A missing account text does not stop the other replacement.
    EXPECT_NE(std::string::npos, definition.find("<Command>C:\\Zivra\\VessaStart.exe</Command>"))
        << definition;
    // No task was planted in this test, so a stored one could only come from a creation that
    // succeeded.
    EXPECT_FALSE(taskStored());
    EXPECT_EQ(L"(none)", runValue());
}

TEST(InstallFolderTest, OnlyAbsoluteWindowsPathsWithoutCommandCharactersAreUsed) {
    struct Case {
        const wchar_t* appPath;
        const wchar_t* folder;  // null: refused
    };
    // The accepted paths show slashes turned round, closing backslashes removed, and spaces,
    // parentheses and & left as they are. A drive alone loses its backslash too. The refused ones
    // lack a drive letter or the backslash after the colon, or contain a quote, a percent sign, an
    // exclamation point or a tab.
    const Case cases[] = {
        {L"C:\\Program Files\\Zivra\\", L"C:\\Program Files\\Zivra"},
        {L"D:/Apps/Zivra/", L"D:\\Apps\\Zivra"},
        {L"C:\\", L"C:"},
        {L"c:\\zivra (x86) & co", L"c:\\zivra (x86) & co"},
        {L"C:Zivra", nullptr},
        {L"\\Zivra", nullptr},
        {L"1:\\Zivra", nullptr},
        {L"C:\\Zi\"vra", nullptr},
        {L"C:\\Zi%vra", nullptr},
        {L"C:\\Zi!vra", nullptr},
        {L"C:\\Zi\tvra", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zplat::wideToUtf8(c.appPath));
        std::wstring folder;
        EXPECT_EQ(c.folder != nullptr, taskreaper::usableInstallFolder(c.appPath, folder));
        // For a refused path the folder's content means nothing: the function copies the text into
        // it before checking.
        if (c.folder != nullptr) {
            EXPECT_EQ(c.folder, folder);
        }
    }
}

}  // namespace
