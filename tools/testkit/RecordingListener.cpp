/*
 * Runs a small poll loop on a thread of its own, which the constructor starts once the port is
 * bound and the destructor ends with a byte through a pipe. The loop accepts connections, gathers
 * their bytes and closes them. Tests read the results from another thread, so a mutex guards the
 * count and the text.
 */
#include "tools/testkit/RecordingListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace testkit {

// An early return leaves port_ at 0 and no thread running; the destructor then just closes
// whatever was opened.
RecordingListener::RecordingListener() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 || pipe(wake_) != 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The zeroed sin_port asks for a free port, and getsockname writes the chosen one back into
    // address.
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener_, 64) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
}

RecordingListener::~RecordingListener() {
    if (thread_.joinable()) {
        const char byte = 0;
        (void)!write(wake_[1], &byte, 1);
        // Joined before the descriptors are closed, because run() uses them until it leaves its
        // loop.
        thread_.join();
    }
    for (int fd : {listener_, wake_[0], wake_[1]})
        if (fd >= 0) close(fd);
}

size_t RecordingListener::connections() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_;
}

std::string RecordingListener::received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

void RecordingListener::run() {
    // Each connection is closed once it has sent something and then been quiet for a moment, so
    // that a client waiting for an answer is not held until its own time-out.
    struct Open {
        int fd;
        bool spoke;
        std::chrono::steady_clock::time_point last;
    };
    std::vector<Open> open;
    for (;;) {
        std::vector<pollfd> watched = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const Open& o : open) watched.push_back({o.fd, POLLIN, 0});
        // The 50 ms limit lets the quiet check below run even when nothing arrives.
        if (poll(watched.data(), watched.size(), 50) < 0) continue;
        if (watched[0].revents != 0) break;
        const auto now = std::chrono::steady_clock::now();
        std::vector<Open> kept;
        for (size_t i = 2; i < watched.size(); ++i) {
            // The pipe and the listener come first, so watched[2] belongs to open[0]. New
            // connections join open after this loop, which keeps the indexes in step.
            Open o = open[i - 2];
            bool ended = false;
            if (watched[i].revents != 0) {
                char buffer[4096];
                const ssize_t n = read(o.fd, buffer, sizeof(buffer));
                if (n > 0) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    received_.append(buffer, static_cast<size_t>(n));
                    o.spoke = true;
                    o.last = now;
                } else {
                    ended = true;
                }
            } else if (o.spoke && now - o.last > std::chrono::milliseconds(200)) {
                // A connection that has sent nothing is not timed out: it stays until its client
                // closes it or the loop ends.
                ended = true;
            }
            if (ended)
                close(o.fd);
            else
                kept.push_back(o);
        }
        open.swap(kept);
        if (watched[1].revents & POLLIN) {
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                open.push_back({client, false, now});
                std::lock_guard<std::mutex> lock(mutex_);
                ++connections_;
            }
        }
    }
    for (const Open& o : open) close(o.fd);
}

}  // namespace testkit
