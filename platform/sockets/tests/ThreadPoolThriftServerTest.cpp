// The serve step of the local Thrift servers: a server handed over is the one that serves and a
// stop through it ends the serve; one refused never listens; a failed listen still hands the
// server back and stops what was started.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thrift/TProcessor.h>
#include <thrift/transport/TSocket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

#include "platform/sockets/PeerCheckedServerSocket.h"
#include "platform/sockets/ThreadPoolThriftServer.h"
#include "tools/testkit/Deadline.h"

namespace {

// Answers nothing: each call ends the connection.
class SilentProcessor : public apache::thrift::TProcessor {
public:
    bool process(std::shared_ptr<apache::thrift::protocol::TProtocol>,
                 std::shared_ptr<apache::thrift::protocol::TProtocol>, void*) override {
        return false;
    }
};

// A loopback socket listening on a port of its own; its port, 0 when it cannot listen.
int listenOnFreePort(int& fd) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

bool connects(int port) {
    apache::thrift::transport::TSocket client("127.0.0.1", port);
    try {
        client.open();
        client.close();
        return true;
    } catch (...) {
        return false;
    }
}

enum class Ending { Served, Refused, ListenFails };

struct Case {
    const char* name;
    Ending ending;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ThreadPoolThriftServerTest : public ::testing::TestWithParam<Case> {};

TEST_P(ThreadPoolThriftServerTest, HandsTheServerOverAndBack) {
    const Case c = GetParam();
    // The port is taken by a listener of the test while the server must fail to listen, and
    // given free (but known) otherwise.
    int holder = -1;
    const int port = listenOnFreePort(holder);
    ASSERT_NE(0, port);
    if (c.ending != Ending::ListenFails) close(holder);

    auto socket = std::make_shared<zplat::PeerCheckedServerSocket>("127.0.0.1", port,
                                                                   zplat::PeerCheckedServerSocket::sameUser());
    std::mutex state;
    zplat::ThreadPoolServerPtr adopted;
    std::atomic<int> adoptions{0}, releases{0};
    auto adopt = [&](const zplat::ThreadPoolServerPtr& server) {
        ++adoptions;
        if (c.ending == Ending::Refused) return false;
        adopted = server;
        return true;
    };
    auto release = [&] {
        ++releases;
        adopted.reset();
    };
    auto serving = std::async(std::launch::async, [&] {
        return zplat::serveOnThreadPool(std::make_shared<SilentProcessor>(), socket, 2, state, adopt, release);
    });

    switch (c.ending) {
        case Ending::Served: {
            // A stop reaches a server only once it listens: wait for an accepted connection.
            ASSERT_TRUE(testkit::waitUntil([&] { return connects(port); }));
            zplat::ThreadPoolServerPtr server;
            {
                std::lock_guard<std::mutex> lock(state);
                server = adopted;
            }
            ASSERT_NE(nullptr, server);
            server->stop();
            ASSERT_EQ(std::future_status::ready, serving.wait_for(std::chrono::seconds(60)));
            EXPECT_TRUE(serving.get());
            EXPECT_EQ(1, releases.load());
            EXPECT_FALSE(connects(port)) << "the serve ended but its socket still listens";
            break;
        }
        case Ending::Refused:
            ASSERT_EQ(std::future_status::ready, serving.wait_for(std::chrono::seconds(60)));
            EXPECT_FALSE(serving.get());
            EXPECT_EQ(0, releases.load());
            EXPECT_FALSE(connects(port)) << "a refused server listened";
            break;
        case Ending::ListenFails:
            ASSERT_EQ(std::future_status::ready, serving.wait_for(std::chrono::seconds(60)));
            EXPECT_THROW(serving.get(), apache::thrift::TException);
            EXPECT_EQ(1, releases.load());
            close(holder);
            break;
    }
    EXPECT_EQ(1, adoptions.load());
    std::lock_guard<std::mutex> lock(state);
    EXPECT_EQ(nullptr, adopted) << "the server was not taken back";
}

INSTANTIATE_TEST_SUITE_P(Endings, ThreadPoolThriftServerTest,
                         ::testing::Values(Case{"Served", Ending::Served}, Case{"Refused", Ending::Refused},
                                           Case{"ListenFails", Ending::ListenFails}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
