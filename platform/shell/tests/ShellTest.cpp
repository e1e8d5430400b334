// The launcher: what reaches the user's opener (one argument, a web address or an existing path,
// never a shell), programs from Windows command lines, and programs in the seat user's session.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/DriveMap.h"
#include "platform/kobj/KernelObjects.h"
#include "platform/process/Process.h"
#include "platform/shell/Shell.h"
#include "platform/text/Text.h"
#include "platform/win/LastError.h"
#include "tools/testkit/ProgramRun.h"
#include "tools/testkit/TempDir.h"

namespace {

// One parsed record file. The recorder writes an argument only as a single "arg=" line, so the
// tail of an argument holding a line break would lose its prefix and be dropped by records().
struct Record {
    unsigned uid = 0;
    std::vector<std::string> arguments;
    // Entries keep the form NAME=value, as in "DISPLAY=:7". The recorder looks at four variables
    // only and leaves out unset ones, so a test can't expect other names here.
    std::vector<std::string> environment;
};

// A copy of the recorder in a folder every user can reach, mapped as drive C.
class ShellTest : public testing::Test {
protected:
    // Only paths are set here; the recorder itself is copied in SetUp. The initialisers of drives_
    // and opener_ read dir_, which works because dir_ is declared before them.
    ShellTest()
        : drives_("ZIVRA_DRIVES", "C=" + dir_.path()),
          opener_("ZIVRA_OPENER", dir_.sub("tools/recorder")),
          explorer_("ZIVRA_EXPLORER", SHELL_EXPLORER) {}

    void SetUp() override {
        // The constructor has just set ZIVRA_DRIVES, so the map is read again before a test uses a
        // path on drive C.
        zplat::reloadDriveMap();
        std::filesystem::create_directories(dir_.sub("tools/records"));
        std::filesystem::create_directories(dir_.sub("docs/folder"));
        ASSERT_TRUE(testkit::writeFile(dir_.sub("docs/report & notes.txt"), "text"));
        // It has to be a real copy: the recorder finds its folder through /proc/self/exe, which
        // resolves symbolic links, and writes into the records folder beside it. A link would send
        // the records to the build's folder instead.
        std::filesystem::copy_file(SHELL_RECORDER, dir_.sub("tools/recorder"));
        // The recorder may run as another user, who needs search permission on each folder down to
        // it and write permission on the records folder. The modes are set with chmod because the
        // umask can cut down those given at creation.
        chmod(dir_.path().c_str(), 0755);
        chmod(dir_.sub("tools").c_str(), 0755);
        chmod(dir_.sub("tools/records").c_str(), 0777);
        chmod(dir_.sub("tools/recorder").c_str(), 0755);
    }
    void TearDown() override { zplat::reloadDriveMap(); }

    // Reads what is there at this moment, without waiting. The order of the result follows the
    // directory and says nothing about which program started first.
    std::vector<Record> records() {
        std::vector<Record> out;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.sub("tools/records"))) {
            // A record still being written is named like "123.txt.part", whose extension is
            // ".part", so it is passed over until the recorder renames it.
            if (entry.path().extension() != ".txt") continue;
            std::ifstream in(entry.path());
            Record r;
            std::string line;
            while (std::getline(in, line)) {
                // rfind with position 0 matches at the start of the line only. Each prefix has
                // four characters, so "env=DISPLAY=:7" leaves "DISPLAY=:7".
                if (line.rfind("uid=", 0) == 0) r.uid = static_cast<unsigned>(std::stoul(line.substr(4)));
                if (line.rfind("arg=", 0) == 0) r.arguments.push_back(line.substr(4));
                if (line.rfind("env=", 0) == 0) r.environment.push_back(line.substr(4));
            }
            out.push_back(r);
        }
        return out;
    }
    // Waits (generously: the machine is loaded) until there are count records.
    std::vector<Record> waitForRecords(size_t count) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            std::vector<Record> now = records();
            // More records than asked for are returned as well, so the callers' check for exactly
            // one also notices a second start that has already left its record.
            if (now.size() >= count) return now;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Past the deadline the caller gets whatever exists, so its check on the size fails with a
        // message rather than the test hanging.
        return records();
    }
    // Removing the folder also loses its mode, so it must be opened to every user again. The
    // recorder does not create the folder and gives up with exit code 3 when it is absent.
    void clearRecords() {
        std::filesystem::remove_all(dir_.sub("tools/records"));
        std::filesystem::create_directories(dir_.sub("tools/records"));
        chmod(dir_.sub("tools/records").c_str(), 0777);
    }

    // Keep this member first: the ones below are built from its path, and as members are destroyed
    // in reverse order the folder outlives them.
    testkit::TempDir dir_;
    testkit::ScopedEnv drives_;
    testkit::ScopedEnv opener_;
    testkit::ScopedEnv explorer_;
};

TEST(CommandLineTest, SplitsByTheWindowsRules) {
    struct Case {
        const wchar_t* line;
        std::vector<std::wstring> parts;
    };
    // In the seventh row the line is a\\"b c": the two backslashes become one and the quote opens,
    // so the blank between b and c stays in the argument. The last two rows differ on purpose: a
    // pair of quotes is one empty argument, an empty line is none.
    const Case cases[] = {
        {L"a b\tc", {L"a", L"b", L"c"}},
        {L"  spaced   out  ", {L"spaced", L"out"}},
        {L"\"a b\" c", {L"a b", L"c"}},
        {L"\"https://h/p?x=1&y=%20#top\"", {L"https://h/p?x=1&y=%20#top"}},
        {L"a\\\\b", {L"a\\\\b"}},                  // backslashes before no quote are literal
        {L"a\\\"b", {L"a\"b"}},                    // an odd count escapes the quote
        {L"a\\\\\"b c\"", {L"a\\b c"}},            // an even count halves and the quote opens
        {L"\"a\"\"b\"", {L"a\"b"}},                // a doubled quote inside quotes is one quote
        {L"ab\"c d\"e", {L"abc de"}},              // quotes inside a word
        {L"\"unterminated arg", {L"unterminated arg"}},
        {L"\"\"", {L""}},
        {L"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zplat::wideToUtf8(c.line));
        // Without a second argument the whole line is split by the argument rules, with no program
        // part in front.
        EXPECT_EQ(c.parts, zplat::splitCommandLine(c.line));
    }
    // The program's own name keeps its backslashes and ends at its quote or first blank; a line
    // that begins with a blank has an empty program part.
    struct ProgramCase {
        const wchar_t* line;
        std::vector<std::wstring> parts;
    };
    // The second line is C:\tools\b.exe\" x. As a program part it runs to the first blank and
    // keeps both the backslash and the quote; by the argument rules \" would have become a bare
    // quote.
    const ProgramCase programs[] = {
        {L"\"C:\\Program Files\\a\\b.exe\" x \"y z\"", {L"C:\\Program Files\\a\\b.exe", L"x", L"y z"}},
        {L"C:\\tools\\b.exe\\\" x", {L"C:\\tools\\b.exe\\\"", L"x"}},
        {L" C:\\svc\\Zivra", {L"", L"C:\\svc\\Zivra"}},
    };
    for (const ProgramCase& c : programs) {
        SCOPED_TRACE(zplat::wideToUtf8(c.line));
        EXPECT_EQ(c.parts, zplat::splitCommandLine(c.line, true));
    }
}

// A quoted argument is split back into exactly itself, whatever quotes, backslashes and blanks
// it holds (an argument ending in a backslash is a folder path the opener is given).
TEST_F(ShellTest, AQuotedArgumentSplitsBackUnchanged) {
    // The hard value is the folder path C:\Users\a b\. Its blank calls for quotes, and a single
    // backslash before the closing quote would escape that quote, so the last backslash has to be
    // doubled. The empty string must come back as an empty argument and not vanish.
    const wchar_t* const arguments[] = {L"",
                                        L"plain",
                                        L"C:\\Users\\a b\\",
                                        L"say \"hi\"",
                                        L"\\\"",
                                        L"a\\\\\"b\tc",
                                        L"https://h/p?x=1&y=%20#top"};
    for (const wchar_t* argument : arguments) {
        SCOPED_TRACE(zplat::wideToUtf8(argument));
        // The words x and y on both sides show where the argument ends: a quote left open would
        // swallow the y, and a lost argument would leave two parts.
        const std::wstring line = L"x " + zplat::quoteCommandLineArgument(argument) + L" y";
        EXPECT_EQ((std::vector<std::wstring>{L"x", argument, L"y"}), zplat::splitCommandLine(line));
    }
}

TEST_F(ShellTest, TheOpenerGetsExactlyOnePageOrExistingPathAndNothingElseStarts) {
    // The escapes %26, %3D and %23 must reach the opener as they are. Decoded, they would turn
    // into separators and change what the address means.
    const std::wstring page = L"https://cloud.example/remotelogin?name=a%26b&value=x%3Dy&redirect=%23top#frag";
    struct Case {
        const char* what;
        const wchar_t* file;
        std::wstring parameters;
        intptr_t result;        // <= 32 refused
        DWORD error;
    };
    // Two kinds of refusal are told apart: a target of a form that may not be opened gives
    // SE_ERR_NOASSOC with 87, a path that does not exist gives SE_ERR_FNF with 2. "--help" is of
    // the second kind, as it is taken for a path and not for an option. A good address followed by
    // more words is refused whole, not cut down to the address.
    const Case cases[] = {
        {"two arguments", L"explorer.exe", L"https://a.example/ https://b.example/", SE_ERR_NOASSOC, 87},
        {"a script address", L"explorer.exe", L"\"javascript:alert(1)\"", SE_ERR_NOASSOC, 87},
        {"a custom handler", L"explorer.exe", L"ms-settings:privacy", SE_ERR_NOASSOC, 87},
        {"a file address", L"explorer.exe", L"file:///etc/passwd", SE_ERR_NOASSOC, 87},
        {"an address with a blank", L"explorer.exe", L"\"https://a.example/x y\"", SE_ERR_NOASSOC, 87},
        {"an address without host", L"explorer.exe", L"https:///path", SE_ERR_NOASSOC, 87},
        {"nothing", L"explorer.exe", L"", SE_ERR_NOASSOC, 87},
        {"a missing file", L"explorer.exe", L"C:\\docs\\missing.txt", SE_ERR_FNF, 2},
        {"an option-looking word", L"explorer.exe", L"--help", SE_ERR_FNF, 2},
        {"a shell command", L"explorer.exe", L"\"https://a.example/;touch /tmp/x\" & calc", SE_ERR_NOASSOC, 87},
        {"a direct target with extra words", L"https://a.example/", L"more", SE_ERR_NOASSOC, 87},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the error of the row before, so that the value checked below must come from this
        // call.
        SetLastError(0);
        HINSTANCE result = ShellExecuteW(nullptr, L"open", c.file, c.parameters.c_str(), nullptr, SW_SHOWNORMAL);
        EXPECT_EQ(c.result, reinterpret_cast<intptr_t>(result));
        EXPECT_EQ(c.error, GetLastError());
    }
    // The same page is opened below with the verb "open", so the refusal here is due to the verb
    // alone.
    EXPECT_EQ(SE_ERR_NOASSOC, reinterpret_cast<intptr_t>(ShellExecuteW(nullptr, L"runas", L"explorer.exe",
                                                                        page.c_str(), nullptr, SW_SHOWNORMAL)));
    // What may be opened, each as one argument equal to it (the page's quotes taken off).
    struct Opened {
        const wchar_t* file;
        std::wstring parameters;
        std::string handed;
    };
    // The page is given both with and without quotes, and the file manager both by bare name and
    // by full path in capitals. Paths on drive C must arrive as the Linux paths they map to, and
    // the last row gives the address as the file itself.
    const Opened opened[] = {
        {L"explorer.exe", L"\"" + page + L"\"", zplat::wideToUtf8(page)},
        {L"C:\\Windows\\EXPLORER.EXE", page, zplat::wideToUtf8(page)},
        {L"explorer.exe", L"\"C:\\docs\\report & notes.txt\"", dir_.sub("docs/report & notes.txt")},
        {L"explorer.exe", L"C:\\docs\\folder", dir_.sub("docs/folder")},
        {L"http://plain.example:8080/a?b=c", L"", "http://plain.example:8080/a?b=c"},
    };
    for (const Opened& o : opened) {
        SCOPED_TRACE(o.handed);
        // Records of earlier rows would satisfy the wait below at once, so they go before each
        // start.
        clearRecords();
        HINSTANCE result = ShellExecuteW(nullptr, L"open", o.file, o.parameters.c_str(), nullptr, SW_SHOWNORMAL);
        EXPECT_GT(reinterpret_cast<intptr_t>(result), 32);
        // The opener writes its record in a process of its own, which may happen after
        // ShellExecuteW has returned.
        const std::vector<Record> got = waitForRecords(1);
        ASSERT_EQ(1u, got.size());
        // Comparing the whole list checks the number of arguments along with the text, so a file
        // name with blanks and "&" split into words would fail.
        EXPECT_EQ(std::vector<std::string>{o.handed}, got[0].arguments);
    }
}

// "/select,<item>", as the pages show an item in the file manager: the opener gets the item's
// folder; the item must exist, and an address or nothing after the comma opens nothing.
TEST_F(ShellTest, SelectingAnItemOpensItsFolder) {
    struct Case {
        std::wstring parameters;
        intptr_t result;  // <= 32 refused
        std::string handed;
    };
    // The result 42 stands for any success, as the loop only asks whether it is above 32. The
    // second row selects a folder and still expects the parent, docs, not the folder itself.
    const Case cases[] = {
        {L" /select,\"C:\\docs\\report & notes.txt\"", 42, dir_.sub("docs")},
        {L"/SELECT,C:\\docs\\folder", 42, dir_.sub("docs")},
        {L" /select,\"C:\\docs\\missing.txt\"", SE_ERR_FNF, ""},
        {L" /select,\"https://a.example/\"", SE_ERR_NOASSOC, ""},
        {L" /select,", SE_ERR_NOASSOC, ""},
        {L" /select,\"C:\\docs\\folder\" more", SE_ERR_NOASSOC, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zplat::wideToUtf8(c.parameters));
        clearRecords();
        HINSTANCE result =
            ShellExecuteW(nullptr, L"open", L"explorer.exe", c.parameters.c_str(), nullptr, SW_SHOWNORMAL);
        // A refusal must give its exact code; a success has no fixed value and is only known to be
        // above 32.
        if (c.result <= 32) {
            EXPECT_EQ(c.result, reinterpret_cast<intptr_t>(result));
            continue;
        }
        EXPECT_GT(reinterpret_cast<intptr_t>(result), 32);
        const std::vector<Record> got = waitForRecords(1);
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(std::vector<std::string>{c.handed}, got[0].arguments);
    }
}

// "mailto:" opens only one plain address, handed whole as the opener's one argument: nothing
// that adds recipients, headers, a body or an attachment, and nothing the opener could read as
// words or options.
TEST_F(ShellTest, AMailLinkOpensOnlyAPlainAddress) {
    struct Case {
        const wchar_t* link;
        bool opens;
    };
    // The scheme matches in any letter case, and "+", "'", "{" and "}" may stand before the "@".
    // The refused rows cover a missing or second "@", an encoded one (%40), a comma or "?" that
    // would add to the mail, blanks and line breaks, and dots or hyphens in places where a plain
    // address has none.
    const Case cases[] = {
        {L"mailto:support@zivra.example", true},
        {L"MAILTO:first.last+desk@mail.zivra-corp.example", true},
        {L"mailto:o'neil_{x}@a.example", true},
        {L"mailto:", false},
        {L"mailto:support", false},
        {L"mailto:@zivra.example", false},
        {L"mailto:support@", false},
        {L"mailto:a@b@c.example", false},
        {L"mailto:a@b.example,c@d.example", false},
        {L"mailto:a@b.example?attach=/etc/passwd", false},
        {L"mailto:a@b.example?cc=x@y.example&body=hi", false},
        {L"mailto:a%40b@c.example", false},
        {L"mailto:a b@c.example", false},
        {L"mailto:--help@c.example --x", false},
        {L"mailto:a@b.example\n", false},
        {L"mailto:a@-b.example", false},
        {L"mailto:a@b..example", false},
        {L"mailto:a@b.example.", false},
        {L"mailto:.a@b.example", false},
        {L"mailto:a..b@c.example", false},
        {L"mailto:a@b_c.example", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zplat::wideToUtf8(c.link));
        clearRecords();
        SetLastError(0);
        HINSTANCE result = ShellExecuteW(nullptr, L"open", c.link, nullptr, nullptr, SW_SHOWNORMAL);
        if (!c.opens) {
            EXPECT_EQ(SE_ERR_NOASSOC, reinterpret_cast<intptr_t>(result));
            EXPECT_EQ(87u, GetLastError());
            continue;
        }
        EXPECT_GT(reinterpret_cast<intptr_t>(result), 32);
        const std::vector<Record> got = waitForRecords(1);
        ASSERT_EQ(1u, got.size());
        // The link is compared with its scheme as written, so "MAILTO:" must not be turned into
        // small letters on the way.
        EXPECT_EQ(std::vector<std::string>{zplat::wideToUtf8(c.link)}, got[0].arguments);
    }
    // With words after it, or through the file manager with a second target, it is refused too.
    EXPECT_EQ(SE_ERR_NOASSOC, reinterpret_cast<intptr_t>(ShellExecuteW(
                                  nullptr, L"open", L"mailto:a@b.example", L"x", nullptr, SW_SHOWNORMAL)));
    // Each of the two links would be accepted alone; it is their number that is refused.
    EXPECT_EQ(SE_ERR_NOASSOC,
              reinterpret_cast<intptr_t>(ShellExecuteW(nullptr, L"open", L"explorer.exe",
                                                       L"mailto:a@b.example mailto:c@d.example", nullptr,
                                                       SW_SHOWNORMAL)));
}

TEST_F(ShellTest, TheExplorerToolFollowsTheSameRules) {
    struct Case {
        std::vector<std::string> arguments;
        DWORD exitCode;
        bool opens;
    };
    const Case cases[] = {
        {{"https://a.example/?q=1&r=2#s"}, 0, true},
        {{"https://a.example/", "https://b.example/"}, 1, false},
        {{"javascript:alert(1)"}, 1, false},
        {{}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? std::string("none") : c.arguments[0]);
        clearRecords();
        // The tool runs as a real child, and its arguments are passed as a list, so no command
        // line is split on the way in.
        HANDLE process = zplat::startProcess(std::string(SHELL_EXPLORER), c.arguments);
        ASSERT_NE(nullptr, process);
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 60000));
        // No row expects 99, so a failed GetExitCodeProcess cannot pass for a result.
        DWORD code = 99;
        GetExitCodeProcess(process, &code);
        CloseHandle(process);
        EXPECT_EQ(c.exitCode, code);
        if (c.opens) {
            const std::vector<Record> got = waitForRecords(1);
            ASSERT_EQ(1u, got.size());
            EXPECT_EQ(c.arguments, got[0].arguments);
        } else {
            // Looks once, after the tool has ended. Waiting for a record that must not come would
            // take the full minute of waitForRecords.
            EXPECT_TRUE(records().empty());
        }
    }
}

TEST_F(ShellTest, ProgramsStartFromWindowsCommandLines) {
    struct Case {
        const char* what;
        const wchar_t* application;
        std::wstring commandLine;
        std::wstring environment;  // a block, zeros as '|'
        std::vector<std::string> arguments;
        std::string variable;  // expected among the environment
    };
    // When the program is named apart, the first word of the line is still the program part, so
    // "recorder" is no argument. In the row after it the leading blank makes that part empty, and
    // the path becomes the first argument.
    const Case cases[] = {
        {"quoted program and arguments", nullptr, L"\"C:\\tools\\recorder\" first \"second arg\" a\\\"b", L"",
         {"first", "second arg", "a\"b"}, ""},
        {"the program named apart", L"C:\\tools\\recorder", L"recorder \"one & two\"", L"", {"one & two"}, ""},
        {"a line that begins with a blank", L"C:\\tools\\recorder", L" C:\\svc\\Zivra", L"", {"C:\\svc\\Zivra"},
         ""},
        {"an environment of its own", nullptr, L"C:\\tools\\recorder x", L"DISPLAY=:7|HOME=/nowhere||", {"x"},
         "DISPLAY=:7"},
        {"explorer is the stand-in", nullptr, L"explorer.exe \"https://a.example/p?a=1&b=2\"", L"",
         {"https://a.example/p?a=1&b=2"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearRecords();
        // CreateProcessW takes the command line as a writable buffer, so it gets a copy and not
        // the row's own string.
        std::wstring line = c.commandLine;
        std::wstring block = c.environment;
        // "DISPLAY=:7|HOME=/nowhere||" becomes two entries, each ended by a zero, and a further
        // zero that ends the block. The zeros can't stand in the row itself, because a wstring
        // built from a literal stops at the first one.
        for (wchar_t& ch : block) {
            if (ch == L'|') ch = L'\0';
        }
        PROCESS_INFORMATION info{};
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        // A null block lets the child inherit the test's environment, which the explorer row needs
        // for ZIVRA_OPENER.
        ASSERT_TRUE(CreateProcessW(c.application, &line[0], nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                                   block.empty() ? nullptr : &block[0], nullptr, &startup, &info))
            << GetLastError();
        EXPECT_NE(0u, info.dwProcessId);
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(info.hProcess, 60000));
        CloseHandle(info.hProcess);
        // In the explorer row the process that has ended is the tool, while the record comes from
        // the opener it started, so the wait is still needed.
        const std::vector<Record> got = waitForRecords(1);
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(c.arguments, got[0].arguments);
        if (!c.variable.empty()) {
            EXPECT_NE(got[0].environment.end(),
                      std::find(got[0].environment.begin(), got[0].environment.end(), c.variable));
        }
    }
    std::wstring missing = L"C:\\tools\\nothing-here x";
    PROCESS_INFORMATION info{};
    EXPECT_FALSE(CreateProcessW(nullptr, &missing[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    // With neither a program nor a line there is nothing to look for, and the error differs from
    // that of a missing file. Each error is read right after its call, before another call can
    // replace it.
    EXPECT_FALSE(CreateProcessW(nullptr, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

TEST_F(ShellTest, ASnapshotListsTheRunningProcessesByImageName) {
    // A child that runs while the snapshot is taken.
    zplat::StartOptions options;
    DWORD pid = 0;
    // Thirty seconds outlast the snapshot. Should an assertion leave the test early, the child
    // still ends by itself.
    HANDLE sleeper = zplat::startProcess(std::string("/bin/sleep"), {"30"}, options, &pid);
    ASSERT_NE(nullptr, sleeper);
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(INVALID_HANDLE_VALUE, snapshot);
    PROCESSENTRY32W entry{};
    // The size must be filled in before the first call, since the snapshot functions check it.
    entry.dwSize = sizeof(entry);
    bool foundSelf = false, foundChild = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == static_cast<DWORD>(getpid())) {
            // The name has 18 characters, more than the 15 Linux keeps as a process's short name,
            // so an image name taken from there would read "platform_ShellT" and fail.
            foundSelf = std::wstring(entry.szExeFile) == L"platform_ShellTest";
        }
        if (entry.th32ProcessID == pid) {
            foundChild = std::wstring(entry.szExeFile) == L"sleep" &&
                         entry.th32ParentProcessID == static_cast<DWORD>(getpid());
        }
    }
    // Shows that the loop stopped at the end of the list and not on some other error. It must come
    // before any call that sets the error anew.
    EXPECT_EQ(static_cast<DWORD>(ERROR_NO_MORE_FILES), GetLastError());
    EXPECT_TRUE(foundSelf);
    EXPECT_TRUE(foundChild);
    // Starting over gives the first entry again; a short structure is refused.
    EXPECT_TRUE(Process32FirstW(snapshot, &entry));
    entry.dwSize = 8;
    EXPECT_FALSE(Process32NextW(snapshot, &entry));
    EXPECT_EQ(static_cast<DWORD>(ERROR_BAD_LENGTH), GetLastError());
    CloseHandle(snapshot);
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateToolhelp32Snapshot(0x8 /* modules */, 0));
    // Ending a process does not wait for it, so the wait comes before the handle is closed.
    TerminateProcess(sleeper, 1);
    WaitForSingleObject(sleeper, 60000);
    CloseHandle(sleeper);
}

TEST_F(ShellTest, AProgramStartsInTheSessionOfTheUserAtTheMachine) {
    {
        // The inner block limits this setting, so that it is gone before the seat is set for the
        // rest of the test.
        testkit::ScopedEnv nobody("ZIVRA_SEAT_USER", "");
        // 0xFFFFFFFF is the Windows answer for no session at the console; asking for a token with
        // it must fail too.
        EXPECT_EQ(0xFFFFFFFFu, WTSGetActiveConsoleSessionId());
        HANDLE token = nullptr;
        EXPECT_FALSE(WTSQueryUserToken(0xFFFFFFFFu, &token));
    }
    const bool root = geteuid() == 0;
    // Only root can start a program as someone else, so root takes another user and anybody else
    // takes their own id. The variable is thus used both with a name and with a number.
    testkit::ScopedEnv seat("ZIVRA_SEAT_USER", root ? "nobody" : std::to_string(geteuid()));
    testkit::ScopedEnv display("ZIVRA_SEAT_DISPLAY", ":5");
    const DWORD session = WTSGetActiveConsoleSessionId();
    ASSERT_NE(0xFFFFFFFFu, session);
    HANDLE token = nullptr;
    ASSERT_TRUE(WTSQueryUserToken(session, &token));
    if (root) {
        EXPECT_EQ(L"nobody", zplat::tokenUserName(token));
    }
    // The leading blank leaves the program part empty, so the recorder, named apart, receives this
    // path as its one argument.
    std::wstring line = L" C:\\svc\\ZivraApp";
    PROCESS_INFORMATION info{};
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    // No environment block is passed, yet the display and runtime folder of the seat user are
    // expected in the record below.
    ASSERT_TRUE(CreateProcessAsUserW(token, L"C:\\tools\\recorder", &line[0], nullptr, nullptr, FALSE,
                                     CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS | CREATE_UNICODE_ENVIRONMENT, nullptr,
                                     nullptr, &startup, &info))
        << GetLastError();
    CloseHandle(info.hProcess);
    CloseHandle(token);
    const std::vector<Record> got = waitForRecords(1);
    ASSERT_EQ(1u, got.size());
    // 65534 is the usual id of "nobody" on Linux. The recorder reports its real user id, so this
    // shows that the program itself changed user.
    EXPECT_EQ(root ? 65534u : geteuid(), got[0].uid);
    EXPECT_EQ(std::vector<std::string>{"C:\\svc\\ZivraApp"}, got[0].arguments);
    // Built from the recorded id, so for "nobody" it is /run/user/65534 and not the folder of the
    // user running the test.
    const std::string runtime = "XDG_RUNTIME_DIR=/run/user/" + std::to_string(got[0].uid);
    for (const std::string& variable : {std::string("DISPLAY=:5"), runtime}) {
        EXPECT_NE(got[0].environment.end(), std::find(got[0].environment.begin(), got[0].environment.end(), variable))
            << variable;
    }
    // A null token must be an error; it must not fall back to starting the program as the caller.
    EXPECT_FALSE(CreateProcessAsUserW(nullptr, L"C:\\tools\\recorder", &line[0], nullptr, nullptr, FALSE, 0, nullptr,
                                      nullptr, &startup, &info));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
}

}  // namespace

namespace {

// The program's own command line in the Windows form splits back into the very arguments it was
// started with, whatever blanks, quotes and backslashes they hold.
TEST(CommandLineTest, OwnCommandLineSplitsBackIntoItsArguments) {
    const std::vector<std::string> arguments{"start", "", "two words", "quote\"inside", "trailing\\",
                                             "back\\\"slash", "\t tab", "中文 名"};
    // The echo program rebuilds its line with GetCommandLineW and splits it again, so both
    // directions are checked in one run. It prints an argument per line, so none of these may hold
    // a line break.
    const testkit::ProgramRun run = testkit::runProgram(SHELL_ARGV_ECHO, arguments);
    ASSERT_EQ(0, run.exitCode);
    // Eight arguments give nine lines, the count first. The count itself is also nine, because it
    // includes the program's name, which the echo does not print.
    ASSERT_EQ(arguments.size() + 1, run.lines.size());
    EXPECT_EQ(std::to_string(arguments.size() + 1), run.lines[0]);
    // The brackets make the empty argument visible as "[]" and keep blanks at the ends in the
    // comparison.
    for (size_t i = 0; i < arguments.size(); ++i) EXPECT_EQ("[" + arguments[i] + "]", run.lines[i + 1]);
}

TEST(CommandLineTest, SplitsByTheWindowsRulesAndFreesAsOneBlock) {
    struct Case {
        const wchar_t* line;
        std::vector<std::wstring> arguments;
    } cases[] = {
        {L"zivra.exe", {L"zivra.exe"}},
        {L"\"C:\\Program Files\\zivra.exe\" restore", {L"C:\\Program Files\\zivra.exe", L"restore"}},
        {L"zivra.exe  stop   extra", {L"zivra.exe", L"stop", L"extra"}},
        {L"zivra.exe \"a b\" c\\\"d", {L"zivra.exe", L"a b", L"c\"d"}},
    };
    for (const Case& c : cases) {
        // No row expects -1, so a count that was never written is noticed.
        int count = -1;
        LPWSTR* argv = CommandLineToArgvW(c.line, &count);
        ASSERT_NE(nullptr, argv) << c.line;
        ASSERT_EQ(static_cast<int>(c.arguments.size()), count) << c.line;
        for (int i = 0; i < count; ++i) EXPECT_EQ(c.arguments[static_cast<size_t>(i)], argv[i]) << c.line;
        // The array has one pointer past the last argument, and it is null, as in the argv of
        // main.
        EXPECT_EQ(nullptr, argv[count]);
        // Pointers and strings are one block, so this single call releases them all; the strings
        // must not be freed one by one.
        std::free(argv);
    }
    int count = 0;
    // An empty line is a special case of CommandLineToArgvW: it yields the path of the running
    // program, here the test itself, and not an empty list as splitCommandLine does.
    LPWSTR* own = CommandLineToArgvW(L"", &count);
    ASSERT_NE(nullptr, own);
    EXPECT_EQ(1, count);
    EXPECT_NE(std::wstring(own[0]).find(L"platform_ShellTest"), std::wstring::npos);
    std::free(own);
    // Without a place for the count the call fails, and since it returns null there is nothing to
    // free.
    EXPECT_EQ(nullptr, CommandLineToArgvW(L"x", nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

}  // namespace
