#pragma once
// What the tests of the service program share: a machine of their own (registry, drives, journal
// state, log folder, port), the program run with its output, and a client of its protocol.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TSocket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "KestroThriftService.h"
#include "tools/testkit/FreePort.h"
#include "tools/testkit/TempDir.h"
#include "tools/testkit/TempDrives.h"

namespace usnwatchtest {

const std::string kProgram = USNWATCH_PROGRAM;

// A port nobody listens on now.
inline int freePort() { return testkit::freeLoopbackPort(); }

struct ProgramRun {
    int exitCode = -1;
    std::vector<std::string> lines;
};

// Runs the program with the arguments and the test's environment; its standard output in lines.
inline ProgramRun runProgram(const std::vector<std::string>& arguments) {
    int pipeFds[2];
    ProgramRun run;
    if (pipe(pipeFds) != 0) return run;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(kProgram.c_str(), argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    std::string output;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof(buffer))) > 0) output.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) run.lines.push_back(line);
    return run;
}

inline bool waitUntil(const std::function<bool()>& condition, int ms = 30000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A client of the protocol over loopback TCP, as the backup engine makes one.
class Client {
public:
    explicit Client(int port) {
        socket_ = std::make_shared<apache::thrift::transport::TSocket>("127.0.0.1", port);
        transport_ = std::make_shared<apache::thrift::transport::TBufferedTransport>(socket_);
        protocol_ = std::make_shared<apache::thrift::protocol::TBinaryProtocol>(transport_);
        client_ = std::make_shared<KestroThriftService::KestroThriftServiceClient>(protocol_);
    }
    ~Client() {
        try {
            transport_->close();
        } catch (...) {
        }
    }
    bool open() {
        try {
            transport_->open();
            return true;
        } catch (...) {
            return false;
        }
    }
    KestroThriftService::KestroThriftServiceClient& operator*() { return *client_; }
    KestroThriftService::KestroThriftServiceClient* operator->() { return client_.get(); }
    apache::thrift::protocol::TBinaryProtocol& protocol() { return *protocol_; }
    apache::thrift::transport::TSocket& socket() { return *socket_; }

private:
    std::shared_ptr<apache::thrift::transport::TSocket> socket_;
    std::shared_ptr<apache::thrift::transport::TBufferedTransport> transport_;
    std::shared_ptr<apache::thrift::protocol::TBinaryProtocol> protocol_;
    std::shared_ptr<KestroThriftService::KestroThriftServiceClient> client_;
};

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
    void TearDown() override {
        runProgram({"stop"});
        waitUntil([&] { return !listening(); }, 15000);
        runProgram({"uninstall"});
    }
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
