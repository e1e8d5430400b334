#pragma once
// A loopback TCP listener that accepts every connection and counts what arrives on it, for tests
// that must show that nothing reached an address (a redirect's target, a squatted port).
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

namespace testkit {

class RecordingListener {
public:
    // Listens on 127.0.0.1 at a port the kernel picks (port() is 0 when it could not).
    RecordingListener();
    ~RecordingListener();
    RecordingListener(const RecordingListener&) = delete;
    RecordingListener& operator=(const RecordingListener&) = delete;

    int port() const { return port_; }
    size_t connections() const;
    // Every byte that arrived, over all connections.
    std::string received() const;

private:
    void run();

    int listener_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    mutable std::mutex mutex_;
    size_t connections_ = 0;
    std::string received_;
    std::thread thread_;
};

}  // namespace testkit
