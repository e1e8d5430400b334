#pragma once
// What the IPC server's tests share: one test cloud per program, a fixture that gives each test
// its own drives, settings and registry and starts the host program (the main program's part),
// and the plug-ins' side: a client that reads "Port" before each call, as the plug-ins do.
#include <gtest/gtest.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TSocket.h>

#include <functional>
#include <memory>
#include <string>

#include "ThriftService.h"
#include "tools/testcloud/fixture/TestCloud.h"
#include "tools/testkit/ChildProcess.h"
#include "tools/testkit/TempDir.h"

namespace relayhubtest {

constexpr int64_t kAlice = 1001;
constexpr int64_t kBob = 1002;
constexpr int64_t kTeamspace = 5001;

struct SharedCloud {
    testkit::TempDir dir;
    testcloud::TestCloud cloud;
    bool started = false;
    static SharedCloud& get();
    ~SharedCloud() { cloud.stop(); }
};

// "Port" of the current user's registry store; 0 when it is missing or not a number.
int publishedPort();

// One connection to the port that "Port" names, made for one call.
class PluginConnection {
public:
    PluginConnection();  // reads the port; connects
    ~PluginConnection();
    bool open() const { return open_; }
    const std::string& failure() const { return failure_; }
    VessaThriftService::ThriftServiceClient& client() { return *client_; }
    apache::thrift::protocol::TProtocol& protocol() { return *protocol_; }
    apache::thrift::transport::TSocket& socket() { return *socket_; }
    int port() const { return port_; }

private:
    int port_ = 0;
    bool open_ = false;
    std::string failure_;
    std::shared_ptr<apache::thrift::transport::TSocket> socket_;
    std::shared_ptr<apache::thrift::transport::TTransport> transport_;
    std::shared_ptr<apache::thrift::protocol::TProtocol> protocol_;
    std::unique_ptr<VessaThriftService::ThriftServiceClient> client_;
};

// One call as a plug-in makes it: read the port, connect, call, close. False (with the reason)
// when the connection or the call failed.
bool callPlugin(const std::function<void(VessaThriftService::ThriftServiceClient&)>& call,
                std::string* failure = nullptr);

class RelayhubTest : public ::testing::Test {
protected:
    RelayhubTest();
    ~RelayhubTest() override;
    void SetUp() override;
    void TearDown() override;

    testcloud::TestCloud& cloud() { return SharedCloud::get().cloud; }
    const std::string& root() const { return root_.path(); }
    std::string sub(const std::string& relative) const { return root_.sub(relative); }

    // Starts the host ("signed-in", "not-signed-in" or "no-context") and, unless told otherwise,
    // waits until its server answers a call; false when it does not within the deadline.
    bool startHost(const std::string& mode = "signed-in", const std::string& login = "alice",
                   bool waitUntilServing = true);
    // One command to the host and its answer line ("" when none came).
    std::string hostCommand(const std::string& command, int timeoutMs = 60000);
    testkit::ChildProcess* host() { return host_.get(); }
    // Ends the host (quit, else kill).
    void endHost();

    // The access token of alice on the test cloud, for checks made beside the client.
    std::string token(const std::string& login = "alice");

    static bool waitFor(const std::function<bool()>& condition, int timeoutMs = 20000);

private:
    testkit::TempDir root_;
    testkit::ScopedEnv drives_;
    testkit::ScopedEnv localAppData_;
    testkit::ScopedEnv registryDir_;
    testkit::ScopedEnv installDir_;
    std::unique_ptr<testkit::ChildProcess> host_;
};

}  // namespace relayhubtest
