/*
 * Tests the service calls against real processes: a helper program acts both as the service and as
 * the tool that installs, starts, stops and removes it. The fixture points registry, service log
 * and helper console into a temporary directory, where the test and its child processes meet. A
 * typical test installs a record, starts it, polls for a state, acts on the process, then checks
 * the state, the last error or the logged steps. The /proc readers give a second view of a
 * process, independent of the manager. TearDown finds leftover services through their records, so
 * it runs before the directory is given up.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock/Clock.h"
#include "platform/fs/DriveMap.h"
#include "platform/kobj/KernelObjects.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "platform/services/Services.h"
#include "platform/text/Text.h"
#include "platform/win/LastError.h"
#include "tools/testkit/ProcessEnded.h"
#include "tools/testkit/TempDir.h"

namespace {

const std::string kHelper = SERVICE_HELPER;
const wchar_t kName[] = L"zivra-test-service";
const uint32_t kOtherUid = 65534;

// ---- processes as the kernel shows them ----

struct ProcInfo {
    // Stays '?' if the state could not be parsed; 'Z' marks a process whose first thread has
    // ended.
    char state = '?';
    DWORD ppid = 0;
    DWORD session = 0;
    // Start time in clock ticks since boot. Pid and start time together name one process within a
    // boot, where the pid alone may be used again.
    uint64_t start = 0;
};

// Reads the one line of /proc/<pid>/stat. False means the file could not be read, usually because
// no such process exists, and leaves info as it was.
bool procInfo(DWORD pid, ProcInfo& info) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return false;
    // The program name stands in parentheses and may itself hold blanks and parentheses, so
    // parsing begins after the last one. From "42 (a) b) S 1 42 42 0" this leaves " S 1 42 42 0";
    // splitting the whole line at blanks would shift the later fields.
    std::istringstream fields(line.substr(line.rfind(')') + 1));
    std::string skip;
    // These are fields 3 to 6 of the line; the one skipped is the process group.
    fields >> info.state >> info.ppid >> skip >> info.session;
    // Fifteen fields, 7 to 21, are passed over so that the next read takes field 22, the start
    // time.
    for (int i = 7; i <= 21; ++i) fields >> skip;  // tty to itrealvalue
    fields >> info.start;
    return true;
}

bool processGone(DWORD pid) { return testkit::processEnded(static_cast<pid_t>(pid)); }

// Start times count from boot, so the same pid and start time can occur again after a reboot. This
// id tells the boots apart. It is empty if the file cannot be read.
std::string bootId() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    return id;
}

// Polls until the condition holds; false after the deadline.
bool waitFor(const std::function<bool()>& condition, int ms = 15000) {
    // A steady clock keeps the deadline unaffected by changes to the wall clock. The condition is
    // tested before the deadline, so one that already holds returns true without sleeping.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A newline at the end adds no empty line: "a\nb\n" gives two entries and an empty text gives
// none. That lets tests compare the whole console output with a short list.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// Cuts "77|service|two words" at '|' into "77", "service" and "two words". Empty parts between two
// separators are kept, but a separator at the end adds none, and an empty text gives an empty
// list, so the first part may be indexed only when the text is not empty.
std::vector<std::string> split(const std::string& s, char by) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, by)) parts.push_back(part);
    return parts;
}

// Owns one service or manager handle and closes it at the end of its scope. Copying is forbidden
// because two owners would close the same handle twice. A null handle is allowed, so a failed open
// can be wrapped and then tested.
class Handle {
public:
    explicit Handle(SC_HANDLE h = nullptr) : h_(h) {}
    ~Handle() {
        if (h_) CloseServiceHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    SC_HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

private:
    SC_HANDLE h_;
};

// Gives each test its own registry and log files and kills what is left running afterwards. Tests
// share the service name kName; they stay apart because SetUp makes a new directory the registry's
// home.
class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Readable by others, so that a process of another user can read the machine store.
        chmod(dir_.path().c_str(), 0755);
        // The three variables name files that the test reads back itself: service.log through
        // stepsOf() and console through helper(). The registry is reopened only after its variable
        // is set, so that it does not keep using the directory from before.
        env_.emplace_back(new testkit::ScopedEnv("ZIVRA_REGISTRY_DIR", dir_.sub("registry")));
        env_.emplace_back(new testkit::ScopedEnv("ZIVRA_TEST_SERVICE_LOG", dir_.sub("service.log")));
        env_.emplace_back(new testkit::ScopedEnv("ZIVRA_TEST_SERVICE_OUT", dir_.sub("console")));
        zplat::reopenRegistry();
    }

    void TearDown() override {
        // No service of a test outlives it.
        for (const auto& name : names_) {
            HKEY key = nullptr;
            std::wstring path = std::wstring(L"SYSTEM\\CurrentControlSet\\Services\\") + name;
            // No record means the service was deleted or never installed, so there is no process
            // id to act on.
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
            DWORD pid = 0, size = sizeof pid;
            uint64_t start = 0;
            DWORD startSize = sizeof start;
            RegQueryValueExW(key, L"ProcessId", nullptr, nullptr, reinterpret_cast<BYTE*>(&pid), &size);
            RegQueryValueExW(key, L"ProcessStartTime", nullptr, nullptr, reinterpret_cast<BYTE*>(&start),
                             &startSize);
            RegCloseKey(key);
            ProcInfo info;
            // The start time must match as well as the pid. If the service has ended and its pid
            // now belongs to some other process, the start times differ and that process is left
            // alone.
            if (pid != 0 && procInfo(pid, info) && info.start == start)
                kill(static_cast<pid_t>(pid), SIGKILL);
        }
        // These are processes started directly by a test. They are still alive here when an ASSERT
        // ended the test before it could finish them.
        for (DWORD pid : others_)
            if (!processGone(pid)) kill(static_cast<pid_t>(pid), SIGKILL);
        // The environment is restored before reopening, so the registry goes back to the setting
        // it had before the test. The loop over names_ needs the test's registry and therefore has
        // to come first.
        env_.clear();
        zplat::reopenRegistry();
    }

    // Runs the helper to its end and gives its console lines; its pid in helperPid.
    std::vector<std::string> helper(const std::vector<std::string>& args, DWORD* helperPid = nullptr) {
        // Emptied before the run, so the lines returned come from this run and not from an earlier
        // one.
        testkit::writeFile(dir_.sub("console"), "");
        chmod(dir_.sub("console").c_str(), 0666);  // a helper run as another user writes it too
        DWORD pid = 0;
        HANDLE p = zplat::startProcess(kHelper, args, {}, &pid);
        EXPECT_NE(p, nullptr);
        if (p == nullptr) return {};
        // A helper still running after 60 seconds fails this check, but the method goes on and
        // returns what was written so far.
        EXPECT_EQ(WaitForSingleObject(p, 60000), WAIT_OBJECT_0);
        CloseHandle(p);
        // Stored once the wait is over. If the helper could not be started, the caller's variable
        // keeps its old value.
        if (helperPid) *helperPid = pid;
        return linesOf(testkit::readFile(dir_.sub("console")));
    }

    // The quotes keep a path with blanks together as the program name; what follows the closing
    // quote becomes the program's arguments. With the default argument the helper runs as the
    // service.
    std::wstring helperImagePath(const std::wstring& arguments = L"service") const {
        return L"\"" + zplat::linuxToWindowsPath(kHelper) + L"\" " + arguments;
    }

    // Returns a handle the caller must close, or null on failure. The manager handle is closed on
    // the way out, after CreateServiceW, so callers that read GetLastError() afterwards rely on
    // that close leaving the error as it was.
    SC_HANDLE install(const std::wstring& imagePath, DWORD startType = SERVICE_AUTO_START,
                      const wchar_t* name = kName) {
        Handle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        EXPECT_TRUE(manager);
        // Noted before the service is created, so TearDown looks at this name whatever the
        // outcome.
        names_.push_back(name);
        return CreateServiceW(manager.get(), name, nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                              startType, SERVICE_ERROR_IGNORE, imagePath.c_str(), nullptr, nullptr, nullptr,
                              nullptr, nullptr);
    }

    // Asks for the bare connect right on the manager, so what the caller may do with the service
    // depends on the access it passes in. Null is returned if the service cannot be opened, with
    // the reason in the last error.
    SC_HANDLE open(DWORD access, const wchar_t* name = kName) {
        Handle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
        return OpenServiceW(manager.get(), name, access);
    }

    // Opens the service by name on each call, so it works without a handle kept by the test and
    // sees what helper processes have changed. A service that cannot be opened gives a zeroed
    // struct with state 0, which is different from SERVICE_STOPPED (1).
    SERVICE_STATUS_PROCESS status(const wchar_t* name = kName) {
        SERVICE_STATUS_PROCESS s;
        std::memset(&s, 0, sizeof s);
        Handle service(open(SERVICE_QUERY_STATUS, name));
        DWORD needed = 0;
        if (service)
            QueryServiceStatusEx(service.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&s), sizeof s,
                                 &needed);
        return s;
    }

    DWORD state(const wchar_t* name = kName) { return status(name).dwCurrentState; }

    // Polls for up to 15 seconds. For a service that has been removed state() gives 0, so waiting
    // for SERVICE_STOPPED on a removed name runs into the deadline and fails.
    bool becomes(DWORD wanted, const wchar_t* name = kName) {
        return waitFor([&] { return state(name) == wanted; });
    }

    // The steps the service program of that pid logged, without the pid.
    std::vector<std::string> stepsOf(DWORD pid) {
        std::vector<std::string> steps;
        // The blank belongs to the prefix, so pid 12 does not pick up the lines of pid 123. A line
        // "12 handler 1 77" gives the step "handler 1 77". Several runs write to one log, and this
        // is what separates them.
        const std::string prefix = std::to_string(pid) + " ";
        for (const auto& line : linesOf(testkit::readFile(dir_.sub("service.log"))))
            if (line.compare(0, prefix.size(), prefix) == 0) steps.push_back(line.substr(prefix.size()));
        return steps;
    }

    // Finds the first step that begins with the given text, or -1. A trailing blank in the text
    // matters: "handler " finds "handler 1 77" but not "handler-returns". Callers check for -1
    // before they index the steps.
    static int indexOf(const std::vector<std::string>& steps, const std::string& start) {
        for (size_t i = 0; i < steps.size(); ++i)
            if (steps[i].compare(0, start.size(), start) == 0) return static_cast<int>(i);
        return -1;
    }

    // Writes a run into a record by hand, as a stale or forged record would hold it.
    void plantRun(DWORD pid, uint64_t start, const std::string& boot) {
        HKEY key = nullptr;
        std::wstring path = std::wstring(L"SYSTEM\\CurrentControlSet\\Services\\") + kName;
        // A failed ASSERT here leaves plantRun() only; the calling test goes on, marked as failed.
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
        // The status claims a running service that accepts a stop. Whether the manager believes it
        // then depends on pid, start time and boot id, which the caller varies.
        SERVICE_STATUS running;
        std::memset(&running, 0, sizeof running);
        running.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
        running.dwCurrentState = SERVICE_RUNNING;
        running.dwControlsAccepted = SERVICE_ACCEPT_STOP;
        std::wstring bootText = zplat::utf8ToWide(boot);
        RegSetValueExW(key, L"ServiceStatus", 0, REG_BINARY, reinterpret_cast<BYTE*>(&running),
                       sizeof running);
        RegSetValueExW(key, L"ProcessId", 0, REG_DWORD, reinterpret_cast<BYTE*>(&pid), sizeof pid);
        RegSetValueExW(key, L"ProcessStartTime", 0, REG_QWORD, reinterpret_cast<BYTE*>(&start), sizeof start);
        // Registry strings are sized in bytes with their terminator, so a boot id of 36 characters
        // is written as 37 times sizeof(wchar_t).
        RegSetValueExW(key, L"BootId", 0, REG_SZ, reinterpret_cast<const BYTE*>(bootText.c_str()),
                       static_cast<DWORD>((bootText.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }

    // Declared before env_ and so destroyed after it: the directory outlasts the variables that
    // point into it.
    testkit::TempDir dir_;
    std::vector<std::unique_ptr<testkit::ScopedEnv>> env_;
    // Starts with kName because some tests install the service through the helper program, which
    // does not pass through install() and would otherwise go unnoticed by TearDown.
    std::vector<std::wstring> names_{kName};
    std::vector<DWORD> others_;
};

// Walks through the whole life of a service by way of the helper's commands, so install, start,
// stop and uninstall each happen in a separate process and have to find one another through the
// registry.
TEST_F(ServicesTest, AServiceProgramInstallsStartsAndStopsLikeAWindowsService) {
    EXPECT_EQ(helper({}), std::vector<std::string>{"usnwatch-shaped test service --version 1.0.0 help!"});
    EXPECT_EQ(helper({"install"}), std::vector<std::string>{"ok"});
    EXPECT_EQ(state(), SERVICE_STOPPED);

    DWORD starter = 0;
    EXPECT_EQ(helper({"start"}, &starter), std::vector<std::string>{"start ok"});
    // Polled, because the start command may return before the service has reported that it is
    // running.
    ASSERT_TRUE(becomes(SERVICE_RUNNING));
    const DWORD pid = status().dwProcessId;
    ASSERT_NE(pid, 0u);
    // It outlived the process that started it and is the child of neither that one nor this test.
    EXPECT_TRUE(processGone(starter));
    ProcInfo info;
    ASSERT_TRUE(procInfo(pid, info));
    EXPECT_NE(info.ppid, starter);
    EXPECT_NE(info.ppid, static_cast<DWORD>(getpid()));
    // A session of its own keeps the service apart from the terminal session this test runs in.
    EXPECT_NE(info.session, static_cast<DWORD>(getsid(0)));
    EXPECT_EQ(status().dwControlsAccepted, static_cast<DWORD>(SERVICE_ACCEPT_STOP));

    EXPECT_EQ(helper({"install"}), std::vector<std::string>{"server is installed!"});
    // 1056 is ERROR_SERVICE_ALREADY_RUNNING.
    EXPECT_EQ(helper({"start"}), std::vector<std::string>{"start failed 1056"});
    EXPECT_EQ(helper({"stop"}), std::vector<std::string>{"stop ok"});
    ASSERT_TRUE(becomes(SERVICE_STOPPED));
    // STOPPED is reported by the service while its process still runs, as the dispatcher has yet
    // to return, so the end of the process needs a wait of its own.
    EXPECT_TRUE(waitFor([&] { return processGone(pid); }));
    EXPECT_EQ(status().dwWin32ExitCode, 0u);
    EXPECT_EQ(status().dwProcessId, 0u);

    // The steps of the service: the handler ran on the thread that called the dispatcher, not on
    // the main routine's, and the dispatcher returned after both the handler and the report.
    const auto steps = stepsOf(pid);
    // Steps are logged as a word followed by its data: "main 77|service" holds the thread and then
    // the program's arguments, and "servicemain 78|zivra-test-service" the thread and the
    // arguments of the service's main routine. In "handler 1 77" the 1 is SERVICE_CONTROL_STOP,
    // followed by the thread.
    const int mainAt = indexOf(steps, "main "), serviceMainAt = indexOf(steps, "servicemain ");
    const int handlerAt = indexOf(steps, "handler 1 "), returnsAt = indexOf(steps, "handler-returns");
    const int stoppedAt = indexOf(steps, "stopped-reported"),
              returnedAt = indexOf(steps, "dispatcher-returned");
    ASSERT_GE(mainAt, 0);
    ASSERT_GE(serviceMainAt, 0);
    ASSERT_GE(handlerAt, 0);
    ASSERT_GE(returnedAt, 0);
    // substr(5) cuts off "main " and substr(12) cuts off "servicemain ", so the first part of the
    // split is the thread.
    const std::string mainThread = split(steps[mainAt].substr(5), '|')[0];
    const auto serviceMain = split(steps[serviceMainAt].substr(12), '|');
    EXPECT_EQ(split(steps[mainAt].substr(5), '|').at(1), "service");
    EXPECT_EQ(serviceMain.size(), 2u);
    EXPECT_EQ(serviceMain.at(1), zplat::wideToUtf8(kName));
    EXPECT_NE(serviceMain.at(0), mainThread);
    EXPECT_EQ(steps[handlerAt], "handler 1 " + mainThread);
    EXPECT_LT(returnsAt, returnedAt);
    EXPECT_LT(stoppedAt, returnedAt);
    EXPECT_EQ(steps[returnedAt], "dispatcher-returned 1 0");

    EXPECT_EQ(helper({"uninstall"}), std::vector<std::string>{"uninstall ok!"});
    // With the record gone the remaining commands must fail too, rather than act on the process id
    // of the earlier run.
    EXPECT_EQ(helper({"uninstall"}), std::vector<std::string>{"server not install!"});
    EXPECT_EQ(helper({"stop"}), std::vector<std::string>{"stop failed"});
    EXPECT_EQ(helper({"start"}), std::vector<std::string>{"failed"});
}

TEST_F(ServicesTest, TheManagerAnswersWithWindowsErrorNumbers) {
    // Installed but not started. Several cases below depend on that: the name is taken, yet there
    // is no process to control.
    Handle service(install(helperImagePath()));
    ASSERT_TRUE(service);
    // The call returns true when the service function succeeded, so each case expects false
    // together with the given error. The text in what names the case in a failure message.
    struct Case {
        const char* what;
        std::function<bool()> call;
        DWORD error;
    };
    const Case cases[] = {
        {"installing twice", [&] { return Handle(install(helperImagePath())).get() != nullptr; },
         ERROR_SERVICE_EXISTS},
        {"opening a service that does not exist",
         [&] { return Handle(open(SERVICE_QUERY_STATUS, L"no-such-service")).get() != nullptr; },
         ERROR_SERVICE_DOES_NOT_EXIST},
        {"stopping a service that does not run",
         [&] {
             SERVICE_STATUS s;
             return ControlService(service.get(), SERVICE_CONTROL_STOP, &s) != FALSE;
         },
         ERROR_SERVICE_NOT_ACTIVE},
        {"a dispatcher in a process that is no service",
         [&] {
             // The entry with null pointers ends the table. This test process was not started by
             // the service manager, so the dispatcher has nothing to connect to.
             SERVICE_TABLE_ENTRYW table[] = {{const_cast<LPWSTR>(kName), [](DWORD, LPWSTR*) {}},
                                             {nullptr, nullptr}};
             return StartServiceCtrlDispatcherW(table) != FALSE;
         },
         ERROR_FAILED_SERVICE_CONTROLLER_CONNECT},
        {"a handler outside a dispatcher",
         [&] {
             return RegisterServiceCtrlHandlerExW(
                        kName, [](DWORD, DWORD, LPVOID, LPVOID) -> DWORD { return 0; }, nullptr) != nullptr;
         },
         ERROR_SERVICE_NOT_IN_EXE},
        {"a status for a handle the dispatcher did not give",
         [&] {
             SERVICE_STATUS s;
             std::memset(&s, 0, sizeof s);
             s.dwCurrentState = SERVICE_RUNNING;
             // The number is made up. It must be turned down as a handle, not followed as a
             // pointer.
             return SetServiceStatus(reinterpret_cast<SERVICE_STATUS_HANDLE>(0x1234), &s) != FALSE;
         },
         ERROR_INVALID_HANDLE},
        {"a machine name",
         [&] { return Handle(OpenSCManagerW(L"elsewhere", nullptr, SC_MANAGER_CONNECT)).get() != nullptr; },
         RPC_S_SERVER_UNAVAILABLE},
        {"another database",
         [&] {
             return Handle(OpenSCManagerW(nullptr, L"ServicesFailed", SC_MANAGER_CONNECT)).get() != nullptr;
         },
         ERROR_DATABASE_DOES_NOT_EXIST},
        {"a name with a backslash",
         [&] { return Handle(install(helperImagePath(), SERVICE_AUTO_START, L"a\\b")).get() != nullptr; },
         ERROR_INVALID_NAME},
        {"a driver's start type",
         [&] { return Handle(install(helperImagePath(), SERVICE_BOOT_START, L"driver")).get() != nullptr; },
         ERROR_INVALID_PARAMETER},
        {"a description at another level",
         [&] {
             // The description has level 1, SERVICE_CONFIG_DESCRIPTION. Any other number has to be
             // refused before the struct is read as something it is not.
             SERVICE_DESCRIPTIONW d{nullptr};
             return ChangeServiceConfig2W(service.get(), 2, &d) != FALSE;
         },
         ERROR_INVALID_LEVEL},
        {"a status into a buffer too small",
         [&] {
             // SERVICE_STATUS_PROCESS holds nine DWORDs, 36 bytes, so 8 bytes cannot take it.
             BYTE small[8];
             DWORD needed = 0;
             return QueryServiceStatusEx(service.get(), SC_STATUS_PROCESS_INFO, small, sizeof small,
                                         &needed) != FALSE;
         },
         ERROR_INSUFFICIENT_BUFFER},
        {"a shutdown control from outside",
         [&] {
             SERVICE_STATUS s;
             // The service is not running either, yet the expected error is about the parameter.
             // The control code is therefore judged before the state of the service.
             return ControlService(service.get(), SERVICE_CONTROL_SHUTDOWN, &s) != FALSE;
         },
         ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        // Cleared first, so an error left by the case before cannot pass for the one expected now.
        SetLastError(0);
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    // A handle with the query right only is refused what needs more.
    Handle queryOnly(open(SERVICE_QUERY_STATUS));
    // The right is checked against the access the handle was opened with, not against the user,
    // who may do both through the other handle.
    EXPECT_FALSE(StartServiceW(queryOnly.get(), 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(DeleteService(queryOnly.get()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    // The description: set, kept by a null text, removed by an empty one.
    std::wstring text = L"ZivraChangeJournalService";
    // The struct takes a pointer to writable text, hence a std::wstring and the address of its
    // first character instead of a literal.
    SERVICE_DESCRIPTIONW description{&text[0]};
    EXPECT_TRUE(ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, &description));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\zivra-test-service", 0,
                            KEY_READ, &key),
              ERROR_SUCCESS);
    // 64 characters are enough for the description, which needs 26 with its terminator.
    wchar_t read[64] = {};
    DWORD size = sizeof read, type = 0;
    EXPECT_EQ(RegQueryValueExW(key, L"Description", nullptr, &type, reinterpret_cast<BYTE*>(read), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(read), text);
    // The query before has overwritten size with the number of bytes it returned, so the full
    // capacity must be set again or the next call would see a smaller buffer.
    size = sizeof read;
    EXPECT_EQ(RegQueryValueExW(key, L"ImagePath", nullptr, &type, reinterpret_cast<BYTE*>(read), &size),
              ERROR_MORE_DATA);  // the path is long; only that it is there
    // The type is delivered even though the data did not fit, so it can be checked without reading
    // the path.
    EXPECT_EQ(type, REG_EXPAND_SZ);
    DWORD start = 0;
    size = sizeof start;
    EXPECT_EQ(RegQueryValueExW(key, L"Start", nullptr, &type, reinterpret_cast<BYTE*>(&start), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(start, static_cast<DWORD>(SERVICE_AUTO_START));
    RegCloseKey(key);
}

TEST_F(ServicesTest, StartingTwiceGivesAlreadyRunning) {
    Handle service(install(helperImagePath()));
    ASSERT_TRUE(service);
    ASSERT_TRUE(StartServiceW(service.get(), 0, nullptr)) << GetLastError();
    ASSERT_TRUE(becomes(SERVICE_RUNNING));
    EXPECT_FALSE(StartServiceW(service.get(), 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_ALREADY_RUNNING));
    SERVICE_STATUS s;
    // Interrogate asks for the current status and changes nothing, so the service must still read
    // as running afterwards and accept the stop that follows.
    EXPECT_TRUE(ControlService(service.get(), SERVICE_CONTROL_INTERROGATE, &s));
    EXPECT_EQ(s.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_TRUE(ControlService(service.get(), SERVICE_CONTROL_STOP, &s));
    EXPECT_TRUE(becomes(SERVICE_STOPPED));
}

TEST_F(ServicesTest, StartFailuresLeaveTheServiceStopped) {
    testkit::writeFile(dir_.sub("not-a-program"), "#!nothing\n");
    // Without an execute bit the file cannot be run, even by root, so this case gives access
    // denied under either user.
    chmod(dir_.sub("not-a-program").c_str(), 0644);
    struct Case {
        const char* what;
        std::wstring imagePath;
        DWORD startType;
        DWORD error;
    };
    // The five cases fail at different points: the file is missing, may not be run, is named
    // without a folder, ends without ever calling the dispatcher, or is disabled. The bare name
    // "true" shows that PATH is not searched, since a program of that name normally exists there.
    const Case cases[] = {
        {"a program that does not exist", L"\"" + zplat::utf8ToWide(dir_.sub("missing")) + L"\" service",
         SERVICE_AUTO_START, ERROR_FILE_NOT_FOUND},
        {"a file that may not be run", zplat::utf8ToWide(dir_.sub("not-a-program")), SERVICE_DEMAND_START,
         ERROR_ACCESS_DENIED},
        {"a bare program name", L"true", SERVICE_AUTO_START, ERROR_FILE_NOT_FOUND},
        {"a program that never connects a dispatcher", L"/bin/true", SERVICE_AUTO_START,
         ERROR_SERVICE_REQUEST_TIMEOUT},
        {"a disabled service", helperImagePath(), SERVICE_DISABLED, ERROR_SERVICE_DISABLED},
    };
    for (const Case& c : cases) {
        Handle service(install(c.imagePath, c.startType));
        ASSERT_TRUE(service) << c.what;
        EXPECT_FALSE(StartServiceW(service.get(), 0, nullptr)) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
        // Also covers /bin/true, which did run for a moment: once its process has ended the
        // service must not be left in a pending state.
        EXPECT_TRUE(becomes(SERVICE_STOPPED)) << c.what;
        // Each case installs under the same name, so the record has to go before the next one, or
        // that install would fail with ERROR_SERVICE_EXISTS.
        EXPECT_TRUE(DeleteService(service.get())) << c.what;
    }
}

TEST_F(ServicesTest, AProgramThatDoesNotConnectInTimeStaysStartPending) {
    zplat::setClockSpeed(100);  // the 30 s wait for the dispatcher takes 0.3 s
    // The program sleeps for 30 real seconds, far longer than the shortened wait, so it is still
    // alive when the start gives up. A program that has already ended would read as stopped
    // instead.
    Handle service(install(L"/bin/sleep 30"));
    ASSERT_TRUE(service);
    EXPECT_FALSE(StartServiceW(service.get(), 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_REQUEST_TIMEOUT));
    SERVICE_STATUS_PROCESS s = status();
    EXPECT_EQ(s.dwCurrentState, static_cast<DWORD>(SERVICE_START_PENDING));
    ASSERT_NE(s.dwProcessId, 0u);
    // The failed start left a live process behind, so a second start must be refused or two copies
    // would run side by side.
    EXPECT_FALSE(StartServiceW(service.get(), 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_ALREADY_RUNNING));
    SERVICE_STATUS plain;
    // The process has never reported which controls it accepts, so the stop is refused, and the
    // process must not get a signal in its place. TearDown ends it through the recorded pid.
    EXPECT_FALSE(ControlService(service.get(), SERVICE_CONTROL_STOP, &plain));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_CANNOT_ACCEPT_CTRL));
    EXPECT_FALSE(processGone(s.dwProcessId)) << "a start-pending process is not signalled";
}

TEST_F(ServicesTest, AServiceKilledHardReadsStoppedAndStartsAgain) {
    Handle service(install(helperImagePath()));
    ASSERT_TRUE(service);
    ASSERT_TRUE(StartServiceW(service.get(), 0, nullptr)) << GetLastError();
    ASSERT_TRUE(becomes(SERVICE_RUNNING));
    const DWORD pid = status().dwProcessId;
    ASSERT_EQ(kill(static_cast<pid_t>(pid), SIGKILL), 0);
    ASSERT_TRUE(becomes(SERVICE_STOPPED));
    // The killed service could not report an exit code, so ERROR_PROCESS_ABORTED has to be
    // supplied for it. A regular stop reads 0 here.
    EXPECT_EQ(status().dwWin32ExitCode, static_cast<DWORD>(ERROR_PROCESS_ABORTED));
    SERVICE_STATUS s;
    // A stop sent to the dead run must fail as not active and must not be left over for the next
    // run, which is expected to reach RUNNING.
    EXPECT_FALSE(ControlService(service.get(), SERVICE_CONTROL_STOP, &s));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_NOT_ACTIVE));
    ASSERT_TRUE(StartServiceW(service.get(), 0, nullptr)) << GetLastError();
    ASSERT_TRUE(becomes(SERVICE_RUNNING));
    EXPECT_NE(status().dwProcessId, pid);
    EXPECT_TRUE(ControlService(service.get(), SERVICE_CONTROL_STOP, &s));
    EXPECT_TRUE(becomes(SERVICE_STOPPED));
}

// A process whose first thread has ended while others still run (as a killed process looks until
// its last thread is gone) still holds its sockets and files: it has not stopped, and a second
// start must not run a second copy beside it.
TEST_F(ServicesTest, AServiceWhoseFirstThreadEndedRunsUntilItsLastThreadEnds) {
    // Set before the service is started, since the service program is what reacts to it.
    testkit::ScopedEnv leaderExits("ZIVRA_TEST_SERVICE_LEADER_EXITS", "1");
    Handle service(install(helperImagePath()));
    ASSERT_TRUE(service);
    ASSERT_TRUE(StartServiceW(service.get(), 0, nullptr)) << GetLastError();
    ASSERT_TRUE(becomes(SERVICE_RUNNING));
    const DWORD pid = status().dwProcessId;
    ProcInfo info;
    // /proc shows the first thread's state for the whole process, so 'Z' appears although other
    // threads are still running. Taking 'Z' alone as the end would make the manager report STOPPED
    // too early.
    ASSERT_TRUE(waitFor([&] { return procInfo(pid, info) && info.state == 'Z'; }));
    EXPECT_EQ(state(), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(status().dwProcessId, pid);
    EXPECT_FALSE(StartServiceW(service.get(), 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_ALREADY_RUNNING));
    SERVICE_STATUS s;
    // The stop still has to reach the service although the thread that began the program has
    // ended.
    ASSERT_TRUE(ControlService(service.get(), SERVICE_CONTROL_STOP, &s)) << GetLastError();
    ASSERT_TRUE(becomes(SERVICE_STOPPED));
    EXPECT_EQ(status().dwWin32ExitCode, static_cast<DWORD>(NO_ERROR)) << "it stopped by its own report";
    EXPECT_NE(indexOf(stepsOf(pid), "stopped-reported"), -1);
}

TEST_F(ServicesTest, ARecordNamingAnotherProcessNeitherRunsNorSignalsIt) {
    Handle service(install(helperImagePath()));
    ASSERT_TRUE(service);
    struct Case {
        const char* what;
        // With a real start time of 5000, an offset of 1 plants 5001: the pid matches a live
        // process but the start time does not, just as after a pid has been used again.
        int startOffset;  // added to the process's real start time
        bool sameBoot;
        // Decides which half of the loop applies: the process is treated as the service and
        // stopped, or it is left untouched.
        bool isTheRecordedProcess;
    };
    const Case cases[] = {
        {"the pid now belongs to a process started later", 1, true, false},
        {"the pid and start time of an earlier boot", 0, false, false},
        {"the recorded process itself", 0, true, true},
    };
    for (const Case& c : cases) {
        DWORD pid = 0;
        HANDLE sleeper = zplat::startProcess(std::string("/bin/sleep"), {"30"}, {}, &pid);
        ASSERT_NE(sleeper, nullptr);
        // Noted before any further ASSERT can leave the test, so TearDown ends the sleeper in that
        // case.
        others_.push_back(pid);
        ProcInfo info;
        ASSERT_TRUE(procInfo(pid, info));
        // The literal has the form of a boot id but is not that of the running system, so the
        // record looks as if it was written before a reboot, even with matching pid and start
        // time.
        plantRun(pid, info.start + c.startOffset,
                 c.sameBoot ? bootId() : "6f2b0c1e-0000-4000-8000-000000000000");
        SERVICE_STATUS s;
        if (c.isTheRecordedProcess) {
            EXPECT_EQ(state(), static_cast<DWORD>(SERVICE_RUNNING)) << c.what;
            // The sleeper never called a dispatcher, so the stop can reach it only as a signal,
            // which the exit code below confirms.
            EXPECT_TRUE(ControlService(service.get(), SERVICE_CONTROL_STOP, &s)) << c.what;
            EXPECT_EQ(WaitForSingleObject(sleeper, 10000), WAIT_OBJECT_0) << c.what;
            DWORD code = 0;
            GetExitCodeProcess(sleeper, &code);
            // A process ended by a signal reads as 128 plus the signal number; for SIGTERM, 15,
            // that is 143.
            EXPECT_EQ(code, static_cast<DWORD>(128 + SIGTERM)) << c.what;
        } else {
            EXPECT_EQ(state(), static_cast<DWORD>(SERVICE_STOPPED)) << c.what;
            EXPECT_EQ(status().dwProcessId, 0u) << c.what;
            EXPECT_FALSE(ControlService(service.get(), SERVICE_CONTROL_STOP, &s)) << c.what;
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_NOT_ACTIVE)) << c.what;
            // Here the timeout is the success: the sleeper must still be running 200 ms after the
            // refused stop.
            EXPECT_EQ(WaitForSingleObject(sleeper, 200), WAIT_TIMEOUT) << c.what << ": it was not signalled";
            // Ends the sleeper by its own handle, since the manager rightly refused to touch it.
            TerminateProcess(sleeper, 0);
        }
        CloseHandle(sleeper);
    }
}

TEST_F(ServicesTest, DeletingARunningServiceLeavesItRunningUntilItStops) {
    Handle service(install(helperImagePath()));
    ASSERT_TRUE(service);
    ASSERT_TRUE(StartServiceW(service.get(), 0, nullptr)) << GetLastError();
    ASSERT_TRUE(becomes(SERVICE_RUNNING));
    const DWORD pid = status().dwProcessId;
    // Deletion is asked for by another process, yet the handle held here sees its effect: the mark
    // is kept with the record and not in the process that set it.
    EXPECT_EQ(helper({"uninstall"}), std::vector<std::string>{"uninstall ok!"});
    EXPECT_EQ(state(), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_FALSE(processGone(pid));
    EXPECT_FALSE(DeleteService(service.get()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_MARKED_FOR_DELETE));
    // While the mark stands, the name is neither free to install nor usable to start. Installing
    // gives the mark's error instead of ERROR_SERVICE_EXISTS, which tells a caller that the name
    // will come free later.
    EXPECT_FALSE(Handle(install(helperImagePath())));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_MARKED_FOR_DELETE));
    EXPECT_FALSE(StartServiceW(service.get(), 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_MARKED_FOR_DELETE));
    // It still takes its stop, and then its name is free.
    EXPECT_EQ(helper({"stop"}), std::vector<std::string>{"stop ok"});
    EXPECT_TRUE(waitFor([&] { return processGone(pid); }));
    // The record goes once the service has ended, without a second delete, and although this test
    // still holds its own handle open.
    EXPECT_FALSE(Handle(open(SERVICE_QUERY_STATUS)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
    EXPECT_EQ(helper({"install"}), std::vector<std::string>{"ok"});
}

TEST_F(ServicesTest, ADeletedServiceKilledHardGivesItsNameUp) {
    Handle service(install(helperImagePath()));
    ASSERT_TRUE(service);
    ASSERT_TRUE(StartServiceW(service.get(), 0, nullptr)) << GetLastError();
    ASSERT_TRUE(becomes(SERVICE_RUNNING));
    const DWORD pid = status().dwProcessId;
    EXPECT_TRUE(DeleteService(service.get()));
    // After a hard kill the service cannot report its stop, so the marked record has to be cleared
    // by whoever next finds the process gone. The failed open below shows that it no longer counts
    // as existing.
    kill(static_cast<pid_t>(pid), SIGKILL);
    ASSERT_TRUE(waitFor([&] { return processGone(pid); }));
    EXPECT_FALSE(Handle(open(SERVICE_QUERY_STATUS)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
    // Installing again works at once, with no stop or second delete in between.
    EXPECT_TRUE(Handle(install(helperImagePath())));
}

TEST_F(ServicesTest, SigtermIsAStopAndTheDispatcherWaitsForTheHandler) {
    // The handler signals the stop event first and only then takes its time, so the main routine
    // reports stopped while the handler still runs.
    testkit::ScopedEnv slow("ZIVRA_TEST_SERVICE_SLOW_STOP", "300");
    // Both variables shape the service's stop handler and must be in place before the start.
    testkit::ScopedEnv first("ZIVRA_TEST_SERVICE_SIGNAL_FIRST", "1");
    Handle service(install(helperImagePath()));
    ASSERT_TRUE(service);
    ASSERT_TRUE(StartServiceW(service.get(), 0, nullptr)) << GetLastError();
    ASSERT_TRUE(becomes(SERVICE_RUNNING));
    const DWORD pid = status().dwProcessId;
    // Sent directly to the process and not through ControlService, so the program itself has to
    // turn the signal into a stop control for its handler.
    ASSERT_EQ(kill(static_cast<pid_t>(pid), SIGTERM), 0);
    ASSERT_TRUE(becomes(SERVICE_STOPPED));
    ASSERT_TRUE(waitFor([&] { return processGone(pid); }));
    const auto steps = stepsOf(pid);
    const int stoppedAt = indexOf(steps, "stopped-reported"), returnsAt = indexOf(steps, "handler-returns");
    const int returnedAt = indexOf(steps, "dispatcher-returned");
    ASSERT_GE(returnsAt, 0);
    ASSERT_GE(returnedAt, 0);
    // The reverse of the usual finish: STOPPED is reported while the handler is still busy. The
    // next check shows that the dispatcher nevertheless waits for the handler, since returning
    // earlier could end the process in the middle of it.
    EXPECT_LT(stoppedAt, returnsAt);
    EXPECT_LT(returnsAt, returnedAt);
    EXPECT_EQ(steps[returnedAt], "dispatcher-returned 1 0");
    EXPECT_EQ(indexOf(steps, "handler 1 "), indexOf(steps, "handler "));  // one stop, one handler call
}

TEST_F(ServicesTest, ImagePathAndStartArgumentsReachTheProgram) {
    // A program in a folder whose name has a blank, and arguments with blanks, quotes and backslashes.
    const std::string folder = dir_.sub("with blank");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string copy = folder + "/service helper";
    // Copies the helper's bytes into a new file, which does not carry over the execute permission,
    // hence the chmod that follows.
    testkit::writeFile(copy, testkit::readFile(kHelper));
    chmod(copy.c_str(), 0755);
    // The arguments follow the Windows quoting rules. A backslash not before a quote stays as it
    // is, so back\slash is unchanged; \" inside quotes gives a plain quote, so the next one is
    // quo"te; two backslashes before a quote give one backslash and the quote then groups, so
    // a\\"b c" becomes a\b c.
    Handle service(install(L"\"" + zplat::linuxToWindowsPath(copy) +
                           L"\" service \"two words\" back\\slash \"quo\\\"te\" a\\\\\"b c\""));
    ASSERT_TRUE(service);
    LPCWSTR arguments[] = {L"alpha", L"beta gamma"};
    // These two go to the service's main routine, behind the service name. The words in the image
    // path go to the program's main instead, and the checks below make sure the two lists do not
    // mix.
    ASSERT_TRUE(StartServiceW(service.get(), 2, arguments)) << GetLastError();
    ASSERT_TRUE(becomes(SERVICE_RUNNING));
    const DWORD pid = status().dwProcessId;
    SERVICE_STATUS s;
    EXPECT_TRUE(ControlService(service.get(), SERVICE_CONTROL_STOP, &s));
    ASSERT_TRUE(becomes(SERVICE_STOPPED));
    const auto steps = stepsOf(pid);
    const int mainAt = indexOf(steps, "main "), serviceMainAt = indexOf(steps, "servicemain ");
    ASSERT_GE(mainAt, 0);
    ASSERT_GE(serviceMainAt, 0);
    auto program = split(steps[mainAt].substr(5), '|');
    // The first part is the thread, which differs from run to run; what remains are the arguments.
    program.erase(program.begin());
    EXPECT_EQ(program,
              (std::vector<std::string>{"service", "two words", "back\\slash", "quo\"te", "a\\b c"}));
    auto main = split(steps[serviceMainAt].substr(12), '|');
    main.erase(main.begin());
    EXPECT_EQ(main, (std::vector<std::string>{zplat::wideToUtf8(kName), "alpha", "beta gamma"}));
}

TEST_F(ServicesTest, AnotherUserMayNeitherInstallNorStop) {
    // Skipped for other users, because the helper has to change its user id to act as someone
    // else.
    if (geteuid() != 0) GTEST_SKIP() << "a process of another user can only be made by root";
    Handle service(install(helperImagePath()));
    ASSERT_TRUE(service);
    ASSERT_TRUE(StartServiceW(service.get(), 0, nullptr)) << GetLastError();
    ASSERT_TRUE(becomes(SERVICE_RUNNING));
    const DWORD pid = status().dwProcessId;
    const std::string uid = std::to_string(kOtherUid);
    // Error 5 is ERROR_ACCESS_DENIED. For uninstall the helper prints the same words as for a
    // missing service, so the probe further down is what shows the error of each single call.
    EXPECT_EQ(helper({"as", uid, "install"}), std::vector<std::string>{"failed! error:5"});
    EXPECT_EQ(helper({"as", uid, "stop"}), std::vector<std::string>{"stop failed"});
    EXPECT_EQ(helper({"as", uid, "uninstall"}), std::vector<std::string>{"server not install!"});
    // Each call on its own: reading is allowed, changing is not.
    EXPECT_EQ(helper({"as", uid, "probe"}),
              (std::vector<std::string>{"manager-all 5", "manager-connect 0", "service-stop 5",
                                        "service-query 0", "control-stop 5", "state 4", "create 5"}));
    // The refused calls must have left no trace: same state, same process, and no handler step in
    // the log.
    EXPECT_EQ(state(), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(status().dwProcessId, pid);
    EXPECT_EQ(indexOf(stepsOf(pid), "handler "), -1) << "no stop reached the service";
    SERVICE_STATUS s;
    // The owner can still stop the service, so the refusals came from the other user's rights and
    // not from a service that takes no stop.
    EXPECT_TRUE(ControlService(service.get(), SERVICE_CONTROL_STOP, &s));
    EXPECT_TRUE(becomes(SERVICE_STOPPED));
}

}  // namespace
