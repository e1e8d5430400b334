#pragma once
// What the tests of the service program share: a machine of their own (registry, drives, journal
// state, log folder, port), the program run with its output, and a client of its protocol.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "KestroThriftService.h"
#include "platform/services/Services.h"
#include "tools/testkit/FreePort.h"
#include "tools/testkit/LoopbackThriftClient.h"
#include "tools/testkit/ProgramRun.h"
#include "tools/testkit/TempDir.h"
#include "tools/testkit/TempDrives.h"

namespace usnwatchtest {

const std::string kProgram = USNWATCH_PROGRAM;

// A port nobody listens on now.
inline int freePort() { return testkit::freeLoopbackPort(); }

using testkit::ProgramRun;

// Runs the program with the arguments and the test's environment; its standard output in lines.
inline ProgramRun runProgram(const std::vector<std::string>& arguments) {
    return testkit::runProgram(kProgram, arguments);
}

inline bool waitUntil(const std::function<bool()>& condition, int ms = 30000) {
    return testkit::pollUntil(condition, ms);
}

// True once the service manager holds the service as stopped, or holds no such service. The
// service's port closes before its process has ended; until then its record stays, an uninstall
// only marks it for deletion, and a new install is refused.
inline bool serviceStopped() {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (manager == nullptr) return false;
    SC_HANDLE service = OpenServiceW(manager, L"usnwatch", SERVICE_QUERY_STATUS);
    SERVICE_STATUS status{};
    const bool stopped = service == nullptr || (QueryServiceStatus(service, &status) != FALSE &&
                                                status.dwCurrentState == SERVICE_STOPPED);
    if (service != nullptr) CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return stopped;
}

// Stops the service and removes it once it has stopped, so that it can be installed again at once.
inline void stopAndUninstall() {
    runProgram({"stop"});
    waitUntil(serviceStopped, 15000);
    runProgram({"uninstall"});
}

// A client of the protocol over loopback TCP, as the backup engine makes one.
using Client = testkit::LoopbackThriftClient<KestroThriftService::KestroThriftServiceClient>;

// A machine of the test's own, and the service on it installed and started through the service
// manager, stopped and removed at the end.
class ServiceFixture : public ::testing::Test {
protected:
    testkit::TempDir machine;
    testkit::ScopedEnv registry{"ZIVRA_REGISTRY_DIR", machine.sub("registry")};
    testkit::ScopedEnv journals{"ZIVRA_USNJOURNAL_DIR", machine.sub("journals")};
    int port = freePort();
    testkit::ScopedEnv portEnv{"ZIVRA_USNWATCH_PORT", std::to_string(port)};
    // C: is the volume under watch; the service's own files live on D:.
    testkit::TempDrives drives{"C,D"};
    std::string c = drives.root('C');
    testkit::ScopedEnv appData{"ZIVRA_LOCALAPPDATA", drives.path('D', "appdata")};

    void SetUp() override {
        // The service's log goes where the tests read it.
        mkdir(drives.path('D', "appdata").c_str(), 0755);
        mkdir(drives.path('D', "appdata/Zivra").c_str(), 0755);
        ASSERT_TRUE(testkit::writeFile(drives.path('D', "appdata/Zivra/log4cpp.conf"),
                                       testkit::readFile(LOG4CPP_CONF)));
    }
    void TearDown() override { stopAndUninstall(); }
    std::string log() {
        return testkit::readFile(drives.path('D', "appdata/Zivra/ChangeJournalService.log"));
    }

    bool listening() {
        Client probe(port);
        return probe.open();
    }
    // Installs and starts the service; true once it answers.
    bool startService() {
        ProgramRun install = runProgram({"install"});
        if (install.lines != std::vector<std::string>{"ok"}) return false;
        ProgramRun start = runProgram({"start"});
        if (start.lines != std::vector<std::string>{"start ok"}) return false;
        return waitUntil([&] { return listening(); });
    }
};

}  // namespace usnwatchtest
