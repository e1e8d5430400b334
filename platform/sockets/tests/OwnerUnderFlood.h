#pragma once
// One process of another uid connects to a local server and closes at once, over and over, from
// a few threads, while the server's own user makes one call after another. Shared by the flood's
// acceptance run and its benchmark. Making sockets of another user needs root.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/sockets/tests/WhoAmIServer.h"

namespace sockets_test {

constexpr uint32_t kFloodUid = 65534;  // nobody

// Connects to the port and closes at once, `count` times in all over the threads; each thread
// takes the other uid as its file-system uid, so that its sockets are that user's. Counts the
// connections made in `made`.
inline void floodAs(uint32_t uid, int port, int count, int threads, std::atomic<int>& made) {
    std::vector<std::thread> workers;
    std::atomic<int> next{0};
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            setfsuid(uid);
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

struct FloodRun {
    std::vector<double> delaysMs;  // of the owner's calls made while the flood ran, sorted
    int wrong = 0;                 // owner's calls not answered as the owner's in time
    int made = 0;                  // connections of the flood
    double floodMs = 0;            // how long the flood ran
    double slowestMs() const { return delaysMs.empty() ? 0 : delaysMs.back(); }
    double medianMs() const { return delaysMs.empty() ? 0 : delaysMs[delaysMs.size() / 2]; }
};

// Floods the server with `connections` connections of kFloodUid from four threads; meanwhile the
// owner calls, each call given up after callTimeoutMs.
inline FloodRun ownerCallsUnderFlood(WhoAmIServer& server, int connections, int callTimeoutMs) {
    FloodRun run;
    std::atomic<int> made{0};
    std::atomic<bool> flooding{true};
    const auto floodStart = std::chrono::steady_clock::now();
    std::thread flooder([&] {
        floodAs(kFloodUid, server.port(), connections, 4, made);
        flooding = false;
    });
    while (flooding) {
        const auto start = std::chrono::steady_clock::now();
        const CallResult r = callOnce("127.0.0.1", server.port(), callTimeoutMs);
        run.delaysMs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (r.served != static_cast<int64_t>(geteuid())) ++run.wrong;
    }
    flooder.join();
    run.floodMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - floodStart).count();
    run.made = made.load();
    std::sort(run.delaysMs.begin(), run.delaysMs.end());
    return run;
}

}  // namespace sockets_test
