// The stand-in tools: the interpreter takes only the known command forms and hands their parts
// to our tools, the process-ending tool ends exactly the named processes of the user, and the task
// tool keeps checked definitions in the user's tasks folder, speaking the user's language.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fs/DriveMap.h"
#include "platform/fs/FileSystem.h"
#include "platform/kobj/KernelObjects.h"
#include "platform/process/Process.h"
#include "platform/shell/Shell.h"
#include "platform/text/Text.h"
#include "tools/testkit/ProgramRun.h"
#include "tools/testkit/TargetProcesses.h"
#include "tools/testkit/TempDir.h"
#include "tools/testkit/TestWindow.h"

namespace {

using testkit::ProgramRun;
using testkit::runProgram;

// The arguments of every run of a recorder (recorderFor), each run ended by "|".
std::vector<std::string> argumentsOf(const std::string& recorderFolder) {
    // The runs come out as one flat list in the order the folder is read, which is not fixed, so
    // callers compare exactly only where a single run is expected. An empty list means the tool
    // was never started; a run without arguments still gives "|", so the two can be told apart.
    std::vector<std::string> arguments;
    for (const auto& entry : std::filesystem::directory_iterator(recorderFolder + "/records")) {
        if (entry.path().extension() != ".txt") continue;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            // Only lines that begin with "arg=" count: "arg=/F" gives "/F", and an empty argument,
            // "arg=", is kept as an empty string.
            if (line.rfind("arg=", 0) == 0) arguments.push_back(line.substr(4));
        }
        arguments.push_back("|");  // the end of one run
    }
    return arguments;
}

// A drive C with a Windows folder, the tools' places, and a tasks folder of the test's own.
class StandInToolsTest : public testing::Test {
protected:
    // The variables are set while the fixture is built, before SetUp runs, so the drive map read
    // there already sees drive C in the test's own folder.
    StandInToolsTest()
        : drives_("ZIVRA_DRIVES", "C=" + dir_.sub("c")),
          windows_("ZIVRA_WINDOWS", "C:\\Windows"),
          tasks_("ZIVRA_TASKS_DIR", dir_.sub("tasks")),
          cmd_("ZIVRA_CMD", SHELL_CMD),
          record_("ZIVRA_CMD_RECORD", dir_.sub("cmd-record")) {}

    void SetUp() override {
        testkit::useTemporaryRuntimeFolder();
        // The folder behind C: is filled with plain host paths: "c/Windows/System32" is
        // C:\Windows\System32 to the tools, the place that %SystemRoot% in the command lines leads
        // to.
        std::filesystem::create_directories(dir_.sub("c/Windows/System32"));
        std::filesystem::create_directories(dir_.sub("c/Zivra"));
        // The map is read again here because ZIVRA_DRIVES changes with each test's temporary
        // folder; a map kept from an earlier test would lead C: elsewhere.
        zplat::reloadDriveMap();
    }
    void TearDown() override { zplat::reloadDriveMap(); }

    // A recorder standing in for one tool, with its records beside it.
    std::string recorderFor(const std::string& tool) {
        // Each tool gets a recorder copy in a folder of its own, so that a record also tells which
        // tool was started. The copy throws if the recorder is already there, so call this once
        // per tool in a test. The caller still has to point the tool's variable at the returned
        // folder's "recorder".
        const std::string folder = dir_.sub("recorders/" + tool);
        std::filesystem::create_directories(folder + "/records");
        std::filesystem::copy_file(SHELL_RECORDER, folder + "/recorder");
        return folder;
    }

    HANDLE startAs(const std::string& imageName, DWORD* pid) { return targets_.startAs(imageName, {}, pid); }
    HANDLE startTitled(const std::string& title, DWORD* pid) { return targets_.startTitled(title, pid); }
    static bool endedByKill(HANDLE p) { return testkit::TargetProcesses::endedByKill(p); }
    static bool running(HANDLE p) { return testkit::TargetProcesses::running(p); }

    // Starts the tool directly with a ready argument list, without the interpreter, so these tests
    // can pass forms that the interpreter itself would refuse.
    ProgramRun taskkill(const std::vector<std::string>& arguments) {
        return runProgram(SHELL_TASKKILL, arguments, {}, true);
    }
    // The locale is set for every run, since the tool's messages follow it and the tests compare
    // whole lines; without it the results would depend on the machine's own language.
    ProgramRun schtasks(const std::vector<std::string>& arguments,
                        const std::string& locale = "en_US.UTF-8") {
        return runProgram(SHELL_SCHTASKS, arguments, {"LC_ALL=" + locale}, true);
    }
    // The task files of the tasks folder.
    std::vector<std::string> storedTasks() {
        std::vector<std::string> names;
        // The folder need not exist while nothing has been stored, and iterating a folder that is
        // not there throws, so that case counts as no tasks.
        if (!std::filesystem::exists(dir_.sub("tasks"))) return names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.sub("tasks"))) {
            if (entry.path().extension() == ".xml") names.push_back(entry.path().filename().string());
        }
        return names;
    }
    // The file lands in the host folder behind C:\Zivra, so "setting.xml" written here is what the
    // tool opens as C:\Zivra\setting.xml.
    bool writeDefinition(const std::string& name, const std::string& content) {
        return testkit::writeFile(dir_.sub("c/Zivra/" + name), content);
    }

    // Must stay the first member: members are built in the order they are declared, and the
    // variables and targets below take their paths from it. For the same reason it is destroyed
    // last.
    testkit::TempDir dir_;
    testkit::ScopedEnv drives_;
    testkit::ScopedEnv windows_;
    testkit::ScopedEnv tasks_;
    testkit::ScopedEnv cmd_;
    testkit::ScopedEnv record_;
    // Declared last and so destroyed first, while the temporary folder and the variables are still
    // in place.
    testkit::TargetProcesses targets_{SHELL_SLEEPER, SHELL_TITLED_WINDOW, dir_.path()};
};

// A complete definition: it has both the account (UserId) and the command that the tool demands.
// Tests that expect a refusal for another reason use it too, so that the definition cannot be the
// cause.
const char kDefinition[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Task version=\"1.2\"><Principals><Principal id=\"Author\"><UserId>HOST\\someone</UserId></Principal>"
    "</Principals><Actions "
    "Context=\"Author\"><Exec><Command>C:\\Zivra\\VessaStart.exe</Command></Exec></Actions>"
    "</Task>\n";

// ---- the interpreter ----

TEST_F(StandInToolsTest, TheInterpreterHandsTheKnownFormsToOurToolsAsArgumentLists) {
    const std::string taskkill = recorderFor("taskkill");
    const std::string schtasks = recorderFor("schtasks");
    const std::string explorer = recorderFor("explorer");
    // These hold until the end of the test, so every interpreter started below hands its command
    // to a recorder and no real tool runs.
    testkit::ScopedEnv t("ZIVRA_TASKKILL", taskkill + "/recorder");
    testkit::ScopedEnv s("ZIVRA_SCHTASKS", schtasks + "/recorder");
    testkit::ScopedEnv e("ZIVRA_EXPLORER", explorer + "/recorder");
    struct Case {
        std::string line;
        std::string tool;  // whose recorder runs
        std::vector<std::string> arguments;
    };
    // Spaces between arguments only separate, but those inside quotes are kept: "Taskkill  /F"
    // gives "/F", while "imagename  eq victim.exe" stays one argument with both its spaces. The
    // quotes themselves are dropped, an "&" inside them is plain text, and options keep the letter
    // case they were written in. Explorer gets no arguments, so only the end mark is expected.
    const Case cases[] = {
        {"Cmd.exe /C %SystemRoot%\\System32\\Taskkill  /F /FI \"imagename  eq victim.exe\"",
         "taskkill",
         {"/F", "/FI", "imagename  eq victim.exe", "|"}},
        {"cmd /c taskkill.exe /f /fi \"WINDOWTITLE  eq Two  words\"",
         "taskkill",
         {"/f", "/fi", "WINDOWTITLE  eq Two  words", "|"}},
        {"Cmd.exe /C schtasks /delete /TN vessa /F", "schtasks", {"/delete", "/TN", "vessa", "/F", "|"}},
        {"Cmd.exe /C schtasks /create /Tn Vessa /xml \"C:\\Program Files\\Zivra & Co\\setting.xml\"",
         "schtasks",
         {"/create", "/Tn", "Vessa", "/xml", "C:\\Program Files\\Zivra & Co\\setting.xml", "|"}},
        {"Cmd.exe /C %systemroot%\\explorer.exe", "explorer", {"|"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The records are emptied before each case. Two cases run taskkill, and the second would
        // otherwise also find the first one's arguments.
        for (const std::string& folder : {taskkill, schtasks, explorer}) {
            std::filesystem::remove_all(folder + "/records");
            std::filesystem::create_directories(folder + "/records");
        }
        // CreateProcessW takes a writable command line and may change it, so it gets a buffer of
        // its own rather than the constant text of the case. With no program name given, the
        // program is found from the first word of the line.
        std::wstring line = zplat::utf8ToWide(c.line);
        PROCESS_INFORMATION information{};
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        ASSERT_TRUE(CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                   &information));
        // Waits at most 60 seconds, so an interpreter that hangs fails the test instead of
        // blocking the whole run.
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(information.hProcess, 60000));
        // Starts as a failure, so that the check for 0 below cannot pass if the exit code was
        // never filled in.
        DWORD code = 1;
        GetExitCodeProcess(information.hProcess, &code);
        CloseHandle(information.hProcess);
        EXPECT_EQ(0u, code);
        const std::string ran = c.tool == "taskkill" ? taskkill : c.tool == "schtasks" ? schtasks : explorer;
        EXPECT_EQ(c.arguments, argumentsOf(ran));
        // The command must reach its own tool and no other: the two remaining recorders may not
        // have run at all, not even without arguments.
        for (const std::string& other : {taskkill, schtasks, explorer}) {
            if (other != ran) {
                EXPECT_TRUE(argumentsOf(other).empty()) << other;
            }
        }
    }
    // Each run is recorded whole, with the folder it ran in.
    const std::string record = testkit::readFile(dir_.sub("cmd-record"));
    // The line is recorded as it was given, before anything is expanded or split: %SystemRoot% and
    // the doubled spaces are still there. The tab ends the command line within the entry.
    EXPECT_NE(
        std::string::npos,
        record.find("Cmd.exe /C %SystemRoot%\\System32\\Taskkill  /F /FI \"imagename  eq victim.exe\"\t"));
}

TEST_F(StandInToolsTest, TheInterpreterRunsNothingElse) {
    const std::string taskkill = recorderFor("taskkill");
    const std::string schtasks = recorderFor("schtasks");
    testkit::ScopedEnv t("ZIVRA_TASKKILL", taskkill + "/recorder");
    testkit::ScopedEnv s("ZIVRA_SCHTASKS", schtasks + "/recorder");
    // Several lines below would create this file if any part of them reached a real shell, so its
    // absence at the end shows that nothing was run on the side.
    const std::string marker = dir_.sub("touched");
    struct Case {
        std::string line;
        const char* message;
    };
    // Two kinds of refusal. A command that is not one of the known tools is "not recognized", and
    // a known name in another folder, as in C:\Other\taskkill, does not help. A known tool in any
    // other form is a syntax error: joining, piping, redirection, a caret, a control character, a
    // variable such as %USERNAME%, a missing /F, an extra option, or a switch other than /C.
    const Case cases[] = {
        {"Cmd.exe /C calc", "'calc' is not recognized as an internal or external command,"},
        {"Cmd.exe /C /bin/sh -c \"touch " + marker + "\"", "is not recognized"},
        {"Cmd.exe /C C:\\Other\\taskkill /F /FI \"imagename eq x\"", "is not recognized"},
        {"Cmd.exe /C schtasks /delete /TN a /F & touch " + marker, "The syntax of the command is incorrect."},
        {"Cmd.exe /C schtasks /delete /TN a /F | touch " + marker, "The syntax of the command is incorrect."},
        {"Cmd.exe /C schtasks /delete /TN a /F > " + marker, "The syntax of the command is incorrect."},
        {"Cmd.exe /C schtasks /delete /TN a^ /F", "The syntax of the command is incorrect."},
        {"Cmd.exe /C schtasks /delete /TN %USERNAME% /F", "The syntax of the command is incorrect."},
        {"Cmd.exe /C schtasks /delete /TN a\x01 /F", "The syntax of the command is incorrect."},
        {"Cmd.exe /C schtasks /query /tn a", "The syntax of the command is incorrect."},
        {"Cmd.exe /C schtasks /delete /TN a", "The syntax of the command is incorrect."},
        {"Cmd.exe /C taskkill /PID 1", "The syntax of the command is incorrect."},
        {"Cmd.exe /C taskkill /F /FI \"imagename eq x\" /T", "The syntax of the command is incorrect."},
        {"Cmd.exe /C %SystemRoot%\\explorer.exe C:\\", "The syntax of the command is incorrect."},
        {"Cmd.exe /K schtasks /delete /TN a /F", "The syntax of the command is incorrect."},
        {"Cmd.exe schtasks /delete /TN a /F", "The syntax of the command is incorrect."},
        {"Cmd.exe /C", "The syntax of the command is incorrect."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Here the whole command line is passed as a single argument, so the interpreter has to
        // take it apart itself, quotes and operators included.
        const ProgramRun run = runProgram(SHELL_CMD, {c.line}, {}, true);
        EXPECT_EQ(1, run.exitCode);
        ASSERT_FALSE(run.lines.empty());
        // Only a part of the first line is compared, because the "not recognized" message also
        // quotes the command, which differs from case to case.
        EXPECT_NE(std::string::npos, run.lines[0].find(c.message)) << run.lines[0];
    }
    // Exit code and message alone would not show that a tool was left alone; the empty records do.
    EXPECT_TRUE(argumentsOf(taskkill).empty());
    EXPECT_TRUE(argumentsOf(schtasks).empty());
    EXPECT_FALSE(std::filesystem::exists(marker));
    // The interpreter gives the tool's exit code back.
    testkit::ScopedEnv failing("ZIVRA_SCHTASKS", SHELL_SCHTASKS);
    // The real task tool now takes the recorder's place. The test's tasks folder holds no such
    // task, so the deletion fails with 1, and the interpreter must end with the same code.
    EXPECT_EQ(1, runProgram(SHELL_CMD, {"Cmd.exe /C schtasks /delete /TN nothing-here /F"}).exitCode);
}

// ---- the process-ending tool ----

TEST_F(StandInToolsTest, ProcessesEndByImageNameWithoutRegardToLetterCase) {
    // The tool searches all the user's processes, so the names carry this test's pid. Another run
    // of the tests at the same time then neither loses its targets nor adds to the expected lines.
    const std::string tag = std::to_string(getpid());
    DWORD first = 0, second = 0, other = 0;
    HANDLE a = startAs("Tk-Target-" + tag + ".exe", &first);
    HANDLE b = startAs("Tk-Target-" + tag + ".exe", &second);
    HANDLE c = startAs("tk-other-" + tag + ".exe", &other);
    // The filter differs from the started name in letter case and has doubled spaces around "eq";
    // it must match both copies all the same.
    const ProgramRun run = taskkill({"/F", "/FI", "IMAGENAME  eq  tk-target-" + tag + ".EXE"});
    EXPECT_EQ(0, run.exitCode);
    // The tool reports in ascending order of pid. The process started first need not have the
    // lower pid, as pids wrap around, hence min and max rather than first and second.
    const std::vector<std::string> expected = {
        "SUCCESS: The process with PID " + std::to_string(std::min(first, second)) + " has been terminated.",
        "SUCCESS: The process with PID " + std::to_string(std::max(first, second)) + " has been terminated."};
    EXPECT_EQ(expected, run.lines);
    EXPECT_TRUE(endedByKill(a));
    EXPECT_TRUE(endedByKill(b));
    // The process under the other name shows that the filter chose by name and did not simply end
    // every target.
    EXPECT_TRUE(running(c));
    // Nothing left of that name: the tool says so and succeeds.
    const ProgramRun again = taskkill({"/F", "/FI", "imagename eq tk-target-" + tag + ".exe"});
    EXPECT_EQ(0, again.exitCode);
    EXPECT_EQ(std::vector<std::string>{"INFO: No tasks running with the specified criteria."}, again.lines);
}

TEST_F(StandInToolsTest, ProcessesEndByTheTitleOfTheirWindow) {
    const std::string tag = std::to_string(getpid());
    DWORD target = 0, bystander = 0;
    HANDLE a = startTitled("Reaper target " + tag, &target);
    // This title begins with the whole title of the target, so a comparison by prefix or by
    // contained text would end it too. Only an equal title may match, letter case aside.
    HANDLE b = startTitled("Reaper target " + tag + " and more", &bystander);
    const ProgramRun run = taskkill({"/F", "/FI", "WINDOWTITLE  eq reaper TARGET " + tag});
    EXPECT_EQ(0, run.exitCode);
    // Exactly one line with the target's pid: the process with the longer title may not be
    // reported either.
    EXPECT_EQ(std::vector<std::string>{"SUCCESS: The process with PID " + std::to_string(target) +
                                       " has been terminated."},
              run.lines);
    EXPECT_TRUE(endedByKill(a));
    EXPECT_TRUE(running(b));
}

TEST_F(StandInToolsTest, FiltersWithWildcardsOrOfOtherKindsEndNothing) {
    const std::string tag = std::to_string(getpid());
    DWORD pid = 0;
    // One process serves all the cases. Its name or pid fits most of the filters below, so a tool
    // that accepted one of them would end it and the last check would fail.
    HANDLE victim = startAs("tk-wild-" + tag + ".exe", &pid);
    const std::string filter = "The search filter cannot be recognized.";
    const std::string usage = "Type \"TASKKILL /?\" for usage.";
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // An unusable filter and an unusable set of options give different messages. The filter with a
    // newline after the name is otherwise exact, so a tool that trimmed it would end the victim.
    // The same goes for the exact filter without /F and the one with an added /T: both are refused
    // as a whole rather than carried out in part.
    const Case cases[] = {
        {{"/F", "/FI", "IMAGENAME eq *"}, filter},
        {{"/F", "/FI", "IMAGENAME eq tk-wild-*"}, filter},
        {{"/F", "/FI", "IMAGENAME eq tk-wild-" + tag + ".ex?"}, filter},
        {{"/F", "/FI", "WINDOWTITLE eq *"}, filter},
        {{"/F", "/FI", "PID eq " + std::to_string(pid)}, filter},
        {{"/F", "/FI", "IMAGENAME ne nothing"}, filter},
        {{"/F", "/FI", "IMAGENAME eq "}, filter},
        {{"/F", "/FI", "IMAGENAME"}, filter},
        {{"/F", "/FI", "IMAGENAME eq tk-wild-" + tag + ".exe\n"}, filter},
        {{"/FI", "IMAGENAME eq tk-wild-" + tag + ".exe"}, usage},
        {{"/F"}, usage},
        {{"/F", "/PID", std::to_string(pid)}, usage},
        {{"/F", "/FI", "IMAGENAME eq tk-wild-" + tag + ".exe", "/T"}, usage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        const ProgramRun run = taskkill(c.arguments);
        EXPECT_EQ(1, run.exitCode);
        // The lines are joined because the usage hint need not be on the first one; the joined
        // text is also printed when a check fails.
        std::string all;
        for (const std::string& line : run.lines) all += line + "\n";
        EXPECT_NE(std::string::npos, all.find(c.message)) << all;
    }
    // Checked once after all cases, which is enough, since an ended process does not come back.
    EXPECT_TRUE(running(victim));
}

// ---- the task tool ----

TEST_F(StandInToolsTest, ATaskIsCreatedQueriedAndDeletedByItsNameInAnyLetterCase) {
    ASSERT_TRUE(writeDefinition("setting.xml", kDefinition));
    ProgramRun run = schtasks({"/create", "/Tn", "Vessa", "/xml", "C:\\Zivra\\setting.xml"});
    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ(
        std::vector<std::string>{"SUCCESS: The scheduled task \"Vessa\" has successfully been created."},
        run.lines);
    // The definition is stored byte for byte, in a file named after the task as it was spelled at
    // creation.
    EXPECT_EQ(kDefinition, testkit::readFile(dir_.sub("tasks/Vessa.xml")));
    struct stat info;
    ASSERT_EQ(0, stat(dir_.sub("tasks").c_str(), &info));
    // Folder and files are for the owner alone. The mask 0777 removes the file type bits that
    // st_mode also carries, which would otherwise make the comparison fail.
    EXPECT_EQ(0700u, info.st_mode & 0777);
    ASSERT_EQ(0, stat(dir_.sub("tasks/Vessa.xml").c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777);

    run = schtasks({"/query", "/tn", "VESSA"});
    EXPECT_EQ(0, run.exitCode);
    // The task is asked for as "VESSA" but listed as "Vessa", the stored spelling. The output
    // starts with an empty line, so the task's own row is the fifth.
    const std::vector<std::string> table = {
        "", "Folder: \\", "TaskName                                 Next Run Time          Status",
        "======================================== ====================== ===============",
        "Vessa                                    N/A                    Ready"};
    EXPECT_EQ(table, run.lines);

    // A second creation needs /F, which replaces the task.
    run = schtasks({"/create", "/TN", "vessa", "/XML", "C:\\Zivra\\setting.xml"});
    // "vessa" counts as the stored "Vessa", so creating it without /F is refused and the task
    // stays as it was.
    EXPECT_EQ(1, run.exitCode);
    EXPECT_EQ(std::vector<std::string>{"ERROR: Cannot create a file when that file already exists."},
              run.lines);
    // A leading backslash names the root folder and is accepted, so "\vessa" and "vessa" are the
    // same task.
    EXPECT_EQ(0, schtasks({"/create", "/TN", "\\vessa", "/XML", "C:\\Zivra\\setting.xml", "/F"}).exitCode);
    // Replacing takes over the new spelling and must remove the file under the old one. On a file
    // system that tells letter case apart, one task would otherwise be stored twice.
    EXPECT_FALSE(std::filesystem::exists(dir_.sub("tasks/Vessa.xml")));
    EXPECT_TRUE(std::filesystem::exists(dir_.sub("tasks/vessa.xml")));

    run = schtasks({"/delete", "/TN", "VESSA", "/F"});
    EXPECT_EQ(0, run.exitCode);
    // Unlike the query, this message repeats the name as it was typed, "VESSA", and not the stored
    // "vessa".
    EXPECT_EQ(std::vector<std::string>{"SUCCESS: The scheduled task \"VESSA\" was successfully deleted."},
              run.lines);
    // After the deletion, querying and deleting must both fail in the same way, which also shows
    // that no other spelling of the task was left behind.
    for (const std::vector<std::string>& missing :
         {std::vector<std::string>{"/query", "/TN", "Vessa"},
          std::vector<std::string>{"/delete", "/TN", "Vessa", "/F"}}) {
        run = schtasks(missing);
        EXPECT_EQ(1, run.exitCode);
        EXPECT_EQ(std::vector<std::string>{"ERROR: The system cannot find the file specified."}, run.lines);
    }
}

TEST_F(StandInToolsTest, TheTaskToolSpeaksTheUsersLanguage) {
    ASSERT_TRUE(writeDefinition("setting.xml", kDefinition));
    struct Case {
        const char* locale;
        const char* created;
        const char* deleted;
        const char* missing;
        const char* ready;
    };
    // One row for each language, with the texts of a whole life of a task: created, listed,
    // deleted, and no longer found. en_GB gives the same English as the en_US used by the other
    // tests, so the country part does not matter there.
    const Case cases[] = {
        {"en_GB.UTF-8", "SUCCESS: The scheduled task \"Vessa\" has successfully been created.",
         "SUCCESS: The scheduled task \"Vessa\" was successfully deleted.",
         "ERROR: The system cannot find the file specified.", "Ready"},
        {"zh_CN.UTF-8", "成功: 成功创建计划任务 \"Vessa\"。", "成功: 计划的任务 \"Vessa\" 被成功删除。",
         "错误: 系统找不到指定的文件。", "就绪"},
        {"de_DE.UTF-8", "ERFOLGREICH: Die geplante Aufgabe \"Vessa\" wurde erfolgreich erstellt.",
         "ERFOLGREICH: Die geplante Aufgabe \"Vessa\" wurde erfolgreich gelöscht.",
         "FEHLER: Das System kann die angegebene Datei nicht finden.", "Bereit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        // Each case starts without the task, because the case before deleted it; a task left over
        // would make this creation fail, as it has no /F.
        ProgramRun run = schtasks({"/create", "/TN", "Vessa", "/XML", "C:\\Zivra\\setting.xml"}, c.locale);
        EXPECT_EQ(0, run.exitCode);
        EXPECT_EQ(std::vector<std::string>{c.created}, run.lines);
        run = schtasks({"/query", "/TN", "Vessa"}, c.locale);
        // Stops the test here if the table is short, since the next line reads the fifth line
        // directly.
        ASSERT_EQ(5u, run.lines.size());
        EXPECT_NE(std::string::npos, run.lines[4].find(c.ready));
        run = schtasks({"/delete", "/TN", "Vessa", "/F"}, c.locale);
        EXPECT_EQ(std::vector<std::string>{c.deleted}, run.lines);
        // The same deletion a second time now finds no task, which brings out the error text in
        // that language.
        run = schtasks({"/delete", "/TN", "Vessa", "/F"}, c.locale);
        EXPECT_EQ(1, run.exitCode);
        EXPECT_EQ(std::vector<std::string>{c.missing}, run.lines);
    }
}

TEST_F(StandInToolsTest, ADefinitionWithoutTheAccountOrTheCommandOrAnUnusableNameStoresNothing) {
    const std::string incomplete = "ERROR: The task XML is missing a required element or attribute.";
    const std::string malformed = "ERROR: The task XML is malformed.";
    struct Case {
        const char* what;
        std::string definition;  // empty: no file
        std::string name;
        std::string message;
    };
    // Text that is not XML, is cut short, or has a root other than Task is malformed, even if,
    // like the Job document, it is well formed in itself. A Task whose account or command is
    // absent or empty is incomplete, and an account of spaces alone counts as empty. The cases
    // with bad names use a complete definition, so only the name can be the reason for the
    // refusal.
    const Case cases[] = {
        {"no XML", "this is no task", "Vessa", malformed},
        {"cut short", "<Task><Principals>", "Vessa", malformed},
        {"another document", "<Job><Principals><Principal><UserId>a</UserId></Principal></Principals></Job>",
         "Vessa", malformed},
        {"no account", "<Task><Actions><Exec><Command>C:\\a.exe</Command></Exec></Actions></Task>", "Vessa",
         incomplete},
        {"an empty account",
         "<Task><Principals><Principal><UserId/></Principal></Principals><Actions><Exec><Command>C:\\a.exe"
         "</Command></Exec></Actions></Task>",
         "Vessa", incomplete},
        {"a blank account",
         "<Task><Principals><Principal><UserId>  </UserId></Principal></Principals><Actions><Exec><Command>"
         "C:\\a.exe</Command></Exec></Actions></Task>",
         "Vessa", incomplete},
        {"no command",
         "<Task><Principals><Principal><UserId>H\\u</UserId></Principal></Principals><Actions><Exec/></"
         "Actions>"
         "</Task>",
         "Vessa", incomplete},
        {"no file", "", "Vessa", "ERROR: The system cannot find the file specified."},
        {"a name with a separator", kDefinition, "a\\b",
         "ERROR: The filename, directory name, or volume label syntax is incorrect."},
        {"a name reaching up", kDefinition, "..",
         "ERROR: The filename, directory name, or volume label syntax is incorrect."},
        {"a name with a wildcard", kDefinition, "a*",
         "ERROR: The filename, directory name, or volume label syntax is incorrect."},
        {"a name with a slash", kDefinition, "../../escape",
         "ERROR: The filename, directory name, or volume label syntax is incorrect."},
        {"an empty name", kDefinition, "",
         "ERROR: The filename, directory name, or volume label syntax is incorrect."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The definition of the previous case must go first, or the "no file" case would find it.
        // Removing a file that is not there is no error, so the first case passes here too.
        std::filesystem::remove(dir_.sub("c/Zivra/setting.xml"));
        if (!c.definition.empty()) {
            ASSERT_TRUE(writeDefinition("setting.xml", c.definition));
        }
        const ProgramRun run = schtasks({"/create", "/TN", c.name, "/XML", "C:\\Zivra\\setting.xml"});
        EXPECT_EQ(1, run.exitCode);
        EXPECT_EQ(std::vector<std::string>{c.message}, run.lines);
        // The tasks folder is shared by all the cases, so it has to be empty after each one; a
        // task stored by mistake shows up at the case that stored it.
        EXPECT_TRUE(storedTasks().empty());
    }
    const std::string syntax = "ERROR: Invalid syntax.";
    // Wrong combinations of options: none at all, an unknown action, /create without /XML, /delete
    // without /F, /query without a name or with two, and /XML where it does not belong. The first
    // item spells out its type so that the type of the list can be deduced; the bare braces after
    // it have none of their own.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{},
          {"/run", "/TN", "Vessa"},
          {"/create", "/TN", "Vessa"},
          {"/delete", "/TN", "Vessa"},
          {"/query"},
          {"/query", "/TN", "a", "/TN", "b"},
          {"/delete", "/TN", "Vessa", "/XML", "C:\\Zivra\\setting.xml", "/F"}}) {
        const ProgramRun run = schtasks(arguments);
        EXPECT_EQ(1, run.exitCode);
        ASSERT_FALSE(run.lines.empty());
        // Only the first line is compared, so the tool may print more below it.
        EXPECT_EQ(syntax, run.lines[0]);
    }
}

}  // namespace
