// A local server of the system under a flood from another user: one process of another uid
// connects and closes at once, 10 000 times (1 000 in the reduced run), from four threads, while
// the server's own user makes one call after another. The owner must be served all along; the
// time of its slowest call is the figure of the run (goal: at most 100 ms on the build machine).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/sockets/tests/WhoAmIServer.h"
#include "tools/testkit/Deadline.h"
#include "tools/testkit/StressSize.h"

namespace {

const uint32_t kOtherUid = 65534;  // nobody

// Connects to the port and closes at once, `count` times in all over the threads; each thread
// takes the other uid as its file-system uid, so that its sockets are that user's.
void flood(int port, int count, int threads, std::atomic<int>& made) {
    std::vector<std::thread> workers;
    std::atomic<int> next{0};
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            setfsuid(kOtherUid);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            while (next++ < count) {
                const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                if (fd < 0) continue;
                if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) ++made;
                ::close(fd);
            }
        });
    }
    for (auto& w : workers) w.join();
}

TEST(PeerFloodStressTest, TheOwnerIsServedWhileAnotherUserFloodsTheServer) {
    if (geteuid() != 0) GTEST_SKIP() << "sockets of another user can only be made by root";
    const int connections = testkit::stressSize(10000, 1000);
    // The product's servers run two pool threads.
    sockets_test::WhoAmIServer server("127.0.0.1", true, 2);
    ASSERT_EQ(sockets_test::callOnce("127.0.0.1", server.port()).served, geteuid());

    std::atomic<int> made{0};
    std::atomic<bool> flooding{true};
    const auto floodStart = std::chrono::steady_clock::now();
    std::thread flooder([&] {
        flood(server.port(), connections, 4, made);
        flooding = false;
    });
    std::vector<double> delays;
    int wrong = 0;
    while (flooding) {
        const auto start = std::chrono::steady_clock::now();
        // Served while the flood runs: answered within 10 s (the goal is 100 ms; the flood held the
        // owner's calls for tens of seconds when each connection cost the accepting thread three
        // full reads of the kernel's tables).
        const sockets_test::CallResult r = sockets_test::callOnce("127.0.0.1", server.port(), 10000);
        delays.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (r.served != static_cast<int64_t>(geteuid())) ++wrong;
    }
    flooder.join();
    const double floodMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - floodStart).count();

    EXPECT_EQ(wrong, 0) << "every call of the owner is served as the owner's, in time";
    ASSERT_FALSE(delays.empty()) << "the owner made no call while the flood ran";
    EXPECT_EQ(made.load(), connections) << "every connection of the flood was taken";
    EXPECT_TRUE(testkit::waitUntil([&] { return server.refused() == static_cast<uint64_t>(made.load()); }))
        << server.refused() << " of " << made.load() << " refused";
    EXPECT_EQ(server.served().callsOf(kOtherUid), 0);
    // Reports are bounded per uid and kind of refusal: about one a second each, not one a connection.
    EXPECT_LE(server.reports(), 4 * (static_cast<int>(floodMs / 1000) + 2));

    std::sort(delays.begin(), delays.end());
    const double slowest = delays.back();
    const double median = delays[delays.size() / 2];
    std::printf(
        "flood of %d connections of uid %u in %.0f ms: %zu owner calls, slowest %.1f ms, median %.2f ms "
        "(goal: at most 100 ms)\n",
        connections, kOtherUid, floodMs, delays.size(), slowest, median);
    RecordProperty("owner_call_slowest_ms", std::to_string(slowest));
    RecordProperty("owner_calls", static_cast<int>(delays.size()));
}

}  // namespace
