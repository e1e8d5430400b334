// Acceptance run: a service killed hard again and again reads stopped each time, starts again at
// once, and leaves no process of an earlier run behind. Full size with ZIVRA_STRESS_FULL=1.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "platform/fs/DriveMap.h"
#include "platform/registry/Registry.h"
#include "platform/services/Services.h"
#include "platform/win/LastError.h"
#include "tools/testkit/ProcessEnded.h"
#include "tools/testkit/StressSize.h"
#include "tools/testkit/TempDir.h"

namespace {

bool alive(DWORD pid) { return !testkit::processEnded(static_cast<pid_t>(pid)); }

// The struct is zeroed first, and the result of the query is not looked at. If the query fails
// without writing, the caller gets state 0, which equals no SERVICE_ state, so becomes() goes on
// polling, and process id 0, which Reaper takes as nothing to kill.
SERVICE_STATUS_PROCESS statusOf(SC_HANDLE service) {
    SERVICE_STATUS_PROCESS s;
    std::memset(&s, 0, sizeof s);
    DWORD needed = 0;
    QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&s), sizeof s, &needed);
    return s;
}

// Reads the state before it looks at the clock, so a service already in the wanted state returns
// at once. A state that never comes costs 15 seconds and gives false.
bool becomes(SC_HANDLE service, DWORD state) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (statusOf(service).dwCurrentState != state) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(ServicesStressTest, RepeatedHardKillsReadStoppedAndRestart) {
    const int rounds = testkit::stressSize(200, 5);
    testkit::TempDir dir;
    // The variable has to be set before reopenRegistry(), so that the manager opened next works on
    // records under the temporary directory.
    testkit::ScopedEnv registry("ZIVRA_REGISTRY_DIR", dir.sub("registry"));
    zplat::reopenRegistry();
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager, nullptr);
    const std::wstring image = L"\"" + zplat::linuxToWindowsPath(SERVICE_HELPER) + L"\" service";
    SC_HANDLE service = CreateServiceW(manager, L"zivra-test-service", nullptr, SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                                       image.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(service, nullptr) << GetLastError();
    // Whatever fails, no run of the service outlives the test.
    struct Reaper {
        SC_HANDLE service;
        // Runs when an ASSERT leaves the test early. It is declared after dir and registry and so
        // is destroyed before them, while the service's record can still be read for its process
        // id.
        ~Reaper() {
            DWORD pid = statusOf(service).dwProcessId;
            if (pid != 0) kill(static_cast<pid_t>(pid), SIGKILL);
        }
    } reaper{service};
    std::set<DWORD> pids;
    const auto began = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round) {
        // From the second round on, this start follows directly on reading STOPPED, with no pause
        // between, which is the immediate restart under test.
        ASSERT_TRUE(StartServiceW(service, 0, nullptr)) << "round " << round << ": " << GetLastError();
        ASSERT_TRUE(becomes(service, SERVICE_RUNNING)) << "round " << round;
        const DWORD pid = statusOf(service).dwProcessId;
        EXPECT_TRUE(pids.insert(pid).second) << "round " << round << ": a new process each run";
        ASSERT_EQ(kill(static_cast<pid_t>(pid), SIGKILL), 0);
        ASSERT_TRUE(becomes(service, SERVICE_STOPPED)) << "round " << round;
        // The process had no chance to report its own end, so the exit code has to come from the
        // manager noticing that it is gone.
        EXPECT_EQ(statusOf(service).dwWin32ExitCode, static_cast<DWORD>(ERROR_PROCESS_ABORTED));
    }
    // A last run ends by its stop control.
    ASSERT_TRUE(StartServiceW(service, 0, nullptr)) << GetLastError();
    ASSERT_TRUE(becomes(service, SERVICE_RUNNING));
    const DWORD last = statusOf(service).dwProcessId;
    SERVICE_STATUS s;
    EXPECT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &s));
    EXPECT_TRUE(becomes(service, SERVICE_STOPPED));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::cout << rounds << " hard kills and restarts in " << seconds << " s\n";
    // No waiting here: STOPPED was read after each of these kills, so the processes must be gone
    // already. The last run differs, since it reports STOPPED itself while its process is still on
    // the way out, and so gets up to 15 seconds.
    for (DWORD pid : pids) EXPECT_FALSE(alive(pid)) << pid;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (alive(last) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(alive(last));
    EXPECT_TRUE(DeleteService(service));
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    zplat::reopenRegistry();
}

}  // namespace
