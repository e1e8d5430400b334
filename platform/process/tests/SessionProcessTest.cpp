/*
 * Checks who counts as the session user, the search for processes by program name, starting a
 * program as a given user, and running a file through the handle it was read from. The environment
 * override stands in for a real sign-in, and the process helper serves as the child. Its "args"
 * mode leaves a file that proves which program ran and with which arguments. What can be checked
 * about other users depends on whether the tests run as root.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/kobj/KernelObjects.h"
#include "platform/process/SessionProcess.h"
#include "platform/text/Text.h"
#include "platform/win/LastError.h"
#include "tools/testkit/TempDir.h"
#include "tools/testkit/TempDrives.h"

namespace {

const std::string kHelper = PROCESS_HELPER;

// Tries 3000 times, 10 ms apart, so for about 30 seconds. It sees only that the file exists, not
// that it is complete; the callers wait for the writing process first.
bool waitForFile(const std::string& path) {
    for (int i = 0; i < 3000; ++i) {
        if (access(path.c_str(), F_OK) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(SessionProcessTest, SessionUserComesFromTheOverride) {
    uint32_t uid = 77;
    std::wstring name;
    {
        testkit::ScopedEnv none("ZIVRA_SESSION_USER", "");
        EXPECT_FALSE(zplat::activeSessionUser(uid, name));
    }
    struct Case {
        std::string setting;
        bool found;
    };
    const std::string me = std::to_string(zplat::currentUserId());
    // 4000000000 still fits into 32 bits (the largest is 4294967295), so it is refused for having
    // no account, not for its size.
    const Case cases[] = {{me, true}, {"root", true}, {"no-such-user-zz", false}, {"4000000000", false}};
    for (const Case& c : cases) {
        testkit::ScopedEnv user("ZIVRA_SESSION_USER", c.setting);
        EXPECT_EQ(c.found, zplat::activeSessionUser(uid, name)) << c.setting;
        if (c.found) {
            EXPECT_EQ(zplat::userNameOf(uid), name);
        }
    }
    EXPECT_EQ(L"root", zplat::userNameOf(0));
}

TEST(SessionProcessTest, ProcessesAreFoundByTheirProgramNameIgnoringCase) {
    testkit::TempDir dir;
    HANDLE child = zplat::startProcess(kHelper, {"sleep"});
    ASSERT_NE(nullptr, child);
    const DWORD pid = zplat::processIdOf(child);
    std::wstring name = L"PLATFORM_process_HELPER";
    const std::vector<DWORD> found = zplat::findProcessesByName(name);
    // Looks for the one pid instead of comparing the list, since other helpers may be running.
    EXPECT_NE(found.end(), std::find(found.begin(), found.end(), pid));
    // The name without its last two letters: a mere beginning must not match.
    EXPECT_TRUE(zplat::findProcessesByName(L"platform_process_help").empty());
    // The helper sleeps without end, so it has to be stopped here.
    TerminateProcess(child, 1);
    WaitForSingleObject(child, 10000);
    CloseHandle(child);
}

TEST(SessionProcessTest, StartsAsTheOwnUserAndRefusesOthersWithoutRights) {
    testkit::TempDir dir;
    const std::string out = dir.sub("args");
    DWORD pid = 0;
    HANDLE h = zplat::startProcessAsUser(zplat::currentUserId(), zplat::utf8ToWide(kHelper),
                                         {L"args", zplat::utf8ToWide(out), L"/U"}, &pid);
    ASSERT_NE(nullptr, h);
    EXPECT_NE(0u, pid);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(h, 30000));
    CloseHandle(h);
    ASSERT_TRUE(waitForFile(out));
    // The length 3 keeps the NUL in the searched text, so "/U" must be the end of an argument and
    // not the start of a longer one.
    EXPECT_NE(std::string::npos, testkit::readFile(out).find(std::string("/U\0", 3)));
    EXPECT_EQ(nullptr, zplat::startProcessAsUser(4000000000u, L"/bin/true", {}));
    // Root may change to another user, so the refusal can be checked only without root.
    if (zplat::currentUserId() != 0) {
        EXPECT_EQ(nullptr, zplat::startProcessAsUser(0, L"/bin/true", {}));
        EXPECT_EQ(5u, GetLastError());
    }
}

TEST(SessionProcessTest, AnOpenedExecutableRunsAsTheFileThatWasRead) {
    testkit::TempDrives drives("C");
    const std::string program = drives.path('C', "setup.exe");
    ASSERT_TRUE(testkit::writeFile(program, testkit::readFile(kHelper)));
    chmod(program.c_str(), 0644);  // as an unpacked file comes: no execute bit
    HANDLE exe = zplat::openExecutable(L"C:\\setup.exe");
    ASSERT_NE(nullptr, exe);
    std::string content;
    ASSERT_TRUE(zplat::readExecutable(exe, content));
    EXPECT_EQ(testkit::readFile(kHelper), content);
    // The path is given to another file after the check: the opened one still runs.
    ASSERT_EQ(0, rename(program.c_str(), drives.path('C', "moved.exe").c_str()));
    // This script would end with 9 and write no file. Exit code 0 together with the arguments file
    // shows that the opened program ran.
    ASSERT_TRUE(testkit::writeFile(program, "#!/bin/sh\nexit 9\n"));
    const std::string out = drives.path('C', "args");
    HANDLE run = zplat::startExecutable(exe, {L"args", zplat::utf8ToWide(out), L"/F"});
    ASSERT_NE(nullptr, run);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(run, 30000));
    // Starts as 1, so a failed query cannot look like success.
    DWORD code = 1;
    GetExitCodeProcess(run, &code);
    EXPECT_EQ(0u, code);
    CloseHandle(run);
    CloseHandle(exe);
    ASSERT_TRUE(waitForFile(out));

    // The link's target exists and is a regular file, so only the link itself can be the reason
    // for the refusal.
    ASSERT_EQ(0, symlink(drives.path('C', "moved.exe").c_str(), drives.path('C', "link.exe").c_str()));
    EXPECT_EQ(nullptr, zplat::openExecutable(L"C:\\link.exe"));
    EXPECT_EQ(1921u, GetLastError());
    EXPECT_EQ(nullptr, zplat::openExecutable(L"C:\\"));
    EXPECT_EQ(nullptr, zplat::openExecutable(L"C:\\none.exe"));
    EXPECT_EQ(2u, GetLastError());
}

}  // namespace
