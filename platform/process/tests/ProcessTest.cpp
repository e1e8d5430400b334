/*
 * Checks process starting, exit codes, the module file name, console calls and pipes against real
 * child processes. The helper program does one small act per run, and a test judges it by its exit
 * code, by the file it wrote or by the stream it filled. The usual path is startProcess and then
 * runToEnd, which uses up the handle. Several tests change state that the whole test process
 * shares (current folder, environment, drive map, descriptor 1), so they must not run at the same
 * time in threads of one process.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/fs/DriveMap.h"
#include "platform/fs/FileSystem.h"
#include "platform/process/Process.h"
#include "platform/text/Text.h"
#include "platform/win/LastError.h"
#include "tools/testkit/TempDir.h"

namespace {

// The first argument picks the helper's mode. An unknown mode ends it with 100, so a mistyped call
// shows up as that exit code.
const std::string kHelper = PROCESS_HELPER;

// Waits without a limit, then closes the handle, so the caller must not use it afterwards. The
// code is read before the close because a closed handle no longer gives it. 12345 matches no code
// expected here, so a failed query cannot pass for a result.
DWORD runToEnd(HANDLE p) {
    EXPECT_EQ(WaitForSingleObject(p, INFINITE), WAIT_OBJECT_0);
    DWORD code = 12345;
    EXPECT_TRUE(GetExitCodeProcess(p, &code));
    CloseHandle(p);
    return code;
}

// Each part must end with a NUL: "a\0\0b\0" gives "a", "" and "b", so an empty argument is kept.
// Text after the last NUL is dropped.
std::vector<std::string> splitNul(const std::string& s) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\0') {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

TEST(ProcessTest, ExitCodesComeBack) {
    // 0 and 255 are the ends of what a POSIX exit status can carry.
    for (int code : {0, 1, 42, 255}) {
        DWORD pid = 0;
        HANDLE p = zplat::startProcess(kHelper, {"exit", std::to_string(code)}, {}, &pid);
        ASSERT_NE(p, nullptr);
        EXPECT_NE(pid, 0u);
        EXPECT_EQ(zplat::processIdOf(p), pid);
        EXPECT_EQ(runToEnd(p), static_cast<DWORD>(code));
    }
    // Ended by a signal: 128 + the signal number.
    EXPECT_EQ(runToEnd(zplat::startProcess(kHelper, {"signal", std::to_string(SIGTERM)})),
              static_cast<DWORD>(128 + SIGTERM));
}

TEST(ProcessTest, ArgumentsArriveVerbatimWithoutAShell) {
    testkit::TempDir dir;
    const std::string out = dir.sub("args");
    // Each of these would arrive changed if a shell or a careless quoting step came between: the
    // empty one would vanish, the star would expand, and the touch would leave a file behind.
    const std::vector<std::string> args = {
        "two words", "",  "\"quoted\"",    "$(touch " + dir.sub("pwned") + ")",
        "a;b|c&d",   "*", "\\back\\slash", "\u00E9t\u00E9"};
    std::vector<std::string> all = {"args", out};
    all.insert(all.end(), args.begin(), args.end());
    zplat::StartOptions options;
    options.workingDirectory = dir.path();
    ASSERT_EQ(runToEnd(zplat::startProcess(kHelper, all, options)), 0u);
    const auto got = splitNul(testkit::readFile(out));
    // One more than was passed, because the helper writes its working folder first. It takes that
    // from getcwd, which resolves links, so the folder comparison needs a temporary path without
    // any.
    ASSERT_EQ(got.size(), args.size() + 1);
    EXPECT_EQ(got[0], dir.path());
    for (size_t i = 0; i < args.size(); ++i) EXPECT_EQ(got[i + 1], args[i]);
    struct stat st;
    EXPECT_NE(stat(dir.sub("pwned").c_str(), &st), 0);
}

TEST(ProcessTest, StartFailuresHaveTheirErrors) {
    testkit::TempDir dir;
    testkit::writeFile(dir.sub("plain.txt"), "not a program");
    zplat::StartOptions missingDir;
    missingDir.workingDirectory = dir.sub("nowhere");
    struct Case {
        const char* what;
        std::string program;
        zplat::StartOptions options;
        DWORD error;
    };
    // The plain file and the folder exist, so they give "access denied" and not "not found". The
    // last case names a program that can start, which leaves the working folder as the only cause
    // of its error.
    const std::vector<Case> cases = {
        {"missing program", dir.sub("nothing"), {}, ERROR_FILE_NOT_FOUND},
        {"not executable", dir.sub("plain.txt"), {}, ERROR_ACCESS_DENIED},
        {"a folder", dir.path(), {}, ERROR_ACCESS_DENIED},
        {"unknown bare name", "zivra-no-such-tool-here", {}, ERROR_FILE_NOT_FOUND},
        {"empty", "", {}, ERROR_INVALID_PARAMETER},
        {"missing working folder", kHelper, missingDir, ERROR_DIRECTORY},
    };
    for (const auto& c : cases) {
        // Not zero at first, so that the check below proves a failed start clears it.
        DWORD pid = 77;
        EXPECT_EQ(zplat::startProcess(c.program, {"exit", "0"}, c.options, &pid), nullptr) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
        EXPECT_EQ(pid, 0u) << c.what;
    }
}

TEST(ProcessTest, BareNamesAreFoundOnThePathButNotInTheCurrentFolder) {
    testkit::TempDir dir;
    testkit::writeFile(dir.sub("planted"), "#!/bin/sh\nexit 0\n");
    // With the execute bit set, only the search rule can keep this script from being started.
    chmod(dir.sub("planted").c_str(), 0755);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // An empty entry and a dot both mean the current folder in a usual PATH search; neither may
    // lead to the planted script.
    testkit::ScopedEnv path("PATH", "/usr/bin:/bin::.");
    EXPECT_EQ(zplat::startProcess(std::string("planted"), {}), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    HANDLE t = zplat::startProcess(std::string("true"), {});
    // Goes back before the handle is checked, so that a failure there does not leave later tests
    // in a temporary folder.
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(runToEnd(t), 0u);
}

TEST(ProcessTest, RunningProcessIsStillActiveUntilTerminated) {
    HANDLE p = zplat::startProcess(kHelper, {"sleep"});
    ASSERT_NE(p, nullptr);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(p, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(p, 0), WAIT_TIMEOUT);
    // The exit code must then read as this 7, not as 128 plus a signal number.
    EXPECT_TRUE(TerminateProcess(p, 7));
    EXPECT_EQ(runToEnd(p), 7u);
    EXPECT_FALSE(GetExitCodeProcess(p, &code));  // closed
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(ProcessTest, ClosedHandleLeavesNoZombie) {
    DWORD pid = 0;
    HANDLE p = zplat::startProcess(kHelper, {"exit", "0"}, {}, &pid);
    ASSERT_NE(p, nullptr);
    // The child may still be running here; closing the handle gives up the wait, not the
    // collecting of its status.
    CloseHandle(p);
    // The exit status is collected without us: kill() stops finding the pid once it is reaped.
    while (kill(static_cast<pid_t>(pid), 0) == 0) usleep(1000);
    // Still the errno of the kill() that ended the loop. ESRCH means the pid is gone; EPERM would
    // mean it exists but belongs to another user.
    EXPECT_EQ(errno, ESRCH);
}

TEST(ProcessTest, DetachedProcessHasItsOwnSession) {
    testkit::TempDir dir;
    for (bool detach : {false, true}) {
        zplat::StartOptions options;
        options.detach = detach;
        const std::string out = dir.sub(detach ? "detached" : "attached");
        ASSERT_EQ(runToEnd(zplat::startProcess(kHelper, {"session", out}, options)), 0u);
        const std::string got = testkit::readFile(out);
        // The helper writes two digits: whether it leads its own session, and whether its input
        // was at its end at once.
        EXPECT_EQ(got.substr(0, 1), detach ? "1" : "0") << got;
        if (detach) {
            EXPECT_EQ(got, "1 1");  // and nothing to read on its input
        }
    }
}

TEST(ProcessTest, WideStartTakesWindowsPaths) {
    testkit::ScopedEnv drives("ZIVRA_DRIVES", "C=/");
    zplat::reloadDriveMap();
    const std::wstring windows = zplat::linuxToWindowsPath(kHelper);
    ASSERT_EQ(windows.substr(0, 3), L"C:\\");
    EXPECT_EQ(runToEnd(zplat::startProcess(windows, {L"exit", L"5"})), 5u);
    // A Linux path in wide form is accepted too; the different codes keep the two starts apart.
    EXPECT_EQ(runToEnd(zplat::startProcess(zplat::utf8ToWide(kHelper), {L"exit", L"6"})), 6u);
}

TEST(ProcessTest, ModuleFileNameIsTheOwnProgramInWindowsForm) {
    testkit::ScopedEnv drives("ZIVRA_DRIVES", "C=/");
    zplat::reloadDriveMap();
    const std::wstring expected = zplat::linuxToWindowsPath(zplat::ownExecutablePath());
    ASSERT_EQ(expected.substr(0, 3), L"C:\\");
    EXPECT_NE(expected.find(L"platform_ProcessTest"), std::wstring::npos);
    wchar_t buf[1024];
    EXPECT_EQ(GetModuleFileNameW(nullptr, buf, 1024), expected.size());
    EXPECT_EQ(std::wstring(buf), expected);
    // Too small: cut, terminated, the size given back, and the error set.
    std::fill(std::begin(buf), std::end(buf), L'#');
    // Room for 5 means 4 characters and the terminator, yet 5 is returned. The fill with # proves
    // that the terminator was written by this call and not left by the one before.
    EXPECT_EQ(GetModuleFileNameW(nullptr, buf, 5), 5u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::wstring(buf), expected.substr(0, 4));
    EXPECT_EQ(GetModuleFileNameW(nullptr, buf, 0), 0u);
    EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(0x1234), buf, 1024), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    char abuf[1024];
    EXPECT_EQ(GetModuleFileNameA(nullptr, abuf, 1024), zplat::wideToUtf8(expected).size());
    // A drive map that does not hold the program: its Linux path, which still starts it.
    testkit::TempDir elsewhere;
    testkit::ScopedEnv other("ZIVRA_DRIVES", "C=" + elsewhere.path());
    zplat::reloadDriveMap();
    // Compares a count of wide characters with a count of UTF-8 bytes, which agree only while the
    // program's path is plain ASCII.
    EXPECT_EQ(GetModuleFileNameW(nullptr, buf, 1024), zplat::ownExecutablePath().size());
    EXPECT_EQ(std::wstring(buf), zplat::utf8ToWide(zplat::ownExecutablePath()));
}

// Standard output pointed at a pipe for the life of the object.
class CapturedStdout {
public:
    CapturedStdout() {
        // Text buffered earlier must reach the real output first, or it would end up in the pipe.
        fflush(stdout);
        saved_ = dup(1);
        if (pipe(fds_) == 0) dup2(fds_[1], 1);
    }
    ~CapturedStdout() { restore(); }
    // Call it once, as it closes the read end. Restoring comes first because the read loop ends
    // only when no write end is open. Nothing is read before this point, so the captured text must
    // fit into the pipe's buffer or the writer blocks.
    std::string take() {
        restore();
        std::string out;
        char buf[256];
        ssize_t n;
        while ((n = read(fds_[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
        close(fds_[0]);
        return out;
    }

private:
    void restore() {
        // A negative value means there is nothing to put back. The destructor after take() thus
        // does not close descriptor numbers that may have been given out again.
        if (saved_ < 0) return;
        dup2(saved_, 1);
        close(saved_);
        close(fds_[1]);
        saved_ = -1;
    }
    int saved_ = -1;
    int fds_[2] = {-1, -1};
};

TEST(ProcessTest, ConsoleWritesGoToTheStandardStream) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetStdHandle(STD_OUTPUT_HANDLE), out);
    EXPECT_NE(GetStdHandle(STD_ERROR_HANDLE), out);
    EXPECT_EQ(GetStdHandle(12345), INVALID_HANDLE_VALUE);
    std::string got;
    {
        // An expectation that fails inside this block prints into the pipe as well, so its message
        // turns up in the captured text.
        CapturedStdout cap;
        DWORD written = 0;
        EXPECT_TRUE(SetConsoleTextAttribute(out, 0x0C));  // not a terminal: no colour codes
        EXPECT_TRUE(WriteConsoleA(out, "line one\n", 9, &written, nullptr));
        EXPECT_EQ(written, 9u);
        EXPECT_TRUE(WriteConsoleW(out, L"\u00E9t\u00E9\n", 4, &written, nullptr));
        // Counts wide characters, not bytes: these 4 become 6 bytes of UTF-8.
        EXPECT_EQ(written, 4u);
        EXPECT_TRUE(SetConsoleTextAttribute(out, 0x07));
        COORD size = GetLargestConsoleWindowSize(out);
        EXPECT_EQ(size.X, 80);
        EXPECT_EQ(size.Y, 25);
        got = cap.take();
    }
    EXPECT_EQ(got, "line one\n\xC3\xA9t\xC3\xA9\n");
    SMALL_RECT r = {-1, -1, 80, 25};
    EXPECT_TRUE(SetConsoleWindowInfo(out, TRUE, &r));
    EXPECT_FALSE(WriteConsoleA(reinterpret_cast<HANDLE>(0x5555), "x", 1, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // A closed standard handle comes back as a new one.
    CloseHandle(out);
    HANDLE again = GetStdHandle(STD_OUTPUT_HANDLE);
    EXPECT_NE(again, out);
    EXPECT_TRUE(WriteConsoleA(again, "", 0, nullptr, nullptr));
    EXPECT_TRUE(AllocConsole());
    // A process has one console at a time, so a second request fails until FreeConsole has given
    // the first one up.
    EXPECT_FALSE(AllocConsole());
    EXPECT_TRUE(SetConsoleTitleA("Log4cpp Console"));
    EXPECT_TRUE(FreeConsole());
    EXPECT_TRUE(AllocConsole());
    FreeConsole();
}

// Everything a pipe's read end gives until every writer has ended (ReadFile fails with 109).
std::string readToEnd(HANDLE readEnd) {
    std::string text;
    char chunk[7];  // small, so that several reads make up the text
    DWORD read = 0;
    while (ReadFile(readEnd, chunk, sizeof chunk, &read, nullptr)) text.append(chunk, read);
    // The loop stops on any failure; this tells the real end of the pipe from another error.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
    return text;
}

TEST(PipeTest, WhatIsWrittenIsReadAndTheEndsTellEachOthersClose) {
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &attributes, 0));
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(writeEnd, "one two three", 13, &written, nullptr));
    EXPECT_EQ(written, 13u);
    // Must come before the reading: with a write end still open, readToEnd would wait forever.
    CloseHandle(writeEnd);
    EXPECT_EQ(readToEnd(readEnd), "one two three");
    CloseHandle(readEnd);

    // A writer whose reader went away gets 232 and goes on living (no SIGPIPE ends it).
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
    CloseHandle(readEnd);
    EXPECT_FALSE(WriteFile(writeEnd, "x", 1, &written, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_DATA));
    // Was 13 from the earlier write, so the failed call has to set it to zero.
    EXPECT_EQ(written, 0u);
    CloseHandle(writeEnd);
    EXPECT_FALSE(CreatePipe(nullptr, &writeEnd, nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(PipeTest, AStartedProgramWritesIntoTheStreamsItIsGivenAndHoldsNothingElse) {
    int input[2], output[2];
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(pipe(output), 0);
    ASSERT_EQ(write(input[1], "fed", 3), 3);
    // The helper reads its input to the end, which it reaches only once this write end is closed.
    close(input[1]);
    zplat::StartOptions options;
    options.standardInput = input[0];
    options.standardOutput = output[1];
    // Both streams share one pipe, so the order of the helper's lines can be checked too.
    options.standardError = output[1];
    HANDLE p = zplat::startProcess(kHelper, {"streams"}, options);
    ASSERT_NE(p, nullptr);
    close(input[0]);
    // The child has its own copy. Keeping this one open would leave the read loop below without an
    // end.
    close(output[1]);
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(output[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    close(output[0]);
    // Waiting comes after the reading, so the child cannot get stuck on a full pipe.
    EXPECT_EQ(runToEnd(p), 0u);
    // Nothing after "open:" means no descriptor from 3 to 1023 was passed on, although the test
    // still held output[0] during the start.
    EXPECT_EQ(text, "in:fed\nto error\nopen:\n");
}

}  // namespace
